#pragma once

#include <cstdint>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::gui {
class Control;
class PrintDialog;
class ReportForm;
class ReportServices;
class TReportTemplate;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TMainForm;

// Fills a report with the main window's records: the whole database folder by folder, each
// folder structure under a column header of its own, or, when "Print selected records only" or
// "Print current folder only" is ticked, the record list's rows (selected ones or all) under the
// columns of the selected folder. Each record becomes one band: a row of the list or a card.
class RecordPrintWalker {
 public:
  RecordPrintWalker(TMainForm& main_form, gui::ReportServices& reports);

  // The report's build: runs once per build (a preview may build again to print).
  void operator()(gui::PrintDialog& dialog, gui::ReportForm& form);

 private:
  struct Run;
  void WalkFolder(Run& run, TPwdFolder& folder) const;
  void LayOutColumns(Run& run, TPwdFolder& folder) const;
  void PrintFolderRecords(Run& run, TPwdFolder& folder, const TPwdFolder& owner) const;
  void PrintRecordCard(Run& run, TPwdPassword& record) const;

  TMainForm& main_form_;
  gui::ReportServices& reports_;
};

}  // namespace pelorin::shell
