// Report templates in their ".rpt" files: the bytes written, the round trip, renaming and
// deleting, the folder listing, and damaged files.
#include "reports/templates/report_template_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "crypto/exception.h"
#include "gui/columns/column_model.h"
#include "platform/system/system_error.h"
#include "reports/templates/report_template.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Shared paths and helpers for templates on disk. SetUp only composes the folder's path. Write
// creates the folder, and tests that save without calling Write leave its creation to
// SaveReportTemplate.
class ReportTemplateFileTest : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    folder_ = root_ + "/Reports/Passwords";
  }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".rpt"; }
  // Binary mode matters here: several tests compare files byte for byte or depend on "\r\n"
  // staying as written.
  void Write(const std::string& name, const std::string& content) {
    fs::create_directories(folder_);
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }
  // The names of the folder's templates, sorted (the folder's own order is the file system's).
  static std::vector<std::string> Names(const TReportTemplatesList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};

// Visibility is set afterwards because AddField takes only the name, the id and the width in
// characters.
void AddColumn(TzqColumnsList& set, const std::string& name, int32_t id, int32_t chars,
               bool visible) {
  TzqColumn* column = set.AddField(name, id, chars);
  column->Visible = visible;
}

// The exact bytes expected for the template built in the first test. In a column line the name and
// caption come first, the third value is the id, the fifth the width in characters and the sixth
// the visibility: "Password|Password|3|0|12|0" is column 3, 12 characters wide and hidden. Folder
// sections count from 1, columns from 0.
constexpr char kStaffList[] =
    "[Parameters]\n"
    "Predefined=0\n"
    "ReportType=1\n"
    "Title=Staff list\n"
    "DisplayName=\n"
    "Orientation=1\n"
    "FontName=Arial\n"
    "FontSize=10\n"
    "FontCharset=1\n"
    "AlternateColors=0\n"
    "\n"
    "[Folders]\n"
    "FolderCount=2\n"
    "\n"
    "[Folders\\Folder1]\n"
    "ColCount=2\n"
    "Col0=Title|Title|1|0|20|1\n"
    "Col1=Password|Password|3|0|12|0\n"
    "\n"
    "[Folders\\Folder2]\n"
    "ColCount=1\n"
    "Col0=Server|Server|12|0|30|1\n";

TEST_F(ReportTemplateFileTest, SavesTheLayoutByteForByteAndReadsItBack) {
  TReportTemplatesList list(folder_);
  TReportTemplate* item = list.AddTemplate();
  SetTemplateName(*item, "Staff");
  // FontName, FontCharset and Predefined are left alone, so their lines in the file show the
  // defaults taken from the prototype.
  item->Title = "Staff list";
  item->ReportType = kReportTypeCard;
  item->Orientation = kOrientationLandscape;
  item->FontSize = 10;
  item->AlternateColors = false;
  TzqColumnsList* first = item->Columns().Add();
  AddColumn(*first, "Title", 1, 20, true);
  AddColumn(*first, "Password", 3, 12, false);
  AddColumn(*item->Columns().Add(), "Server", 12, 30, true);
  SaveReportTemplate(*item);
  EXPECT_EQ(ReadFile(PathOf("Staff")), kStaffList);
  // Saving records the name of the file just written. The next save compares against it to find
  // out whether the template was renamed.
  EXPECT_EQ(item->LoadedName, "Staff");

  TReportTemplatesList again(folder_);
  LoadReportTemplates(again);
  ASSERT_EQ(again.Count(), 1);
  const TReportTemplate& read = *again.Items(0);
  EXPECT_EQ(read.Name, "Staff");
  EXPECT_EQ(read.LoadedName, "Staff");
  EXPECT_EQ(read.Title, "Staff list");
  EXPECT_EQ(read.DisplayName, "");
  // An empty display name falls back to the template's own name.
  EXPECT_EQ(GetDisplayName(read), "Staff");
  EXPECT_EQ(read.ReportType, kReportTypeCard);
  EXPECT_EQ(read.Orientation, kOrientationLandscape);
  EXPECT_EQ(read.FontSize, 10);
  EXPECT_FALSE(read.AlternateColors);
  ASSERT_EQ(read.Columns().Count(), 2);
  const TzqColumnsList& set = *read.Columns().GetItem(0);
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetItem(1)->Name, "Password");
  EXPECT_EQ(set.GetItem(1)->WidthChars, 12);
  EXPECT_FALSE(set.GetItem(1)->Visible);
  EXPECT_FALSE(set.IsNew);
  // The set must not keep a pointer to the file's settings, which are needed only while loading.
  EXPECT_EQ(set.Ini, nullptr);

  // Saved again unchanged, the file keeps every byte.
  TReportTemplate& stored = *again.Items(0);
  SaveReportTemplate(stored);
  EXPECT_EQ(ReadFile(PathOf("Staff")), kStaffList);
}

TEST_F(ReportTemplateFileTest, MissingKeysKeepTheDefaultsAndUnknownLinesSurviveASave) {
  // Has a comment line, "\r\n" line ends and a key that templates do not use, to see what a save
  // does with content it does not understand.
  Write("Hand", "; made by hand\r\n[Parameters]\r\nTitle=#20\r\nExtra=kept\r\n");
  TReportTemplatesList list(folder_);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 1);
  TReportTemplate& item = *list.Items(0);
  EXPECT_EQ(item.Title, "List of records");
  EXPECT_EQ(item.FontName, "Arial");
  EXPECT_EQ(item.FontSize, 8);
  EXPECT_EQ(item.FontCharset, 1);
  EXPECT_EQ(item.Orientation, kOrientationPortrait);
  EXPECT_EQ(item.ReportType, gui::kReportTypeList);
  EXPECT_TRUE(item.AlternateColors);
  EXPECT_FALSE(item.Predefined);
  EXPECT_EQ(item.Columns().Count(), 0);
  SaveReportTemplate(item);
  const std::string saved = ReadFile(PathOf("Hand"));
  // The file's own line ends and lines stay; the title is written as its text.
  EXPECT_EQ(
      saved.rfind("; made by hand\r\n[Parameters]\r\nTitle=List of records\r\nExtra=kept\r\n", 0),
      0u)
      << saved;
  // Lines that the save adds take over the file's "\r\n" as well.
  EXPECT_NE(saved.find("FolderCount=0\r\n"), std::string::npos) << saved;
}

TEST_F(ReportTemplateFileTest, BuiltInTitles) {
  // A title is replaced only if it starts with "#" and a known number follows. Characters after
  // the digits are ignored, so "#10abc" reads as 10, and a plus sign is accepted. An unknown
  // number, a missing one or a leading space leaves the text as it is.
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      {"#10", "Action Log"},
      {"#20", "List of records"},
      {"#21", "My private data"},
      {"#30", "Cards"},
      {"#10abc", "Action Log"},
      {"#+20", "List of records"},
      {"#99", "#99"},
      {"#", "#"},
      {"#abc", "#abc"},
      {"20", "20"},
      {" #20", " #20"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveReportTitle(c.stored), c.shown) << c.stored;

  // Both the title and the display name are resolved when read.
  Write("Cards", "[Parameters]\nTitle=#21\nDisplayName=#30\nPredefined=1\n");
  TReportTemplatesList list(folder_);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Title, "My private data");
  EXPECT_EQ(GetDisplayName(*list.Items(0)), "Cards");
  EXPECT_TRUE(list.Items(0)->Predefined);
}

TEST_F(ReportTemplateFileTest, ListMakesTemplatesFromItsPrototype) {
  // The folder is kept with one closing slash whether or not it was given with one. An empty
  // folder stays empty, since a slash there would mean the root of the file system.
  for (const auto& [given, normal] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"", ""}}) {
    TReportTemplatesList list(given);
    EXPECT_EQ(list.Folder(), normal);
    list.SetFolder(given);
    EXPECT_EQ(list.Folder(), normal);
  }
  TReportTemplatesList list(folder_);
  const TReportTemplate& prototype = list.Prototype();
  // The prototype belongs to no list, so it has no folder either. That is why its file name below
  // is a bare ".rpt", while an unnamed template in the list gets the folder in front.
  EXPECT_EQ(prototype.Owner, nullptr);
  EXPECT_EQ(prototype.FontName, "Arial");
  EXPECT_EQ(prototype.FontSize, 8);
  EXPECT_EQ(prototype.FontCharset, 1);
  EXPECT_TRUE(prototype.AlternateColors);
  EXPECT_EQ(prototype.Columns().Flags, kColumnsCaptionsStored);

  list.Prototype().Title = "From the prototype";
  AddColumn(*list.Prototype().Columns().Add(), "When", 0, 15, true);
  TReportTemplate* item = list.AddTemplate();
  EXPECT_EQ(item->Owner, &list);
  // A new template is a copy of the prototype, columns included, but with the list as its owner.
  EXPECT_EQ(item->Title, "From the prototype");
  ASSERT_EQ(item->Columns().Count(), 1);
  EXPECT_EQ(item->Columns().GetItem(0)->GetItem(0)->Name, "When");
  EXPECT_EQ(GetTemplateFileName(*item), folder_ + "/.rpt");
  EXPECT_EQ(GetTemplateFileName(list.Prototype()), ".rpt");
  // Removes the template from the list, and the pointer must not be used afterwards.
  list.Free(item);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ReportTemplateFileTest, NamesAreUniqueWithLetterCaseCounting) {
  TReportTemplatesList list(folder_);
  TReportTemplate* first = list.AddTemplate();
  TReportTemplate* second = list.AddTemplate();
  SetTemplateName(*first, "Report");
  try {
    SetTemplateName(*second, "Report");
    ADD_FAILURE() << "a duplicate name was taken";
  } catch (const Exception& error) {
    // The two sentences are separated by "\r" here. The manager's message box shows the same text
    // with "\n".
    EXPECT_STREQ(error.what(),
                 "Template with name 'Report' already exists.\rPlease choose other name.");
  }
  // A refused name changes nothing: the template keeps the empty one it had.
  EXPECT_EQ(second->Name, "");
  // Names are compared exactly, so "report" is free beside "Report". On folders that ignore letter
  // case the clash is caught later, when saving.
  SetTemplateName(*second, "report");
  EXPECT_EQ(second->Name, "report");
  // A template may keep its own name.
  SetTemplateName(*first, "Report");
  EXPECT_EQ(first->Name, "Report");
}

TEST_F(ReportTemplateFileTest, RenamingWritesTheNewFileThenDeletesTheOld) {
  Write("Other", "[Parameters]\n");
  TReportTemplatesList list(folder_);
  TReportTemplate* fresh = list.AddTemplate();
  SetTemplateName(*fresh, "Old");
  SaveReportTemplate(*fresh);  // never stored before: nothing is deleted
  EXPECT_TRUE(FileExists(PathOf("Other")));
  EXPECT_TRUE(FileExists(PathOf("Old")));

  // Renaming only changes Name. The save writes the new file and then removes the one that
  // LoadedName still points to. In this order a failed write leaves the old file in place.
  SetTemplateName(*fresh, "New");
  SaveReportTemplate(*fresh);
  EXPECT_FALSE(FileExists(PathOf("Old")));
  EXPECT_TRUE(FileExists(PathOf("New")));
  EXPECT_EQ(fresh->LoadedName, "New");

  // The old file already gone counts as deleted.
  fs::remove(PathOf("New"));
  SetTemplateName(*fresh, "Newer");
  SaveReportTemplate(*fresh);
  EXPECT_EQ(fresh->LoadedName, "Newer");

  // An old file that cannot be deleted is reported once the new one is written; the template
  // still knows its old file.
  fs::create_directories(PathOf("Stuck"));
  std::ofstream(PathOf("Stuck") + "/inside") << "x";
  // Set by hand so that the save takes "Stuck" for the old file. A folder with content stands
  // there, which cannot be deleted as a file.
  fresh->LoadedName = "Stuck";
  EXPECT_THROW(SaveReportTemplate(*fresh), SystemError);
  EXPECT_TRUE(FileExists(PathOf("Newer")));
  // LoadedName moves on only after the old file is gone, so that the leftover is not forgotten.
  EXPECT_EQ(fresh->LoadedName, "Stuck");
}

TEST_F(ReportTemplateFileTest, ANewNameForTheSameFileKeepsTheFile) {
  // On a folder that ignores letter case "Staff" and "STAFF" name one file; a link to the old
  // file stands for that here.
  Write("Staff", kStaffList);
  TReportTemplatesList list(folder_);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 1);
  TReportTemplate& item = *list.Items(0);
  // Made after loading, otherwise the link would be listed as a template of its own.
  fs::create_symlink(PathOf("Staff"), PathOf("STAFF"));
  SetTemplateName(item, "STAFF");
  item.Title = "Renamed";
  SaveReportTemplate(item);
  EXPECT_EQ(item.LoadedName, "STAFF");
  // Deleting "Staff" as the old name would destroy the content just written, because both names
  // lead to the same file. The save has to notice this and skip the deletion.
  ASSERT_TRUE(FileExists(PathOf("Staff")));
  EXPECT_NE(ReadFile(PathOf("STAFF")).find("Title=Renamed"), std::string::npos);
}

TEST_F(ReportTemplateFileTest, ANameThatLeadsToAnotherTemplatesFileIsRefused) {
  // On a folder that ignores letter case "STAFF" names the file of "Staff"; a link stands for
  // that here. Neither a renamed template nor a new one may take that file.
  Write("Staff", kStaffList);
  Write("Other", "[Parameters]\nTitle=Other\n");
  TReportTemplatesList list(folder_);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 2);
  fs::create_symlink(PathOf("Staff"), PathOf("STAFF"));
  TReportTemplate& other = *(list.Items(0)->Name == "Other" ? list.Items(0) : list.Items(1));
  // Accepted here, because names are compared with letter case. The refusal comes from
  // SaveReportTemplate, which finds that the path leads to the file of another template.
  SetTemplateName(other, "STAFF");
  try {
    SaveReportTemplate(other);
    ADD_FAILURE() << "saved over another template's file";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()),
              "Template with name 'STAFF' already exists.\rPlease choose other name.");
  }
  EXPECT_EQ(ReadFile(PathOf("Staff")), kStaffList);
  EXPECT_TRUE(FileExists(PathOf("Other")));
  EXPECT_EQ(other.LoadedName, "Other");
  other.Name = "Other";  // as the manager takes a refused name back

  TReportTemplate& made = *list.AddTemplate();
  SetTemplateName(made, "STAFF");
  // A new template has no old file, so the check cannot depend on a rename.
  EXPECT_THROW(SaveReportTemplate(made), Exception);
  EXPECT_EQ(ReadFile(PathOf("Staff")), kStaffList);
}

TEST_F(ReportTemplateFileTest, DeletingRemovesFileAndTemplateOrNeither) {
  Write("A", "[Parameters]\n");
  Write("B", "[Parameters]\n");
  TReportTemplatesList list(folder_);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 2);
  // Found by name, as the loaded order is the file system's.
  TReportTemplate* a = list.Items(list.Items(0)->Name == "A" ? 0 : 1);
  DeleteReportTemplate(*a);
  EXPECT_EQ(Names(list), std::vector<std::string>{"B"});
  EXPECT_FALSE(FileExists(PathOf("A")));

  TReportTemplate* stuck = list.AddTemplate();
  SetTemplateName(*stuck, "Stuck");
  // This template was never saved. The folder in its place makes the deletion fail.
  fs::create_directories(PathOf("Stuck") + "/inside");
  EXPECT_THROW(DeleteReportTemplate(*stuck), SystemError);
  // "B" and the stuck template: the template leaves the list only after its file has been removed.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(stuck->Name, "Stuck");
}

TEST_F(ReportTemplateFileTest, LoadingListsOnlyTemplateFiles) {
  // A folder that does not exist gives an empty list and no error, as before the first template is
  // saved.
  TReportTemplatesList missing(root_ + "/nowhere");
  LoadReportTemplates(missing);
  EXPECT_EQ(missing.Count(), 0);

  Write("One", "[Parameters]\n");
  Write("Two", "");
  Write("notes", "x");
  fs::rename(PathOf("notes"), folder_ + "/notes.txt");
  Write("Upper", "x");
  fs::rename(PathOf("Upper"), folder_ + "/Upper.RPT");
  fs::create_directories(PathOf("Folder"));
  fs::create_symlink(PathOf("One"), PathOf("Linked"));
  TReportTemplatesList list(folder_);
  list.AddTemplate();  // loading replaces what the list held
  LoadReportTemplates(list);
  // An empty file and a link to a file count as templates. A folder named like a template, another
  // extension and ".RPT" in capitals do not, so the extension is compared with letter case.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Linked", "One", "Two"}));
}

TEST_F(ReportTemplateFileTest, FixedColumnSetsAreRefilledByIdFromTheFile) {
  // As the change-log window prepares its templates: one fixed set of its own columns.
  Write("Log",
        "[Folders]\nFolderCount=3\n[Folders\\Folder1]\nColCount=3\n"
        "Col0=Action|Done|3|0|10|1\nCol1=Gone|Gone|9|0|5|1\nCol2=Date|When|0|0|12|0\n");
  TReportTemplatesList list(folder_);
  TzqColListCollection& prototype = list.Prototype().Columns();
  prototype.Flags = kColumnsCaptionsStored | kColumnsFixedSet;
  TzqColumnsList* set = prototype.Add();
  set->Flags = prototype.Flags;
  for (int32_t id = 0; id < 4; ++id) AddColumn(*set, "C" + std::to_string(id), id, 8, true);
  LoadReportTemplates(list);
  ASSERT_EQ(list.Count(), 1);
  const TzqColListCollection& columns = list.Items(0)->Columns();
  EXPECT_EQ(columns.Flags, kColumnsCaptionsStored | kColumnsFixedSet);
  ASSERT_EQ(columns.Count(), 1);
  const TzqColumnsList& loaded = *columns.GetItem(0);
  ASSERT_EQ(loaded.Count(), 4);
  // Col0 has id 3 and moves to the front with its caption "Done". The unknown Col1 is skipped
  // without shifting the next one, so Col2, id 0, lands at index 2 and is hidden as the file says.
  EXPECT_EQ(loaded.GetItem(0)->Id, 3);
  EXPECT_EQ(loaded.GetItem(0)->Caption, "Done");
  EXPECT_EQ(loaded.GetItem(2)->Id, 0);
  EXPECT_FALSE(loaded.GetItem(2)->Visible);
}

TEST_F(ReportTemplateFileTest, DamagedFilesLoadAsFarAsTheyGoAndLoseNothing) {
  // Longer than the limit up to which a file is kept whole, which decides whether a save may
  // replace it.
  const std::string big(kMaxTemplateFileSize + 10, 'x');
  const struct {
    const char* what;
    std::string content;
    bool saves;
  } cases[] = {
      {"binary junk", std::string("\x00\xff[Par\x00meters]\n\x01\x02=\x03", 13), true},
      {"numbers that are not numbers",
       "[Parameters]\nFontSize=big\nOrientation=\nReportType=x1\nAlternateColors=yes\n", true},
      {"huge counts", "[Folders]\nFolderCount=2147483647\n[Folders\\Folder1]\nColCount=99999999\n",
       true},
      {"a header without its bracket", "[Parameters\nFontSize=12\n", true},
      {"a file too large to be kept whole", "[Parameters]\nFontSize=12\n" + big, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    Write("Damaged", c.content);
    TReportTemplatesList list(folder_);
    LoadReportTemplates(list);
    ASSERT_EQ(list.Count(), 1);
    TReportTemplate& item = *list.Items(0);
    EXPECT_EQ(item.FontName, "Arial");
    // A count in the file is not believed: 2147483647 folders yield at most the one set whose
    // section exists.
    EXPECT_LE(item.Columns().Count(), 1);
    if (c.saves) {
      SaveReportTemplate(item);
      const std::string saved = ReadFile(PathOf("Damaged"));
      // Every damaged line is still there.
      for (size_t from = 0; from < c.content.size();) {
        size_t end = c.content.find('\n', from);
        if (end == std::string::npos) end = c.content.size();
        const std::string line = c.content.substr(from, end - from);
        // Only lines without "=" or with a zero byte are looked for. A setting with an unusable
        // value, such as FontSize=big, may be rewritten with the value in use.
        if (line.find('=') == std::string::npos || line.find('\0') != std::string::npos) {
          EXPECT_NE(saved.find(line), std::string::npos) << line;
        }
        from = end + 1;
      }
    } else {
      // The rest of such a file was not kept at loading, so writing it back would cut it off. The
      // save refuses and the file stays as it was.
      EXPECT_THROW(SaveReportTemplate(item), Exception);
      EXPECT_EQ(ReadFile(PathOf("Damaged")), c.content);
    }
  }
  // A path that cannot be read as a file is not replaced by a save either.
  fs::remove_all(folder_);
  TReportTemplatesList list(folder_);
  TReportTemplate* item = list.AddTemplate();
  SetTemplateName(*item, "Blocked");
  fs::create_directories(PathOf("Blocked"));
  EXPECT_THROW(SaveReportTemplate(*item), SystemError);
  EXPECT_TRUE(fs::is_directory(PathOf("Blocked")));
  // Nothing was written, so the template still counts as not stored.
  EXPECT_EQ(item->LoadedName, "");
}

TEST_F(ReportTemplateFileTest, DeliveredTemplatesArePredefinedWithBuiltInTitles) {
  // These are the files in the source tree itself, not copies. The test may load them but must not
  // save.
  const std::string delivered =
      std::string(PELORIN_TEST_DATA) + "/../../src/reports/templates/delivered";
  const struct {
    const char* folder;
    std::vector<std::string> shown;  // "display name|title|report type", sorted
  } cases[] = {
      {"Passwords", {"Cards|My private data|1", "List of records|List of records|0"}},
      {"ChangesLog", {"Action Log|Action Log|0"}},
  };
  for (const auto& c : cases) {
    TReportTemplatesList list(delivered + "/" + c.folder);
    LoadReportTemplates(list);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TReportTemplate& t = *list.Items(i);
      EXPECT_TRUE(t.Predefined) << t.Name;
      shown.push_back(GetDisplayName(t) + "|" + t.Title + "|" + std::to_string(t.ReportType));
    }
    // Sorted, because the order in the folder is the file system's and the expected values are in
    // alphabetical order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown) << c.folder;
  }
}

}  // namespace
}  // namespace pelorin
