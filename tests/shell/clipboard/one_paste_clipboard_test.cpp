// The one-paste clipboard's rules over a recorded clipboard and the test clock: one paste per
// value, the queued value after it, the clipboard-monitor window (also for the promoted value),
// monitors that ask again told by their requestor, the withdrawal, and leaving alone what
// another program copied.
#include "shell/clipboard/one_paste_clipboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "crypto/exception.h"
#include "database/streams/protected_string.h"
#include "platform/text_time/clock.h"
#include "shell/clipboard/fake_clipboard.h"
#include "shell/mainwindow/main_form_messages.h"

namespace pelorin::shell {
namespace {

using testing::FakeClipboard;

SecureBuffer Protected(const std::string& text) { return SecureBuffer(ProtectString(text)); }

class OnePasteClipboardTest : public ::testing::Test {
 protected:
  OnePasteClipboardTest()
      : clock_(100000),
        scope_(clock_),
        clipboard_(fake_, [this](uint32_t msg) { posted_.push_back(msg); }) {}

  void CopyBoth(const std::string& pending, const std::string& queued,
                uint32_t withdrawal = kClipboardWithdrawalMs) {
    clipboard_.Copy(
        [&] {
          return CopiedValues{Protected(pending),
                              queued.empty() ? SecureBuffer() : Protected(queued)};
        },
        withdrawal);
  }
  // Runs the messages posted so far, as the main window would; counts the monitor warnings.
  void RunPosted() {
    while (!posted_.empty()) {
      const uint32_t msg = posted_.front();
      posted_.pop_front();
      if (msg == main_form_message::kClearClipboard) {
        last_clear_ = clipboard_.ClearAfterPaste();
      } else if (msg == main_form_message::kClipboardMonitor) {
        ++warnings_;
      }
    }
  }
  std::optional<std::string> PasteAfter(uint32_t ms) {
    clock_.Advance(ms);
    std::optional<std::string> text = fake_.Paste();
    RunPosted();
    return text;
  }
  // The times below count from here (the copy, or the paste that promoted the queued value).
  void StartCounting() { origin_ = GetTickCount(); }
  // `requestor` asks for the text `ms` after the origin; the posted messages run after it.
  std::optional<std::string> AskAt(uint32_t ms, std::optional<uint64_t> requestor) {
    clock_.SetTick(origin_ + ms);
    std::optional<std::string> text = fake_.Paste(requestor);
    RunPosted();
    return text;
  }
  void AskHintAt(uint32_t ms, std::optional<uint64_t> requestor) {
    clock_.SetTick(origin_ + ms);
    fake_.AskHint(requestor);
    RunPosted();
  }

  ManualClock clock_;
  ScopedClockOverride scope_;
  FakeClipboard fake_;
  std::deque<uint32_t> posted_;
  TOnePasteClipboard clipboard_;
  int warnings_ = 0;
  bool last_clear_ = false;
  uint32_t origin_ = 0;
};

// Requestor windows of three programs, as the X server names them.
constexpr uint64_t kHistory = 0x400005;  // a clipboard history reading every copy
constexpr uint64_t kUser = 0x600001;     // the program the user pastes into
constexpr uint64_t kOther = 0x800003;    // a program that asks after the user's paste

// The times at which a clipboard history reads each copy again.
constexpr uint32_t kHistoryReads[] = {0, 50, 150, 350};

TEST_F(OnePasteClipboardTest, TwoPastesGiveBothValuesAndAThirdGetsNothing) {
  CopyBoth("jdoe", "s3cret");
  EXPECT_TRUE(fake_.HoldsOurOffer());
  EXPECT_EQ(PasteAfter(500), "jdoe");
  EXPECT_TRUE(last_clear_);
  EXPECT_TRUE(fake_.HoldsOurOffer()) << "the queued value is offered again";
  EXPECT_EQ(PasteAfter(500), "s3cret");
  EXPECT_FALSE(clipboard_.HasPending());
  EXPECT_FALSE(fake_.HoldsOurOffer()) << "the clipboard is empty after the second paste";
  EXPECT_EQ(PasteAfter(500), std::nullopt);
  EXPECT_EQ(warnings_, 0);
}

TEST_F(OnePasteClipboardTest, ARequestWithinTheMonitorWindowGetsNothingAndWarnsOnce) {
  CopyBoth("s3cret", "");
  EXPECT_EQ(PasteAfter(0), std::nullopt);
  EXPECT_EQ(PasteAfter(kClipboardMonitorWindowMs), std::nullopt) << "200 ms is still inside";
  EXPECT_TRUE(clipboard_.InMonitorWindow());
  EXPECT_EQ(warnings_, 1) << "one warning per copy";
  EXPECT_TRUE(clipboard_.HasPending());
  EXPECT_TRUE(fake_.HoldsOurOffer()) << "the value stays offered";
  clock_.Advance(1);
  EXPECT_FALSE(clipboard_.InMonitorWindow()) << "the window says what the next request meets";
  EXPECT_EQ(PasteAfter(0), "s3cret");
  EXPECT_FALSE(clipboard_.InMonitorWindow()) << "nothing is pending";

  // A new copy may warn again.
  CopyBoth("other", "");
  EXPECT_FALSE(clipboard_.MonitorWarned());
  EXPECT_EQ(PasteAfter(10), std::nullopt);
  EXPECT_EQ(warnings_, 2);
}

TEST_F(OnePasteClipboardTest, ThePromotedValueHasItsOwnMonitorWindow) {
  struct Case {
    const char* name;
    bool monitor_seen_first;  // a monitor asked right after the copy
  };
  for (const Case& c : {Case{"warned before", true}, Case{"not warned before", false}}) {
    SCOPED_TRACE(c.name);
    warnings_ = 0;
    CopyBoth("jdoe", "s3cret");
    if (c.monitor_seen_first) {
      EXPECT_EQ(PasteAfter(50), std::nullopt);
    }
    EXPECT_EQ(PasteAfter(1000), "jdoe");
    // The second paste 100 ms after the first is inside the promoted value's window.
    EXPECT_EQ(PasteAfter(100), std::nullopt);
    EXPECT_EQ(warnings_, 1) << "the warning is shown once for the copy";
    EXPECT_EQ(PasteAfter(101), "s3cret");
  }
}

TEST_F(OnePasteClipboardTest, AMonitorThatAsksAgainGetsNothingAndTheUserPastesOnce) {
  CopyBoth("s3cret", "");
  StartCounting();
  for (const uint32_t ms : kHistoryReads) {
    EXPECT_EQ(AskAt(ms, kHistory), std::nullopt) << "the history's read at " << ms << " ms";
  }
  EXPECT_EQ(warnings_, 1) << "one warning for the copy, however often the monitor asks";
  EXPECT_TRUE(fake_.HoldsOurOffer()) << "the value stays offered";
  EXPECT_EQ(AskAt(1000, kUser), "s3cret");
  EXPECT_EQ(AskAt(1001, kUser), std::nullopt) << "one paste";
  EXPECT_EQ(AskAt(1500, kOther), std::nullopt);
  EXPECT_EQ(AskAt(2000, kHistory), std::nullopt);
  EXPECT_EQ(warnings_, 1);

  // A new copy starts afresh: the history reads it after the window and is not refused for
  // what it did to the last one.
  CopyBoth("next", "");
  StartCounting();
  EXPECT_EQ(AskAt(300, kHistory), "next");
}

TEST_F(OnePasteClipboardTest, AProgramThatAsksForTheSecretHintIsAMonitorFromItsFirstRequest) {
  struct Case {
    const char* name;
    uint32_t hint_ms;  // when it asks for the hint
    uint32_t text_ms;  // when it asks for the text
  };
  for (const Case& c :
       {Case{"hint at once, text after the window", 0, 250},
        Case{"both after the window", 300, 310}, Case{"both inside the window", 0, 10}}) {
    SCOPED_TRACE(c.name);
    warnings_ = 0;
    CopyBoth("s3cret", "");
    StartCounting();
    AskHintAt(c.hint_ms, kHistory);
    EXPECT_EQ(warnings_, 0) << "asking for the hint alone is no risk";
    EXPECT_EQ(AskAt(c.text_ms, kHistory), std::nullopt);
    EXPECT_EQ(AskAt(c.text_ms + 400, kHistory), std::nullopt);
    EXPECT_EQ(warnings_, 1);
    EXPECT_EQ(AskAt(1000, kUser), "s3cret") << "the value stays pasteable for the user";
  }
}

TEST_F(OnePasteClipboardTest, WithAHistoryRunningBothValuesReachTheUsersPastesInOrder) {
  CopyBoth("jdoe", "s3cret");
  StartCounting();
  for (const uint32_t ms : kHistoryReads) {
    EXPECT_EQ(AskAt(ms, kHistory), std::nullopt) << "the first value, read at " << ms << " ms";
  }
  EXPECT_EQ(AskAt(1000, kUser), "jdoe");
  ASSERT_TRUE(fake_.HoldsOurOffer()) << "the promoted value is offered";
  // The history reads the new offer again; its refusal holds for the promoted value.
  StartCounting();
  for (const uint32_t ms : kHistoryReads) {
    EXPECT_EQ(AskAt(ms, kHistory), std::nullopt) << "the second value, read at " << ms << " ms";
  }
  EXPECT_EQ(AskAt(1000, kUser), "s3cret");
  EXPECT_FALSE(fake_.HoldsOurOffer());
  EXPECT_EQ(AskAt(1100, kUser), std::nullopt);
  EXPECT_EQ(warnings_, 1);
}

TEST_F(OnePasteClipboardTest, TheUsersProgramAskingTooSoonForThePromotedValueIsNoMonitor) {
  CopyBoth("jdoe", "s3cret");
  StartCounting();
  EXPECT_EQ(AskAt(1000, kUser), "jdoe");
  StartCounting();
  // Inside the promoted value's window both are refused; only the program that did not get the
  // first value is taken for a monitor.
  EXPECT_EQ(AskAt(50, kUser), std::nullopt);
  EXPECT_EQ(AskAt(60, kOther), std::nullopt);
  EXPECT_EQ(warnings_, 1);
  EXPECT_EQ(AskAt(300, kOther), std::nullopt);
  EXPECT_EQ(AskAt(400, kUser), "s3cret");
}

TEST_F(OnePasteClipboardTest, RequestsThatCannotBeToldFollowTheTimeRuleAlone) {
  // Without a requestor, a monitor's read after the window is taken for the paste, as before.
  CopyBoth("s3cret", "");
  StartCounting();
  for (const uint32_t ms : {0u, 50u, 150u}) {
    EXPECT_EQ(AskAt(ms, std::nullopt), std::nullopt) << ms << " ms";
  }
  AskHintAt(160, std::nullopt);
  EXPECT_EQ(AskAt(350, std::nullopt), "s3cret");
  EXPECT_EQ(warnings_, 1);
}

TEST_F(OnePasteClipboardTest, AnExpiredValuePastesEmptyAndTheClipboardIsEmptiedAfterIt) {
  CopyBoth("s3cret", "queued");
  EXPECT_EQ(PasteAfter(61000), "");
  EXPECT_FALSE(fake_.HoldsOurOffer());
  EXPECT_EQ(PasteAfter(10), std::nullopt);
}

TEST_F(OnePasteClipboardTest, TheWithdrawalDropsBothValuesAndOurOffer) {
  CopyBoth("s3cret", "queued", 5000);
  clock_.Advance(4999);
  clipboard_.WithdrawIfExpired();
  EXPECT_TRUE(clipboard_.HasPending());
  clock_.Advance(1);
  clipboard_.WithdrawIfExpired();
  EXPECT_FALSE(clipboard_.HasPending());
  EXPECT_FALSE(clipboard_.HasQueued()) << "the queued value goes with it";
  EXPECT_FALSE(fake_.HoldsOurOffer());
}

TEST_F(OnePasteClipboardTest, WhatAnotherProgramCopiedIsLeftAlone) {
  // Before the withdrawal.
  CopyBoth("s3cret", "queued", 5000);
  fake_.CopiedByOther("their text");
  clock_.Advance(6000);
  clipboard_.WithdrawIfExpired();
  EXPECT_EQ(fake_.other_text, "their text");
  EXPECT_FALSE(clipboard_.HasPending());

  // Between a paste and its clear: the promoted value is not offered over theirs.
  CopyBoth("jdoe", "s3cret");
  clock_.Advance(500);
  EXPECT_EQ(fake_.Paste(), "jdoe");
  fake_.CopiedByOther("theirs again");
  RunPosted();
  EXPECT_FALSE(last_clear_);
  EXPECT_EQ(fake_.other_text, "theirs again");
  EXPECT_FALSE(fake_.HoldsOurOffer());
  EXPECT_FALSE(clipboard_.HasPending()) << "a value nobody can paste is dropped";
}

TEST_F(OnePasteClipboardTest, TheClearRetriesAndGivesUpAfterThreeSeconds) {
  CopyBoth("jdoe", "s3cret");
  fake_.failing_clears = 3;
  EXPECT_EQ(PasteAfter(500), "jdoe");
  EXPECT_TRUE(last_clear_);
  EXPECT_EQ(fake_.clear_tries, 4);
  EXPECT_EQ(clock_.SleptMilliseconds(), 3u * kClipboardClearRetryMs);
  EXPECT_TRUE(clipboard_.HasPending());

  fake_.failing_clears = 1000;
  EXPECT_EQ(PasteAfter(500), "s3cret");
  EXPECT_FALSE(last_clear_);
  EXPECT_LE(clock_.SleptMilliseconds(),
            3u * kClipboardClearRetryMs + kClipboardClearGiveUpMs + kClipboardClearRetryMs);
}

TEST_F(OnePasteClipboardTest, AFailedCopyKeepsThePreviousValues) {
  CopyBoth("jdoe", "s3cret");
  fake_.refuse_offers = true;
  EXPECT_THROW(CopyBoth("new", ""), Exception);
  EXPECT_TRUE(clipboard_.HasPending());
  EXPECT_TRUE(clipboard_.HasQueued());
  fake_.refuse_offers = false;
  EXPECT_EQ(PasteAfter(500), "jdoe");
}

TEST_F(OnePasteClipboardTest, ACopyWithoutAValueLeavesTheClipboardEmpty) {
  fake_.CopiedByOther("theirs");
  clipboard_.Copy([] { return CopiedValues{}; });
  EXPECT_FALSE(fake_.HoldsOurOffer());
  EXPECT_FALSE(fake_.other_text.has_value()) << "a copy replaces what was there";
  EXPECT_EQ(PasteAfter(500), std::nullopt);
}

TEST_F(OnePasteClipboardTest, DropEmptiesBothAndOnlyOurOffer) {
  CopyBoth("jdoe", "s3cret");
  clipboard_.Drop();
  EXPECT_FALSE(clipboard_.HasPending());
  EXPECT_FALSE(clipboard_.HasQueued());
  EXPECT_FALSE(fake_.HoldsOurOffer());
  fake_.CopiedByOther("theirs");
  clipboard_.Drop();
  EXPECT_EQ(fake_.other_text, "theirs");
}

}  // namespace
}  // namespace pelorin::shell
