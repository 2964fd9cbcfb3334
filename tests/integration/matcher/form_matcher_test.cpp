#include "integration/matcher/form_matcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/items/auto_fill_data.h"
#include "database/support/model_test_support.h"
#include "integration/forms/form_data.h"

namespace pelorin {
namespace {

using namespace model_testing;

constexpr int32_t kTitle = 0;
constexpr int32_t kUserName = 1;
constexpr int32_t kAccount = 2;
constexpr int32_t kPasswordField = 8;

// A page with inputs given as (name, value).
std::unique_ptr<TFormData> Page(const std::string& url,
                                std::vector<std::pair<std::string, std::string>> inputs) {
  auto page = std::make_unique<TFormData>();
  page->Url = url;
  for (auto& [name, value] : inputs) {
    TEditFieldInfo& input = page->AddField();
    input.Name = name;
    input.Value = value;
  }
  return page;
}

// Adds a stored form with bindings (input name, field id) to the record. The reference lasts
// until the record's next stored form is added.
TAutoFillFieldsList& StoreForm(TPwdPassword& record, const std::string& url,
                               std::vector<std::pair<std::string, int32_t>> bindings) {
  TAutoFillFieldsList& form = record.AutoFill().Add();
  form.SetUrl(url);
  for (auto& [name, id] : bindings) form.Add() = TAutoFillField{id, name};
  return form;
}

class FormMatcherTest : public ModelTest {
 protected:
  std::unique_ptr<TPwdBase> base_ = NewOpenBase();
  TPwdFolder& root_ = *base_;
};

TEST_F(FormMatcherTest, ScoresCountBoundInputsEqualValuesAndCoverButNeverPasswords) {
  TPwdPassword* record =
      AddRecord(root_, {{kTitle, "Bank"}, {kUserName, "JDoe"}, {kPasswordField, "s3cret"}});
  StoreForm(*record, "https://bank.example/login", {{"x", 1}});
  StoreForm(*record, "https://bank.example/login", {});
  TAutoFillFieldsList& form =
      StoreForm(*record, "https://bank.example/login",
                {{"LOGIN", kUserName}, {"pwd", kPasswordField}, {"gone", kAccount}, {"code", 999}});
  TAutoFillFieldsList& unrelated = record->AutoFill().GetItem(0);
  TAutoFillFieldsList& empty = record->AutoFill().GetItem(1);
  // The user name matches ignoring case; the password's value matches too but never counts;
  // "code" is bound to a field the record lacks.
  auto page = Page("https://bank.example/login",
                   {{"login", "jdoe"}, {"pwd", "s3cret"}, {"code", "1"}, {"other", ""}});
  TFormMatchCandidate candidate;
  ASSERT_TRUE(ScoreStoredForm(*page, *record, form, TMatchFlags::MatchNone, candidate));
  EXPECT_EQ(candidate.FoundPct, 75);  // 3 of the 4 inputs are bound
  EXPECT_EQ(candidate.EqualPct, 25);  // only the user name
  EXPECT_EQ(candidate.CoverPct, 75);  // 3 of the 4 bindings find their input

  // With MatchAllInputs the binding of "gone" rejects the form whatever else it scores.
  TFormMatchCandidate strict;
  EXPECT_FALSE(ScoreStoredForm(*page, *record, form, TMatchFlags::MatchAllInputs, strict));
  candidate = {};
  candidate.Record = record;
  EXPECT_FALSE(BestStoredForm(*page, kAnyUrlLevel, candidate, TMatchFlags::MatchAllInputs));
  EXPECT_EQ(MatchRecordForms(*page, root_, kAnyUrlLevel, TMatchFlags::MatchAllInputs, nullptr),
            nullptr);

  // A form that binds none of the page's inputs, or has no bindings, is no candidate.
  EXPECT_FALSE(ScoreStoredForm(*page, *record, unrelated, TMatchFlags::MatchNone, candidate));
  EXPECT_FALSE(ScoreStoredForm(*page, *record, empty, TMatchFlags::MatchNone, candidate));
  EXPECT_EQ(candidate.CoverPct, 0);
  // A page without inputs scores nothing and divides by nothing.
  auto bare = Page("https://bank.example/login", {});
  EXPECT_FALSE(ScoreStoredForm(*bare, *record, form, TMatchFlags::MatchNone, candidate));
}

TEST_F(FormMatcherTest, BestStoredFormPrefersMoreInputsThenMoreEqualValuesAboveTheMinimum) {
  TPwdPassword* record = AddRecord(root_, {{kUserName, "jdoe"}, {kAccount, "42"}});
  StoreForm(*record, "https://shop.example/login", {{"user", kUserName}});
  StoreForm(*record, "https://shop.example/other/page", {{"user", kAccount}, {"acct", 3}});
  StoreForm(*record, "https://shop.example/other", {{"user", kUserName}, {"acct", kAccount}});
  const TAutoFillFieldsList* equal = &record->AutoFill().GetItem(2);
  auto page = Page("https://shop.example/login", {{"user", "jdoe"}, {"acct", "42"}});

  TFormMatchCandidate candidate;
  candidate.Record = record;
  ASSERT_TRUE(BestStoredForm(*page, kAnyUrlLevel, candidate, TMatchFlags::MatchNone));
  // Both wider forms bind both inputs; the one with the equal values wins, and the level is the
  // chosen form's.
  EXPECT_EQ(candidate.Form, equal);
  EXPECT_EQ(candidate.FoundPct, 100);
  EXPECT_EQ(candidate.EqualPct, 100);
  EXPECT_EQ(candidate.UrlLevel, 80);

  // A minimum of 100 leaves only the form of the same page.
  candidate = {};
  candidate.Record = record;
  ASSERT_TRUE(BestStoredForm(*page, kSamePageLevel, candidate, TMatchFlags::MatchNone));
  EXPECT_EQ(candidate.Form, &record->AutoFill().GetItem(0));
  EXPECT_EQ(candidate.FoundPct, 50);
  EXPECT_EQ(candidate.UrlLevel, 100);
}

TEST_F(FormMatcherTest, CandidatesSortByFoundThenLevelThenEqual) {
  auto page = Page("https://site.example/login", {{"user", "u"}, {"pin", "p"}});
  TPwdPassword* half = AddRecord(root_, {{kUserName, "u"}});
  StoreForm(*half, "https://site.example/login", {{"user", kUserName}});
  TPwdPassword* far = AddRecord(root_, {{kUserName, "x"}});
  StoreForm(*far, "https://site.example/elsewhere", {{"user", kUserName}, {"pin", kAccount}});
  TPwdPassword* near = AddRecord(root_, {{kUserName, "x"}});
  StoreForm(*near, "https://site.example/login", {{"user", kUserName}, {"pin", kAccount}});
  TPwdPassword* best = AddRecord(root_, {{kUserName, "u"}});
  StoreForm(*best, "https://site.example/login", {{"user", kUserName}, {"pin", kAccount}});

  std::vector<TFormMatchCandidate> candidates;
  EXPECT_EQ(MatchRecordForms(*page, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
            best);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].Record, best);
  EXPECT_EQ(candidates[1].Record, near);
  EXPECT_EQ(candidates[2].Record, far);  // all inputs bound beats the closer address
  EXPECT_EQ(candidates[3].Record, half);
  EXPECT_EQ(candidates[2].UrlLevel, 80);
  EXPECT_EQ(candidates[3].FoundPct, 50);

  // The best candidate is accepted only for the same page.
  auto other = Page("https://site.example/elsewhere/deeper", {{"user", "u"}, {"pin", "p"}});
  EXPECT_EQ(MatchRecordForms(*other, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
            nullptr);
  EXPECT_EQ(candidates.size(), 4u);
}

TEST_F(FormMatcherTest, TheSecondPassFindsAWwwHostOnlyWithTheSameQuery) {
  TPwdPassword* record = AddRecord(root_, {{kUserName, "u"}});
  StoreForm(*record, "https://www.example.com/login?lang=en", {{"user", kUserName}});
  std::vector<TFormMatchCandidate> candidates;

  auto with_query = Page("https://example.com/login?lang=en", {{"user", ""}});
  EXPECT_EQ(MatchRecordForms(*with_query, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
            record);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].UrlLevel, 140);

  // The strict pass alone sees another host.
  TFormMatchCandidate strict;
  strict.Record = record;
  ASSERT_TRUE(BestStoredForm(*with_query, kAnyUrlLevel, strict, TMatchFlags::MatchStrictUrl));
  EXPECT_EQ(strict.UrlLevel, 5);

  // Without the query the second pass reaches 95, which is not the same page; the candidates
  // are those of that pass.
  auto without_query = Page("https://example.com/login", {{"user", ""}});
  EXPECT_EQ(
      MatchRecordForms(*without_query, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
      nullptr);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].UrlLevel, 95);

  // A page without address finds nothing and leaves no candidates.
  auto no_address = Page("", {{"user", ""}});
  EXPECT_EQ(MatchRecordForms(*no_address, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
            nullptr);
  EXPECT_TRUE(candidates.empty());
}

TEST_F(FormMatcherTest, SubFoldersAreSearchedWhenRecursiveAndSkippedWithOtherFields) {
  const std::string url = "https://mail.example/login";
  auto page = Page(url, {{"user", "u"}});
  TPwdFolder* plain = AddFolder(root_, "Plain");
  TPwdFolder* nested = AddFolder(*plain, "Nested");
  TPwdPassword* deep = AddRecord(*nested, {{kUserName, "u"}});
  StoreForm(*deep, url, {{"user", kUserName}});
  TPwdFolder* own = AddFolder(root_, "Own fields");
  own->CreateOwnFields(1);
  TPwdPassword* other = AddRecord(*own, {{kUserName, "u"}});
  StoreForm(*other, url, {{"user", kUserName}});

  std::vector<TFormMatchCandidate> candidates;
  EXPECT_EQ(MatchRecordForms(*page, root_, kAnyUrlLevel, TMatchFlags::MatchNone, &candidates),
            nullptr);
  EXPECT_TRUE(candidates.empty());

  EXPECT_NE(MatchRecordForms(*page, root_, kAnyUrlLevel, TMatchFlags::MatchRecursive, &candidates),
            nullptr);
  EXPECT_EQ(candidates.size(), 2u);

  EXPECT_EQ(
      MatchRecordForms(*page, root_, kAnyUrlLevel,
                       TMatchFlags::MatchRecursive | TMatchFlags::MatchSameFields, &candidates),
      deep);
  ASSERT_EQ(candidates.size(), 1u);
  // Started in the folder with its own list, the same rule keeps only that folder's records.
  EXPECT_EQ(
      MatchRecordForms(*page, *own, kAnyUrlLevel,
                       TMatchFlags::MatchRecursive | TMatchFlags::MatchSameFields, &candidates),
      other);
}

}  // namespace
}  // namespace pelorin
