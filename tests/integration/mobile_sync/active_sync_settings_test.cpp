// The mobile-device synchronisation settings: the rows the key gives, what OK writes (only
// changed checks), and the host's entry around the dialog.
#include "integration/mobile_sync/active_sync_settings.h"

#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/mobile_sync/active_sync_setup.h"
#include "platform/settings/registry.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

// The three keys are written in ascending order, so creation order and sorted order agree in the
// tests that compare rows by position.
constexpr char kFirst[] = "{11111111-1111-1111-1111-111111111111}";
constexpr char kSecond[] = "{22222222-2222-2222-2222-222222222222}";
constexpr char kThird[] = "{33333333-3333-3333-3333-333333333333}";

// Keeps the stored side and the dialog side apart: WriteDatabase and Enabled go straight to the
// registry, while Loaded and Rows work on the dialog, so a test can compare what is shown with
// what is stored.
class ActiveSyncSettingsTest : public testing::OffscreenTest {
 protected:
  // A database subkey with its name and, unless -1, its "Enabled".
  static void WriteDatabase(const std::string& guid, const std::string& name, int enabled) {
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(std::string("\\") + kActiveSyncSettingsKey + "\\" + guid, true));
    registry.WriteString("File", "/data/" + name + ".pwd");
    registry.WriteString("Name", name);
    // A negative argument leaves the value out altogether, which is a different case from storing
    // 0.
    if (enabled >= 0) registry.WriteInteger(kActiveSyncEnabledValue, enabled);
    registry.CloseKey();
  }
  // "Enabled" of a subkey: -1 when it is missing.
  static int Enabled(const std::string& guid) {
    Registry registry(RegistryRoot::CurrentUser, RegistryAccess::Read);
    if (!registry.OpenKeyReadOnly(std::string("\\") + kActiveSyncSettingsKey + "\\" + guid)) {
      // A subkey that cannot be opened gives -2, so it is not mistaken for one that merely lacks
      // the value.
      return -2;
    }
    return registry.ValueExists(kActiveSyncEnabledValue)
               ? registry.ReadInteger(kActiveSyncEnabledValue)
               : -1;
  }
  // The whole stored file as text, for checking that nothing at all was written.
  std::string RegistryFile() const { return ReadFile(config_ + "/registry.reg"); }

  // Building the dialog and filling its list are two steps. The dialog is not run modally here;
  // tests click its buttons directly and read the result afterwards.
  std::unique_ptr<TActiveSyncDialog> Loaded() {
    auto dialog = ShowActiveSyncSettings(nullptr);
    LoadActiveSyncList(*dialog);
    return dialog;
  }
  static std::vector<std::pair<std::string, bool>> Rows(const TActiveSyncDialog& d) {
    std::vector<std::pair<std::string, bool>> rows;
    for (int i = 0; i < d.List->RowCount(); ++i)
      rows.emplace_back(d.List->CellText(i, 0), d.List->Checked(i));
    return rows;
  }
};

TEST_F(ActiveSyncSettingsTest, WithoutTheKeyTheListIsEmptyAndOkWritesNothing) {
  auto d = Loaded();
  EXPECT_EQ(d->Form->Caption(), "Pelorin Synchronization Settings");
  EXPECT_EQ(d->Title->Text(), "Pelorin Synchronization");
  EXPECT_EQ(d->Subtitle->Text(),
            "Synchronize Pelorin databases on your mobile device with this computer.");
  EXPECT_EQ(d->List->RowCount(), 0);
  d->OkButton->Click();
  EXPECT_TRUE(d->Result);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalOk);
  // OK on an empty list must not create the settings key as a side effect.
  EXPECT_FALSE(registry::KeyExists(RegistryRoot::CurrentUser, kActiveSyncSettingsKey));
}

TEST_F(ActiveSyncSettingsTest, RowsFollowTheSubkeysAndAMissingEnabledReadsUnchecked) {
  WriteDatabase(kFirst, "Home", 1);
  WriteDatabase(kSecond, "Work", -1);
  WriteDatabase(kThird, "Old", 0);
  auto d = Loaded();
  EXPECT_EQ(Rows(*d), (std::vector<std::pair<std::string, bool>>{
                          {"Home", true}, {"Work", false}, {"Old", false}}));
  // Keys runs parallel to the rows: entry i is the subkey whose name and check stand in row i.
  EXPECT_EQ(d->Keys, (std::vector<std::string>{kFirst, kSecond, kThird}));
  Render(*d->Form, "active_sync_settings");
}

TEST_F(ActiveSyncSettingsTest, OkWritesEnabledOnlyWhereTheCheckDiffers) {
  WriteDatabase(kFirst, "Home", 1);
  WriteDatabase(kSecond, "Work", -1);
  WriteDatabase(kThird, "Old", 0);
  {
    // Confirming what is stored writes nothing: the missing value stays missing.
    const std::string before = RegistryFile();
    // This dialog lives only inside the block, so the second one below is loaded afresh from the
    // unchanged registry.
    auto d = Loaded();
    d->OkButton->Click();
    EXPECT_EQ(RegistryFile(), before);
    EXPECT_EQ(Enabled(kSecond), -1);
  }
  auto d = Loaded();
  // Row 0 goes from 1 to 0 and row 1 from missing to 1, while row 2 is left alone and keeps its 0.
  d->List->SetChecked(0, false);
  d->List->SetChecked(1, true);
  d->OkButton->Click();
  EXPECT_EQ(Enabled(kFirst), 0);
  EXPECT_EQ(Enabled(kSecond), 1);
  EXPECT_EQ(Enabled(kThird), 0);
}

TEST_F(ActiveSyncSettingsTest, CancelWritesNothing) {
  WriteDatabase(kSecond, "Work", -1);
  auto d = Loaded();
  // The check is changed first, so that there is a difference Cancel has to discard; the value
  // must still be missing afterwards, not 0.
  d->List->SetChecked(0, true);
  d->CancelButton->Click();
  EXPECT_FALSE(d->Result);
  EXPECT_EQ(Enabled(kSecond), -1);
}

// The host's entry: the program set up and torn down around the dialog, on every path.
class RecordingLifecycle : public gui::ShellServices {
 public:
  // Startup and shutdown land here together with the line the queued answer adds, so one
  // comparison proves the order of all three.
  std::vector<std::string> calls;
  void AppStartup() override { calls.push_back("startup"); }
  void AppShutdown() override { calls.push_back("shutdown"); }
};

TEST_F(ActiveSyncSettingsTest, TheEntryRunsTheDialogBetweenStartupAndShutdown) {
  WriteDatabase(kFirst, "Home", 0);
  RecordingLifecycle shell;
  // Declared after the recorder, so the slot is destroyed first and never outlives the object it
  // points to.
  gui::ServiceSlot<gui::ShellServices> slot(gui::Services().shell, &shell);
  struct Case {
    const char* button;
    bool result;
    int enabled;
  };
  // Cancel comes first because both cases share one stored value: it must leave the 0 in place,
  // and OK then turns the same 0 into 1.
  for (const Case& c : {Case{"Cancel", false, 0}, Case{"OK", true, 1}}) {
    SCOPED_TRACE(c.button);
    shell.calls.clear();
    // Queued before the entry is called, since the dialog opens and closes within that call. The
    // captured references stay valid because the answer runs in the same iteration.
    gui::QueueModalAnswer([&shell, &c](gui::Form& form) {
      shell.calls.push_back("shown " + form.Caption());
      auto* list = static_cast<gui::ListView*>(form.FindChild("DatabaseList"));
      // A failed assertion here leaves only the lambda, before the list pointer is used.
      ASSERT_NE(list, nullptr);
      list->SetChecked(0, true);
      EXPECT_TRUE(gui::ClickButton(form, c.button));
    });
    EXPECT_EQ(ActiveSyncSetup(0), c.result);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{
                               "startup", "shown Pelorin Synchronization Settings", "shutdown"}));
    EXPECT_EQ(Enabled(kFirst), c.enabled);
  }
}

// An empty result means the command line does not ask for the entry, while 0 means it does but
// names no usable window, as with ":window". The switch takes either prefix, ignores case and
// reads the window as decimal or 0x hexadecimal, so "-activesyncsetup:4242" gives 4242. A second
// parameter, as in the "/sync" case, makes the result empty.
TEST(ActiveSyncSetupSwitchTest, OnlyTheSwitchAloneAsksForTheEntry) {
  struct Case {
    std::vector<std::string> parameters;
    std::optional<uintptr_t> window;
  };
  const Case cases[] = {
      {{"/ActiveSyncSetup"}, 0},
      {{"-activesyncsetup:4242"}, 4242},
      {{"/ActiveSyncSetup:0x2a00003"}, 0x2a00003},
      {{"/ActiveSyncSetup:window"}, 0},
      {{"/ActiveSync:init"}, std::nullopt},
      {{"/ActiveSyncSetupX"}, std::nullopt},
      {{"ActiveSyncSetup"}, std::nullopt},
      {{"/ActiveSyncSetup", "/sync"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The parameter list may be empty, so its first element is read only after a check.
    SCOPED_TRACE(c.parameters.empty() ? std::string("none") : c.parameters[0]);
    EXPECT_EQ(ActiveSyncSetupSwitch(c.parameters), c.window);
  }
}

}  // namespace
}  // namespace pelorin
