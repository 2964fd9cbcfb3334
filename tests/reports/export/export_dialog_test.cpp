// The export dialog over a database made through the engine: what each scope and option writes
// byte for byte, the columns chosen per folder structure and their storage, rights, the log
// action, and the failures that keep the dialog open.
#include "reports/export/export_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/file/log_client_link.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "export_test_world.h"
#include "gui/columns/column_model.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "platform/settings/settings_store.h"
#include "reports/export/export_options.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

using export_testing::ExportWorld;

// Gives each test a fresh database world and puts back the engine's log handler afterwards. Most
// tests store options first, then open the dialog, which reads them, and call ExportRecords in
// place of the OK button. A modal result of kModalOk means that the file was written; kModalNone
// means that the dialog stays open.
class ExportDialogTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before the world is built.
    if (HasFatalFailure()) return;
    world_ = std::make_unique<ExportWorld>();
    // The handler belongs to the engine's run state, which outlives a test, so it is kept here for
    // TearDown.
    previous_log_ = EngineRunState().LogUserActionProc;
  }
  void TearDown() override {
    // A test's handler refers to its locals, which are gone by now, so it is replaced before the
    // world is taken down.
    EngineRunState().LogUserActionProc = previous_log_;
    world_.reset();
    OffscreenTest::TearDown();
  }

  // Builds the state a record list would hand to the dialog. The row count is taken from the
  // base's records as they are now, so a test that calls ShowRecords does so before this. Selected
  // rows are indexes into those records.
  gui::RecordListState ListOf(TPwdFolder* folder, std::vector<int32_t> selected = {}) {
    gui::RecordListState state;
    state.database = world_->base.get();
    state.folder = folder;
    state.rows = world_->base->Records().Count();
    state.selected_rows = std::move(selected);
    return state;
  }

  // Puts options where the next dialog will read them. The group is opened with true for writing,
  // while the checks that only read open it with false. The function returns void because
  // ASSERT_TRUE needs that, and a failure leaves only this function, not the test.
  static void Store(const TExportOptions& options) {
    SettingsGroup settings(true);
    ASSERT_TRUE(settings);
    WriteExportOptions(AppSettings(), options);
  }

  // Runs the dialog on the list's state, lets `act` work the controls, presses OK; the
  // dialog's result comes back.
  int Run(const gui::RecordListState& list, const std::function<void(TExportDialog&)>& act = {}) {
    std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, list);
    if (act) act(*d);
    // The result is read from the form afterwards: the form is never run modally here, so a failed
    // export simply leaves kModalNone.
    ExportRecords(*d);
    return d->Form->ModalResult();
  }

  std::string File(const std::string& name) const { return root_ + "/" + name; }

  std::unique_ptr<ExportWorld> world_;
  TLogUserActionProc previous_log_;
};

TEST_F(ExportDialogTest, EachScopeAndOptionWritesItsBytes) {
  enum class Current { kRoot, kA };
  struct Case {
    const char* name;
    const char* file;
    const char* delimiter;
    TExportScope scope;
    bool titles;
    bool folder_names;
    bool same_structure;
    Current current;
    // An empty list means that the scope decides what is exported.
    std::vector<int32_t> selected;  // rows of the list (every record, as a search shows them)
    std::string expected;
  };
  const Case cases[] = {
      {"whole database, csv, titles and folder names",
       "out.csv",
       ",",
       TExportScope::kEntireDatabase,
       true,
       true,
       false,
       Current::kRoot,
       {},
       "Title,Login,Note\r\n>>>\r\n"
       "Root one,a;b,\"x\r\ny\"\r\n"
       "\r\n[A]\r\n\"say \"\"hi\"\"\",back\\slash,\"cr\ronly\"\r\n"
       "\r\n[B]\r\nb1,,\r\n"
       "\r\n"
       "Name,Code\r\n>>>\r\n"
       "\r\n[A\\A1]\r\nn1,\"c,1\"\r\n"},
      // No titles: the second block still starts with an empty line. Text files escape.
      {"whole database, text, bare",
       "out.txt",
       ";",
       TExportScope::kEntireDatabase,
       false,
       false,
       false,
       Current::kA,
       {},
       "Root one;\"a;b\";x\\r\\ny\r\n"
       "\"say \"\"hi\"\"\";back\\\\slash;cr\\ronly\r\n"
       "b1;;\r\n"
       "\r\n"
       "n1;c,1\r\n"},
      {"current folder and children",
       "out.csv",
       ",",
       TExportScope::kCurrentFolderAndChildren,
       true,
       true,
       false,
       Current::kA,
       {},
       "Title,Login,Note\r\n>>>\r\n"
       "\r\n[A]\r\n\"say \"\"hi\"\"\",back\\slash,\"cr\ronly\"\r\n"
       "\r\n"
       "Name,Code\r\n>>>\r\n"
       "\r\n[A\\A1]\r\nn1,\"c,1\"\r\n"},
      // One structure only: A1 has fields of its own and is left out.
      {"same structure only",
       "out.csv",
       ",",
       TExportScope::kEntireDatabase,
       false,
       true,
       true,
       Current::kRoot,
       {},
       "Root one,a;b,\"x\r\ny\"\r\n"
       "\r\n[A]\r\n\"say \"\"hi\"\"\",back\\slash,\"cr\ronly\"\r\n"
       "\r\n[B]\r\nb1,,\r\n"},
      // By rows: every row of the list, no folder lines; the record of A1 lacks the fields.
      {"current folder only, Tab",
       "out.TXT",
       "tab",
       TExportScope::kCurrentFolder,
       true,
       true,
       false,
       Current::kRoot,
       {},
       "Title\tLogin\tNote\r\n>>>\r\n"
       "Root one\ta;b\tx\\r\\ny\r\n"
       "\"say \"\"hi\"\"\"\tback\\\\slash\tcr\\ronly\r\n"
       "\t\t\r\n"
       "b1\t\t\r\n"},
      // Selected rows only, whatever the scope shows.
      {"selected rows",
       "out.csv",
       "|",
       TExportScope::kEntireDatabase,
       true,
       true,
       false,
       Current::kRoot,
       {3, 0, 2},
       "Title|Login|Note\r\n>>>\r\n"
       "b1||\r\n"
       "Root one|a;b|\"x\r\ny\"\r\n"
       "||\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPwdFolder* current = c.current == Current::kA ? world_->a : world_->base.get();
    // Lists the records of the subfolders too, in the order Root one, A, A1, B. The selection {3,
    // 0, 2} therefore means b1, Root one and n1, and is written in that order, not sorted by row.
    // n1 has none of the root's fields, so its line holds delimiters only.
    world_->ShowRecords(*world_->base, true);
    TExportOptions options;
    options.FileName = File(c.file);
    options.Delimiter = c.delimiter;
    options.Scope = c.scope;
    options.ColumnTitles = c.titles;
    options.FolderNames = c.folder_names;
    options.SameStructureOnly = c.same_structure;
    // Every option is stored anew for each case, since a successful export also stores the
    // dialog's settings and they would carry over.
    Store(options);
    // A single selected row leaves the box unticked: the test ticks it for a selection.
    const int result = Run(ListOf(current, c.selected), [&](TExportDialog& d) {
      if (c.selected.empty()) return;
      // Click toggles, so a box that is already ticked must be left alone.
      if (!d.SelectedOnlyCheck->Checked()) d.SelectedOnlyCheck->Click();
      // With selected records only, the scope no longer has a say and its list is disabled.
      EXPECT_FALSE(d.ScopeList->Enabled());
    });
    EXPECT_EQ(result, gui::kModalOk);
    EXPECT_EQ(ReadFile(File(c.file)), c.expected);
  }
}

TEST_F(ExportDialogTest, TheDialogReadsAndStoresItsSettings) {
  TExportOptions stored;
  stored.FileName = File("stored.txt");
  stored.Delimiter = "Tab";
  stored.ColumnTitles = false;
  stored.FolderNames = true;
  stored.SameStructureOnly = true;
  stored.Scope = TExportScope::kCurrentFolderAndChildren;
  Store(stored);
  world_->ShowRecords(*world_->a, false);
  std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->a));
  EXPECT_EQ(d->FileEdit->Text(), stored.FileName);
  EXPECT_EQ(d->DelimiterBox->Text(), "Tab");
  EXPECT_FALSE(d->ColumnTitlesCheck->Checked());
  // The index in the list matches the stored number of the scope: 2 is the current folder and its
  // children.
  EXPECT_EQ(d->ScopeList->CurrentIndex(), 2);
  EXPECT_EQ(d->StartFolder, world_->a);
  // Nothing selected in the list: "Selected records only" is not offered.
  EXPECT_FALSE(d->SelectedOnlyCheck->Enabled());
  d->FileEdit->SetText(File("new.csv"));
  d->DelimiterBox->SetText(";");
  // The export stores what the controls hold now, so the file name and delimiter read back below
  // are the new ones while the rest stays as loaded.
  ExportRecords(*d);
  ASSERT_EQ(d->Form->ModalResult(), gui::kModalOk);
  SettingsGroup settings(false);
  SettingsStore& s = AppSettings();
  // The values are read by their raw key names, so that a renamed key, which would lose settings
  // already stored, fails here.
  EXPECT_EQ(s.ReadString(kExportSection, "FileName", ""), File("new.csv"));
  EXPECT_EQ(s.ReadString(kExportSection, "Delimiter", ""), ";");
  EXPECT_EQ(s.ReadString(kExportSection, "ExpColNames", ""), "0");
  EXPECT_EQ(s.ReadString(kExportSection, "ExpFoldNames", ""), "1");
  EXPECT_EQ(s.ReadString(kExportSection, "SimilarFoldersOnly", ""), "1");
  // The test never set this option, so it is the default that comes back.
  EXPECT_EQ(s.ReadString(kExportSection, "ExportAllCols", ""), "1");
  EXPECT_EQ(s.ReadInteger(kExportSection, "Scope", -1), 2);
  // No set was changed by the user: none is stored.
  EXPECT_EQ(s.ReadInteger(kExportSection, "FolderCount", -1), 0);
}

TEST_F(ExportDialogTest, ChosenColumnsArePerStructureAndRemembered) {
  TExportOptions options;
  options.FileName = File("chosen.csv");
  options.AllColumns = false;
  Store(options);
  world_->ShowRecords(*world_->base, false);
  // An ASSERT that fails in here leaves only the lambda; the export in Run still goes on.
  auto choose = [](TExportDialog& d) {
    // Two structures to choose from: the root's and A1's.
    ASSERT_TRUE(d.Folders.List->Visible());
    // A and B have no entry because they share the root's fields. What is chosen for the root
    // therefore holds for their records too.
    ASSERT_EQ(d.Folders.List->Count(), 2);
    EXPECT_EQ(d.Folders.List->ItemText(0), "\\");
    EXPECT_EQ(d.Folders.List->ItemText(1), "\\A\\A1");
    // One list view serves all structures and is filled again when another folder is picked, so
    // the reference stays valid below.
    gui::ListView& list = *d.Editor->List;
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.CellText(2, 0), "Note");
    // Root: Login hidden, Note moved up to the top.
    list.SetChecked(1, false);
    // Each click on Up moves the current row by one, so two of them take Note from row 2 to row 0.
    // The order is then Note, Title, Login, with Login unticked and so not written.
    list.SetCurrentRow(2);
    list.SetSelected(2, true);
    d.Editor->UpButton->Click();
    d.Editor->UpButton->Click();
    // A1: Name hidden.
    d.Folders.List->SetCurrentIndex(1);
    // Picking the other folder must also keep the root's changes, which only show in the written
    // file.
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellText(0, 0), "Name");
    list.SetChecked(0, false);
  };
  ASSERT_EQ(Run(ListOf(world_->base.get()), choose), gui::kModalOk);
  // Columns follow the chosen order in the titles and in the records. The record of B has no note,
  // so its line starts with the delimiter.
  const std::string written =
      "Note,Title\r\n>>>\r\n"
      "\"x\r\ny\",Root one\r\n"
      "\"cr\ronly\",\"say \"\"hi\"\"\"\r\n"
      ",b1\r\n"
      "\r\n"
      "Code\r\n>>>\r\n"
      "\"c,1\"\r\n";
  EXPECT_EQ(ReadFile(File("chosen.csv")), written);
  {
    SettingsGroup settings(false);
    // One set for each structure that was changed.
    EXPECT_EQ(AppSettings().ReadInteger(kExportSection, "FolderCount", 0), 2);
  }
  // The next run finds the stored sets again and writes the same.
  ::unlink(File("chosen.csv").c_str());
  // No controls are worked this time, so the columns can only come from the settings. The file of
  // the first run was removed, so it cannot pass for the result of this one.
  ASSERT_EQ(Run(ListOf(world_->base.get())), gui::kModalOk);
  EXPECT_EQ(ReadFile(File("chosen.csv")), written);
}

TEST_F(ExportDialogTest, WhatTheUserMayNotSeeIsNotExported) {
  TPwdBase& base = *world_->base;
  // 103 is the field's id, by which the next line sets the value in the root's record.
  base.OwnFields()->AddNew("Secret", kDataTypeString, 103, kKindPassword);
  model_testing::SetText(*world_->r1, 103, "s3cret");
  TPwdBaseUser* viewer = base.Users().AddNew();
  viewer->SetName("viewer");
  viewer->SetRights("IU");
  // B is closed to the viewer, and so is the record of A.
  world_->b->SetInheritPermissions(false);
  // Inheritance is switched off and the folder's own list emptied, so no permission is left from
  // either source.
  world_->b->Permissions()->Clear();
  world_->ra->SetInheritPermissions(false);
  world_->ra->Permissions()->Clear();
  // The base acts for the viewer from here on, so the fields, values and permissions above are set
  // up before it.
  base.Login(viewer->Guid());
  world_->ShowRecords(base, false);
  TExportOptions options;
  options.FileName = File("rights.csv");
  options.FolderNames = true;
  Store(options);
  ASSERT_EQ(Run(ListOf(&base)), gui::kModalOk);
  // A password value is written as asterisks, under its normal title. Folder A keeps its line
  // although its only record is hidden, while B, closed as a whole, leaves no trace. A1 below A is
  // still exported.
  EXPECT_EQ(ReadFile(File("rights.csv")),
            "Title,Login,Note,Secret\r\n>>>\r\n"
            "Root one,a;b,\"x\r\ny\",******\r\n"
            "\r\n[A]\r\n"
            "\r\n"
            "Name,Code\r\n>>>\r\n"
            "\r\n[A\\A1]\r\nn1,\"c,1\"\r\n");
}

TEST_F(ExportDialogTest, TheExportIsLoggedFirstAndARefusalWritesNothing) {
  world_->base->SetLogUserActions(true);
  std::vector<int32_t> logged;
  // The handler returns this by reference, so the same dialog can first be refused and then
  // allowed.
  bool allow = false;
  EngineRunState().LogUserActionProc = [&](TPwdBase&, int32_t action, const TGuid*, int32_t,
                                           const TGuid*, const std::string*, const std::string&) {
    logged.push_back(action);
    return allow;
  };
  TExportOptions options;
  options.FileName = File("logged.csv");
  Store(options);
  world_->ShowRecords(*world_->base, false);
  std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->base.get()));
  // Changed before the refused attempt, so that settings stored too early would show in the check
  // below.
  d->DelimiterBox->SetText(";");
  ExportRecords(*d);
  // The handler is asked before the file is opened, so a refusal leaves nothing to remove.
  EXPECT_EQ(logged, std::vector<int32_t>{kLogActionExport});
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);
  EXPECT_FALSE(FileExists(File("logged.csv")));
  {
    SettingsGroup settings(false);
    // Still the delimiter that Store wrote, not the one typed into the dialog.
    EXPECT_EQ(AppSettings().ReadString(kExportSection, "Delimiter", ""), ",");
  }
  allow = true;
  ExportRecords(*d);
  // The second attempt is a new action and is logged again, not let through on the first entry.
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalOk);
  EXPECT_TRUE(FileExists(File("logged.csv")));
}

TEST_F(ExportDialogTest, FailuresKeepTheDialogOpenAndStoreNothing) {
  std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->base.get()));
  // No file name.
  d->FileEdit->SetText("");
  std::vector<std::string> messages;
  // Keeps the text of the message box, then closes it with Return. A box without a MsgText control
  // adds an empty string, so the number of messages still tells how many boxes came up.
  auto answer = [&messages](gui::Form& box) {
    gui::Control* text = box.FindChild("MsgText");
    messages.push_back(text != nullptr ? text->Text() : "");
    gui::PressKey(box, gui::key::kReturn);
  };
  // The answer is queued before the export because the message box is modal and ExportRecords does
  // not return until it is closed. Each answer serves one box, so it is queued again for every
  // failure.
  gui::QueueModalAnswer(answer);
  ExportRecords(*d);
  EXPECT_EQ(messages, std::vector<std::string>{"Please enter file name."});
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);
  // No delimiter: the fields would run together.
  d->FileEdit->SetText(File("joined.csv"));
  d->DelimiterBox->SetText("");
  gui::QueueModalAnswer(answer);
  ExportRecords(*d);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Please enter columns data delimiter.");
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);
  EXPECT_FALSE(FileExists(File("joined.csv")));
  // A valid delimiter again, so that only the missing folder can make the next attempt fail.
  d->DelimiterBox->SetText(",");
  // A folder that is not there: the error names the file, nothing is written and the settings
  // are not stored.
  const std::string target = File("missing/out.csv");
  d->FileEdit->SetText(target);
  gui::QueueModalAnswer(answer);
  ExportRecords(*d);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[2].find(target), std::string::npos) << messages[2];
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalNone);
  // The export does not create missing folders.
  EXPECT_FALSE(FileExists(File("missing")));
  SettingsGroup settings(false);
  // The fallback comes back, so none of the three failed attempts stored a file name.
  EXPECT_EQ(AppSettings().ReadString(kExportSection, "FileName", "none"), "none");
}

TEST_F(ExportDialogTest, TheFileIsReadableByItsOwnerOnlyWhateverItReplaces) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    fs::perms before;  // of a file that is there, none for a new one
    bool link;         // the file name is a symbolic link to it
  } cases[] = {
      {"new.csv", fs::perms::none, false},
      {"shared.csv", fs::perms(0644), false},
      {"group.txt", fs::perms(0664), false},
      {"linked.csv", fs::perms(0644), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name);
    std::string target = path;
    // For none the file is not made beforehand and the export has to create it.
    if (c.before != fs::perms::none) {
      if (c.link) {
        target = File(std::string("target-") + c.name);
        // The link is made before its target exists, which a symbolic link allows; the next write
        // creates the target.
        fs::create_symlink(target, path);
      }
      WriteFile(target, "old content");
      // Set explicitly, since the mode of a newly written file depends on the process's umask.
      fs::permissions(target, c.before);
    }
    std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->base.get()));
    d->FileEdit->SetText(path);
    ExportRecords(*d);
    ASSERT_EQ(d->Form->ModalResult(), gui::kModalOk);
    // The mode of an existing file is narrowed too: 0644 becomes 0600. For the linked case it is
    // the target that is checked.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
    // The link has to survive: the export writes to the file it points to rather than putting a
    // new file in its place.
    EXPECT_EQ(fs::is_symlink(path), c.link);
    EXPECT_NE(ReadFile(target).find("Root one"), std::string::npos);
  }
}

TEST_F(ExportDialogTest, BrowsingToAnotherKindOfFilePicksItsDelimiter) {
  std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->base.get()));
  d->FileEdit->SetText(File("a.csv"));
  // Neither of the delimiters that a change of file kind picks, so a replacement shows at once.
  d->DelimiterBox->SetText("|");
  struct Step {
    std::string chosen;
    const char* delimiter;
  };
  // Each step starts from the file name the one before left, so the order matters. c.txt changes
  // the kind and brings Tab; d.TXT keeps it, as case does not count; e.csv brings ";"; f.dat is
  // neither kind, so ";" stays.
  const Step steps[] = {
      {File("b.CSV"), "|"},  // same extension: the delimiter stays
      {File("c.txt"), "Tab"}, {File("d.TXT"), "Tab"},
      {File("e.csv"), ";"},   {File("f.dat"), ";"},  // other extensions leave it
  };
  std::string asked_folder, asked_name;
  // SetAnswerer hands back the answerer it replaces, which is kept for the end of the test. This
  // first one returns false, which stands for a cancelled dialog.
  auto previous = gui::FileDialog::SetAnswerer(
      [&](const gui::FileDialog& dialog, gui::FileDialogMode mode, std::string&) {
        EXPECT_EQ(mode, gui::FileDialogMode::kSave);
        EXPECT_EQ(dialog.title, "Export to file");
        asked_folder = dialog.initial_folder;
        asked_name = dialog.file_name;
        return false;
      });
  d->BrowseButton->Click();
  // The dialog opens where the current file name points, split into its folder and its name.
  EXPECT_EQ(asked_folder, root_);
  EXPECT_EQ(asked_name, "a.csv");
  EXPECT_EQ(d->FileEdit->Text(), File("a.csv"));  // cancelled
  for (const Step& step : steps) {
    SCOPED_TRACE(step.chosen);
    gui::FileDialog::SetAnswerer(
        [&](const gui::FileDialog&, gui::FileDialogMode, std::string& path) {
          path = step.chosen;
          return true;
        });
    d->BrowseButton->Click();
    EXPECT_EQ(d->FileEdit->Text(), step.chosen);
    EXPECT_EQ(d->DelimiterBox->Text(), step.delimiter);
  }
  // The last answerer refers to a step of the loop above, so it must not stay installed.
  gui::FileDialog::SetAnswerer(previous);
}

TEST_F(ExportDialogTest, TheFolderListAndEditorFollowTheChoices) {
  world_->ShowRecords(*world_->a, false);
  std::unique_ptr<TExportDialog> d = ShowExportDialog(nullptr, ListOf(world_->a, {0}));
  // One selected row: offered, not ticked.
  EXPECT_TRUE(d->SelectedOnlyCheck->Enabled());
  EXPECT_FALSE(d->SelectedOnlyCheck->Checked());
  // All columns: the editor is idle and empty.
  EXPECT_FALSE(d->Folders.List->Enabled());
  EXPECT_EQ(d->Editor->List->RowCount(), 0);
  EXPECT_TRUE(d->Folders.List->Visible());  // two structures below the database
  d->ChosenColumnsRadio->Click();
  EXPECT_TRUE(d->Folders.List->Enabled());
  // Picking the radio button fills the editor with the columns of the current structure: Title,
  // Login and Note.
  EXPECT_EQ(d->Editor->List->RowCount(), 3);
  Render(*d->Form, "export_dialog_chosen_columns");
  // The editor ends 16 pixels above the frame's bottom.
  EXPECT_EQ(d->EditorPanel->Bounds().bottom, d->Frame->ClientSize().height - 16);
  // Taken while the folder list is still visible above the editor, to compare with the layout
  // without it.
  const int full_top = d->EditorPanel->Top();
  d->SameStructureCheck->Click();
  // With one structure there is nothing to choose, so the folder list is hidden and the editor
  // moves up into its place.
  EXPECT_EQ(d->Folders.List->Count(), 1);
  EXPECT_FALSE(d->Folders.List->Visible());
  EXPECT_LT(d->EditorPanel->Top(), full_top);
  d->SameStructureCheck->Click();
  // Index 1 is the current folder alone, which has a single structure, so the list is hidden
  // again.
  d->ScopeList->SetCurrentIndex(1);
  EXPECT_EQ(d->StartFolder, world_->a);
  EXPECT_FALSE(d->Folders.List->Visible());
  d->ScopeList->SetCurrentIndex(0);
  // The entire database starts at its root, whichever folder is current.
  EXPECT_EQ(d->StartFolder, world_->base.get());
  d->SelectedOnlyCheck->Click();
  // The scope still says the entire database, but a selection belongs to the list's own folder, so
  // the columns are taken from there.
  EXPECT_EQ(d->StartFolder, world_->a);
  EXPECT_FALSE(d->ScopeList->Enabled());
  EXPECT_FALSE(d->FolderNamesCheck->Enabled());
  EXPECT_EQ(d->Folders.List->Count(), 1);
  d->AllColumnsRadio->Click();
  EXPECT_EQ(d->Editor->List->RowCount(), 0);
  // With the editor emptied, no column set may stay current, or later changes in the editor could
  // end up in it.
  EXPECT_EQ(d->Folders.CurrentList, nullptr);
  Render(*d->Form, "export_dialog");
}

}  // namespace
}  // namespace pelorin
