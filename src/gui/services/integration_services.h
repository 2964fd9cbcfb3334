#pragma once

// What the other folders call of the hook glue, the browser requests, the installers and autorun,
// synchronisation and the mobile-device settings, as the shell calls them. Operations are added
// here as their callers are built; each has a body that says the service is missing, so a fake
// needs to override only what its test uses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "gui/services/service_registry.h"
#include "gui/services/sync_choices.h"

namespace pelorin {
class TPwdBase;
}

namespace pelorin::gui {

class Form;

class IntegrationServices {
 public:
  virtual ~IntegrationServices() = default;

  // ---- The hook glue, autorun and the installers, as the program's start and end and its timers
  // call them. The hook library and the browser-side modules are separate products that this
  // system does not build, so the bodies here are what the program sees without them: no hook
  // is installed, no shared data exists, and autorun and the browser integration have nothing to
  // write. An implementation over real browser-side modules overrides them.

  // The hook state: 0 no hook, 1 the in-process hook of this program, other values as the hook
  // library gives them.
  virtual uint8_t HookState() const { return hook_state_; }
  virtual void SetHookState(uint8_t state) { hook_state_ = state; }
  // Installs the hook unless one is: 2 when the state was already non-zero, else the library's
  // answer (stored as the state). Without the library: 0, and no error is shown, since the
  // library is simply not part of this system.
  virtual uint8_t StartHook() { return hook_state_ != 0 ? 2 : 0; }
  // Removes the hook this program installed; the state becomes 0.
  virtual void StopHook() { hook_state_ = 0; }
  // Stops and starts an in-process hook again (after a date change or a resume).
  virtual void RestartHook() {
    if (hook_state_ == 1) {
      StopHook();
      StartHook();
    }
  }
  // Whether the browser-side hook answers a test request for `window` (0: none to test). True
  // without a hook: there is nothing that could have stopped answering.
  virtual bool TestHookAlive(uintptr_t /*window*/) { return true; }

  // A view of the hook's shared data (306 bytes) while the object lives.
  class HookSharedData {
   public:
    virtual ~HookSharedData() = default;
    virtual std::span<uint8_t> Bytes() = 0;
  };
  static constexpr size_t kHookSharedDataSize = 306;
  static constexpr size_t kActivationCounterOffset = 293;
  static constexpr size_t kRequestWordOffsets[2] = {297, 301};
  static constexpr size_t kHandedOverHookStateOffset = 305;
  // The shared data that the hook library makes; nullptr when it does not exist (always, without
  // the library).
  virtual std::unique_ptr<HookSharedData> OpenHookSharedData(bool /*create*/) { return nullptr; }

  // True while a browser-side request is being handled.
  virtual bool HookRequestBusy() const { return false; }
  // Whether Shift was held when a "SaveForm" or "FillForm" command started the program.
  virtual void SetFormCommandShiftHeld(bool held) { form_command_shift_held_ = held; }
  virtual bool FormCommandShiftHeld() const { return form_command_shift_held_; }

  // Writes or removes the program's autorun entry and switches between the global and the
  // in-process hook. Nothing to write without the hook library.
  virtual void SetAutorun(int /*hook_mode*/, int /*check_mode*/, bool /*keep_local*/) {}
  // Installs or removes the browser integration for the browsers found; renews it where this
  // copy is integrated. Nothing to install without the browser-side modules.
  virtual void InstallBrowserIntegration(bool /*install*/) {}
  virtual void UpdateBrowserIntegration() {}
  // Whether the fingerprint agent runs (its process is not part of this system).
  virtual bool IsFingerprintAgentRunning() { return false; }

  // ---- Used by the Options dialog ----
  // One browser the program can integrate with. `state` as detected: bits 0-2 0 not
  // integrated, 1 integrated for this copy of the program, 2 by another copy; 8 the files to
  // install are missing; 16 the user may not change it. As input of ApplyBrowserIntegration
  // bits 0-2 are the wanted state: 0 remove, 1 install, 2 leave alone.
  struct Browser {
    std::string name;
    uint32_t state = 0;
  };
  // The browsers found; none without the integration.
  virtual std::vector<Browser> DetectBrowsers() { return {}; }
  // Installs or removes the browser menus as each entry's wanted state says.
  virtual void ApplyBrowserIntegration(const std::vector<Browser>& browsers,
                                       bool ignore_delete_errors) {
    (void)browsers;
    (void)ignore_delete_errors;
    throw Exception("The browser integration is not available.");
  }
  // The program's autorun entry as stored (a command line: the quoted program path followed
  // by " /hook" and " /check" as chosen); an empty text when there is none; nothing when the
  // place of the entries cannot be opened.
  virtual std::optional<std::string> AutorunEntry() { return std::nullopt; }
  // Calls the hook library beside the program (kind empty: the hook of this process, "Global"
  // the global one); 0 when nothing was installed.
  virtual uint8_t CallHookLibrary(bool install, const std::string& kind,
                                  const std::string& parameter) {
    (void)install;
    (void)kind;
    (void)parameter;
    return 0;
  }
  // ---- end of the Options dialog's operations ----

  // ---- The commands a second instance hands over ----
  // The browser-side requests (0x8001 save a form as a record, 0x8002 fill a form, 0x8003
  // generate a password into a field) in their common frame; quit_after ends the message loop
  // afterwards. False when the browser-side support is not there (nothing was done).
  virtual bool HandleHookRequest(uint32_t request, bool quit_after) {
    (void)request;
    (void)quit_after;
    return false;
  }
  // Synchronises an open local database with the remote one (an object holding only its file
  // name, which stays the caller's): remote changes merged in, and both ways the local ones into
  // the remote copy. True when the synchronisation was done.
  virtual bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                                    SyncReport report) {
    (void)local;
    (void)remote;
    (void)direction;
    (void)report;
    throw Exception("Synchronizing databases is not available.");
  }
  // ---- end of the commands a second instance hands over ----

  // ---- The shared form-data block, as the program's start uses it ----
  // Empties the form-data block of a browser-side request that this start will not serve and
  // tells the browser side the form was taken. Throws what reading the block raises (an empty
  // block: "Shared buffer is empty."). Nothing to empty without the browser side.
  virtual void DiscardFormRequest() {}
  // ---- end of the shared form-data block ----

  // ---- The install to a removable device, from the main window ----
  // Builds the install wizard, runs it modally and frees it. Quick: without "Next >", straight
  // at the copy page, which copies with the options an earlier run stored in "InstWizard".
  virtual void RunInstallWizard(Form* /*parent*/, bool /*quick*/) {
    RaiseServiceMissing("InstallWizard");
  }
  // ---- end of the install from the main window ----

  // ---- Database synchronisation, from the main window ----
  // Builds the "Synchronize" dialog for the open local database over `parent`, runs it modally
  // and frees it.
  virtual void RunSyncDialog(Form* parent, TPwdBase& local) {
    (void)parent;
    (void)local;
    RaiseServiceMissing("SyncDialog");
  }
  // ---- end of the synchronisation from the main window ----

 private:
  uint8_t hook_state_ = 0;
  bool form_command_shift_held_ = false;
};

}  // namespace pelorin::gui
