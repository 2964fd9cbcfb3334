/*
 * Runs SaveWebFormAsRecord from the shared block to the database and checks what reaches the
 * record window. A page with typed values is offered through the browser peer, the scripted wizard
 * supplies folder, record and input choices, and the recording shell notes the edit it is asked
 * for. The choices become the initial values of that edit, while the bindings end up in the
 * record's stored form. Script, shell and database live for a whole test, so a test with several
 * runs resets what the previous one left.
 */
#include <gtest/gtest.h>

#include "integration/requests/request_test_support.h"

namespace pelorin {
namespace {

using namespace request_testing;

class SaveRequestTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    // The pairs run in opposite directions: choices go from record field to input, bindings from
    // input to field id.
    script_.choices = {{"User name", "user"}, {"Password", "password"}};
    script_.bindings = {{"user", kUserNameField}, {"password", kPasswordField}};
  }
  // A page with the user's entries typed in.
  static std::unique_ptr<TFormData> TypedPage() {
    auto page = LoginPage();
    page->GetItem(0).Value = "jdoe";
    // The quote inside the password shows the escaping: pa"ss must arrive as "pa""ss" in the
    // values string.
    page->GetItem(1).Value = "pa\"ss";
    return page;
  }
  // Runs the save and answers its closing message; the message's text, or nothing when none
  // was to come.
  std::string RunSave(const TFormData& page, bool message_expected) {
    std::string text;
    // The answer has to be arranged first, because RunRequest returns only after the message loop
    // has ended.
    if (message_expected) CloseMessageBoxWithOk(&text);
    peer_.Offer(page);
    RunRequest(SaveWebFormAsRecord);
    return text;
  }
};

TEST_F(SaveRequestTest, ANewRecordStartsWithTitleAddressAndTheBoundInputs) {
  const std::string text = RunSave(*TypedPage(), true);
  EXPECT_EQ(text, "Data was successfully saved into database 'Main'.");
  EXPECT_EQ(script_.mode, WizardMode::kSave);
  ASSERT_EQ(shell_.edits.size(), 1u);
  const RecordingShell::Edit& edit = shell_.edits[0];
  EXPECT_FALSE(edit.existing);
  EXPECT_FALSE(edit.quiet);
  EXPECT_EQ(edit.folder, base_.get());
  EXPECT_EQ(edit.values, R"("Title"="Bank","URL"="https://bank.example/","User name"="jdoe",)"
                         R"("Password"="pa""ss")");
  // The new record got the page's stored form.
  TPwdPassword* created = model_testing::RecordAt(*base_, 1);
  // Index 1 is the record the shell added, since the fixture's own record comes first. With
  // target_form at -1 the bindings go into a new stored form.
  ASSERT_EQ(created->AutoFill().Count(), 1);
  // The stored form keeps the page's Url, whereas the "URL" value above came from its Address.
  EXPECT_EQ(created->AutoFill().GetItem(0).Url, "https://bank.example/login");
  EXPECT_EQ(created->AutoFill().GetItem(0).Count(), 2);
  EXPECT_EQ(shell_.Count("Save"), 1);
  // Not quiet: the program's windows made way for the wizard.
  EXPECT_EQ(shell_.Count("HideAllForms"), 1);
  EXPECT_EQ(script_.destroyed, 1);
}

TEST_F(SaveRequestTest, InitialValuesLeaveOutWhatThePageOrTheRecordLacks) {
  struct Case {
    const char* what;
    std::string title;
    std::string address;
    bool existing;
    std::string values;
  };
  const std::vector<Case> cases = {
      {"no title, no address", "", "", false, R"("User name"="jdoe","Password"="pa""ss")"},
      {"the record has a title", "Bank", "", true, R"("User name"="jdoe","Password"="pa""ss")"},
      {"the record lacks the URL", "Bank", "https://b/", true,
       R"("URL"="https://b/","User name"="jdoe","Password"="pa""ss")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell_.edits.clear();
    // The shell only notes the values and never writes them, so record_ still lacks a URL in the
    // last case.
    script_.record = c.existing ? record_ : nullptr;
    auto page = TypedPage();
    page->Title = c.title;
    page->Address = c.address;
    RunSave(*page, true);
    ASSERT_EQ(shell_.edits.size(), 1u);
    EXPECT_EQ(shell_.edits[0].values, c.values);
  }
}

TEST_F(SaveRequestTest, AQuietSaveIntoAnExistingRecordShowsNeitherWindowNorMessage) {
  script_.record = record_;
  auto page = TypedPage();
  page->Quiet = true;
  EXPECT_EQ(RunSave(*page, false), "");
  ASSERT_EQ(shell_.edits.size(), 1u);
  EXPECT_TRUE(shell_.edits[0].existing);
  EXPECT_TRUE(shell_.edits[0].quiet);
  EXPECT_EQ(shell_.edits[0].record, record_);
  EXPECT_EQ(shell_.Count("HideAllForms"), 0);
  EXPECT_EQ(record_->AutoFill().Count(), 1);

  // The same request for a new record shows the record window and the message.
  shell_.edits.clear();
  script_.record = nullptr;
  EXPECT_NE(RunSave(*page, true), "");
  ASSERT_EQ(shell_.edits.size(), 1u);
  EXPECT_FALSE(shell_.edits[0].quiet);

  // A wizard that took the quiet request back (the values differ) asks through the window,
  // unless it asks anyway itself.
  shell_.edits.clear();
  script_.record = record_;
  // The wizard clears Quiet only in the form the request read from the block; page itself stays
  // quiet for the next run.
  script_.clears_quiet = true;
  EXPECT_NE(RunSave(*page, true), "");
  EXPECT_FALSE(shell_.edits[0].quiet);
  shell_.edits.clear();
  // clears_quiet is still set here, so ask_anyway alone makes the difference.
  script_.ask_anyway = true;
  EXPECT_EQ(RunSave(*page, false), "");
  EXPECT_TRUE(shell_.edits[0].quiet);
}

TEST_F(SaveRequestTest, NothingIsStoredWhenTheWizardOrTheRecordWindowIsCancelled) {
  script_.execute = 2;
  RunSave(*TypedPage(), false);
  EXPECT_TRUE(shell_.edits.empty());
  script_.execute = 1;
  shell_.edit_result = [](const RecordingShell::Edit&) { return nullptr; };
  script_.record = record_;
  RunSave(*TypedPage(), false);
  // The one edit is from the second run; the cancelled wizard never got that far.
  EXPECT_EQ(shell_.edits.size(), 1u);
  EXPECT_EQ(record_->AutoFill().Count(), 0);
  EXPECT_EQ(shell_.Count("Save"), 0);
  EXPECT_EQ(script_.destroyed, 2);
}

}  // namespace
}  // namespace pelorin
