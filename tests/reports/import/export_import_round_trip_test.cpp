// An export read back by the import gives the records that were exported: a database whose
// fields of every kind hold awkward values is exported with every file kind and delimiter
// through the "Export records to file" dialog at its defaults (only the file and the delimiter
// chosen), and the file is imported into an empty folder of the same fields through "Import
// options" at its defaults (only the file chosen). Every value comes back equal and no record
// is lost or added. The fields the import stamps itself (created, modified, modified by) are
// not compared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/export/export_dialog.h"
#include "reports/import/import_dialog.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

// The fields a database of this test has beside the default ones, one of each data type the
// record window offers.
constexpr int32_t kNumberField = 100;
constexpr int32_t kAmountField = 101;
constexpr int32_t kTickField = 102;
constexpr int32_t kDayField = 103;
constexpr int32_t kChoiceField = 104;

// Values that a file format could change: quotes, every delimiter, line breaks of each kind,
// tabs, white space at the ends, backslashes and their escapes, what looks like a folder line
// or the end of the titles, nothing at all, a long note, accents and other scripts.
std::vector<std::string> AwkwardValues() {
  std::string note;
  for (int line = 0; note.size() < 4000; ++line) {
    note += "Line " + std::to_string(line) + ": \"q\", a;b|c\td \\n \\\\ caf\xC3\xA9" +
            (line % 3 == 0   ? "\r\n"
             : line % 3 == 1 ? "\n"
                             : "\r");
  }
  return {
      "plain",
      "say \"hi\"",
      "\"",
      "\"\"",
      "\"quoted\"",
      "a,b",
      "a;b",
      "a\tb",
      "a|b",
      "cr\ronly",
      "lf\nonly",
      "cr lf\r\nboth",
      "\r\n",
      "ends with a break\n",
      "\tleading tab",
      "trailing tab\t",
      "  spaces around  ",
      " ",
      "C:\\new\\table",
      "\\n is not a break",
      "\\\\",
      "ends with \\",
      "[x]",
      "[Folder\\Sub]",
      ">>>",
      "",
      note,
      "Ca\xC3\xB1"
      "\xC3\xB3n \xC3\xBC\xC3\xA9\xC3\xA0",
      "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",
      "\xE5\xAF\x86\xE7\xA0\x81",
      "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9",
      "=1+2",
  };
}

// The shell as export and import see it: the target folder is selected, the lock is granted.
class RoundTripShell : public gui::ShellServices {
 public:
  RoundTripShell() : slot_(gui::Services().shell, this) {}
  TPwdFolder* SelectedTreeFolder() override { return selected; }
  bool LockDatabase(TPwdBase&, int32_t, bool) override { return true; }
  void UnlockDatabase(TPwdBase&, bool) override {}
  bool ReloadIfChangedByOthers(TPwdBase&) override { return false; }
  void SaveIfModified(TPwdBase&) override {}
  bool RebuildTreeAndList(bool, bool, bool, bool) override { return true; }

  TPwdFolder* selected = nullptr;

 private:
  gui::ServiceSlot<gui::ShellServices> slot_;
};

class ExportImportRoundTripTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(model_testing::TestFormat());
    previous_ = gui::FileDialog::SetAnswerer(
        [this](const gui::FileDialog&, gui::FileDialogMode, std::string& path) {
          path = answer_;
          return true;
        });
  }
  void TearDown() override {
    static_cast<void>(gui::FileDialog::SetAnswerer(previous_));
    OffscreenTest::TearDown();
  }

  // A database with the default fields and one more field of each data type, logged on.
  static std::unique_ptr<TPwdBase> NewBase() {
    std::unique_ptr<TPwdBase> base = model_testing::NewOpenBase();
    TPwdFieldsList& fields = *base->OwnFields();
    fields.AddNew("Number", kDataTypeInteger, kNumberField, kKindRegular);
    fields.AddNew("Amount", kDataTypeFloat, kAmountField, kKindRegular);
    fields.AddNew("Tick", kDataTypeCheckbox, kTickField, kKindRegular);
    fields.AddNew("Day", kDataTypeDate, kDayField, kKindRegular);
    fields.AddNew("Choice", kDataTypeString, kChoiceField, kKindPredefined);
    base->Login(base->Users().GetItem(0)->Guid());
    return base;
  }

  // `count` records; every awkward value goes through every text field in turn, "Account"
  // tells the records apart.
  static void FillRecords(TPwdBase& base, int count) {
    const std::vector<std::string> values = AwkwardValues();
    const auto value = [&values](int record, int field) {
      return values[static_cast<size_t>(record + 5 * field) % values.size()];
    };
    const char* const kNumbers[] = {"0", "-17", "2147483647", "42"};
    const char* const kAmounts[] = {"0", "3.25", "-0.5", "1234.125"};
    const char* const kDays[] = {"", "24/12/2024", "01/01/1990 13:45:10", "29/02/2000 23:59:59"};
    for (int r = 0; r < count; ++r) {
      auto* record =
          static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      TPwdFieldsList& fields = *record->GetFields();
      fields.FindByName("Title")->SetAsText(value(r, 0));
      fields.FindByName("User name")->SetAsText(value(r, 1));
      fields.FindByName("Account")->SetAsText("record " + std::to_string(r));
      fields.FindByName("URL")->SetAsText(value(r, 2));
      fields.FindByName("Password")->SetAsText(value(r, 3));
      fields.FindByName("Description")->SetAsText(value(r, 4));
      fields.FindByName("Choice")->SetAsText(value(r, 6));
      fields.FindByName("Expire on")->SetAsText(kDays[(r + 1) % 4]);
      fields.FindById(kNumberField)->SetAsText(kNumbers[r % 4]);
      fields.FindById(kAmountField)->SetAsText(kAmounts[r % 4]);
      fields.FindById(kTickField)->SetAsBoolean(r % 2 == 0);
      fields.FindById(kDayField)->SetAsText(kDays[r % 4]);
      record->Post();
    }
  }

  // The export dialog at its defaults writes the whole database to `file`.
  void Export(TPwdBase& source, const std::string& file, const std::string& delimiter) {
    gui::RecordListState list;
    list.database = &source;
    list.folder = &source;
    std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, list);
    d->FileEdit->SetText(file);
    d->DelimiterBox->SetText(delimiter);
    ExportRecords(*d);
    ASSERT_EQ(d->Form->ModalResult(), gui::kModalOk) << file << " " << delimiter;
  }

  // The import dialog at its defaults reads `file` into the selected folder.
  void Import(TPwdFolder& target, const std::string& file) {
    shell_.selected = &target;
    answer_ = file;
    std::unique_ptr<TImportDialog> d = ShowImportDialog(nullptr);
    ASSERT_TRUE(SelectImportFile(*d)) << file;
    ImportRecords(*d);
    ASSERT_EQ(d->Form->ModalResult(), gui::kModalOk) << file;
  }

  // Every record of `copy` equals the one of `original` at the same place, field by field
  // (all but the stamped ones), and there are as many.
  static void ExpectSameRecords(TPwdFolder& original, TPwdFolder& copy, const std::string& what) {
    const std::vector<TPwdItem*>& expected = original.GetItems()->Items();
    const std::vector<TPwdItem*>& got = copy.GetItems()->Items();
    ASSERT_EQ(got.size(), expected.size()) << what;
    int differences = 0;
    for (size_t r = 0; r < expected.size() && differences < 5; ++r) {
      auto& a = *static_cast<TPwdPassword*>(expected[r]);
      auto& b = *static_cast<TPwdPassword*>(got[r]);
      for (const auto& field : a.GetFields()->Fields()) {
        const uint8_t kind = field->Kind();
        if (kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy) continue;
        const std::string want = model_testing::Text(a, field->Id());
        const std::string have = model_testing::Text(b, field->Id());
        if (want != have) {
          ++differences;
          ADD_FAILURE() << what << ": record " << r << ", " << field->Name() << ": \"" << have
                        << "\" instead of \"" << want << "\"";
        }
      }
    }
  }

  void RoundTrip(int records) {
    std::unique_ptr<TPwdBase> source = NewBase();
    FillRecords(*source, records);
    for (const char* name : {"records.csv", "records.txt", "records.list"}) {
      for (const char* delimiter : {",", ";", "Tab", "|"}) {
        const std::string file = root_ + "/" + name;
        const std::string what = std::string(name) + " with " + delimiter;
        ASSERT_NO_FATAL_FAILURE(Export(*source, file, delimiter));
        std::unique_ptr<TPwdBase> target = NewBase();
        ASSERT_NO_FATAL_FAILURE(Import(*target, file));
        ExpectSameRecords(*source, *target, what);
        if (HasFailure()) return;
      }
    }
  }

  RoundTripShell shell_;
  std::string answer_;
  gui::FileDialog::Answerer previous_;
};

TEST_F(ExportImportRoundTripTest, TenRecordsComeBackAsTheyWereExported) { RoundTrip(10); }

TEST_F(ExportImportRoundTripTest, TenThousandRecordsComeBackAsTheyWereExported) {
  RoundTrip(10000);
}

}  // namespace
}  // namespace pelorin
