#pragma once

// What the other folders call of printing through report templates, export and import of text
// files, as the main window calls them. Operations are added here as their callers are built; each
// has a body that says the service is missing, so a fake needs to override only what its test uses.

#include <memory>

#include "gui/services/service_registry.h"

namespace pelorin::gui {

class Form;

// ---- Export and import of text files ----
// A dialog of the data exchange, built hidden: the caller runs its form modally and frees it.
class DataExchangeDialog {
 public:
  virtual ~DataExchangeDialog() = default;
  virtual Form& DialogForm() = 0;
};
// ---- end of export and import ----

class ReportServices {
 public:
  virtual ~ReportServices() = default;

  // ---- Export and import of text files ----
  // "Export records to file": its OK writes the file.
  virtual std::unique_ptr<DataExchangeDialog> ShowExportDialog(Form* /*parent*/) {
    RaiseServiceMissing("ShowExportDialog");
  }
  // "Import options": its OK imports into the current folder.
  virtual std::unique_ptr<DataExchangeDialog> ShowImportDialog(Form* /*parent*/) {
    RaiseServiceMissing("ShowImportDialog");
  }
  // Asks for the file to import and reads it into the import dialog; false when no file was
  // chosen (the dialog is then not shown).
  virtual bool SelectImportFile(DataExchangeDialog& /*import_dialog*/) {
    RaiseServiceMissing("SelectImportFile");
  }
  // ---- end of export and import ----
};

}  // namespace pelorin::gui
