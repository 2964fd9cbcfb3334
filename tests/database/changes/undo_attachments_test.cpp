// Undo across saves: the undo copies of records keep their attachments where the saved file
// still holds the contents, an undo never takes attachments from a record that still has them,
// and the archive written after an undo describes exactly the attachments of the tree.
#include <filesystem>
#include <map>

#include "database/attachments/record_attachments.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"

namespace pelorin::file_testing {
namespace {

using attachment_testing::Attach;

class UndoAttachmentsTest : public DatabaseFileTest {
 protected:
  // The contents of a test: small ones are kept in memory until the save, large ones go
  // through a temporary file.
  static std::string Content(char letter, size_t size) {
    std::string s(size, letter);
    for (size_t i = 0; i < size; i += 97) s[i] = static_cast<char>(letter + i % 7);
    return s;
  }

  // Every attachment of the database by name, with its content.
  static std::map<std::string, std::string> Contents(TPwdBase& base) {
    std::map<std::string, std::string> read;
    for (TPwdFileAttach* file : base.Archive().SortedAttachments()) {
      read[file->Name] = attachment_testing::ReadContent(*file);
    }
    return read;
  }

  // Saves, closes and opens the database again from its file.
  void SaveAndReopen(TPwdBase& base) {
    base.Save();
    base.Close();
    base.Open(kDbPassword);
    ASSERT_TRUE(messages_.empty()) << messages_.front();
  }

  // A new record without title whose one attachment sorts before every other (by its GUID).
  static void AddRecordWithFirstAttachment(TPwdBase& base, const std::string& name,
                                           const std::string& content) {
    auto* record =
        static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TGuid first{};
    first.bytes[15] = 1;
    Attach(*record, name, content).Guid = first;
    record->Post();
  }

  static TPwdPassword* Record(TPwdBase& base, const std::string& title) {
    for (TPwdItem* item : base.AllRecords().Items()) {
      auto* record = static_cast<TPwdPassword*>(item);
      if (Text(*record, 0) == title) return record;
    }
    return nullptr;
  }
};

const size_t kSizes[] = {100, 100000};

// Edit R, attach a file to S, save, undo both edits, save: R keeps its attachment.
TEST_F(UndoAttachmentsTest, UndoAfterASaveKeepsTheAttachmentsOfTheRecordsItRestores) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string r = Content('r', size);
    TPwdBase base;
    base.SetFileName(Path("undo.pwd"));
    base.SetPassword(kDbPassword);
    Attach(*AddRecord(base, {{0, "R"}}), "r.bin", r);
    AddRecord(base, {{0, "S"}});
    SaveAndReopen(base);

    SetText(*Record(base, "R"), 1, "changed user");
    TPwdPassword* s = Record(base, "S");
    s->Edit();
    s->GetFields()->FindById(1)->SetAsText("with a file");
    Attach(*s, "s.bin", Content('s', size));
    s->Post();
    base.Save();
    base.UndoList().Undo();
    base.UndoList().Undo();
    EXPECT_TRUE(base.UndoList().KeptAttachments().empty());
    EXPECT_EQ(Text(*Record(base, "R"), 1), "");
    EXPECT_EQ(Text(*Record(base, "S"), 1), "");
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"r.bin", r}}));
    SaveAndReopen(base);
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"r.bin", r}}));
    EXPECT_TRUE(messages_.empty());
    base.Close();
  }
}

// A and B have one attachment each; X's attachment sorts first. Undoing the insert of X after
// it was saved must not leave X in the archive's directory.
TEST_F(UndoAttachmentsTest, UndoingASavedInsertRewritesTheArchiveWithoutIt) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string a = Content('a', size);
    const std::string b = Content('b', size);
    TPwdBase base;
    base.SetFileName(Path("insert.pwd"));
    base.SetPassword(kDbPassword);
    Attach(*AddRecord(base, {{0, "A"}}), "a.bin", a);
    Attach(*AddRecord(base, {{0, "B"}}), "b.bin", b);
    SaveAndReopen(base);

    AddRecordWithFirstAttachment(base, "x.bin", Content('x', size));
    base.Save();
    base.UndoList().Undo();
    EXPECT_EQ(Record(base, ""), nullptr);
    SaveAndReopen(base);
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"a.bin", a}, {"b.bin", b}}));
    // And the database goes on saving.
    SaveAndReopen(base);
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"a.bin", a}, {"b.bin", b}}));
    base.Close();
  }
}

// Contents that a save dropped from the file cannot come back: the record keeps the attachments
// it has, the rest of it is restored, and the undo says which records kept theirs.
TEST_F(UndoAttachmentsTest, AnUndoThatCannotRestoreFormerContentsKeepsTheCurrentOnes) {
  struct Case {
    const char* what;
    // The change after the first save; the undo reverts it after a second save.
    void (*change)(TPwdBase& base, TPwdPassword& record);
    std::map<std::string, std::string> after;  // the attachments after the undo
  };
  const std::string old = Content('o', 3000);
  const std::string fresh = Content('n', 3000);
  const std::vector<Case> cases = {
      {"content replaced",
       [](TPwdBase&, TPwdPassword& record) {
         record.Edit();
         record.GetFields()->FindById(1)->SetAsText("edited");
         TStdMemoryStream source;
         const std::string n = Content('n', 3000);
         source.WriteBuffer(n.data(), n.size());
         source.SetPosition(0);
         record.GetFiles().GetItem(0).SetContent(source, static_cast<uint32_t>(n.size()));
         record.Post();
       },
       {{"doc.bin", fresh}}},
      {"attachment deleted",
       [](TPwdBase&, TPwdPassword& record) {
         record.Edit();
         record.GetFields()->FindById(1)->SetAsText("edited");
         record.GetFiles().Delete(0);
         record.Post();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdBase base;
    base.SetFileName(Path("lost.pwd"));
    base.SetPassword(kDbPassword);
    Attach(*AddRecord(base, {{0, "Doc"}, {1, "before"}}), "doc.bin", old);
    SaveAndReopen(base);
    TPwdPassword* record = Record(base, "Doc");
    c.change(base, *record);
    base.Save();
    base.UndoList().Undo();
    EXPECT_EQ(Text(*record, 1), "before");
    EXPECT_EQ(Contents(base), c.after);
    EXPECT_EQ(base.UndoList().KeptAttachments(), std::vector<std::string>{"Doc"});
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"Doc\""), std::string::npos) << messages_[0];
    messages_.clear();
    SaveAndReopen(base);
    EXPECT_EQ(Contents(base), c.after);
    base.Close();
  }
}

// A reload reads another archive (here the file was replaced by a copy saved elsewhere, where a
// new attachment sorts first and R's content lies further on): the undo copies' places in the
// former file mean nothing there, so restoring R keeps the attachments it was reloaded with.
TEST_F(UndoAttachmentsTest, AReloadMarksUndoCopiesThatPointedIntoTheFormerFileLost) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string r = Content('r', size);
    const std::string x = Content('x', size);
    TPwdBase base;
    base.SetFileName(Path("reload.pwd"));
    base.SetPassword(kDbPassword);
    Attach(*AddRecord(base, {{0, "R"}, {1, "before"}}), "r.bin", r);
    SaveAndReopen(base);
    SetText(*Record(base, "R"), 1, "changed user");

    std::filesystem::copy_file(Path("reload.pwd"), Path("elsewhere.pwd"),
                               std::filesystem::copy_options::overwrite_existing);
    {
      TPwdBase other;
      other.SetFileName(Path("elsewhere.pwd"));
      other.Open(kDbPassword);
      AddRecordWithFirstAttachment(other, "x.bin", x);
      other.Save();
      other.Close();
    }
    std::filesystem::rename(Path("elsewhere.pwd"), Path("reload.pwd"));
    base.Reload();
    ASSERT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"r.bin", r}, {"x.bin", x}}));

    base.UndoList().Undo();
    EXPECT_EQ(Text(*Record(base, "R"), 1), "before");
    EXPECT_EQ(base.UndoList().KeptAttachments(), std::vector<std::string>{"R"});
    ASSERT_EQ(messages_.size(), 1u);
    messages_.clear();
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"r.bin", r}, {"x.bin", x}}));
    SaveAndReopen(base);
    EXPECT_EQ(Contents(base), (std::map<std::string, std::string>{{"r.bin", r}, {"x.bin", x}}));
    base.Close();
  }
}

}  // namespace
}  // namespace pelorin::file_testing
