#include "platform/settings/ini_document.h"

#include "crypto/exception.h"
#include "platform/settings/ini_file.h"
#include "platform/support/platform_test_env.h"
#include "platform/system/system_error.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

std::string Fixture(const std::string& name) {
  return PlatformTest::ReadFile(std::string(PELORIN_TEST_DATA) + "/platform/" + name);
}

TEST(IniDocumentTest, ReadsAWindowsFileAsWindowsWould) {
  const IniDocument doc = IniDocument::Parse(Fixture("windows_portable.ini"));
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Options", "UiFont", "Tahoma"},      // first of two "options" sections wins
      {"options", "uiscaling", "125"},      // case and white space do not matter
      {"Options", "Language", "deu"},       // double quotes go
      {"Options", "KeepRunning", "0"},      // single quotes too
      {"Options", "Hidden", std::nullopt},  // only in the second "options" section
      {"DBFolders", "Folder1", "%APP%\\Bases"},
      {"DBFolders", "Folder2", ""},
      {"DBFolders", "Folder3", "E:\\Shared\\Bases\\"},
      {"Sync\\Targets", "Path", "D:\\Bases\\RJV1.dat"},  // "\" in a section name is kept
      {"sync\\targets", "PATH", "D:\\Bases\\RJV1.dat"},
      {"MainWindow", "Left", "10"},  // first of two keys wins
      {"MainWindow", "Top", "30"},
      {"MainWindow", "NoEquals", std::nullopt},
      {"MainWindow", "; a comment", std::nullopt},
      {"Missing", "Left", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(doc.Get(c.section, c.key), c.expected);
  }
  EXPECT_EQ(doc.Sections(),
            (std::vector<std::string>{"OPTIONS", "DBFolders", "Sync\\Targets", "MainWindow"}));
  EXPECT_EQ(doc.Keys("mainwindow"), (std::vector<std::string>{"left", "Top"}));
}

TEST(IniDocumentTest, ChangingAValueKeepsEveryOtherLineAndTheLineEnds) {
  const std::string original = Fixture("windows_portable.ini");
  IniDocument doc = IniDocument::Parse(original);
  EXPECT_EQ(doc.Serialize(), original) << "an unchanged document writes back byte for byte";
  EXPECT_TRUE(doc.Set("options", "UISCALING", "150"));
  EXPECT_FALSE(doc.Set("options", "UISCALING", "150"));
  EXPECT_TRUE(doc.Set("MainWindow", "Width", "640"));
  EXPECT_TRUE(doc.Set("New Section", "Key", "v"));
  std::string expected = original;
  expected.replace(expected.find("  UiScaling = 125  "), 19, "UiScaling=150");
  expected.replace(expected.find("; a comment=not a key\r\n") + 23, 0, "Width=640\r\n");
  expected += "\r\n[New Section]\r\nKey=v\r\n";
  EXPECT_EQ(doc.Serialize(), expected);
}

// The bytes of a text (of the Basic Multilingual Plane) in UTF-16 or UTF-32, little or big
// endian, with or without the byte-order mark.
std::string Wide(std::u32string_view text, size_t width, bool big_endian, bool bom) {
  std::string out;
  auto put = [&](uint32_t c) {
    for (size_t i = 0; i < width; ++i) {
      const size_t shift = 8 * (big_endian ? width - 1 - i : i);
      out.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  };
  if (bom) put(0xFEFF);
  for (const char32_t c : text) put(static_cast<uint32_t>(c));
  return out;
}

// Of an ASCII text.
std::string Wide(std::string_view text, size_t width, bool big_endian, bool bom) {
  return Wide(std::u32string(text.begin(), text.end()), width, big_endian, bom);
}

// Every line keeps its own end: lines the program did not change are written back byte for byte
// (a UTF-16 file among them, whose "\r\0\n\0" splits into lines ending in CR and in LF).
TEST(IniDocumentTest, LinesKeepTheirOwnEnds) {
  struct Case {
    const char* name;
    std::string original;
    std::optional<std::string> key;  // set in section "S" to "9", when given
    std::string expected;
  };
  const std::string utf16 = Wide("[S]\r\nLanguage=deu\r\n", 2, false, false);
  const Case cases[] = {
      {"mixed ends, unchanged", "[S]\r\na=1\nb=2\rc=3", std::nullopt, "[S]\r\na=1\nb=2\rc=3"},
      {"mixed ends, one changed", "[S]\r\na=1\nb=2\rc=3", "a", "[S]\r\na=9\nb=2\rc=3"},
      {"mixed ends, one added", "[S]\r\na=1\nb=2\rc=3", "d", "[S]\r\na=1\nb=2\rc=3\r\nd=9\r\n"},
      {"UTF-16 without a byte-order mark", utf16, std::nullopt, utf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument doc = IniDocument::Parse(c.original);
    if (c.key) {
      EXPECT_TRUE(doc.Set("S", *c.key, "9"));
    }
    EXPECT_EQ(doc.Serialize(), c.expected);
  }
}

TEST(IniDocumentTest, TellsAnEncodingItCannotWrite) {
  const std::string text = "[Options]\r\nLanguage=deu\r\nUiFont=Tahoma\r\n";
  constexpr std::u32string_view kCyrillic =
      U"; Настройки переносной установки, сохранённые пользователем при выходе\r\n"
      U"[Options]\r\nUserName=Иван Петрович Сидоров-Кузнецов\r\nLanguage=rus\r\n";
  constexpr std::u32string_view kChinese =
      U"; 便携式安装的程序设置，由用户在退出时保存的选项和窗口位置\r\n"
      U"[Options]\r\nUserName=张伟明\r\nLanguage=chs\r\n";
  // Nearly all of it in a script without NUL bytes: only the line ends' NULs tell.
  const std::u32string kChineseNotes = U"[Notes]\r\nText=" + std::u32string(400, U'\u4E2D') +
                                       U"\r\nMore=" + std::u32string(400, U'\u6587') + U"\r\n";
  struct Case {
    std::string bytes;
    const char* encoding;
  };
  const Case cases[] = {
      {Wide(text, 2, false, false), "UTF-16"},
      {Wide(text, 2, true, false), "UTF-16"},
      {Wide(text, 2, false, true), "UTF-16"},
      {Wide(text, 2, true, true), "UTF-16"},
      {Wide(text, 4, false, false), "UTF-32"},
      {Wide(text, 4, false, true), "UTF-32"},
      {Wide(text, 4, true, true), "UTF-32"},
      {text, ""},
      {"\xEF\xBB\xBF" + text, ""},
      // Text of other scripts, whose characters have no NUL byte: the ASCII of the file tells.
      {Wide(kCyrillic, 2, false, false), "UTF-16"},
      {Wide(kCyrillic, 2, true, false), "UTF-16"},
      {Wide(kChinese, 2, false, false), "UTF-16"},
      {Wide(kChinese, 2, true, false), "UTF-16"},
      {Wide(kCyrillic, 4, false, false), "UTF-32"},
      {Wide(kChinese, 4, true, false), "UTF-32"},
      {Wide(kChineseNotes, 2, false, false), "UTF-16"},
      {Wide(kChineseNotes, 2, true, false), "UTF-16"},
      // 8-bit text with the NUL bytes of damage: a few in a line, a run of them after a crash.
      {text + "Broken=a" + std::string(3, '\0') + "b\r\n", ""},
      {text + std::string(4096, '\0'), ""},
      {text + std::string(4097, '\0'), ""},
      {Fixture("damaged.ini"), ""},
      {Fixture("windows_portable.ini"), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 8));
    EXPECT_EQ(IniDocument::Parse(c.bytes).ForeignEncoding(), c.encoding);
  }
}

TEST(IniDocumentTest, DamagedFileIsReadAsFarAsItIsSound) {
  std::vector<std::string> warnings;
  const IniDocument doc = IniDocument::Parse(Fixture("damaged.ini"), &warnings);
  EXPECT_EQ(doc.Get("Options", "Good"), "1");
  EXPECT_EQ(doc.Get("Options", "binary"), std::nullopt);
  EXPECT_EQ(doc.Get("Options", "Huge"), std::nullopt);
  EXPECT_EQ(doc.Get("Broken", "Lost"), std::nullopt);
  EXPECT_EQ(doc.Get("Options", "Lost"), std::nullopt) << "keys of a broken section go nowhere";
  EXPECT_EQ(doc.Get("After", "Kept"), "2");
  EXPECT_EQ(doc.Get("After", "Ansi"), "\xe4\xf6\xfc") << "bytes that are not UTF-8 pass unchanged";
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_NE(warnings[0].find("line 3: the line holds binary data"), std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("line 4: the line is longer"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("line 5: the section header has no closing"), std::string::npos);
  EXPECT_NE(warnings[3].find("line 9: the line is not valid UTF-8"), std::string::npos);
}

TEST(IniDocumentTest, WarningsAreBoundedAndOversizedFilesCut) {
  std::string many;
  for (int i = 0; i < 100; ++i) many += std::string("k\0=1\n", 5);
  std::vector<std::string> warnings;
  IniDocument::Parse(many, &warnings);
  EXPECT_EQ(warnings.size(), IniDocument::kMaxWarnings + 1);
  EXPECT_EQ(warnings.back(), "... and 80 more damaged lines");

  std::string big = "[S]\nfirst=1\n" + std::string(IniDocument::kMaxFileSize, ';') + "\nlate=1\n";
  warnings.clear();
  IniDocument doc = IniDocument::Parse(big, &warnings);
  EXPECT_EQ(doc.Get("S", "first"), "1");
  EXPECT_EQ(doc.Get("S", "late"), std::nullopt);
  EXPECT_FALSE(doc.IsComplete());
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings[0].find("only its beginning was read"), std::string::npos);

  std::string lines = "[S]\nfirst=1\n" + std::string(IniDocument::kMaxLines, '\n') + "late=1\n";
  warnings.clear();
  doc = IniDocument::Parse(lines, &warnings);
  EXPECT_EQ(doc.Get("S", "first"), "1");
  EXPECT_EQ(doc.Get("S", "late"), std::nullopt);
  EXPECT_FALSE(doc.IsComplete());
  EXPECT_TRUE(IniDocument::Parse("[S]\nfirst=1\n").IsComplete());
}

TEST(IniDocumentTest, ValuesCannotStartLinesOfTheirOwnAndBadNamesAreRefused) {
  IniDocument doc;
  doc.Set("S", "Name", "first\r\n[Policies]\nDisable=1");
  EXPECT_EQ(doc.Serialize(), "[S]\nName=first  [Policies] Disable=1\n");
  EXPECT_FALSE(IniDocument::Parse(doc.Serialize()).HasSection("Policies"));
  for (const char* key : {"", "a=b", "[x", ";x", " x", "x\n", "x "}) {
    SCOPED_TRACE(key);
    EXPECT_THROW(doc.Set("S", key, "v"), Exception);
  }
  for (const char* section : {"", "a\nb", " S"}) {
    EXPECT_THROW(doc.Set(section, "k", "v"), Exception);
  }
}

TEST(IniDocumentTest, DeleteAndErase) {
  IniDocument doc = IniDocument::Parse("[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
  EXPECT_TRUE(doc.DeleteKey("a", "X"));
  EXPECT_FALSE(doc.DeleteKey("a", "X"));
  EXPECT_EQ(doc.Get("A", "y"), "2");
  EXPECT_TRUE(doc.EraseSection("A"));
  EXPECT_FALSE(doc.HasSection("A")) << "every section of the name goes";
  EXPECT_EQ(doc.Serialize(), "[B]\r\nz=3\r\n");
  EXPECT_TRUE(doc.Set("A", "n", "1"));
  EXPECT_EQ(doc.Get("a", "N"), "1");
}

// The look-ups are kept in an index beside the lines: every change must leave it saying what
// the lines say, for the first-wins rules, the places new lines go and copies of the document.
TEST(IniDocumentTest, ChangesKeepTheFirstWinsRulesAndThePlacesOfNewLines) {
  IniDocument doc =
      IniDocument::Parse("[A]\nk=1\nK=2\nother=3\n\n\n[B]\nb=1\n[bad\nlost=1\n[a]\nk=4\nz=5\n");
  EXPECT_EQ(doc.Get("a", "k"), "1");
  EXPECT_EQ(doc.Keys("A"), (std::vector<std::string>{"k", "other"}));
  // Deleting the first of two keys of a name shows the second; deleting it too shows none (the
  // later section of the name is never read).
  EXPECT_TRUE(doc.DeleteKey("A", "K"));
  EXPECT_EQ(doc.Get("A", "k"), "2");
  EXPECT_EQ(doc.Keys("A"), (std::vector<std::string>{"K", "other"}));
  EXPECT_TRUE(doc.DeleteKey("A", "k"));
  EXPECT_EQ(doc.Get("A", "k"), std::nullopt);
  EXPECT_EQ(doc.Get("A", "z"), std::nullopt);
  // A new key goes after the last line of its section that is not blank; after the last one is
  // deleted, after the line before it.
  EXPECT_TRUE(doc.Set("A", "n1", "x"));
  EXPECT_TRUE(doc.DeleteKey("A", "n1"));
  EXPECT_TRUE(doc.DeleteKey("A", "other"));
  EXPECT_TRUE(doc.Set("A", "n2", "y"));
  EXPECT_TRUE(doc.Set("B", "c", "2"));  // before the damaged header that ends the section
  EXPECT_EQ(doc.Get("B", "lost"), std::nullopt);
  EXPECT_EQ(doc.Serialize(), "[A]\nn2=y\n\n\n[B]\nb=1\nc=2\n[bad\nlost=1\n[a]\nk=4\nz=5\n");
  // Erasing takes every section of the name; the name can then be set anew, at the end.
  EXPECT_TRUE(doc.EraseSection("a"));
  EXPECT_FALSE(doc.EraseSection("A"));
  EXPECT_TRUE(doc.Set("a", "k", "6"));
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(doc.Serialize(), "[B]\nb=1\nc=2\n[bad\nlost=1\n\n[a]\nk=6\n");
  EXPECT_EQ(doc.Get("b", "C"), "2");
}

TEST(IniDocumentTest, ACopyIsChangedOnItsOwn) {
  const IniDocument original = IniDocument::Parse("[S]\nv=1\n[T]\nw=2\n");
  IniDocument copy = original;
  EXPECT_TRUE(copy.Set("S", "v", "9"));
  EXPECT_TRUE(copy.Set("S", "x", "3"));
  EXPECT_TRUE(copy.EraseSection("T"));
  IniDocument second;
  second = copy;
  EXPECT_TRUE(second.DeleteKey("S", "x"));
  EXPECT_EQ(original.Serialize(), "[S]\nv=1\n[T]\nw=2\n");
  EXPECT_EQ(original.Get("T", "w"), "2");
  EXPECT_EQ(copy.Serialize(), "[S]\nv=9\nx=3\n");
  EXPECT_EQ(copy.Get("S", "x"), "3");
  EXPECT_EQ(second.Serialize(), "[S]\nv=9\n");
  EXPECT_EQ(second.Get("S", "v"), "9");
  IniDocument moved = std::move(second);
  EXPECT_TRUE(moved.Set("S", "y", "4"));
  EXPECT_EQ(moved.Get("s", "Y"), "4");
}

class IniFileTest : public PlatformTest {};

TEST_F(IniFileTest, SeesChangesOfOtherWritersAndKeepsTheFileMode) {
  const std::string path = program_ + "/test.ini";
  WriteFile(path, "[S]\r\nv=1\r\n", 0640);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "v", ""), "1");
  WriteFile(path, "[S]\r\nv=2\r\n", 0640);
  EXPECT_EQ(ini.ReadString("S", "v", ""), "2");
  ini.WriteString("S", "w", "3");
  EXPECT_EQ(ReadFile(path), "[S]\r\nv=2\r\nw=3\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(ini.Warnings().empty());
}

TEST_F(IniFileTest, AFileReadOnlyInPartIsNotWrittenBack) {
  const std::string path = program_ + "/long.ini";
  const std::string content =
      "[S]\nv=1\n" + std::string(IniDocument::kMaxLines, '\n') + "[T]\nw=2\n";
  WriteFile(path, content);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "v", ""), "1");
  EXPECT_FALSE(ini.Warnings().empty());
  EXPECT_THROW(ini.WriteString("S", "v", "2"), SystemError);
  EXPECT_EQ(ReadFile(path), content);
}

// A file in UTF-16 is never rewritten: what is written is kept in memory, where reads see it,
// and the first write leaves one notice for the user.
TEST_F(IniFileTest, AFileInUtf16IsNotRewrittenAndItsWritesAreKeptInMemory) {
  const std::string path = program_ + "/pelorin.ini";
  const std::string content = Wide("[Options]\r\nLanguage=deu\r\n", 2, false, false);
  WriteFile(path, content);
  IniFile ini(path);
  ini.WriteString("Options", "UiFont", "Tahoma");
  EXPECT_EQ(ReadFile(path), content);
  EXPECT_EQ(ini.ReadString("Options", "UiFont", ""), "Tahoma");
  const std::optional<std::string> notice = ini.TakeNotice();
  ASSERT_TRUE(notice.has_value());
  EXPECT_NE(notice->find(path), std::string::npos) << *notice;
  EXPECT_NE(notice->find("UTF-16"), std::string::npos) << *notice;
  EXPECT_EQ(ini.TakeNotice(), std::nullopt) << "told once";

  ini.StartBatch();
  ini.WriteString("Options", "UiFont", "Arial");
  ini.WriteString("Window", "Left", "10");
  ini.CommitBatch();
  ini.DeleteKey("Window", "Left");
  EXPECT_EQ(ReadFile(path), content);
  EXPECT_EQ(ini.ReadString("Options", "UiFont", ""), "Arial");
  EXPECT_FALSE(ini.Read("Window", "Left").has_value());
  EXPECT_EQ(ini.TakeNotice(), std::nullopt);
  EXPECT_EQ(IniFile(path).ReadString("Options", "UiFont", "none"), "none");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedPrivateOnWrite) {
  const std::string path = program_ + "/new.ini";
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "v", "d"), "d");
  EXPECT_TRUE(ini.CanWrite());
  ini.WriteString("S", "v", "1");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ini.ReadString("S", "v", "d"), "1");
}

}  // namespace
}  // namespace pelorin
