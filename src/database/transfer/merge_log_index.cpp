/*
 * Moves the tail of a change log into a treap addressed by position, so that a merge can look up
 * and place records without scanning. The constructor takes the records from `from_` on out of the
 * log, builds the tree and fills three lookup tables; the destructor walks the tree in order and
 * appends the records to the log again. Nodes refer to each other by their number in `nodes_`,
 * which never changes, while a record's index is worked out from subtree sizes when asked. The
 * tables hold node numbers too, so an insertion shifts indexes without touching them. In between,
 * the log itself holds just the records before `from_`.
 */
#include "database/transfer/merge_log_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pelorin {
namespace {

// An undated (NaN) record is never later than any date: it sorts before every date.
double DateKey(TDateTime date) {
  // Minus infinity also keeps the std::min calls in Pull and Insert meaningful; with a NaN their
  // result would depend on the order of the arguments.
  return std::isnan(date) ? -std::numeric_limits<double>::infinity() : date;
}

// Each step can be undone, so two different inputs never give the same output. The shifts bring
// high bits down, the odd factors carry low bits up.
uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

// The inner Mix makes the two halves count differently: with a plain a ^ b, swapped halves would
// collide and equal halves would give zero.
size_t TGuidHash::operator()(const TGuid& g) const {
  uint64_t a = 0, b = 0;
  std::memcpy(&a, g.bytes.data(), 8);
  std::memcpy(&b, g.bytes.data() + 8, 8);
  return static_cast<size_t>(Mix(a ^ Mix(b)));
}

// The factor 31 keeps the two GUID hashes from cancelling out when item and object are the same.
size_t TMergeLogIndex::TValueHash::operator()(const TValueKey& k) const {
  const TGuidHash h;
  return static_cast<size_t>(Mix(h(k.item) ^ (h(k.object) * 31) ^
                                 static_cast<uint64_t>(static_cast<uint32_t>(k.fieldId))));
}

TMergeLogIndex::TMergeLogIndex(TPwdBaseChangesLog& log, int32_t from, int32_t reserve)
    : log_(log), from_(std::clamp(from, 0, log.Count())), random_(std::random_device{}()) {
  const auto tail = static_cast<size_t>(log.Count() - from_);
  const auto spare = static_cast<size_t>(std::max(reserve, 0));
  // Memory first, so that taking the records out and putting them back cannot fail halfway.
  log.Reserve(log.Count() + static_cast<int32_t>(spare));
  // With this room, up to `reserve` calls of Insert add a node without moving the others.
  nodes_.reserve(tail + spare);
  std::vector<std::unique_ptr<TPwdBaseChangeRec>> records = log.Detach(from_);
  for (auto& rec : records) {
    nodes_.emplace_back();
    nodes_.back().rec = std::move(rec);
  }
  try {
    // A treap over the records in log order, built in one pass along its right spine.
    std::vector<int32_t> spine;
    spine.reserve(64);
    // The spine holds the path from the root along right children, priorities not rising. With
    // priorities 5, 3, 8, node 1 becomes the right child of node 0; node 2 then pops both, takes
    // node 0 as its left child and is the root.
    for (int32_t n = 0; n < static_cast<int32_t>(nodes_.size()); ++n) {
      TNode& node = Node(n);
      node.priority = static_cast<uint32_t>(random_());
      node.earliest = DateKey(node.rec->Date);
      int32_t last = -1;
      while (!spine.empty() && Node(spine.back()).priority < node.priority) {
        last = spine.back();
        spine.pop_back();
        // A popped node gets no further children, so its sums are final; its right child was
        // popped and summed before it.
        Pull(last);
      }
      node.left = last;
      if (last >= 0) Node(last).parent = n;
      if (!spine.empty()) {
        Node(spine.back()).right = n;
        node.parent = spine.back();
      }
      spine.push_back(n);
    }
    while (!spine.empty()) {
      Pull(spine.back());
      spine.pop_back();
    }
    for (int32_t n = 0; n < static_cast<int32_t>(nodes_.size()); ++n) {
      if (Node(n).parent < 0) root_ = n;
    }
    lastOfTransaction_.reserve(nodes_.capacity());
    lastOfItem_.reserve(nodes_.capacity());
    changesOfValue_.reserve(nodes_.capacity());
    for (int32_t n = 0; n < static_cast<int32_t>(nodes_.size()); ++n) {
      const TPwdBaseChangeRec& rec = *Node(n).rec;
      // Later records overwrite earlier ones, so each entry ends at the last record; the same walk
      // puts the lists of changesOfValue_ in log order.
      lastOfTransaction_[rec.TransactionGuid] = n;
      lastOfItem_[rec.ItemGuid] = n;
      changesOfValue_[TValueKey{rec.ItemGuid, rec.FieldId, rec.ObjectGuid}].push_back(n);
    }
  } catch (...) {
    // The destructor does not run when the constructor throws, so the records go back here. Node
    // numbers still equal log order, as nothing was inserted yet.
    for (TNode& node : nodes_) log_.Insert(log_.Count(), std::move(node.rec));
    throw;
  }
}

TMergeLogIndex::~TMergeLogIndex() {
  // In log order: leftmost node, then successor by successor.
  int32_t n = root_;
  while (n >= 0 && Node(n).left >= 0) n = Node(n).left;
  while (n >= 0) {
    log_.Insert(log_.Count(), std::move(Node(n).rec));
    if (Node(n).right >= 0) {
      n = Node(n).right;
      while (Node(n).left >= 0) n = Node(n).left;
    } else {
      // Climbs out of finished right subtrees. The first ancestor reached from its left side is
      // the successor; -1 ends the walk after the last record.
      int32_t child = n;
      n = Node(n).parent;
      while (n >= 0 && Node(n).right == child) {
        child = n;
        n = Node(n).parent;
      }
    }
  }
}

// Both children must be up to date, so callers work from the bottom up.
void TMergeLogIndex::Pull(int32_t n) {
  TNode& node = Node(n);
  node.size = 1 + Size(node.left) + Size(node.right);
  double earliest = DateKey(node.rec->Date);
  if (node.left >= 0) earliest = std::min(earliest, Node(node.left).earliest);
  if (node.right >= 0) earliest = std::min(earliest, Node(node.right).earliest);
  node.earliest = earliest;
}

void TMergeLogIndex::Rotate(int32_t x) {
  const int32_t p = Node(x).parent;
  const int32_t g = Node(p).parent;
  if (Node(p).left == x) {
    // The subtree b lies between p and x in log order and changes hands, so the order of the
    // records stays the same.
    const int32_t b = Node(x).right;
    Node(p).left = b;
    if (b >= 0) Node(b).parent = p;
    Node(x).right = p;
  } else {
    const int32_t b = Node(x).left;
    Node(p).right = b;
    if (b >= 0) Node(b).parent = p;
    Node(x).left = p;
  }
  Node(p).parent = x;
  Node(x).parent = g;
  if (g < 0) {
    root_ = x;
  } else if (Node(g).left == p) {
    Node(g).left = x;
  } else {
    Node(g).right = x;
  }
  // p now lies below x and must be summed first.
  Pull(p);
  Pull(x);
}

// Counts the records before the node while climbing. With from_ 10 and three records left of the
// root, a right child of the root without a left subtree has index 10 + 0 + 3 + 1 = 14.
int32_t TMergeLogIndex::IndexOf(int32_t n) const {
  int32_t index = Size(Node(n).left);
  while (Node(n).parent >= 0) {
    const int32_t p = Node(n).parent;
    if (Node(p).right == n) index += Size(Node(p).left) + 1;
    n = p;
  }
  return from_ + index;
}

int32_t TMergeLogIndex::NodeAt(int32_t index) const {
  int32_t k = index - from_;
  int32_t n = root_;
  while (n >= 0) {
    const int32_t leftSize = Size(Node(n).left);
    if (k < leftSize) {
      n = Node(n).left;
    } else if (k == leftSize) {
      return n;
    } else {
      k -= leftSize + 1;
      n = Node(n).right;
    }
  }
  return -1;
}

TPwdBaseChangeRec& TMergeLogIndex::GetItem(int32_t index) {
  if (index < from_) return log_.GetItem(index);
  const int32_t n = NodeAt(index);
  if (n < 0) return log_.GetItem(index);  // raises the log's out-of-bounds error
  return *Node(n).rec;
}

bool TMergeLogIndex::HasTransactionFrom(const TGuid& transaction, int32_t at) const {
  // The last record is enough: if it lies before `at`, so do the others of the transaction.
  const auto it = lastOfTransaction_.find(transaction);
  return it != lastOfTransaction_.end() && IndexOf(it->second) >= at;
}

bool TMergeLogIndex::HasItemFrom(const TGuid& item, int32_t at) const {
  const auto it = lastOfItem_.find(item);
  return it != lastOfItem_.end() && IndexOf(it->second) >= at;
}

TPwdBaseChangeRec* TMergeLogIndex::FirstChangeFrom(const TGuid& item, int32_t fieldId,
                                                   const TGuid& object, int32_t at) const {
  const auto it = changesOfValue_.find(TValueKey{item, fieldId, object});
  if (it == changesOfValue_.end()) return nullptr;
  const std::vector<int32_t>& nodes = it->second;
  const auto first =
      std::partition_point(nodes.begin(), nodes.end(), [&](int32_t n) { return IndexOf(n) < at; });
  return first == nodes.end() ? nullptr : Node(*first).rec.get();
}

// Skips subtrees whose dates are all later or that end before `at`, and tries right, own, left, so
// the first hit is the last in log order. For dates 1, 5, 3, 7 and date 4 it finds index 2, and
// PositionFor gives 3.
int32_t TMergeLogIndex::LastNotLater(int32_t n, int32_t offset, TDateTime date, int32_t at) const {
  if (n < 0 || Node(n).earliest > date || offset + Node(n).size <= at) return -1;
  const TNode& node = Node(n);
  const int32_t own = offset + Size(node.left);
  if (const int32_t found = LastNotLater(node.right, own + 1, date, at); found >= 0) return found;
  // The negated comparison accepts an undated record, in line with its DateKey.
  if (own >= at && !(node.rec->Date > date)) return own;
  return LastNotLater(node.left, offset, date, at);
}

std::optional<int32_t> TMergeLogIndex::PositionFor(TDateTime date, int32_t at) const {
  if (at >= Count()) return std::nullopt;
  at = std::max(at, from_);
  if (std::isnan(date)) return Count();  // no date is later than an undated record
  const int32_t last = LastNotLater(root_, from_, date, at);
  return last >= 0 ? last + 1 : at;
}

void TMergeLogIndex::NoteLast(std::unordered_map<TGuid, int32_t, TGuidHash>& table,
                              const TGuid& key, int32_t n, int32_t index) {
  const auto [it, added] = table.try_emplace(key, n);
  // The new node is already in the tree, so both indexes count it.
  if (!added && IndexOf(it->second) < index) it->second = n;
}

void TMergeLogIndex::Note(int32_t n, int32_t index) {
  const TPwdBaseChangeRec& rec = *Node(n).rec;
  NoteLast(lastOfTransaction_, rec.TransactionGuid, n, index);
  NoteLast(lastOfItem_, rec.ItemGuid, n, index);
  std::vector<int32_t>& nodes =
      changesOfValue_[TValueKey{rec.ItemGuid, rec.FieldId, rec.ObjectGuid}];
  const auto place = std::partition_point(nodes.begin(), nodes.end(),
                                          [&](int32_t other) { return IndexOf(other) < index; });
  nodes.insert(place, n);
}

void TMergeLogIndex::Insert(int32_t index, std::unique_ptr<TPwdBaseChangeRec> record) {
  index = std::clamp(index, from_, Count());
  const double key = DateKey(record->Date);
  nodes_.emplace_back();
  const auto x = static_cast<int32_t>(nodes_.size() - 1);
  TNode& added = Node(x);
  added.rec = std::move(record);
  added.priority = static_cast<uint32_t>(random_());
  added.earliest = key;
  if (root_ < 0) {
    root_ = x;
  } else {
    int32_t k = index - from_;
    int32_t n = root_;
    for (;;) {
      TNode& node = Node(n);
      // Sizes and dates are raised on the way down, so the path is right before any rotation.
      ++node.size;
      node.earliest = std::min(node.earliest, key);
      const int32_t leftSize = Size(node.left);
      // On equality the record goes left, directly before this node, which moves up by one.
      if (k <= leftSize) {
        if (node.left < 0) {
          node.left = x;
          break;
        }
        n = node.left;
      } else {
        k -= leftSize + 1;
        if (node.right < 0) {
          node.right = x;
          break;
        }
        n = node.right;
      }
    }
    Node(x).parent = n;
    while (Node(x).parent >= 0 && Node(Node(x).parent).priority < Node(x).priority) Rotate(x);
  }
  Note(x, index);
}

}  // namespace pelorin
