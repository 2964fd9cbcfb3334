#pragma once

#include <cstdint>

#include "gui/drawing/color.h"

namespace pelorin {
class SettingsStore;
}

namespace pelorin::shell {

// The general options the program keeps in globals, read by ApplySettings. The values before
// the first read are the defaults of the settings.
struct TAppOptions {
  // Milliseconds of inactivity after which open databases close (0: never by the global rule).
  uint32_t AutoCloseTimeout = 5 * 60 * 1000;
  int32_t MinBasePassword = 8;  // shortest database password
  int32_t BackupCnt = 5;        // automatic backup copies kept
  bool BackupOnSave = true;     // a backup copy before each save
  bool ExpandFolders = true;    // the folder tree shown expanded
  bool DefShowPassword = false;
  bool DefExpTimeEnabled = false;  // new records get an expiry date ...
  int32_t DefExpTime = 90;         // ... this many days ahead
};
// The options of the run; applying the settings reads them in, and the shell reads them, on the
// GUI thread, the only one that may touch them.
TAppOptions& AppOptions();

// The options that shape the main window.
struct TMainWindowOptions {
  bool TrayIconVisible = true;
  bool HideToTray = true;
  bool CloseToTray = false;
  bool ClipboardMonitorWarning = true;
  bool Dragndrop = true;
  bool CloseDbsOnMinimize = false;
  bool AlternateColors = true;
  int32_t DblClickAction = 0;  // 1: a double click copies the first field; else it edits
  bool DisableStartupGraphics = false;
  gui::Color AlternateRowColor{};
};
// The main window's options of the run; like AppOptions, only the GUI thread may touch them.
TMainWindowOptions& MainWindowOptions();

// A time-out given in seconds as milliseconds: computed in 64 bits, raised to 3000 ms when below
// (zero and negative values among them) and held at the largest 32-bit tick difference, so that a
// very long time-out never wraps into a short one.
uint32_t TimeoutFromSeconds(int64_t seconds);
// The global time-out: 0 when "AutoClose" is off, else "AutoCloseTimeSec" (default
// "AutoCloseTime" minutes, default 5) as TimeoutFromSeconds gives it.
uint32_t ReadAutoCloseTimeout(SettingsStore& store);

// Reads the options of the default section in the order of their table, the backup folder
// ("BackupPath", "%APP%" expanded) among them; values that are missing keep what was there
// before (or the setting's own default).
void ReadAppOptions(SettingsStore& store, TAppOptions& app, TMainWindowOptions& window);

}  // namespace pelorin::shell
