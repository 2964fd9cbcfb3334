// The reader of report template files: a ".rpt" file as hand-editing, damage or another
// version leaves it, loaded from a templates folder, saved back when it can be kept whole, and
// loaded again. Nothing may crash or hang, and a file that is saved must read back to the same
// numbers and column sets.
#include "reports/templates/report_template.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "crypto/exception.h"
#include "reports/templates/report_template_file.h"

namespace {

// A folder of its own for the run, removed at the end.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/pelorin-fuzz-rpt-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  {
    std::ofstream out(folder.path + "/Input.rpt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pelorin::TReportTemplatesList list(folder.path);
  pelorin::LoadReportTemplates(list);
  if (list.Count() != 1) std::abort();
  pelorin::TReportTemplate& item = *list.Items(0);
  try {
    pelorin::SaveReportTemplate(item);
  } catch (const pelorin::Exception&) {
    return 0;  // a file too large to be kept whole is left as it is
  }
  pelorin::TReportTemplatesList again(folder.path);
  pelorin::LoadReportTemplates(again);
  const pelorin::TReportTemplate& read = *again.Items(0);
  // Texts may lose a pair of enclosing quotes on the way (ini semantics); numbers may not change.
  if (read.FontSize != item.FontSize || read.FontCharset != item.FontCharset ||
      read.Orientation != item.Orientation || read.ReportType != item.ReportType ||
      read.Columns().Count() != item.Columns().Count()) {
    std::abort();
  }
  return 0;
}
