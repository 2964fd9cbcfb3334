// When a save derives auto-fill signatures again: always when the session sees every bound value;
// a session that sees some of them masked keeps a signature read from the file unless it is of
// the older unsalted form or the values it covers changed.
#include <gtest/gtest.h>

#include "database/items/auto_fill_data.h"
#include "database/items/auto_fill_signature.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

class AutoFillRefreshTest : public ModelTest {};

const std::string kText = "login:jdoepwd:s3cret";

// A database whose record has two stored forms, bound to the user name and the password, as
// its written tree.
std::string WrittenTree() {
  auto base = NewOpenBase();
  TPwdPassword* record = AddRecord(*base, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  for (const char* url : {"https://bank.example/login", "https://bank.example/m"}) {
    TAutoFillFieldsList& form = record->AutoFill().Add();
    form.SetUrl(url);
    form.Add() = TAutoFillField{1, "login"};
    form.Add() = TAutoFillField{8, "pwd"};
  }
  return SaveTree(*base);
}

TPwdPassword& OnlyRecord(TPwdBase& base) {
  return *static_cast<TPwdPassword*>(base.AllRecords().GetItem(0));
}

// Logs a new user on who may change records but sees passwords only as "******".
void LogOnWithoutPasswords(TPwdBase& base) {
  TPwdBaseUser* user = base.Users().AddNew();
  user->SetName("clerk");
  user->SetRights("IU");
  base.Login(user->Guid());
}

enum class Session { kSeesAll, kMasked };

TEST_F(AutoFillRefreshTest, ASaveReplacesOnlyOldOrMissingSignatures) {
  const std::string tree = WrittenTree();
  const std::string masked = "login:jdoepwd:******";
  // Not what the derivation gives: had the save derived it again, it would have changed.
  const std::string planted = "kept+as+read+from+the+file=";
  struct Case {
    const char* what;
    Session session;
    std::string stored;       // as if read from a file
    std::string derivedFrom;  // the text the save derives it from; empty: kept as read
  };
  const std::vector<Case> cases = {
      {"older unsalted form", Session::kSeesAll, FastAutoFillSignature(kText), kText},
      {"none", Session::kSeesAll, "", kText},
      {"current form, every value visible", Session::kSeesAll, planted, kText},
      {"older unsalted form, password masked", Session::kMasked, FastAutoFillSignature(masked),
       masked},
      {"none, password masked", Session::kMasked, "", masked},
      // What a session that saw the password wrote outlives one that sees it masked.
      {"current form, password masked", Session::kMasked, planted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = LoadTree(tree, kPassword);
    if (c.session == Session::kMasked) LogOnWithoutPasswords(*loaded);
    TPwdPassword& record = OnlyRecord(*loaded);
    TAutoFillFieldsList& form = record.AutoFill().GetItem(0);
    form.Signature = c.stored;
    if (!c.stored.empty()) {
      EXPECT_FALSE(form.MatchesSubmitted(kText));  // mismatches until the save
    }
    auto saved = LoadTree(SaveTree(*loaded), kPassword);
    TAutoFillFieldsList& back = OnlyRecord(*saved).AutoFill().GetItem(0);
    if (!c.derivedFrom.empty()) {
      EXPECT_EQ(back.Signature, AutoFillSignature(c.derivedFrom, record.Guid(), 0));
      EXPECT_TRUE(back.MatchesSubmitted(c.derivedFrom));
      EXPECT_FALSE(back.MatchesSubmitted("login:jdoepwd:guess"));
    } else {
      EXPECT_EQ(back.Signature, c.stored);
    }
    // The other form was written with a current signature; the session that sees everything
    // derives the same one again, the other keeps it.
    EXPECT_EQ(OnlyRecord(*saved).AutoFill().GetItem(1).Signature,
              AutoFillSignature(kText, record.Guid(), 1));
  }
}

// A session that sees the password only masked writes signatures over "******"; the next save
// by a session that sees every bound value replaces them with the ones over the true values.
TEST_F(AutoFillRefreshTest, ASignatureOverMaskedValuesIsReplacedOnceTheValuesAreVisible) {
  auto clerk = LoadTree(WrittenTree(), kPassword);
  LogOnWithoutPasswords(*clerk);
  SetText(OnlyRecord(*clerk), 1, "jane");  // the clerk's change drops the signatures
  auto byClerk = LoadTree(SaveTree(*clerk), kPassword);
  TPwdPassword& record = OnlyRecord(*byClerk);
  ASSERT_TRUE(record.AutoFill().GetItem(0).MatchesSubmitted("login:janepwd:******"));

  // Read back by a session that sees everything and saved unchanged.
  auto back = LoadTree(SaveTree(*byClerk), kPassword);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TAutoFillFieldsList& form = OnlyRecord(*back).AutoFill().GetItem(i);
    EXPECT_TRUE(form.MatchesSubmitted("login:janepwd:s3cret"));
    EXPECT_FALSE(form.MatchesSubmitted("login:janepwd:******"));
  }
}

TEST_F(AutoFillRefreshTest, ChangedValuesAndMovedFormsAreDerivedAgainAtTheSave) {
  const std::string tree = WrittenTree();
  const std::string planted = "kept+as+read+from+the+file=";

  // A value changes after the open: the stored signatures no longer cover it.
  auto loaded = LoadTree(tree, kPassword);
  TPwdPassword& record = OnlyRecord(*loaded);
  record.AutoFill().GetItem(0).Signature = planted;
  SetText(record, 8, "n3w");
  EXPECT_TRUE(record.AutoFill().GetItem(0).Signature.empty());
  auto saved = LoadTree(SaveTree(*loaded), kPassword);
  EXPECT_TRUE(OnlyRecord(*saved).AutoFill().GetItem(0).MatchesSubmitted("login:jdoepwd:n3w"));
  EXPECT_TRUE(OnlyRecord(*saved).AutoFill().GetItem(1).MatchesSubmitted("login:jdoepwd:n3w"));

  // A kept signature (a session that sees the password masked) follows later changes too: the
  // first save takes it as it is, a value changed afterwards makes the next save derive it
  // again.
  auto again = LoadTree(tree, kPassword);
  LogOnWithoutPasswords(*again);
  TPwdPassword& same = OnlyRecord(*again);
  same.AutoFill().GetItem(0).Signature = planted;
  SaveTree(*again);
  EXPECT_EQ(same.AutoFill().GetItem(0).Signature, planted);
  SetText(same, 1, "jane");
  SaveTree(*again);
  EXPECT_TRUE(same.AutoFill().GetItem(0).MatchesSubmitted("login:janepwd:******"));

  // Deleting the first form moves the second to index 0, which is part of its salt.
  auto moved = LoadTree(tree, kPassword);
  OnlyRecord(*moved).AutoFill().Delete(0);
  auto back = LoadTree(SaveTree(*moved), kPassword);
  TAutoFillFieldsList& form = OnlyRecord(*back).AutoFill().GetItem(0);
  EXPECT_EQ(form.Url, "https://bank.example/m");
  EXPECT_TRUE(form.MatchesSubmitted(kText));
}

}  // namespace
}  // namespace pelorin
