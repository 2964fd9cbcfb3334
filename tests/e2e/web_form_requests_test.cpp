// The browser side's requests on the real program: a browser peer written here puts a web form
// into the shared form-data block and starts the program with the request's command word; the
// user answers the program's window, and the peer takes the filled form back when the program
// tells its window to fill.
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "e2e/e2e_session.h"
#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "integration/hooks/hook_action_message.h"
#include "platform/foreign_window_message.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "support/shared_objects_test.h"

namespace pelorin::e2e {
namespace {

constexpr uint32_t kBrowserWindow = 0x4242;

class WebFormRequestsTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The peer and the program share the named objects and the inbox folder of this test only.
    objects_ = std::make_unique<testing::ScopedSharedObjects>();
    environment_["PELORIN_OBJECT_NAMESPACE"] = objects_->Namespace();
    environment_["XDG_RUNTIME_DIR"] = objects_->RuntimeFolder();
  }
  void TearDown() override {
    runs_.clear();
    inbox_.reset();
    objects_.reset();
    E2eTest::TearDown();
  }

  // The browser side: the form of a login page with the focus in its password input, written
  // into the block, and the browser window's inbox.
  void OfferLoginForm() {
    TFormData form;
    form.Url = "https://bank.example/login";
    form.Title = "Bank";
    form.Window = kBrowserWindow;
    form.FocusedName = "password";
    form.AddField().Name = "user";
    TEditFieldInfo& password = form.AddField();
    password.Name = "password";
    password.IsPassword = true;
    mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    mutex_ = NamedMutex::Create(kFormDataMutexName);
    event_ = NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    ASSERT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
    inbox_ = ForeignMessageInbox::Listen(ForeignTarget::kWindow, kBrowserWindow);
  }

  // The fill message the program posts to the browser window, within `seconds`.
  std::optional<ForeignMessage> FillMessage(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::optional<ForeignMessage> message = inbox_->Receive(100);
      if (message && message->message == hooks::HookActionMessage() &&
          message->wparam == static_cast<int64_t>(hooks::HookAction::HA_FILLFORM)) {
        return message;
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<testing::ScopedSharedObjects> objects_;
  std::unique_ptr<SharedMapping> mapping_;
  std::unique_ptr<NamedMutex> mutex_;
  std::unique_ptr<NamedEvent> event_;
  std::unique_ptr<ForeignMessageInbox> inbox_;
};

TEST_F(WebFormRequestsTest, AGeneratedPasswordGoesIntoTheFocusedInput) {
  OfferLoginForm();
  ProgramRun& run = Start({"/GenPwd"});
  const std::string dialog = WaitForWindow("Password generator");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SettledScreenshot("1-password-generator");
  SendKeys(dialog, "Return");
  const std::optional<ForeignMessage> fill = FillMessage(15);
  ASSERT_TRUE(fill.has_value()) << run.ErrorOutput();
  EXPECT_EQ(fill->lparam, 1) << "a generated password";
  // The browser takes the form, which tells the waiting program that it was taken.
  TFormData taken;
  ReadFormDataFromSharedMemory(&taken);
  ASSERT_EQ(taken.Count(), 2);
  EXPECT_EQ(taken.GetItem(0).Value, "");
  EXPECT_GE(taken.GetItem(1).Value.size(), 4u);
  EXPECT_EQ(taken.Url, "https://bank.example/login");
  // Started only for the request, the program ends with it.
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
  EXPECT_EQ(run.ErrorOutput().find("ERROR: "), std::string::npos) << run.ErrorOutput();
}

TEST_F(WebFormRequestsTest, TheGeneratorAtOneAndAHalfTimesTheSizeAndCancelled) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  OfferLoginForm();
  ProgramRun& run = Start({"/GenPwd"});
  const std::string dialog = WaitForWindow("Password generator");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SettledScreenshot("password-generator-1.5x");
  SendKeys(dialog, "Escape");
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
  EXPECT_FALSE(inbox_->Receive(0).has_value()) << "nothing to fill after Cancel";
}

}  // namespace
}  // namespace pelorin::e2e
