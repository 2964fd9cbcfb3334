// The Files page of a shared database whose file another user saves while the record window is
// open: the page's pending attachments follow their contents into the file read again, OK stores
// them, and the database goes on saving; what the other user removed is named, never stored
// without content, and what the other user attached to the record stays.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/attachments_test_support.h"
#include "editors/attachments/files_page.h"
#include "editors/fake_shell.h"
#include "editors/record_window/record_window.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

using attachment_testing::Attach;
using attachment_testing::ReadContent;

// Shared by every TPwdBase here, since they all open the same file one after another or side by
// side.
constexpr char kDbPassword[] = "shared password";

// All bytes but the last are zero, so the tests choose how the attachments' GUIDs compare: the
// record starts with 2 and 4, which leaves 1 free before them and 3 between them.
TGuid GuidEnding(uint8_t last) {
  TGuid guid{};
  guid.bytes[15] = last;
  return guid;
}

// Every 89th byte departs from the fill letter by i % 5, so content read from a wrong place is
// unlikely to compare equal. Content('a', 100) is all 'a' except at 89, where 89 % 5 = 4 gives
// 'e'.
std::string Content(char letter, size_t size) {
  std::string s(size, letter);
  for (size_t i = 0; i < size; i += 89) s[i] = static_cast<char>(letter + i % 5);
  return s;
}

// Name=content of every attachment of a list.
std::map<std::string, std::string> Contents(TPwdFilesList& files) {
  // The name is the key, so two attachments of one name would show as a single entry, the later
  // one.
  std::map<std::string, std::string> read;
  for (int32_t i = 0; i < files.Count(); ++i) {
    read[files.GetItem(i).Name] = ReadContent(files.GetItem(i));
  }
  return read;
}

class FilesPageReloadTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    path_ = root_ + "/shared.pwd";
  }

  void OpenFile(TPwdBase& db) {
    db.SetFileName(path_);
    db.Open(kDbPassword);
  }

  static TPwdPassword* Record(TPwdBase& db, const TGuid& guid) {
    // The cast is unchecked, so the GUID must be that of a record. A null result stays null, which
    // the check after the reload relies on.
    return static_cast<TPwdPassword*>(db.FindByGuid(guid, true));
  }

  testing::FakeImageShell shell_;
  std::string path_;
};

TEST_F(FilesPageReloadTest, PendingAttachmentsFollowAReloadAndTheDatabaseSavesAfterwards) {
  // What the other user does to the file between the page being shown and OK.
  enum class Change { kReplaceEarlier, kAddEarlierElsewhere, kRemoveKept, kAddToRecord };
  struct Case {
    const char* what;
    Change change;
    std::map<std::string, std::string> stored;  // the record's attachments after OK
    std::vector<std::string> lost;
    const char* page_removes = nullptr;  // the user removes it on the page before OK
  };
  for (const size_t size : {size_t{100}, size_t{100000}}) {
    const std::string a = Content('a', size);
    const std::string b = Content('b', size);
    // Three times as long as the page's contents, so a replacement changes the attachment's length
    // as well as its bytes.
    const std::string theirs = Content('t', size * 3);
    const Case cases[] = {
        {"they replace an attachment that sorts earlier",
         Change::kReplaceEarlier,
         {{"a.bin", theirs}, {"b.bin", b}},
         {}},
        {"they attach to another record, sorting first",
         Change::kAddEarlierElsewhere,
         {{"a.bin", a}, {"b.bin", b}},
         {}},
        {"they remove an attachment the page still shows",
         Change::kRemoveKept,
         {{"a.bin", a}},
         {"b.bin"}},
        {"they attach a file to the same record",
         Change::kAddToRecord,
         {{"a.bin", a}, {"b.bin", b}, {"c.bin", theirs}},
         {}},
        {"they attach a file to the same record, the page removes one",
         Change::kAddToRecord,
         {{"a.bin", a}, {"c.bin", theirs}},
         {},
         "b.bin"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
      TGuid record_guid;
      {
        // Each case starts from a file saved anew under the same path, with two attachments in one
        // record and none in the other.
        TPwdBase db;
        db.SetFileName(path_);
        db.SetPassword(kDbPassword);
        db.SetConcurrentWrite(true);
        auto* record =
            static_cast<TPwdPassword*>(db.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
        Attach(*record, "a.bin", a).Guid = GuidEnding(2);
        Attach(*record, "b.bin", b).Guid = GuidEnding(4);
        record->Post();
        // The second record is the one kAddEarlierElsewhere attaches to.
        db.GetItems()->AddNew(kItemTypeRecord, false, nullptr)->Post();
        // Only the GUID outlives this block; the record object belongs to a database that is about
        // to be closed.
        record_guid = record->Guid();
        db.Save();
        db.Close();
      }
      // Opened before the other user saves, so from then on it holds an outdated state of the file
      // until Reload.
      TPwdBase mine;
      OpenFile(mine);
      auto window = BuildRecordWindow(nullptr);
      window->ExistingRecord = true;
      window->CaptionBase = "Record properties";
      BuildFieldEditors(*window, *Record(mine, record_guid));
      // Showing the page is what fills PendingFiles with the record's attachments.
      FilesPageShown(*window);
      ASSERT_EQ(window->PendingFiles->Count(), 2);
      if (c.page_removes != nullptr) {
        window->CanModifyFiles = true;
        window->FilesList->ClearSelection();
        for (int row = 0; row < window->FilesList->RowCount(); ++row) {
          if (window->FilesList->CellText(row, 0) == c.page_removes)
            window->FilesList->SetSelected(row, true);
        }
        // The answer has to be queued first, because the removal asks its question in a modal box
        // before it returns.
        gui::QueueModalAnswer([](gui::Form& box) { EXPECT_TRUE(gui::ClickButton(box, "Yes")); });
        RemoveSelectedAttachments(*window);
        ASSERT_EQ(window->PendingFiles->Count(), 1);
      }

      {
        TPwdBase other;
        OpenFile(other);
        TPwdPassword* record = Record(other, record_guid);
        record->Edit();
        TPwdFilesList& files = record->GetFiles();
        switch (c.change) {
          case Change::kReplaceEarlier: {
            TStdMemoryStream source;
            source.WriteBuffer(theirs.data(), theirs.size());
            // Writing left the position at the end of the data; the content is to be taken from
            // its start.
            source.SetPosition(0);
            // The attachment keeps its GUID and only its content changes. The page has not touched
            // a.bin, so the other user's content is expected both on the page and after OK.
            files.GetItem(files.IndexOfGuid(GuidEnding(2)))
                .SetContent(source, static_cast<uint32_t>(theirs.size()));
            break;
          }
          case Change::kAddEarlierElsewhere: {
            for (TPwdItem* item : other.AllRecords().Items()) {
              // The record open in the window is left alone, so its own attachments must come
              // through a change made elsewhere in the file.
              if (item == record) continue;
              auto* elsewhere = static_cast<TPwdPassword*>(item);
              elsewhere->Edit();
              Attach(*elsewhere, "first.bin", theirs).Guid = GuidEnding(1);
              elsewhere->Post();
            }
            break;
          }
          case Change::kRemoveKept:
            // Takes away b.bin, which the page still lists as pending; after the merge its name
            // must be in LostFiles and not in the record.
            files.Delete(files.IndexOfGuid(GuidEnding(4)));
            break;
          case Change::kAddToRecord:
            Attach(*record, "c.bin", theirs).Guid = GuidEnding(3);
            break;
        }
        record->Post();
        other.Save();
        other.Close();
      }

      // Read again under the lock before OK's store: the record object is a new one.
      mine.Reload();
      TPwdPassword* reloaded = Record(mine, record_guid);
      ASSERT_NE(reloaded, nullptr);
      // Must come before the pending attachments are read or merged, as the window was built on
      // the record object from before the reload.
      RebindFieldEditors(*window, *reloaded);
      // The page still reads what it lists.
      for (int32_t i = 0; i < window->PendingFiles->Count(); ++i) {
        TPwdFileAttach& pending = window->PendingFiles->GetItem(i);
        // A lost attachment has no content left to compare, and its name is not in c.stored, where
        // at() would throw.
        if (pending.ContentLost()) continue;
        EXPECT_EQ(ReadContent(pending), c.stored.at(pending.Name)) << pending.Name;
      }
      reloaded->Edit();
      // Runs between Edit and Post, like every change to the record here. It must also keep what
      // the page never listed, such as the other user's c.bin.
      MergePendingAttachments(*window, *reloaded);
      reloaded->Post();
      EXPECT_EQ(window->LostFiles, c.lost);
      EXPECT_EQ(Contents(reloaded->GetFiles()), c.stored);
      // The window goes before the save, so the stored attachments must not depend on the page's
      // pending copies.
      window.reset();
      ASSERT_NO_THROW(mine.Save());
      mine.Close();

      // A fresh database reads what really reached the disk, not what mine still holds in memory.
      TPwdBase check;
      OpenFile(check);
      EXPECT_EQ(Contents(Record(check, record_guid)->GetFiles()), c.stored);
      // Saving from this fresh state as well shows that the stored file can be opened and written
      // once more.
      ASSERT_NO_THROW(check.Save()) << "a later save of the database";
      check.Close();
    }
  }
}

// Attachments only looked at keep their place in the archive: OK changes nothing of them.
TEST_F(FilesPageReloadTest, AttachmentsOnlyViewedAreLeftAsTheyAre) {
  TGuid record_guid;
  {
    TPwdBase db;
    db.SetFileName(path_);
    db.SetPassword(kDbPassword);
    auto* record =
        static_cast<TPwdPassword*>(db.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    Attach(*record, "small.bin", Content('s', 100));
    // One small and one large attachment, so that both sizes are covered by the checks below.
    Attach(*record, "large.bin", Content('l', 100000));
    record->Post();
    record_guid = record->Guid();
    db.Save();
    db.Close();
  }
  TPwdBase mine;
  OpenFile(mine);
  TPwdPassword* record = Record(mine, record_guid);
  auto window = BuildRecordWindow(nullptr);
  window->ExistingRecord = true;
  BuildFieldEditors(*window, *record);
  FilesPageShown(*window);
  // Counted after the page was shown, so the comparison at the end covers only Edit, merge and
  // Post.
  const int32_t logged = mine.ChangesLog().Count();
  // Clears the flag so that only the steps that follow can set it again.
  mine.SetModified(false);
  record->Edit();
  MergePendingAttachments(*window, *record);
  record->Post();
  for (int32_t i = 0; i < record->GetFiles().Count(); ++i) {
    EXPECT_FALSE(record->GetFiles().GetItem(i).Changed()) << record->GetFiles().GetItem(i).Name;
  }
  // The archive and the database keep separate flags; either one set would mean that looking at
  // the page had counted as a change.
  EXPECT_FALSE(mine.Archive().Modified());
  EXPECT_FALSE(mine.Modified());
  EXPECT_EQ(mine.ChangesLog().Count(), logged);
}

}  // namespace
}  // namespace pelorin
