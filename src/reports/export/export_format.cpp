#include "reports/export/export_format.h"

#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "editors/column_model.h"
#include "platform/text.h"

namespace pelorin {

namespace {

// The value as the file holds it before quoting.
void FileForm(std::string_view value, bool csv, std::string& out) {
  out.clear();
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (csv) {
      // CR LF becomes LF; a CR on its own stays.
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
      out += c;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

bool NeedsQuotes(std::string_view value, std::string_view delimiter) {
  if (!delimiter.empty() && value.find(delimiter) != std::string_view::npos) return true;
  return value.find_first_of("\"\n") != std::string_view::npos;
}

}  // namespace

std::string ExportDelimiter(std::string_view shown) {
  if (SameText(shown, kTabDelimiterWord)) return "\t";
  return std::string(shown);
}

bool IsCsvFileName(std::string_view file_name) {
  const size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  return dot != std::string_view::npos && SameText(base.substr(dot), ".csv");
}

TExportWriter::TExportWriter(TExportFormat format, TExportUserNamer user_namer)
    : format_(std::move(format)), user_namer_(std::move(user_namer)) {}

void TExportWriter::WriteExportField(std::string_view value, bool first) {
  if (!first) out_ += format_.delimiter;
  std::string_view form = value;
  bool quoted = false;
  if (NeedsNoChange(value, quoted)) {
    // One look decided it: most values are taken as they are.
    if (format_.delimiter.size() > 1 && value.find(format_.delimiter) != std::string_view::npos) {
      quoted = true;
    }
  } else {
    FileForm(value, format_.csv, value_);
    form = value_;
    quoted = NeedsQuotes(form, format_.delimiter);
  }
  if (!quoted) {
    out_ += form;
    return;
  }
  out_ += '"';
  for (size_t start = 0;;) {
    const size_t quote = form.find('"', start);
    if (quote == std::string_view::npos) {
      out_ += form.substr(start);
      break;
    }
    out_ += form.substr(start, quote + 1 - start);
    out_ += '"';
    start = quote + 1;
  }
  out_ += '"';
}

bool TExportWriter::NeedsNoChange(std::string_view value, bool& quoted) const {
  const bool csv = format_.csv;
  const char delimiter = format_.delimiter.size() == 1 ? format_.delimiter[0] : '\0';
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"' || (c == delimiter && delimiter != '\0')) {
      quoted = true;
    } else if (c == '\n') {
      if (!csv) return false;
      quoted = true;
    } else if (c == '\r') {
      if (!csv || (i + 1 < value.size() && value[i + 1] == '\n')) return false;
    } else if (c == '\\' && !csv) {
      return false;
    }
  }
  return true;
}

void TExportWriter::EndLine() { out_ += "\r\n"; }

void TExportWriter::WriteTitles(const std::vector<const TzqColumn*>& columns) {
  bool first = true;
  for (const TzqColumn* column : columns) {
    WriteExportField(column->Name, first);
    first = false;
  }
  EndLine();
  out_ += ">>>";
  EndLine();
}

void TExportWriter::WriteFolderLine(const TPwdFolder& folder) {
  std::string line = "[";
  line += folder.GetPath();
  line += ']';
  WriteExportField(line, true);
  EndLine();
}

void TExportWriter::WriteExportRecord(TPwdPassword& record,
                                      const std::vector<const TzqColumn*>& columns) {
  TPwdFieldsList* fields = record.GetFields();
  bool first = true;
  for (const TzqColumn* column : columns) {
    TPwdField* field = fields != nullptr ? fields->FindById(column->Id) : nullptr;
    WriteExportField(
        field != nullptr ? FieldTextWithUserName(record, *field, user_namer_) : std::string(),
        first);
    first = false;
  }
  EndLine();
}

}  // namespace pelorin
