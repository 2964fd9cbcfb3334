// Which changes the change-log window lists: the filter's conditions with their strict date
// bounds, the stripes that group the changes of one edit, the question put to the server and
// the merge of the server's rows by date.
#include "editors/changes_log/changes_log_entries.h"

#include <gtest/gtest.h>

#include "database/changes/change_log.h"
#include "database/support/model_test_support.h"
#include "platform/text_time/date_time.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Each test builds a log in an open base through AddChange, runs it through the filter functions
// and compares what comes back. ChangeMatchesFilter decides on one change, while
// FilterLocalChanges returns the kept changes as entries with a stripe. MergeServerRows then puts
// the server's rows between those entries, so it runs after filtering. ServerLogQuery is checked
// on its own, as it only turns the same filter values into a question for the server.
class ChangesLogEntriesTest : public ModelTest {};

// Only the first byte varies and the rest stay zero, so two GUIDs are equal exactly when their
// numbers are.
TGuid Guid(uint8_t n) {
  TGuid g{};
  g.bytes[0] = n;
  return g;
}

// The rows below fill this by position, so {day, kActionUpdate, 1, 3} means item 1 and user 3.
// Action, item and user share one type, so swapping them here would still compile and quietly
// change what those rows test.
struct ChangeSpec {
  TDateTime date;
  uint8_t action = kActionUpdate;
  uint8_t item = 1;
  uint8_t user = 1;
  const char* computer = "Office-PC";
  const char* address = "10.0.0.7";
};

TPwdBaseChangeRec& AddChange(TPwdBase& base, const ChangeSpec& spec) {
  TPwdBaseChangeRec& change = base.ChangesLog().Add();
  change.Date = spec.date;
  change.Action = spec.action;
  change.ItemGuid = Guid(spec.item);
  change.UserGuid = Guid(spec.user);
  change.ComputerName = spec.computer;
  change.HostAddress = spec.address;
  return change;
}

TEST_F(ChangesLogEntriesTest, TheFilterKeepsExactlyWhatItsConditionsAllow) {
  const TDateTime day = EncodeDate(2026, 3, 14);
  struct Row {
    const char* what;
    ChangeSpec change;
    TChangesLogFilterValues filter;
    bool item_window;  // the window lists item 1 only
    bool kept;
  };
  // A date of 0 leaves that side open: from_to(day, 0) has no upper bound and from_to(0, day) no
  // lower one.
  auto from_to = [](TDateTime from, TDateTime to) {
    TChangesLogFilterValues f;
    f.DateFrom = from;
    f.DateTo = to;
    return f;
  };
  // GUID and index are set apart because the index decides whether the condition counts: with
  // user(3, 0) a change by user 4 is still kept.
  auto user = [](uint8_t n, int32_t index) {
    TChangesLogFilterValues f;
    f.UserGuid = Guid(n);
    f.UserIndex = index;
    return f;
  };
  // Insert has the value 0, so the value alone cannot tell "no action" from "Insert"; index 0
  // means none and index 1 with value 0 hides an update.
  auto action = [](uint8_t value, int32_t index) {
    TChangesLogFilterValues f;
    f.Action = value;
    f.ActionIndex = index;
    return f;
  };
  auto computer = [](const char* text) {
    TChangesLogFilterValues f;
    f.Computer = text;
    return f;
  };
  // The From bound is strict: day itself is dropped and day + 1e-6, about a tenth of a second
  // later, is kept. The To day counts in full, so day + 0.9999 stays and day + 1 goes. In the last
  // row the literals are split because a following "f" would be read as part of the hex escape.
  const Row rows[] = {
      {"no condition", {day + 0.5}, {}, false, true},
      {"another item in an item's window", {day, kActionUpdate, 2}, {}, true, false},
      {"the item in its window", {day + 0.1, kActionUpdate, 1}, {}, true, true},
      {"exactly 00:00 of the From day", {day}, from_to(day, 0), false, false},
      {"just after 00:00 of the From day", {day + 1e-6}, from_to(day, 0), false, true},
      {"the day before From", {day - 0.5}, from_to(day, 0), false, false},
      {"late on the To day", {day + 0.9999}, from_to(0, day), false, true},
      {"00:00 of the day after To", {day + 1}, from_to(0, day), false, false},
      {"From equal to To: the whole day", {day + 0.75}, from_to(day, day), false, true},
      {"the chosen user", {day, kActionUpdate, 1, 3}, user(3, 2), false, true},
      {"another user", {day, kActionUpdate, 1, 4}, user(3, 2), false, false},
      {"a user GUID left from before, index 0",
       {day, kActionUpdate, 1, 4},
       user(3, 0),
       false,
       true},
      {"the chosen action", {day, kActionDelete}, action(kActionDelete, 3), false, true},
      {"Insert (value 0) chosen", {day, kActionUpdate}, action(kActionInsert, 1), false, false},
      {"a stale action value, index 0",
       {day, kActionUpdate},
       action(kActionDelete, 0),
       false,
       true},
      {"a server action hides every local change",
       {day, kActionUpdate},
       action(13, 4),
       false,
       false},
      {"computer prefix without regard to case", {day}, computer("office"), false, true},
      {"computer prefix of the address, exactly", {day}, computer("10.0."), false, true},
      {"neither prefix", {day}, computer("Home"), false, false},
      {"longer than the name", {day}, computer("Office-PC-2"), false, false},
      {"non-ASCII prefix by characters",
       {day, kActionUpdate, 1, 1,
        "\xC3\x96"
        "ffice",
        "1.2.3.4"},
       computer("\xC3\xB6"
                "f"),
       false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto base = NewOpenBase();
    const TPwdBaseChangeRec& change = AddChange(*base, row.change);
    const TGuid item = Guid(1);
    // A null item stands for the window over the whole log, where no change is dropped for its
    // item.
    EXPECT_EQ(ChangeMatchesFilter(change, row.filter, row.item_window ? &item : nullptr), row.kept);
  }
}

TEST_F(ChangesLogEntriesTest, ChangesOfOneEditShareAStripeAndTheNextGroupFlipsIt) {
  auto base = NewOpenBase();
  // Times are fractions of a day: 0.00001 is just under a second and 0.001 is about 86 seconds.
  const TDateTime t = EncodeDate(2026, 3, 14) + 0.25;
  // One edit: three changes within the same ten-thousandth of a day, same action, item, user.
  AddChange(*base, {t});
  AddChange(*base, {t + 0.00001});
  AddChange(*base, {t + 0.00002});
  // Left out by the filter: it does not break the group that follows.
  AddChange(*base, {t, kActionUpdate, 1, 9});
  AddChange(*base, {t + 0.00003});
  AddChange(*base, {t + 0.001});                    // a later edit
  AddChange(*base, {t + 0.001, kActionUpdate, 2});  // another item
  AddChange(*base, {t + 0.001, kActionDelete, 2});  // another action
  TChangesLogFilterValues filter;
  filter.UserGuid = Guid(1);
  filter.UserIndex = 1;
  const std::vector<TChangesLogEntry> entries =
      FilterLocalChanges(base->ChangesLog(), filter, nullptr);
  std::vector<int> stripes;
  for (const TChangesLogEntry& e : entries) stripes.push_back(e.stripe);
  // Eight changes were added and the one by user 9 is dropped, leaving seven. The first four share
  // stripe 1; then the later time gives 0, item 2 gives 1 and the delete gives 0.
  EXPECT_EQ(stripes, (std::vector<int>{1, 1, 1, 1, 0, 1, 0}));
}

// The index is looked at before the value: 0 asks for 0 even with 12 left over. Local actions ask
// for -1, and server ones for the value less 10, so 11 becomes 1 and 20 becomes 10.
TEST_F(ChangesLogEntriesTest, TheServerIsAskedForTheActionThatTheFilterMeans) {
  struct Row {
    int32_t index;
    uint8_t value;
    int32_t asked;
  };
  const Row rows[] = {
      {0, 12, 0},              // no action chosen, whatever value is left
      {1, kActionInsert, -1},  // a local action: none of the server's
      {3, kActionDelete, -1},
      {4, 11, 1},  // server code + 10
      {7, 20, 10},
  };
  for (const Row& row : rows) {
    TChangesLogFilterValues filter;
    filter.ActionIndex = row.index;
    filter.Action = row.value;
    filter.Computer = "pc";
    filter.DateFrom = 10;
    filter.DateTo = 20;
    const TGuid item = Guid(5);
    const TLogQuery query = ServerLogQuery(filter, &item);
    EXPECT_EQ(query.action, row.asked) << "index " << row.index;
    // The addresses are compared, not the GUIDs: the query points at the caller's item, which has
    // to outlive it.
    EXPECT_EQ(query.item, &item);
    EXPECT_EQ(query.user, nullptr);
    EXPECT_EQ(query.computer, "pc");
    // The bounds go out as they were entered; the To date is not moved to the following day here.
    EXPECT_EQ(query.date_from, 10);
    EXPECT_EQ(query.date_to, 20);
  }
}

TEST_F(ChangesLogEntriesTest, ServerRowsAreMergedByDateAfterTheStripesWereGiven) {
  auto base = NewOpenBase();
  AddChange(*base, {100.0});
  AddChange(*base, {100.00001});  // same edit
  AddChange(*base, {103.0});
  std::vector<TChangesLogEntry> entries =
      FilterLocalChanges(base->ChangesLog(), TChangesLogFilterValues{}, nullptr);
  // The rows are out of date order on purpose, to show that the merge does the sorting.
  std::vector<TLogEntry> rows(3);
  rows[0].date = 104;
  rows[1].date = 99;
  rows[2].date = 101;
  MergeServerRows(entries, rows);
  std::vector<double> dates;
  // A server entry holds only an index into rows, so the date lookup needs the same vector, still
  // in its original order.
  for (const TChangesLogEntry& e : entries) dates.push_back(EntryDate(e, rows));
  EXPECT_EQ(dates, (std::vector<double>{99, 100, 100.00001, 101, 103, 104}));
  // The local changes keep the stripes of their own order.
  EXPECT_EQ(entries[1].stripe, 1);
  // The server's row of 101 now lies between 100.00001 and 103, yet the pair keeps stripe 1 and
  // 103 keeps 0.
  EXPECT_EQ(entries[2].stripe, 1);
  EXPECT_EQ(entries[4].stripe, 0);
  EXPECT_TRUE(entries[0].IsServer());
  // This is the position in rows, where date 99 is the second element, not the place in the merged
  // list.
  EXPECT_EQ(entries[0].server_row, 1);
}

}  // namespace
}  // namespace pelorin
