// The captions of the databases' nodes in the real main window: namesakes in different database
// folders carry their folder's number and a read-only database its mark, after the start-up fill
// and after every rebuild, and the nodes go in the order of their captions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "editors/editor_services_impl.h"
#include "gui/controls/edit.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "platform/settings/database_locations.h"
#include "platform/text_time/clock.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/saving/main_window_saving_test.h"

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

  // The first edit box of the control (or below it) that shows `text`.
  static gui::Edit* EditShowing(gui::Control& control, const std::string& text) {
    if (auto* edit = dynamic_cast<gui::Edit*>(&control); edit != nullptr && edit->Text() == text) {
      return edit;
    }
    for (size_t i = 0; i < control.ChildCount(); ++i) {
      if (gui::Edit* found = EditShowing(*control.Child(i), text)) return found;
    }
    return nullptr;
  }
  // Opens the database and gives it a new name in its properties, as the user does.
  void RenameInProperties(TPwdBase& db, const std::string& name) {
    EditorServicesImpl editors;
    const gui::ServiceSlot<gui::EditorServices> slot(gui::Services().editors, &editors);
    if (!db.IsOpen()) OpenAndShowMail(db);
    Tree().Select(FindTreeNode(Tree(), &db));
    App().ProcessMessages();
    const std::string old_name = db.Name();
    gui::QueueModalAnswer([&](gui::Form& form) {
      gui::Edit* edit = EditShowing(form, old_name);
      ASSERT_NE(edit, nullptr);
      edit->SetText(name);
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
    });
    RunCommand(*mf_, Command::kProperties);
    App().ProcessMessages();
    ASSERT_EQ(db.Name(), name);
  }

  std::string second_;
};

TEST_F(DatabaseCaptionsTest, ANameGivenInThePropertiesCaptionsEveryNamesake) {
  const std::string third = root_ + "/third";
  ::mkdir(third.c_str(), 0700);
  DatabaseFolders().push_back(DatabaseFolder{third, false});
  WriteDatabaseWithFolder(third + "/RJV1.dat", "Gamma");
  ShowDatabases();
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha", "Gamma"}));
  TPwdBase* gamma = Named("Gamma");
  ASSERT_NE(gamma, nullptr);
  // The captions change where the nodes stand; the next fill sorts them.
  RenameInProperties(*gamma, "Same");
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha", "3 - Same"}))
      << "a third namesake";
  RenameInProperties(*gamma, "Zeta");
  TPwdBase* second = nullptr;
  for (const auto& d : DatabaseList()) {
    if (d->FileName() == second_ + "/RJV1.dat") second = d.get();
  }
  ASSERT_NE(second, nullptr);
  RenameInProperties(*second, "Beta");
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"Same", "Beta", "Alpha", "Zeta"}))
      << "the last namesake gone";
}

TEST_F(DatabaseCaptionsTest, ANewDatabaseOfATakenNameShowsItsFolderNumber) {
  ShowDatabases();
  DatabasePropertiesFunction kept = DatabasePropertiesProc();
  DatabasePropertiesProc() = [](TPwdBase& db, int) {
    db.SetName("Same");
    db.SetPassword(kTestPassword);
    db.Login(db.Users().GetItem(0)->Guid());
    return true;
  };
  RunCommand(*mf_, Command::kNewDatabase);
  DatabasePropertiesProc() = kept;
  // Made in the first folder, shown at the end until the next fill.
  EXPECT_EQ(RootCaptions(),
            (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha", "1 - Same"}));
}

TEST_F(DatabaseCaptionsTest, ANamesakeClosedAndOpenedAgainKeepsItsNumber) {
  ShowDatabases();
  TPwdBase* second = nullptr;
  for (const auto& d : DatabaseList()) {
    if (d->FileName() == second_ + "/RJV1.dat") second = d.get();
  }
  ASSERT_NE(second, nullptr);
  OpenAndShowMail(*second);
  const std::vector<std::string> expected = {"1 - Same", "2 - Same", "Alpha"};
  EXPECT_EQ(RootCaptions(), expected);
  Tree().Select(FindTreeNode(Tree(), second));
  RunCommand(*mf_, Command::kClose);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_EQ(RootCaptions(), expected);
  OpenAndShowMail(*second);
  EXPECT_EQ(RootCaptions(), expected);
}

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
  Tree().Select(FindTreeNode(Tree(), alpha));
  RunCommand(*mf_, Command::kClose);
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha"}))
      << "closed";
  WriteDatabaseWithFolder(second_ + "/RJV2.dat", "Beta");
  RefreshTree(*mf_, true, true);
  EXPECT_EQ(RootCaptions(), (std::vector<std::string>{"1 - Same", "2 - Same", "Alpha", "Beta"}))
      << "closed, after a rebuild";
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
