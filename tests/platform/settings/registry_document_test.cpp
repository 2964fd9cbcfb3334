/*
 * Checks a registry tree held in memory: keys with typed values are set, found, listed and
 * deleted, and the whole is written to and read from registry text. Serialize and Parse must be
 * inverses, which the round trip proves with awkward names and contents. Parse answers damage with
 * a warning per skipped line and carries on, while SetValue throws on a key path it cannot hold.
 * The tests touch no files and share no state, so their order does not matter.
 */
#include "platform/settings/registry_document.h"

#include <gtest/gtest.h>

#include "crypto/exception.h"

namespace pelorin {
namespace {

TEST(RegistryDocumentTest, EveryValueSurvivesARoundTrip) {
  RegistryDocument doc;
  // The NUL is appended as a single char because a literal converted to std::string would end at
  // it.
  const std::string odd_text =
      std::string("quote \" back \\ line\r\n tab\t nul ") + '\0' + " \x01 äöü";
  doc.SetValue("Software\\Brevanta\\Pelorin", RegValue::String("Text", odd_text));
  doc.SetValue("Software\\Brevanta\\Pelorin", RegValue::String("", "default"));
  // Above the signed 32-bit range, so a value that passed through a signed integer would show.
  doc.SetValue("Software\\Brevanta\\Pelorin", RegValue::Integer("Count", 0xFFFFFFFE));
  doc.SetValue("Software\\Brevanta\\Pelorin\\Sub Key", RegValue::Binary("Blob", {0, 4, 0xFF}));
  // An empty blob must come back as a binary value, not vanish or change its type.
  doc.SetValue("Software\\Brevanta\\Pelorin\\Sub Key", RegValue::Binary("Empty", {}));
  doc.SetValue("Software\\Brevanta\\Pelorin", RegValue::String("name \"with\" quotes", "v"));
  // A key without values has nothing but its header to keep it in the text.
  doc.CreateKey("Software\\Empty");
  std::vector<std::string> warnings;
  const RegistryDocument back = RegistryDocument::Parse(doc.Serialize(), &warnings);
  // The message is evaluated only when the check fails, and then the vector is not empty.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(*back.FindValue("software\\brevanta\\pelorin", "TEXT"),
            *doc.FindValue("Software\\Brevanta\\Pelorin", "Text"));
  // Compared with the source text itself, since the check above would also pass if both documents
  // had altered it alike.
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin", "Text")->text, odd_text);
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin", "")->text, "default");
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin", "Count")->integer, 0xFFFFFFFEu);
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin\\Sub Key", "Blob")->binary,
            (std::vector<uint8_t>{0, 4, 0xFF}));
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin\\Sub Key", "Empty")->type,
            RegValueType::Binary);
  EXPECT_EQ(back.FindValue("Software\\Brevanta\\Pelorin", "name \"with\" quotes")->text, "v");
  EXPECT_TRUE(back.KeyExists("Software\\Empty"));
  EXPECT_EQ(back.Serialize(), doc.Serialize());
}

TEST(RegistryDocumentTest, ReadsRegeditFilesWithContinuedLines) {
  // The backslash at the end joins the next line, whose indent is dropped, giving the bytes 1 to
  // 4. "@" names the default value, found under the empty name.
  const std::string text =
      "REGEDIT4\r\n\r\n[HKEY_IGNORED_PREFIX_IS_A_KEY\\A]\r\n"
      "\"Contexts\"=hex:01,02,\\\r\n  03,04\r\n"
      "@=\"def\"\r\n";
  const RegistryDocument doc = RegistryDocument::Parse(text);
  EXPECT_EQ(doc.FindValue("HKEY_IGNORED_PREFIX_IS_A_KEY\\A", "Contexts")->binary,
            (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(doc.FindValue("HKEY_IGNORED_PREFIX_IS_A_KEY\\A", "")->text, "def");
}

TEST(RegistryDocumentTest, KeysImpliedListedAndDeleted) {
  RegistryDocument doc;
  doc.SetValue("A\\B\\C", RegValue::Integer("v", 1));
  // "A\B C" begins with the text "A\B" but is its sibling, and in byte order it falls between
  // "A\B" and "A\B\C". Listing and deleting must therefore compare whole path parts.
  doc.SetValue("A\\B C", RegValue::Integer("v", 1));
  doc.SetValue("a\\b\\D", RegValue::Integer("v", 1));
  EXPECT_TRUE(doc.KeyExists("A"));
  EXPECT_TRUE(doc.KeyExists("\\a\\b\\"));
  EXPECT_FALSE(doc.KeyExists("A\\Bx"));
  // The third key was set as "a\b\D" but joins the existing branch, which keeps its first
  // spelling.
  EXPECT_EQ(doc.SubkeyNames("A"), (std::vector<std::string>{"B", "B C"}));
  EXPECT_EQ(doc.SubkeyNames("A\\B"), (std::vector<std::string>{"C", "D"}));
  // The empty path lists the top level, although no value can be set there.
  EXPECT_EQ(doc.SubkeyNames(""), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(doc.DeleteKey("a\\B"));
  EXPECT_FALSE(doc.KeyExists("A\\B\\C"));
  EXPECT_TRUE(doc.KeyExists("A\\B C"));
  EXPECT_TRUE(doc.DeleteValue("A\\B C", "V"));
  EXPECT_FALSE(doc.DeleteValue("A\\B C", "V"));
  // A line break would split the key's header line in the text.
  EXPECT_THROW(doc.SetValue("A\nB", RegValue::Integer("v", 1)), Exception);
  EXPECT_THROW(doc.SetValue("", RegValue::Integer("v", 1)), Exception);
}

TEST(RegistryDocumentTest, DamagedLinesAreSkippedWithAMessage) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"\"v\"=dword:123456789", "1 to 8 hexadecimal digits"},
      {"\"v\"=dword:", "1 to 8 hexadecimal digits"},
      {"\"v\"=hex:0g", "hexadecimal bytes"},
      {"\"v\"=hex:01;02", "hexadecimal bytes"},
      {"\"v\"=\"unterminated", "not properly quoted"},
      {"\"v\"=\"bad escape \\q\"", "not properly quoted"},
      {"\"v\"=hex(2):41,00", "type this program does not store"},
      {"\"v", "value name is not properly quoted"},
      {"\"v\" \"w\"", "has no \"=\""},
      {"garbage", "not a key, a value or a comment"},
      {"[-A]", "key deletions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> warnings;
    // The tested line is always the third, between two sound values that show whether reading goes
    // on after it.
    const RegistryDocument doc = RegistryDocument::Parse(
        std::string("[A]\n\"ok\"=dword:1\n") + c.line + "\n\"after\"=dword:2\n", &warnings);
    const bool header = c.line[0] == '[';  // the values after a skipped header are skipped too
    // A bad header costs two warnings: its own and one for "after", which then belongs to no key.
    ASSERT_EQ(warnings.size(), header ? 2u : 1u);
    EXPECT_NE(warnings[0].find("line 3: "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.message), std::string::npos) << warnings[0];
    EXPECT_FALSE(doc.FindValue("A", "v"));
    EXPECT_EQ(doc.FindValue("A", "ok")->integer, 1u);
    EXPECT_EQ(doc.FindValue("A", "after") != nullptr, !header);
  }
  std::vector<std::string> warnings;
  // The orphan comes before any header. "v" and "V" are the same name, so the second is reported
  // and the value stays 1.
  const RegistryDocument doc =
      RegistryDocument::Parse("\"orphan\"=dword:1\n[A]\n\"v\"=dword:1\n\"V\"=dword:2\n", &warnings);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("belongs to no sound key"), std::string::npos);
  EXPECT_NE(warnings[1].find("first one is used"), std::string::npos);
  EXPECT_EQ(doc.FindValue("A", "v")->integer, 1u);
}

}  // namespace
}  // namespace pelorin
