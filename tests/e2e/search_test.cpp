// Searching in the main window: Ctrl+F with "Search in all opened databases" finds a record in
// the second open database and selects it; in the current database alone it is not found.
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

class SearchE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // A database with one folder holding one record.
  void WriteDatabase(const std::string& file, const std::string& name, const std::string& folder,
                     const std::string& title) {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/" + file);
    base.SetPassword(kPassword);
    base.SetName(name);
    auto* f = AddFolder(base.GetItems(), folder);
    auto* record = NewRecord(f->GetItems(), {{0, title}});
    record->Post();
    base.Save();
    base.Close();
  }

  void OpenWithPassword(const std::string& main, const std::string& keys) {
    // The tree holds the databases once it is filled, just after the first paint.
    const std::string dialog = KeysUntilWindow(main, keys, "Enter password");
    ASSERT_FALSE(dialog.empty());
    SendKeys(dialog, Typed(kPassword) + "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
  }

  // Ctrl+F, the text typed over the last one, the "all databases" box ticked when asked, OK.
  void SearchFor(const std::string& main, const std::string& text, bool tick_all,
                 const std::string& shot) {
    SendKeys(main, "ctrl+f");
    const std::string dialog = WaitForWindow("Search");
    ASSERT_FALSE(dialog.empty());
    SendKeys(dialog, "ctrl+a " + Typed(text));
    if (tick_all) {
      SendKeys(dialog, "Tab Tab space shift+Tab shift+Tab");
    }
    Screenshot(shot);
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Search"));
  }
};

TEST_F(SearchE2eTest, CtrlFFindsARecordInTheSecondOpenDatabase) {
  WriteDatabase("RJV1.dat", "Alpha", "Bank", "bank login");
  WriteDatabase("RJV2.dat", "Beta", "Mail", "needle webmail");
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(OpenWithPassword(main, "Right"));      // Alpha
  ASSERT_NO_FATAL_FAILURE(OpenWithPassword(main, "End Right"));  // Beta
  SendKeys(main, "Home");  // Alpha is the current database again

  // In the current database alone: not found.
  ASSERT_NO_FATAL_FAILURE(SearchFor(main, "NEEDLE", false, "1-search-dialog"));
  std::string box = WaitForWindow("Information");
  ASSERT_FALSE(box.empty()) << "the search in Alpha alone found something";
  EXPECT_EQ(BoxText(box), "Search string 'NEEDLE' not found.");
  SendKeys(box, "Escape");
  ASSERT_TRUE(WaitWindowGone("Information"));

  // In all open databases: Beta's record is found and selected (no message).
  ASSERT_NO_FATAL_FAILURE(SearchFor(main, "NEEDLE", true, "2-search-all-dialog"));
  EXPECT_TRUE(WaitForWindow("Information", 2s).empty()) << "not found in all databases";
  Screenshot("3-found");
  // Search again after the only hit: nothing more.
  SendKeys(main, "F3");
  box = WaitForWindow("Information");
  ASSERT_FALSE(box.empty());
  Screenshot("4-search-again");
  SendKeys(box, "Escape");
  ASSERT_TRUE(WaitWindowGone("Information"));

  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
