#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "integration/hooks/hook_library.h"

namespace pelorin::hooks {

// The program's end of the hook contract: the hook state, the hook library while a hook of this
// process is in place, and the calls into the library. One object lives in the integration
// services for the program's run; tests make their own over a peer library.
class HookGlue {
 public:
  // `library_path`: the hook library to load; empty for the one beside the program.
  explicit HookGlue(std::string library_path = {});
  ~HookGlue();
  HookGlue(const HookGlue&) = delete;
  HookGlue& operator=(const HookGlue&) = delete;

  // 0 no hook; 1 the hook of this process; other values as handed over through the shared data.
  uint8_t HookState() const { return hook_state_; }
  void SetHookState(uint8_t state) { hook_state_ = state; }
  bool LibraryLoaded() const { return library_ != nullptr; }

  // Loads the library (silently 0 when it is missing) and installs the hook of this process
  // unless a state is set already (then 2, nothing called). When the install gives 0 the
  // library is let go and "Unable to install system hook." is shown. Returns the result.
  uint8_t StartHook();
  // Removes the hook of this process (state 1) and lets the library go; the state becomes 0.
  void StopHook();
  // StopHook and StartHook for the hook of this process (state 1); nothing otherwise.
  void RestartHook();
  // Calls the library's install or uninstall entry of `kind` ("" or "Global") with
  // `parameter` (the program path); 0 when the library or the entry is missing. Uses the loaded
  // library, else loads it for the call.
  uint8_t CallHookLibrary(bool install, const std::string& kind, const std::string& parameter);

 private:
  std::string LibraryPath() const;

  std::string library_path_;
  uint8_t hook_state_ = 0;
  std::unique_ptr<HookLibrary> library_;
};

// Whether this process is a 32-bit one on a 64-bit system: never here (the program is built for
// the system it runs on, and browser processes are of the same kind), so false.
bool IsWow64();
// Whether the window's process has this process's bitness: always true (see IsWow64).
bool IsSameBitnessProcess(uint32_t window);
// Whether the browser window can be hooked: its message inbox answers (a process of this user
// holds it) and IsSameBitnessProcess.
bool IsHookableWindow(uint32_t window);

// Whether the hook in the browser side answers: posts HA_TESTALIVE to the window (0: the first
// hookable browser window, the longest-standing first) and waits up to 300 ms, between the
// program's own messages, for "Kestrix_HookTest". True when there is nothing to test (no target,
// or the window is not hookable); false when the event or the message cannot be had or no
// answer came. Never throws.
bool TestHookAlive(uint32_t window);

// Whether the fingerprint agent ("DPAgnt.exe", any case; NamespacedName of it, so that tests
// that run side by side see only their own) runs. Throws when the processes cannot be listed.
bool IsFingerprintAgentRunning();

}  // namespace pelorin::hooks
