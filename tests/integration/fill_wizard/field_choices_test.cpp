// What the drop-down lists offer and preselect, and how their choices reach the web form and a
// stored form.
#include "integration/fill_wizard/field_choices.h"

#include <gtest/gtest.h>

#include "database/items/fields.h"
#include "integration/fill_wizard/fill_wizard_test_support.h"

namespace pelorin {
namespace {

using namespace wizard_testing;

// Checks the steps between a record's fields and a web form: listing the fields as choices,
// shortening their values for display, preselecting one per input, then carrying the chosen pairs
// into the page or into stored bindings. Each test builds its own database and record, so no state
// passes from one test to the next. Fields are matched by numeric id throughout, with 0 the title,
// 1 the user name and 8 the password, while list positions follow the editing order instead.
class FillWizardChoicesTest : public model_testing::ModelTest {};

// Keeps the order of the choices, so one comparison proves order, presence and absence together.
std::vector<std::string> Names(const std::vector<FieldChoice>& choices) {
  std::vector<std::string> names;
  for (const FieldChoice& c : choices) names.push_back(c.name);
  return names;
}

TEST_F(FillWizardChoicesTest, FieldsInEditingOrderWithoutTheOnesTheProgramFills) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record =
      AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}, {4, "line one\r\nline two"}});
  // Account, URL and the expiry date get no value above and are still expected: an empty field can
  // be chosen too.
  const std::vector<FieldChoice> choices = OfferedFields(*record->GetFields(), true);
  // Created, modified and modified by are never offered; the expiry date is.
  EXPECT_EQ(Names(choices), (std::vector<std::string>{"Title", "User name", "Account", "URL",
                                                      "Password", "Expire on", "Description"}));
  EXPECT_EQ(choices[0].ItemText(true), "Title: Bank");
  EXPECT_EQ(choices[0].ItemText(false), "Title");
  EXPECT_EQ(choices[4].ItemText(true), "Password: ******");
  EXPECT_TRUE(choices[4].password_kind);
  // The stored CR LF pair becomes one space, not two.
  EXPECT_EQ(choices[6].preview, "line one line two");
  // Without a record nothing is previewed.
  EXPECT_EQ(OfferedFields(*db->GetFields(), false)[0].preview, "");
}

TEST_F(FillWizardChoicesTest, APreviewIsOneLineOfAtMostFiftyCharacters) {
  EXPECT_EQ(ValuePreview("a\r\nb\nc\rd"), "a b c d");
  EXPECT_EQ(ValuePreview(std::string(60, 'x')), std::string(50, 'x'));
  // Characters, not bytes: fifty two-byte letters stay whole.
  std::string umlauts;
  for (int i = 0; i < 55; ++i) umlauts += "\xC3\xA4";
  // 55 two-byte letters make 110 bytes; the cut after 50 letters leaves 100 bytes, so no letter is
  // split.
  EXPECT_EQ(ValuePreview(umlauts), umlauts.substr(0, 100));
}

TEST_F(FillWizardChoicesTest, ThePreselectionFollowsBindingsThenPasswordsThenThePreviousChoice) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}});
  std::vector<FieldChoice> choices = OfferedFields(*record->GetFields(), false);
  // A second password field after the first in editing order.
  FieldChoice pin;
  // Id 77 has no binding below, so only the rule about the last password field can select this
  // choice.
  pin.field_id = 77;
  pin.name = "PIN";
  pin.password_kind = true;
  choices.push_back(pin);
  // Positions in the drop-down list, each one higher than the index in `choices`, because item 0
  // comes before the fields: the user name is choices[1] but item 2, and the added PIN is
  // choices[7] but item 8.
  const int user = 2, password = 5, account = 3, last_password = 8;
  TAutoFillFieldsList& bound =
      StoreForm(*record, "https://bank.example/", {{"login", 1}, {"secret", 8}});
  struct Case {
    const char* what;
    InputSpec input;
    TAutoFillFieldsList* bindings;
    std::string previous;
    int expected;
  };
  // Bindings, when given, rule out the password fallback: the unbound password input "other" gets
  // item 0, whereas "pw" without bindings gets item 8. A previous name that is not in the list,
  // such as "Gone", also ends at item 0.
  const Case cases[] = {
      {"bound by field id, the input name ignoring case", {"LOGIN", "", false}, &bound, "", user},
      {"bound input of a password", {"secret", "", true}, &bound, "", password},
      {"an input the bindings do not name", {"other", "", true}, &bound, "", 0},
      {"an unbound input keeps the previous choice",
       {"other", "", false},
       &bound,
       "Account",
       account},
      {"without bindings a password input takes the last password field",
       {"pw", "", true},
       nullptr,
       "",
       last_password},
      {"without bindings a text input keeps the previous choice",
       {"name", "", false},
       nullptr,
       "Account",
       account},
      {"otherwise the first item", {"name", "", false}, nullptr, "Gone", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEditFieldInfo input;
    input.Name = c.input.name;
    input.IsPassword = c.input.password;
    EXPECT_EQ(PreselectedChoice(choices, input, c.bindings, c.previous), c.expected);
  }
}

TEST_F(FillWizardChoicesTest, FillingGivesTheRealPasswordOnlyToPasswordInputs) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  // May fill forms, may not view passwords.
  LogOnWithRights(*db, "F");
  TFormData form;
  FillPage(form, "https://bank.example/",
           {{"login", "old"}, {"pw", "", true}, {"shown", ""}, {"left", "keep"}});
  // Each entry holds the input, whether it is bound, and the field id. The id of an unbound entry
  // must be ignored: the last one carries 0, which would otherwise put the title "Bank" over
  // "keep".
  const std::vector<ChosenBinding> chosen = {{&form.GetItem(0), true, 1},
                                             {&form.GetItem(1), true, 8},
                                             {&form.GetItem(2), true, 8},
                                             {&form.GetItem(3), false, 0}};
  ApplyBindingsToForm(chosen, *record);
  EXPECT_EQ(form.GetItem(0).Value, "jdoe");
  EXPECT_FALSE(form.GetItem(0).Skip);
  EXPECT_EQ(form.GetItem(1).Value, "s3cret");
  // The same field 8 filled "pw" with its real value; this input is plain text, where the password
  // would be readable on the page.
  EXPECT_EQ(form.GetItem(2).Value, "******");
  EXPECT_TRUE(form.GetItem(3).Skip);
  EXPECT_EQ(form.GetItem(3).Value, "keep");
  // The override ended with the fill: the field shows masked again.
  TPwdField* password = record->GetFields()->FindById(8);
  EXPECT_EQ(password->GetDisplayText(), "******");
}

TEST_F(FillWizardChoicesTest, WritingBindingsReusesAddsAndDeletesInOrder) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}});
  TAutoFillFieldsList& stored =
      StoreForm(*record, "https://old.example/", {{"a", 0}, {"b", 1}, {"c", 2}});
  TFormData form;
  FillPage(form, "https://bank.example/", {{"login", ""}, {"ignored", ""}, {"pw", "", true}});
  // The unbound middle input uses up no stored binding: "a" becomes login, "b" becomes pw, and the
  // leftover "c" is deleted, so three bindings shrink to two.
  WriteBindings(
      {{&form.GetItem(0), true, 1}, {&form.GetItem(1), false, 0}, {&form.GetItem(2), true, 8}},
      form.Url, stored);
  EXPECT_EQ(stored.Url, "https://bank.example/");
  ASSERT_EQ(stored.Count(), 2);
  EXPECT_EQ(stored.GetItem(0).FormFieldName, "login");
  EXPECT_EQ(stored.GetItem(0).FieldId, 1);
  EXPECT_EQ(stored.GetItem(1).FormFieldName, "pw");
  EXPECT_EQ(stored.GetItem(1).FieldId, 8);
  // More choices than bindings: new ones are added.
  TAutoFillFieldsList& empty = StoreForm(*record, "", {});
  WriteBindings({{&form.GetItem(0), true, 1}, {&form.GetItem(2), true, 8}}, form.Url, empty);
  EXPECT_EQ(empty.Count(), 2);
}

TEST_F(FillWizardChoicesTest, ACandidateIsDescribedByItsTitleAndTheBoundPlainFields) {
  auto db = NamedDatabase("Home");
  TPwdPassword* record = AddRecord(*db, {{0, "Bank"}, {1, "jdoe"}, {2, "4711"}, {8, "s3cret"}});
  TAutoFillFieldsList& stored = StoreForm(*record, "https://bank.example/",
                                          {{"t", 0}, {"u", 1}, {"p", 8}, {"x", 99}, {"a", 2}});
  // The parts follow the order of the bindings. Field 8 is left out as a password and 99 because
  // the record has no such field; the title appears once although it is bound as well.
  EXPECT_EQ(CandidateDescription(*record, stored), "Bank/jdoe/4711");
}

}  // namespace
}  // namespace pelorin
