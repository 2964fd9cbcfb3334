/*
 * Runs one print or preview of the dialog's chosen template. PrintReport makes the form, sets
 * paper and margins and hooks the report's events, through which BuildPrintReport lays out the
 * title and starts the record walker, and PrintPageHeader adds the top of a page.
 * LayoutReportColumns and PrintFolderHeader shape the bands for the records. They share the form
 * through the dialog's ReportForm, which is set just for the length of the run, so none of the
 * band functions may be called outside it.
 */
#include "reports/print/print_driver.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "gui/application/wait_cursor.h"
#include "gui/columns/column_model.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/printing/printer.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/text.h"
#include "reports/engine/report_cells.h"
#include "reports/print/column_fit.h"
#include "reports/print/print_dialog.h"
#include "reports/templates/report_template.h"

namespace pelorin {

namespace {

// Room around a line of text in a cell: the height of "Wy" plus this.
constexpr int kLineRoom = 4;
// The title band's width for a title that fits it.
constexpr int kTitleBandWidth = 400;
// The gap above a column header that follows an earlier column set.
constexpr int kColumnSetGap = 10;
// A card's frame stands this far inside the band and is this thick.
constexpr int kCardBorder = 5;
constexpr int kCardFrame = 2;
// Space around the fields of a card and the width of its captions.
constexpr int kCardPadding = 8;
constexpr int kCardCaptionWidth = 200;
constexpr int kCardFieldGap = 4;

int LineHeight(gui::Control& cell) { return cell.TextExtent("Wy").height + kLineRoom; }

TReportTemplate& ChosenTemplate(TPrintDialog& d) { return *d.Chosen; }

// The current date and time in the user's locale formats.
std::string NowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(AppClock().Now());
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  const size_t length = std::strftime(buffer, sizeof buffer, "%x %X", &local);
  return std::string(buffer, length);
}

}  // namespace

// Points become pixels by size * dpi / 72, cut to a whole number: at 96 dpi, 10 points give 960 /
// 72 = 13. The product is formed in 64 bits so that a large size cannot overflow.
int32_t TemplateCharHeight(const TReportTemplate& t) {
  return static_cast<int32_t>(static_cast<int64_t>(t.FontSize) * reports::kScreenDpi / 72);
}

gui::FontSpec TemplateFont(const TReportTemplate& t, int32_t height, bool bold) {
  gui::FontSpec font;
  font.name = t.FontName;
  font.height = height;
  font.bold = bold;
  return font;
}

std::string ConfidentialityLine() {
  std::string line = LoadResString("Confidential.");
  TPwdBase* database = nullptr;
  // Without a shell or a current database the line ends after its first part, as it does for the
  // first user.
  if (gui::ShellServices* shell = gui::Services().shell) database = shell->CurrentDatabase();
  if (database != nullptr && !database->IsFirstUser()) {
    line += " " + FormatText(LoadResString("Printed by: %s"), {database->UserName()});
    line += " " + NowText();
  }
  return line;
}

bool PrintReport(TPrintDialog& d, bool preview) {
  if (d.PrinterList->Count() == 0) {
    MsgBox(LoadResString("There are no printers installed."), MB_OK | MB_ICONERROR);
    return false;
  }
  // A template the editor previews need not be in the list.
  if (d.Chosen == nullptr) {
    MsgBox(LoadResString("There are no report templates."), MB_OK | MB_ICONERROR);
    return false;
  }
  std::unique_ptr<TReportForm> form;
  // Declared after the form, so it is destroyed before it: the dialog's pointer is null by the
  // time the form goes, also when an exception ends the run.
  struct ClearForm {
    TPrintDialog& dialog;
    ~ClearForm() { dialog.ReportForm = nullptr; }
  } clear{d};
  {
    BusyScope busy;
    form = NewReportForm(d.Form.get());
    d.ReportForm = form.get();
    reports::TReport& report = form->report;
    gui::Printer& printer = gui::AppPrinter();
    report.SetPrinter(&printer);
    const bool landscape = printer.Orientation() == gui::PageOrientation::kLandscape;
    gui::Size paper = printer.PrintableSizeMillimetres();
    // A zero side leaves the report's own paper size. In landscape the two sides change places:
    // 210 by 297 becomes 297 by 210.
    if (paper.width != 0 && paper.height != 0) {
      if (landscape) std::swap(paper.width, paper.height);
      report.SetPaperSize(paper.width, paper.height);
    }
    report.SetMargins(landscape
                          ? gui::Rect{kPrintMargin, kPrintMargin, kPrintWideMargin, kPrintMargin}
                          : gui::Rect{kPrintMargin, kPrintMargin, kPrintMargin, kPrintWideMargin});
    report.Title = GetDisplayName(*d.Chosen);
    // These handlers are for the run started below, while d.ReportForm points at this form;
    // BuildPrintReport and PrintPageHeader use that pointer without a null check.
    report.OnBuild = [&d](reports::TReport&) { BuildPrintReport(d); };
    report.OnNewPage = [&d](reports::TReport&) { PrintPageHeader(d); };
    report.OnBeforePrint = [&d](reports::TReport&, bool& go_on) {
      if (d.OnBeforePrint) d.OnBeforePrint(go_on);
    };
  }
  if (preview) {
    form->report.Preview();
  } else {
    form->report.Print();
  }
  return true;
}

void BuildPrintReport(TPrintDialog& d) {
  TReportTemplate& t = ChosenTemplate(d);
  TReportForm& f = *d.ReportForm;
  const int32_t h = TemplateCharHeight(t);
  if (!TrimAscii(t.Title).empty()) {
    // One and a half times the text height, cut towards zero: for h = 13, -39 / 2 gives -19.
    f.TitleLabel->SetFont(TemplateFont(t, -(h * 3) / 2, true));
    f.TitleLabel->SetText(t.Title);
    // The band is as wide as the title on one line (at least its first width), up to the room
    // between the margins, where a longer title wraps onto more lines.
    const gui::Size page = f.report.PageSizePx();
    const gui::Rect margins = f.report.MarginsPx();
    // The width of the band that is not text. With a title 600 pixels wide, a room of 10 and 700
    // between the margins, the band is 611 wide and the text is measured at 601, so it stays on
    // one line. At 900 pixels the band stops at 700 and the text wraps at 690.
    const int room = reports::TextRoom(*f.TitleLabel).width + 2 * f.TitleBand->Margin();
    // std::clamp needs a lower bound no greater than the upper one, which the max ensures on a
    // page narrower than the first width.
    const int widest = std::max(kTitleBandWidth, page.width - margins.left - margins.right);
    const int width =
        std::clamp(f.TitleLabel->TextExtent(t.Title).width + room + 1, kTitleBandWidth, widest);
    const int height = reports::MeasureCellText(*f.TitleLabel, t.Title, width - room) + kLineRoom;
    f.TitleBand->SetBounds(f.TitleBand->Left(), f.TitleBand->Top(), width, height);
    f.TitleLabel->SetBounds(f.TitleBand->Margin(), f.TitleBand->Margin(),
                            width - 2 * f.TitleBand->Margin(), height);
    f.report.AddBand(*f.TitleBand, gui::kBandCentred);
  }
  // Set up once per run, since PrintFolderHeader changes just the text. The font goes in before
  // the height is measured with it.
  gui::FontSpec folder_font = TemplateFont(t, -h, true);
  folder_font.underline = true;
  f.FolderLabel->SetFont(folder_font);
  f.FolderLabel->SetHeight(LineHeight(*f.FolderLabel));
  f.FolderBand->SetHeight(f.FolderLabel->Top() + f.FolderLabel->Height());
  if (d.OnPrintRecords) d.OnPrintRecords(d, f);
}

void PrintPageHeader(TPrintDialog& d) {
  TReportTemplate& t = ChosenTemplate(d);
  TReportForm& f = *d.ReportForm;
  gui::FontSpec font = TemplateFont(t, -TemplateCharHeight(t), false);
  font.italic = true;
  f.PageLabel->SetFont(font);
  f.PageLabel->SetText(
      FormatText(LoadResString("Page %d"), {std::to_string(f.report.PageCount())}));
  // Measured after SetFont, because LineHeight uses the cell's current font. The other label gets
  // the same font, so one height serves both and the band.
  const int height = LineHeight(*f.PageLabel);
  f.PageLabel->SetHeight(height);
  f.HeaderBand->SetHeight(height);
  f.InfoLabel->SetFont(font);
  f.InfoLabel->SetText(ConfidentialityLine());
  f.InfoLabel->SetHeight(height);
  f.InfoLabel->SetAutoSize(true);
  f.report.AddBand(*f.HeaderBand, gui::kBandFullWidth);
  // The captions of a list repeat on every later page (a set without a visible column has none).
  if (t.ReportType == gui::kReportTypeList && f.report.PageCount() > 1 &&
      f.ColumnHeaderBand->ChildCount() > 0) {
    f.report.AddBand(*f.ColumnHeaderBand, gui::kBandFullWidth);
  }
}

// Rebuilds the cells for one set of columns; the earlier cells are destroyed, so pointers to them
// must not be kept. Each visible column gets an empty value cell in the body band, tagged with its
// Id so that the cell can be found and filled. A list also gets a row of captions, which this call
// sends to the page; other report types get a card with caption and value side by side. The body
// band itself is not added here.
void LayoutReportColumns(TPrintDialog& d, const TzqColumnsList& columns, bool space_before) {
  TReportTemplate& t = ChosenTemplate(d);
  TReportForm& f = *d.ReportForm;
  f.Body->DestroyChildren();
  f.ColumnHeaderBand->DestroyChildren();
  const int32_t h = TemplateCharHeight(t);
  const gui::FontSpec bold = TemplateFont(t, -h, true);
  const gui::FontSpec plain = TemplateFont(t, -h, false);

  if (t.ReportType != gui::kReportTypeList) {
    f.Body->SetMargin(kCardBorder);
    gui::Label* frame = reports::NewLabelCell(*f.Body, "", reports::kBordersAll);
    frame->SetAutoSize(false);
    frame->SetAlign(gui::Align::kClient);
    frame->SetMargin(kCardFrame);
    const gui::Size page = f.report.PageSizePx();
    const gui::Rect margins = f.report.MarginsPx();
    int y = kCardPadding;
    for (int32_t i = 0; i < columns.Count(); ++i) {
      const TzqColumn& column = *columns.GetItem(i);
      if (!column.Visible) continue;
      gui::Label* caption = reports::NewLabelCell(*f.Body, column.Caption + ":", 0);
      caption->SetAutoSize(false);
      caption->SetFont(bold);
      caption->SetBounds(kCardPadding, y, kCardCaptionWidth, LineHeight(*caption));
      gui::Label* value = reports::NewLabelCell(*f.Body, "", 0);
      value->SetAutoSize(false);
      value->SetFont(plain);
      const int left = caption->Left() + caption->Width();
      value->SetBounds(left, y, page.width - margins.right - margins.left - left - kCardPadding,
                       caption->Height());
      value->SetTag(gui::kValueCellTagBase + column.Id);
      y += value->Height() + kCardFieldGap;
    }
    f.Body->SetHeight(y + kCardPadding);
    return;
  }

  // The captions, and what the columns would take at their widths in characters.
  const int y = space_before ? kColumnSetGap : 0;
  std::vector<const TzqColumn*> shown;
  std::vector<gui::Label*> headers;
  std::vector<int> natural;
  std::vector<int> least;
  for (int32_t i = 0; i < columns.Count(); ++i) {
    const TzqColumn& column = *columns.GetItem(i);
    if (!column.Visible) continue;
    gui::Label* header =
        reports::NewLabelCell(*f.ColumnHeaderBand, column.Caption, reports::kBordersAll);
    header->SetAutoSize(false);
    header->SetFont(bold);
    shown.push_back(&column);
    headers.push_back(header);
    // Both widths are measured with the bold caption font, so SetFont has to come first. The extra
    // pixel in the least width is slack, so that a caption at exactly that width stays on one
    // line.
    natural.push_back(header->TextExtent("0").width * column.WidthChars);
    least.push_back(header->TextExtent(column.Caption).width + reports::TextRoom(*header).width +
                    1);
  }
  // With no visible column both bands stay without cells; PrintPageHeader tests the child count
  // for this case.
  if (headers.empty()) return;
  // Columns wider than the page are narrowed onto it; a caption that no longer fits wraps.
  const gui::Size page = f.report.PageSizePx();
  const gui::Rect margins = f.report.MarginsPx();
  const std::vector<int> widths =
      FitColumnWidths(natural, least, page.width - margins.left - margins.right);
  int header_height = 0;
  // The tallest caption sets the height of the whole row, so that the frames line up. A caption is
  // measured at its final width less the cell's own room.
  for (size_t i = 0; i < headers.size(); ++i) {
    gui::Label& header = *headers[i];
    const int text_width = widths[i] - reports::TextRoom(header).width;
    if (widths[i] < least[i]) header.SetWordWrap(true);
    header_height = std::max(
        header_height, reports::MeasureCellText(header, header.Text(), text_width) + kLineRoom);
  }
  int x = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    gui::Label& header = *headers[i];
    header.SetBounds(x, y, widths[i], header_height);
    // Neighbours share a line: widths 100 and 80 start at 0 and 99, and the row ends at 179.
    x += widths[i] - 1;
    gui::Label* value = reports::NewWordWrapLabelCell(*f.Body, "", 0);
    value->SetAutoSize(false);
    value->SetFont(plain);
    value->SetBounds(header.Left(), 0, widths[i], LineHeight(header));
    value->SetTag(gui::kValueCellTagBase + shown[i]->Id);
  }
  f.ColumnHeaderBand->SetHeight(y + header_height);
  f.Body->SetHeight(LineHeight(*headers.back()));
  // Captions stay with their first row: when the two do not fit together, the captions start a
  // page and its header prints them, once (alone at the page's foot they would print twice).
  if (f.report.PageCount() > 0 &&
      f.ColumnHeaderBand->Height() + f.Body->Height() > f.report.RoomLeft()) {
    f.report.NewPage();
  } else {
    f.report.AddBand(*f.ColumnHeaderBand, gui::kBandFullWidth);
  }
}

void PrintFolderHeader(TPrintDialog& d, TPwdItem& item) {
  auto* folder = dynamic_cast<TPwdFolder*>(&item);
  // Items of other kinds, and folders with an empty path, print no heading.
  if (folder == nullptr) return;
  const std::string path = folder->GetPath();
  if (path.empty()) return;
  TReportForm& f = *d.ReportForm;
  f.FolderLabel->SetText(path + ":");
  f.report.AddBand(*f.FolderBand, gui::kBandFullWidth);
}

}  // namespace pelorin
