// Exporting records as a user does it: "Database | Export to file..." on an opened database
// opens "Export records to file"; the file name typed and Enter pressed, the file holds every
// record of the database as CSV, one block per folder structure, and the choices are offered
// again the next time, when the chosen columns are exported with another delimiter.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

constexpr char kPassword[] = "export password";
constexpr char kDialog[] = "Export records to file";

class ExportE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // Makes the file of "Vault" with the fields Title, Login and Note, to be filled by the caller.
  void NewVault(TPwdBase& base) {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Vault");
    base.CreateOwnFields(0);
    base.OwnFields()->AddNew("Title", kDataTypeString, 100, kKindRegular);
    base.OwnFields()->AddNew("Login", kDataTypeString, 101, kKindRegular);
    base.OwnFields()->AddNew("Note", kDataTypeString, 102, kKindMultiline);
  }

  // "Vault": the fields Title, Login and Note with a record at the top; "Mail" with fields of
  // its own (Name, Code) and a record.
  void WriteDatabase() {
    TPwdBase base;
    NewVault(base);
    auto add_record = [](TPwdFolder& folder, const char* title, const char* login,
                         const char* note) {
      auto* record = NewRecord(folder.GetItems(), {{100, title}, {101, login}, {102, note}});
      record->Post();
    };
    add_record(base, "Top", "a;b", "x\r\ny");
    auto* mail = AddFolder(base.GetItems(), "Mail");
    mail->CreateOwnFields(0);
    mail->OwnFields()->AddNew("Name", kDataTypeString, 200, kKindRegular);
    mail->OwnFields()->AddNew("Code", kDataTypeString, 201, kKindRegular);
    auto* record = NewRecord(mail->GetItems(), {{200, "m1"}, {201, "say \"hi\""}});
    record->Post();
    base.Save();
    base.Close();
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Opens the dialog from the menu, looks at it, types the file name and presses Enter.
  void ExportThroughTheMenu(const std::string& scale) {
    if (!scale.empty()) environment_["QT_SCALE_FACTOR"] = scale;
    WriteDatabase();
    ProgramRun& run = Start();
    const std::string main = WaitForWindow("Pelorin");
    ASSERT_FALSE(main.empty()) << run.ErrorOutput();
    ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
    // The last entries of the menu: Exit, Properties..., Refresh list, Export to file...
    SendKeys(main, "alt+d Up Up Up Up Return");
    std::string dialog = WaitForWindow(kDialog);
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    const std::string tag = scale.empty() ? "1x" : scale + "x";
    SettledScreenshot("export-dialog-" + tag);
    const std::string file = root_ + "/out.csv";
    // The file name has the focus.
    SendKeys(dialog, Typed(file) + " Return");
    ASSERT_TRUE(WaitWindowGone(kDialog)) << run.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }, 10s));
    EXPECT_EQ(Read(file),
              "Title,Login,Note\r\n>>>\r\n"
              "Top,a;b,\"x\r\ny\"\r\n"
              "\r\n"
              "Name,Code\r\n>>>\r\n"
              "m1,\"say \"\"hi\"\"\"\r\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Again with Ctrl+E: the file name is offered again; "Export choosen columns:" clicked
    // shows the folder structures and their columns; ";" typed into the delimiter box.
    SendKeys(main, "ctrl+e");
    dialog = WaitForWindow(kDialog);
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    std::filesystem::remove(file);
    constexpr WindowLayout kLayout{548, 417};
    // The frame starts at (8, 4); the radio button at (12, 188) in it, the delimiter box at
    // (268, 64).
    ClickAt(dialog, kLayout, 8 + 20, 4 + 196);
    SettledScreenshot("export-chosen-columns-" + tag);
    ClickAt(dialog, kLayout, 8 + 290, 4 + 74);
    SendKeys(dialog, "ctrl+a semicolon Tab Return");
    ASSERT_TRUE(WaitWindowGone(kDialog)) << run.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }, 10s));
    EXPECT_EQ(Read(file),
              "Title;Login;Note\r\n>>>\r\n"
              "Top;\"a;b\";\"x\r\ny\"\r\n"
              "\r\n"
              "Name;Code\r\n>>>\r\n"
              "m1;\"say \"\"hi\"\"\"\r\n");
    EndsCleanly(run);
  }
};

// A database large enough for the export to build its text on several threads: the file holds
// every record once, in the order of the folder, as a one-thread export writes it.
TEST_F(ExportE2eTest, ALargeExportWritesEveryRecordInItsOrder) {
  constexpr int kRecords = 2500;
  std::string expected = "Title,Login,Note\r\n>>>\r\n";
  {
    TPwdBase base;
    NewVault(base);
    for (int i = 0; i < kRecords; ++i) {
      const std::string number = std::to_string(10000 + i).substr(1);  // "0000".."2499"
      const std::string title = std::string("R") + number;
      const std::string login = std::string("u;") + number;
      auto* record = NewRecord(base.GetItems(), {{100, title}, {101, login}, {102, "n"}});
      record->Post();
      expected += title + ",u;" + number + ",n\r\n";
    }
    base.Save();
    base.Close();
  }
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  SendKeys(main, "alt+d Up Up Up Up Return");
  const std::string dialog = WaitForWindow(kDialog);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  const std::string file = root_ + "/large.csv";
  SendKeys(dialog, Typed(file) + " Return");
  ASSERT_TRUE(WaitWindowGone(kDialog)) << run.ErrorOutput();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }, 60s));
  EXPECT_EQ(Read(file), expected);
  EndsCleanly(run);
}

TEST_F(ExportE2eTest, ExportFromTheMenuWritesTheFile) { ExportThroughTheMenu(""); }

TEST_F(ExportE2eTest, ExportFromTheMenuAtOneAndAHalf) { ExportThroughTheMenu("1.5"); }

}  // namespace
}  // namespace pelorin::e2e
