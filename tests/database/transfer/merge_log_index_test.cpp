// The indexed view of a change log that merging works on: checked against plain scans of a
// copy of the log through a long run of random insertions and questions, and put back in the
// new order.
#include "database/transfer/merge_log_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pelorin {
namespace {

struct TEntry {
  int id;  // identifies the record (its HostAddress holds it)
  TDateTime date;
  TGuid transaction, item, object;
  int32_t fieldId;
};

TGuid Small(std::mt19937& gen, int range) {
  TGuid g;
  g.bytes[0] = static_cast<uint8_t>(1 + gen() % static_cast<unsigned>(range));
  return g;
}

TEntry RandomEntry(std::mt19937& gen, int id) {
  TEntry e;
  e.id = id;
  const unsigned kind = gen() % 20;
  e.date = kind == 0 ? std::numeric_limits<double>::quiet_NaN()
                     : 46000.0 + static_cast<double>(gen() % 50);  // many equal dates
  e.transaction = Small(gen, 40);
  e.item = Small(gen, 15);
  e.object = gen() % 3 == 0 ? Small(gen, 3) : TGuid{};
  e.fieldId = static_cast<int32_t>(gen() % 4) - 2;
  return e;
}

std::unique_ptr<TPwdBaseChangeRec> Record(const TEntry& e) {
  auto rec = std::make_unique<TPwdBaseChangeRec>();
  rec->HostAddress = std::to_string(e.id);
  rec->Date = e.date;
  rec->TransactionGuid = e.transaction;
  rec->ItemGuid = e.item;
  rec->ObjectGuid = e.object;
  rec->FieldId = e.fieldId;
  return rec;
}

TEST(MergeLogIndexTest, AnswersAsAScanOfTheLogWouldAndPutsTheLogBackInOrder) {
  for (const int32_t from : {0, 7}) {
    SCOPED_TRACE(from);
    std::mt19937 gen(1234 + static_cast<unsigned>(from));
    TPwdBaseChangesLog log(nullptr);
    std::vector<TEntry> model;
    int next = 0;
    for (int i = 0; i < 60; ++i) {
      model.push_back(RandomEntry(gen, next++));
      log.Insert(log.Count(), Record(model.back()));
    }
    {
      TMergeLogIndex index(log, from, 100);
      EXPECT_EQ(log.Count(), from);  // the part before `from` stays in the log
      for (int step = 0; step < 3000; ++step) {
        const auto n = static_cast<int32_t>(model.size());
        ASSERT_EQ(index.Count(), n);
        const int32_t at = from + static_cast<int32_t>(gen() % static_cast<unsigned>(n - from + 2));
        const TEntry probe = RandomEntry(gen, -1);
        // Plain scans of the model from `at` on.
        bool hasTransaction = false, hasItem = false;
        int firstChange = -1;
        std::optional<int32_t> position;
        for (int32_t j = at; j < n; ++j) {
          const TEntry& e = model[static_cast<size_t>(j)];
          hasTransaction |= e.transaction == probe.transaction;
          hasItem |= e.item == probe.item;
          if (firstChange < 0 && e.item == probe.item && e.fieldId == probe.fieldId &&
              e.object == probe.object)
            firstChange = e.id;
          if (!position) position = at;
          if (!(e.date > probe.date)) position = j + 1;
        }
        ASSERT_EQ(index.HasTransactionFrom(probe.transaction, at), hasTransaction);
        ASSERT_EQ(index.HasItemFrom(probe.item, at), hasItem);
        const TPwdBaseChangeRec* change =
            index.FirstChangeFrom(probe.item, probe.fieldId, probe.object, at);
        ASSERT_EQ(change != nullptr ? std::stoi(change->HostAddress) : -1, firstChange);
        ASSERT_EQ(index.PositionFor(probe.date, at), position);
        if (at < n) {
          ASSERT_EQ(index.GetItem(at).HostAddress,
                    std::to_string(model[static_cast<size_t>(at)].id));
        }
        if (step % 2 == 0) {
          // Insert where the merge would: at a found position, or at the end.
          const int32_t where = position.value_or(n);
          TEntry added = RandomEntry(gen, next++);
          model.insert(model.begin() + where, added);
          index.Insert(where, Record(added));
        }
      }
    }
    ASSERT_EQ(log.Count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < log.Count(); ++i)
      ASSERT_EQ(log.GetItem(i).HostAddress, std::to_string(model[static_cast<size_t>(i)].id));
  }
}

}  // namespace
}  // namespace pelorin
