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
  ProgramRun& second =
      Start({"-add:\"Title=From the second start,User name=\"\"joe, jr\"\"\"", "DbName=Alpha",
             "DbPassword=" + std::string(kPassword), "silent"});
  const auto code = second.WaitExit(30s);
  ASSERT_TRUE(code.has_value()) << "the second start did not end";
  EXPECT_EQ(*code, 1) << "the first instance did not report the record stored\n"
                      << second.ErrorOutput() << first.ErrorOutput();
  Screenshot("after-add");
  EXPECT_EQ(FieldInFile(0), std::vector<std::string>{"From the second start"});
  EXPECT_EQ(FieldInFile(1), std::vector<std::string>{"joe, jr"});
  EXPECT_TRUE(first.Running());
  first.Signal(SIGTERM);
  const auto first_code = first.WaitExit(20s);
  ASSERT_TRUE(first_code.has_value());
  EXPECT_EQ(first.ErrorOutput().find("Sanitizer"), std::string::npos) << first.ErrorOutput();
}

}  // namespace
}  // namespace pelorin::e2e
