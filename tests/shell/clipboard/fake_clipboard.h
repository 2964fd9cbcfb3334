#pragma once

// A clipboard for the shell's tests: it records what the program offers and lets a test paste
// (ask for the text as another program would, told by its requestor id or not), ask for the
// secret hint, hand the clipboard to another program, or make the clearing fail a number of
// times.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "gui/clipboard_drag/clipboard.h"

namespace pelorin::shell::testing {

class FakeClipboard : public gui::Clipboard {
 public:
  bool OfferText(RenderFn render) override {
    ++offers;
    if (refuse_offers) return false;
    render_ = std::move(render);
    ours_ = true;
    other_text.reset();
    return true;
  }
  gui::ClearResult ClearIfOurs() override {
    ++clear_tries;
    if (!ours_) return gui::ClearResult::kNotOurs;
    if (failing_clears > 0) {
      --failing_clears;
      return gui::ClearResult::kFailed;
    }
    Empty();
    return gui::ClearResult::kCleared;
  }
  bool ClearAny() override {
    ++clear_any;
    Empty();
    other_text.reset();
    return true;
  }
  bool HoldsOurOffer() const override { return ours_; }

  // A paste: the text handed over, or nullopt when nothing of ours is offered or it was refused.
  std::optional<std::string> Paste(std::optional<uint64_t> requestor = std::nullopt) {
    if (!ours_ || !render_) return std::nullopt;
    SecureBuffer text;
    if (render_({gui::ClipboardRequest::Kind::kText, requestor}, text) ==
        gui::RenderAnswer::kRefused) {
      return std::nullopt;
    }
    return std::string(text.view());
  }
  // A program asks for the secret hint (answered whenever our offer is there).
  void AskHint(std::optional<uint64_t> requestor) {
    if (!ours_ || !render_) return;
    SecureBuffer unused;
    (void)render_({gui::ClipboardRequest::Kind::kSecretHint, requestor}, unused);
  }
  // Another program copies a text.
  void CopiedByOther(std::string text) {
    Empty();
    other_text = std::move(text);
  }

  int offers = 0;
  int clear_tries = 0;
  int clear_any = 0;
  int failing_clears = 0;
  bool refuse_offers = false;
  std::optional<std::string> other_text;

 private:
  void Empty() {
    ours_ = false;
    render_ = nullptr;
  }
  bool ours_ = false;
  RenderFn render_;
};

}  // namespace pelorin::shell::testing
