/*
 * Checks the slow key derivation against known results, then the signature a stored form keeps
 * over the values its inputs are bound to. SignatureText joins input name, colon and value in
 * binding order, and that text, salted with the record's guid and the form's index, becomes the
 * signature. It is cached in the form's Signature, which setters, refreshing, saving and copying
 * treat differently. The tests therefore fill, plant or clear that cache first and look at what
 * the next step left in it.
 */
#include "database/items/auto_fill_signature.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/sha1.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_items_list.h"
#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned: as a signed char 0xEA would be negative and index before the
  // start of digits. Here it gives 14 and 10, so "ea".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Pbkdf2HmacSha1Test, PublishedVectors) {
  struct Vector {
    std::string password, salt;
    uint32_t rounds;
    size_t length;
    const char* hex;
  };
  // Asking for 25 bytes goes past one 20-byte SHA-1 output, so a second block is needed, of which
  // 5 bytes are kept. The last entry has zero bytes inside and passes the lengths 9 and 5, because
  // a plain literal would end at the first zero.
  const std::vector<Vector> vectors = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(Hex(Pbkdf2HmacSha1(v.password, v.salt, v.rounds, v.length)), v.hex) << v.rounds;
  }
}

class AutoFillTest : public ModelTest {};

// A record whose inputs login and pwd are bound to its user name and password.
struct Fixture {
  // Members are initialised in declaration order, so base has to stay above record, whose
  // initialiser dereferences it.
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  TPwdPassword* record = AddRecord(*base, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  TAutoFillFieldsList* form = nullptr;
  Fixture() {
    form = &record->AutoFill().Add();
    form->SetUrl("https://bank.example/login");
    form->Add() = TAutoFillField{1, "login"};
    form->Add() = TAutoFillField{8, "pwd"};
  }
};

TEST_F(AutoFillTest, TheSignatureIsASaltedSlowDerivationOfTheBoundValues) {
  Fixture f;
  const std::string text = "login:jdoepwd:s3cret";
  EXPECT_EQ(f.form->SignatureText(), text);
  const std::string signature = f.form->GetSignature();
  // Twenty bytes in Base64 take 28 characters: six full groups of three and one padded group, 7 *
  // 4.
  EXPECT_EQ(signature.size(), 28u);
  EXPECT_EQ(signature, AutoFillSignature(text, f.record->Guid(), 0));
  // Not the plain fast hash an offline guesser could test.
  TDCP_sha1 sha;
  sha.Init();
  sha.UpdateString(text);
  std::string digest(20, '\0');
  sha.Final(digest.data());
  EXPECT_NE(signature, Base64EncodeString(digest));
  // Salted: another record or another form of the same values gives another signature.
  TPwdPassword* twin = AddRecord(*f.base, {{0, "Bank"}, {1, "jdoe"}, {8, "s3cret"}});
  EXPECT_NE(AutoFillSignature(text, twin->Guid(), 0), signature);
  EXPECT_NE(AutoFillSignature(text, f.record->Guid(), 1), signature);

  // The submitted side is compared the same way.
  EXPECT_TRUE(f.form->MatchesSubmitted("login:jdoepwd:s3cret"));
  EXPECT_FALSE(f.form->MatchesSubmitted("login:jdoepwd:changed"));
  // A binding whose field is gone is skipped.
  f.form->Add() = TAutoFillField{777, "gone"};
  EXPECT_EQ(f.form->SignatureText(), text);
}

TEST_F(AutoFillTest, OnlyAddingAndDeletingBindingsDropTheCachedSignature) {
  Fixture f;
  const std::string first = f.form->GetSignature();
  // Cleared here so that the Modified check below can only be satisfied by SetFormFieldName.
  f.base->SetModified(false);
  f.form->SetFormFieldName(0, "user");
  EXPECT_TRUE(f.base->Modified());
  f.form->SetFieldId(1, 1);
  EXPECT_EQ(f.form->Signature, first);  // kept by the two setters
  f.form->Add() = TAutoFillField{0, "title"};
  EXPECT_TRUE(f.form->Signature.empty());
  // Fills the cache again; without it Signature would already be empty and the check after Delete
  // would prove nothing.
  f.form->GetSignature();
  f.form->Delete(2);
  EXPECT_TRUE(f.form->Signature.empty());
  EXPECT_NE(f.form->FindByFormFieldName("USER"), nullptr);
  EXPECT_EQ(f.form->FindByFormFieldName("login"), nullptr);
  // Both remaining bindings name field 1 after SetFieldId, "user" at index 0 and "pwd" at index 1;
  // the search returns the first.
  EXPECT_EQ(f.form->FindByFieldId(1)->FormFieldName, "user");
  EXPECT_EQ(f.form->GetRecord(), f.record);
}

TEST_F(AutoFillTest, RefreshingFollowsTheValuesAndReplacesOldSignatures) {
  Fixture f;
  f.form->Signature = "an old unsalted signature!!=";  // as read from an older file
  f.record->AutoFill().RefreshSignatures();
  const std::string fresh = f.form->Signature;
  EXPECT_EQ(fresh, AutoFillSignature("login:jdoepwd:s3cret", f.record->Guid(), 0));
  SetText(*f.record, 8, "n3w");
  f.record->AutoFill().RefreshSignatures();
  EXPECT_EQ(f.form->Signature, AutoFillSignature("login:jdoepwd:n3w", f.record->Guid(), 0));

  // Written and read back: the plain part holds the signature, computed when missing.
  f.form->Signature.clear();
  const std::string bytes = SaveTree(*f.base);
  auto loaded = LoadTree(bytes, "");
  TPwdPassword* back = static_cast<TPwdPassword*>(loaded->AllRecords().GetItem(0));
  ASSERT_EQ(back->AutoFill().Count(), 1);
  EXPECT_EQ(back->AutoFill().GetItem(0).Signature, f.form->Signature);
  EXPECT_EQ(back->AutoFill().GetItem(0).Url, "https://bank.example/login");
}

// Assign looks up each bound field's name in the target record's list, ignoring case: "Login"
// finds "login", so the binding takes that field's id and keeps its input name "user".
TEST_F(AutoFillTest, CopyingMatchesBindingsToTheTargetFieldList) {
  auto base = NewOpenBase();
  TPwdFolder* from = AddFolder(*base, "From");
  from->CreateOwnFields(0);
  const int32_t login = from->OwnFields()->AddNew("Login", kDataTypeString, -1, kKindRegular)->Id();
  const int32_t secret =
      from->OwnFields()->AddNew("Secret", kDataTypeString, -1, kKindRegular)->Id();
  TPwdFolder* to = AddFolder(*base, "To");
  to->CreateOwnFields(0);
  const int32_t target = to->OwnFields()->AddNew("login", kDataTypeString, -1, kKindRegular)->Id();
  to->OwnFields()->AddNew("Other", kDataTypeString, -1, kKindRegular);
  TPwdPassword* source = AddRecord(*from, {{login, "me"}, {secret, "x"}});
  TAutoFillFieldsList& form = source->AutoFill().Add();
  form.Url = "https://site";
  form.Add() = TAutoFillField{login, "user"};
  form.Add() = TAutoFillField{secret, "pass"};
  // Gives the source a cached signature, so the empty one expected on the copy shows that Assign
  // does not carry it over.
  form.GetSignature();
  TPwdPassword* copy = AddRecord(*to, {});
  copy->AutoFill().Assign(source->AutoFill());
  ASSERT_EQ(copy->AutoFill().Count(), 1);
  TAutoFillFieldsList& got = copy->AutoFill().GetItem(0);
  ASSERT_EQ(got.Count(), 1);  // "Secret" has no namesake here
  EXPECT_EQ(got.GetItem(0).FieldId, target);
  EXPECT_EQ(got.GetItem(0).FormFieldName, "user");
  EXPECT_EQ(got.Url, "https://site");
  EXPECT_TRUE(got.Signature.empty());
  EXPECT_EQ(got.GetRecord(), copy);
}

}  // namespace
}  // namespace pelorin
