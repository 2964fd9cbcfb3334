// The captions of the databases' nodes in the real main window: namesakes in different database
// folders carry their folder's number and a read-only database its mark, after the start-up fill
// and after every rebuild, and the nodes go in the order of their captions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "gui/tree_view.h"
#include "platform/clock.h"
#include "platform/database_locations.h"
#include "shell/commands/main_form_handlers.h"
#include "shell/dragdrop/view_refresh.h"
#include "shell/saving/main_window_saving_test.h"
#include "shell/workspace/database_discovery.h"

namespace pelorin::shell {
namespace {

using testing::kTestPassword;
using testing::WriteDatabaseWithFolder;

class DatabaseCaptionsTest : public testing::MainWindowSavingTest {
 protected:
  void SetUp() override {
    MainWindowSavingTest::SetUp();
    second_ = root_ + "/second";
    ::mkdir(second_.c_str(), 0700);
    DatabaseFolders() = {DatabaseFolder{folder_, false}, DatabaseFolder{second_, false}};
    WriteDatabaseWithFolder(Path("RJV1.dat"), "Same");
    WriteDatabaseWithFolder(Path("RJV2.dat"), "Alpha");
    WriteDatabaseWithFolder(second_ + "/RJV1.dat", "Same");
  }

  std::vector<std::string> RootCaptions() {
    std::vector<std::string> captions;
    for (int i = 0; i < Tree().TopCount(); ++i) captions.push_back(Tree().Top(i)->Text());
    return captions;
  }
  TPwdBase* Named(const std::string& name) {
    for (const auto& d : DatabaseList()) {
      if (d->Name() == name) return d.get();
    }
    ADD_FAILURE() << "no database " << name;
    return nullptr;
  }

  std::string second_;
};

TEST_F(DatabaseCaptionsTest, NamesakesCarryTheirFolderNumberAfterEveryFill) {
  ShowDatabases();
  const std::vector<std::string> expected = {"1 - Same", "2 - Same", "Alpha"};
  EXPECT_EQ(RootCaptions(), expected) << "the start-up fill";
  RunCommand(*mf_, Command::kRefresh);
  EXPECT_EQ(RootCaptions(), expected) << "the Refresh command";
  // A database of another program comes: the rebuild after the folder change.
  WriteDatabaseWithFolder(second_ + "/RJV2.dat", "Beta");
  RefreshTree(*mf_, true, true);
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha", "Beta"}));
}

TEST_F(DatabaseCaptionsTest, AReadOnlyDatabaseKeepsItsMarkAcrossRebuilds) {
  ShowDatabases();
  // The engine's retries on the held file pass at once.
  ManualClock clock{1'000'000, std::chrono::system_clock::now()};
  const ScopedClockOverride clock_override(clock);
  // Another program holds the file for writing: the database opens read-only.
  TPwdBase holder;
  holder.SetFileName(Path("RJV2.dat"));
  holder.Open(kTestPassword);
  TPwdBase* alpha = Named("Alpha");
  ASSERT_NE(alpha, nullptr);
  OpenAndShowMail(*alpha);
  ASSERT_TRUE(alpha->ReadOnly());
  const std::vector<std::string> expected = {"1 - Same", "2 - Same", "Alpha - [Read only]"};
  EXPECT_EQ(RootCaptions(), expected) << "the rebuild that showed it";
  RunCommand(*mf_, Command::kRefresh);
  EXPECT_EQ(RootCaptions(), expected) << "the Refresh command";
  holder.Close();
}

TEST_F(DatabaseCaptionsTest, TheRootsGoInTheOrderOfTheirCaptions) {
  // A database named "1 - Zeta" goes between the numbered namesakes; by the names alone it would
  // come first.
  WriteDatabaseWithFolder(Path("RJV3.dat"), "1 - Zeta");
  ShowDatabases();
  EXPECT_EQ(RootCaptions(),
            (std::vector<std::string>{"1 - Same", "1 - Zeta", "2 - Same", "Alpha"}));
}

}  // namespace
}  // namespace pelorin::shell
