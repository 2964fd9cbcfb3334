#pragma once

#include <array>
#include <cstdint>

#include "shell/mainwindow/app_messages.h"

namespace pelorin::shell {

// The main window's own messages: posted by the program to its main window, never taken from a
// second instance (the instance socket passes only the application's messages). Those of them
// that concern an item name it by GUID through an owned note (main_form_notes.h), never by
// address.
namespace main_form_message {
inline constexpr uint32_t kDeferred = app_message::kDeferred;  // WM_DEFERRED (2024)
inline constexpr uint32_t kClearClipboard = 2031;              // WM_CLEARCLIPBOARD
inline constexpr uint32_t kClipboardMonitor = 2033;            // WM_CLIPBOARDMONITOR
inline constexpr uint32_t kSaveColumns = 2034;                 // WM_SAVECOLUMNS
inline constexpr uint32_t kFolderRenamed = 2035;               // WM_FOLDERRENAMED
inline constexpr uint32_t kShowDescriptionPanel = 2036;        // WM_SHOWDESCRPANEL
inline constexpr uint32_t kFilesDropped = 2037;                // WM_FILESDROPPED
inline constexpr uint32_t kActiveSyncSave = 2039;              // WM_ACTIVESYNCSAVE
inline constexpr std::array<uint32_t, 8> kAll = {
    kDeferred,      kClearClipboard,       kClipboardMonitor, kSaveColumns,
    kFolderRenamed, kShowDescriptionPanel, kFilesDropped,     kActiveSyncSave};
}  // namespace main_form_message

// System messages the main window handles itself.
namespace system_message {
inline constexpr uint32_t kPowerBroadcast = 0x0218;  // WM_POWERBROADCAST
inline constexpr intptr_t kQuerySuspend = 0;         // PBT_QUERYSUSPEND
inline constexpr intptr_t kResumeSuspend = 7;        // PBT_APMRESUMESUSPEND
inline constexpr uint32_t kHotKey = 0x0312;          // WM_HOTKEY
inline constexpr intptr_t kDiagnosticHotKeyId = 0x123;
}  // namespace system_message

}  // namespace pelorin::shell
