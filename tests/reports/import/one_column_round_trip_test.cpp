// An export of one chosen column read back by the import: each value is a line of its own, so a
// value that looks like a folder line ("[x]") or the end of the titles (">>>") must still come
// back as the record it is, while the folder lines and titles of the export keep their meaning.
// (A value that looks like a folder line and also holds the delimiter or a double quote cannot
// be told from a folder line the export had to quote: the file format has no other mark.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/support/model_test_support.h"
#include "gui/columns/column_model.h"
#include "reports/export/export_text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_records.h"
#include "reports/import/import_table.h"

namespace pelorin {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;

constexpr int32_t kTitle = 100;

// "<folder path>|<title>" of every record below `folder`, depth first.
void Titles(TPwdFolder& folder, const std::string& path, std::vector<std::string>& out) {
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (item->IsFolder()) {
      auto& sub = static_cast<TPwdFolder&>(*item);
      Titles(sub, path + "\\" + sub.Name(), out);
    } else {
      out.push_back(path + "|" + model_testing::Text(static_cast<TPwdPassword&>(*item), kTitle));
    }
  }
}

std::unique_ptr<TPwdBase> NewBase() {
  RegisterDefaultCryptAlgorithms();
  SetUserFormatSettings(model_testing::TestFormat());
  std::unique_ptr<TPwdBase> base = model_testing::NewOpenBase();
  base->CreateOwnFields(0);
  base->OwnFields()->AddNew("Title", kDataTypeString, kTitle, kKindRegular);
  base->OwnFields()->AddNew("Note", kDataTypeString, 101, kKindRegular);
  return base;
}

TEST(OneColumnRoundTripTest, ValuesThatLookLikeFolderLinesOrTheTitlesEndComeBackAsRecords) {
  std::unique_ptr<TPwdBase> source = NewBase();
  for (const char* title : {"first", "[x]", ">>>", "[Mail\\Work]", "[a b]", "[x]\r\n[y]"}) {
    AddRecord(*source, {{kTitle, title}});
  }
  TPwdFolder* mail = AddFolder(*source, "Mail");
  AddRecord(*mail, {{kTitle, "[]"}});
  TPwdFolder* work = AddFolder(*mail, "Work, \"home\"");
  AddRecord(*work, {{kTitle, "[y]"}});
  AddRecord(*work, {{kTitle, ">>>"}});
  std::vector<std::string> want;
  Titles(*source, "", want);

  TzqColumnsList columns;
  columns.AddField("Title", kTitle, 10)->Visible = true;
  for (const bool csv : {true, false}) {
    for (const char* delimiter : {",", ";", "\t", "|"}) {
      for (const bool titles : {true, false}) {
        SCOPED_TRACE(std::string(csv ? "csv" : "txt") + " [" + delimiter + "]" +
                     (titles ? " with titles" : ""));
        TExportRequest request;
        request.format = {delimiter, csv};
        request.start = source.get();
        request.blocks = {{source.get(), &columns}};
        request.all_columns = false;
        request.column_titles = titles;
        request.folder_names = true;
        const WipingString text = BuildExportText(request);
        const TImportTable table = BuildImportTable(
            text, delimiter, csv ? TImportEscapes::kNone : TImportEscapes::kBackslash);
        std::unique_ptr<TPwdBase> target = NewBase();
        (void)ImportTableRows(*target, table, {"Title"}, titles ? 3 : 1);
        std::vector<std::string> got;
        Titles(*target, "", got);
        EXPECT_EQ(got, want) << text;
      }
    }
  }
}

}  // namespace
}  // namespace pelorin
