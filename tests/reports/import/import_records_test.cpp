// Adding an import grid to a folder of a database made through the engine: folder lines make
// subfolders once and are found again without regard to case, title lines are skipped, values
// a field refuses are left out, empty rows make no record, new records are stamped, and a
// folder the user may not add to stops the import before anything changed.
#include "reports/import/import_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/date_time.h"
#include "reports/import/import_table.h"

namespace pelorin {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;
using model_testing::TextByName;

class ImportRecordsTest : public model_testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    base_->Login(base_->Users().GetItem(0)->Guid());
    base_->SetModified(false);
  }

  TImportCounts Import(TPwdFolder& target, const std::string& text,
                       const std::vector<std::string>& columns, int32_t start_line = 1) {
    table_ = BuildImportTable(text, ";", TImportEscapes::kNone);
    return ImportTableRows(target, table_, columns, start_line);
  }

  // "name: title, title" for the folder and each subfolder, depth first.
  static void Describe(TPwdFolder& folder, const std::string& indent, std::string& out) {
    out += indent + (folder.GetPath().empty() ? "<root>" : folder.Name()) + ":";
    for (TPwdItem* item : folder.GetItems()->Items()) {
      if (!item->IsFolder()) out += " " + TextByName(*static_cast<TPwdPassword*>(item), "Title");
    }
    out += "\n";
    for (TPwdItem* item : folder.GetItems()->Items()) {
      if (item->IsFolder()) Describe(*static_cast<TPwdFolder*>(item), indent + "  ", out);
    }
  }
  std::string Tree() {
    std::string out;
    Describe(*base_, "", out);
    return out;
  }

  std::unique_ptr<TPwdBase> base_ = model_testing::NewOpenBase();
  TImportTable table_;
};

const std::vector<std::string> kTitleUserPassword = {"Title", "User name", "Password"};

TEST_F(ImportRecordsTest, AnExportWithFolderLinesComesBackAsTheSameTree) {
  TPwdFolder* work = AddFolder(*base_, "Work");
  AddRecord(*work, {{0, "Old"}});
  const std::string text =
      "Title;User name;Password\r\n"
      ">>>\r\n"
      "Mail;ann;m41l\r\n"
      "\r\n"
      "[work]\r\n"
      "VPN;bob;\"p;w\"\r\n"
      "\r\n"
      "[Work\\Bank]\r\n"
      "Bank;carl;b4nk\r\n"
      "[Home]\r\n"
      "[Work\\bank]\r\n"
      "Card;dora;\"multi\nline\"\r\n";
  const TImportCounts counts = Import(*base_, text, kTitleUserPassword);
  EXPECT_EQ(counts.records, 4);
  EXPECT_EQ(counts.folders, 2);  // Bank and Home; "work" is the existing Work
  EXPECT_EQ(Tree(),
            "<root>: Mail\n"
            "  Work: Old VPN\n"
            "    Bank: Bank Card\n"
            "  Home:\n");
  TPwdFolder* bank = model_testing::FolderAt(*work, 2);
  TPwdPassword* card = model_testing::RecordAt(*bank, 1);
  // A value keeps its own line break.
  EXPECT_EQ(TextByName(*card, "Password"), "multi\nline");
  EXPECT_EQ(TextByName(*model_testing::RecordAt(*work, 1), "Password"), "p;w");
  EXPECT_TRUE(base_->Modified());
  // Every new item is posted: inserting ones would vanish with the next Cancel.
  EXPECT_EQ(card->State(), isBrowse);
  EXPECT_EQ(bank->State(), isBrowse);
}

// Folder lines find subfolders as the locale compares names, ignoring case but not accents, and
// of two that it finds equal the first.
TEST_F(ImportRecordsTest, AFolderLineFindsTheFirstSubfolderTheLocaleFindsEqual) {
  AddFolder(*base_, "Bank");
  AddFolder(*base_, "BANK");
  AddFolder(*base_, "Caf\xc3\xa9");
  const TImportCounts counts =
      Import(*base_,
             "[bank]\r\nOne;a;1\r\n[Cafe]\r\nTwo;b;2\r\n[CAF\xc3\x89]\r\nThree;c;3\r\n"
             "[cafe]\r\nFour;d;4\r\n",
             kTitleUserPassword);
  EXPECT_EQ(counts.folders, 1);  // "Cafe" only
  EXPECT_EQ(Tree(),
            "<root>:\n"
            "  Bank: One\n"
            "  BANK:\n"
            "  Caf\xc3\xa9: Three\n"
            "  Cafe: Two Four\n");
}

TEST_F(ImportRecordsTest, NewRecordsAreStampedWithTheTimeAndTheLoggedOnUser) {
  const double before = Now();
  Import(*base_, "Mail;ann;x\r\n", kTitleUserPassword);
  TPwdPassword& mail = *model_testing::RecordAt(*base_, 0);
  TPwdFieldsList& fields = *mail.GetFields();
  for (uint8_t kind : {kKindCreated, kKindModified}) {
    EXPECT_GE(fields.FindByKind(kind)->GetAsDateTime(), before - 1e-6) << int(kind);
  }
  TPwdField& by = *fields.FindByKind(kKindModifiedBy);
  TFieldBypass bypass(by);
  const SecureBuffer value = by.GetValueText();
  const std::string bytes(reinterpret_cast<const char*>(value.data()), value.size());
  TGuid user;
  base_->GetUserGuid(user);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<const char*>(user.bytes.data()), 16));
  EXPECT_EQ(bytes.substr(16), base_->LoginName());
}

TEST_F(ImportRecordsTest, EmptyRowsRefusedValuesSkippedColumnsAndTheStartLine) {
  TPwdFolder* typed = AddFolder(*base_, "Typed");
  typed->CreateOwnFields(0);
  typed->OwnFields()->AddNew("Name", kDataTypeString, -1, kKindRegular);
  typed->OwnFields()->AddNew("Born", kDataTypeDate, -1, kKindRegular);
  typed->OwnFields()->AddNew("Count", kDataTypeInteger, -1, kKindRegular);
  base_->SetModified(false);
  const std::string text =
      "skipped;01/02/2000;1\r\n"  // before the start line
      "\r\n"                      // blank lines do not count as lines
      "Ann;not a date;2\r\n"      // the date is left out, the rest is kept
      ";;\r\n"                    // nothing set: no record
      ";never;\r\n"               // its only value is refused: no record
      "Bob;03/04/2001;\r\n"
      "Carl\r\n";  // a short row
  const TImportCounts counts = Import(*typed, text, {"Name", "Born", "Count", "Missing"}, 2);
  EXPECT_EQ(counts.records, 3);
  ASSERT_EQ(typed->GetItems()->Count(), 3);
  TPwdPassword& ann = *model_testing::RecordAt(*typed, 0);
  EXPECT_EQ(TextByName(ann, "Name"), "Ann");
  EXPECT_EQ(TextByName(ann, "Born"), "");
  EXPECT_EQ(TextByName(ann, "Count"), "2");
  EXPECT_EQ(TextByName(*model_testing::RecordAt(*typed, 1), "Born"), "03/04/2001");
  EXPECT_EQ(TextByName(*model_testing::RecordAt(*typed, 2), "Name"), "Carl");

  // A skipped column (empty name) sets nothing; a file that makes nothing changes nothing.
  base_->SetModified(false);
  EXPECT_EQ(Import(*typed, "x;y\r\n", {"", ""}).records, 0);
  EXPECT_EQ(typed->GetItems()->Count(), 3);
  EXPECT_FALSE(base_->Modified());
}

TEST_F(ImportRecordsTest, AFolderTheUserMayNotAddToStopsTheImportBeforeAnyChange) {
  TPwdBaseUser* clerk = base_->Users().AddNew();
  clerk->SetName("clerk");
  clerk->SetRights("VIU");
  TPwdFolder* locked = AddFolder(*base_, "Locked");
  locked->SetInheritPermissions(false);
  locked->Permissions()->Clear();
  locked->Permissions()->AddNew(clerk->Guid(), "V", "");
  base_->Login(clerk->Guid());
  base_->SetModified(false);
  const std::string before = Tree();
  // The rows before the refused one would have gone in: none of them may stay.
  const std::string text =
      "First;a;1\r\n"
      "[New\\Deeper]\r\n"
      "Second;b;2\r\n"
      "[Locked]\r\n"
      "Third;c;3\r\n";
  try {
    Import(*base_, text, kTitleUserPassword);
    ADD_FAILURE() << "the import went through";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Access denied.");
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_FALSE(base_->Modified());
  // A folder line alone creates its folder, and a new folder below a refused one is refused.
  EXPECT_THROW(Import(*base_, "[Locked\\Sub]\r\n", kTitleUserPassword), Exception);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Import(*base_, "[Other]\r\n", kTitleUserPassword).folders, 1);
}

TEST_F(ImportRecordsTest, ACancelPartWayThroughTakesBackWhatWasAdded) {
  // The progress window cancels by throwing from its receiver; here after 40 rows went in.
  ManualClock clock;
  ScopedClockOverride use_clock(clock);
  base_->Progress().OnProgress = [&clock](int32_t position, const std::string&, ProgressMode mode) {
    clock.Advance(200);
    if (mode == ProgressMode::kMove && position >= 40) throw Exception("Cancelled.");
  };
  // An operation already running keeps its time base: the import's progress shows at once.
  base_->Progress().BeginProgress(1, "outer");
  clock.Advance(5000);
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += "[F" + std::to_string(i % 3) + "]\r\nR" + std::to_string(i) + "\r\n";
  }
  const std::string before = Tree();
  try {
    Import(*base_, text, {"Title"});
    ADD_FAILURE() << "the cancel was not seen";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cancelled.");
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(base_->Records().Count(), 0);
  EXPECT_FALSE(base_->Modified());
  EXPECT_FALSE(base_->Progress().Running());
}

}  // namespace
}  // namespace pelorin
