// The wizard's choice before it shows: one good match fills without any window, Shift shows the
// wizard anyway, several databases with matches ask, and automatic storing of unchanged values
// ends silently.
#include <gtest/gtest.h>

#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/services/integration_services.h"
#include "gui/services/shared_state.h"
#include "integration/fill_wizard/fill_wizard_fixture.h"

namespace pelorin {
namespace {

using namespace wizard_testing;

constexpr char kLogin[] = "https://bank.example/login";

class FillWizardAutomaticTest : public FillWizardTest {
 protected:
  // The record a test prefers is forgotten after it.
  gui::StateScope<TGuid> preferred_{gui::SharedRunState().PreferredItemGuid};

  // A record of `db` with a complete stored form for the login page.
  static TPwdPassword* BankRecord(TPwdFolder& folder, const std::string& user = "jdoe") {
    TPwdPassword* record = AddRecord(folder, {{0, "Bank"}, {1, user}, {8, "s3cret"}});
    StoreForm(*record, kLogin, {{"login", 1}, {"pw", 8}});
    return record;
  }
  void LoginPage(const std::string& user = "", const std::string& password = "") {
    FillPage(form_, kLogin, {{"login", user}, {"pw", password, true}});
  }

  // The wizard shows its matching-records page with the one match chosen; the user cancels,
  // and nothing was chosen or (`fill`) filled into the page's password input.
  void ExpectTheMatchShownAndCancelled(FillWizard& wizard, bool fill) {
    const int result = Run(wizard, [&](FillWizardWindow& w) {
      EXPECT_EQ(wizard.CurrentPage, 1);
      EXPECT_TRUE(w.WizardForm().Visible());
      ASSERT_EQ(w.CandidateList().RowCount(), 1);
      EXPECT_EQ(w.NextButton().Text(), "Done");
      w.ClickCancel();
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(wizard.Record, nullptr);
    if (fill) {
      EXPECT_EQ(form_.GetItem(1).Value, "");
    }
  }

  gui::IntegrationServices integration_;
  gui::ServiceSlot<gui::IntegrationServices> integration_slot_{gui::Services().integration,
                                                               &integration_};
};

TEST_F(FillWizardAutomaticTest, OneGoodMatchFillsWithoutAnyWindow) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = BankRecord(*db);
  shell_.databases = {db.get()};
  LoginPage();
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  EXPECT_TRUE(wizard.AutoMode);
  EXPECT_TRUE(form_.Quiet);
  EXPECT_EQ(wizard.Database, db.get());
  ASSERT_TRUE(ConfirmFormAction(wizard));  // no question in automatic mode
  bool shown = false;
  wizard.WizardForm()->OnShow = [&shown](gui::Control&) { shown = true; };
  wizard.Overlay()->OnShow = [&shown](gui::Control&) { shown = true; };
  EXPECT_EQ(ExecuteFillWizard(wizard), 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(shell_.hides, 0);
  EXPECT_EQ(wizard.Record, record);
  EXPECT_EQ(wizard.TargetForm, &record->AutoFill().GetItem(0));
  EXPECT_EQ(form_.GetItem(0).Value, "jdoe");
  EXPECT_EQ(form_.GetItem(1).Value, "s3cret");
  // The bindings page was never shown: nothing to store afterwards.
  EXPECT_FALSE(wizard.SaveFieldBindingsChecked());
  DestroyFillWizardHost(host);
}

// A complete binding is not enough for a window-less fill or update: only a record stored for
// this very page is acted on unasked; another path of the site or a mirror's host shows the
// wizard with the match chosen, also when the browser asked quietly and the ask-once answers
// say yes.
TEST_F(FillWizardAutomaticTest, ANearMatchShowsTheWizardWithTheMatchChosen) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = BankRecord(*db);
  shell_.databases = {db.get()};
  WriteSetting("AutoFormFill", 1);
  WriteSetting("AutoFormUpdate", 1);
  struct Case {
    const char* what;
    const char* page;
    bool fill;
    bool quiet;
  };
  const Case cases[] = {
      {"another path of the site", "https://bank.example/account", true, false},
      {"the browser's quiet fill of another path", "https://bank.example/account", true, true},
      {"a mirror's host", "https://www.bank.example/login", true, false},
      {"a quiet save of new values on another path", "https://bank.example/account", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form_.Clear();
    FillPage(form_, c.page, {{"login", c.fill ? "" : "jane"}, {"pw", c.fill ? "" : "n3w", true}});
    form_.Quiet = c.quiet;
    auto host = Prepared(c.fill);
    FillWizard& wizard = host->Wizard();
    EXPECT_FALSE(wizard.AutoMode);
    EXPECT_EQ(wizard.Database, db.get());
    ASSERT_TRUE(ConfirmFormAction(wizard));
    ExpectTheMatchShownAndCancelled(wizard, c.fill);
    DestroyFillWizardHost(host);
  }
  EXPECT_EQ(record->AutoFill().Count(), 1);
}

// A query both addresses carry raises the level of a near match past that of the same page, but
// only the same scheme, host and path count as this very page: the plain-web copy of a secure
// login page, or another page of the site with the same parameters, gets the wizard. Another
// query, or upper case, on the page itself is still the page.
TEST_F(FillWizardAutomaticTest, OnlyTheSameSchemeHostAndPathFillOrUpdateUnasked) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  StoreForm(*record, "https://bank.example/login?lang=en", {{"login", 1}, {"pw", 8}});
  shell_.databases = {db.get()};
  WriteSetting("AutoFormFill", 1);
  WriteSetting("AutoFormUpdate", 1);
  struct Case {
    const char* page;
    bool fill;
    bool quiet;
    bool automatic;
  };
  const Case cases[] = {
      {"http://bank.example/login?lang=en", true, false, false},
      {"http://bank.example/login?lang=en", true, true, false},
      {"http://bank.example/login?lang=en", false, true, false},
      {"https://bank.example/account?lang=en", true, false, false},
      {"https://bank.example/account?lang=en", false, true, false},
      {"https://bank.example/login/?lang=en", true, false, false},
      {"https://bank.example/login?lang=de", true, false, true},
      {"HTTPS://Bank.Example/login?lang=en", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + (c.fill ? " fill" : " save") + (c.quiet ? " quiet" : ""));
    form_.Clear();
    FillPage(form_, c.page, {{"login", c.fill ? "" : "jane"}, {"pw", c.fill ? "" : "n3w", true}});
    form_.Quiet = c.quiet;
    auto host = Prepared(c.fill);
    FillWizard& wizard = host->Wizard();
    EXPECT_EQ(wizard.AutoMode, c.automatic);
    ASSERT_TRUE(ConfirmFormAction(wizard));
    if (c.automatic) {
      EXPECT_EQ(ExecuteFillWizard(wizard), 1);
      EXPECT_EQ(form_.GetItem(1).Value, "s3cret");
    } else {
      ExpectTheMatchShownAndCancelled(wizard, c.fill);
    }
    DestroyFillWizardHost(host);
  }
  EXPECT_EQ(record->AutoFill().Count(), 1);
}

TEST_F(FillWizardAutomaticTest, AQuietRequestOfTheBrowserAsksTheFillQuestionFirst) {
  auto db = NamedDatabase("Home");
  BankRecord(*db);
  shell_.databases = {db.get()};
  LoginPage();
  form_.Quiet = true;
  auto host = Prepared(true);
  EXPECT_FALSE(host->Wizard().AutoMode);
  AnswerBox("Yes");
  EXPECT_TRUE(ConfirmFormAction(host->Wizard()));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Do you want to fill out form data using Pelorin?"}));
  EXPECT_EQ(ExecuteFillWizard(host->Wizard()), 1);
  EXPECT_EQ(form_.GetItem(1).Value, "s3cret");
  DestroyFillWizardHost(host);
}

TEST_F(FillWizardAutomaticTest, ShiftShowsTheWizardEvenForAUniqueMatch) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = BankRecord(*db);
  shell_.databases = {db.get()};
  integration_.SetFormCommandShiftHeld(true);
  LoginPage();
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  EXPECT_FALSE(wizard.AutoMode);
  EXPECT_FALSE(form_.Quiet);
  ASSERT_TRUE(ConfirmFormAction(wizard));
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    EXPECT_EQ(wizard.CurrentPage, 1);
    EXPECT_TRUE(w.WizardForm().Visible());
    EXPECT_EQ(w.CandidateList().RowCount(), 1);
    EXPECT_EQ(w.CandidateList().CellText(0, 0), "Bank/jdoe");
    EXPECT_EQ(w.NextButton().Text(), "Done");
    // Reviewing the bindings goes on to the bindings page.
    gui::ClickButton(w.WizardForm(), "Review field bindings");
    EXPECT_EQ(w.NextButton().Text(), "Next");
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 3);
    EXPECT_EQ(wizard.FieldCombos()[0].SelectedText(), "User name: jdoe");
    gui::ClickButton(w.WizardForm(), "Done");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(wizard.Record, record);
  EXPECT_GE(shell_.hides, 1);
  DestroyFillWizardHost(host);
  // Closing forgets the Shift of this request.
  EXPECT_FALSE(integration_.FormCommandShiftHeld());
}

TEST_F(FillWizardAutomaticTest, SeveralDatabasesTakeTheLastChosenOneAndAsk) {
  auto home = NamedDatabase("Home");
  auto work = NamedDatabase("Work");
  BankRecord(*home);
  BankRecord(*work);
  shell_.databases = {home.get(), work.get()};
  {
    SettingsGroup group(true);
    AppSettings().WriteString("", "LastAutoFillDatabase", "Work");
  }
  struct Case {
    const char* what;
    bool quiet;
  };
  for (const Case c :
       {Case{"the wizard shows", false}, Case{"the browser's quiet request", true}}) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    form_.Clear();
    LoginPage();
    form_.Quiet = c.quiet;
    auto host = Prepared(true);
    FillWizard& wizard = host->Wizard();
    EXPECT_EQ(wizard.Database, work.get());
    EXPECT_TRUE(wizard.SeveralDatabases);
    EXPECT_FALSE(wizard.DatabasePreselected);
    EXPECT_FALSE(form_.Quiet);
    EXPECT_EQ(wizard.AskAnyway, c.quiet);
    if (c.quiet) AnswerBox("No");
    EXPECT_EQ(ConfirmFormAction(wizard), !c.quiet);
    EXPECT_EQ(boxes_.size(), c.quiet ? 1u : 0u);
    DestroyFillWizardHost(host);
  }
}

TEST_F(FillWizardAutomaticTest, ThePreferredRecordIsTheOnlyCandidate) {
  auto db = NamedDatabase("Home");
  BankRecord(*db, "first");
  TPwdPassword* preferred = BankRecord(*db, "second");
  shell_.databases = {db.get()};
  gui::SharedRunState().PreferredItemGuid = preferred->Guid();
  LoginPage();
  auto host = Prepared(true);
  EXPECT_TRUE(host->Wizard().AutoMode);
  ASSERT_TRUE(ConfirmFormAction(host->Wizard()));
  EXPECT_EQ(ExecuteFillWizard(host->Wizard()), 1);
  EXPECT_EQ(host->Wizard().Record, preferred);
  EXPECT_EQ(form_.GetItem(0).Value, "second");
  DestroyFillWizardHost(host);
  EXPECT_TRUE(gui::SharedRunState().PreferredItemGuid.IsNull());
}

TEST_F(FillWizardAutomaticTest, AutomaticStoringOfUnchangedValuesEndsSilently) {
  auto db = NamedDatabase("Home");
  BankRecord(*db);
  shell_.databases = {db.get()};
  struct Case {
    const char* what;
    std::string user;
    bool skip;
    bool changed;
  };
  const Case cases[] = {
      {"the same values", "jdoe", true, false},
      {"an empty bound input", "", true, false},
      {"another user name", "jane", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    form_.Clear();
    LoginPage(c.user, "s3cret");
    form_.Quiet = true;
    auto host = Prepared(false);
    EXPECT_EQ(host->Wizard().SkipRequest, c.skip);
    EXPECT_EQ(host->Wizard().ValuesChanged, c.changed);
    if (!c.skip) AnswerBox("No");
    EXPECT_FALSE(ConfirmFormAction(host->Wizard()));
    EXPECT_EQ(boxes_, c.skip ? std::vector<std::string>{}
                             : std::vector<std::string>{
                                   "Do you want to update form data in Pelorin database?"});
    DestroyFillWizardHost(host);
  }
}

TEST_F(FillWizardAutomaticTest, ABindingToAFieldThatIsGoneAsksForAReview) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}});
  StoreForm(*record, kLogin, {{"login", 1}, {"pw", 99}});
  shell_.databases = {db.get()};
  integration_.SetFormCommandShiftHeld(true);
  LoginPage();
  auto host = Prepared(true);
  FillWizard& wizard = host->Wizard();
  ASSERT_TRUE(ConfirmFormAction(wizard));
  AnswerBox("OK");
  const int result = Run(wizard, [&](FillWizardWindow& w) {
    ASSERT_EQ(wizard.CurrentPage, 1);
    gui::ClickButton(w.WizardForm(), "Done");
    EXPECT_EQ(wizard.CurrentPage, 1);
    EXPECT_TRUE(w.ReviewBindings().Checked());
    EXPECT_EQ(w.NextButton().Text(), "Next");
    gui::ClickButton(w.WizardForm(), "Next");
    EXPECT_EQ(wizard.CurrentPage, 3);
    // The binding that still has its field preselects it; the other input keeps the first item.
    EXPECT_EQ(wizard.FieldCombos()[0].SelectedText(), "User name: jdoe");
    EXPECT_EQ(wizard.FieldCombos()[1].SelectedIndex(), 0);
    gui::ClickButton(w.WizardForm(), "Done");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Field bindings are missing for this record."}));
  EXPECT_TRUE(form_.GetItem(1).Skip);
  DestroyFillWizardHost(host);
}

}  // namespace
}  // namespace pelorin
