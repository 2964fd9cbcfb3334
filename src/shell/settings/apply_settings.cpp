/*
 * Brings the main window in line with the stored general options. ApplySettings first reads the
 * options into the shared AppOptions() and MainWindowOptions(), then pushes them to the controls,
 * so the helpers work from values that are already fresh. Controls are reached through mf.Ui() and
 * tested for null before use, which lets the code run on a form that has only some of them.
 * RefreshDatabasesAndRestrictions is the separate path for a new scan of the database folders.
 */
#include "shell/settings/apply_settings.h"

#include "gui/controls/gradient_panel.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/desktop/tray_icon.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/clock.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/restrictions.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_options.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {

namespace {

// With the graphics the labels stand on the gradient and the logo shows; without them the panel
// is plain and the labels opaque.
void ApplyStartupGraphics(TMainForm& mf, bool disabled) {
  if (mf.Ui().LogoBox != nullptr) {
    mf.Ui().LogoBox->SetVisible(!disabled);
  }
  for (gui::Label* label :
       {mf.Ui().StartupTitle, mf.Ui().StartupText, mf.Ui().StartupLink1, mf.Ui().StartupLink2,
        mf.Ui().StartupLink3, mf.Ui().AdvertText, mf.Ui().AdvertLink}) {
    if (label != nullptr) {
      label->SetTransparent(!disabled);
    }
  }
  if (mf.Ui().StartupPanel != nullptr) {
    mf.Ui().StartupPanel->SetColors(gui::kColorBtnFace,
                                    disabled ? gui::kColorBtnFace : gui::kColorWindow);
  }
}

// Returns the position of the first entry linked to the action, or -1. A null action gives -1 too,
// so it can't match an entry that has no action.
int MenuIndexOf(gui::Menu& menu, const gui::Action* action) {
  for (int i = 0; i < menu.Count(); ++i) {
    if (action != nullptr && menu.LinkedAction(i) == action) {
      return i;
    }
  }
  return -1;
}

// The record list's double-click action is the bold entry of its menu.
void ApplyDoubleClickDefault(TMainForm& mf, int32_t action) {
  if (mf.Ui().ListMenu == nullptr) {
    return;
  }
  gui::Menu& menu = *mf.Ui().ListMenu;
  const int edit = MenuIndexOf(menu, mf.Ui().actEditRecord);
  const int copy = MenuIndexOf(menu, mf.Ui().actCopyField[0]);
  // Index -1 leaves no default entry. With action 1 and the copy entry at index 2, entry 2 becomes
  // the default; if that action is hidden the result is -1, not the edit entry. The copy >= 0 test
  // also proves the action pointer is not null before Visible() is called.
  if (action == 1 && copy >= 0 && mf.Ui().actCopyField[0]->Visible()) {
    menu.SetDefaultItem(copy);
  } else if (action == 0 && edit >= 0) {
    menu.SetDefaultItem(edit);
  } else {
    menu.SetDefaultItem(-1);
  }
}

}  // namespace

void ApplySettings(TMainForm& mf) {
  MainTimerState().FInactiveStart = GetTickCount();
  TMainWindowOptions& window = MainWindowOptions();
  {
    // The inner block ends the group's life before any control is touched. If the group can't be
    // had, the options keep their earlier values and are still applied.
    const SettingsGroup group(false);
    if (group) {
      ReadAppOptions(AppSettings(), AppOptions(), window);
    }
  }
  window.AlternateRowColor = AdjustColor(gui::kColorWindow, -16);
  ApplyStartupGraphics(mf, window.DisableStartupGraphics);
  if (mf.Ui().TrayIcon != nullptr) {
    mf.Ui().TrayIcon->SetActive(window.TrayIconVisible);
  }
  ApplyRestrictions(mf);
  // Comes after ApplyRestrictions, so the copy action's visibility is read as that call leaves it.
  ApplyDoubleClickDefault(mf, window.DblClickAction);
  if (mf.Ui().RecordList != nullptr) {
    mf.Ui().RecordList->Invalidate();
  }
}

void RefreshDatabasesAndRestrictions(TMainForm& mf, bool keep_list, bool scan_option,
                                     ReloadFailures* failures) {
  // The result is dropped on purpose; a caller that wants the failures passes a list for them.
  static_cast<void>(RefreshDatabases({.keep_list = keep_list,
                                      .changed_only = false,
                                      .keep_loaded = scan_option,
                                      .failures = failures}));
  // The refresh applied them to the main window already.
  if (MainForm() != &mf) {
    ApplyRestrictions(mf);
  }
}

}  // namespace pelorin::shell
