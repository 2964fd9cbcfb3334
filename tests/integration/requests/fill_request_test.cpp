#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "integration/matcher/compare_urls.h"
#include "integration/requests/request_test_support.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using namespace request_testing;

class FillRequestTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    script_.record = record_;
    script_.fill_values = {{"user", "jdoe"}, {"password", "s3cret"}};
    base_->SetLogUserActions(true);
    base_->SetModified(false);
  }
};

TEST_F(FillRequestTest, TheFilledFormGoesBackToTheBrowserWindowAfterTheActionIsLogged) {
  auto page = LoginPage();
  EXPECT_EQ(RunWithPeer(*page, FillWebFormFromRecord), -1) << "started for more: runs on";
  EXPECT_EQ(script_.mode, WizardMode::kFill);
  EXPECT_EQ(logged_, std::vector<std::string>{"10 -1 Bank/"});
  ASSERT_EQ(peer_.Messages().size(), 1u);
  EXPECT_EQ(peer_.Messages()[0], (ForeignMessage{hooks::HookActionMessage(), 4, 0}));
  ASSERT_NE(peer_.Taken(), nullptr);
  ASSERT_EQ(peer_.Taken()->Count(), 2);
  EXPECT_EQ(peer_.Taken()->GetItem(0).Value, "jdoe");
  EXPECT_EQ(peer_.Taken()->GetItem(0).AuxText1, "aux");
  EXPECT_EQ(peer_.Taken()->GetItem(1).Value, "s3cret");
  // The hook of this process is put in place for the fill and removed because the fill did.
  EXPECT_EQ(integration_.hook_calls, (std::vector<std::string>{"install", "uninstall"}));
  EXPECT_EQ(script_.destroyed, 1);
  // The request frame: the browser window is the hand-over's target; at the end the windows come
  // back and the hook's request words are cleared, and nothing else of its block.
  EXPECT_EQ(shell_.Count("Target " + std::to_string(kBrowserWindow)), 1);
  EXPECT_EQ(shell_.Count("RestoreHidden"), 0) << "no main window";
  for (size_t i = 0; i < integration_.shared.size(); ++i) {
    EXPECT_EQ(integration_.shared[i], i >= 297 && i < 305 ? 0 : 0xAB) << i;
  }
  EXPECT_EQ(shell_.Count("Save"), 0) << "bindings not to be saved";
}

TEST_F(FillRequestTest, TheLogTextIsTheAddressWhenTheBrowserAsksForIt) {
  auto page = LoginPage();
  page->LogByAddress = true;
  RunWithPeer(*page, FillWebFormFromRecord);
  EXPECT_EQ(logged_, std::vector<std::string>{"10 -1 https://bank.example/"});
}

TEST_F(FillRequestTest, ACancelledWizardOrARefusedLogSendsNothing) {
  struct Case {
    const char* what;
    bool confirm;
    int execute;
    bool log_answer;
    size_t logged;
  };
  for (const Case& c :
       {Case{"not confirmed", false, 1, true, 0}, Case{"cancelled", true, 2, true, 0},
        Case{"log refused", true, 1, false, 1}}) {
    SCOPED_TRACE(c.what);
    script_.confirm = c.confirm;
    script_.execute = c.execute;
    log_answer_ = c.log_answer;
    logged_.clear();
    EXPECT_TRUE(RunWithOwnPeer(*LoginPage(), FillWebFormFromRecord).empty());
    EXPECT_EQ(logged_.size(), c.logged);
    EXPECT_TRUE(integration_.hook_calls.empty());
  }
  EXPECT_EQ(script_.destroyed, 3);
}

TEST_F(FillRequestTest, AFormWithoutWindowGoesToTheBrowserThread) {
  auto page = LoginPage();
  page->Window = 0;
  RunWithPeer(*page, FillWebFormFromRecord, ForeignTarget::kThread, kBrowserThread);
  ASSERT_EQ(peer_.Messages().size(), 1u);
  ASSERT_NE(peer_.Taken(), nullptr);
  EXPECT_EQ(peer_.Taken()->GetItem(1).Value, "s3cret");
}

// A browser that is sent the fill but never takes it: once 3 s have passed on the program's clock
// the user is told, the hook the fill put in place is removed again, and the filled form does
// not stay in the block. A form the browser side put there meanwhile, which the fill could not
// overwrite while it stayed fresh, is not the fill's to take away, and no fill is posted for it:
// the browser side would fill that other form.
TEST_F(FillRequestTest, ABrowserThatNeverTakesTheFormIsNotResponding) {
  struct Case {
    const char* what;
    bool browser_writes_meanwhile;
  };
  for (const Case& c :
       {Case{"the block was free", false}, Case{"the browser wrote a new form meanwhile", true}}) {
    SCOPED_TRACE(c.what);
    ManualClock clock(1000, std::chrono::system_clock::now());
    ScopedClockOverride clock_scope(clock);
    integration_.hook_calls.clear();
    BrowserPeer peer;
    peer.Offer(*LoginPage());
    auto next_page = LoginPage();
    next_page->Url = "https://mail.example/";
    script_.during_execute = [&] {
      if (c.browser_writes_meanwhile) peer.Offer(*next_page);
    };
    peer.Listen(ForeignTarget::kWindow, kBrowserWindow, FillTaking::kIgnores);
    std::string text;
    CloseMessageBoxWithOk(&text);
    RunRequest(FillWebFormFromRecord);
    peer.Stop();

    EXPECT_EQ(text, "Cannot fill form. Target window is not responding.");
    EXPECT_GE(clock.SleptMilliseconds(), 3000u) << "the wait ran on the program's clock";
    EXPECT_EQ(peer.FillsPosted(), c.browser_writes_meanwhile ? 0u : 1u);
    EXPECT_EQ(peer.Taken(), nullptr);
    EXPECT_EQ(integration_.hook_calls, (std::vector<std::string>{"install", "uninstall"}));
    EXPECT_EQ(logged_.size(), 1u) << "the fill was logged before it was sent";
    logged_.clear();
    std::unique_ptr<SharedMapping> block =
        SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
    ASSERT_NE(block, nullptr);
    if (c.browser_writes_meanwhile) {
      TFormData left;
      ReadFormDataFromSharedMemory(&left);
      EXPECT_EQ(left.Url, "https://mail.example/");
    } else {
      std::unique_ptr<SharedMappingView> view = block->Map();
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(std::all_of(view->Data(), view->Data() + view->Size(), [](uint8_t byte) {
        return byte == 0;
      })) << "the filled form stays in the block";
    }
  }
  EXPECT_EQ(script_.destroyed, 2);
}

// The block still holds the browser side's new form, which stays fresh for 3 s after it was
// written: the fill waits for it to be taken or to go stale (then it is dropped, as any form
// nobody took), writes the filled form and posts it once.
TEST_F(FillRequestTest, AFillWaitsWhileTheBlockHoldsAFreshForm) {
  BrowserPeer peer;
  peer.Offer(*LoginPage());
  auto next_page = LoginPage();
  next_page->Url = "https://mail.example/";
  SystemClock system;
  uint32_t written = 0;
  script_.during_execute = [&] {
    // Written 2.95 s ago: it goes stale while the fill waits.
    written = system.TickCount() - 2950;
    ManualClock then(written, std::chrono::system_clock::now());
    ScopedClockOverride clock_scope(then);
    peer.Offer(*next_page);
  };
  peer.Listen(ForeignTarget::kWindow, kBrowserWindow);
  RunRequest(FillWebFormFromRecord);
  peer.Stop();
  EXPECT_EQ(peer.FillsPosted(), 1u);
  ASSERT_NE(peer.Taken(), nullptr);
  EXPECT_EQ(peer.Taken()->Url, "https://bank.example/login");
  EXPECT_EQ(peer.Taken()->GetItem(1).Value, "s3cret");
  EXPECT_TRUE(TickElapsed(system.TickCount(), written, 3000))
      << "not before the other form was stale";
}

// A manual clock on which something happens at the first wait: another process's turn.
class ClockWithAnEvent final : public Clock {
 public:
  ClockWithAnEvent(uint32_t tick, std::function<void()> at_first_sleep)
      : clock_(tick, std::chrono::system_clock::now()),
        at_first_sleep_(std::move(at_first_sleep)) {}
  uint32_t TickCount() override { return clock_.TickCount(); }
  std::chrono::system_clock::time_point Now() override { return clock_.Now(); }
  void Sleep(uint32_t milliseconds) override {
    if (at_first_sleep_) std::exchange(at_first_sleep_, nullptr)();
    clock_.Sleep(milliseconds);
  }

 private:
  ManualClock clock_;
  std::function<void()> at_first_sleep_;
};

// The block holds the browser side's new form when the fill comes; while the fill waits for the
// block, another reader takes that form, which sets the loaded event. The event tells of that
// form, not of the fill: a browser that then never takes the filled form is not responding, and
// the filled form does not stay in the block.
TEST_F(FillRequestTest, AnotherFormTakenWhileTheFillWaitsIsNotTheFillTaken) {
  BrowserPeer peer;
  peer.Offer(*LoginPage());
  auto next_page = LoginPage();
  next_page->Url = "https://mail.example/";
  script_.during_execute = [&] { peer.Offer(*next_page); };
  ClockWithAnEvent clock(AppClock().TickCount(), [] { ReadFormDataFromSharedMemory(nullptr); });
  ScopedClockOverride clock_scope(clock);
  peer.Listen(ForeignTarget::kWindow, kBrowserWindow, FillTaking::kIgnores);
  std::string text;
  CloseMessageBoxWithOk(&text);
  RunRequest(FillWebFormFromRecord);
  peer.Stop();
  EXPECT_EQ(peer.FillsPosted(), 1u);
  EXPECT_EQ(text, "Cannot fill form. Target window is not responding.");
  std::unique_ptr<SharedMapping> block =
      SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
  ASSERT_NE(block, nullptr);
  std::unique_ptr<SharedMappingView> view = block->Map();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(std::all_of(view->Data(), view->Data() + view->Size(), [](uint8_t byte) {
    return byte == 0;
  })) << "the filled form stays in the block";
}

TEST_F(FillRequestTest, SavedBindingsGoIntoTheChosenStoredForm) {
  record_->AutoFill().Add().SetUrl("https://bank.example/login");
  record_->AutoFill().Add().SetUrl("https://other.example/");
  base_->SetModified(false);
  script_.save_bindings = true;
  script_.target_form = 0;
  script_.bindings = {{"user", kUserNameField}, {"password", kPasswordField}};
  RunWithPeer(*LoginPage(), FillWebFormFromRecord);
  ASSERT_EQ(record_->AutoFill().Count(), 2);
  TAutoFillFieldsList& stored = record_->AutoFill().GetItem(0);
  EXPECT_EQ(stored.Count(), 2);
  EXPECT_EQ(stored.GetItem(1).FormFieldName, "password");
  EXPECT_EQ(shell_.Count("Save"), 1);
  EXPECT_EQ(shell_.Count("Lock 10"), 0) << "only databases others may write are locked";
}

TEST_F(FillRequestTest, TheChosenStoredFormIsFoundAgainAfterTheReReadReplacedTheForms) {
  record_->AutoFill().Add().SetUrl("https://bank.example/login");
  record_->AutoFill().Add().SetUrl("https://other.example/");
  base_->SetConcurrentWrite(true);
  base_->SetModified(false);
  script_.save_bindings = true;
  script_.target_form = 0;
  script_.bindings = {{"user", kUserNameField}};
  // The re-read under the lock frees the record's forms and reads equal ones back.
  shell_.on_rescan = [this] {
    TAutoFillDataList& forms = record_->AutoFill();
    forms.Clear();
    forms.Add().SetUrl("https://bank.example/login");
    forms.Add().SetUrl("https://other.example/");
    forms.Add();  // grows the list into new memory, as a fresh read's list is
    forms.Delete(2);
  };
  RunWithPeer(*LoginPage(), FillWebFormFromRecord);
  ASSERT_EQ(record_->AutoFill().Count(), 2) << "no new form beside the chosen one";
  EXPECT_EQ(record_->AutoFill().GetItem(0).Count(), 1);
  EXPECT_EQ(record_->AutoFill().GetItem(1).Count(), 0);
}

TEST_F(FillRequestTest, SavingNoBindingsForgetsEveryStoredFormOfTheSite) {
  for (const char* url : {"https://bank.example/login", "https://bank.example/help/faq",
                          "https://www.bank.example/login", "https://elsewhere.example/login"}) {
    TAutoFillFieldsList& stored = record_->AutoFill().Add();
    stored.SetUrl(url);
    stored.Add() = TAutoFillField{kUserNameField, "user"};
  }
  base_->SetModified(false);
  script_.save_bindings = true;
  script_.target_form = -1;  // a new stored form, left without bindings
  script_.bindings = {};
  RunWithPeer(*LoginPage(), FillWebFormFromRecord);
  ASSERT_EQ(record_->AutoFill().Count(), 1) << "no empty form is kept";
  EXPECT_EQ(record_->AutoFill().GetItem(0).Url, "https://elsewhere.example/login");
  EXPECT_EQ(shell_.Count("Save"), 1);
}

// The re-read under the lock could not read the shared database and closed it (the shell's
// rebuild told the user why): nothing is stored and no second message follows.
TEST_F(FillRequestTest, ASharedDatabaseThatCouldNotBeReadAgainStoresNothing) {
  base_->SetConcurrentWrite(true);
  base_->SetModified(false);
  script_.save_bindings = true;
  script_.bindings = {{"user", kUserNameField}};
  shell_.on_rescan = [this] { base_->Close(); };
  EXPECT_EQ(RunWithOwnPeer(*LoginPage(), FillWebFormFromRecord).size(), 1u);
  shell_.on_rescan = nullptr;
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(shell_.Count("Save"), 0);
  EXPECT_EQ(shell_.Count("Unlock"), 1);
}

TEST_F(FillRequestTest, ASharedDatabaseIsLockedAndTheRecordFoundAgain) {
  base_->SetConcurrentWrite(true);
  base_->SetModified(false);
  script_.save_bindings = true;
  script_.bindings = {{"user", kUserNameField}};
  RunWithPeer(*LoginPage(), FillWebFormFromRecord);
  EXPECT_EQ(shell_.Count("Lock 10"), 1);
  EXPECT_EQ(shell_.Count("Rebuild rescan"), 1) << "the list selection is not kept";
  EXPECT_EQ(shell_.Count("Unlock"), 1);
  EXPECT_EQ(record_->AutoFill().Count(), 1);

  // Another program deleted the record meanwhile: nothing is stored, the lock is given back.
  shell_.calls.clear();
  const TGuid guid = record_->Guid();
  shell_.on_rescan = [this] { record_->Destroy(); };
  std::string text;
  CloseMessageBoxWithOk(&text);
  EXPECT_EQ(RunWithOwnPeer(*LoginPage(), FillWebFormFromRecord).size(), 1u);
  EXPECT_EQ(text, "Record was deleted by other user.");
  EXPECT_EQ(base_->FindByGuid(guid, true), nullptr);
  EXPECT_EQ(shell_.Count("Save"), 0);
  EXPECT_EQ(shell_.Count("Unlock"), 1);

  // The lock refused: nothing changes either.
  shell_.calls.clear();
  shell_.on_rescan = nullptr;
  shell_.grant_lock = false;
  script_.record = model_testing::AddRecord(*base_, {{kTitleField, "Other"}});
  base_->SetModified(false);
  EXPECT_EQ(RunWithOwnPeer(*LoginPage(), FillWebFormFromRecord).size(), 1u);
  EXPECT_EQ(shell_.Count("Rebuild keep rescan") + shell_.Count("Rebuild rescan"), 0);
  EXPECT_EQ(script_.record->AutoFill().Count(), 0);
  EXPECT_EQ(shell_.Count("Unlock"), 0);
}

}  // namespace
}  // namespace pelorin
