// Printing a small database through the main window's "Print..." with the real print dialog,
// driver and record walker to the PDF file printer: the pages that reach the file, and the
// template that the dialog chooses for the records' report folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "database/support/model_test_support.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/printing/printer.h"
#include "gui/services/service_registry.h"
#include "reports/report_services_impl.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/folder_contents.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"
#include "shell/printing/print_command.h"
#include "shell/program/app_globals.h"
#include "support/pdf_pages.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using model_testing::AddFolder;
using model_testing::AddRecord;

constexpr int32_t kTitle = 0;

class PrintToPdfTest : public testing::MainFormTest {
 protected:
  void InstallHandlers(MainFormHandlers& handlers) override {
    handlers.TreeSelectionChange = [](TMainForm& mf) {
      ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0);
    };
    AssignCommands(handlers);
  }
  void SetUp() override {
    MainFormTest::SetUp();
    SetReportsFolder(root_ + "/reports/");
    fs::create_directories(root_ + "/reports/Passwords");
    slot_ =
        std::make_unique<gui::ServiceSlot<gui::ReportServices>>(gui::Services().reports, &reports_);
    gui::Printer& printer = gui::AppPrinter();
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    pdf_path_ = root_ + "/records.pdf";
    printer.SetPdfFileName(pdf_path_);
    db_ = &AddOpenDatabase("Alpha");
  }
  void TearDown() override {
    gui::ClearModalAnswers();
    gui::FreeAppPrinter();
    slot_.reset();
    SetReportsFolder("");
    MainFormTest::TearDown();
  }

  void WriteTemplate(const std::string& name, const std::string& display_name) {
    std::ofstream(root_ + "/reports/Passwords/" + name + ".rpt")
        << "[Parameters]\nReportType=0\nTitle=Records\nDisplayName=" << display_name
        << "\nOrientation=0\nFontName=Arial\nFontSize=8\nAlternateColors=1\n"
        << "\n[Folders]\nFolderCount=0\n";
  }

  void Show(TPwdFolder& folder) {
    ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {}));
    mf_->Ui().Tree->Select(FindTreeNode(*mf_->Ui().Tree, &folder));
  }

  // "Print..." with `answer` run on the dialog's form.
  void Print(const std::function<void(gui::Form&)>& answer) {
    gui::QueueModalAnswer(answer);
    RunCommand(*mf_, Command::kPrint);
  }
  static gui::ComboBox& ReportList(gui::Form& form) {
    return *static_cast<gui::ComboBox*>(form.FindChild("ReportList"));
  }

  int PdfPages() {
    std::ifstream in(pdf_path_, std::ios::binary);
    return pelorin::testing::PdfPageCount(
        {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }

  ReportServicesImpl reports_;
  std::unique_ptr<gui::ServiceSlot<gui::ReportServices>> slot_;
  TPwdBase* db_ = nullptr;
  std::string pdf_path_;
};

TEST_F(PrintToPdfTest, TheWholeDatabaseReachesThePdfFileOnePagePerRecordWhenAsked) {
  WriteTemplate("List", "List");
  AddRecord(*db_, {{kTitle, "root record"}});
  TPwdFolder* mail = AddFolder(*db_, "Mail");
  AddRecord(*mail, {{kTitle, "first mail"}});
  AddRecord(*mail, {{kTitle, "second mail"}});
  Show(*db_);
  Print([](gui::Form& form) {
    EXPECT_EQ(form.Text(), "Print");
    EXPECT_EQ(ReportList(form).Text(), "List");
    static_cast<gui::CheckBox*>(form.FindChild("NewPageCheck"))->SetChecked(true);
    ASSERT_TRUE(gui::ClickButton(form, "Print"));
    EXPECT_EQ(form.ModalResult(), gui::kModalOk);
  });
  EXPECT_EQ(PdfPages(), 3);
  // Without the option the three records share the first page.
  fs::remove(pdf_path_);
  Print([](gui::Form& form) { ASSERT_TRUE(gui::ClickButton(form, "Print")); });
  EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrintToPdfTest, AQuickPrintWithoutTemplatesSaysSoAndPrintsNothing) {
  AddRecord(*db_, {{kTitle, "root record"}});
  Show(*db_);
  gui::QueueModalAnswer([](gui::Form& box) {
    EXPECT_EQ(box.FindChild("MsgText")->Text(), "There are no report templates.");
    gui::PressKey(box, gui::key::kReturn);
  });
  RunCommand(*mf_, Command::kQuickPrint);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_FALSE(fs::exists(pdf_path_));
}

TEST_F(PrintToPdfTest, TheDialogChoosesTheTemplateLastUsedForRecords) {
  WriteTemplate("A", "Alpha list");
  WriteTemplate("B", "Beta list");
  AddRecord(*db_, {{kTitle, "root record"}});
  Show(*db_);
  Print([](gui::Form& form) {
    ReportList(form).SetCurrentIndex(ReportList(form).IndexOf("Beta list"));
    form.SetModalResult(gui::kModalCancel);
  });
  Print([](gui::Form& form) {
    EXPECT_EQ(ReportList(form).Text(), "Beta list");
    form.SetModalResult(gui::kModalCancel);
  });
}

}  // namespace
}  // namespace pelorin::shell
