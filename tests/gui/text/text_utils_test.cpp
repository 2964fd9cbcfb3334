// Lists of names, host names and sizes as text.
#include "gui/text/text_utils.h"

#include <gtest/gtest.h>

#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class TextUtilsTest : public GuiTest {};

TEST_F(TextUtilsTest, IsInListTrimsIgnoresCaseAndStopsAtAnEmptyEntry) {
  EXPECT_TRUE(IsInList("a ; b ;c", "B", ";"));
  EXPECT_TRUE(IsInList("a ; b ;c", "c", ";"));
  EXPECT_FALSE(IsInList("a;;b", "b", ";"));
  EXPECT_FALSE(IsInList("", "a", ";"));
  EXPECT_TRUE(IsInList("one,two;three", "three", ",;"));
  EXPECT_FALSE(IsInList("alpha;beta", "alp", ";"));
}

// Public suffixes, addresses, ports and user information stay; a leading "www" (in exact case)
// or a numbered first label and a trailing dot go.
TEST_F(TextUtilsTest, NormalizeHostNameDropsOnlyWhatDnsNamesAllow) {
  struct Case {
    const char* host;
    const char* expected;
  };
  const Case cases[] = {
      {"www.example.com", "example.com"},
      {"mail.example.com", "mail.example.com"},
      {"example.com", "example.com"},
      {"www.example", "www.example"},
      {"web1.example.com", "example.com"},
      {".example.co.uk", "example.co.uk"},
      {"WWW.example.com", "WWW.example.com"},  // "www" in exact case only
      // IP literals are compared whole: one address never stands for another.
      {"192.168.0.5", "192.168.0.5"},
      {"10.168.0.5", "10.168.0.5"},
      {"10.0.5", "10.0.5"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"2001:db8::1", "2001:db8::1"},
      // What would remain is a public suffix: the name stays whole.
      {"mybank1.co.uk", "mybank1.co.uk"},
      {"evil2.co.uk", "evil2.co.uk"},
      {"www.co.uk", "www.co.uk"},
      {"shop1.github.io", "shop1.github.io"},
      {"www1.localhost", "www1.localhost"},
      {"www.mybank.co.uk", "mybank.co.uk"},
      {"www2.site.com", "site.com"},
      // A trailing dot goes; the port and user information stay.
      {"www.example.com.", "example.com"},
      {"example.com.", "example.com"},
      {"www.example.com:8080", "example.com:8080"},
      {"user@www.example.com", "user@example.com"},
      // Addresses are never changed, whatever they carry.
      {"192.168.0.1:8080", "192.168.0.1:8080"},
      {"[2001:db8::1]:8080", "[2001:db8::1]:8080"},
      {"1.2.3.0x10", "1.2.3.0x10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeHostName(c.host), c.expected) << c.host;
    EXPECT_TRUE(NormalizedHostEquals(c.host, c.expected)) << c.host;
  }
  EXPECT_NE(NormalizeHostName("192.168.0.5"), NormalizeHostName("10.168.0.5"));
  EXPECT_FALSE(NormalizedHostEquals("mybank1.co.uk", "co.uk"));
  EXPECT_FALSE(NormalizedHostEquals("www.example.com", "www.example.com"));
  EXPECT_FALSE(NormalizedHostEquals("www.example.com:8080", "example.com"));

  for (const char* address :
       {"192.168.0.1:8080", "[2001:db8::1]:443", "[::1]", "2001:db8::1", "10.0.5", "127.0.0.1"}) {
    EXPECT_TRUE(IsIpAddressLiteral(address)) << address;
  }
  for (const char* name : {"example.com", "example.com:8080", "localhost", "[example]", ""}) {
    EXPECT_FALSE(IsIpAddressLiteral(name)) << name;
  }
}

TEST_F(TextUtilsTest, SizeToTextPicksTheUnit) {
  EXPECT_EQ(SizeToText(0), "0 bytes");
  EXPECT_EQ(SizeToText(1023), "1023 bytes");
  EXPECT_EQ(SizeToText(1024), "1.00 KB");
  EXPECT_EQ(SizeToText(1536), "1.50 KB");
  EXPECT_EQ(SizeToText(1048575), "1024.00 KB");
  EXPECT_EQ(SizeToText(3 * 1048576), "3.00 MB");
  EXPECT_EQ(SizeToText(-5), "-5 bytes");
}

}  // namespace
}  // namespace pelorin
