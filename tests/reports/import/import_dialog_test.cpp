// The "Import options" dialog offscreen over a database made through the engine: the file chosen
// through the open dialog and shown as a grid, the drop-downs and what assigning a field does,
// the delimiter and start line, and OK with the shell's lock, reload, save and settings.
#include "reports/import/import_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/scroll_box.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/settings_store.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

using model_testing::TextByName;

// The shell as the import sees it: the selected folder, a lock that may be refused, a reload
// that may take the folder away, and the saves and rebuilds counted.
class ImportShell : public gui::ShellServices {
 public:
  ImportShell() : slot_(gui::Services().shell, this) {}
  TPwdFolder* SelectedTreeFolder() override { return selected; }
  bool LockDatabase(TPwdBase&, int32_t seconds, bool) override {
    calls.push_back("lock " + std::to_string(seconds));
    return grant_lock;
  }
  void UnlockDatabase(TPwdBase&, bool) override { calls.push_back("unlock"); }
  bool ReloadIfChangedByOthers(TPwdBase& base) override {
    calls.push_back("reload");
    if (reload_fails) {
      // As the shell's re-read of a file another program made unreadable: the database closes.
      base.Close();
      selected = &base;
      throw Exception("The password is incorrect.");
    }
    if (!reload_drops_folder) return false;
    selected = nullptr;
    return true;
  }
  void SaveIfModified(TPwdBase&) override { calls.push_back("save"); }
  bool RebuildTreeAndList(bool, bool, bool, bool) override {
    calls.push_back("rebuild");
    return true;
  }

  TPwdFolder* selected = nullptr;
  bool grant_lock = true;
  bool reload_drops_folder = false;
  bool reload_fails = false;
  std::vector<std::string> calls;

 private:
  gui::ServiceSlot<gui::ShellServices> slot_;
};

class ImportDialogTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(model_testing::TestFormat());
    base_->Login(base_->Users().GetItem(0)->Guid());
    shell_.selected = base_.get();
    previous_ = gui::FileDialog::SetAnswerer(
        [this](const gui::FileDialog& dialog, gui::FileDialogMode mode, std::string& path) {
          asked_.push_back(dialog.title + "|" + dialog.filter + "|" + dialog.default_extension +
                           (mode == gui::FileDialogMode::kOpen ? "|open" : "|save"));
          if (answer_.empty()) return false;
          path = answer_;
          return true;
        });
  }
  void TearDown() override {
    static_cast<void>(gui::FileDialog::SetAnswerer(previous_));
    OffscreenTest::TearDown();
  }

  std::unique_ptr<TImportDialog> OpenWith(const std::string& name, const std::string& content) {
    answer_ = root_ + "/" + name;
    WriteFile(answer_, content);
    auto dialog = ShowImportDialog(nullptr);
    EXPECT_TRUE(SelectImportFile(*dialog));
    return dialog;
  }

  static std::vector<std::string> BoxItems(gui::ComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.Count(); ++i) items.push_back(box.ItemText(i));
    return items;
  }
  static std::vector<std::string> Chosen(TImportDialog& d) {
    std::vector<std::string> names;
    for (int32_t k = 0; k < d.ShownColumns; ++k) {
      gui::ComboBox& box = *d.Columns[static_cast<size_t>(k)].Box;
      names.push_back(box.ItemText(box.CurrentIndex()));
    }
    return names;
  }
  static std::string Setting(const std::string& key) {
    SettingsGroup group(false);
    return AppSettings().ReadString("ImportOptions", key, "<none>");
  }

  std::unique_ptr<TPwdBase> base_ = model_testing::NewOpenBase();
  ImportShell shell_;
  std::string answer_;
  std::vector<std::string> asked_;
  gui::FileDialog::Answerer previous_;
};

using V = std::vector<std::string>;

TEST_F(ImportDialogTest, TheChosenFileIsShownAsAGridWithAFieldPerColumn) {
  auto d =
      OpenWith("in.csv", "Title;User name;Password\r\n>>>\r\nMail;ann;m41l\r\n\r\nVPN;bob\r\n");
  EXPECT_EQ(d->Form->Caption(), "Import options");
  EXPECT_EQ(d->Form->ClientSize(), (gui::Size{612, 349}));
  EXPECT_EQ(asked_, (V{"Import from file|CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|All "
                       "files (*.*)|*.*|csv|open"}));
  EXPECT_EQ(BoxItems(*d->DelimiterBox), (V{",", ";", "Tab", "|"}));
  // Without settings the delimiter is the first entry, as the last line has fewer fields than
  // the others and no delimiter splits the lines alike: every line is one column.
  EXPECT_EQ(d->DelimiterBox->Text(), ",");
  EXPECT_EQ(d->ShownColumns, 1);
  d->DelimiterBox->SetText(";");
  ASSERT_EQ(d->ShownColumns, 3);
  // Every field but the three the program stamps, in field order; the columns take the fields
  // their titles name.
  EXPECT_EQ(BoxItems(*d->Columns[0].Box), (V{"< Skip column >", "Title", "User name", "Account",
                                             "URL", "Password", "Expire on", "Description"}));
  EXPECT_EQ(Chosen(*d), (V{"Title", "User name", "Password"}));
  // Blank lines are no rows; the rows shown begin at the start line, after the titles.
  EXPECT_EQ(d->StartEdit->Text(), "3");
  EXPECT_EQ(d->StartUpDown->Max(), 4);
  gui::ListView& titles = *d->Columns[0].List;
  EXPECT_EQ(titles.RowCount(), 2);
  EXPECT_EQ(titles.CellText(0, 0), "Mail");
  EXPECT_EQ(d->Columns[2].List->CellText(1, 0), "");
  d->StartEdit->SetText("1");
  EXPECT_EQ(titles.RowCount(), 4);
  EXPECT_EQ(titles.CellText(2, 0), "Mail");
  Render(*d->Form, "import_options");
}

TEST_F(ImportDialogTest, AssigningAFieldTakesItFromTheOtherColumn) {
  {
    SettingsGroup group(true);
    AppSettings().WriteString("ImportOptions", "FieldNames", "password|No such field||title|");
    AppSettings().WriteString("ImportOptions", "Delimiter", "tab");
  }
  auto d = OpenWith("in.txt", "a\tb\tc\td\te\r\n");
  ASSERT_EQ(d->ShownColumns, 5);
  // Stored names the folder lacks are skipped; names match without regard to case.
  EXPECT_EQ(Chosen(*d),
            (V{"Password", "< Skip column >", "< Skip column >", "Title", "< Skip column >"}));
  d->Columns[1].Box->SetCurrentIndex(d->Columns[1].Box->IndexOf("Title"));
  EXPECT_EQ(Chosen(*d),
            (V{"Password", "Title", "< Skip column >", "< Skip column >", "< Skip column >"}));
  EXPECT_EQ(d->Assignment[3], "");
  // A skipped column is drawn in grey.
  gui::Color text = gui::kColorDefault, back = gui::kColorDefault;
  d->Columns[3].List->OnRowColors(*d->Columns[3].List, 0, text, back);
  EXPECT_EQ(text, gui::kColorGrayText);
  // A delimiter that makes fewer columns hides the others; the assignment stays for them.
  d->DelimiterBox->SetText(";");
  EXPECT_EQ(d->ShownColumns, 1);
  EXPECT_FALSE(d->Columns[1].Box->Visible());
  d->DelimiterBox->SetText("Tab");
  EXPECT_EQ(Chosen(*d)[1], "Title");
}

TEST_F(ImportDialogTest, TheFileTellsItsDelimiterAndWhichFieldEachColumnHolds) {
  struct Case {
    const char* file;
    const char* content;
    const char* delimiter;
    V chosen;
    const char* start;
  } cases[] = {
      // An export: titles and ">>>", columns in any order.
      {"a.csv", "Password;Title\r\n>>>\r\nm;Mail\r\n", ";", {"Password", "Title"}, "3"},
      // A first line that names fields (in any letter case), lines ending with LF alone.
      {"b.csv",
       "title,PASSWORD,Notes\nMail,m,x\nVPN,\"p,w\",y\n",
       ",",
       {"Title", "Password", "< Skip column >"},
       "2"},
      // No title line: by position.
      {"c.txt", "a\tb\tc\nd\te\tf\n", "Tab", {"Title", "User name", "Account"}, "1"},
      {"d.txt", "Title|URL\r\n>>>\r\nx|y\r\n", "|", {"Title", "URL"}, "3"},
      // The fields the program stamps are not taken from a file; a name taken once stays there.
      {"e.csv",
       "Modified;Title;title;Created\r\n>>>\r\n01/01/2020;x;y;02/02/2020\r\n",
       ";",
       {"< Skip column >", "Title", "< Skip column >", "< Skip column >"},
       "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // What an earlier import left in the settings gives way to what the file says.
    {
      SettingsGroup group(true);
      AppSettings().WriteString("ImportOptions", "FieldNames", "Account|URL|Password|Title|");
      AppSettings().WriteString("ImportOptions", "Delimiter", "|");
      AppSettings().WriteInteger("ImportOptions", "ImportLine", 5);
    }
    auto d = OpenWith(c.file, c.content);
    if (std::string(c.file) == "c.txt") {
      // Without a title line the stored assignment holds; by position when none is stored.
      EXPECT_EQ(Chosen(*d), (V{"Account", "URL", "Password"}));
      {
        SettingsGroup group(true);
        AppSettings().WriteString("ImportOptions", "FieldNames", "");
      }
      d = OpenWith(c.file, c.content);
      d->StartEdit->SetText("1");
    }
    EXPECT_EQ(d->DelimiterBox->Text(), c.delimiter);
    EXPECT_EQ(Chosen(*d), c.chosen);
    EXPECT_EQ(d->StartEdit->Text(), c.start);
  }
}

TEST_F(ImportDialogTest, ColumnsStayAtLeast100PixelsWideAndTheGridScrollsSideways) {
  auto d = OpenWith("wide.csv", "1,2,3,4,5,6,7,8\r\n");
  ASSERT_EQ(d->ShownColumns, 8);
  d->Form->Show();
  App().ProcessMessages();
  EXPECT_EQ(d->Columns[7].Box->Left(), 700);
  EXPECT_EQ(d->Columns[7].List->Width(), 99);
  EXPECT_GE(d->Grid->Content().Width(), 800);
  EXPECT_LT(d->Grid->ClientSize().width, 800);
  d->Grid->SetScrollPosition({100, 0});
  EXPECT_EQ(d->Grid->ScrollPosition().x, 100);
  // The last column's right edge is as far as it scrolls.
  d->Grid->SetScrollPosition({10000, 0});
  EXPECT_EQ(d->Grid->ScrollPosition().x, d->Grid->Content().Width() - d->Grid->ClientSize().width);
  Render(*d->Form, "import_options_wide");
}

TEST_F(ImportDialogTest, OkImportsUnderTheLockAndKeepsTheSettings) {
  auto d =
      OpenWith("in.txt", "Title\tPassword\r\n>>>\r\n[Work]\r\nMail\tline\\nbreak\r\nVPN\tv\r\n");
  d->DelimiterBox->SetCurrentIndex(2);
  d->Columns[1].Box->SetCurrentIndex(d->Columns[1].Box->IndexOf("Password"));
  gui::QueueModalAnswer([](gui::Form& form) { EXPECT_TRUE(gui::ClickButton(form, "OK")); });
  EXPECT_EQ(d->Form->ShowModal(), gui::kModalOk);
  EXPECT_EQ(shell_.calls, (V{"lock 10", "reload", "save", "rebuild", "unlock"}));
  TPwdFolder* work = model_testing::FolderAt(*base_, 0);
  EXPECT_EQ(work->Name(), "Work");
  ASSERT_EQ(work->GetItems()->Count(), 2);
  EXPECT_EQ(TextByName(*model_testing::RecordAt(*work, 0), "Password"), "line\nbreak");
  EXPECT_EQ(Setting("Delimiter"), "Tab");
  EXPECT_EQ(Setting("FieldNames"), "Title|Password|");
  // The rows after the title line were imported; that start line is the file's own, so the
  // stored one (none yet: 1) stays for the next file.
  EXPECT_EQ(Setting("ImportLine"), "1");
}

TEST_F(ImportDialogTest, TheStartLineATitleLineChoseIsNotKeptForTheNextFile) {
  const auto import = [this](const std::string& name, const std::string& content,
                             const char* start_by_hand) {
    auto d = OpenWith(name, content);
    if (start_by_hand != nullptr) d->StartEdit->SetText(start_by_hand);
    gui::QueueModalAnswer([](gui::Form& form) { EXPECT_TRUE(gui::ClickButton(form, "OK")); });
    EXPECT_EQ(d->Form->ShowModal(), gui::kModalOk);
    return model_testing::RecordCount(*base_);
  };
  // An export with its titles starts after them, the next file without titles at its start.
  EXPECT_EQ(import("titled.csv", "Title;Password\r\n>>>\r\nMail;m\r\n", nullptr), 1);
  EXPECT_EQ(import("plain.csv", "VPN;v\r\nBank;b\r\n", nullptr), 3);
  // A start line chosen by hand is kept, for a file with titles too.
  EXPECT_EQ(import("titled.csv", "Title;Password\r\n>>>\r\nMail;m\r\nWeb;w\r\n", "4"), 4);
  EXPECT_EQ(Setting("ImportLine"), "4");
  EXPECT_EQ(import("plain.csv", "junk;junk\r\nx;y\r\nTax;t\r\nShop;s\r\n", nullptr), 5);
}

TEST_F(ImportDialogTest, ARefusedLockOrAVanishedFolderLeavesTheDialogOpen) {
  auto d = OpenWith("in.csv", "Mail\r\n");
  shell_.grant_lock = false;
  ImportRecords(*d);
  EXPECT_EQ(shell_.calls, (V{"lock 10"}));
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);

  shell_.calls.clear();
  shell_.grant_lock = true;
  shell_.reload_drops_folder = true;
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown = box.FindChild("MsgText")->Text();
    box.SetModalResult(gui::kModalOk);
  });
  ImportRecords(*d);
  EXPECT_EQ(shown, "Folder was deleted by other user.");
  EXPECT_EQ(shell_.calls, (V{"lock 10", "reload", "unlock"}));
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);
  EXPECT_EQ(base_->Records().Count(), 0);
  EXPECT_EQ(Setting("FieldNames"), "<none>");
}

// The database could not be read again and was closed: the import ends, and nothing of the
// dialog names the folder that went with it.
TEST_F(ImportDialogTest, AReadAgainThatClosedTheDatabaseEndsTheImport) {
  TPwdFolder* work = model_testing::AddFolder(*base_, "Work");
  shell_.selected = work;
  auto d = OpenWith("in.csv", "Mail\r\n");
  shell_.reload_fails = true;
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown = box.FindChild("MsgText")->Text();
    box.SetModalResult(gui::kModalOk);
  });
  ImportRecords(*d);
  EXPECT_EQ(shown, "The password is incorrect.");
  EXPECT_EQ(shell_.calls, (V{"lock 10", "reload", "unlock"}));
  EXPECT_EQ(d->Folder, nullptr);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalCancel) << "the dialog ends";
  // What the dialog may still be asked meanwhile reads nothing of the freed folder.
  d->DelimiterBox->SetCurrentIndex(1);
  shell_.calls.clear();
  ImportRecords(*d);
  EXPECT_TRUE(shell_.calls.empty()) << "nothing goes into the closed database";
  EXPECT_EQ(Setting("FieldNames"), "<none>");
}

TEST_F(ImportDialogTest, ACancelledOrUnreadableFileShowsNoDialog) {
  auto d = ShowImportDialog(nullptr);
  EXPECT_FALSE(SelectImportFile(*d));  // cancelled
  answer_ = root_ + "/missing.csv";
  gui::QueueModalAnswer([](gui::Form& box) { box.SetModalResult(gui::kModalOk); });
  EXPECT_FALSE(SelectImportFile(*d));
}

}  // namespace
}  // namespace pelorin
