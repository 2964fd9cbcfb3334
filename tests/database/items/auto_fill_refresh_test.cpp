// When a save derives auto-fill signatures again: signatures read from a file are kept unless
// they are of the older unsalted form or the values they cover changed.
#include <gtest/gtest.h>

#include "database/items/auto_fill_data.h"
#include "database/items/auto_fill_signature.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"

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

TEST_F(AutoFillRefreshTest, ASaveReplacesOnlyOldOrMissingSignatures) {
  const std::string tree = WrittenTree();
  struct Case {
    const char* what;
    std::string stored;  // as if read from a file
    bool derived;        // the save derives it again
  };
  const std::vector<Case> cases = {
      {"older unsalted form", FastAutoFillSignature(kText), true},
      {"none", "", true},
      // Not what the derivation gives: had the save derived it again, it would have changed.
      {"current form, unchanged", "kept+as+read+from+the+file=", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = LoadTree(tree, kPassword);
    TPwdPassword& record = OnlyRecord(*loaded);
    TAutoFillFieldsList& form = record.AutoFill().GetItem(0);
    form.Signature = c.stored;
    if (!c.stored.empty()) {
      EXPECT_FALSE(form.MatchesSubmitted(kText));  // mismatches until the save
    }
    auto saved = LoadTree(SaveTree(*loaded), kPassword);
    TAutoFillFieldsList& back = OnlyRecord(*saved).AutoFill().GetItem(0);
    if (c.derived) {
      EXPECT_EQ(back.Signature, AutoFillSignature(kText, record.Guid(), 0));
      EXPECT_TRUE(back.MatchesSubmitted(kText));
      EXPECT_FALSE(back.MatchesSubmitted("login:jdoepwd:guess"));
    } else {
      EXPECT_EQ(back.Signature, c.stored);
    }
    // The other form was written with a current signature and stays as it was.
    EXPECT_EQ(OnlyRecord(*saved).AutoFill().GetItem(1).Signature,
              AutoFillSignature(kText, record.Guid(), 1));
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

  // A kept signature follows later changes too: the first save takes it as it is, a value
  // changed afterwards makes the next save derive it again.
  auto again = LoadTree(tree, kPassword);
  TPwdPassword& same = OnlyRecord(*again);
  same.AutoFill().GetItem(0).Signature = planted;
  SaveTree(*again);
  EXPECT_EQ(same.AutoFill().GetItem(0).Signature, planted);
  SetText(same, 1, "jane");
  SaveTree(*again);
  EXPECT_TRUE(same.AutoFill().GetItem(0).MatchesSubmitted("login:janepwd:s3cret"));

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
