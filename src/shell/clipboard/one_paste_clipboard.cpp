#include "shell/clipboard/one_paste_clipboard.h"

#include <utility>

#include "crypto/exception.h"
#include "database/streams/protected_string.h"
#include "gui/languages/resource_strings.h"
#include "platform/text_time/clock.h"
#include "shell/mainwindow/main_form_messages.h"

namespace pelorin::shell {

TOnePasteClipboard::TOnePasteClipboard(gui::Clipboard& clipboard, PostFn post)
    : clipboard_(clipboard), post_(std::move(post)) {}

TOnePasteClipboard::~TOnePasteClipboard() { DropValues(); }

bool TOnePasteClipboard::Announce() {
  return clipboard_.OfferText([this](const gui::ClipboardRequest& request, SecureBuffer& text) {
    return Render(request, text);
  });
}

void TOnePasteClipboard::DropValues() {
  pending_.clear();
  queued_.clear();
}

void TOnePasteClipboard::Copy(const std::function<CopiedValues()>& read_values,
                              uint32_t withdrawal_ms) {
  if (!Announce()) {
    throw Exception(LoadResString("The clipboard cannot be opened."));
  }
  monitor_warned_ = false;
  monitors_.clear();
  first_paster_.reset();
  DropValues();
  withdrawal_ms_ = withdrawal_ms;
  // The copy time is taken also when reading the values fails: what was read stays pasteable
  // for its full time, and nothing read is left behind without a time.
  struct StampAtEnd {
    uint32_t& tick;
    ~StampAtEnd() { tick = GetTickCount(); }
  } stamp{copy_tick_};
  CopiedValues values = read_values();
  pending_ = std::move(values.pending);
  queued_ = std::move(values.queued);
  if (pending_.empty()) {
    // Nothing to paste (no record, a field that may not be copied): the clipboard is left
    // empty instead of announcing a text that would only ever be empty.
    queued_.clear();
    (void)clipboard_.ClearIfOurs();
  }
}

bool TOnePasteClipboard::IsMonitor(const std::optional<uint64_t>& requestor) const {
  return requestor.has_value() && monitors_.count(*requestor) != 0;
}

bool TOnePasteClipboard::InMonitorWindow() const {
  return !pending_.empty() && GetTickCount() - copy_tick_ <= kClipboardMonitorWindowMs;
}

gui::RenderAnswer TOnePasteClipboard::Render(const gui::ClipboardRequest& request,
                                             SecureBuffer& text) {
  text.clear();
  if (request.kind == gui::ClipboardRequest::Kind::kSecretHint) {
    // A history that honours the hint: whatever it asks for next is not the user's paste.
    if (request.requestor.has_value()) {
      monitors_.insert(*request.requestor);
    }
    return gui::RenderAnswer::kRefused;
  }
  const uint32_t now = GetTickCount();
  const uint32_t elapsed = now - copy_tick_;
  if (!pending_.empty() && elapsed <= withdrawal_ms_) {
    const bool too_soon = elapsed <= kClipboardMonitorWindowMs;
    if (too_soon || IsMonitor(request.requestor)) {
      if (too_soon && request.requestor.has_value() && request.requestor != first_paster_) {
        monitors_.insert(*request.requestor);
      }
      if (!monitor_warned_) {
        monitor_warned_ = true;
        post_(main_form_message::kClipboardMonitor);
      }
      return gui::RenderAnswer::kRefused;
    }
    if (!first_paster_.has_value()) {
      first_paster_ = request.requestor;
    }
    text = UnprotectString(pending_.view());
    if (!queued_.empty()) {
      pending_ = std::move(queued_);
      queued_.clear();
      copy_tick_ = now;
    } else {
      pending_.clear();
    }
  } else {
    DropValues();  // expired: the empty text goes out, and nothing is offered after it
  }
  post_(main_form_message::kClearClipboard);
  return gui::RenderAnswer::kRendered;
}

bool TOnePasteClipboard::ClearAfterPaste() {
  const uint32_t start = GetTickCount();
  for (;;) {
    switch (clipboard_.ClearIfOurs()) {
      case gui::ClearResult::kCleared:
        if (!pending_.empty() && !Announce()) {
          DropValues();  // nobody could paste it any more
        }
        return true;
      case gui::ClearResult::kNotOurs:
        // Another program copied something since the paste: theirs stays, and the promoted
        // value could only be offered by replacing it.
        DropValues();
        return false;
      case gui::ClearResult::kFailed:
        break;
    }
    if (GetTickCount() - start > kClipboardClearGiveUpMs) {
      DropValues();
      return false;
    }
    Sleep(kClipboardClearRetryMs);
  }
}

void TOnePasteClipboard::WithdrawIfExpired() {
  if (pending_.empty() || !TickElapsed(GetTickCount(), copy_tick_, withdrawal_ms_)) {
    return;
  }
  Drop();
}

void TOnePasteClipboard::Drop() {
  DropValues();
  (void)clipboard_.ClearIfOurs();
}

}  // namespace pelorin::shell
