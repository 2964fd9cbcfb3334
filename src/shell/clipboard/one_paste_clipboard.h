#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "gui/clipboard_drag/clipboard.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin::shell {

// Times of the one-paste clipboard, in milliseconds.
inline constexpr uint32_t kClipboardMonitorWindowMs = 200;  // a request this soon is a monitor's
inline constexpr uint32_t kClipboardWithdrawalMs = 60000;   // a value not pasted by then goes
inline constexpr uint32_t kClipboardClearRetryMs = 100;     // between two tries to empty it
inline constexpr uint32_t kClipboardClearGiveUpMs = 3000;   // no more tries after this

// The two values of one copy, in their protected form (ProtectString); either may be empty.
struct CopiedValues {
  SecureBuffer pending;  // handed over at the next paste
  SecureBuffer queued;   // offered after the first paste (the other kind of value)
};

// The main window's one-paste clipboard: the copied value is announced on the clipboard and
// rendered at the first request, then the clipboard is emptied and the queued value (if any) is
// announced in its place. A request within 200 ms of the copy (or of the promotion of the queued
// value) is taken for a clipboard monitor and gets nothing; a value not pasted within the
// withdrawal time is dropped. The values stay protected until the render and are wiped whenever
// they are dropped.
//
// Clipboard histories read every copy more than once (again 50, 150 and 350 ms after it, say),
// so a monitor refused in the window would get the value at its next read. Where the clipboard
// tells who asks, a program refused as a monitor, or one that asked for the secret hint (a
// history that honours it), stays a monitor for the rest of the copy, the promoted value
// included: none of its requests renders or counts as the paste, and the value stays pasteable
// for everybody else. The program that got the first value is not taken for a monitor when it
// asks again too soon for the promoted one (the user's second paste into the same program).
// Requests without a requestor (platforms that do not tell) follow the time rule alone.
//
// Runs on the GUI thread; times come from the program's clock (AppClock).
class TOnePasteClipboard {
 public:
  // `post` posts one of the main window's messages (the clear after a paste, the monitor
  // warning) so that it runs after the current request.
  using PostFn = std::function<void(uint32_t msg)>;
  TOnePasteClipboard(gui::Clipboard& clipboard, PostFn post);
  ~TOnePasteClipboard();
  TOnePasteClipboard(const TOnePasteClipboard&) = delete;
  TOnePasteClipboard& operator=(const TOnePasteClipboard&) = delete;

  // A new copy: takes the clipboard with the announcement, then drops the previous values and
  // stores those `read_values` gives. Raises when the clipboard cannot be taken; the previous
  // values stay as they were then. Without a first value the clipboard is left empty.
  // `withdrawal_ms` is the time a value stays pasteable.
  void Copy(const std::function<CopiedValues()>& read_values,
            uint32_t withdrawal_ms = kClipboardWithdrawalMs);

  // A program asks for the text (RenderClipboard): kRefused within the monitor window and for
  // a known monitor (the warning is posted once per copy); otherwise the pending text (empty
  // when there is none or it expired), the queued value promoted, and the clear posted. A
  // request of the secret hint only marks its requestor as a monitor.
  gui::RenderAnswer Render(const gui::ClipboardRequest& request, SecureBuffer& text);
  // A request of the text by a program that cannot be told.
  gui::RenderAnswer Render(SecureBuffer& text) { return Render({}, text); }

  // The posted clear after a paste: empties the clipboard when it still holds our
  // announcement and announces the promoted value again. True when it was emptied. When
  // another program has taken the clipboard meanwhile, nothing of theirs is touched and the
  // values are dropped. Gives up after 3000 ms of failed tries, dropping the values.
  bool ClearAfterPaste();

  // The main timer: a value not pasted within its time is dropped, with the announcement when
  // it is still ours.
  void WithdrawIfExpired();

  // Drops both values ("Clear clipboard", the window's end) and the announcement when it is
  // still ours.
  void Drop();

  bool HasPending() const { return !pending_.empty(); }
  bool HasQueued() const { return !queued_.empty(); }
  // Whether a pending value is still inside its monitor window: a request now would be refused
  // as a monitor's.
  bool InMonitorWindow() const;
  bool MonitorWarned() const { return monitor_warned_; }
  uint32_t CopyTick() const { return copy_tick_; }
  gui::Clipboard& SystemClipboard() { return clipboard_; }

 private:
  [[nodiscard]] bool Announce();
  void DropValues();
  bool IsMonitor(const std::optional<uint64_t>& requestor) const;

  gui::Clipboard& clipboard_;
  PostFn post_;
  SecureBuffer pending_;
  SecureBuffer queued_;
  uint32_t copy_tick_ = 0;
  uint32_t withdrawal_ms_ = kClipboardWithdrawalMs;
  bool monitor_warned_ = false;
  std::set<uint64_t> monitors_;           // the requestors of this copy taken for monitors
  std::optional<uint64_t> first_paster_;  // who got the first value of this copy
};

}  // namespace pelorin::shell
