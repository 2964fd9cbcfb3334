// OK of the Options dialog against the real settings store: the order of its steps, the
// refusals that write nothing, the questions before any write, and a store that cannot be
// written.
#include <gtest/gtest.h>

#include <filesystem>

#include "database/file/pwd_base.h"
#include "editors/options/hot_key.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/up_down.h"
#include "gui/menus_keys/keys.h"
#include "options_test_support.h"

namespace pelorin {
namespace {

using gui::Form;

class SaveOptionsTest : public testing::OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    Ini("[Options]\nAutoCloseTimeSec=300\nBackupCnt=5\n");
  }
  bool Ended(const TOptionsDialog& d) const { return d.Form->ModalResult() == gui::kModalOk; }
};

TEST_F(SaveOptionsTest, WritesTheControlsAndEndsWithOk) {
  auto d = Open();
  d->AutoCloseEdit->SetText("600");
  d->BackupCountEdit->SetText("7");
  d->DefExpCheck->SetChecked(true);
  d->DefExpEdit->SetText("45");
  d->StartupGraphicsCheck->SetChecked(false);
  d->RememberUserCheck->SetChecked(false);
  d->AutoFillCombo->SetCurrentIndex(0);
  SaveOptions(*d);
  EXPECT_TRUE(Ended(*d));
  EXPECT_EQ(Stored("AutoCloseTimeSec"), "600");
  EXPECT_EQ(Stored("BackupCnt"), "7");
  EXPECT_EQ(Stored("DefExpTimeEnabled"), "1");
  EXPECT_EQ(Stored("DefExpTime"), "45");
  EXPECT_EQ(Stored("DisableStartupGraphics"), "1");
  EXPECT_EQ(Stored("RememberLastDbUser"), "0");
  EXPECT_EQ(Stored("DbFileNameTemplate"), "RJV*.dat");
  // Without the hook library nothing of the form filling or the hot keys is written.
  EXPECT_EQ(Stored("AutoFormFill"), "<missing>");
  EXPECT_EQ(Stored("SaveForm", "Hotkeys"), "<missing>");
  EXPECT_EQ(Stored("Count", "DBFolders"), "1");
  // Nothing else happened but the main window's refresh of its options.
  EXPECT_EQ(log.events, (std::vector<std::string>{"ApplySettings"}));
}

TEST_F(SaveOptionsTest, EmptyBoxesClearTheirOptions) {
  auto d = Open();
  d->DefExpCheck->SetChecked(true);
  d->DefExpEdit->SetText("");
  d->AutoCloseEdit->SetText("");
  d->BackupCountEdit->SetText("0");
  SaveOptions(*d);
  EXPECT_EQ(Stored("DefExpTimeEnabled"), "0");
  EXPECT_EQ(Stored("DefExpTime"), "");
  EXPECT_EQ(Stored("AutoClose"), "0");
  EXPECT_EQ(Stored("BackupOnSave"), "0");
}

// Each refusal leaves the store as it was and the dialog open, on the page of the fault.
TEST_F(SaveOptionsTest, RefusalsWriteNothing) {
  struct Refusal {
    const char* name;
    std::function<void(SaveOptionsTest&, TOptionsDialog&)> change;
    OptionsPage page;
    std::string box;
  };
  const std::string before = ReadFile(IniPath());
  const Refusal refusals[] = {
      {"no folder left", [](SaveOptionsTest&, TOptionsDialog& d) { d.FolderList->Clear(); },
       OptionsPage::kLocations, "box: You must specify at least one folder."},
      {"a template of blanks",
       [](SaveOptionsTest&, TOptionsDialog& d) { d.TemplateEdit->SetText("   "); },
       OptionsPage::kLocations, "box: Invalid database file name template."},
      {"a template without a star, seen from another page",
       [](SaveOptionsTest&, TOptionsDialog& d) {
         d.TemplateEdit->SetText("Base.dat");
         SelectOptionsPage(d, OptionsPage::kSecurity);
       },
       OptionsPage::kLocations, "box: Invalid database file name template."},
      {"two hot keys alike, one of them switched off",
       [](SaveOptionsTest& t, TOptionsDialog& d) {
         (void)t;
         d.HotKeyList->SetItemData(1, d.HotKeyList->ItemData(0));
         d.HotKeyList->SetChecked(1, false);
       },
       OptionsPage::kHotKeys, "box: Hot key Ctrl+Alt+S is assigned for more then one action."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    log.events.clear();
    HookLibraryBesideProgram();
    auto d = Open();
    r.change(*this, *d);
    AnswerBox("OK");
    SaveOptions(*d);
    EXPECT_FALSE(Ended(*d));
    EXPECT_EQ(d->CurrentPage, static_cast<int>(r.page));
    EXPECT_EQ(log.events, (std::vector<std::string>{r.box}));
    EXPECT_EQ(ReadFile(IniPath()), before);
  }
}

TEST_F(SaveOptionsTest, TemplateQuestionCancelNoAndYes) {
  // Cancel: nothing written, the dialog stays where it was.
  {
    auto d = Open();
    SelectOptionsPage(*d, OptionsPage::kBackup);
    d->TemplateEdit->SetText("  DB*.dat ");
    const std::string before = ReadFile(IniPath());
    AnswerBox("Cancel");
    SaveOptions(*d);
    EXPECT_FALSE(Ended(*d));
    EXPECT_EQ(d->CurrentPage, static_cast<int>(OptionsPage::kBackup));
    EXPECT_EQ(d->TemplateEdit->Text(), "DB*.dat");
    EXPECT_EQ(ReadFile(IniPath()), before);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_NE(log.events[0].find("template 'DB*.dat'"), std::string::npos) << log.events[0];
  }
  // No: the old template is written back and nothing is renamed.
  {
    log.events.clear();
    auto d = Open();
    d->TemplateEdit->SetText("DB*.dat");
    AnswerBox("No");
    SaveOptions(*d);
    EXPECT_TRUE(Ended(*d));
    EXPECT_EQ(d->TemplateEdit->Text(), "RJV*.dat");
    EXPECT_EQ(Stored("DbFileNameTemplate"), "RJV*.dat");
    EXPECT_EQ(log.events.back(), "ApplySettings");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "CloseAllDatabases"), 0);
  }
  // Yes: written, then the files are renamed (the databases closed first), then applied.
  {
    log.events.clear();
    auto d = Open();
    d->TemplateEdit->SetText("DB*.dat");
    AnswerBox("Yes");
    SaveOptions(*d);
    EXPECT_TRUE(Ended(*d));
    EXPECT_EQ(Stored("DbFileNameTemplate"), "DB*.dat");
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[1], "CloseAllDatabases");
    EXPECT_EQ(log.events[2], "ApplySettings");
  }
}

// The full order: questions first (the restart warning before any write), then the store, the
// autorun entry, the hook, the browser menus, the rename and the main window.
TEST_F(SaveOptionsTest, StepsRunInTheirOrder) {
  HookLibraryBesideProgram();
  integration.autorun = "";
  integration.browsers = {{"Internet Explorer", 0}, {"Firefox 3.0", 1}};
  integration.hook_result = 0;
  auto d = Open();
  d->TemplateEdit->SetText("DB*.dat");
  d->ScalingEdit->SetText("125");
  d->NotifyCheck->SetChecked(true);
  d->BrowserChecks[0]->SetChecked(true);  // install into the first, keep the second
  const std::string before = ReadFile(IniPath());
  AnswerBox("Yes");
  AnswerBox("OK", [&] {
    // The restart warning comes before anything is written.
    EXPECT_EQ(ReadFile(IniPath()), before);
  });
  AnswerBox("OK");  // the hook could not be installed
  SaveOptions(*d);
  EXPECT_TRUE(Ended(*d));
  ASSERT_EQ(log.events.size(), 8u);
  EXPECT_NE(log.events[0].find("database file name template"), std::string::npos);
  EXPECT_EQ(log.events[1], "box: You should restart application to apply changes.");
  EXPECT_EQ(log.events[2], "SetAutorun 0 1");
  EXPECT_EQ(log.events[3], "CallHookLibrary");
  EXPECT_EQ(log.events[4], "box: Unable to install system hook.");
  // Install (1) into the first; the second is left alone (2) as it already has it.
  EXPECT_EQ(log.events[5], "ApplyBrowserIntegration 12");
  EXPECT_EQ(log.events[6], "CloseAllDatabases");
  EXPECT_EQ(log.events[7], "ApplySettings");
  EXPECT_EQ(Stored("UiScaling"), "125");
  EXPECT_EQ(Stored("SaveForm", "Hotkeys"), std::to_string(0x00600053));
  EXPECT_EQ(Stored("AutoFormFill"), "2");
}

TEST_F(SaveOptionsTest, HotKeyRowsKeepOrGainTheOffBit) {
  HookLibraryBesideProgram();
  Ini("[Hotkeys]\nFillForm=" + std::to_string(0x0060004C | kHotKeyDisabled) + "\n");
  auto d = Open();
  EXPECT_FALSE(d->HotKeyList->Checked(1));
  d->HotKeyList->SetChecked(2, false);
  // Editing the first row with the capture dialog: F5 alone.
  d->HotKeyList->SetCurrentRow(0);
  gui::QueueModalAnswer([](Form& f) {
    gui::PressKeyOn(*f.FindChild("KeyEdit"), 0x74);
    EXPECT_TRUE(gui::ClickButton(f, "OK"));
  });
  d->HotKeyList->SetFocus();
  gui::PressKeyOn(*d->HotKeyList, gui::key::kReturn);
  EXPECT_EQ(d->HotKeyList->CellText(0, 0), "F5");
  SaveOptions(*d);
  EXPECT_TRUE(Ended(*d));
  EXPECT_EQ(Stored("SaveForm", "Hotkeys"), std::to_string(0x74));
  EXPECT_EQ(Stored("FillForm", "Hotkeys"), std::to_string(0x0060004C | kHotKeyDisabled));
  EXPECT_EQ(Stored("GenPwd", "Hotkeys"), std::to_string(0x00600047 | kHotKeyDisabled));
  EXPECT_EQ(Stored("OpenVornak", "Hotkeys"), std::to_string(0x0060004F));
  EXPECT_EQ(StoredFormHotKeys()[0].value, 0x74u);
}

TEST_F(SaveOptionsTest, FontRefusedOrConfirmed) {
  Ini("[Options]\nUiFont=Sans\n");
  auto d = Open();
  d->FontCombo->SetCurrentIndex(d->FontCombo->Add("Serif"));
  const std::string before = ReadFile(IniPath());
  gui::QueueModalAnswer([this](Form& f) {
    log.Add("confirm " + f.Caption());
    gui::ClickButton(f, "No");
  });
  SaveOptions(*d);
  EXPECT_FALSE(Ended(*d));
  EXPECT_EQ(d->CurrentPage, static_cast<int>(OptionsPage::kGeneral));
  EXPECT_EQ(ReadFile(IniPath()), before);

  log.events.clear();
  gui::QueueModalAnswer([](Form& f) { gui::ClickButton(f, "Yes"); });
  AnswerBox("OK");
  SaveOptions(*d);
  EXPECT_TRUE(Ended(*d));
  EXPECT_EQ(Stored("UiFont"), "Serif");
  EXPECT_EQ(log.events.front(), "box: You should restart application to apply changes.");
}

TEST_F(SaveOptionsTest, OnlyChangedAutorunBoxesCallSetAutorun) {
  integration.autorun = "\"/opt/other/pelorin\"";
  {
    auto d = Open();
    SaveOptions(*d);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "SetAutorun 2 2"), 0);
  }
  log.events.clear();
  auto d = Open();
  d->HookAutorunCheck->SetState(1);
  SaveOptions(*d);
  // The unchanged indeterminate box passes 2.
  EXPECT_EQ(log.events.front(), "SetAutorun 1 2");
}

TEST_F(SaveOptionsTest, FoldersOfTheListReplaceTheUsersFolders) {
  DatabaseFolders() = {{"/policy/one", true}, {data_ + "/Bases", false}};
  auto d = Open();
  d->FolderList->Add(data_ + "/More", 0);
  SaveOptions(*d);
  EXPECT_EQ(DatabaseFolders(),
            (std::vector<DatabaseFolder>{
                {"/policy/one", true}, {data_ + "/Bases", false}, {data_ + "/More", false}}));
  EXPECT_EQ(Stored("Count", "DBFolders"), "2");
  EXPECT_EQ(Stored("Folder2", "DBFolders"), data_ + "/More");
}

// A store that cannot be written is reported, and the files are not renamed under a template
// that was never stored.
TEST_F(SaveOptionsTest, UnwritableStoreIsReportedAndNothingIsRenamed) {
  const std::string base = data_ + "/Bases";
  std::filesystem::create_directories(base);
  WriteFile(base + "/RJV1.dat", "x");
  TPwdBase db;
  db.SetFileName(base + "/RJV1.dat");
  shell.databases = {&db};
  auto d = Open();
  d->TemplateEdit->SetText("DB*.dat");
  // The ini file becomes something that cannot be written (also for root): a folder.
  const std::string content = ReadFile(IniPath());
  std::filesystem::remove(IniPath());
  std::filesystem::create_directory(IniPath());
  AnswerBox("Yes");
  AnswerBox("OK");
  SaveOptions(*d);
  std::filesystem::remove(IniPath());
  WriteFile(IniPath(), content);
  ASSERT_GE(log.events.size(), 2u);
  EXPECT_EQ(log.events[1], "box: The options cannot be saved: the settings cannot be written.");
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "CloseAllDatabases"), 0);
  EXPECT_EQ(db.FileName(), base + "/RJV1.dat");
  EXPECT_TRUE(FileExists(base + "/RJV1.dat"));
  EXPECT_EQ(Stored("DbFileNameTemplate"), "<missing>");
}

TEST_F(SaveOptionsTest, AnExceptionLeavesTheDialogOpenWithTheError) {
  integration.autorun = "";
  class Failing : public testing::FakeIntegration {
   public:
    using FakeIntegration::FakeIntegration;
    void SetAutorun(int, int, bool) override { throw Exception("autorun refused"); }
  } failing(log);
  failing.autorun = "";
  gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &failing);
  auto d = Open();
  d->NotifyCheck->SetChecked(true);
  AnswerBox("OK");
  SaveOptions(*d);
  EXPECT_FALSE(Ended(*d));
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_NE(log.events[0].find("autorun refused"), std::string::npos);
  // What came before the failure stays written.
  EXPECT_EQ(Stored("TrayIconVisible"), "1");
}

}  // namespace
}  // namespace pelorin
