// What the record window writes back: a record opened and confirmed without a change keeps every
// value of every field kind and logs nothing; a window the program ends (OK without the checks)
// stores what passes the checks and keeps the stored value of the rest, naming it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/changes/change_log.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "editors/fake_shell.h"
#include "editors/record_window/record_window.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/tab_control.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

// One field of the test folder and the value its record holds.
struct FieldCase {
  const char* name;
  uint8_t type;
  uint8_t kind;
  // Stored through SetAsText, except for the types set below by value.
  const char* text;
  double number = 0;
};

const FieldCase kCases[] = {
    {"Name", kDataTypeString, kKindRegular, "Router"},
    {"Secret", kDataTypeString, kKindPassword, "pa55 word"},
    {"Notes", kDataTypeString, kKindMultiline, "line 1\r\nline 2\r\n\r\nline 4"},
    {"Site", kDataTypeString, kKindUrl, "https://example.org/a"},
    {"Colour", kDataTypeString, kKindPredefined, "green"},
    {"Born", kDataTypeDate, kKindRegular, nullptr, 45000.0},
    {"Met", kDataTypeDate, kKindRegular, nullptr, 45001.75},
    {"Created", kDataTypeDate, kKindCreated, nullptr, 44000.5},
    {"Modified", kDataTypeDate, kKindModified, nullptr, 44100.25},
    {"Expires", kDataTypeDate, kKindExpires, nullptr, 47000.0},
    {"Count", kDataTypeInteger, kKindRegular, nullptr, 100000},
    {"Low", kDataTypeInteger, kKindRegular, nullptr, -2147483647.0 - 1},
    {"Ratio", kDataTypeFloat, kKindRegular, nullptr, 3.141592653589793},
    {"Tenth", kDataTypeFloat, kKindRegular, nullptr, 0.1},
    {"Active", kDataTypeCheckbox, kKindRegular, nullptr, 1},
    {"Idle", kDataTypeCheckbox, kKindRegular, nullptr, 0},
};

class StoreFieldValuesTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    base_ = model_testing::NewOpenBase();
    folder_ = model_testing::AddFolder(*base_, "Kinds");
    folder_->CreateOwnFields(0);
    TPwdFieldsList& own = *folder_->OwnFields();
    own.SetDefaultGroups();
    for (const FieldCase& c : kCases) {
      TPwdField* field = own.AddNew(c.name, c.type, -1, c.kind);
      if (c.kind == kKindPredefined) field->SetPredefinedValues("red\r\ngreen\r\nblue");
    }
    record_ = model_testing::AddRecord(*folder_, {});
    ResetValues();
  }

  // Every field holds its value of kCases.
  void ResetValues() {
    record_->Edit();
    for (const FieldCase& c : kCases) SetValue(c, c.text, c.number);
    record_->Post();
  }

  void TearDown() override {
    window_.reset();
    base_.reset();
    OffscreenTest::TearDown();
  }

  TPwdField& Field(const char* name) { return *record_->GetFields()->FindByName(name); }

  void SetValue(const FieldCase& c, const char* text, double number) {
    TPwdField& field = Field(c.name);
    switch (c.type) {
      case kDataTypeDate:
        field.SetAsDateTime(number);
        break;
      case kDataTypeInteger:
        field.SetAsInteger(static_cast<int32_t>(number));
        break;
      case kDataTypeFloat:
        field.SetAsFloat(number);
        break;
      case kDataTypeCheckbox:
        field.SetAsBoolean(number != 0);
        break;
      default:
        field.SetAsText(text);
    }
  }

  // The stored bytes of every field, by name.
  std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (const FieldCase& c : kCases) {
      TPwdField& field = Field(c.name);
      TFieldBypass bypass(field);
      SecureBuffer bytes;
      field.ReadValueInto(bytes);
      values.push_back(std::string(c.name) + "=" + std::string(bytes.view()));
    }
    return values;
  }

  void Open() {
    window_ = BuildRecordWindow(nullptr);
    window_->ExistingRecord = true;
    window_->CaptionBase = "Record properties";
    BuildFieldEditors(*window_, *record_);
  }

  gui::Control& EditorOf(const char* name) { return *window_->EditorOf(Field(name).Id())->Editor; }

  // Stores the window's values as the shell does after the modal run.
  void Store() {
    record_->Edit();
    ASSERT_TRUE(StoreFieldValues(*window_, *record_, false));
    record_->Post();
  }

  testing::FakeImageShell shell_;
  std::unique_ptr<TPwdBase> base_;
  TPwdFolder* folder_ = nullptr;
  TPwdPassword* record_ = nullptr;
  std::unique_ptr<RecordWindow> window_;
};

TEST_F(StoreFieldValuesTest, AnUntouchedRecordKeepsEveryValueAndLogsNothing) {
  const std::vector<std::string> before = Values();
  const int32_t logged = base_->ChangesLog().Count();
  base_->SetModified(false);
  Open();
  // The number editors show the stored numbers (a spin control does not write over them).
  EXPECT_EQ(EditorOf("Count").Text(), "100000");
  EXPECT_EQ(EditorOf("Low").Text(), "-2147483648");
  RecordWindowOkClick(*window_);
  ASSERT_EQ(window_->Form->ModalResult(), gui::kModalOk);
  Store();
  const std::vector<std::string> after = Values();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << kCases[i].name;
  EXPECT_EQ(base_->ChangesLog().Count(), logged);
  EXPECT_FALSE(base_->Modified());
}

// The program ends the window (auto-close, minimising with closing, the close query) and the
// shell stores without OK's checks: each value OK would refuse keeps its stored value and is
// named; every other edit is stored.
TEST_F(StoreFieldValuesTest, AWindowEndedByTheProgramKeepsTheValuesOkWouldRefuse) {
  struct Edit {
    const char* field;
    const char* typed;   // the text typed; "-1" for a list: no choice
    const char* stored;  // the display text afterwards
  };
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"bad numbers and a list without choice",
       {{"Count", "-", "100000"},
        {"Low", "1-2", "-2147483648"},
        {"Ratio", "1.2.3", "3.14159265358979"},
        {"Colour", "-1", "green"},
        {"Name", "Router 2", "Router 2"},
        {"Notes", "new\nlines", "new\nlines"},
        {"Tenth", "2.5", "2.5"}},
       {"Colour", "Count", "Low", "Ratio"}},
      {"an emptied title", {{"Name", "  ", "Router"}, {"Count", "7", "7"}}, {"Name"}},
      {"everything valid", {{"Count", "-12", "-12"}, {"Ratio", "-0.5", "-0.5"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetValues();
    Open();
    for (const Edit& e : c.edits) {
      gui::Control& editor = EditorOf(e.field);
      if (auto* box = dynamic_cast<gui::ComboBox*>(&editor)) {
        box->SetCurrentIndex(std::stoi(e.typed));
      } else {
        editor.SetText(e.typed);
      }
    }
    // OK itself refuses such a window and stores nothing.
    if (!c.kept.empty()) {
      gui::QueueModalAnswer([](gui::Form& box) { box.SetModalResult(1); });
      RecordWindowOkClick(*window_);
      EXPECT_EQ(window_->Form->ModalResult(), gui::kModalNone);
    }
    Store();
    EXPECT_EQ(window_->KeptValues, c.kept);
    for (const Edit& e : c.edits) {
      TFieldBypass bypass(Field(e.field));
      EXPECT_EQ(Field(e.field).GetDisplayText(), e.stored) << e.field;
    }
    EXPECT_EQ(Field("Active").GetAsBoolean(), true);
    window_.reset();
  }
}

// The spin control of a number steps from the value shown, over the whole 32-bit range.
TEST_F(StoreFieldValuesTest, TheNumberSpinStepsFromTheShownValue) {
  Open();
  struct Step {
    const char* name;
    const char* shown;
    int delta;
    const char* expected;
  };
  const Step steps[] = {
      {"Count", "100000", 1, "100001"},
      {"Count", "100000", -1, "99999"},
      {"Count", "2147483647", 1, "2147483647"},
      {"Low", "-2147483648", -1, "-2147483648"},
      {"Low", "-2147483648", 1, "-2147483647"},
      {"Ratio", "2.5", 1, "3.5"},
      {"Ratio", "x", 1, "1"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " " + s.shown);
    TFieldEditorRec& entry = *window_->EditorOf(Field(s.name).Id());
    entry.Editor->SetText(s.shown);
    entry.Spin->Step(s.delta);
    EXPECT_EQ(entry.Editor->Text(), s.expected);
  }
}

}  // namespace
}  // namespace pelorin
