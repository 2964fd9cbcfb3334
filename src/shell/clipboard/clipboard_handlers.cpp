// The main window's one-paste clipboard: its state, messages, commands and wiring.
#include <exception>
#include <string>
#include <utility>

#include "crypto/exception.h"
#include "gui/application/wait_cursor.h"
#include "gui/clipboard_drag/clipboard.h"
#include "gui/controls/tool_bar_button_place.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/forms/state_report.h"
#include "gui/languages/resource_strings.h"
#include "gui/menus_keys/menu.h"
#include "platform/settings/settings_store.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_layout_tables.h"

namespace pelorin::shell {

namespace {

// Runs the earlier entry of a handler that is being wrapped.
template <class F, class... Args>
void CallEarlier(const F& earlier, Args&&... args) {
  // The slot may have been empty before it was wrapped; then only the new step runs.
  if (earlier) earlier(std::forward<Args>(args)...);
}

// The one-paste clipboard's line of the state report: what the tests wait on before they
// paste like a user, after the monitor window.
std::string ReportLine() {
  const TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
  // Without a bound clipboard the part adds no line to the report.
  if (clipboard == nullptr) return {};
  // The words follow a fixed order: a pending value with another behind it gives "clipboard
  // pending queued" when no monitor state applies.
  std::string line = "clipboard";
  if (clipboard->HasPending()) line += " pending";
  if (clipboard->HasQueued()) line += " queued";
  if (clipboard->InMonitorWindow()) line += " monitor-window";
  if (clipboard->MonitorWarned()) line += " monitor-warned";
  return line + '\n';
}

}  // namespace

TMainFormClipboard& MainFormClipboard() {
  static TMainFormClipboard state;
  return state;
}

void AttachMainFormClipboard(TMainForm& mf, gui::Clipboard& clipboard) {
  TMainFormClipboard& state = MainFormClipboard();
  gui::Form* form = mf.Ui().Form;
  // The callback keeps the bare form pointer, so the binding must be dropped before the form is
  // destroyed. Without a form the messages are discarded.
  state.clipboard = std::make_unique<TOnePasteClipboard>(clipboard, [form](uint32_t msg) {
    if (form != nullptr) form->PostMessage(msg);
  });
  state.copy_field_tags.fill(-1);
  gui::SetReportedPart("clipboard", ReportLine);
}

void DetachMainFormClipboard() {
  // The report callback is taken out first, so that a report is not asked of a clipboard that is
  // being taken down.
  gui::SetReportedPart("clipboard", {});
  TMainFormClipboard& state = MainFormClipboard();
  // The test allows a second detach, or one without an attach, to pass without effect.
  if (state.clipboard) {
    state.clipboard->Drop();
  }
  state.clipboard.reset();
  state.copy_field_tags.fill(-1);
}

// Every answer other than kRendered counts as a refusal. After the window's clipboard is gone the
// buffer is also emptied, so the asker gets no leftover text.
int RenderClipboard(TMainForm&, SecureBuffer& text) {
  TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
  if (clipboard == nullptr) {
    text.clear();
    return 1;
  }
  return clipboard->Render(text) == gui::RenderAnswer::kRendered ? 0 : 1;
}

bool ClearClipboardMessage(TMainForm&) {
  TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
  return clipboard != nullptr && clipboard->ClearAfterPaste();
}

void ClipboardMonitorMessage(TMainForm&) {
  // The warning is on unless the setting turns it off: a missing value, or a settings group that
  // cannot be opened, still shows it.
  bool warn = true;
  if (SettingsGroup group(false); group) {
    warn = AppSettings().ReadBool("", "ClipboardMonitorWarning", true);
  }
  if (warn) {
    MsgBox(LoadResString(kClipboardMonitorWarning), MB_ICONWARNING);
  }
}

void ClearClipboardCommand(TMainForm&) {
  try {
    TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
    // The bound clipboard may be a test's, so it is preferred; without a binding the command still
    // works on the system's.
    gui::Clipboard& system =
        clipboard != nullptr ? clipboard->SystemClipboard() : gui::SystemClipboard();
    if (clipboard != nullptr) {
      // The program's own values are given up before the clearing is tried, so they are dropped
      // even if the clipboard then cannot be opened.
      clipboard->Drop();
    }
    if (!system.ClearAny()) {
      // Caught just below, so this failure is shown the same way as one raised by the calls above.
      throw Exception(LoadResString("The clipboard cannot be opened."));
    }
    MsgBox(LoadResString(kClipboardCleared), MB_ICONINFORMATION);
  } catch (...) {
    ResetBusy();
    ShowError("", std::current_exception());
  }
}

void CopyFieldDropDown(TMainForm& mf) {
  if (mf.Ui().CopyFieldMenu != nullptr && mf.Ui().Toolbar != nullptr) {
    mf.Ui().CopyFieldMenu->Popup(gui::ToolBarButtonLowerLeft(*mf.Ui().Toolbar, kCopyFieldButton));
  }
}

void InstallClipboardHandlers(MainFormHandlers& h) {
  SetFirstHandler(h.CopyField, "CopyField", CopyFieldAction);
  SetFirstHandler(h.CopyFieldDropDown, "CopyFieldDropDown", CopyFieldDropDown);

  // The capture copies the handler installed so far before the assignment replaces it, so the
  // handlers form a chain. Attaching comes first, which lets the earlier initialisation steps find
  // the clipboard bound.
  h.InitMainForm = [earlier = h.InitMainForm](TMainForm& mf) {
    AttachMainFormClipboard(mf, gui::SystemClipboard());
    CallEarlier(earlier, mf);
  };
  // The values are dropped before the earlier steps run, so a failure in saving the layout cannot
  // leave them behind.
  h.SaveMainFormLayout = [earlier = h.SaveMainFormLayout](TMainForm& mf) {
    DetachMainFormClipboard();
    CallEarlier(earlier, mf);
  };
  // The actions follow the folder shown: at once when the tree's selection changes, and in the
  // idle step after anything else that changes it (a refresh, a close, a field edit).
  h.TreeSelectionChange = [earlier = h.TreeSelectionChange](TMainForm& mf) {
    // The earlier handler goes first, so that the actions are built from whatever state it leaves.
    CallEarlier(earlier, mf);
    BuildCopyActions(mf);
  };
  h.UpdateActions = [earlier = h.UpdateActions](TMainForm& mf) {
    // Here the order is reversed: the earlier steps see copy actions that already match the
    // folder.
    BuildCopyActions(mf);
    CallEarlier(earlier, mf);
  };
  h.MainTimerTick = [earlier = h.MainTimerTick](TMainForm& mf) {
    CallEarlier(earlier, mf);
    // Fetched anew at each tick, because the timer may run before the attach or after the detach.
    if (TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get()) {
      clipboard->WithdrawIfExpired();
    }
  };
}

}  // namespace pelorin::shell
