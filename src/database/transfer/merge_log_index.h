#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "database/changes/change_log.h"
#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

// Hashing of GUIDs for lookup tables.
struct TGuidHash {
  size_t operator()(const TGuid& g) const;
};

// The part of a change log that a merge works on, indexed so that every question the merge
// asks and every record it places costs O(log n) (finding a value's next change: O(log² n))
// instead of a scan of the log.
//
// The records from index `from` to the end are taken out of the log into a balanced tree kept
// in log order (a treap with implicit positions, subtree sizes and the earliest date of each
// subtree); the records before `from` stay in the log, untouched: every question and every
// insertion of a merge lies at or after the point where the two logs diverge. Indexes given to
// and returned by this class are indexes of the whole log. Put back (in the new order) by the
// destructor, also when the merge fails.
class TMergeLogIndex {
 public:
  // `reserve`: the most records that will be inserted (so that putting the log back needs no
  // memory).
  TMergeLogIndex(TPwdBaseChangesLog& log, int32_t from, int32_t reserve);
  ~TMergeLogIndex();
  TMergeLogIndex(const TMergeLogIndex&) = delete;
  TMergeLogIndex& operator=(const TMergeLogIndex&) = delete;

  int32_t Count() const { return from_ + Size(root_); }
  TPwdBaseChangeRec& GetItem(int32_t index);

  // Whether a record of the transaction lies at or after index `at`.
  bool HasTransactionFrom(const TGuid& transaction, int32_t at) const;
  // Whether a record of the item lies at or after index `at`.
  bool HasItemFrom(const TGuid& item, int32_t at) const;
  // The first record at or after index `at` that changes the same value (item, field id and
  // object GUID), or none.
  TPwdBaseChangeRec* FirstChangeFrom(const TGuid& item, int32_t fieldId, const TGuid& object,
                                     int32_t at) const;
  // Where a record of this date belongs when the records from index `at` on are scanned: right
  // after the last of them whose date is not later; `at` when all are later; none when there
  // are no records from `at` on.
  std::optional<int32_t> PositionFor(TDateTime date, int32_t at) const;

  // Places the record at index (Count(): at the end).
  void Insert(int32_t index, std::unique_ptr<TPwdBaseChangeRec> record);

 private:
  struct TNode {
    std::unique_ptr<TPwdBaseChangeRec> rec;
    int32_t left = -1, right = -1, parent = -1;
    uint32_t priority = 0;
    int32_t size = 1;
    double earliest = 0;  // the earliest date of the subtree (an undated record counts first)
  };
  struct TValueKey {
    TGuid item;
    int32_t fieldId;
    TGuid object;
    bool operator==(const TValueKey&) const = default;
  };
  struct TValueHash {
    size_t operator()(const TValueKey& k) const;
  };

  int32_t Size(int32_t n) const { return n < 0 ? 0 : nodes_[static_cast<size_t>(n)].size; }
  TNode& Node(int32_t n) { return nodes_[static_cast<size_t>(n)]; }
  const TNode& Node(int32_t n) const { return nodes_[static_cast<size_t>(n)]; }
  void Pull(int32_t n);
  void Rotate(int32_t n);
  // Index of the node in the whole log.
  int32_t IndexOf(int32_t n) const;
  int32_t NodeAt(int32_t index) const;
  // The last node of the subtree (whose first index is `offset`) at index `at` or later with a
  // date not later than `date`; -1 when none.
  int32_t LastNotLater(int32_t n, int32_t offset, TDateTime date, int32_t at) const;
  // Notes the node in the lookup tables; `index` is its index.
  void Note(int32_t n, int32_t index);
  void NoteLast(std::unordered_map<TGuid, int32_t, TGuidHash>& table, const TGuid& key, int32_t n,
                int32_t index);

  TPwdBaseChangesLog& log_;
  int32_t from_;
  std::vector<TNode> nodes_;
  int32_t root_ = -1;
  std::minstd_rand random_;
  // The last node (in log order) of each transaction and of each item.
  std::unordered_map<TGuid, int32_t, TGuidHash> lastOfTransaction_;
  std::unordered_map<TGuid, int32_t, TGuidHash> lastOfItem_;
  // The nodes changing each value, in log order.
  std::unordered_map<TValueKey, std::vector<int32_t>, TValueHash> changesOfValue_;
};

}  // namespace pelorin
