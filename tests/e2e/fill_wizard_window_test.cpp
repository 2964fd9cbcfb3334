// The fill wizard as a user sees it on the real program: a login page whose address no record
// remembers, so the wizard asks for the record and the fields; the overlay over the page holds
// one drop-down list per input, and an open list shows each field's value beside its name.
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "e2e/e2e_vault.h"
#include "e2e/shared_objects_e2e_test.h"
#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "integration/hooks/hook_action_message.h"
#include "platform/instance/foreign_window_message.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/shared_objects/shared_mapping.h"

namespace pelorin::e2e {
namespace {

constexpr uint32_t kShopWindow = 0x5151;
const std::string kPassword = "wizard password";
constexpr const char kWizardTitle[] = "Filling form data using Pelorin";

class FillWizardWindowTest : public SharedObjectsE2eTest {
 protected:
  void SetUp() override {
    SharedObjectsE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // "Vault" with a record that has never been used on the shop's page.
    const std::string file = root_ + "/data/pelorin/Bases/RJV1.dat";
    WriteVault(file, kPassword);
    TPwdBase base;
    base.SetFileName(file);
    base.Open(kPassword);
    auto* record = NewRecord(base.GetItems(), {{0, "Shop"}, {1, "jdoe"}, {8, "s3cret"}});
    record->Post();
    base.Save();
    base.Close();
  }
  void TearDown() override {
    runs_.clear();
    inbox_.reset();
    SharedObjectsE2eTest::TearDown();
  }

  // The shop's sign-in page as the browser side offers it: an e-mail and a password input.
  void OfferShopForm() {
    TFormData form;
    form.Url = "https://shop.example/signin";
    form.Title = "Shop";
    form.Window = kShopWindow;
    form.ScreenRect = {100, 80, 700, 480};
    TEditFieldInfo& email = form.AddField();
    email.Name = "email";
    email.Rect = {40, 60, 240, 82};
    TEditFieldInfo& password = form.AddField();
    password.Name = "secret";
    password.IsPassword = true;
    password.Rect = {40, 100, 240, 122};
    mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    mutex_ = NamedMutex::Create(kFormDataMutexName);
    event_ = NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    ASSERT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
    inbox_ = ForeignMessageInbox::Listen(ForeignTarget::kWindow, kShopWindow);
  }

  bool FillPosted(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      const std::optional<ForeignMessage> message = inbox_->Receive(100);
      if (message && message->message == hooks::HookActionMessage() &&
          message->wparam == static_cast<int64_t>(hooks::HookAction::HA_FILLFORM)) {
        return true;
      }
    }
    return false;
  }

  // From the shop page's request to the wizard's window (the database's password typed into
  // its dialog); the run in `run`. "" (the test has failed) when a window did not come.
  std::string WizardWindow(ProgramRun*& run, const std::string& suffix) {
    OfferShopForm();
    if (HasFatalFailure()) return {};
    run = &Start({"/FillForm"});
    const std::string logon = WaitForWindow("Pelorin: Enter password");
    EXPECT_FALSE(logon.empty()) << run->ErrorOutput();
    if (logon.empty()) return {};
    // Typed only once the dialog stands still: keys sent while it is still coming up can miss
    // its password field.
    SettledScreenshot("0-logon" + suffix);
    SendKeys(logon, Typed(kPassword) + " Return");
    const std::string wizard = WaitForWindow(kWizardTitle);
    EXPECT_FALSE(wizard.empty()) << run->ErrorOutput();
    return wizard;
  }

  // From the request to the filled form; the screenshots carry `suffix`.
  void FillThroughTheWizard(const std::string& suffix) {
    ProgramRun* started = nullptr;
    // No record remembers the page: the record page, the record selected.
    const std::string wizard = WizardWindow(started, suffix);
    ASSERT_FALSE(wizard.empty());
    ProgramRun& run = *started;
    SettledScreenshot("1-record-page" + suffix);
    const Geometry records = WindowGeometry(wizard);
    SendKeys(wizard, "Return");
    // The bindings page: lower than the record page, its first list has the focus.
    ASSERT_TRUE(WaitFor([&] { return WindowGeometry(wizard).height < records.height; }, 10s))
        << run.ErrorOutput();
    SettledScreenshot("2-bindings-page" + suffix);
    // The password list preselected the password; the first list is opened and shows values.
    Xdo("key F4");
    SettledScreenshot("3-open-list" + suffix);
    // Enter takes the list's choice ("< Do not fill >" stays) and leaves the wizard open.
    Xdo("key Down Return");
    SettledScreenshot("4-chosen" + suffix);
    ASSERT_FALSE(WaitForWindow(kWizardTitle, 2s).empty()) << "Enter in an open list only chose";
    SendKeys(wizard, "Return");
    ASSERT_TRUE(FillPosted(20)) << run.ErrorOutput();
    TFormData taken;
    ReadFormDataFromSharedMemory(&taken);
    ASSERT_EQ(taken.Count(), 2);
    EXPECT_EQ(taken.GetItem(0).Value, "Shop") << "the first field after the first item";
    EXPECT_EQ(taken.GetItem(1).Value, "s3cret");
    EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
    EXPECT_EQ(run.ErrorOutput().find("ERROR: "), std::string::npos) << run.ErrorOutput();
  }

  // On the record page a click on a row chooses "Mail"; a click on the "Title" header then
  // turns the order, and "Mail" stays the chosen record in its new row.
  void SortTheRecordPage(const std::string& suffix) {
    {
      TPwdBase base;
      base.SetFileName(root_ + "/data/pelorin/Bases/RJV1.dat");
      base.Open(kPassword);
      for (const char* title : {"Mail", "Bank"}) {
        NewRecord(base.GetItems(), {{0, title}, {1, std::string(title) + "-user"}})->Post();
      }
      base.Save();
      base.Close();
    }
    ProgramRun* started = nullptr;
    const std::string wizard = WizardWindow(started, suffix);
    ASSERT_FALSE(wizard.empty());
    ProgramRun& run = *started;
    std::string report = WaitForState(
        run,
        [](const std::string& now) {
          return HasLine(now, {"row \"Mail\""}) && HasLine(now, {"header \"Title\""});
        },
        "the record page does not list the records");
    const auto click = [&](const Place& place, int dx) {
      const Point at = OnScreen(wizard, place.x + dx, place.y + place.height / 2);
      Xdo("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    };
    const Place mail = PlaceOf(LineWith(report, {"row \"Mail\""}));
    ASSERT_FALSE(mail.Empty()) << report;
    click(mail, 30);
    WaitForState(
        run,
        [](const std::string& now) {
          return HasLine(now, {"row \"Mail\"", "selected"});
        },
        "the clicked record is not chosen");
    const Place title = PlaceOf(LineWith(report, {"header \"Title\""}));
    ASSERT_FALSE(title.Empty()) << report;
    // Two header clicks far enough apart in place not to make a double click.
    for (const int dx : {title.width / 3, 2 * title.width / 3}) {
      const std::vector<std::string> before = RowTitles(StateReport(run));
      click(title, dx);
      report = WaitForState(
          run, [&](const std::string& now) { return RowTitles(now) != before; },
          "a click on the header does not sort the records");
      EXPECT_TRUE(HasLine(report, {"row \"Mail\"", "selected"})) << report;
      EXPECT_FALSE(HasLine(report, {"row \"Bank\"", "selected"})) << report;
      EXPECT_FALSE(HasLine(report, {"row \"Shop\"", "selected"})) << report;
    }
    SettledScreenshot("1-sorted-mail-chosen" + suffix);
    SendKeys(wizard, "Escape");
    EXPECT_TRUE(run.WaitExit(15s).has_value()) << run.ErrorOutput();
  }

  std::unique_ptr<SharedMapping> mapping_;
  std::unique_ptr<NamedMutex> mutex_;
  std::unique_ptr<NamedEvent> event_;
  std::unique_ptr<ForeignMessageInbox> inbox_;
};

TEST_F(FillWizardWindowTest, TheUserChoosesTheFieldsOverThePage) { FillThroughTheWizard(""); }

TEST_F(FillWizardWindowTest, TheSameAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  FillThroughTheWizard("-1.5x");
}

TEST_F(FillWizardWindowTest, AHeaderClickSortsTheRecordsAndKeepsTheChosenOne) {
  SortTheRecordPage("");
}

TEST_F(FillWizardWindowTest, AHeaderClickSortsTheRecordsAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  SortTheRecordPage("-1.5x");
}

}  // namespace
}  // namespace pelorin::e2e
