// The manager "Report templates" and the template editor offscreen: new names, cancelling a
// new template, predefined templates, deleting, the refused names, the column sets of folder
// structures and of the change-log's fixed set, and the preview through the print dialog.
#include "reports/template_editor/template_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/services/report_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/interface_font.h"
#include "reports/template_editor/template_editor.h"
#include "reports/templates/report_template.h"
#include "reports/templates/report_template_file.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Stands in for the shell service and hands out the base a test chose. The slot ties this object
// to the shell entry of gui::Services(), so it has to live as long as the dialogs that ask for the
// current base. Tests declare it after the TPwdBase it points to, which makes it go first when the
// test ends.
class DatabaseShell : public gui::ShellServices {
 public:
  DatabaseShell() : slot_(gui::Services().shell, this) {}
  TPwdBase* CurrentDatabase() override { return database; }
  int32_t RecordListCharWidth() override { return 7; }
  // Not owned. Null until a test sets it, which is the state of a shell with no open base.
  TPwdBase* database = nullptr;

 private:
  gui::ServiceSlot<gui::ShellServices> slot_;
};

// A print dialog with or without a printer that remembers the template chosen for a preview.
class PreviewDialog : public gui::PrintDialog {
 public:
  // The form is made first because the check box is created on it. One check box serves all three
  // accessors below, since the tests here do not tell the options apart.
  explicit PreviewDialog(bool printer) : form_(gui::NewForm(nullptr, "Print")), printer_(printer) {
    check_ = gui::NewCheckBox(*form_, "");
  }
  gui::Form& DialogForm() override { return *form_; }
  gui::CheckBox& SelectedOnlyCheck() override { return *check_; }
  gui::CheckBox& CurrentFolderOnlyCheck() override { return *check_; }
  gui::CheckBox& NewPageCheck() override { return *check_; }
  gui::TReportTemplate* Template() override { return chosen_; }
  gui::TReportTemplate& TemplatePrototype() override { return *chosen_; }
  bool HasPrinter() override { return printer_; }
  void SetTemplate(gui::TReportTemplate* t) override { chosen_ = t; }
  void SetPrinterOrientation(uint8_t value) override { orientation = value; }
  // Starts at a value that is not kOrientationLandscape (written as 1 in template files), so the
  // preview test can pass only if SetPrinterOrientation was really called.
  uint8_t orientation = 9;

 private:
  std::unique_ptr<gui::Form> form_;
  gui::CheckBox* check_ = nullptr;
  bool printer_;
  gui::TReportTemplate* chosen_ = nullptr;
};

class PreviewReports : public gui::ReportServices {
 public:
  PreviewReports() : slot_(gui::Services().reports, this) {}
  // Copies the name and the title during the call instead of keeping the pointer: the preview test
  // finds the dialog's template null again right after the preview. The cast relies on the dialog
  // being given a pelorin TReportTemplate. A dialog without one is recorded as "(none)".
  void PrintReport(gui::PrintDialog& dialog, bool preview) override {
    auto* chosen = static_cast<TReportTemplate*>(dialog.Template());
    previews.push_back({preview, chosen != nullptr ? chosen->Name : "(none)",
                        chosen != nullptr ? chosen->Title : ""});
  }
  struct Preview {
    bool preview;
    std::string name;
    std::string title;
  };
  std::vector<Preview> previews;

 private:
  gui::ServiceSlot<gui::ReportServices> slot_;
};

// Shared set-up for the manager tests. A manager gets plain pointers to templates_ and dialog_,
// which the fixture owns. Managers are locals of the test body and so are gone before these
// members are destroyed.
class TemplateManagerTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    folder_ = root_ + "/Reports/Passwords";
    templates_ = std::make_unique<TReportTemplatesList>(folder_);
  }

  // Binary mode keeps line ends exactly as given. The temporary stream is closed at the end of the
  // statement, so the content is on disk before the next load reads it.
  void Write(const std::string& name, const std::string& content) {
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/" + name + ".rpt", std::ios::binary) << content;
  }
  // Looks at the disk and not at the list, so a test can check both sides separately.
  bool Stored(const std::string& name) const { return FileExists(folder_ + "/" + name + ".rpt"); }

  // Loads the folder before it builds the window. Files written and prototype columns set up by a
  // test therefore have to be in place before this call. The list and the print dialog are
  // assigned before FillTemplatesManager, which builds the rows from the list.
  std::unique_ptr<TReportTemplatesManager> Manager() {
    LoadReportTemplates(*templates_);
    auto m = ShowReportTemplatesManager(nullptr);
    m->Templates = templates_.get();
    m->PrintDialog = dialog_.get();
    FillTemplatesManager(*m);
    return m;
  }
  static std::vector<std::string> Rows(const TReportTemplatesManager& m) {
    std::vector<std::string> rows;
    for (int i = 0; i < m.TemplateList->Count(); ++i) rows.push_back(m.TemplateList->ItemText(i));
    return rows;
  }
  // Sets both the current row and its selection, then refreshes the buttons explicitly, because
  // the tests read Enabled() or click a button straight afterwards. A text that matches no row
  // leaves the selection as it was.
  static void SelectRow(TReportTemplatesManager& m, const std::string& text) {
    for (int i = 0; i < m.TemplateList->Count(); ++i) {
      if (m.TemplateList->ItemText(i) == text) {
        m.TemplateList->SetCurrentIndex(i);
        m.TemplateList->SetSelected(i, true);
      }
    }
    UpdateTemplatesManagerButtons(m);
  }
  static gui::Edit& NameEdit(gui::Form& form) {
    return *static_cast<gui::Edit*>(form.FindChild("NameEdit"));
  }
  // Answers the editor: `act` on its form, then OK or Cancel.
  static void AnswerEditor(std::function<void(gui::Form&)> act, const char* button = "OK") {
    // The answer must be queued before the click that opens the editor, because that click does
    // not return until the dialog is closed. A failed ASSERT inside ends only this lambda, not the
    // test, so results are checked again after the click.
    gui::QueueModalAnswer([act, button](gui::Form& form) {
      act(form);
      ASSERT_TRUE(gui::ClickButton(form, button));
    });
  }
  // Expects a message box with this text and closes it.
  static void AnswerMessage(std::string expected, std::string* seen = nullptr) {
    gui::QueueModalAnswer([expected, seen](gui::Form& box) {
      gui::Control* text = box.FindChild("MsgText");
      // A box without a "MsgText" control counts as an empty text, so a later check that the seen
      // text is not empty fails in that case too.
      const std::string shown = text != nullptr ? text->Text() : "";
      if (seen != nullptr) *seen = shown;
      // An empty expected text accepts any message. Callers use it where the wording comes from
      // the system or does not matter, and look at `seen` instead.
      if (!expected.empty()) {
        EXPECT_EQ(shown, expected);
      }
      gui::PressKey(box, gui::key::kReturn);
    });
  }

  std::string folder_;
  std::unique_ptr<TReportTemplatesList> templates_;
  std::unique_ptr<PreviewDialog> dialog_ = std::make_unique<PreviewDialog>(true);
};

TEST_F(TemplateManagerTest, NewTemplatesGetNumberedNamesAndCancelLeavesNothing) {
  auto m = Manager();
  EXPECT_FALSE(m->EditButton->Enabled());
  EXPECT_FALSE(m->DeleteButton->Enabled());
  std::vector<std::string> captions;
  // Each editor is confirmed untouched, so the suggested name becomes the stored one and is taken
  // when the next round looks for a name.
  for (int i = 0; i < 3; ++i) {
    AnswerEditor([&captions](gui::Form& form) { captions.push_back(form.Text()); });
    ASSERT_TRUE(gui::ClickButton(*m->Form, "New..."));
  }
  EXPECT_EQ(captions,
            (std::vector<std::string>{"New report properties", "New report (2) properties",
                                      "New report (3) properties"}));
  EXPECT_EQ(Rows(*m), (std::vector<std::string>{"New report", "New report (2)", "New report (3)"}));
  // The row just added becomes the current one, which is why Edit and Delete are enabled below
  // without a SelectRow.
  EXPECT_EQ(m->TemplateList->CurrentIndex(), 2);
  EXPECT_TRUE(m->EditButton->Enabled());
  EXPECT_TRUE(m->DeleteButton->Enabled());
  for (const char* name : {"New report", "New report (2)", "New report (3)"}) {
    EXPECT_TRUE(Stored(name)) << name;
  }

  AnswerEditor([](gui::Form& form) { NameEdit(form).SetText("Never"); }, "Cancel");
  ASSERT_TRUE(gui::ClickButton(*m->Form, "New..."));
  EXPECT_EQ(templates_->Count(), 3);
  EXPECT_EQ(m->TemplateList->Count(), 3);
  // Neither the typed name nor the fourth suggested one may reach the disk: a new template is
  // stored on OK, not when the editor opens.
  EXPECT_FALSE(Stored("Never"));
  EXPECT_FALSE(Stored("New report (4)"));
}

TEST_F(TemplateManagerTest, NewTakesTheFirstFreeName) {
  // "New report (3)" stands where the count of names would lead; "new report (4)" differs from
  // a free name only in letter case.
  for (const char* name : {"New report", "New report (3)", "new report (4)"}) {
    Write(name, "[Parameters]\n");
  }
  auto m = Manager();
  std::vector<std::string> captions;
  for (int i = 0; i < 2; ++i) {
    AnswerEditor([&captions](gui::Form& form) { captions.push_back(form.Text()); });
    ASSERT_TRUE(gui::ClickButton(*m->Form, "New..."));
  }
  // The first click finds (2) free. The second passes (2) and (3), which are taken, and (4), which
  // is taken when letter case is ignored, and so ends at (5). With the three files written above
  // that makes five templates.
  EXPECT_EQ(captions,
            (std::vector<std::string>{"New report (2) properties", "New report (5) properties"}));
  EXPECT_TRUE(Stored("New report (2)"));
  EXPECT_TRUE(Stored("New report (5)"));
  EXPECT_EQ(templates_->Count(), 5);
}

TEST_F(TemplateManagerTest, EditingRenamesTheFileAndTheRow) {
  Write("Old", "[Parameters]\nTitle=Before\n");
  auto m = Manager();
  SelectRow(*m, "Old");
  AnswerEditor([](gui::Form& form) {
    EXPECT_EQ(form.Text(), "Old properties");
    EXPECT_EQ(static_cast<gui::Edit*>(form.FindChild("TitleEdit"))->Text(), "Before");
    NameEdit(form).SetText("Renamed");
    // The caption follows the name edit while the user types, before anything is stored.
    EXPECT_EQ(form.Text(), "Renamed properties");
    static_cast<gui::Edit*>(form.FindChild("TitleEdit"))->SetText("After");
  });
  // A double click edits the row.
  m->TemplateList->OnDoubleClick(*m->TemplateList);
  EXPECT_EQ(Rows(*m), std::vector<std::string>{"Renamed"});
  // A rename must leave one file, not two: the new file is written and the old one removed.
  EXPECT_FALSE(Stored("Old"));
  ASSERT_TRUE(Stored("Renamed"));
  EXPECT_NE(ReadFile(folder_ + "/Renamed.rpt").find("Title=After"), std::string::npos);
}

TEST_F(TemplateManagerTest, PredefinedTemplatesKeepTheirFileAndCannotBeDeleted) {
  // "#20" is a built-in title that reads as "List of records". The row shows this display name,
  // not the file name "List".
  Write("List", "[Parameters]\nPredefined=1\nDisplayName=#20\nTitle=#20\n");
  auto m = Manager();
  SelectRow(*m, "List of records");
  EXPECT_TRUE(m->EditButton->Enabled());
  EXPECT_FALSE(m->DeleteButton->Enabled());
  AnswerEditor([](gui::Form& form) {
    EXPECT_EQ(NameEdit(form).Text(), "List of records");
    NameEdit(form).SetText("All records");
  });
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
  EXPECT_EQ(Rows(*m), std::vector<std::string>{"All records"});
  // For a predefined template the edited name goes into DisplayName, while Name, and with it the
  // file name, stays "List".
  EXPECT_EQ(templates_->Items(0)->Name, "List");
  const std::string stored = ReadFile(folder_ + "/List.rpt");
  EXPECT_NE(stored.find("DisplayName=All records"), std::string::npos) << stored;
  // The title was not edited, yet it is written as its resolved text and no longer as "#20".
  EXPECT_NE(stored.find("Title=List of records"), std::string::npos) << stored;
  EXPECT_EQ(fs::directory_iterator(folder_) != fs::directory_iterator(), true);
  // Exactly one entry in the folder: no "All records.rpt" was made beside "List.rpt".
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(TemplateManagerTest, DeleteAsksFirst) {
  Write("Gone", "[Parameters]\n");
  auto m = Manager();
  SelectRow(*m, "Gone");
  gui::QueueModalAnswer([](gui::Form& box) {
    EXPECT_EQ(box.FindChild("MsgText")->Text(), "Do you want to delete Gone ?");
    // No is the default answer.
    gui::PressKey(box, gui::key::kReturn);
  });
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Delete"));
  EXPECT_TRUE(Stored("Gone"));
  EXPECT_EQ(m->TemplateList->Count(), 1);

  // The second round differs only in the answer, so the removal below is due to Yes and not to the
  // click on Delete.
  gui::QueueModalAnswer([](gui::Form& box) { ASSERT_TRUE(gui::ClickButton(box, "Yes")); });
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Delete"));
  EXPECT_FALSE(Stored("Gone"));
  EXPECT_EQ(m->TemplateList->Count(), 0);
  EXPECT_EQ(templates_->Count(), 0);
  EXPECT_FALSE(m->EditButton->Enabled());
}

TEST_F(TemplateManagerTest, RefusedNamesKeepTheEditorOpenOnTheName) {
  Write("Taken", "[Parameters]\n");
  Write("Mine", "[Parameters]\n");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "Please enter report template name."},
      {"a/b",
       "Report template name cannot contain the following characters:\n"
       "         / \\ : \" ? * > < | "},
      {"what?", ""},
      {"Taken", "Template with name 'Taken' already exists.\nPlease choose other name."},
  };
  auto m = Manager();
  SelectRow(*m, "Mine");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui::QueueModalAnswer([&c](gui::Form& form) {
      auto* pages = static_cast<gui::TabControl*>(form.FindChild("Pages"));
      // Leaves the General page first. Otherwise the check that a refusal brings the user back to
      // that page would pass without any page change.
      if (pages != nullptr) pages->SetCurrentIndex(kTemplatePageLayout);
      NameEdit(form).SetText(c.name);
      std::string seen;
      // Queued from inside the editor's own answer, because the message box opens on top of the
      // editor when OK is clicked. `seen` is filled before that click returns.
      AnswerMessage(c.message, &seen);
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
      EXPECT_NE(seen, "");
      EXPECT_TRUE(form.Visible());
      if (pages != nullptr) {
        EXPECT_EQ(pages->CurrentIndex(), kTemplatePageGeneral);
      }
      EXPECT_TRUE(NameEdit(form).Focused());
      ASSERT_TRUE(gui::ClickButton(form, "Cancel"));
    });
    ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
    // The list follows the order of the folder, which is the file system's, so "Mine" may stand at
    // either index.
    EXPECT_EQ(templates_->Items(0)->Name == "Mine" || templates_->Items(1)->Name == "Mine", true);
  }
  EXPECT_TRUE(Stored("Mine"));
  EXPECT_TRUE(Stored("Taken"));
}

TEST_F(TemplateManagerTest, ColumnSetsFollowTheFolderStructuresAndUntouchedOnesAreDropped) {
  TPwdBase base;
  base.SetPassword("templates");
  auto* servers =
      static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  servers->SetName("Servers");
  servers->Post();
  servers->CreateOwnFields(0);
  servers->OwnFields()->AddNew("Host", kDataTypeString, 200, kKindRegular);
  DatabaseShell shell;
  shell.database = &base;
  auto m = Manager();
  AnswerEditor([this](gui::Form& form) {
    auto& folders = *static_cast<gui::ComboBox*>(form.FindChild("FolderList"));
    ASSERT_TRUE(folders.Visible());
    // The root and "Servers", the one folder with fields of its own, each get an entry.
    ASSERT_EQ(folders.Count(), 2);
    EXPECT_EQ(folders.ItemText(0), "\\");
    EXPECT_EQ(folders.ItemText(1), "\\Servers");
    folders.SetCurrentIndex(1);
    auto& columns = *static_cast<gui::ListView*>(form.FindChild("ColumnsList"));
    ASSERT_GT(columns.RowCount(), 0);
    // The folder's own field comes after the other columns, so "Host" is looked for in the last
    // row.
    const int last = columns.RowCount() - 1;
    EXPECT_EQ(columns.CellText(last, 0), "Host");
    // Unchecking one column is what marks the set of "\Servers" as changed. The root's set is
    // shown but not touched.
    columns.SetChecked(last, false);
    Render(form, "template_editor_folders");
  });
  ASSERT_TRUE(gui::ClickButton(*m->Form, "New..."));
  ASSERT_EQ(templates_->Count(), 1);
  const TzqColListCollection& sets = templates_->Items(0)->Columns();
  // Of the two structures offered only the changed one is kept, both in memory and as
  // FolderCount=1 in the file. Without this each new template would carry column sets that nobody
  // had adjusted.
  ASSERT_EQ(sets.Count(), 1);
  const TzqColumnsList& kept = *sets.GetItem(0);
  const TzqColumn* host = kept.FindByName("Host");
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->Visible);
  EXPECT_NE(ReadFile(folder_ + "/New report.rpt").find("FolderCount=1"), std::string::npos);
}

TEST_F(TemplateManagerTest, AFixedSetShowsItsColumnsWithoutTheFolderList) {
  TPwdBase base;
  base.SetPassword("templates");
  DatabaseShell shell;
  shell.database = &base;
  Write("Log", "[Parameters]\nTitle=#10\n");
  // The prototype is prepared before Manager() loads the files, because loaded templates start as
  // copies of it and take over its fixed set.
  TzqColListCollection& prototype = templates_->Prototype().Columns();
  prototype.Flags = kColumnsCaptionsStored | kColumnsFixedSet;
  TzqColumnsList* set = prototype.Add();
  set->Flags = prototype.Flags;
  // Count() is read before the column is added, so the ids are 0, 1 and 2 and match the starting
  // positions.
  for (const char* name : {"Date", "User", "Action"}) set->AddField(name, set->Count(), 10);
  auto m = Manager();
  SelectRow(*m, "Log");
  AnswerEditor([](gui::Form& form) {
    EXPECT_FALSE(form.FindChild("FolderList")->Visible());
    auto& columns = *static_cast<gui::ListView*>(form.FindChild("ColumnsList"));
    ASSERT_EQ(columns.RowCount(), 3);
    EXPECT_EQ(columns.CellText(2, 0), "Action");
    columns.SetCurrentRow(2);
    // Moving row 2 up turns Date, User, Action into Date, Action, User, so "Action" is expected at
    // index 1 below.
    columns.SetSelected(2, true);
    ASSERT_TRUE(gui::ClickButton(form, "Up"));
  });
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
  const TzqColumnsList& stored = *templates_->Items(0)->Columns().GetItem(0);
  ASSERT_EQ(stored.Count(), 3);
  EXPECT_EQ(stored.GetItem(1)->Name, "Action");
  EXPECT_TRUE(stored.Modified);

  // Read back, the fixed set takes the stored order by id.
  TReportTemplatesList again(folder_);
  // The second list needs the same fixed set before it loads, since the file's columns are matched
  // by id to those of the prototype. "Action" has id 2 and comes back at index 1.
  again.Prototype().AssignValues(templates_->Prototype());
  LoadReportTemplates(again);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.Items(0)->Columns().GetItem(0)->GetItem(1)->Name, "Action");
}

TEST_F(TemplateManagerTest, PreviewShowsTheEditorsContentsInATemplateOfItsOwn) {
  PreviewReports reports;
  Write("Shown", "[Parameters]\nTitle=Stored title\n");
  auto m = Manager();
  SelectRow(*m, "Shown");
  AnswerEditor(
      [this](gui::Form& form) {
        static_cast<gui::Edit*>(form.FindChild("TitleEdit"))->SetText("Previewed title");
        ASSERT_TRUE(gui::ClickButton(form, "Landscape"));
        ASSERT_TRUE(gui::ClickButton(form, "Preview"));
        // The template made for the preview is taken out of the dialog again once the report is
        // done. PrintReport still saw it, as the recorded name and title show.
        EXPECT_EQ(dialog_->Template(), nullptr);
        EXPECT_EQ(dialog_->orientation, kOrientationLandscape);
      },
      "Cancel");
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
  ASSERT_EQ(reports.previews.size(), 1u);
  EXPECT_TRUE(reports.previews[0].preview);
  EXPECT_EQ(reports.previews[0].name, "Shown");
  EXPECT_EQ(reports.previews[0].title, "Previewed title");
  // The stored template is unchanged by a preview and a Cancel.
  EXPECT_EQ(templates_->Items(0)->Title, "Stored title");
  EXPECT_EQ(templates_->Items(0)->Orientation, kOrientationPortrait);

  // Without a printer there is no preview.
  dialog_ = std::make_unique<PreviewDialog>(false);
  // The manager holds a plain pointer, and the assignment above destroyed the dialog it pointed
  // to. It must get the new one before the editor is opened again.
  m->PrintDialog = dialog_.get();
  AnswerEditor([](gui::Form& form) { EXPECT_FALSE(gui::ClickButton(form, "Preview")); }, "Cancel");
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
  // Still one preview, the one made with a printer.
  EXPECT_EQ(reports.previews.size(), 1u);
}

TEST_F(TemplateManagerTest, Screenshots) {
  Write("List", "[Parameters]\nPredefined=1\nDisplayName=#20\nTitle=#20\n");
  Write("Cards", "[Parameters]\nPredefined=1\nDisplayName=#30\nTitle=#21\nReportType=1\n");
  TPwdBase base;
  base.SetPassword("templates");
  DatabaseShell shell;
  shell.database = &base;
  // The scale is state shared by the whole process, so it is put back at the end for the tests
  // that follow.
  const double saved_x = InterfaceFontRunState().UiScaleX;
  const double saved_y = InterfaceFontRunState().UiScaleY;
  for (const double scale : {1.0, 1.5}) {
    InterfaceFontRunState().UiScaleX = scale;
    InterfaceFontRunState().UiScaleY = scale;
    const std::string suffix = scale == 1.0 ? "" : "_150";
    // Made after the scale is set, so the window is laid out at that scale. The manager ends with
    // each pass, before the next pass reloads the list it points to.
    auto m = Manager();
    SelectRow(*m, "Cards");
    // Two levels of dialogs: this answers the manager, and from inside it queues the answer for
    // the editor that its Edit button opens. Capturing by reference works because ShowModal
    // returns only after both have run.
    gui::QueueModalAnswer([&](gui::Form& form) {
      Render(form, "report_templates" + suffix);
      AnswerEditor(
          [&](gui::Form& editor) {
            Render(editor, "template_editor_general" + suffix);
            auto* pages = static_cast<gui::TabControl*>(editor.FindChild("Pages"));
            ASSERT_NE(pages, nullptr);
            pages->SetCurrentIndex(kTemplatePageLayout);
            Render(editor, "template_editor_layout" + suffix);
          },
          "Cancel");
      ASSERT_TRUE(gui::ClickButton(form, "Edit..."));
      ASSERT_TRUE(gui::ClickButton(form, "Close"));
    });
    EXPECT_EQ(m->Form->ShowModal(), gui::kModalCancel);
  }
  InterfaceFontRunState().UiScaleX = saved_x;
  InterfaceFontRunState().UiScaleY = saved_y;
}

TEST_F(TemplateManagerTest, ThePrintDialogOpensTheManagerOrTheEditorOfItsChoice) {
  Write("First", "[Parameters]\n");
  Write("Second", "[Parameters]\n");
  LoadReportTemplates(*templates_);
  // Looks the index up by name, because the order of loaded templates is the file system's.
  const int second = templates_->Items(0)->Name == "Second" ? 0 : 1;
  std::vector<std::string> seen;
  AnswerEditor([&seen](gui::Form& form) { seen.push_back(NameEdit(form).Text()); }, "Cancel");
  // With true the editor of the chosen template opens at once. With false, below, the manager
  // opens with that template as the current row.
  OpenTemplatesManager(*templates_, dialog_.get(), second, true, nullptr);
  gui::QueueModalAnswer([&seen](gui::Form& form) {
    auto& list = *static_cast<gui::ListBox*>(form.FindChild("TemplateList"));
    seen.push_back(list.ItemText(list.CurrentIndex()));
    ASSERT_TRUE(gui::ClickButton(form, "Close"));
  });
  OpenTemplatesManager(*templates_, dialog_.get(), second, false, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"Second", "Second"}));
  EXPECT_EQ(templates_->Count(), 2);
}

TEST_F(TemplateManagerTest, FileErrorsAreShownAndLeaveTheListAsItWas) {
  Write("Mine", "[Parameters]\nTitle=Kept\n");
  Write("Stuck", "[Parameters]\n");
  auto m = Manager();
  // A save that fails: the template keeps its name and settings, the row its text.
  fs::create_directories(folder_ + "/Blocked.rpt/inside");
  SelectRow(*m, "Mine");
  std::string seen;
  AnswerEditor([](gui::Form& form) {
    NameEdit(form).SetText("Blocked");
    static_cast<gui::Edit*>(form.FindChild("TitleEdit"))->SetText("Changed");
  });
  // Queued second, as the box appears only after the editor has been confirmed. The wording comes
  // from the system, so only the file name in it is checked.
  AnswerMessage("", &seen);
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Edit..."));
  EXPECT_NE(seen.find("Blocked.rpt"), std::string::npos) << seen;
  const int mine = templates_->Items(0)->Name == "Mine" ? 0 : 1;
  ASSERT_EQ(templates_->Items(mine)->Name, "Mine");
  EXPECT_EQ(templates_->Items(mine)->Title, "Kept");
  // LoadedName names the file the template belongs to. It must stay "Mine" after a failed save, or
  // a later rename would try to remove the wrong file.
  EXPECT_EQ(templates_->Items(mine)->LoadedName, "Mine");
  EXPECT_TRUE(Stored("Mine"));
  std::vector<std::string> rows = Rows(*m);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Mine", "Stuck"}));

  // A deletion that fails: the row and the template stay.
  fs::remove(folder_ + "/Stuck.rpt");
  // The file is swapped for a folder with content, which cannot be deleted as a file. The name is
  // the same, so the row still leads to it.
  fs::create_directories(folder_ + "/Stuck.rpt/inside");
  SelectRow(*m, "Stuck");
  gui::QueueModalAnswer([](gui::Form& box) { ASSERT_TRUE(gui::ClickButton(box, "Yes")); });
  seen.clear();
  AnswerMessage("", &seen);
  ASSERT_TRUE(gui::ClickButton(*m->Form, "Delete"));
  EXPECT_NE(seen, "");
  EXPECT_EQ(m->TemplateList->Count(), 2);
  // The file is deleted first and the template only after that succeeded, so list and rows still
  // agree with each other.
  EXPECT_EQ(templates_->Count(), 2);
}

}  // namespace
}  // namespace pelorin
