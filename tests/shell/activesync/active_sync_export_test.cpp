// The list of databases for the mobile-device host: its registry entries, the pattern for a new
// database, and when the host's events are set: at once without a main window, after the save
// with one, never after a failure; the error event only for a failed synchronisation.
#include "shell/activesync/active_sync_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "platform/settings/config_dirs.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/shared_objects/named_event.h"
#include "platform/system/guid.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/messages/app_message_hook.h"
#include "shell/messages/main_form_message.h"
#include "shell/messages/remote_commands.h"
#include "shell/program/shell_state.h"
#include "shell/saving/saving_test_support.h"

namespace pelorin::shell {
namespace {

// The host: it makes both events and waits on them.
struct Host {
  Host()
      : done(NamedEvent::Create(kActiveSyncEvent, EventReset::kManual, false)),
        error(NamedEvent::Create(kActiveSyncErrorEvent, EventReset::kManual, false)) {}
  ~Host() {
    NamedEvent::Remove(kActiveSyncEvent);
    NamedEvent::Remove(kActiveSyncErrorEvent);
  }
  std::string Signals() const {
    return std::string(done->IsSet() ? "done" : "-") + "/" + (error->IsSet() ? "error" : "-");
  }
  std::unique_ptr<NamedEvent> done;
  std::unique_ptr<NamedEvent> error;
};

std::string ReadValue(const std::string& key, const std::string& name) {
  Registry registry;
  if (!registry.OpenKeyReadOnly("\\" + key)) return "<no key>";
  return registry.ReadString(name);
}

// The host's events have fixed names for all of the user's processes: tests that run at the same
// time in other processes take turns through this lock.
class HostEventsTurn {
 public:
  HostEventsTurn()
      : fd_(::open("/tmp/pelorin-host-events-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) static_cast<void>(::flock(fd_, LOCK_EX));
  }
  ~HostEventsTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  HostEventsTurn(const HostEventsTurn&) = delete;
  HostEventsTurn& operator=(const HostEventsTurn&) = delete;

 private:
  int fd_;
};

class ActiveSyncExportTest : public testing::DiscoveryTest {
 protected:
  // Whatever a test leaves in the shell's state is put back.
  gui::StateScope<ShellState> state_{ShellRunState()};
  void SetUp() override {
    DiscoveryTest::SetUp();
    ShellRunState().ActiveSyncActive = false;
  }
  void TearDown() override {
    MainFormMessageSeams() = MainFormMessageSteps{};
    Handlers() = MainFormHandlers{};
    DiscoveryTest::TearDown();
  }
  HostEventsTurn turn_;
  static std::string DatabaseKey(const TPwdBase& db) {
    return std::string(kActiveSyncKey) + "\\" + GuidToString(db.Guid());
  }
};

TEST_F(ActiveSyncExportTest, WithoutAMainWindowTheListIsWrittenAndTheHostToldAtOnce) {
  testing::WriteDatabase(Path("RJV1.dat"), "First");
  testing::WriteDatabase(Path("RJV2.dat"), "Second");
  Host host;
  // The list is empty: the folders are scanned first.
  ExportActiveSyncList(nullptr);
  ASSERT_EQ(DatabaseList().size(), 2u);
  for (const auto& db : DatabaseList()) {
    SCOPED_TRACE(db->Name());
    EXPECT_EQ(ReadValue(DatabaseKey(*db), "File"), db->FileName());
    EXPECT_EQ(ReadValue(DatabaseKey(*db), "Name"), db->Name());
  }
  EXPECT_EQ(ReadValue(kActiveSyncKey, "NewDbFileName"), folder_ + "/RJV%d.dat");
  EXPECT_EQ(host.Signals(), "done/-");
  EXPECT_TRUE(ShellRunState().ActiveSyncActive);
}

TEST_F(ActiveSyncExportTest, ADatabaseThatFailedToLoadIsLeftOutAndTheLastFolderServesNewOnes) {
  TPwdBase& kept = AddOpenDatabase("Kept");
  TPwdBase& failed = AddOpenDatabase("Failed");
  failed.SetLoadFailed(true);
  // No configured folder exists: the last one is named.
  DatabaseFolders() = {DatabaseFolder{root_ + "/gone", false},
                       DatabaseFolder{root_ + "/away", false}};
  ExportActiveSyncList(nullptr);
  EXPECT_EQ(ReadValue(DatabaseKey(kept), "Name"), "Kept");
  EXPECT_EQ(ReadValue(DatabaseKey(failed), "Name"), "<no key>");
  EXPECT_EQ(ReadValue(kActiveSyncKey, "NewDbFileName"), root_ + "/away/RJV%d.dat");
  // Without the host there are no events, and nothing is said about them.
  EXPECT_TRUE(ShellRunState().ActiveSyncActive);
}

// The pattern is a printf format: a "%" of the folder or of the template stands doubled.
TEST_F(ActiveSyncExportTest, APercentSignOfTheFolderOrTemplateStandsDoubledInThePattern) {
  AddOpenDatabase("Kept");
  DatabaseFolders() = {DatabaseFolder{root_ + "/100% mine", false}};
  {
    SettingsGroup settings(true);
    AppSettings().WriteString(kDefaultIniSection, "DbFileNameTemplate", "50%off*.dat");
  }
  ExportActiveSyncList(nullptr);
  EXPECT_EQ(ReadValue(kActiveSyncKey, "NewDbFileName"), root_ + "/100%% mine/50%%off%d.dat");
}

// Only the template's "*" stands for the number: a folder may be named with one.
TEST_F(ActiveSyncExportTest, AStarInTheFolderNameStaysInThePattern) {
  AddOpenDatabase("Kept");
  const std::string folder = root_ + "/a*b";
  std::filesystem::create_directories(folder);
  DatabaseFolders() = {DatabaseFolder{folder, false}};
  {
    SettingsGroup settings(true);
    AppSettings().WriteString(kDefaultIniSection, "DbFileNameTemplate", "RJV*.dat");
  }
  ExportActiveSyncList(nullptr);
  EXPECT_EQ(ReadValue(kActiveSyncKey, "NewDbFileName"), folder + "/RJV%d.dat");
}

TEST_F(ActiveSyncExportTest, WithAMainWindowTheHostIsToldAfterTheSaveAndOpenDialogsEnd) {
  TApplet applet;
  TMainForm* mf = NewMainForm(applet);
  AddOpenDatabase("Kept");
  std::vector<std::string> steps;
  Handlers().MainFormMessage = [](TMainForm& main_form, gui::Message& message) {
    return MainFormMessage(main_form, message);
  };
  InstallActiveSyncHandlers(Handlers());
  MainFormMessageSeams().save_all_databases = [&steps](TMainForm&) { steps.push_back("save"); };
  std::unique_ptr<gui::Form> dialog = gui::NewForm(mf->Ui().Form, "A dialog");
  dialog->Show();
  Host host;
  // Through the host's message, as the program gets it.
  ExportActiveSyncList()();
  ExportActiveSyncList() = nullptr;
  SignalActiveSyncEvent() = nullptr;
  EXPECT_EQ(dialog->ModalResult(), gui::kModalCancel);
  EXPECT_EQ(host.Signals(), "-/-");
  EXPECT_TRUE(steps.empty());
  gui::Application::Current()->ProcessMessages();
  EXPECT_EQ(steps, (std::vector<std::string>{"save"}));
  EXPECT_EQ(host.Signals(), "done/-");
}

TEST_F(ActiveSyncExportTest, AFailureIsShownAndSetsNoEvent) {
  AddOpenDatabase("Kept");
  // The user's registry file cannot be written: a folder stands in its place.
  ASSERT_EQ(::mkdir(UserConfigFolder().c_str(), 0700) == 0 || errno == EEXIST, true);
  ASSERT_EQ(::mkdir((UserConfigFolder() + "/registry.reg").c_str(), 0700), 0);
  Host host;
  std::string shown;
  testing::AnswerMessageBox(IDOK, &shown);
  ExportActiveSyncList(nullptr);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(host.Signals(), "-/-");
  EXPECT_FALSE(ShellRunState().ActiveSyncActive);
}

TEST_F(ActiveSyncExportTest, TheErrorEventOnlyForAFailureAndAbsentEventsAreSkipped) {
  SignalActiveSyncEvent(true);  // no host: nothing happens
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    Host host;
    SignalActiveSyncEvent(failed);
    EXPECT_EQ(host.Signals(), failed ? "done/error" : "done/-");
  }
}

}  // namespace
}  // namespace pelorin::shell
