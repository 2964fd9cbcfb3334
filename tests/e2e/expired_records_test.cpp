// The "Expired records" nodes as a user walks the tree with the keyboard: the database's node
// lists the expired records under the database's own fields, the node of a folder with fields
// of its own lists those of that folder and its sub-folders, sorted as that folder sorts.
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";
constexpr int32_t kExpires = 7;

class ExpiredRecordsTest : public E2eTest {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }

  // "Vault": an expired and a current record at the top; "Bank" with fields of its own, sorted
  // by title downwards, holding two expired records, a current one and the sub-folder "Cards"
  // with one more expired record.
  void WriteVault() {
    TPwdBase base;
    BeginDatabase(base, File(), kPassword, "Vault");
    // Sort orders are stored with the database.
    base.SetOptions(base.Options() | kOptionRememberSortOrder);
    const auto add = [](TPwdFolder& folder, const char* title, double expires) {
      TPwdPassword* record = NewRecord(folder.GetItems(), {{0, title}});
      record->GetFields()->FindById(kExpires)->SetAsDateTime(expires);
      record->Post();
    };
    constexpr double kYear2000 = 36526, kYear2001 = 36892, kYear2002 = 37257, kYear2099 = 73051;
    add(base, "root old", kYear2000);
    add(base, "root current", kYear2099);
    TPwdFolder* bank = AddFolder(base.GetItems(), "Bank");
    bank->CreateOwnFields(1);
    bank->SetStoredSortOrder(0, true);
    add(*bank, "b-alpha", kYear2000);
    add(*bank, "b-gamma", kYear2001);
    add(*bank, "b-fresh", kYear2099);
    TPwdFolder* cards = AddFolder(bank->GetItems(), "Cards");
    add(*cards, "b-beta", kYear2002);
    base.Save();
    base.Close();
  }
  // Down once, then waits until the list shows `titles`.
  void DownTo(const std::string& main, ProgramRun& run, const std::vector<std::string>& titles,
              const std::string& what) {
    SendKeys(main, "Down");
    WaitForState(
        run, [&](const std::string& report) { return RowTitles(report) == titles; },
        "the list does not show " + what);
    Screenshot(what);
  }
};

TEST_F(ExpiredRecordsTest, EachExpiredNodeListsTheRecordsOfItsOwnFoldersFields) {
  WriteVault();
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  SendKeys(main, "Home");
  WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Vault\"", "selected"});
      },
      "the database's node is not selected");
  // The tree: Vault, its expired records, Bank, Bank's expired records, Cards.
  DownTo(main, *run, {"root old"}, "1-the-databases-expired-records");
  DownTo(main, *run, {"b-gamma", "b-fresh", "b-alpha"}, "2-bank");
  DownTo(main, *run, {"b-gamma", "b-beta", "b-alpha"}, "3-banks-expired-records");
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
