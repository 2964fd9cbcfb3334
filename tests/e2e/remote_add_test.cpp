// "add" from a second start of the program: the values reach the running first instance over its
// socket, the record is stored in the database the options name, and the database file holds it
// afterwards (read back with the engine).
#include <signal.h>

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

constexpr const char* kPassword = "e2e password";

class RemoteAddTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }

  void WriteDatabase() {
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(File());
    base.SetPassword(kPassword);
    base.SetName("Alpha");
    base.Save();
    base.Close();
  }

  // The texts of a field of every record in the file.
  std::vector<std::string> FieldInFile(int32_t id) {
    TPwdBase base;
    base.SetFileName(File());
    base.Open(kPassword);
    std::vector<std::string> texts;
    for (TPwdItem* item : base.AllRecords().Items()) {
      auto* record = static_cast<TPwdPassword*>(item);
      TPwdField* field = record->GetFields()->FindById(id);
      TFieldBypass bypass(*field);
      texts.push_back(field->GetDisplayText());
    }
    base.Close();
    return texts;
  }
};

TEST_F(RemoteAddTest, ASecondStartAddsTheRecordToTheFirstInstancesDatabase) {
#if PELORIN_E2E_WORKSPACE_PLACEHOLDERS
  GTEST_SKIP() << "opening and saving databases are not part of this build yet";
#endif
  RegisterDefaultCryptAlgorithms();
  WriteDatabase();
  ProgramRun& first = Start();
  ASSERT_FALSE(WaitForWindow("Pelorin").empty()) << first.ErrorOutput();
  ProgramRun& second = Start({"-add:\"Title=From the second start,User name=\"\"joe, jr\"\"\"",
                              "DbName=Alpha", "DbPassword=" + std::string(kPassword), "silent"});
  const auto code = second.WaitExit(30s);
  ASSERT_TRUE(code.has_value()) << "the second start did not end";
  EXPECT_EQ(*code, 1) << "the first instance did not report the record stored\n"
                      << second.ErrorOutput() << first.ErrorOutput();
  Screenshot("after-add");
  EXPECT_EQ(FieldInFile(0), std::vector<std::string>{"From the second start"});
  EXPECT_EQ(FieldInFile(1), std::vector<std::string>{"joe, jr"});
  EXPECT_TRUE(first.Running());
  EndsCleanly(first);
}

// The record window opened from the record list with Enter, at the normal scale and at 1.5.
class RecordWindowE2eTest : public RemoteAddTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordWindowE2eTest, EnterOnTheListOpensTheRecordWindow) {
#if PELORIN_E2E_WORKSPACE_PLACEHOLDERS
  GTEST_SKIP() << "opening and saving databases are not part of this build yet";
#endif
  RegisterDefaultCryptAlgorithms();
  WriteDatabase();
  environment_["QT_SCALE_FACTOR"] = GetParam();
  ProgramRun& first = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << first.ErrorOutput();
  // The add opens the database and leaves its record selected in the list.
  ProgramRun& second = Start({"-add:\"Title=Webmail,User name=joe,URL=http://mail.example/\"",
                              "DbName=Alpha", "DbPassword=" + std::string(kPassword), "silent"});
  const auto code = second.WaitExit(30s);
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(*code, 1) << first.ErrorOutput();
  // A click on the record's row gives the list the focus; Enter edits the selected record.
  const double scale = std::stod(GetParam());
  const std::string at = std::to_string(static_cast<int>(260 * scale)) + " " +
                         std::to_string(static_cast<int>(75 * scale));
  RunCommand("DISPLAY=" + environment_["DISPLAY"] + " xdotool mousemove --window " + window + " " +
             at + " click 1");
  SendKeys(window, "Return");
  const std::string record_window = WaitForWindow("Webmail", 20s);
  ASSERT_FALSE(record_window.empty()) << first.ErrorOutput();
  Screenshot(std::string("record-window-") + (std::string(GetParam()) == "1" ? "1x" : "1.5x"));
  SendKeys(record_window, "Escape");
  EXPECT_TRUE(WaitWindowGone("Webmail"));
  EndsCleanly(first);
}

INSTANTIATE_TEST_SUITE_P(Scales, RecordWindowE2eTest, ::testing::Values("1", "1.5"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return std::string(param_info.param) == "1" ? "Normal" : "OneAndAHalf";
                         });

}  // namespace
}  // namespace pelorin::e2e
