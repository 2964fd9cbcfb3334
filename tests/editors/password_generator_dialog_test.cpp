// The "Password generator" dialog, driven like a user: its first start, generating while the
// options change, OK, and its choices and template history across rebuilds.
#include "editors/password_generator_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/fake_shell.h"
#include "editors_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/typed_keys.h"
#include "platform/settings/settings_store.h"

namespace pelorin {
namespace {

using gui::Form;
using gui::Rect;

const std::string kDefault1 = "\"PW\"Aa$C9";
const std::string kDefault2 = "AA9$$";
const char kSection[] = "PwdGenerator";

class PasswordGeneratorDialogTest : public testing::DialogTest {
 protected:
  static std::vector<std::string> History(const TPwdGeneratorDialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.TemplateCombo->Count(); ++i) {
      out.push_back(d.TemplateCombo->ItemText(i));
    }
    return out;
  }
  static std::string Stored(const std::string& key) {
    SettingsGroup group(false);
    return AppSettings().ReadString(kSection, key, "<missing>");
  }
  static std::vector<std::string> StoredHistory() {
    SettingsGroup group(false);
    const int32_t n = AppSettings().ReadInteger(kSection, "TemplatesCount", -1);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
      out.push_back(
          AppSettings().ReadString(kSection, "Template" + std::to_string(i), "<missing>"));
    }
    return out;
  }
  static void Store(const std::vector<std::pair<std::string, std::string>>& values) {
    SettingsGroup group(true);
    ASSERT_TRUE(group.IsOpen());
    for (const auto& [key, value] : values) {
      AppSettings().WriteString(kSection, key, value);
    }
  }
  static bool OnlyFrom(const std::string& text, const std::string& chars) {
    return text.find_first_not_of(chars) == std::string::npos;
  }
  // Queues the answer for the error box that an engine error raises.
  static void ExpectErrorBox(std::string* shown) {
    gui::QueueModalAnswer([shown](Form& f) {
      *shown = f.FindChild("MsgText")->Text();
      gui::PressKey(f, gui::key::kReturn);
    });
  }
};

const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";
const std::string kSpecial = "~!@$%^&*()-+|=/:;[]<>,.";

// The generated password copied from its edit (Ctrl+C, Ctrl+Ins, cut) goes to the one-paste
// clipboard; without the shell the copy fails with a message, and nothing is copied otherwise.
TEST_F(PasswordGeneratorDialogTest, ACopyOfTheGeneratedPasswordGoesToTheOnePasteClipboard) {
  std::unique_ptr<TPwdGeneratorDialog> d;
  std::string password;
  {
    testing::FakeImageShell shell;
    d = ShowPasswordGenerator(nullptr);
    d->Form->Show();
    password = d->PasswordEdit->Text();
    ASSERT_EQ(password.size(), 8u);
    d->PasswordEdit->SelectAll();
    gui::TypeKey(*d->PasswordEdit, 'C', gui::ShiftState{.control = true});
    gui::TypeKey(*d->PasswordEdit, gui::key::kInsert, gui::ShiftState{.control = true});
    EXPECT_EQ(shell.copied_secrets, (std::vector<std::string>{password, password}));
  }
  std::string shown;
  ExpectErrorBox(&shown);
  d->PasswordEdit->SelectAll();
  gui::TypeKey(*d->PasswordEdit, 'C', gui::ShiftState{.control = true});
  EXPECT_EQ(shown, "The clipboard is not available.");
  EXPECT_EQ(d->PasswordEdit->Text(), password);
}

TEST_F(PasswordGeneratorDialogTest, FirstStartShowsTheDefaultsAndAPasswordAtTheLayoutsPlaces) {
  auto d = ShowPasswordGenerator(nullptr);
  Form& f = *d->Form;
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.Caption(), "Password generator");
  EXPECT_EQ(f.ClientSize(), (gui::Size{461, 290}));
  EXPECT_FALSE(f.Resizable());
  EXPECT_EQ(d->LengthEdit->Text(), "8");
  EXPECT_TRUE(d->LowerCaseCheck->Checked());
  EXPECT_TRUE(d->UpperCaseCheck->Checked());
  EXPECT_TRUE(d->DigitsCheck->Checked());
  EXPECT_FALSE(d->SpecialCheck->Checked());
  EXPECT_EQ(d->CustomCharsEdit->Text(), "");
  EXPECT_EQ(d->ExcludeCharsEdit->Text(), "");
  EXPECT_EQ(d->TemplateCombo->Text(), "");
  EXPECT_EQ(History(*d), (std::vector<std::string>{kDefault1, kDefault2}));
  const std::string first = d->PasswordEdit->Text();
  EXPECT_EQ(first.size(), 8u);
  EXPECT_TRUE(OnlyFrom(first, kUpper + kLower + kDigits)) << first;
  EXPECT_TRUE(d->GenerateButton->Enabled());
  EXPECT_TRUE(d->OkButton->Enabled());
  EXPECT_EQ(f.DefaultButton(), d->OkButton);
  EXPECT_EQ(f.CancelButton(), d->CancelButton);
  EXPECT_EQ(f.ActiveControl(), d->PasswordEdit);

  // Without interface scaling the controls stand where the layout puts them; the spin control
  // takes the right end of the length edit's place.
  struct Place {
    gui::Control* control;
    Rect bounds;
  };
  const Place places[] = {
      {d->CharSetGroup, Rect::FromBounds(8, 4, 445, 161)},
      {d->CustomCharsEdit, Rect::FromBounds(216, 68, 217, 21)},
      {d->ExcludeCharsEdit, Rect::FromBounds(216, 96, 217, 21)},
      {d->TemplateCombo, Rect::FromBounds(216, 124, 217, 21)},
      {d->PasswordGroup, Rect::FromBounds(8, 168, 445, 83)},
      {d->PasswordEdit, Rect::FromBounds(92, 48, 249, 21)},
      {d->GenerateButton, Rect::FromBounds(344, 47, 89, 23)},
      {d->OkButton, Rect::FromBounds(296, 260, 75, 23)},
      {d->CancelButton, Rect::FromBounds(379, 260, 75, 23)},
  };
  for (const Place& p : places) {
    EXPECT_EQ(p.control->Bounds(), p.bounds) << p.control->Name();
  }
  EXPECT_EQ(d->LengthEdit->Left(), 92);
  EXPECT_EQ(d->LengthUpDown->Bounds().right, 92 + 45);
  EXPECT_EQ(d->LowerCaseCheck->Bounds().TopLeft(), (gui::Point{12, 20}));
  EXPECT_EQ(d->SpecialCheck->Bounds().TopLeft(), (gui::Point{216, 40}));
  EXPECT_EQ(d->TemplateLabel->Bounds().TopLeft(), (gui::Point{12, 127}));
  for (intptr_t tag = 10; tag <= 13; ++tag) {
    EXPECT_EQ(d->CharSetGroup->Child(static_cast<size_t>(tag - 10))->Tag(), tag);
  }
  for (const std::string& problem : gui::FindLayoutProblems(f)) {
    ADD_FAILURE() << problem;
  }
  Render(f, "password_generator");
}

TEST_F(PasswordGeneratorDialogTest, ScriptedRunGeneratesWhileTheOptionsChangeAndAccepts) {
  auto d = ShowPasswordGenerator(nullptr);
  TPwdGeneratorDialog* raw = d.get();
  std::string error_text;
  gui::QueueModalAnswer([raw](Form& f) {
    const std::string before = raw->PasswordEdit->Text();
    ASSERT_TRUE(gui::ClickButton(f, "Generate"));
    EXPECT_EQ(raw->PasswordEdit->Text().size(), 8u);
    // Emptying the length disables Generate and keeps the password; 12 makes a new one.
    const std::string kept = raw->PasswordEdit->Text();
    raw->LengthEdit->SetText("");
    EXPECT_FALSE(raw->GenerateButton->Enabled());
    EXPECT_EQ(raw->PasswordEdit->Text(), kept);
    gui::TypeText(*raw->LengthEdit, "12");
    EXPECT_TRUE(raw->GenerateButton->Enabled());
    EXPECT_EQ(raw->PasswordEdit->Text().size(), 12u);
    // The spin control steps the length and generates at once.
    raw->LengthUpDown->Step(1);
    EXPECT_EQ(raw->LengthEdit->Text(), "13");
    EXPECT_EQ(raw->PasswordEdit->Text().size(), 13u);
    raw->LengthUpDown->Step(-1);

    // Only digits left: unchecking them leaves them checked.
    for (gui::CheckBox* box : {raw->LowerCaseCheck, raw->UpperCaseCheck}) {
      box->Click();
    }
    EXPECT_TRUE(OnlyFrom(raw->PasswordEdit->Text(), kDigits)) << raw->PasswordEdit->Text();
    raw->DigitsCheck->Click();
    EXPECT_TRUE(raw->DigitsCheck->Checked());
    raw->SpecialCheck->Click();
    raw->DigitsCheck->Click();
    EXPECT_FALSE(raw->DigitsCheck->Checked());
    EXPECT_TRUE(OnlyFrom(raw->PasswordEdit->Text(), kSpecial)) << raw->PasswordEdit->Text();

    // With custom characters the last class may go; once they are gone too, a text change
    // brings back the lower-case letters.
    gui::TypeText(*raw->CustomCharsEdit, "xyz");
    raw->SpecialCheck->Click();
    EXPECT_FALSE(raw->SpecialCheck->Checked());
    EXPECT_TRUE(OnlyFrom(raw->PasswordEdit->Text(), "xyz")) << raw->PasswordEdit->Text();
    raw->CustomCharsEdit->SetText("");
    EXPECT_TRUE(raw->LowerCaseCheck->Checked());
    EXPECT_TRUE(OnlyFrom(raw->PasswordEdit->Text(), kLower)) << raw->PasswordEdit->Text();
    gui::TypeText(*raw->ExcludeCharsEdit, "abc");
    EXPECT_TRUE(OnlyFrom(raw->PasswordEdit->Text(), kLower.substr(3)));

    // An invalid template empties the password, which disables OK (the error box is next).
    gui::TypeText(*raw->TemplateCombo, "x");
    EXPECT_EQ(raw->PasswordEdit->Text(), "");
    EXPECT_FALSE(raw->OkButton->Enabled());
    EXPECT_FALSE(gui::ClickButton(f, "OK"));
  });
  ExpectErrorBox(&error_text);
  gui::QueueModalAnswer([raw](Form& f) {
    gui::TypeText(*raw->TemplateCombo, "Aa9");
    const std::string p = raw->PasswordEdit->Text();
    ASSERT_EQ(p.size(), 12u);
    EXPECT_NE(kUpper.find(p[0]), std::string::npos) << p;
    EXPECT_TRUE(raw->OkButton->Enabled());
    EXPECT_TRUE(gui::ClickButton(f, "OK"));
  });
  ASSERT_EQ(d->Form->ShowModal(), gui::kModalOk);
  EXPECT_EQ(error_text, "Invalid password template: x");
  const std::string accepted = d->PasswordEdit->Text();
  EXPECT_EQ(accepted.size(), 12u);
  d.reset();

  EXPECT_EQ(Stored("Length"), "12");
  EXPECT_EQ(Stored("LowerCase"), "1");
  EXPECT_EQ(Stored("UpperCase"), "0");
  EXPECT_EQ(Stored("Digits"), "0");
  EXPECT_EQ(Stored("Special"), "0");
  EXPECT_EQ(Stored("CustomChars"), "");
  EXPECT_EQ(Stored("ExcludeChars"), "abc");
  EXPECT_EQ(Stored("Template"), "Aa9");
  EXPECT_EQ(StoredHistory(), (std::vector<std::string>{"Aa9", kDefault1, kDefault2}));
}

TEST_F(PasswordGeneratorDialogTest, ChoicesAndHistoryPersistAcrossRebuildsWithoutLosingEntries) {
  {
    auto d = ShowPasswordGenerator(nullptr);
    TPwdGeneratorDialog* raw = d.get();
    gui::QueueModalAnswer([raw](Form& f) {
      gui::TypeText(*raw->LengthEdit, "20");
      raw->DigitsCheck->Click();
      raw->SpecialCheck->Click();
      gui::TypeText(*raw->CustomCharsEdit, "äöü");
      gui::TypeText(*raw->ExcludeCharsEdit, "IOl");
      // Differs from the second default template only in case.
      gui::TypeText(*raw->TemplateCombo, "aa9$$");
      EXPECT_TRUE(gui::ClickButton(f, "Cancel"));  // Cancel saves as well
    });
    EXPECT_EQ(d->Form->ShowModal(), gui::kModalCancel);
  }
  EXPECT_EQ(StoredHistory(), (std::vector<std::string>{"aa9$$", kDefault1}));
  {
    auto d = ShowPasswordGenerator(nullptr);
    EXPECT_EQ(d->LengthEdit->Text(), "20");
    EXPECT_TRUE(d->LowerCaseCheck->Checked());
    EXPECT_TRUE(d->UpperCaseCheck->Checked());
    EXPECT_FALSE(d->DigitsCheck->Checked());
    EXPECT_TRUE(d->SpecialCheck->Checked());
    EXPECT_EQ(d->CustomCharsEdit->Text(), "äöü");
    EXPECT_EQ(d->ExcludeCharsEdit->Text(), "IOl");
    EXPECT_EQ(d->TemplateCombo->Text(), "aa9$$");
    EXPECT_EQ(History(*d), (std::vector<std::string>{"aa9$$", kDefault1}));
    // The first password follows the stored template, "aa9$$", and the stored classes after it.
    const std::string p = d->PasswordEdit->Text();
    ASSERT_GE(p.size(), 5u);
    EXPECT_TRUE(OnlyFrom(p.substr(0, 2), kLower)) << p;
    EXPECT_TRUE(OnlyFrom(p.substr(2, 1), kDigits)) << p;
    EXPECT_TRUE(OnlyFrom(p.substr(3, 2), kSpecial)) << p;
    EXPECT_EQ(p.find_first_of("IOl0123456789"), 2u) << p;
    // The template taken from the history, with blanks around it, moves to the top; the text
    // is stored untrimmed.
    d->TemplateCombo->SetText("  " + kDefault1 + " ");
  }
  EXPECT_EQ(StoredHistory(), (std::vector<std::string>{kDefault1, "aa9$$"}));
  EXPECT_EQ(Stored("Template"), "  " + kDefault1 + " ");
  {
    // The engine takes the text as it stands, so the blanks make the first password fail.
    std::string shown;
    ExpectErrorBox(&shown);
    auto d = ShowPasswordGenerator(nullptr);
    EXPECT_EQ(shown, "Invalid password template:   " + kDefault1 + " ");
    EXPECT_EQ(History(*d), (std::vector<std::string>{kDefault1, "aa9$$"}));
    // An empty template keeps the history as it is.
    d->TemplateCombo->SetText("");
  }
  EXPECT_EQ(StoredHistory(), (std::vector<std::string>{kDefault1, "aa9$$"}));
  {
    auto d = ShowPasswordGenerator(nullptr);
    d->TemplateCombo->SetText("9999");
  }
  EXPECT_EQ(StoredHistory(), (std::vector<std::string>{"9999", kDefault1, "aa9$$"}));
}

TEST_F(PasswordGeneratorDialogTest, StoredHistoryCountsAreTakenAsTheyStand) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {"never saved", {{"TemplatesCount", "-1"}}, {kDefault1, kDefault2}},
      {"saved empty", {{"TemplatesCount", "0"}}, {}},
      {"entries kept even when empty or missing",
       {{"TemplatesCount", "3"}, {"Template0", "A"}, {"Template2", "9"}},
       {"A", "", "9"}},
      {"a negative count other than -1", {{"TemplatesCount", "-7"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SettingsGroup group(true);
      AppSettings().EraseSection(kSection);
    }
    Store(c.stored);
    auto d = ShowPasswordGenerator(nullptr);
    EXPECT_EQ(History(*d), c.history);
  }
  {
    // A damaged count does not make the dialog read for ever.
    SettingsGroup group(true);
    AppSettings().EraseSection(kSection);
  }
  Store({{"TemplatesCount", "2000000000"}});
  auto d = ShowPasswordGenerator(nullptr);
  EXPECT_EQ(d->TemplateCombo->Count(), 1000);
  // (Only loading is of interest here; writing a thousand entries back would just take long.)
  d->TemplateCombo->Clear();
}

TEST_F(PasswordGeneratorDialogTest, LoadingStoredSettingsGeneratesOnce) {
  // Every stored value would regenerate if the controls reacted while they are filled; an
  // invalid template makes each generation visible as an error box, and only one is answered.
  Store({{"Length", "10"},
         {"LowerCase", "0"},
         {"UpperCase", "0"},
         {"Digits", "0"},
         {"Special", "0"},
         {"CustomChars", "abc"},
         {"ExcludeChars", "d"},
         {"TemplatesCount", "1"},
         {"Template0", "x"},
         {"Template", "x"}});
  std::string shown;
  ExpectErrorBox(&shown);
  auto d = ShowPasswordGenerator(nullptr);
  EXPECT_EQ(shown, "Invalid password template: x");
  EXPECT_EQ(d->PasswordEdit->Text(), "");
  EXPECT_FALSE(d->OkButton->Enabled());
  // The stored choice of no class with custom characters is kept.
  EXPECT_TRUE(d->NoClassChosen());

  // A stored length that is no number disables Generate and leaves the password empty.
  d.reset();
  Store({{"Length", "ab"}, {"Template", ""}});
  d = ShowPasswordGenerator(nullptr);
  EXPECT_FALSE(d->GenerateButton->Enabled());
  EXPECT_EQ(d->PasswordEdit->Text(), "");
  EXPECT_FALSE(d->OkButton->Enabled());
}

TEST(TemplateHistoryTest, TheUsedTemplateGoesFirstAndEveryEntryIsKeptOnce) {
  using List = std::vector<std::string>;
  struct Case {
    List history;
    std::string text;
    List stored;
  };
  const Case cases[] = {
      {{kDefault1, kDefault2}, "  AA9$$ ", {"AA9$$", kDefault1}},
      {{kDefault1, kDefault2}, "aa9$$", {"aa9$$", kDefault1}},  // case-only match: replaced
      {{kDefault1, kDefault2}, "A9", {"A9", kDefault1, kDefault2}},
      {{kDefault1, kDefault2}, " ", {kDefault1, kDefault2}},
      {{}, "", {}},
      {{}, "A", {"A"}},
      {{"X", "Y", "X"}, "X", {"X", "Y", "X"}},  // a repeated entry keeps its place count
      {{"", "A"}, "", {"", "A"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TemplateHistoryToStore(c.history, c.text), c.stored) << "[" << c.text << "]";
  }
}

}  // namespace
}  // namespace pelorin
