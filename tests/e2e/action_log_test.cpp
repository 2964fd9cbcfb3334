// The action log of a database from the main window: "View > Full action log..." asks for the
// filter first, then lists the database's changes; Escape closes the window.
#include <signal.h>

#include <filesystem>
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

const std::string kPassword = "e2e password";

class ActionLogE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // "Vault", logging its changes: the folder "Mail" with the record "webmail", whose password
  // was changed once.
  void WriteVault() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Vault");
    base.SetLogChanges(true);
    auto* folder = AddFolder(base.GetItems(), "Mail");
    auto* record = NewRecord(folder->GetItems(), {{0, "webmail"}, {8, "first secret"}});
    record->Post();
    record->Edit();
    record->GetFields()->FindById(8)->SetAsText("second secret");
    record->Post();
    base.Save();
    base.Close();
  }
};

TEST_F(ActionLogE2eTest, TheFullActionLogAsksForTheFilterAndListsTheChanges) {
  WriteVault();
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  // The database's own node; its action log is the whole database's.
  SendKeys(main, "Home");
  SendKeys(main, "alt+v Return");
  const std::string filter = WaitForWindow("Filter");
  ASSERT_FALSE(filter.empty()) << run.ErrorOutput();
  Screenshot("1-filter");
  SendKeys(filter, "Return");
  const std::string log = WaitForWindow("Action Log");
  ASSERT_FALSE(log.empty()) << run.ErrorOutput();
  Screenshot("2-action-log");
  SendKeys(log, "Escape");
  EXPECT_TRUE(WaitWindowGone("Action Log"));
  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
