// The web form as the browser side and the program exchange it: its serialised layout, what is
// carried through untouched, the 4,000-byte cut of texts, finding inputs by name, and data that
// ends early or states more than it holds.
#include "integration/forms/form_data.h"

#include <gtest/gtest.h>

#include "crypto/exception.h"

namespace pelorin {
namespace {

// A form with every field set to a value of its own, two inputs.
void FillSample(TFormData& form) {
  form.Url = "https://example.org/login";
  form.ScreenRect = {-10, 20, 1930, 1080};
  form.Window = 0x00A1B2C3;
  form.Title = "Sign in";
  form.LogByAddress = true;
  form.Address = "example.org";
  form.FocusedName = "pass";
  form.Quiet = true;
  form.ThreadId = 4242;
  form.AuxNumber = 0xDEADBEEF;
  TEditFieldInfo& login = form.AddField();
  login.Rect = {1, 2, 3, 4};
  login.Name = "Login";
  login.AuxText1 = "aux one";
  login.Value = "alice";
  login.AuxNumber = 17;
  login.AuxFlag = 0x81;
  login.AuxText2 = "aux two";
  TEditFieldInfo& pass = form.AddField();
  pass.Rect = {5, -6, 7, 8};
  pass.Name = "pass";
  pass.Value = "s3cr\xC3\xA9t";
  pass.IsPassword = true;
  pass.Skip = true;
}

std::string Le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}
std::string Text(const std::string& t) { return Le32(static_cast<uint32_t>(t.size())) + t; }

TEST(FormDataTest, TheSerialisedFormHasTheContractsOrderAndReadsBackEveryField) {
  TFormData form;
  FillSample(form);
  const std::string bytes = form.SaveToString();
  // The head, byte for byte: the window before the flag and the rectangle, AuxNumber before
  // ThreadId.
  const std::string head = Text(form.Url) + Le32(0x00A1B2C3) + "\x01" +
                           Le32(static_cast<uint32_t>(-10)) + Le32(20) + Le32(1930) + Le32(1080) +
                           Text("Sign in") + Text("example.org") + Text("pass") + "\x01" +
                           Le32(0xDEADBEEF) + Le32(4242) + Le32(2);
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  const std::string first_input = Text("Login") + Text("aux one") + Text("alice") + Le32(17) +
                                  std::string("\0\0", 2) + Le32(1) + Le32(2) + Le32(3) + Le32(4) +
                                  "\x81" + Text("aux two");
  EXPECT_EQ(bytes.substr(head.size(), first_input.size()), first_input);

  TFormData back;
  back.AddField().Name = "stale";  // reading starts afresh
  back.LoadFromString(bytes);
  EXPECT_EQ(back.SaveToString(), bytes);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(0).Name, "Login");
  EXPECT_EQ(back.GetItem(0).AuxFlag, 0x81);
  EXPECT_EQ(back.GetItem(1).Rect.Top, -6);
  EXPECT_TRUE(back.GetItem(1).IsPassword);
  EXPECT_TRUE(back.GetItem(1).Skip);
  for (int i = 0; i < back.Count(); ++i) EXPECT_EQ(back.GetItem(i).Owner, &back);
  EXPECT_EQ(back.ScreenRect.Left, -10);
  EXPECT_EQ(back.AuxNumber, 0xDEADBEEFu);
  EXPECT_EQ(back.ThreadId, 4242u);
  EXPECT_THROW(back.GetItem(2), Exception);
  EXPECT_THROW(back.GetItem(-1), Exception);
}

TEST(FormDataTest, TextsAreCutToTheirFirst4000Bytes) {
  TFormData form;
  form.Title = std::string(3000, 'a') + std::string(2000, 'b');
  form.AddField().Value = std::string(4000, 'v');
  form.AddField().Value = std::string(4001, 'w');
  TFormData back;
  back.LoadFromString(form.SaveToString());
  EXPECT_EQ(back.Title, std::string(3000, 'a') + std::string(1000, 'b'));
  EXPECT_EQ(back.GetItem(0).Value, std::string(4000, 'v'));
  EXPECT_EQ(back.GetItem(1).Value, std::string(4000, 'w'));
}

// The cut never splits a UTF-8 character: the one that does not fit whole is left out.
TEST(FormDataTest, ACutTextEndsBeforeACharacterThatDoesNotFitWhole) {
  const struct {
    size_t plain;      // "a" before the tail
    std::string tail;  // together 4001 bytes
    std::string kept;  // of the tail
  } cases[] = {
      {3999, "\xC3\xA9", ""},           // two bytes across the cut
      {3998, "\xE2\x82\xAC", ""},       // three
      {3997, "\xF0\x9F\x98\x80", ""},   // four
      {3998, "\xC3\xA9x", "\xC3\xA9"},  // a character that ends at the cut stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    TFormData form;
    form.Title = std::string(c.plain, 'a') + c.tail;
    ASSERT_EQ(form.Title.size(), 4001u);
    TFormData back;
    back.LoadFromString(form.SaveToString());
    EXPECT_EQ(back.Title, std::string(c.plain, 'a') + c.kept);
  }
}

TEST(FormDataTest, FindFieldByNameIgnoresCaseAndTakesTheFirstOfTwo) {
  TFormData form;
  form.AddField().Name = "user";
  TEditFieldInfo& first = form.AddField();
  first.Name = "Login";
  form.AddField().Name = "login";
  EXPECT_EQ(form.FindFieldByName("LOGIN"), &first);
  EXPECT_EQ(form.FindFieldByName("passwort"), nullptr);
  form.Clear();
  EXPECT_EQ(form.Count(), 0);
  EXPECT_EQ(form.FindFieldByName("login"), nullptr);
}

TEST(FormDataTest, DataThatEndsEarlyAtAnyPointFails) {
  TFormData form;
  FillSample(form);
  const std::string bytes = form.SaveToString();
  for (size_t length = 0; length < bytes.size(); ++length) {
    TFormData back;
    EXPECT_THROW(back.LoadFromString(std::string_view(bytes).substr(0, length)), Exception)
        << length;
  }
}

TEST(FormDataTest, NegativeLengthsAndCountsReadAsEmptyAndAnImpossibleCountFailsAtOnce) {
  const std::string zero(1, '\0');
  // Everything after the address: window, flag, rectangle, three empty texts, flag, two numbers.
  const std::string rest = Le32(0) + zero + std::string(16, '\0') + Le32(0) + Le32(0) + Le32(0) +
                           zero + Le32(0) + Le32(0);
  const std::string negative_url = Le32(0xFFFFFFFF) + rest;
  TFormData form;
  form.LoadFromString(negative_url + Le32(0x80000000));  // a negative count: no inputs
  EXPECT_EQ(form.Url, "");
  EXPECT_EQ(form.Count(), 0);
  // A count of two billion inputs in a few bytes is refused before any is made.
  EXPECT_THROW(form.LoadFromString(negative_url + Le32(0x7FFFFFFF) + std::string(100, '\0')),
               Exception);
  // A text that states more bytes than follow.
  EXPECT_THROW(form.LoadFromString(Le32(5000) + "abc"), Exception);
}

}  // namespace
}  // namespace pelorin
