#pragma once

#include <cstdint>

namespace pelorin::shell {

// The application's own window messages: what a second instance, the mobile-device host and the
// browser side send to the running program, and what it posts to itself.
namespace app_message {
inline constexpr uint32_t kHideApp = 2025;             // WM_HIDEAPP
inline constexpr uint32_t kRestoreApp = 2026;          // WM_RESTOREAPP
inline constexpr uint32_t kActiveSync = 2038;          // WM_ACTIVESYNC
inline constexpr uint32_t kAddData = 2124;             // WM_ADDDATA
inline constexpr uint32_t kSyncData = 2125;            // WM_SYNCDATA
inline constexpr uint32_t kQuitApp = 2128;             // WM_QUITAPP
inline constexpr uint32_t kShowMessageAndQuit = 2129;  // WM_SHOWMESSAGEANDQUIT
inline constexpr uint32_t kSaveForm = 0x8001;          // WM_SAVEFORM
inline constexpr uint32_t kFillForm = 0x8002;          // WM_FILLFORM
inline constexpr uint32_t kGenPwd = 0x8003;            // WM_GENPWD
// Posted by the main window to itself: a step to run after the current message.
inline constexpr uint32_t kDeferred = 2024;  // WM_DEFERRED
}  // namespace app_message

// Messages to the application window. The application's message hook sees each first; the
// main window's form, when there is one, handles the rest. Posted ones run on the GUI thread
// after the messages already queued.
intptr_t SendAppMessage(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);
void PostAppMessage(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);

}  // namespace pelorin::shell
