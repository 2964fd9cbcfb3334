// Files of every version gate open; versions out of range and bad signatures are refused with
// their messages.
#include <cstring>
#include <functional>
#include <map>

#include "database/attachments/record_attachments.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin::file_testing {
namespace {

// Builds a record's value string by appending one packed value for each field, in the order of the
// list and with no field id, so the position alone ties a value to its field. Only the types of
// the default branch take their text from values; dates, numbers, checkboxes and raw fields get
// zeros even if values has an entry for them. With {{0, "Card"}}, field 0 becomes
// PackString("Card") and the other text fields PackString("").
std::string PackDefault(const ListFixture& list, const std::map<int32_t, std::string>& values) {
  std::string packed;
  for (const FieldFixture& f : list.fields) {
    const auto it = values.find(f.id);
    // A field without an entry still gets its empty text: leaving it out would move the later
    // values onto the wrong fields.
    const std::string v = it == values.end() ? "" : it->second;
    switch (f.dataType) {
      case kDataTypeDate:
      case kDataTypeFloat:
        packed += PackDouble(0.0);
        break;
      case kDataTypeInteger:
        packed += PackInt(0);
        break;
      case kDataTypeCheckbox:
        packed += PackBool(false);
        break;
      case kDataTypeRaw16:
        packed += std::string(16, '\0');
        break;
      default:
        packed += PackString(v);
    }
  }
  return packed;
}

// A folder "Bank" holding a record titled "Card" (field 0), in the version's layout.
OldFileFixture Fixture(uint16_t major, uint16_t minor = 0) {
  OldFileFixture f;
  f.major = major;
  f.minor = minor;
  f.guid = NewGuid();
  f.tree.rootFields = DefaultListFixture();
  // From 180 to 197 the fields of kind kKindModifiedBy hold 16 raw bytes; 170 and 198 keep the
  // default type. This has to happen before the list is used for packing, because PackDefault
  // chooses the value's form by the data type.
  for (FieldFixture& field : f.tree.rootFields.fields) {
    if (field.kind == kKindModifiedBy && major >= 180 && major <= 197) {
      field.dataType = kDataTypeRaw16;
    }
  }
  const ListFixture effective = major < 180 ? DefaultListFixture() : f.tree.rootFields;
  ItemFixture record;
  record.type = kItemTypeRecord;
  record.guid = NewGuid();
  // Before 151 a record keeps its texts one by one, from 151 on as one packed string: 95 and 150
  // fill oldTexts, 151 fills packed.
  if (major < 151) {
    record.oldTexts[0] = "Card";
  } else {
    record.packed = PackDefault(effective, {{0, "Card"}});
  }
  ItemFixture folder;
  folder.type = kItemTypeFolder;
  folder.guid = NewGuid();
  folder.name = "Bank";
  // push_back copies, so the record has to be complete before it goes into the folder, and the
  // folder before it goes into the tree.
  folder.children.push_back(record);
  f.tree.items.push_back(folder);
  return f;
}

// Gives nullptr both for an empty root and for a first item that is no folder, so tests assert on
// the result before they use it.
TPwdFolder* FirstFolder(TPwdBase& base) {
  if (base.GetItems()->Count() == 0) return nullptr;
  return dynamic_cast<TPwdFolder*>(base.GetItems()->GetItem(0));
}

class DatabaseFileVersionsTest : public DatabaseFileTest {};

// A database object made for its file (which gets the default user only when the file brings
// no users list) ends with the users, the root's permissions and the session of one made with
// its default user, read with the password or without, whatever the file holds.
TEST_F(DatabaseFileVersionsTest, AnObjectMadeForItsFileHasTheUsersOfADefaultObject) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;  // nullptr: no file
  };
  const Case cases[] = {
      {"current version", [] { return WriteOldFile(Fixture(230), kDbPassword); }},
      {"a version without users", [] { return WriteOldFile(Fixture(150), kDbPassword); }},
      {"a version not read",
       [] {
         std::string bytes = WriteOldFile(Fixture(230), kDbPassword);
         // Only the version number, the two bytes after the six of the signature, is replaced. The
         // rest stays a valid 230 file, so the refusal can come from nothing but the number.
         const uint16_t major = 250;
         std::memcpy(bytes.data() + 6, &major, 2);
         return bytes;
       }},
      {"cut short after the header",
       [] { return WriteOldFile(Fixture(230), kDbPassword).substr(0, 40); }},
      {"no file", nullptr},
  };
  // Snapshot of what the two objects must agree on. The defaulted comparison covers each member,
  // so a member added here is compared without further code, provided state_of fills it.
  struct State {
    std::vector<std::string> users;
    int32_t permissions = -1;
    std::vector<TGuid> session;
    std::string rights;
    bool open = false;
    bool operator==(const State&) const = default;
  };
  const auto state_of = [](const TPwdBase& base) {
    State state;
    for (int32_t i = 0; i < base.Users().Count(); ++i) {
      state.users.push_back(base.Users().GetItem(i)->Name());
    }
    // -1 keeps a missing permissions list apart from an empty one, which counts 0.
    state.permissions = base.Permissions() != nullptr ? base.Permissions()->Count() : -1;
    state.session = base.SessionGuids();
    state.rights = base.SessionRights();
    state.open = base.IsOpen();
    return state;
  };
  // SetFileName stands outside the try, so only a failing Open counts as a possible outcome;
  // whether it failed shows in the open member of the state.
  const auto open = [](TPwdBase& base, const std::string& path, const std::string& password) {
    base.SetFileName(path);
    try {
      base.Open(password);
    } catch (const std::exception&) {
      // Refused files are compared as refused.
    }
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".dat");
    // The file is written once for each case, ahead of the password loop, because each call of
    // Fixture makes new GUIDs. This way both rounds and both objects read the same bytes.
    if (c.bytes) WriteFile(path, c.bytes());
    for (const std::string& password : {kDbPassword, std::string()}) {
      SCOPED_TRACE(testing::Message() << c.name << (password.empty() ? ", plain part" : ""));
      TPwdBase made;
      TPwdBase for_file(TPwdBase::ForFile{});
      // made is still open when for_file opens the same path. State has no member for a held or
      // read-only file, so a difference there is not compared.
      open(made, path, password);
      open(for_file, path, password);
      EXPECT_EQ(state_of(for_file), state_of(made));
      for_file.Close();
      made.Close();
      EXPECT_EQ(state_of(for_file), state_of(made)) << "after closing";
    }
  }
}

// One file per gate: each row comes back where its version has it, and the defaults where not.
TEST_F(DatabaseFileVersionsTest, EveryVersionGateOpens) {
  // The rows lie on both sides of the gates tested below, such as 150 and 151, 198 and 199, or 219
  // and 220. A new gate needs its first version here and the one before it.
  const std::vector<std::pair<uint16_t, uint16_t>> versions = {
      {95, 0},  {150, 0}, {151, 0}, {160, 0}, {170, 0}, {180, 0}, {195, 0}, {196, 0},
      {197, 0}, {198, 0}, {199, 0}, {200, 0}, {210, 0}, {211, 0}, {212, 0}, {213, 0},
      {214, 0}, {215, 0}, {216, 0}, {218, 0}, {219, 0}, {220, 0}, {220, 3}, {230, 0}};
  for (const auto& [major, minor] : versions) {
    SCOPED_TRACE(testing::Message() << "version " << major << "." << minor);
    const OldFileFixture f = Fixture(major, minor);
    // full includes the minor number, 23000 for 230 with minor 0. The settings that begin with
    // 2.20 are checked against it, the older ones against major.
    const uint16_t full = FullOf(f);
    const std::string path = Path("v" + std::to_string(major) + "_" + std::to_string(minor));
    WriteFile(path, WriteOldFile(f, kDbPassword));

    TPwdBase base;
    // Has to be read before Open, since a file from 199 on replaces the object's GUID with its
    // own.
    const TGuid createdGuid = base.Guid();
    base.SetFileName(path);
    base.Open(kDbPassword);
    ASSERT_TRUE(base.IsOpen());
    EXPECT_FALSE(base.LoadFailed());
    // Filling in defaults for what an old version lacks does not count as a change.
    EXPECT_FALSE(base.Modified());
    EXPECT_EQ(base.VersionMajor(), major);
    EXPECT_EQ(base.Version(), full);
    EXPECT_EQ(base.Name(), f.name);
    EXPECT_EQ(base.Description(), major >= 195 ? f.description : "");
    EXPECT_EQ(base.RequireLogon(), major >= 160 && f.requireLogon);
    // The one flag here that is on when the file does not have it; the other flags default to
    // false.
    EXPECT_EQ(base.LogChanges(), major >= 170 ? f.logChanges : true);
    EXPECT_EQ(base.AutoLogonWindowsUser(), major >= 196 && f.autoLogon);
    EXPECT_EQ(base.LogUserActions(), major >= 215 && f.logUserActions);
    EXPECT_EQ(base.LogServer(), major >= 215 ? f.logServer : "");
    {
      // The password is compared with its explicit length, so no terminating zero is needed, and
      // the block ends the buffer's life right after the check.
      const SecureBuffer lp = base.GetLogServerPassword();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(lp.data()), lp.size()),
                major >= 215 ? f.logServerPassword : "");
    }
    EXPECT_EQ(base.LogServerCertificate(), major >= 215 ? f.logServerCertificate : "");
    EXPECT_EQ(base.BackupFolder(), full >= 22000 ? f.backupFolder : "");
    // The 4 and the 600 come from the fixture support, as Fixture does not set them; they have to
    // change together with it.
    EXPECT_EQ(base.BackupCopies(), full >= 22000 ? 4 : 0);
    EXPECT_EQ(base.InactiveTimeout(), full >= 22000 ? 600 : 0);
    EXPECT_EQ(base.Options(), full >= 22000 ? f.options : 0u);
    EXPECT_EQ(base.SaveCounter(), full >= 22000 ? f.saveCounter : 1u);
    if (major >= 199) {
      EXPECT_EQ(base.Guid(), f.guid);
    } else {
      EXPECT_EQ(base.Guid(), createdGuid);  // no GUID in the file: the object's own stays
    }
    TPwdFolder* folder = FirstFolder(base);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Name(), "Bank");
    ASSERT_EQ(folder->GetItems()->Count(), 1);
    auto* record = dynamic_cast<TPwdPassword*>(folder->GetItems()->GetItem(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(*record, 0), "Card");
    EXPECT_EQ(base.UserName(), "Default");
    // The message text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();

    // Saving always writes 2.30.00 with the counter one up; the file reads back the same.
    base.Save();
    EXPECT_EQ(base.VersionMajor(), 230);
    EXPECT_EQ(base.Version(), 23000);
    const std::string bytes = ReadFile(path);
    // The counter takes bytes 26 to 29, so 30 bytes are the least that the copy below may read
    // from.
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 6),
              std::string(reinterpret_cast<const char*>(kDatabaseSignature), 6));
    // Files before 2.20 bring no counter and start at 1, so the first save of a 2.19 file writes
    // 2.
    const uint32_t expectedCounter = (full >= 22000 ? f.saveCounter : 1u) + 1;
    uint32_t counter = 0;
    std::memcpy(&counter, bytes.data() + 26, 4);
    EXPECT_EQ(counter, expectedCounter);
    // The same object closes and opens again. folder and record belong to the first opening and
    // are not used from here on; the items are looked up anew.
    base.Close();
    base.Open(kDbPassword);
    EXPECT_EQ(base.Name(), f.name);
    ASSERT_NE(FirstFolder(base), nullptr);
    EXPECT_EQ(Text(*dynamic_cast<TPwdPassword*>(FirstFolder(base)->GetItems()->GetItem(0)), 0),
              "Card");
    EXPECT_EQ(base.SaveCounter(), expectedCounter);
  }
}

// Sets nosig before the bytes are written and expects the name, GUID, save counter and folder that
// the same fixture gives with a signature.
TEST_F(DatabaseFileVersionsTest, NoSignatureLoadsLikeSigned) {
  OldFileFixture f = Fixture(230);
  f.nosig = true;
  WriteFile(Path("nosig"), WriteOldFile(f, kDbPassword));
  TPwdBase base;
  base.SetFileName(Path("nosig"));
  base.Open(kDbPassword);
  EXPECT_EQ(base.Name(), f.name);
  EXPECT_EQ(base.Guid(), f.guid);
  EXPECT_EQ(base.SaveCounter(), f.saveCounter);
  ASSERT_NE(FirstFolder(base), nullptr);
}

// Out of range: nothing is loaded and the name tells the version; without a password nothing
// is raised, with one the open fails with the version's text and the database stays closed.
TEST_F(DatabaseFileVersionsTest, UnsupportedVersionsAreRefusedByName) {
  // The cases sit just outside the accepted range: 230 with minor 0 and 95 still open, 230 with
  // minor 1 and 94 do not. The text is made from the major number alone, and 5 shows that its last
  // two digits are padded to 0.05.
  const struct {
    uint16_t major, minor;
    const char* text;
  } cases[] = {
      {230, 1, "Unsupported database version: 2.30"},
      {231, 0, "Unsupported database version: 2.31"},
      {94, 0, "Unsupported database version: 0.94"},
      {5, 0, "Unsupported database version: 0.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OldFileFixture f = Fixture(c.major, c.minor);
    const std::string path = Path("unsupported.pwd");
    WriteFile(path, WriteOldFile(f, kDbPassword));
    for (const bool withPassword : {true, false}) {
      TPwdBase base;
      base.SetFileName(path);
      if (withPassword) {
        try {
          base.Open(kDbPassword);
          // Reached only if Open did not throw. It does not end the test, so the state checks
          // below still run.
          ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_FALSE(base.IsOpen());
      } else {
        // Must return normally: an exception here is caught nowhere in the test and fails it.
        base.LoadFromFile();
      }
      // The name is built from the last part of the path and the text in brackets, as in
      // "unsupported.pwd (Unsupported database version: 2.31)".
      EXPECT_EQ(base.Name(), std::string("unsupported.pwd (") + c.text + ")");
      EXPECT_TRUE(base.LoadFailed());
      EXPECT_FALSE(base.Modified());
      EXPECT_EQ(base.GetItems()->Count(), 0);
    }
  }
}

// Unlike an unsupported version, a bad signature raises without a password too. The message holds
// the full path after a single carriage return, not just the file's name.
TEST_F(DatabaseFileVersionsTest, BadSignatureRaisesWithFileName) {
  const std::string path = Path("junk.pwd");
  WriteFile(path, std::string("not a database file at all"));
  for (const bool withPassword : {true, false}) {
    TPwdBase base;
    base.SetFileName(path);
    try {
      if (withPassword) {
        base.Open(kDbPassword);
      } else {
        base.LoadFromFile();
      }
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid database signature.\r" + path);
    }
    EXPECT_FALSE(base.IsOpen());
  }
}

// A database created here and one read from a file without archive (before 2.12) take
// attachments at once, small (kept in memory) and large (a temporary file), under the key of
// the database; the save writes them and the next open reads them back.
TEST_F(DatabaseFileVersionsTest, NewDatabasesAndFilesWithoutArchiveTakeAttachmentsAtOnce) {
  const std::string small = "a small attached text";
  std::string large(200000, '\0');
  // The pattern repeats every 251 bytes, starting 0, 138, 25. As 251 is an odd prime, blocks of a
  // power of two do not line up with it, and a lost or swapped block shows in the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  WriteFile(Path("small.txt"), small);
  WriteFile(Path("large.bin"), large);
  // 211 is the last major version before the archive came with 212.
  WriteFile(Path("old.pwd"), WriteOldFile(Fixture(211), kDbPassword));

  for (const bool created : {true, false}) {
    SCOPED_TRACE(created ? "created, never loaded" : "file of version 2.11");
    const std::string path = Path(created ? "new.pwd" : "old.pwd");
    TPwdPassword* record = nullptr;
    TPwdBase base;
    base.SetFileName(path);
    if (created) {
      // A new database is never opened here, so the password has to be set before the save for the
      // second object to open the file with it.
      base.SetPassword(kDbPassword);
      record = AddRecord(base, {{0, "Card"}});
    } else {
      base.Open(kDbPassword);
      ASSERT_NE(FirstFolder(base), nullptr);
      record = RecordAt(*FirstFolder(base), 0);
    }
    // Both files are attached within one edit, and Post comes before Save so that the finished
    // record is what gets written.
    record->Edit();
    record->GetFiles().AddNew(true).LoadFromFile(Path("small.txt"));
    record->GetFiles().AddNew(true).LoadFromFile(Path("large.bin"));
    record->Post();
    base.Save();
    // Closed before the second object opens the path, so that what is read comes from the saved
    // file alone.
    base.Close();

    TPwdBase again;
    again.SetFileName(path);
    again.Open(kDbPassword);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // Keyed by name, so the comparison does not depend on the order in which the archive lists its
    // attachments.
    std::map<std::string, std::string> read;
    for (TPwdFileAttach* file : again.Archive().SortedAttachments()) {
      read[file->Name] = attachment_testing::ReadContent(*file);
    }
    EXPECT_EQ(read,
              (std::map<std::string, std::string>{{"small.txt", small}, {"large.bin", large}}));
  }
}

TEST(DatabaseFileHeader, VersionText) {
  EXPECT_EQ(UnsupportedVersionText(231), "Unsupported database version: 2.31");
  EXPECT_EQ(UnsupportedVersionText(95), "Unsupported database version: 0.95");
  TPwdBaseHeader h;
  // The minor number is dropped before 2.20: 219 with 5 gives 21900, not 21905. It stays 5 for the
  // checks below and does not affect them.
  h.Major = 219;
  h.Minor = 5;  // no minor before 2.20
  EXPECT_EQ(h.FullVersion(), 21900);
  h.Major = 95;
  EXPECT_TRUE(h.Supported());
  h.Major = 94;
  EXPECT_FALSE(h.Supported());
}

}  // namespace
}  // namespace pelorin::file_testing
