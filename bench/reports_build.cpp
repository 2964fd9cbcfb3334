// Building the printed list of 10,000 records (the ten default columns on A4 pages, as the main
// window's walker fills it: each value cell filled and measured, the band added to the report,
// the report freed) beside its peer in the same iteration: the lines the report prints, drawn
// with plain QPainter::drawText at their places on as many pages of the same kind. "ratio" is
// the report's build over the peer (target: at most 3).
#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "database/items/fields.h"
#include "gui/application/application.h"
#include "gui/columns/column_model.h"
#include "gui/controls/control.h"
#include "gui/controls/panel.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "gui/printing/printer.h"
#include "gui/printing/report_page.h"
#include "gui/services/report_services.h"
#include "reports/print/print_dialog.h"
#include "reports/print/print_driver.h"
#include "reports/report_services_impl.h"
#include "reports/templates/report_template.h"
#include "support/bench_support.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;

// The texts of record n, one per default field in field order.
std::vector<std::string> RecordTexts(int n) {
  const std::string s = std::to_string(n);
  return {"Account " + s,
          "user" + s + "@example.org",
          "acct-" + s,
          "https://service" + std::to_string(n % 97) + ".example.com/login",
          "pw-" + s + "-Xy7!q",
          "24/12/2024 19:26:00",
          "01/02/2023 08:15:00",
          n % 5 == 0 ? "31/12/2025" : "",
          n % 7 == 0 ? "A note of a few words\nand a second line" : "Short note",
          "Administrator"};
}

struct World {
  std::unique_ptr<TPrintDialog> dialog;
  TReportTemplate report_template;
  TzqColumnsList columns;
  std::vector<std::vector<std::string>> texts;
  ReportServicesImpl services;
  std::string pdf_folder;

  World() {
    gui::Printer& printer = gui::AppPrinter();
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    dialog = ShowPrintDialog(nullptr);
    dialog->Chosen = &report_template;
    report_template.Title = "List of records";
    for (const TDbFieldDescRec& field : kDefaultFields) {
      TzqColumn* column = columns.AddField(field.Name, field.Id, field.Width / 6 + 1);
      column->Caption = field.Name;
      column->Visible = true;
    }
    for (int n = 0; n < kRecords; ++n) texts.push_back(RecordTexts(n));
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// The walker of the main window, as far as the report sees it.
void FillRecords(World& w, TReportForm& f) {
  LayoutReportColumns(*w.dialog, w.columns, false);
  gui::Control& band = f.BodyBand();
  std::vector<gui::Control*> cells;
  for (size_t i = 0; i < band.ChildCount(); ++i) {
    if (band.Child(i)->Tag() >= gui::kValueCellTagBase) cells.push_back(band.Child(i));
  }
  bool alternate = false;
  for (const std::vector<std::string>& record : w.texts) {
    int row = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
      gui::Control& cell = *cells[c];
      cell.SetColor(alternate ? gui::kReportAlternateGrey : gui::kReportWhite);
      const std::string& text = record[c];
      cell.SetText(text);
      gui::Rect rect{4, 0, cell.Width() - 4, 0};
      const int height = w.services.DrawWrappedText(cell.Font(), text.empty() ? "Wy" : text, rect,
                                                    gui::kDrawCalcRect | gui::kDrawWordBreak);
      cell.SetHeight(height);
      row = std::max(row, height);
    }
    for (gui::Control* cell : cells) cell->SetHeight(row);
    band.SetHeight(row);
    f.report.AddBand(band, gui::kBandFullWidth);
    alternate = !alternate;
  }
}

// The report built as a print builds it and freed; its page count. With `lines`, the texts its
// pages print are noted there, page by page.
int BuildReport(World& w, std::vector<std::vector<gui::DrawnText>>* lines = nullptr) {
  const ReportServicesImpl::MeasuringScope measuring(w.services, *w.dialog);
  std::unique_ptr<TReportForm> form = NewReportForm(nullptr);
  TPrintDialog& d = *w.dialog;
  d.ReportForm = form.get();
  reports::TReport& report = form->report;
  report.SetPrinter(&gui::AppPrinter());
  report.SetPaperSize(210, 297);
  report.SetMargins(gui::Rect{kPrintMargin, kPrintMargin, kPrintMargin, kPrintWideMargin});
  report.OnNewPage = [&d](reports::TReport&) { PrintPageHeader(d); };
  d.OnPrintRecords = [&w](gui::PrintDialog&, gui::ReportForm& f) {
    FillRecords(w, static_cast<TReportForm&>(f));
  };
  BuildPrintReport(d);
  const int pages = report.PageCount();
  if (lines != nullptr) {
    for (int i = 0; i < pages; ++i) lines->push_back(report.PageMetafile(i).DrawnTexts());
  }
  d.ReportForm = nullptr;
  return pages;
}

// The same lines drawn with plain drawText in the values' font, page by page.
int DrawPlainly(const std::vector<std::vector<gui::DrawnText>>& lines, gui::Size page_size) {
  QFont font("Arial");
  font.setPixelSize(10);
  const QFontMetrics metrics(font);
  for (const std::vector<gui::DrawnText>& page_lines : lines) {
    gui::ReportPage page(page_size);
    QPainter& painter = page.GetCanvas().Native();
    painter.setFont(font);
    for (const gui::DrawnText& line : page_lines) {
      painter.drawText(line.bounds.left, line.bounds.top + metrics.ascent(),
                       QString::fromUtf8(line.text.data(), static_cast<int>(line.text.size())));
    }
  }
  return static_cast<int>(lines.size());
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_BuildListOfTenThousandRecords(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<std::vector<gui::DrawnText>> lines;
  const int pages = BuildReport(w, &lines);
  const gui::Size page_size{794, 1123};
  size_t printed = 0;
  for (const auto& page_lines : lines) printed += page_lines.size();
  std::vector<double> ours, peer;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(BuildReport(w));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(DrawPlainly(lines, page_size));
    const auto t2 = Clock::now();
    ours.push_back(Seconds(t1 - t0));
    peer.push_back(Seconds(t2 - t1));
  }
  const double o = bench::Median(ours), p = bench::Median(peer);
  state.counters["report_ms"] = o * 1000;
  state.counters["drawtext_ms"] = p * 1000;
  state.counters["ratio"] = bench::Ratio(o, p);
  state.counters["pages"] = pages;
  state.counters["lines"] = static_cast<double>(printed);
}
BENCHMARK(BM_BuildListOfTenThousandRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine line(argc, argv);
  if (!bench::StartOffscreenBenchmark(line, bench::Repetitions::kLibraryDefault)) return 1;
  gui::Application app;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gui::FreeAppPrinter();
  return 0;
}
