// The "Print" dialog and the print driver offscreen, printing to the PDF file printer: the
// dialog's controls and buttons, the two refusals, the template remembered per folder, and the
// report's layout as a record walker of the test sees it (title, page header, column header
// repeated after a page break, margins, card and list cells).
#include "reports/print/print_dialog.h"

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
#include "database/users/pwd_users.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/printing/printer.h"
#include "gui/printing/report_page.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/print/print_driver.h"
#include "reports/report_services_impl.h"
#include "reports/templates/report_template.h"
#include "support/offscreen_test.h"
#include "support/pdf_pages.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// What the walker of a test saw of the report.
struct WalkerView {
  // Stays 0 when printing is refused before the walker runs. The view is not reset between dialogs
  // of one test, so the calls add up.
  int calls = 0;
  int start_y = 0;         // where the walker began on the first page
  int after_break_y = -1;  // where the first record after a forced page break began
  // In the unit of the report's Margins(), whereas top_margin_px below is in pixels and can be
  // compared with the CurY values.
  gui::Rect margins;
  int top_margin_px = 0;
  int header_height = 0;
  // 0 when the layout put no captions into the band.
  int column_header_height = 0;
};

class PrintDialogTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    templates_ = root_ + "/Passwords";
    fs::create_directories(templates_);
    gui::Printer& printer = gui::AppPrinter();
    // The PDF file printer is the last in the list, so no test here prints on paper.
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    pdf_path_ = root_ + "/print.pdf";
    printer.SetPdfFileName(pdf_path_);
  }
  void TearDown() override {
    // Freed so that the printer index, orientation and PDF name set by one test do not reach the
    // next.
    gui::FreeAppPrinter();
    OffscreenTest::TearDown();
  }

  // `extra` is written before the default entries, and the tests rely on the first entry of a name
  // being the one that counts: "Orientation=1" in front of the fixed "Orientation=0" gives a
  // landscape template. The file name and the display name are separate; the dialog lists the
  // latter.
  void WriteTemplate(const std::string& name, const std::string& display_name,
                     const std::string& extra = "") {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a dialog loads it.
    std::ofstream(templates_ + "/" + name + ".rpt")
        << "[Parameters]\n"
        << extra << "ReportType=0\nTitle=Records\nDisplayName=" << display_name
        << "\nOrientation=0\nFontName=Arial\nFontSize=8\nAlternateColors=1\n"
        << "\n[Folders]\nFolderCount=0\n";
  }

  // Reads the template folder once, while opening, so a test writes its templates before it calls
  // this.
  std::unique_ptr<TPrintDialog> Dialog() {
    auto d = ShowPrintDialog(nullptr);
    LoadPrintTemplates(*d, templates_);
    return d;
  }

  // A walker that lays out `columns` and prints `records` bands of it, noting what it sees.
  void UseWalker(TPrintDialog& d, int records) {
    // The handler keeps `this` and reads columns_ when it runs, so columns may be added up to the
    // call of PrintReport. `records` is copied because the handler outlives this function.
    d.OnPrintRecords = [this, records](gui::PrintDialog& dialog, gui::ReportForm& form) {
      // The callback gets the dialog and the form as their gui base types; the casts give back the
      // types the print driver works with.
      auto& f = static_cast<TReportForm&>(form);
      ++view_.calls;
      // Read before the columns are laid out, so it shows where the title left off and does not
      // include the column captions.
      view_.start_y = f.report.CurY();
      view_.margins = f.report.Margins();
      view_.top_margin_px = f.report.MarginsPx().top;
      LayoutReportColumns(static_cast<TPrintDialog&>(dialog), columns_, false);
      // The child count decides, not the height alone, so a layout without visible columns is
      // noted as 0.
      view_.column_header_height =
          f.ColumnHeaderBand->ChildCount() > 0 ? f.ColumnHeaderBand->Height() : 0;
      for (int i = 0; i < records; ++i) {
        // The walker makes the page breaks itself. The first record gets none, so three records
        // give three pages and not four.
        if (dialog.NewPageCheck().Checked() && i > 0) {
          f.report.NewPage();
          // Read before the next band is added: the headers repeated by NewPage are already
          // counted in. Only the first break is kept.
          if (view_.after_break_y < 0) view_.after_break_y = f.report.CurY();
        }
        f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
      }
      view_.header_height = f.HeaderBand->Height();
    };
  }

  // Read as binary so the PDF bytes arrive unchanged. A file that cannot be opened gives an empty
  // string.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Expects a message box with this text and closes it.
  static void AnswerMessage(const std::string& expected) {
    // Has to be called before the action that opens the box. `expected` is captured by value,
    // since the handler runs after this function has returned.
    gui::QueueModalAnswer([expected](gui::Form& box) {
      gui::Control* text = box.FindChild("MsgText");
      // A box without a "MsgText" control compares as an empty text, so it fails the check and is
      // still closed by the key below.
      EXPECT_EQ(text != nullptr ? text->Text() : "", expected);
      gui::PressKey(box, gui::key::kReturn);
    });
  }

  std::string templates_;
  std::string pdf_path_;
  TzqColumnsList columns_;
  WalkerView view_;
};

TEST_F(PrintDialogTest, DialogHasItsControlsAndEnablesPrintingWithATemplate) {
  // Opened without the Dialog() helper, so no templates are loaded and the empty state can be
  // checked first.
  auto d = ShowPrintDialog(nullptr);
  EXPECT_EQ(d->Form->Text(), "Print");
  EXPECT_EQ(d->Form->ClientSize().width, 405);
  EXPECT_EQ(d->PrinterList->ItemText(d->PrinterList->Count() - 1), "PDF file on FILE:");
  // The dialog takes over the printer that SetUp selected, the last one in the list.
  EXPECT_EQ(d->PrinterList->CurrentIndex(), gui::AppPrinter().PrinterIndex());
  EXPECT_EQ(d->SelectedOnly->Text(), "Print selected records only");
  EXPECT_EQ(d->NewPage->Text(), "Print each record on new page");
  EXPECT_EQ(d->CurrentFolderOnly->Text(), "Print current folder only");
  EXPECT_FALSE(d->SelectedOnly->Checked() || d->NewPage->Checked() ||
               d->CurrentFolderOnly->Checked());
  // Without templates only the printer's setup and the manager are offered.
  EXPECT_TRUE(d->PrinterSetupButton->Enabled());
  EXPECT_FALSE(d->PrintButton->Enabled());
  EXPECT_FALSE(d->PreviewButton->Enabled());
  EXPECT_FALSE(d->ReportSetupButton->Enabled());
  EXPECT_TRUE(d->ManageButton->Enabled());
  EXPECT_TRUE(d->HasPrinter());

  // A landscape template, so that the orientation check below cannot pass on a portrait default.
  WriteTemplate("List", "My list", "Orientation=1\n");
  LoadPrintTemplates(*d, templates_);
  ASSERT_EQ(d->ReportList->Count(), 1);
  EXPECT_EQ(d->ReportList->Text(), "My list");
  ASSERT_NE(d->Template(), nullptr);
  EXPECT_TRUE(d->PrintButton->Enabled());
  EXPECT_TRUE(d->PreviewButton->Enabled());
  EXPECT_TRUE(d->ReportSetupButton->Enabled());
  // Choosing a template turns the printer to its orientation.
  EXPECT_EQ(gui::AppPrinter().Orientation(), gui::PageOrientation::kLandscape);
  Render(*d->Form, "print_dialog");
}

TEST_F(PrintDialogTest, MissingPrinterOrTemplateStopsWithAMessage) {
  struct Case {
    bool templates;
    bool printers;
    const char* message;
  };
  // The case without templates has to come first: the file written for the second case stays in
  // the folder.
  for (const Case c : {Case{false, true, "There are no report templates."},
                       Case{true, false, "There are no printers installed."}}) {
    SCOPED_TRACE(c.message);
    if (c.templates) WriteTemplate("List", "List");
    auto d = Dialog();
    // An emptied list plays the part of a computer without printers.
    if (!c.printers) d->PrinterList->Clear();
    UseWalker(*d, 1);
    AnswerMessage(c.message);
    EXPECT_FALSE(PrintReport(*d, false));
    // A refusal comes before any work: the walker is not called and no PDF file is created.
    EXPECT_EQ(view_.calls, 0);
    EXPECT_FALSE(fs::exists(pdf_path_));
  }
}

TEST_F(PrintDialogTest, TheLastChosenTemplateOfAFolderIsChosenAgain) {
  WriteTemplate("A", "Alpha");
  WriteTemplate("B", "Beta");
  WriteTemplate("C", "Gamma");
  {
    auto d = Dialog();
    // Changing the list's selection is enough to set Chosen and to have the choice remembered;
    // nothing is printed. The block then closes this dialog before the next one looks the choice
    // up.
    d->ReportList->SetCurrentIndex(d->ReportList->IndexOf("Beta"));
    EXPECT_EQ(d->Chosen->DisplayName, "Beta");
  }
  {
    auto d = Dialog();
    EXPECT_EQ(d->ReportList->Text(), "Beta");
    ASSERT_NE(d->Chosen, nullptr);
    EXPECT_EQ(d->Chosen->DisplayName, "Beta");
    // A refill keeps the choice by its text.
    LoadPrintTemplates(*d, "");
    EXPECT_EQ(d->ReportList->Text(), "Beta");
  }
  // A template removed meanwhile falls back to the first one.
  fs::remove(templates_ + "/B.rpt");
  // The remembered "Beta" has no entry any more, so the first of the two remaining templates is
  // selected.
  auto d = Dialog();
  EXPECT_EQ(d->ReportList->CurrentIndex(), 0);
  EXPECT_NE(d->ReportList->Text(), "Beta");
  EXPECT_EQ(d->ReportList->Count(), 2);
}

TEST_F(PrintDialogTest, PrintsEachRecordOnANewPageWithTheHeadersRepeated) {
  WriteTemplate("List", "List");
  columns_.AddField("Title", 1, 10)->Visible = true;
  // A hidden column between two visible ones, which the layout has to pass over.
  columns_.AddField("Hidden", 2, 10)->Visible = false;
  columns_.AddField("Password", 3, 12)->Visible = true;
  auto d = Dialog();
  d->NewPage->SetChecked(true);
  UseWalker(*d, 3);
  bool asked = false;
  // go_on arrives as true, so a handler that leaves it alone lets the printing continue.
  d->OnBeforePrint = [&asked](bool& go_on) {
    asked = true;
    EXPECT_TRUE(go_on);
  };
  ASSERT_TRUE(PrintReport(*d, false));
  EXPECT_TRUE(asked);
  EXPECT_EQ(view_.calls, 1);
  // The title band stands between the page header and the records of the first page.
  EXPECT_GT(view_.start_y, view_.top_margin_px + view_.header_height);
  ASSERT_GT(view_.column_header_height, 0);
  // Later pages start with the page header and the column captions again.
  EXPECT_EQ(view_.after_break_y,
            view_.top_margin_px + view_.header_height + view_.column_header_height);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path_)), 3);
}

// The shell's current database, logged on as a user who is not its first one.
class CurrentDatabaseShell : public gui::ShellServices {
 public:
  // Puts this object into the shell slot of the global services, where the print code looks for
  // the current database. A test therefore keeps it alive for as long as it prints.
  CurrentDatabaseShell() : slot_(gui::Services().shell, this) {
    base_->SetPassword("print password");
    TPwdBaseUser* user = base_->Users().AddNew();
    // The confidential line on the page has to name this user, which shows that the logged-on user
    // is taken and not the first one.
    user->SetName("Ann Example-Longname");
    user->SetKind(kUserKindDatabaseUser);
    base_->Login(user->Guid());
  }
  // The pointer stays owned by this object and is valid only as long as it lives.
  TPwdBase* CurrentDatabase() override { return base_.get(); }

 private:
  std::unique_ptr<TPwdBase> base_ = std::make_unique<TPwdBase>();
  // Declared after base_, so it is built after the database and destroyed before it.
  gui::ServiceSlot<gui::ShellServices> slot_;
};

TEST_F(PrintDialogTest, EveryLabelThatSizesItselfPrintsItsWholeText) {
  WriteTemplate("List", "List");
  columns_.AddField("Title", 1, 10)->Visible = true;
  CurrentDatabaseShell shell;
  const std::string title =
      "A report title far longer than the four hundred pixels its band has at first, so long "
      "that even the whole width of the page cannot hold it on one line";
  auto d = Dialog();
  // Set on the loaded template after the dialog has chosen it, and before PrintReport lays out the
  // title band.
  d->Chosen->Title = title;
  std::vector<gui::DrawnText> texts;
  d->OnPrintRecords = [&](gui::PrintDialog& dialog, gui::ReportForm& form) {
    auto& f = static_cast<TReportForm&>(form);
    LayoutReportColumns(static_cast<TPrintDialog&>(dialog), columns_, false);
    f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
    // Read inside the callback, where the form is at hand. The page's own texts, the confidential
    // line and "Page 1", are already drawn at this point.
    texts = f.report.PageMetafile(0).DrawnTexts();
  };
  ASSERT_TRUE(PrintReport(*d, false));
  std::string title_lines;
  bool confidential = false;
  bool page = false;
  const gui::Size page_size = gui::AppPrinter().PrintableSizePixels();
  for (const gui::DrawnText& text : texts) {
    SCOPED_TRACE(text.text);
    // Nothing is cut by its cell or stands outside the page.
    EXPECT_EQ(text.visible, text.bounds);
    EXPECT_GE(text.bounds.left, 0);
    EXPECT_LE(text.bounds.right, page_size.width);
    // The space after the name makes sure that the name is printed to its end.
    if (text.text.starts_with("Confidential. Printed by: Ann Example-Longname ")) {
      confidential = true;
    } else if (text.text == "Page 1") {
      page = true;
    } else if (text.text != "Title") {
      // What is neither the confidential line, the page number nor the column caption is a line of
      // the wrapped title. Wrapping breaks at spaces, so joining the lines with one space must
      // give the title back word for word.
      title_lines += (title_lines.empty() ? "" : " ") + text.text;
    }
  }
  EXPECT_TRUE(confidential);
  EXPECT_TRUE(page);
  EXPECT_EQ(title_lines, title);
}

// A later column set that comes near the foot of a page prints its captions once, on the page
// its rows start: no caption stands alone at the foot of a page.
TEST_F(PrintDialogTest, ALaterColumnSetPrintsItsCaptionsOnceOnThePageItsRowsStart) {
  WriteTemplate("List", "List");
  struct Case {
    const char* what;
    // Fills the first page below the first set's captions, up to where the later set comes.
    std::function<void(TReportForm&)> fill_first_page;
  };
  const Case cases[] = {
      {"the later captions, with their gap, no longer fit",
       [](TReportForm& f) {
         // The 10 is the gap above a later set's captions. The loop ends as soon as less than the
         // captions and this gap is left.
         const int needed = f.ColumnHeaderBand->Height() + 10;
         while (f.report.RoomLeft() >= needed) f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
       }},
      {"the later captions, with their gap, still fit; their first row no longer does",
       [](TReportForm& f) {
         const int row = f.BodyBand().Height();
         const int captions = f.ColumnHeaderBand->Height() + 10;
         // Stops with room for the captions and at least one row, but less than two rows. With
         // captions of 30 and rows of 20 it stops below 70, for example at 60.
         while (f.report.RoomLeft() >= captions + 2 * row) {
           f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
         }
         f.FolderLabel->SetText("");
         // Uses the folder band as a filler that leaves the captions plus half a row. With 60
         // left, captions of 30 and a row of 20, the filler is 20 high and leaves 40: the captions
         // fit, but the 10 below them cannot hold a row.
         f.FolderBand->SetHeight(f.report.RoomLeft() - captions - row / 2);
         f.report.AddBand(*f.FolderBand, gui::kBandFullWidth);
         ASSERT_GE(f.report.RoomLeft(), captions);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TzqColumnsList first;
    first.AddField("Title", 1, 10)->Visible = true;
    // The captions differ from the field names and from each other, so each set can be counted in
    // the texts of a page.
    first.GetItem(0)->Caption = "First";
    TzqColumnsList second;
    second.AddField("Code", 2, 10)->Visible = true;
    second.GetItem(0)->Caption = "Second";
    auto d = Dialog();
    std::vector<std::vector<std::string>> pages;
    d->OnPrintRecords = [&](gui::PrintDialog& dialog, gui::ReportForm& form) {
      auto& f = static_cast<TReportForm&>(form);
      auto& print = static_cast<TPrintDialog&>(dialog);
      LayoutReportColumns(print, first, false);
      c.fill_first_page(f);
      // If the filling had already started a second page, the later set would not come near the
      // foot of the first one and the case would prove nothing.
      ASSERT_EQ(f.report.PageCount(), 1);
      // True is passed for a set that follows the rows of an earlier one; the first set on the
      // page gets false.
      LayoutReportColumns(print, second, true);
      f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
      // Read after the row was added, because the row decides on which page the captions belong.
      for (int i = 0; i < f.report.PageCount(); ++i) {
        pages.emplace_back();
        for (const gui::DrawnText& text : f.report.PageMetafile(i).DrawnTexts()) {
          pages.back().push_back(text.text);
        }
      }
    };
    ASSERT_TRUE(PrintReport(*d, false));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::count(pages[0].begin(), pages[0].end(), "Second"), 0);
    EXPECT_EQ(std::count(pages[1].begin(), pages[1].end(), "Second"), 1);
    // The new page belongs to the second set, so the first set's captions must not be repeated on
    // it.
    EXPECT_EQ(std::count(pages[1].begin(), pages[1].end(), "First"), 0);
    EXPECT_EQ(std::count(pages[1].begin(), pages[1].end(), "Page 2"), 1);
  }
}

TEST_F(PrintDialogTest, TheDefaultColumnsStayOnThePageInEveryLayout) {
  WriteTemplate("ListPortrait", "ListPortrait");
  WriteTemplate("ListLandscape", "ListLandscape", "Orientation=1\n");
  WriteTemplate("CardPortrait", "CardPortrait", "ReportType=1\n");
  WriteTemplate("CardLandscape", "CardLandscape", "ReportType=1\nOrientation=1\n");
  // The record list's columns of a new database, as the main window's walker hands them over:
  // widths in characters of the list's font.
  for (const TDbFieldDescRec& field : kDefaultFields) {
    // Turns the field's width into characters by whole division: 100 gives 16 + 1 = 17, and the
    // added one keeps a width of 0 from giving no column at all.
    TzqColumn* column = columns_.AddField(field.Name, field.Id, field.Width / 6 + 1);
    column->Caption = field.Name;
    column->Visible = true;
  }
  for (const char* layout : {"ListPortrait", "ListLandscape", "CardPortrait", "CardLandscape"}) {
    SCOPED_TRACE(layout);
    auto d = Dialog();
    // Chosen by name each time, since a new dialog starts with the template chosen last for this
    // folder.
    d->ReportList->SetCurrentIndex(d->ReportList->IndexOf(layout));
    SelectPrintTemplate(*d);
    std::vector<gui::DrawnText> texts;
    int right_edge = 0;
    d->OnPrintRecords = [&](gui::PrintDialog& dialog, gui::ReportForm& form) {
      auto& f = static_cast<TReportForm&>(form);
      LayoutReportColumns(static_cast<TPrintDialog&>(dialog), columns_, false);
      // Values as the walker fills them, each measured in its cell.
      int height = 0;
      for (size_t i = 0; i < f.Body->ChildCount(); ++i) {
        gui::Control& cell = *f.Body->Child(i);
        // The frame and the captions have tags below the base; a value cell's tag is the base plus
        // its field's id.
        if (cell.Tag() < gui::kValueCellTagBase) continue;
        cell.SetText("value " + std::to_string(cell.Tag()) + " in words");
        // Leaves 4 pixels free at either side, so the text is measured at the width it has inside
        // the cell.
        gui::Rect rect{4, 0, cell.Width() - 4, 0};
        // With the calc flag the text is only measured, not drawn; the returned height makes the
        // cell tall enough for its wrapped lines.
        cell.SetHeight(ReportServicesImpl().DrawWrappedText(
            cell.Font(), cell.Text(), rect, gui::kDrawCalcRect | gui::kDrawWordBreak));
        height = std::max(height, cell.Top() + cell.Height());
      }
      // The band ends 8 pixels below the lowest value cell. It is sized before AddBand, which
      // places it on the page.
      f.Body->SetHeight(height + 8);
      f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
      texts = f.report.PageMetafile(0).DrawnTexts();
      right_edge = f.report.PageSizePx().width - f.report.MarginsPx().right;
    };
    ASSERT_TRUE(PrintReport(*d, false));
    std::string words;
    for (const gui::DrawnText& text : texts) {
      SCOPED_TRACE(text.text);
      EXPECT_EQ(text.visible, text.bounds);
      EXPECT_LE(text.bounds.right, right_edge);
      // Texts are joined with a space in front of each, so a word can be found by " " + word
      // wherever a line was broken.
      words += " " + text.text;
    }
    words += " ";
    for (const TDbFieldDescRec& field : kDefaultFields) {
      // A caption is printed whole, on one line or wrapped at its spaces.
      std::string caption = field.Name;
      if (std::string(layout).starts_with("Card")) caption += ":";
      for (size_t at = 0;;) {
        const size_t space = caption.find(' ', at);
        // Takes one word at a time, as a wrapped caption is drawn as several texts: "User name:"
        // is looked up as "User" and then as "name:". For the last word `space` is npos and substr
        // stops at the end of the string.
        const std::string word = caption.substr(at, space - at);
        EXPECT_NE(words.find(" " + word), std::string::npos) << word;
        if (space == std::string::npos) break;
        at = space + 1;
      }
      EXPECT_NE(words.find(" value " + std::to_string(field.Id + gui::kValueCellTagBase)),
                std::string::npos)
          << field.Name;
    }
  }
}

TEST_F(PrintDialogTest, ABlankTitleAndNoVisibleColumnPrintNeitherBand) {
  WriteTemplate("List", "List");
  columns_.AddField("Hidden", 2, 10)->Visible = false;
  auto d = Dialog();
  // A title of spaces counts as blank and must print no title band.
  d->Chosen->Title = "   ";
  d->NewPage->SetChecked(true);
  UseWalker(*d, 2);
  ASSERT_TRUE(PrintReport(*d, false));
  // Nothing stands on the page yet when the walker starts: its first band brings the header.
  EXPECT_EQ(view_.start_y, view_.top_margin_px);
  EXPECT_EQ(view_.column_header_height, 0);
  // With no captions to repeat, a later page starts below the page header alone.
  EXPECT_EQ(view_.after_break_y, view_.top_margin_px + view_.header_height);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path_)), 2);
}

TEST_F(PrintDialogTest, TheWideMarginIsAtTheBottomInPortraitAndRightInLandscape) {
  WriteTemplate("Portrait", "Portrait");
  WriteTemplate("Landscape", "Landscape", "Orientation=1\n");
  struct Case {
    const char* name;
    // In the order left, top, right, bottom, so the wide 1700 is the fourth value in portrait and
    // the third in landscape.
    gui::Rect margins;
  };
  for (const Case c :
       {Case{"Portrait", {1000, 1000, 1000, 1700}}, Case{"Landscape", {1000, 1000, 1700, 1000}}}) {
    SCOPED_TRACE(c.name);
    auto d = Dialog();
    d->ReportList->SetCurrentIndex(d->ReportList->IndexOf(c.name));
    UseWalker(*d, 1);
    ASSERT_TRUE(PrintReport(*d, false));
    // The walker overwrites the margins on each run, so this compares those of the template just
    // chosen.
    EXPECT_EQ(view_.margins, c.margins);
  }
}

TEST_F(PrintDialogTest, CardAndListLayoutsTagTheirValueCells) {
  WriteTemplate("Card", "Card", "ReportType=1\n");
  columns_.AddField("Title", 1, 10)->Visible = true;
  columns_.AddField("Hidden", 2, 10)->Visible = false;
  columns_.AddField("Password", 3, 12)->Visible = true;
  columns_.GetItem(0)->Caption = "Title";
  // Items are counted with the hidden ones, so "Password" is item 2 although it is the second
  // column printed.
  columns_.GetItem(2)->Caption = "Password";
  auto d = Dialog();
  std::vector<std::string> card;
  std::vector<intptr_t> tags;
  int body_height = 0;
  d->OnPrintRecords = [&](gui::PrintDialog& dialog, gui::ReportForm& form) {
    auto& f = static_cast<TReportForm&>(form);
    LayoutReportColumns(static_cast<TPrintDialog&>(dialog), columns_, false);
    // Taken right after the layout, before any value could change the height.
    body_height = f.Body->Height();
    for (size_t i = 0; i < f.Body->ChildCount(); ++i) {
      gui::Control& cell = *f.Body->Child(i);
      card.push_back(cell.Text());
      tags.push_back(cell.Tag());
    }
    // In a card each value stands right of its 200-pixel caption.
    EXPECT_EQ(f.Body->Child(2)->Left(), 8 + 200);
    // A card has its captions beside the values in the body, so the column header band stays
    // empty.
    EXPECT_EQ(f.ColumnHeaderBand->ChildCount(), 0u);
    f.report.AddBand(f.BodyBand(), gui::kBandFullWidth);
  };
  ASSERT_TRUE(PrintReport(*d, false));
  // The frame, then caption and value per visible column.
  EXPECT_EQ(card, (std::vector<std::string>{"", "Title:", "", "Password:", ""}));
  // Value cells carry 100 plus the field's id: 101 for field 1 and 103 for field 3. The hidden
  // field 2 gets no cell, and the frame and captions keep tag 0.
  EXPECT_EQ(tags, (std::vector<intptr_t>{0, 0, 101, 0, 103}));
  EXPECT_GT(body_height, 2 * 8);
}

}  // namespace
}  // namespace pelorin
