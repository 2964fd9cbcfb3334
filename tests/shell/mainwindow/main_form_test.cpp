// The main window as its construction leaves it: menus, actions and toolbar from the tables,
// the places where each action shows, the accelerators and the keys that edit fields keep.
#include "shell/mainwindow/main_form.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "gui/application/application.h"
#include "gui/application/timer.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/splitter.h"
#include "gui/controls/status_bar.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/tray_icon.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "gui/menus_keys/shortcut.h"
#include "gui/menus_keys/typed_keys.h"
#include "shell/commands/installed_handlers_scope.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_layout_tables.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Builds the main window on an emptied handler table and compares what construction made with the
// expected indexes, texts and links. CountCommands, called before Build, fills the command slots
// with counters, so that menu clicks, toolbar clicks and typed keys all show up as numbers in
// runs_. MainFormKeysTest adds a shown, active form with the focus in the tree. Tests of the
// program's own handlers install them before Build instead. The handler table is global, so
// TearDown destroys the window first and then closes the scope around the installed handlers.
class MainFormTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    installed_.emplace();
    Handlers() = MainFormHandlers{};
  }
  void TearDown() override {
    applet_.reset();
    installed_.reset();
    OffscreenTest::TearDown();
  }
  // The window comes back built but not shown. The reference is good until applet_ is reset, which
  // some tests do themselves to look at what remains afterwards.
  TMainForm& Build() {
    applet_ = std::make_unique<TApplet>();
    return *NewMainForm(*applet_);
  }
  // Counts the runs of every command.
  void CountCommands() {
    for (size_t i = 0; i < kCommandCount; ++i) {
      // The index is captured by value, since each counter must keep its own command after the
      // loop has ended. The map starts a command's count at 0 on its first run.
      Handlers().commands[i] = [this, i](TMainForm&) { ++runs_[static_cast<Command>(i)]; };
    }
  }
  // Indexing the map adds a missing entry as 0, so a command that never ran can be asked for like
  // any other.
  int Runs(Command c) { return runs_[c]; }

  std::unique_ptr<TApplet> applet_;
  std::map<Command, int> runs_;
  // The tests that install the program's handlers leave nothing of them to the next one.
  std::optional<testing::InstalledHandlersScope> installed_;
};

TEST_F(MainFormTest, BuildsTheWindowOnTheApplicationObjectAndSetsTheGlobal) {
  TMainForm& mf = Build();
  // The global link and the returned reference must be the same window; the end of this test
  // checks that the link is cleared when the applet goes.
  EXPECT_EQ(MainForm(), &mf);
  // The application object holds the window: its form stands for the application window.
  EXPECT_EQ(applet_->AppWindow(), mf.Ui().Form);
  EXPECT_EQ(mf.Ui().Form->ClientSize(), (gui::Size{574, 362}));
  EXPECT_EQ(mf.Ui().Form->MinSize(), (gui::Size{400, 350}));
  EXPECT_FALSE(mf.Ui().Form->Visible());
  // Hidden until a folder, a record or the settings say otherwise.
  EXPECT_FALSE(mf.Ui().RecordList->Visible());
  EXPECT_FALSE(mf.Ui().DescriptionPanel->Visible());
  EXPECT_FALSE(mf.Ui().DescriptionSplitter->Visible());
  EXPECT_FALSE(mf.Ui().StartupLink1->Visible());
  EXPECT_TRUE(mf.Ui().MainTimer->Enabled());
  EXPECT_TRUE(mf.Ui().WatchdogTimer->Enabled());
  EXPECT_FALSE(mf.Ui().ScrollTimer->Enabled());
  EXPECT_FALSE(mf.Ui().TrayIcon->Active());
  EXPECT_EQ(mf.Ui().TreePanel->Width(), 167);
  EXPECT_EQ(mf.Ui().TreeSplitter->MinBefore(), 50);
  EXPECT_EQ(mf.Ui().TreeSplitter->MinAfter(), 250);
  // Reset inside the test so that the link can be read after the window's end; the reset in
  // TearDown then finds nothing to destroy.
  applet_.reset();
  EXPECT_EQ(MainForm(), nullptr);
}

TEST_F(MainFormTest, MenusHaveTheirItemsInTemplateOrder) {
  TMainForm& mf = Build();
  // The counts take in separators and submenu entries, because one flat index runs through the
  // whole menu. In the main menu 33 is a submenu, 34 to 43 are its ten entries and 44 is back on
  // the outer level. A new item therefore shifts every later index, here and in the other tests
  // that click or query items by number.
  EXPECT_EQ(mf.Ui().MainMenu->Count(), 85);
  EXPECT_EQ(mf.Ui().TreeMenu->Count(), 14);
  EXPECT_EQ(mf.Ui().ListMenu->Count(), 37);
  EXPECT_EQ(mf.Ui().TrayMenu->Count(), 4);
  EXPECT_EQ(mf.Ui().CopyFieldMenu->Count(), 9);
  EXPECT_EQ(mf.Ui().ToolbarMenu->Count(), 2);
  EXPECT_EQ(mf.Ui().MainMenu->Kind(), gui::MenuKind::kMenuBar);
  EXPECT_EQ(mf.Ui().TreeMenu->Kind(), gui::MenuKind::kPopup);

  struct Row {
    int index;
    const char* caption;
    const char* shortcut;
  };
  const Row main_rows[] = {
      {0, "&Database", ""},
      {2, "&Open", "Ctrl+O"},
      {3, "&Close", "Ctrl+F4"},
      {5, "&Save", "Ctrl+S"},
      {8, "Print...", "Ctrl+P"},
      {16, "Import from file...", "Ctrl+I"},
      {17, "Export to file...", "Ctrl+E"},
      {19, "Refresh list", "F5"},
      {21, "Properties...", "Alt+Enter"},
      {23, "E&xit", ""},
      {24, "&Edit", ""},
      {30, "Rename", "F2"},
      {31, "Delete", "Del"},
      {33, "Extract file", ""},
      {45, "Cut", "Ctrl+X"},
      {46, "Copy", "Ctrl+C"},
      {47, "Paste", "Ctrl+V"},
      {48, "Undo", "Ctrl+Z"},
      {50, "Search...", "Ctrl+F"},
      {51, "Search again", "F3"},
      {62, "Clear clipboard", ""},
      {63, "&View", ""},
      {67, "Toolbar", ""},
      {68, "Small buttons", ""},
      {70, "&Tools", ""},
      {71, "Go to databases folder", ""},
      {73, "Quick install to removable device...", "F9"},
      {79, "&Help", ""},
      {84, "&About...", ""},
  };
  // An item without a shortcut must give an empty text, so the rows with "" check that no
  // accelerator has slipped in.
  for (const Row& row : main_rows) {
    EXPECT_EQ(mf.Ui().MainMenu->ItemCaption(row.index), row.caption) << row.index;
    EXPECT_EQ(gui::ShortcutText(mf.Ui().MainMenu->ItemShortcut(row.index)), row.shortcut)
        << row.index;
  }
  for (int separator : {4, 7, 10, 15, 18, 20, 22, 44, 49, 52, 75, 77, 81, 83}) {
    EXPECT_TRUE(mf.Ui().MainMenu->IsSeparator(separator)) << separator;
  }
  // Submenus: the attachment entries under "Extract file", the toolbar sizes under "Toolbar".
  EXPECT_TRUE(mf.Ui().MainMenu->IsSubmenu(33));
  // In the menu bar the entries under a heading have level 1 and those of a submenu level 2. A
  // popup has no heading, so its own items have level 0 and its submenu entries level 1.
  EXPECT_EQ(mf.Ui().MainMenu->Level(34), 2);
  EXPECT_EQ(mf.Ui().MainMenu->Level(43), 2);
  EXPECT_EQ(mf.Ui().MainMenu->Level(44), 1);
  EXPECT_TRUE(mf.Ui().MainMenu->IsSubmenu(67));
  EXPECT_EQ(mf.Ui().MainMenu->Level(69), 2);
  EXPECT_TRUE(mf.Ui().ListMenu->IsSubmenu(12));
  EXPECT_EQ(mf.Ui().ListMenu->Level(24), 1);
  EXPECT_EQ(mf.Ui().ListMenu->Level(25), 0);

  // Each popup item shows its action; the default items are the first open and edit.
  const std::pair<gui::Menu*, std::map<int, gui::Action*>> popups[] = {
      {mf.Ui().TreeMenu,
       {{0, mf.Ui().actOpen},
        {1, mf.Ui().actClose},
        {2, mf.Ui().actNewFolder},
        {3, mf.Ui().actRename},
        {4, mf.Ui().actDelete},
        {5, mf.Ui().actBackup},
        {7, mf.Ui().actCut},
        {8, mf.Ui().actCopy},
        {9, mf.Ui().actPaste},
        {11, mf.Ui().actActionLog},
        {12, mf.Ui().actCustomizeFields},
        {13, mf.Ui().actProperties}}},
      {mf.Ui().ListMenu,
       {{0, mf.Ui().actLocateRecord},
        {1, mf.Ui().actNewRecord},
        {2, mf.Ui().actCloneRecord},
        {3, mf.Ui().actEditRecord},
        {4, mf.Ui().actDelete},
        {6, mf.Ui().actCut},
        {7, mf.Ui().actCopy},
        {8, mf.Ui().actPaste},
        {10, mf.Ui().actPermissions},
        {11, mf.Ui().actActionLog},
        {12, mf.Ui().actExtractFile},
        {13, mf.Ui().actExtractFileN[0]},
        {22, mf.Ui().actExtractFileN[9]},
        {24, mf.Ui().actExtractAllFiles},
        {26, mf.Ui().actCopyField[0]},
        {34, mf.Ui().actCopyField[8]},
        {36, mf.Ui().actSetupColumns}}},
      {mf.Ui().CopyFieldMenu, {{0, mf.Ui().actCopyField[0]}, {8, mf.Ui().actCopyField[8]}}},
      {mf.Ui().ToolbarMenu, {{0, mf.Ui().actSmallButtons}, {1, mf.Ui().actLargeButtons}}},
  };
  // The pointers are compared, not the captions, because a shared action is what carries its state
  // to each place. For numbered runs the table names the two ends: in the list menu extract
  // entries 0 to 9 lie at 13 to 22, and copy entries 0 to 8 at 26 to 34.
  for (const auto& [menu, links] : popups) {
    for (const auto& [index, action] : links) {
      EXPECT_EQ(menu->LinkedAction(index), action) << index;
    }
  }
  EXPECT_EQ(mf.Ui().TreeMenu->DefaultItem(), 0);
  EXPECT_EQ(mf.Ui().ListMenu->DefaultItem(), 3);
  EXPECT_EQ(mf.Ui().TrayMenu->DefaultItem(), 0);
  // The main menu links the same numbered actions as the popups: its copy entries begin at 53, and
  // its tenth extract entry is 43.
  EXPECT_EQ(mf.Ui().MainMenu->LinkedAction(53), mf.Ui().actCopyField[0]);
  EXPECT_EQ(mf.Ui().MainMenu->LinkedAction(43), mf.Ui().actExtractFileN[9]);
}

TEST_F(MainFormTest, EveryActionOfTheTableExistsWithItsTextsAndVisibility) {
  TMainForm& mf = Build();
  // Adds up how many actions the table describes. A numbered row stands for several, so it adds
  // its whole count here but is left out of the text checks below, which need a single field.
  int made = 0;
  for (const ActionSpec& spec : ActionTable()) {
    made += spec.count;
    if (spec.numbered != NumberedActions::kNone) {
      continue;
    }
    // The table holds a pointer to a member of the Ui structure, which picks this window's action
    // for the row.
    gui::Action* action = mf.Ui().*spec.field;
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(action, nullptr) << spec.name;
    EXPECT_EQ(action->Caption(), spec.caption) << spec.name;
    EXPECT_EQ(action->Hint(), spec.hint) << spec.name;
    EXPECT_EQ(gui::ShortcutText(action->GetShortcut()), spec.shortcut) << spec.name;
    EXPECT_EQ(action->Visible(), !spec.hidden) << spec.name;
  }
  // The sum closes the gap left by the skipped rows: 49 + 9 + 10 = 68 actions have to be described
  // in the table, so one made outside it or missing from the window shows up.
  EXPECT_EQ(made, mf.Ui().Actions->Count() + mf.Ui().CopyFieldActions->Count() +
                      mf.Ui().AttachmentActions->Count());
  EXPECT_EQ(mf.Ui().Actions->Count(), 49);
  EXPECT_EQ(mf.Ui().CopyFieldActions->Count(), 9);
  EXPECT_EQ(mf.Ui().AttachmentActions->Count(), 10);
  // Hidden actions hide their items in every menu; the tray's first three items start hidden.
  EXPECT_FALSE(mf.Ui().MainMenu->ItemVisible(14));  // "Create debug copy..."
  EXPECT_FALSE(mf.Ui().MainMenu->ItemVisible(33));  // "Extract file"
  EXPECT_FALSE(mf.Ui().ListMenu->ItemVisible(10));  // "Permissions..."
  EXPECT_TRUE(mf.Ui().MainMenu->ItemVisible(31));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(mf.Ui().TrayMenu->ItemVisible(i)) << i;
  EXPECT_TRUE(mf.Ui().TrayMenu->ItemVisible(3));
}

TEST_F(MainFormTest, ActionStatesReachEveryPlaceAndClicksRunTheCommands) {
  CountCommands();
  TMainForm& mf = Build();
  // One change on the action must reach four places: item 31 of the main menu, item 4 of both
  // popups and button 8 of the toolbar.
  mf.Ui().actDelete->SetEnabled(false);
  EXPECT_FALSE(mf.Ui().MainMenu->ItemEnabled(31));
  EXPECT_FALSE(mf.Ui().ListMenu->ItemEnabled(4));
  EXPECT_FALSE(mf.Ui().TreeMenu->ItemEnabled(4));
  EXPECT_FALSE(mf.Ui().Toolbar->ButtonEnabled(8));
  EXPECT_FALSE(mf.Ui().TreeMenu->ClickItem(4));
  // The toolbar click gives no result to check, so the count of 0 is what shows that a disabled
  // button ran nothing.
  mf.Ui().Toolbar->ClickButton(8);
  EXPECT_EQ(Runs(Command::kDelete), 0);
  mf.Ui().actDelete->SetEnabled(true);
  EXPECT_TRUE(mf.Ui().TreeMenu->ClickItem(4));
  mf.Ui().Toolbar->ClickButton(8);
  EXPECT_TRUE(mf.Ui().MainMenu->ClickItem(31));
  // One run each from the tree menu, the toolbar and the main menu; the clicks made while the
  // action was disabled add none.
  EXPECT_EQ(Runs(Command::kDelete), 3);

  // Own handlers: the two "E&xit" items are separate entries.
  EXPECT_TRUE(mf.Ui().MainMenu->ClickItem(23));
  // The tray entry has a command of its own, so each of the two counters must stand at exactly 1
  // and not one of them at 2.
  EXPECT_TRUE(mf.Ui().TrayMenu->ClickItem(3));
  EXPECT_EQ(Runs(Command::kExit), 1);
  EXPECT_EQ(Runs(Command::kTrayExit), 1);
  for (auto [index, command] : {std::pair{71, Command::kExploreDatabases},
                                {80, Command::kHelpTopics},
                                {82, Command::kHomePage},
                                {84, Command::kAbout}}) {
    EXPECT_TRUE(mf.Ui().MainMenu->ClickItem(index));
    EXPECT_EQ(Runs(command), 1) << index;
  }
  // The toolbar: 13 buttons, the field-copy drop-down starts disabled.
  EXPECT_EQ(mf.Ui().Toolbar->ButtonCount(), 13);
  EXPECT_TRUE(mf.Ui().Toolbar->IsDropDown(kCopyFieldButton));
  EXPECT_FALSE(mf.Ui().Toolbar->ButtonEnabled(kCopyFieldButton));
  mf.Ui().Toolbar->ClickButton(0);
  EXPECT_EQ(Runs(Command::kSave), 1);
}

// The form shown and active, the keys typed as the desktop delivers them.
class MainFormKeysTest : public MainFormTest {
 protected:
  // The order matters: the counters go in before the window is built, the form is shown and made
  // active, and only then does the tree take the focus. Messages are processed after each of the
  // two steps, so that activation and focus have settled before a test types its first key.
  TMainForm& BuildShown() {
    CountCommands();
    TMainForm& mf = Build();
    node_ = mf.Ui().Tree->AddNode(nullptr, "Database");
    mf.Ui().Tree->Select(node_);
    mf.Ui().Form->Show();
    mf.Ui().Form->BringToFront();
    App().ProcessMessages();
    mf.Ui().Tree->SetFocus();
    App().ProcessMessages();
    return mf;
  }
  // Made by the tree of the current window, so it must not be used after the window has gone; the
  // label-editing test opens the editor on it.
  gui::TreeNode* node_ = nullptr;
};

TEST_F(MainFormKeysTest, MainMenuAcceleratorsWorkFromTheTree) {
  TMainForm& mf = BuildShown();
  ASSERT_TRUE(mf.Ui().Form->IsActive());
  const std::pair<gui::Shortcut, Command> keys[] = {
      {gui::ParseShortcut("Ctrl+O"), Command::kOpen},
      {gui::ParseShortcut("Alt+Enter"), Command::kProperties},
      {gui::ParseShortcut("Del"), Command::kDelete},
      {gui::ParseShortcut("F2"), Command::kRename},
      {gui::ParseShortcut("Ctrl+C"), Command::kCopy},
      {gui::ParseShortcut("F5"), Command::kRefresh},
  };
  for (const auto& [shortcut, command] : keys) {
    // Each shortcut in the list belongs to a different command, so each counter must stand at
    // exactly 1 after its key. A key handled twice would show as 2.
    gui::TypeKey(*mf.Ui().Tree, shortcut.key, shortcut.shift);
    EXPECT_EQ(Runs(command), 1) << gui::ShortcutText(shortcut);
  }
  // A disabled action takes no key; a hidden one neither.
  mf.Ui().actOpen->SetEnabled(false);
  // Ctrl+O again: the count stays at the 1 that the loop above left.
  gui::TypeKey(*mf.Ui().Tree, 'O', {false, true, false});
  EXPECT_EQ(Runs(Command::kOpen), 1);
  gui::TypeKey(*mf.Ui().Tree, gui::key::kF1 + 7, {});  // F8: "Logon as user..." has no menu item
  EXPECT_EQ(Runs(Command::kLogon), 0);
}

TEST_F(MainFormKeysTest, EditFieldsKeepTheirKeys) {
  TMainForm& mf = BuildShown();
  // Needed for the test to mean anything: in an inactive form the keys might run no command at
  // all, and the zero counts below would pass for the wrong reason.
  ASSERT_TRUE(mf.Ui().Form->IsActive());
  const gui::Shortcut edit_keys[] = {
      gui::ParseShortcut("Del"),    gui::ParseShortcut("F2"),     gui::ParseShortcut("Ctrl+C"),
      gui::ParseShortcut("Ctrl+V"), gui::ParseShortcut("Ctrl+X"), gui::ParseShortcut("Ctrl+Z"),
  };
  // The tree's label editor.
  mf.Ui().Tree->StartLabelEdit(node_);
  App().ProcessMessages();
  // The keys go to the tree itself while its label editor is open, the same control from which
  // Del, F2 and Ctrl+C run their commands when no label is being edited.
  for (const gui::Shortcut& k : edit_keys) {
    gui::TypeKey(*mf.Ui().Tree, k.key, k.shift);
  }
  // A read-only multi-line edit, and a single-line edit on the form.
  mf.Ui().DescriptionPanel->Show();
  mf.Ui().DescriptionText->SetText("Some description");
  // The form gets a plain edit of its own for this test, so that a writable field is covered
  // beside the description.
  gui::Edit* edit = gui::NewEdit(*mf.Ui().ListPanel, "abc");
  edit->SetBounds(10, 10, 100, 20);
  // The casts give both entries the one base type that the braced list needs.
  for (gui::Control* field :
       {static_cast<gui::Control*>(mf.Ui().DescriptionText), static_cast<gui::Control*>(edit)}) {
    field->SetFocus();
    App().ProcessMessages();
    // Without the focus in the field, the keys typed next would say nothing about how the field
    // treats them.
    ASSERT_TRUE(field->Focused());
    for (const gui::Shortcut& k : edit_keys) {
      gui::TypeKey(*field, k.key, k.shift);
    }
  }
  // The counts cover the label editor and both fields together, so one key let through in any of
  // the three makes its command fail here.
  for (Command c : {Command::kDelete, Command::kRename, Command::kCopy, Command::kPaste,
                    Command::kCut, Command::kUndo}) {
    EXPECT_EQ(Runs(c), 0) << static_cast<int>(c);
  }
  // The keys did their work in the edit: Ctrl+X cut the text, Ctrl+Z brought it back.
  EXPECT_EQ(edit->Text(), "abc");
  edit->SetFocus();
  // With the whole text selected, Del must empty the field. This shows that the key arrives in the
  // edit and is not merely kept from the menu.
  edit->SelectAll();
  gui::TypeKey(*edit, gui::key::kDelete);
  EXPECT_EQ(edit->Text(), "");
  // Keys that no edit needs still reach the menu from an edit field.
  gui::TypeKey(*edit, gui::key::kF1 + 4);  // F5
  // F5 has not been typed before in this test, so the 1 comes from the key sent to the edit.
  EXPECT_EQ(Runs(Command::kRefresh), 1);
}

TEST_F(MainFormTest, InstalledHandlersGiveTheWindowItsFirstLook) {
  // Installed before Build, because the caption, the status bar and the start-up link checked
  // below are there as soon as the window is built.
  InstallMainFormHandlers();
  TMainForm& mf = Build();
  EXPECT_EQ(mf.Ui().Form->Caption(), "Pelorin");
  ASSERT_NE(mf.Ui().StatusBar, nullptr);
  EXPECT_EQ(mf.Ui().StatusBar->FieldCount(), 2);
  EXPECT_EQ(mf.Ui().DescriptionLabel->Text(), " Description:");
  EXPECT_TRUE(mf.Ui().StartupLink1->Visible());
  EXPECT_FALSE(mf.Ui().actDebugCopy->Visible());
  // Commands without a body yet are shown disabled; the built ones follow their rules.
  Handlers().UpdateActions(mf);
  EXPECT_FALSE(mf.Ui().actBackup->Enabled());  // no database
  EXPECT_TRUE(mf.Ui().actOptions->Enabled());
  EXPECT_TRUE(mf.Ui().actPasswordGenerator->Enabled());
  EXPECT_FALSE(mf.Ui().actDelete->Enabled());       // nothing is selected
  EXPECT_FALSE(mf.Ui().MainMenu->ItemVisible(53));  // a field-copy entry without caption
  mf.Ui().Form->Show();
  // Messages are processed between showing and rendering, so that pending layout and paint work is
  // done when the picture is taken.
  App().ProcessMessages();
  Render(*mf.Ui().Form, "main_window");
}

TEST_F(MainFormTest, TheWorkspaceStateGoesWithTheWindow) {
  InstallMainFormHandlers();
  TMainForm& mf = Build();
  ASSERT_EQ(MainForm(), &mf);
  // The four workspace hooks are checked first: had they never been set, their absence after the
  // window's end would prove nothing.
  ASSERT_TRUE(mf.Workspace().UpdateTitle);
  ASSERT_TRUE(mf.Workspace().UpdateStatus);
  ASSERT_TRUE(mf.Workspace().SaveColumns);
  ASSERT_TRUE(mf.Workspace().CheckChanges);
  applet_.reset();
  // A later show of a folder (the title follows it) or a rescan finds no window, not a freed one.
  EXPECT_EQ(MainForm(), nullptr);
  // Called with no window left. Null in all three fields means that no database is still reported
  // as on view.
  const DatabasesShown shown = DatabasesOnView();
  EXPECT_EQ(shown.current, nullptr);
  EXPECT_EQ(shown.of_current_folder, nullptr);
  EXPECT_EQ(shown.of_listed_folder, nullptr);
}

}  // namespace
}  // namespace pelorin::shell
