// The browser side's requests on the real program: a browser peer written here puts a web form
// into the shared form-data block and starts the program with the request's command word; the
// user answers the program's window, and the peer takes the filled form back when the program
// tells its window to fill.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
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

constexpr uint32_t kBrowserWindow = 0x4242;
const std::string kPassword = "e2e password";

class WebFormRequestsTest : public SharedObjectsE2eTest {
 protected:
  void TearDown() override {
    runs_.clear();
    inbox_.reset();
    SharedObjectsE2eTest::TearDown();
  }

  // "Vault" in the database folder, with the record "Bank" that remembers the login page `page`
  // (that of bank.example): its inputs "user" and "password" take the user name and the password.
  void WriteVault(const std::string& page = "https://bank.example/login") {
    RegisterDefaultCryptAlgorithms();
    const std::string folder = root_ + "/data/pelorin/Bases";
    std::filesystem::create_directories(folder);
    TPwdBase base;
    base.SetFileName(folder + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Vault");
    auto* record = NewRecord(base.GetItems(), {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
    TAutoFillFieldsList& stored = record->AutoFill().Add();
    stored.SetUrl(page);
    stored.Add() = TAutoFillField{1, "user"};
    stored.Add() = TAutoFillField{8, "password"};
    record->Post();
    base.Save();
    base.Close();
  }

  // The browser side: the form of a login page with the focus in its password input, written
  // into the block, and the browser window's inbox.
  void OfferLoginForm(const std::string& user_value = {}, const std::string& password_value = {},
                      const std::string& page = "https://bank.example/login") {
    TFormData form;
    form.Url = page;
    form.Title = "Bank";
    form.Window = kBrowserWindow;
    form.ScreenRect = {200, 150, 1000, 750};
    form.FocusedName = "password";
    TEditFieldInfo& user = form.AddField();
    user.Name = "user";
    user.Rect = {100, 100, 300, 124};
    user.Value = user_value;
    TEditFieldInfo& password = form.AddField();
    password.Name = "password";
    password.IsPassword = true;
    password.Rect = {100, 140, 300, 164};
    password.Value = password_value;
    mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    mutex_ = NamedMutex::Create(kFormDataMutexName);
    event_ = NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    ASSERT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
    inbox_ = ForeignMessageInbox::Listen(ForeignTarget::kWindow, kBrowserWindow);
  }

  void SaveIntoRememberingRecord(const std::string& suffix);
  void LookAlikeSiteGetsTheWizard(const std::string& suffix);
  void NearMatchShowsTheWizard(const std::string& suffix,
                               const std::string& stored = "https://mybank1.co.uk/login",
                               const std::string& offered = "https://mybank1.co.uk/account/login");

  // Answers the password dialog of the request's database (a screenshot `shot` of it first).
  void LogOnForRequest(ProgramRun& run, const std::string& shot) {
    const std::string logon = WaitForWindow("Pelorin: Enter password");
    ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
    if (!shot.empty()) SettledScreenshot(shot);
    SendKeys(logon, Typed(kPassword) + " Return");
  }
  // The filled login form the program posts, taken out of the block as the browser side takes
  // it; fails the test when none comes.
  void TakeFilledForm(ProgramRun& run, TFormData& taken) {
    const std::optional<ForeignMessage> fill = FillMessage(20);
    ASSERT_TRUE(fill.has_value()) << run.ErrorOutput();
    ReadFormDataFromSharedMemory(&taken);
    ASSERT_EQ(taken.Count(), 2);
  }

  // No fill message reached the browser window so far.
  bool NothingFilled() {
    while (std::optional<ForeignMessage> message = inbox_->Receive(0)) {
      if (message->message == hooks::HookActionMessage() &&
          message->wparam == static_cast<int64_t>(hooks::HookAction::HA_FILLFORM)) {
        return false;
      }
    }
    return true;
  }

  // The window with either title (a dialog without the main window may name the program first).
  std::string WaitForEither(const std::string& title, const std::string& other) {
    std::string found;
    WaitFor(
        [&] {
          found = WaitForWindow(title, 200ms);
          if (found.empty()) found = WaitForWindow(other, 200ms);
          return !found.empty();
        },
        20s);
    return found;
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

TEST_F(WebFormRequestsTest, AFormIsFilledFromTheRecordThatRemembersThePage) {
  WriteVault();
  OfferLoginForm();
  ProgramRun& run = Start({"/FillForm"});
  // Without the main window the password dialog names the program in its title.
  const std::string logon = WaitForWindow("Pelorin: Enter password");
  ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
  SettledScreenshot("1-fill-logon");
  SendKeys(logon, Typed(kPassword) + " Return");
  // The one record that remembers the page fills it without a question.
  const std::optional<ForeignMessage> fill = FillMessage(20);
  ASSERT_TRUE(fill.has_value()) << run.ErrorOutput();
  EXPECT_EQ(fill->lparam, 0) << "values from a record";
  // Taken at once: the program waits 3 s for the browser to take it.
  TFormData taken;
  ReadFormDataFromSharedMemory(&taken);
  ASSERT_EQ(taken.Count(), 2);
  EXPECT_EQ(taken.GetItem(0).Value, "jdoe");
  EXPECT_EQ(taken.GetItem(1).Value, "s3cret");
  EXPECT_EQ(run.WaitExit(15s), 0) << "started only for the request";
  EXPECT_EQ(run.ErrorOutput().find("ERROR: "), std::string::npos) << run.ErrorOutput();
}

// The page's typed values saved into the record that remembers the page, through the record
// window and the closing message; screenshots named with `suffix`.
void WebFormRequestsTest::SaveIntoRememberingRecord(const std::string& suffix) {
  WriteVault();
  OfferLoginForm("newuser", "n3w-pass");
  ProgramRun& run = Start({"/SaveForm"});
  const std::string logon = WaitForWindow("Pelorin: Enter password");
  ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
  // Typed only once the dialog stands still: keys sent while it is still coming up can miss
  // its password field.
  SettledScreenshot("0-logon" + suffix);
  SendKeys(logon, Typed(kPassword) + " Return");
  // The record that remembers the page comes up in the record window with the page's values.
  const std::string record = WaitForEither("Bank", "Pelorin: Bank");
  SettledScreenshot("1-record-window" + suffix);
  ASSERT_FALSE(record.empty()) << run.ErrorOutput();
  SendKeys(record, "Return");
  const std::string done = WaitForEither("Information", "Pelorin: Information");
  SettledScreenshot("2-saved" + suffix);
  ASSERT_FALSE(done.empty()) << run.ErrorOutput();
  EXPECT_EQ(BoxText(done), "Data was successfully saved into database 'Vault'.");
  SendKeys(done, "Return");
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
  TPwdBase base;
  base.SetFileName(root_ + "/data/pelorin/Bases/RJV1.dat");
  base.Open(kPassword);
  ASSERT_EQ(base.GetItems()->Count(), 1);
  auto* saved = static_cast<TPwdPassword*>(base.GetItems()->GetItem(0));
  TPwdField* user = saved->GetFields()->FindById(1);
  EXPECT_EQ(user->GetDisplayText(), "newuser");
  TPwdField* password = saved->GetFields()->FindById(8);
  TFieldBypass clear(*password);
  EXPECT_EQ(password->GetDisplayText(), "n3w-pass");
  ASSERT_EQ(saved->AutoFill().Count(), 1) << "the page's stored form is updated, not doubled";
  EXPECT_EQ(saved->AutoFill().GetItem(0).Url, "https://bank.example/login");
}

// A look-alike site of the record's (another registrable domain below the same public suffix):
// no record fits it, so once the only database is open the wizard asks which record to fill
// with, and nothing is filled unasked. Its list of records shows the record's password masked
// over the page; screenshots named with `suffix`.
void WebFormRequestsTest::LookAlikeSiteGetsTheWizard(const std::string& suffix) {
  WriteVault("https://mybank1.co.uk/login");
  OfferLoginForm({}, {}, "https://evil2.co.uk/login");
  ProgramRun& run = Start({"/FillForm"});
  LogOnForRequest(run, "");
  const std::string wizard = WaitForWindow("Filling form data using Pelorin");
  ASSERT_FALSE(wizard.empty()) << run.ErrorOutput();
  const std::string report = WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"label", Quoted("Please choose a record to fill current form.")}) &&
               HasLine(r, {"node", Quoted("Vault")}) &&
               HasLine(r, {"row", Quoted("Bank"), Quoted("jdoe")});
      },
      "the wizard asks for the record");
  EXPECT_TRUE(HasLine(report, {"row", Quoted("Bank"), Quoted("jdoe"), Quoted("******")})) << report;
  EXPECT_EQ(report.find("s3cret"), std::string::npos) << "a password in clear: " << report;
  SettledScreenshot("1-look-alike-site-wizard" + suffix);
  EXPECT_TRUE(NothingFilled());
  SendKeys(wizard, "Escape");
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
  EXPECT_TRUE(NothingFilled());
}

TEST_F(WebFormRequestsTest, ALookAlikeSiteGetsTheWizardAndNothingIsFilled) {
  LookAlikeSiteGetsTheWizard("");
}

TEST_F(WebFormRequestsTest, TheLookAlikeSiteWizardAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  LookAlikeSiteGetsTheWizard("-1.5x");
}

// Another page of the record's site (by default), or a page that the record fits only nearly
// otherwise: the wizard shows with the record chosen and fills only when the user says so;
// screenshots named with `suffix`.
void WebFormRequestsTest::NearMatchShowsTheWizard(const std::string& suffix,
                                                  const std::string& stored,
                                                  const std::string& offered) {
  WriteVault(stored);
  OfferLoginForm({}, {}, offered);
  ProgramRun& run = Start({"/FillForm"});
  LogOnForRequest(run, "1-near-match-logon" + suffix);
  const std::string wizard = WaitForWindow("Filling form data using Pelorin");
  ASSERT_FALSE(wizard.empty()) << run.ErrorOutput();
  WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"row", Quoted("Bank/jdoe"), "selected"}) &&
               HasLine(r, {"radio", Quoted("Fill form using the following record:"), "checked"}) &&
               HasLine(r, {"button", Quoted("Done")});
      },
      "the wizard shows the nearly matching record chosen");
  SettledScreenshot("2-near-match-wizard" + suffix);
  EXPECT_TRUE(NothingFilled()) << "filled before the user said so";
  SendKeys(wizard, "Return");  // "Done"
  TFormData taken;
  TakeFilledForm(run, taken);
  EXPECT_EQ(taken.GetItem(0).Value, "jdoe");
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
}

TEST_F(WebFormRequestsTest, AnotherPageOfTheSiteShowsTheWizardWithTheRecordChosen) {
  NearMatchShowsTheWizard("");
}

TEST_F(WebFormRequestsTest, TheNearMatchWizardAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  NearMatchShowsTheWizard("-1.5x");
}

// The plain-web copy of the record's secure login page, with the same query: not the page the
// record was stored for, however high the addresses compare.
TEST_F(WebFormRequestsTest, ThePlainWebCopyOfASecurePageShowsTheWizard) {
  NearMatchShowsTheWizard("-plain-web", "https://mybank1.co.uk/login?lang=en",
                          "http://mybank1.co.uk/login?lang=en");
}

// Another page of the site with the query of the record's page.
TEST_F(WebFormRequestsTest, AnotherPageWithTheSameQueryShowsTheWizard) {
  NearMatchShowsTheWizard("-same-query", "https://mybank1.co.uk/login?lang=en",
                          "https://mybank1.co.uk/account?lang=en");
}

// Another local user made the exchange's names first, wherever it could: under the global
// shared-memory names, and not in the user's runtime folder. The browser side and the program
// make and find their own objects, and the fill goes through.
TEST_F(WebFormRequestsTest, ObjectsAnotherUserMadeFirstDoNotStopTheExchange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string space = environment_["PELORIN_OBJECT_NAMESPACE"];
  const std::string folder = environment_["XDG_RUNTIME_DIR"] + "/pelorin";
  std::vector<std::string> global;
  for (const char* name : {kFormDataBlockName, kFormDataMutexName, kFormDataLoadedEventName}) {
    global.push_back("/pelorin-" + std::to_string(::geteuid()) + "-" + space + "-" + name);
  }
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    for (const std::string& name : global) {
      const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::ftruncate(fd, kSharedFormDataSize) != 0) ::_exit(3);
    }
    for (const char* name : {kFormDataBlockName, kFormDataMutexName, kFormDataLoadedEventName}) {
      const std::string path = folder + "/" + space + "-" + name;
      if (::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666) >= 0) ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  struct Unlink {
    const std::vector<std::string>& names;
    ~Unlink() {
      for (const std::string& name : names) ::shm_unlink(name.c_str());
    }
  } unlink_global{global};
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's objects";

  WriteVault();
  OfferLoginForm();
  ProgramRun& run = Start({"/FillForm"});
  LogOnForRequest(run, "1-fill-logon-other-user");
  TFormData taken;
  TakeFilledForm(run, taken);
  EXPECT_EQ(taken.GetItem(1).Value, "s3cret");
  EXPECT_EQ(run.WaitExit(15s), 0) << run.ErrorOutput();
}

TEST_F(WebFormRequestsTest, TheTypedValuesAreSavedIntoTheRecordThatRemembersThePage) {
  SaveIntoRememberingRecord("");
}

TEST_F(WebFormRequestsTest, TheSameSaveAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  SaveIntoRememberingRecord("-1.5x");
}

}  // namespace
}  // namespace pelorin::e2e
