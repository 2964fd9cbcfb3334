/*
 * Holds the run's two option records and fills them from the settings store. ReadAppOptions writes
 * into the records it is given, but the backup folder goes to the application's text globals. The
 * auto-close time passes from minutes through seconds to milliseconds, with clamps that keep a
 * huge setting from wrapping.
 */
#include "shell/program/app_options.h"

#include <algorithm>
#include <limits>

#include "platform/program/app_paths.h"
#include "platform/settings/settings_store.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {
constexpr int64_t kShortestTimeout = 3000;
constexpr int64_t kLongestTimeout = std::numeric_limits<uint32_t>::max();
const std::string kSection;  // the store's default section
}  // namespace

TAppOptions& AppOptions() {
  static TAppOptions options;
  return options;
}

TMainWindowOptions& MainWindowOptions() {
  static TMainWindowOptions options;
  return options;
}

uint32_t TimeoutFromSeconds(int64_t seconds) {
  // Seconds beyond the longest time-out are held before multiplying, so nothing overflows.
  const int64_t capped = std::clamp<int64_t>(seconds, -1, kLongestTimeout / 1000 + 1);
  // The cap's extra second lets the product pass the limit, so this clamp lands exactly on it:
  // 5000000 s is capped to 4294968 s, and 4294968000 ms becomes 4294967295.
  return static_cast<uint32_t>(std::clamp(capped * 1000, kShortestTimeout, kLongestTimeout));
}

uint32_t ReadAutoCloseTimeout(SettingsStore& store) {
  if (!store.ReadBool(kSection, "AutoClose", true)) {
    // Returned directly, because TimeoutFromSeconds would raise 0 to 3000 ms.
    return 0;
  }
  const int64_t minutes = store.ReadInteger(kSection, "AutoCloseTime", 5);
  // Clamped before narrowing: 40000000 minutes make 2400000000 s, held at 2147483647. This is only
  // the fallback for a missing "AutoCloseTimeSec".
  const auto default_seconds = static_cast<int32_t>(std::clamp<int64_t>(
      minutes * 60, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return TimeoutFromSeconds(store.ReadInteger(kSection, "AutoCloseTimeSec", default_seconds));
}

void ReadAppOptions(SettingsStore& store, TAppOptions& app, TMainWindowOptions& window) {
  app.AutoCloseTimeout = ReadAutoCloseTimeout(store);
  app.MinBasePassword = store.ReadInteger(kSection, "MinBasePassword", app.MinBasePassword);
  app.BackupCnt = store.ReadInteger(kSection, "BackupCnt", app.BackupCnt);
  SetBackupFolder(ExpandAppPath(store.ReadString(kSection, "BackupPath", BackupFolder())));
  // From here on a missing entry gives the literal default, whatever the record held; the two
  // numbers above fall back to the record's own value.
  app.BackupOnSave = store.ReadBool(kSection, "BackupOnSave", true);
  app.ExpandFolders = store.ReadBool(kSection, "ExpandFolders", true);
  app.DefShowPassword = store.ReadBool(kSection, "DefShowPassword", false);
  app.DefExpTimeEnabled = store.ReadBool(kSection, "DefExpTimeEnabled", false);
  app.DefExpTime = store.ReadInteger(kSection, "DefExpTime", 90);
  window.TrayIconVisible = store.ReadBool(kSection, "TrayIconVisible", true);
  window.HideToTray = store.ReadBool(kSection, "HideToTray", true);
  window.CloseToTray = store.ReadBool(kSection, "CloseToTray", false);
  window.ClipboardMonitorWarning = store.ReadBool(kSection, "ClipboardMonitorWarning", true);
  window.Dragndrop = store.ReadBool(kSection, "Dragndrop", true);
  window.CloseDbsOnMinimize = store.ReadBool(kSection, "CloseDbsOnMinimize", false);
  window.AlternateColors = store.ReadBool(kSection, "AlternateColors", true);
  window.DblClickAction = store.ReadInteger(kSection, "DblClickAction", 0);
  window.DisableStartupGraphics = store.ReadBool(kSection, "DisableStartupGraphics", false);
}

}  // namespace pelorin::shell
