#pragma once

#include <cstdint>

namespace pelorin::hooks {

// The names and codes the program and the browser-side hook library agree on.
inline constexpr const char* kHookLibraryFileName = "RaDude.dll";  // beside the program
inline constexpr const char* kHookSharedDataName = "Kestrix-Hooks-SharedData";
inline constexpr const char* kHookTestEventName = "Kestrix_HookTest";
inline constexpr const char* kHookActionMessageName = "Kestrix_HookAction";
inline constexpr const char* kActivateAppEventName = "Kestrix_ActivateAppEvent";
inline constexpr const char* kGlobalHookKind = "Global";
inline constexpr const char* kFingerprintAgentImage = "DPAgnt.exe";

// wParam of "Kestrix_HookAction".
enum class HookAction : uint32_t {
  HA_FILLFORM = 4,   // take the form from "RJV_FormData" and fill the page; lParam 0 or 1
  HA_TESTALIVE = 5,  // set "Kestrix_HookTest"
  HA_ACTIVATE = 6,   // the activation hand-over; lParam the program window
};

// The alive test's limits: the answer must come within 300 ms; the event is looked at every
// 10 ms between the program's own messages.
inline constexpr uint32_t kHookAliveTimeout = 300;
inline constexpr uint32_t kHookAlivePoll = 10;

}  // namespace pelorin::hooks
