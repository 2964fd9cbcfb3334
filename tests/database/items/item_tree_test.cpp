// The item tree: edit states and transactions, undo entries, change records of posting and
// deleting, unique folder names, paths and lookup by GUID.
#include <algorithm>
#include <set>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/transfer/item_sort.h"

namespace pelorin {
namespace {

using namespace model_testing;

class ItemTreeTest : public ModelTest {};

int CountChanges(TPwdBase& base, const TGuid& transaction) {
  int n = 0;
  for (int32_t i = 0; i < base.ChangesLog().Count(); ++i) {
    if (base.ChangesLog().GetItem(i).TransactionGuid == transaction) ++n;
  }
  return n;
}

TEST_F(ItemTreeTest, NewItemsStartInsertingAndPostLogsTheirContent) {
  auto base = NewOpenBase();
  auto* folder =
      static_cast<TPwdFolder*>(base->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  EXPECT_EQ(folder->State(), isInserting);
  EXPECT_FALSE(folder->Guid().IsNull());
  folder->SetName("Mail");
  EXPECT_EQ(base->ChangesLog().Count(), 0);  // an inserting item logs nothing yet
  folder->Post();
  EXPECT_EQ(folder->State(), isBrowse);
  ASSERT_EQ(base->ChangesLog().Count(), 1);
  const TPwdBaseChangeRec& rec = base->ChangesLog().GetItem(0);
  EXPECT_EQ(rec.Action, kActionInsert);
  EXPECT_EQ(rec.FieldId, kChangeFolderName);
  EXPECT_EQ(NewValue(rec), "Mail");
  EXPECT_EQ(rec.ItemGuid, folder->Guid());
  EXPECT_EQ(rec.ParentGuid, base->Guid());
  // The new item's undo entry carries the transaction of its change records.
  ASSERT_EQ(base->UndoList().Count(), 1);
  EXPECT_EQ(base->UndoList().GetItem(0)->UndoAction(), kActionInsert);
  EXPECT_EQ(base->UndoList().GetItem(0)->TransactionGuid(), rec.TransactionGuid);
  EXPECT_TRUE(folder->TransactionGuid().IsNull());

  // A record logs every non-empty value except created, modified and modified by.
  TPwdPassword* record =
      AddRecord(*folder, {{0, "Bank"}, {8, "s3cret"}, {5, "01/02/2020"}, {9, "me"}});
  std::set<int32_t> logged;
  for (int32_t i = 1; i < base->ChangesLog().Count(); ++i) {
    const TPwdBaseChangeRec& r = base->ChangesLog().GetItem(i);
    EXPECT_EQ(r.ItemGuid, record->Guid());
    logged.insert(r.FieldId);
  }
  EXPECT_EQ(logged, (std::set<int32_t>{0, 8}));
}

TEST_F(ItemTreeTest, ItemTypesOtherThanFolderAndRecordAreRefused) {
  auto base = NewOpenBase();
  for (uint8_t type : {0, 3, 255}) {
    try {
      base->GetItems()->AddNew(type, false, nullptr);
      FAIL() << "type " << int(type);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), kUnknownItemType);
    }
  }
  EXPECT_EQ(base->GetItems()->Count(), 0);
}

TEST_F(ItemTreeTest, ChangesOutsideAnEditAreRefused) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "A");
  TPwdPassword* record = AddRecord(*folder, {{0, "x"}});
  try {
    folder->SetName("B");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kNotInEditMode);
  }
  TPwdFieldsList* fields = record->GetFields();
  EXPECT_THROW(fields->FindById(0)->SetAsText("y"), Exception);
  EXPECT_EQ(Text(*record, 0), "x");
  EXPECT_THROW(record->SetIcon(5), Exception);
  // While the database updates (loading), changes need no edit.
  base->BeginUpdate();
  fields->FindById(0)->SetAsText("y");
  base->EndUpdate();
  EXPECT_EQ(Text(*record, 0), "y");
}

TEST_F(ItemTreeTest, EditPostAndCancelKeepTheUndoListInStep) {
  auto base = NewOpenBase();
  TPwdPassword* record = AddRecord(*base, {{0, "first"}});
  const int32_t undoBefore = base->UndoList().Count();
  const int32_t logBefore = base->ChangesLog().Count();

  // An edit without change leaves no trace.
  record->Edit();
  EXPECT_EQ(base->UndoList().Count(), undoBefore + 1);
  record->Post();
  EXPECT_EQ(base->UndoList().Count(), undoBefore);
  EXPECT_EQ(base->ChangesLog().Count(), logBefore);

  // One change: one undo entry (the state before) with the change's transaction.
  record->Edit();
  record->GetFields()->FindById(0)->SetAsText("second");
  const TGuid transaction = record->TransactionGuid();
  EXPECT_FALSE(transaction.IsNull());
  record->Post();
  ASSERT_EQ(base->UndoList().Count(), undoBefore + 1);
  TPwdItem* entry = base->UndoList().GetItem(undoBefore + 0);
  EXPECT_EQ(entry->UndoAction(), kActionUpdate);
  EXPECT_EQ(entry->TransactionGuid(), transaction);
  EXPECT_EQ(entry->Guid(), record->Guid());
  EXPECT_EQ(entry->ParentGuid(), base->Guid());
  EXPECT_EQ(CountChanges(*base, transaction), 1);
  // The copy shows the record as it was.
  auto* copy = static_cast<TPwdPassword*>(entry);
  EXPECT_EQ(copy->GetParent(), nullptr);
  SecureBuffer packed = copy->GetPackedValues();
  EXPECT_FALSE(packed.empty());

  // Cancel keeps what was written, drops the undo entry, keeps the change record.
  record->Edit();
  record->GetFields()->FindById(0)->SetAsText("third");
  record->Cancel();
  EXPECT_EQ(record->State(), isBrowse);
  EXPECT_EQ(Text(*record, 0), "third");
  EXPECT_EQ(base->UndoList().Count(), undoBefore + 1);
  EXPECT_TRUE(record->TransactionGuid().IsNull());
  EXPECT_EQ(base->ChangesLog().Count(), logBefore + 2);

  // Cancel of a new item frees it without trace.
  const int32_t logNow = base->ChangesLog().Count();
  auto* fresh = base->GetItems()->AddNew(kItemTypeRecord, false, nullptr);
  EXPECT_EQ(base->AllRecords().Count(), 2);
  fresh->Cancel();
  EXPECT_EQ(base->GetItems()->Count(), 1);
  EXPECT_EQ(base->AllRecords().Count(), 1);
  EXPECT_EQ(base->ChangesLog().Count(), logNow);
  EXPECT_EQ(base->UndoList().Count(), undoBefore + 1);

  // Post outside an edit touches nothing.
  record->Post();
  EXPECT_EQ(base->UndoList().Count(), undoBefore + 1);
}

TEST_F(ItemTreeTest, WithoutLoggingEditsStillFormTransactionsAndUndoEntries) {
  auto base = NewOpenBase();
  base->SetLogChanges(false);
  TPwdFolder* folder = AddFolder(*base, "A");
  folder->Edit();
  folder->SetName("B");
  EXPECT_FALSE(folder->TransactionGuid().IsNull());
  folder->Post();
  EXPECT_EQ(base->ChangesLog().Count(), 0);
  EXPECT_EQ(base->UndoList().Count(), 2);
}

TEST_F(ItemTreeTest, DeletingAFolderLogsAndCopiesChildrenFirstInOneTransaction) {
  auto base = NewOpenBase();
  TPwdFolder* top = AddFolder(*base, "Top");
  TPwdFolder* sub = AddFolder(*top, "Sub");
  TPwdPassword* r1 = AddRecord(*top, {{0, "one"}});
  TPwdPassword* r2 = AddRecord(*sub, {{0, "two"}, {1, "user"}});
  const TGuid subGuid = sub->Guid(), r1Guid = r1->Guid(), r2Guid = r2->Guid(),
              topGuid = top->Guid();
  base->UndoList().Clear();
  base->ChangesLog().Clear();
  base->SetModified(false);

  base->GetItems()->Delete(0);
  EXPECT_EQ(base->GetItems()->Count(), 0);
  EXPECT_EQ(base->AllRecords().Count(), 0);
  EXPECT_TRUE(base->Modified());

  // Undo entries: Sub's record, Sub, Top's record, Top (depth first, folder after children).
  ASSERT_EQ(base->UndoList().Count(), 4);
  const std::vector<TGuid> expected = {r2Guid, subGuid, r1Guid, topGuid};
  std::set<TGuid> transactions;
  for (int32_t i = 0; i < 4; ++i) {
    TPwdItem* entry = base->UndoList().GetItem(i);
    EXPECT_EQ(entry->Guid(), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(entry->UndoAction(), kActionDelete);
    transactions.insert(entry->TransactionGuid());
  }
  EXPECT_EQ(transactions.size(), 1u);
  EXPECT_EQ(base->UndoList().GetItem(1)->ParentGuid(), topGuid);
  EXPECT_EQ(base->UndoList().GetItem(3)->ParentGuid(), base->Guid());

  // Change records: the values as old values, then the folder names; all one transaction.
  ASSERT_EQ(base->ChangesLog().Count(), 5);
  std::vector<std::pair<TGuid, std::string>> seen;
  for (int32_t i = 0; i < 5; ++i) {
    const TPwdBaseChangeRec& rec = base->ChangesLog().GetItem(i);
    EXPECT_EQ(rec.Action, kActionDelete);
    EXPECT_EQ(rec.TransactionGuid, *transactions.begin());
    EXPECT_EQ(NewValue(rec), "");
    seen.emplace_back(rec.ItemGuid, OldValue(rec));
  }
  EXPECT_EQ(seen[0], std::make_pair(r2Guid, std::string("two")));
  EXPECT_EQ(seen[1], std::make_pair(r2Guid, std::string("user")));
  EXPECT_EQ(seen[2], std::make_pair(subGuid, std::string("Sub")));
  EXPECT_EQ(seen[3], std::make_pair(r1Guid, std::string("one")));
  EXPECT_EQ(seen[4], std::make_pair(topGuid, std::string("Top")));
}

TEST_F(ItemTreeTest, FolderNamesAreUniqueAmongSiblingsCaseSensitively) {
  auto base = NewOpenBase();
  TPwdFolder* accounts = AddFolder(*base, "Accounts");
  AddFolder(*base, "accounts");  // differs in case only: allowed
  TPwdFolder* other = AddFolder(*base, "Other");
  other->Edit();
  try {
    other->SetName("Accounts");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Duplicate folder name 'Accounts'.");
  }
  EXPECT_EQ(other->Name(), "Other");
  other->Post();
  // Same name in another folder is fine.
  AddFolder(*accounts, "Accounts");

  // A copy takes the source's name made unique among its new siblings.
  auto copyInto = [&](TPwdFolder& target) {
    auto* copy =
        static_cast<TPwdFolder*>(target.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    copy->Assign(*accounts);
    copy->Post();
    return copy->Name();
  };
  EXPECT_EQ(copyInto(*base), "Accounts (2)");
  EXPECT_EQ(copyInto(*base), "Accounts (3)");
  EXPECT_EQ(copyInto(*other), "Accounts");
  EXPECT_EQ(base->MakeUniqueName("Fresh"), "Fresh");
}

// The check looks the name up among the folders the list counts: the count must follow every
// way a folder comes, goes or changes its name.
TEST_F(ItemTreeTest, TheSiblingNameCheckFollowsRenamesDeletionsCancelsAndLoads) {
  auto base = NewOpenBase();
  TPwdFolder* first = AddFolder(*base, "First");
  TPwdFolder* second = AddFolder(*base, "Second");
  const auto refused = [](TPwdFolder& folder, const std::string& name) {
    folder.Edit();
    bool threw = false;
    try {
      folder.SetName(name);
    } catch (const Exception&) {
      threw = true;
    }
    folder.Post();
    return threw;
  };
  EXPECT_TRUE(refused(*second, "First"));
  EXPECT_FALSE(refused(*first, "Renamed"));  // "First" is free now, "Renamed" taken
  EXPECT_FALSE(refused(*second, "First"));
  EXPECT_TRUE(refused(*second, "Renamed"));
  // A deleted folder's name is free again; so is a cancelled new folder's.
  base->GetItems()->Delete(base->GetItems()->IndexOf(first));
  EXPECT_FALSE(refused(*second, "Renamed"));
  auto* cancelled =
      static_cast<TPwdFolder*>(base->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  cancelled->SetName("Gone");
  cancelled->Cancel();
  EXPECT_EQ(base->MakeUniqueName("Gone"), "Gone");
  TPwdFolder* gone = AddFolder(*base, "Gone");
  EXPECT_EQ(gone->MakeUniqueName("Gone"), "Gone") << "its own name is no clash";
  EXPECT_EQ(second->MakeUniqueName("Gone"), "Gone (2)");
  // Folders read from a file are counted by the names they were read with.
  const auto loaded = LoadTree(SaveTree(*base), kPassword);
  TPwdFolder* copy = ChildFolder(*loaded, "Renamed");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(refused(*copy, "Gone"));
  EXPECT_FALSE(refused(*copy, "Fresh"));
  EXPECT_EQ(copy->MakeUniqueName("Gone"), "Gone (2)");
}

TEST_F(ItemTreeTest, PathsAndLookupByGuid) {
  auto base = NewOpenBase();
  TPwdFolder* a = AddFolder(*base, "A");
  TPwdFolder* b = AddFolder(*a, "B");
  TPwdFolder* c = AddFolder(*base, "C");
  TPwdPassword* deep = AddRecord(*b, {{0, "deep"}});
  EXPECT_EQ(base->GetPath(), "");
  EXPECT_EQ(a->GetPath(), "A");
  EXPECT_EQ(b->GetPath(), "A\\B");

  EXPECT_EQ(base->FindByGuid(base->Guid(), false), base.get());
  EXPECT_EQ(base->FindByGuid(c->Guid(), false), c);
  EXPECT_EQ(base->FindByGuid(deep->Guid(), false), nullptr);
  EXPECT_EQ(base->FindByGuid(deep->Guid(), true), deep);
  EXPECT_EQ(base->FindByGuid(b->Guid(), true), b);
  EXPECT_EQ(base->FindByGuid(NewGuid(), true), nullptr);
  EXPECT_EQ(base->GetItems()->IndexOfGuid(c->Guid()), 1);
  EXPECT_EQ(deep->GetParent(), b);
  EXPECT_EQ(deep->GetBase(), base.get());
}

TEST_F(ItemTreeTest, IconChangesAreLoggedWithTheCustomIconsGuid) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "F");
  const TGuid iconGuid = NewGuid();
  base->Icons().Add("one", "two", &iconGuid);
  base->ChangesLog().Clear();
  folder->Edit();
  folder->SetIcon(kFirstCustomIcon);
  folder->SetIcon(4);
  folder->Post();
  ASSERT_EQ(base->ChangesLog().Count(), 2);
  EXPECT_EQ(base->ChangesLog().GetItem(0).FieldId, kChangeIcon);
  EXPECT_EQ(base->ChangesLog().GetItem(0).ObjectGuid, iconGuid);
  EXPECT_TRUE(base->ChangesLog().GetItem(1).ObjectGuid.IsNull());
  EXPECT_EQ(folder->GetIcon(), 4);

  // A custom icon copied into another database is found there by its GUID or copied over.
  folder->Edit();
  folder->SetIcon(kFirstCustomIcon);
  folder->Post();
  auto other = NewOpenBase();
  const TGuid otherIcon = NewGuid();
  other->Icons().Add("x", "y", &otherIcon);
  auto* copy = static_cast<TPwdFolder*>(other->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  copy->Assign(*folder);
  copy->Post();
  EXPECT_EQ(copy->Icon(), kFirstCustomIcon + 1);
  EXPECT_EQ(other->Icons().GetCount(), 2);
  EXPECT_EQ(*other->Icons().GuidOf(1), iconGuid);
}

TEST_F(ItemTreeTest, ClosingTheTreeNeedsNoChecksAndLeavesNoTrace) {
  auto base = NewOpenBase();
  TPwdFolder* a = AddFolder(*base, "A");
  for (int i = 0; i < 20; ++i) AddRecord(*a, {{0, "r" + std::to_string(i)}});
  const int32_t log = base->ChangesLog().Count();
  base->ClearTree();
  EXPECT_EQ(base->GetItems()->Count(), 0);
  EXPECT_EQ(base->AllRecords().Count(), 0);
  EXPECT_EQ(base->ChangesLog().Count(), log);
  // The database stays usable.
  AddRecord(*base, {{0, "after"}});
  EXPECT_EQ(base->AllRecords().Count(), 1);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

using namespace model_testing;

class RecordListsTest : public ModelTest {};

// The database's record lists stay in order and complete while records leave in any order,
// also once they are long enough to drop entries through their position index; records added
// or re-ordered between the deletions are found again.
TEST_F(RecordListsTest, ManyDeletionsInAnyOrderKeepTheOthersInOrder) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "Many");
  std::vector<TPwdPassword*> records;
  for (int i = 0; i < 700; ++i) records.push_back(AddRecord(*folder, {{0, std::to_string(i)}}));

  auto expectLists = [&](const std::vector<TPwdPassword*>& expected) {
    ASSERT_EQ(base->AllRecords().Count(), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(base->Records().Count(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(base->AllRecords().GetItem(static_cast<int32_t>(i)), expected[i]) << i;
      EXPECT_EQ(base->Records().Items()[i], expected[i]) << i;
    }
  };
  auto remove = [&](TPwdPassword* record) {
    folder->GetItems()->Delete(folder->GetItems()->IndexOf(record));
    records.erase(std::find(records.begin(), records.end(), record));
  };

  // Every third record, from the middle outwards and then from the back, without a read of
  // the lists in between.
  std::vector<TPwdPassword*> doomed;
  for (size_t i = 0; i < records.size(); i += 3) doomed.push_back(records[i]);
  std::rotate(doomed.begin(), doomed.begin() + static_cast<std::ptrdiff_t>(doomed.size() / 2),
              doomed.end());
  for (TPwdPassword* record : doomed) remove(record);
  expectLists(records);

  // Records added after deletions, then deleted again among older ones.
  TPwdPassword* late = AddRecord(*folder, {{0, "late"}});
  records.push_back(late);
  remove(records[5]);
  TPwdPassword* later = AddRecord(*folder, {{0, "later"}});
  records.push_back(later);
  remove(late);
  remove(records[0]);
  expectLists(records);

  // After the database's list is put into another order, deletions still find their entries.
  SortRecordList(base->Records(), 0, true, *folder);
  std::vector<TPwdItem*> sorted = base->Records().Items();
  TPwdItem* gone = sorted[17];
  folder->GetItems()->Delete(folder->GetItems()->IndexOf(gone));
  sorted.erase(sorted.begin() + 17);
  EXPECT_EQ(base->Records().Items(), sorted);
  EXPECT_EQ(base->Records().IndexOf(gone), -1);
  EXPECT_EQ(base->AllRecords().IndexOf(gone), -1);
}

// The root's children and the record lists are emptied by closing and filled again: the
// position index that deletions from the middle of a long list made before is not used for the
// new entries.
TEST_F(RecordListsTest, ListsEmptiedAndFilledAgainFindTheirNewEntries) {
  auto base = NewOpenBase();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<TPwdItem*> records;
    for (int i = 0; i < 300; ++i) {
      records.push_back(AddRecord(*base, {{0, std::to_string(round) + "/" + std::to_string(i)}}));
    }
    for (const size_t at : {150u, 7u, 250u}) {
      records[at]->Destroy();
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(base->GetItems()->Count(), static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(base->GetItems()->IndexOf(records[i]), static_cast<int32_t>(i)) << i;
      ASSERT_EQ(base->AllRecords().IndexOf(records[i]), static_cast<int32_t>(i)) << i;
      ASSERT_EQ(base->Records().GetItem(static_cast<int32_t>(i)), records[i]) << i;
    }
    base->ClearTree();
    EXPECT_EQ(base->GetItems()->Count(), 0);
    EXPECT_EQ(base->AllRecords().Count(), 0);
    EXPECT_EQ(base->Records().Count(), 0);
  }
}

class FolderItemsTest : public ModelTest {};

// A folder's records deleted one by one from the front (in their stored order) and from the
// middle in no order, with reads, additions and undo in between: the others stay in order,
// indexes count only live entries, and undo puts a record back where it stood. Moving a folder
// with many children empties its list from the front as well.
TEST_F(FolderItemsTest, RecordsLeavingInAnyOrderKeepTheRestInOrder) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "Many");
  std::vector<TPwdItem*> records;
  for (int i = 0; i < 600; ++i) records.push_back(AddRecord(*folder, {{0, std::to_string(i)}}));
  TPwdItemsList& items = *folder->GetItems();
  auto expectItems = [&] {
    ASSERT_EQ(items.Count(), static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(items.GetItem(static_cast<int32_t>(i)), records[i]) << i;
      ASSERT_EQ(items.IndexOf(records[i]), static_cast<int32_t>(i)) << i;
    }
  };

  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(items.IndexOf(records.front()), 0);
    records.front()->Destroy();
    records.erase(records.begin());
    EXPECT_EQ(items.Count(), static_cast<int32_t>(records.size()));
  }
  expectItems();
  EXPECT_EQ(base->Records().Count(), static_cast<int32_t>(records.size()));

  // Deletions from the middle in no order, each record's index asked before it goes (as undo
  // does) and others' after it.
  for (size_t k = 0; k < 60; ++k) {
    const size_t at = 1 + (k * 37) % (records.size() - 2);
    ASSERT_EQ(items.IndexOf(records[at]), static_cast<int32_t>(at));
    records[at]->Destroy();
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
    ASSERT_EQ(items.IndexOf(records[at]), static_cast<int32_t>(at));
    ASSERT_EQ(items.IndexOf(records.back()), static_cast<int32_t>(records.size() - 1));
    ASSERT_EQ(items.Count(), static_cast<int32_t>(records.size()));
  }
  records.back()->Destroy();
  records.pop_back();
  ASSERT_EQ(items.IndexOf(records[records.size() / 2]), static_cast<int32_t>(records.size() / 2));
  expectItems();

  // An addition and a deletion from the middle between deletions from the front.
  records.push_back(AddRecord(*folder, {{0, "late"}}));
  records.front()->Destroy();
  records.erase(records.begin());
  records[50]->Destroy();
  records.erase(records.begin() + 50);
  const std::string lastGoneTitle = Text(*static_cast<TPwdPassword*>(records.front()), 0);
  records.front()->Destroy();
  records.erase(records.begin());
  EXPECT_EQ(std::vector<TPwdItem*>(items.Items()), records);
  expectItems();

  // Undo brings the last deleted record back at the front, where it stood.
  ASSERT_TRUE(base->UndoList().CanUndo());
  TPwdItem* restored = base->UndoList().Undo();
  ASSERT_NE(restored, nullptr);
  // A new object for the record that went (the allocator may give it the old one's address).
  EXPECT_EQ(Text(*static_cast<TPwdPassword*>(restored), 0), lastGoneTitle);
  EXPECT_EQ(items.IndexOf(restored), 0);
  records.insert(records.begin(), restored);
  expectItems();

  // All of them leave with their folder's move; the target holds them in the same order.
  std::vector<std::string> titles;
  for (TPwdItem* record : records) {
    titles.push_back(Text(*static_cast<TPwdPassword*>(record), 0));
  }
  TPwdFolder* target = AddFolder(*base, "Target");
  auto* moved = static_cast<TPwdFolder*>(folder->MoveTo(*target));
  ASSERT_EQ(moved->GetItems()->Count(), static_cast<int32_t>(titles.size()));
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* record = static_cast<TPwdPassword*>(moved->GetItems()->GetItem(static_cast<int32_t>(i)));
    EXPECT_EQ(Text(*record, 0), titles[i]) << i;
  }
  EXPECT_EQ(base->AllRecords().Count(), static_cast<int32_t>(titles.size()));
}

}  // namespace
}  // namespace pelorin
