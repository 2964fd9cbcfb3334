#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/memory/secure_buffer.h"

namespace pelorin::gui {

// What the program answers when another program (or a paste inside this one) asks for the text
// it offers on the clipboard.
enum class RenderAnswer {
  kRendered,  // the text given (possibly empty) is handed over
  kRefused,   // nothing is handed over; the offer stays as it was
};

// How an attempt to empty the clipboard ended.
enum class ClearResult {
  kCleared,  // our offer was on the clipboard and is gone
  kNotOurs,  // the clipboard holds something of another program (or nothing): left alone
  kFailed,   // our offer is still there (try again later)
};

// One request of an offered text by another program (or a paste inside this one).
struct ClipboardRequest {
  enum class Kind {
    kText,        // the text itself: a render
    kSecretHint,  // the secret hint: always answered by the clipboard, told so that the asker
                  // is known
  };
  Kind kind = Kind::kText;
  // Who asks, as far as the platform tells: on X11 an id of the requestor window of the
  // selection request, the same for every request from that window while it exists (one
  // program asks from one window). Empty where it cannot be told (other platforms of the
  // toolkit, a paste inside this program).
  std::optional<uint64_t> requestor;
};

// The program's side of the system clipboard (the CLIPBOARD selection; PRIMARY is never
// touched). A text is offered by delayed rendering: the program becomes the clipboard's owner
// and announces plain text, but the text itself is asked for from `render` only when a program
// requests it, once per request. The offer also carries the password managers' hint
// "x-kde-passwordManagerHint" = "secret", so that clipboard histories leave the value out; a
// request of the hint reaches `render` as a notice (its answer and text are not used). Requests
// of other formats never reach `render`. Used on the GUI thread.
class Clipboard {
 public:
  using RenderFn = std::function<RenderAnswer(const ClipboardRequest& request, SecureBuffer& text)>;

  virtual ~Clipboard() = default;
  // Replaces whatever the clipboard holds with an offer that `render` answers; false when the
  // program could not become the clipboard's owner.
  [[nodiscard]] virtual bool OfferText(RenderFn render) = 0;
  // Empties the clipboard only when it still holds our offer; the copy of a rendered text that
  // the offer kept for its transfer is wiped.
  virtual ClearResult ClearIfOurs() = 0;
  // Empties the clipboard whatever it holds (the user asked for it); false when it could not.
  [[nodiscard]] virtual bool ClearAny() = 0;
  // Whether the clipboard holds our offer now.
  virtual bool HoldsOurOffer() const = 0;
};

// The system clipboard of the process (the GUI application must exist while it is used). The
// system's clipboard answers the GUI thread only: no other thread may use it.
Clipboard& SystemClipboard();

// The MIME type and value of the hint that marks an offered text as a secret.
inline constexpr const char kSecretHintType[] = "x-kde-passwordManagerHint";
inline constexpr const char kSecretHintValue[] = "secret";

}  // namespace pelorin::gui
