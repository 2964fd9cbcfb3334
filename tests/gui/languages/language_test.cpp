// Interface languages: the pack format, the choice at start-up and the texts in use.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/language_manager.h"
#include "gui/languages/locale_ids.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shared_state.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// PELORIN_TEST_DATA is wrapped in std::string before the first +, because two string literals
// cannot be added to each other.
std::string Fixture(const std::string& name) {
  return GuiTest::ReadFile(std::string(PELORIN_TEST_DATA) + "/gui/" + name);
}

// A pack with four texts for the tests to change. Its value defaults to the one of the built-in
// language, which lets the start-up choice accept it; a pack with a different value is passed over
// without a message, as the other_build.lng fixture shows.
LanguagePack GermanPack(uint32_t value = kBuiltInLanguageValue) {
  LanguagePack pack;
  pack.record.magic = kLibraryRecordMagic;
  pack.record.value = value;
  pack.record.lang_id = 7;
  pack.record.name = "Deutsch";
  pack.record.wide_name = u"Deutsch";
  // The keys are the English texts themselves, so a lookup that finds no entry can hand back its
  // own key.
  pack.strings = {
      {"Cancel", "Abbrechen"}, {"Yes", "Ja"}, {"No", "Nein"}, {"Confirmation", "Bestätigung"}};
  return pack;
}

// The leading :: is needed: inside pelorin, plain "testing" finds pelorin::testing, where GuiTest
// lives. These tests parse bytes and need no windows, so GuiTest's set-up is left out.
class LanguageFileTest : public ::testing::Test {};

TEST_F(LanguageFileTest, TheBuiltInRecordsAre44BytesAndReadBack) {
  for (const char* magic : {kExeRecordMagic, kLibraryRecordMagic}) {
    const std::string bytes = BuiltInLanguageRecord(magic);
    ASSERT_EQ(bytes.size(), 44u);
    // The length 4 is passed because the second byte is zero; without it the string would end
    // after \x06.
    EXPECT_EQ(bytes.substr(35, 4), std::string("\x06\x00\xBA\xAB", 4));
    const LanguageRecord r = ParseLanguageRecord(bytes, magic);
    EXPECT_EQ(r.value, 0x361u);
    EXPECT_EQ(r.lang_id, 9);
    EXPECT_EQ(r.name, "English");
    EXPECT_EQ(r.wide_name, u"English");
    EXPECT_EQ(r.extra, 0u);
  }
  // The two kinds of record differ in their magic, and a record is refused when the caller asks
  // for the other kind.
  EXPECT_THROW(ParseLanguageRecord(BuiltInLanguageRecord(kExeRecordMagic), kLibraryRecordMagic),
               ELUInvalidResLibrary);
}

TEST_F(LanguageFileTest, TheBytesAfterTheWideNameDecideAboutExtra) {
  // The full record has 44 bytes and its wide name ends at 35, so 9 bytes follow. The cases below
  // cut that tail to different lengths.
  const std::string full = BuiltInLanguageRecord(kLibraryRecordMagic);
  const size_t wide_end = 35;
  // 4 bytes after the wide name: no Extra; 5 to 7: the read of Extra fails; 8: Extra is read.
  EXPECT_EQ(ParseLanguageRecord(full.substr(0, wide_end + 4), kLibraryRecordMagic).extra, 0u);
  for (size_t after = 5; after <= 7; ++after) {
    try {
      ParseLanguageRecord(full.substr(0, wide_end + after), kLibraryRecordMagic);
      ADD_FAILURE() << after << " bytes were read";
    } catch (const ELUInvalidResLibrary& e) {
      // The text is compared too, so that a failure for some reason other than the short read does
      // not pass.
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
  // 35 + 4 + 4 gives 43 bytes. The last four are little-endian, so 2A 00 00 00 reads as 42.
  std::string with_extra = full.substr(0, wide_end + 4) + std::string("\x2A\x00\x00\x00", 4);
  EXPECT_EQ(ParseLanguageRecord(with_extra, kLibraryRecordMagic).extra, 42u);
  // 20 bytes stop before offset 35, inside the part that has to be there, so this is an error and
  // not a record without Extra.
  EXPECT_THROW(ParseLanguageRecord(full.substr(0, 20), kLibraryRecordMagic), ELUInvalidResLibrary);
}

// The round trip alone would also pass if writer and reader shared the same mistake; the stored
// fixture ties the reader to bytes that this run did not write.
TEST_F(LanguageFileTest, APackReadsBackAndTheFixtureIsOne) {
  const LanguagePack pack = GermanPack();
  const LanguagePack again = ParseLanguagePack(SerializeLanguagePack(pack));
  EXPECT_EQ(again.strings, pack.strings);
  EXPECT_EQ(again.record.lang_id, 7);
  const LanguagePack fixture = ParseLanguagePack(Fixture("pelorin.DEU"));
  EXPECT_EQ(fixture.record.name, "Deutsch");
  EXPECT_EQ(fixture.strings.at("Cancel"), "Abbrechen");
}

TEST_F(LanguageFileTest, DamagedPacksAreRefused) {
  const std::string good = SerializeLanguagePack(GermanPack());
  // The count of texts follows a 12-byte header (the version at 4, the record size at 8) and the
  // record. "Deutsch" is as long as "English", hence 44 bytes again; a name of another length
  // would move this offset.
  const size_t count_at = 12 + 44;
  // Returns a copy of the good pack with four bytes at `at` replaced by v, low byte first: 1000
  // (0x3E8) becomes E8 03 00 00. The pack itself stays intact for the next case.
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) {
      b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The numbers are chosen to catch careless arithmetic. The first key starts at 56 + 4 + 4 = 64,
  // and 64 + 0xFFFFFFF0 wraps round to 48 in 32 bits, which would look like a position inside the
  // data. A count of 0x7FFFFFFF has to end in the pack's own exception, not in a failed
  // allocation.
  const Case cases[] = {
      {"empty", ""},
      {"another format", "MZ\x90\x00" + good.substr(4)},
      {"unknown version", patched(4, 2)},
      {"record size past the end", patched(8, 100000)},
      {"record size over the cap", patched(8, 5000)},
      {"huge text count", patched(count_at, 0x7FFFFFFF)},
      {"count beyond the data", patched(count_at, 1000)},
      {"key size past the end", patched(count_at + 4, 0xFFFFFFF0)},
      {"text size past the end", patched(count_at + 4 + 4 + 2, 60000)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut at the last byte", good.substr(0, good.size() - 1)},
      {"bytes after the end", good + "x"},
      {"invalid UTF-8",
       [&] {
         LanguagePack p = GermanPack();
         // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it. The sizes in this pack are
         // all right, so the text itself has to be checked.
         p.strings["OK"] = "\xC3";
         return SerializeLanguagePack(p);
       }()},
      {"fixture: truncated", Fixture("truncated.lng")},
      {"fixture: huge count", Fixture("huge_count.lng")},
      {"fixture: bad size", Fixture("bad_size.lng")},
      {"fixture: short record", Fixture("short_record.lng")},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(ParseLanguagePack(c.bytes), ELUInvalidResLibrary) << c.what;
  }
}

// An id holds the language in its low ten bits and the region above them: 1033 (0x409) and 2057
// (0x809) are both language 9, yet give ENU and ENG. A bare language id gives two letters, and an
// unknown id gives an empty string.
TEST(LocaleIdsTest, AbbreviationsOfLocales) {
  EXPECT_EQ(LanguageExtFromLCID(1031), "DEU");
  EXPECT_EQ(LanguageExtFromLCID(1033), "ENU");
  EXPECT_EQ(LanguageExtFromLCID(2057), "ENG");
  EXPECT_EQ(LanguageExtFromLCID(9), "EN");
  EXPECT_EQ(LanguageExtFromLCID(7), "DE");
  EXPECT_EQ(LanguageExtFromLCID(0x7777), "");
  EXPECT_EQ(LcidFromLocaleName("de_DE.UTF-8"), 1031u);
  EXPECT_EQ(LcidFromLocaleName("pt_BR"), 0x0416u);
  EXPECT_EQ(LcidFromLocaleName("fr"), 0x040Cu);
  // A region without an entry of its own falls back to the language's main one, here German in
  // Germany.
  EXPECT_EQ(LcidFromLocaleName("de_LU.UTF-8"), 1031u);
  EXPECT_EQ(LcidFromLocaleName("C.UTF-8"), 1033u);
  // 0x081A is Serbian in Latin script, which the @latin modifier asks for.
  EXPECT_EQ(LcidFromLocaleName("sr_RS@latin"), 0x081Au);
}

class LanguageChoiceTest : public GuiTest {
 protected:
  // The base class goes first because program_ is used right after it. The locale variables are
  // cleared so that the language of the machine running the tests cannot choose a pack.
  void SetUp() override {
    GuiTest::SetUp();
    lang_ = program_ + "/Lang";
    ASSERT_EQ(::mkdir(lang_.c_str(), 0700), 0);
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = ::getenv(v);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // unset variable is stored as "", and TearDown unsets it again.
      saved_env_.emplace_back(v, old != nullptr ? old : "");
      ::unsetenv(v);
    }
  }
  void TearDown() override {
    // The chosen language stays in use after ChooseInterfaceLanguage returns, so it is released
    // here, or the next test would start with this one's texts.
    FreeInterfaceLanguage();
    for (const auto& [name, value] : saved_env_) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    GuiTest::TearDown();
  }
  // Replaces the whole settings file, so options of an earlier call are gone. The settings already
  // held are dropped afterwards, so that the next Choose sees the new file.
  void Settings(const std::string& options) {
    WriteFile(program_ + "/pelorin.ini", "[Options]\n" + options);
    FreeAppSettings();
  }
  void Pack(const std::string& file, const LanguagePack& pack) {
    WriteFile(lang_ + "/" + file, SerializeLanguagePack(pack));
  }
  // Runs the start-up choice; the error boxes it shows are collected.
  std::vector<std::string> Choose(int expected_boxes = 0) {
    std::vector<std::string> shown;
    for (int i = 0; i < expected_boxes; ++i) {
      gui::QueueModalAnswer([&shown](gui::Form& f) {
        shown.push_back(f.FindChild("MsgText")->Text());
        f.SetModalResult(IDOK);
      });
    }
    ChooseInterfaceLanguage();
    return shown;
  }
  std::string lang_;
  std::vector<std::pair<std::string, std::string>> saved_env_;
};

TEST_F(LanguageChoiceTest, TheUsersLocaleFindsItsPackElseEnglishStays) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  Choose();
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.LangId, 9u);
  EXPECT_EQ(gui::SharedRunState().ExeLanguageValue, 0x361u);

  // The path from locale to file: de_DE.UTF-8 gives 1031, 1031 gives "DEU", and that is the
  // extension looked for.
  Pack("pelorin.DEU", GermanPack());
  Choose();
  EXPECT_EQ(LoadResString("Cancel"), "Abbrechen");
  EXPECT_EQ(LoadResString("A text the pack does not have"), "A text the pack does not have");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.LangId, 7u);
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.Name, "Deutsch");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.FileName, lang_ + "/pelorin.DEU");

  // The message boxes take their captions from the pack.
  std::string caption;
  gui::QueueModalAnswer([&](gui::Form& f) {
    caption = f.Caption();
    EXPECT_TRUE(gui::ClickButton(f, "Nein"));
  });
  // The button is found by its translated text "Nein", but the result is still IDNO: callers can
  // compare ids whatever the language.
  EXPECT_EQ(CustomMessageBox("Löschen?", 0x124, 0), IDNO);
  EXPECT_EQ(caption, "Bestätigung");
}

TEST_F(LanguageChoiceTest, TheSettingWinsAndItsNameIsTheExtension) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  // LANG alone would lead to this pack, so English under "ENU" shows that a setting without a pack
  // does not fall back to the locale.
  Pack("pelorin.deu", GermanPack());
  // "ENU" is not "EN" (the built-in language's extension), so a pack is looked for; none.
  Settings("Language=ENU\n");
  Choose();
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.FileName, "");
  // The extension matches the file whatever the case of either.
  Settings("Language=Deu\n");
  Choose();
  EXPECT_EQ(LoadResString("Cancel"), "Abbrechen");
  // The built-in language's own extension means the built-in texts.
  Settings("Language=en\n");
  Choose();
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
}

TEST_F(LanguageChoiceTest, TheInstallersLocaleIdIsUsedWhenNoLanguageIsSet) {
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  Pack("pelorin.DEU", GermanPack());
  Settings("InstLanguage=1031\n");
  Choose();
  // LANG names French and there is no French pack, so "Ja" can only come from the installer's id:
  // 1031 gives DEU.
  EXPECT_EQ(LoadResString("Yes"), "Ja");
  // Not a number: the conversion error is shown and the built-in language stays.
  Settings("InstLanguage=German\n");
  const std::vector<std::string> shown = Choose(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "'German' is not a valid integer value");
  EXPECT_EQ(LoadResString("Yes"), "Yes");
}

TEST_F(LanguageChoiceTest, ADamagedPackIsReportedOnlyWhenChosenExplicitly) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  WriteFile(lang_ + "/pelorin.DEU", Fixture("truncated.lng"));
  // Found through the locale: refused silently.
  EXPECT_TRUE(Choose().empty());
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  // Chosen in the settings: refused with a message.
  Settings("Language=DEU\n");
  const std::vector<std::string> shown = Choose(1);
  ASSERT_EQ(shown.size(), 1u);
  // The message names the file first and then the reason, and both parts are checked.
  EXPECT_NE(shown[0].find("Error loading resource file \"" + lang_ + "/pelorin.DEU\""),
            std::string::npos)
      << shown[0];
  EXPECT_NE(shown[0].find("Invalid resource file format"), std::string::npos) << shown[0];
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  // The setting still says DEU, so each damaged file is an explicit choice and brings up one box
  // of its own.
  for (const char* fixture : {"huge_count.lng", "bad_size.lng", "short_record.lng"}) {
    WriteFile(lang_ + "/pelorin.DEU", Fixture(fixture));
    EXPECT_EQ(Choose(1).size(), 1u) << fixture;
    EXPECT_EQ(LoadResString("Cancel"), "Cancel") << fixture;
  }
}

// Unlike a damaged pack, this one stays silent even though the setting names it. The value left in
// use is the built-in 0x361.
TEST_F(LanguageChoiceTest, APackOfAnotherBuildIsSilentlyReplacedByTheBuiltInTexts) {
  Settings("Language=DEU\n");
  WriteFile(lang_ + "/pelorin.DEU", Fixture("other_build.lng"));
  EXPECT_TRUE(Choose().empty());
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.Value, 0x361u);
}

TEST_F(LanguageChoiceTest, TheNativeFileNamesTheBuiltInLanguage) {
  // The built-in texts declared German (language id 7, extension "DE"): the setting "DE" means
  // them, and no pack of that extension is read.
  LanguagePack native = GermanPack();
  // Without texts of its own the native file contributes just its record. Reading pelorin.DE by
  // mistake would show up as "Abbrechen".
  native.strings.clear();
  Pack("pelorin.NTV", native);
  Pack("pelorin.DE", GermanPack());
  Settings("Language=de\n");
  Choose();
  EXPECT_EQ(gui::SharedRunState().LanguageManager->NativeLanguageId(), 7);
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
  EXPECT_EQ(gui::SharedRunState().CurrentLanguage.FileName, "");
  // A damaged native file is reported and the built-in texts stay.
  WriteFile(lang_ + "/pelorin.NTV", "PLNG");
  EXPECT_EQ(Choose(1).size(), 1u);
  // pelorin.DE is still in the folder and the setting still names it, so a damaged native file
  // also keeps that pack from being used.
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
}

TEST_F(LanguageChoiceTest, EnumerationListsTheProgramThenReadablePacksOnly) {
  Pack("pelorin.DEU", GermanPack());
  LanguagePack french = GermanPack();
  french.record.lang_id = 12;
  french.record.name = "Français";
  Pack("pelorin.FRA", french);
  // The .bak, .EXE and .NTV files hold good packs, so it is their extensions that keep them out of
  // the list. The .ITA file is left out for its damaged content and other.ESP for its base name.
  Pack("pelorin.bak", GermanPack());
  Pack("pelorin.EXE", GermanPack());
  Pack("pelorin.NTV", GermanPack());
  WriteFile(lang_ + "/pelorin.ITA", Fixture("short_record.lng"));
  WriteFile(lang_ + "/pelorin.ini", "[Options]\n");
  WriteFile(lang_ + "/other.ESP", SerializeLanguagePack(GermanPack()));
  TKLocUtils utils;
  utils.SetLanguageFolder(lang_);
  TDLLInfoList list;
  ASSERT_TRUE(utils.EnumLanguageDLLs(&list));
  ASSERT_EQ(list.Count(), 3u);
  // The program's own entry comes first and has no file name, which tells it apart from the packs.
  EXPECT_EQ(list.GetItem(0).FileName, "");
  EXPECT_EQ(list.GetItem(0).Name, "English");
  EXPECT_EQ(list.GetItem(1).FileName, lang_ + "/pelorin.DEU");
  EXPECT_EQ(list.GetItem(2).Name, "Français");
  // No list to fill and a folder that does not exist both give false, not an exception.
  EXPECT_FALSE(utils.EnumLanguageDLLs(nullptr));
  utils.SetLanguageFolder(lang_ + "/missing");
  EXPECT_FALSE(utils.EnumLanguageDLLs(&list));
}

TEST_F(LanguageChoiceTest, ALanguageFileIsNeverRunEvenWhenItIsAProgram) {
  // An executable (or a shared library) under a pack's name is just a damaged pack.
  Settings("Language=DEU\n");
  // The literal is split after \x7F because a hex escape takes in all hex digits that follow, and
  // the E of "ELF" is one.
  WriteFile(lang_ + "/pelorin.DEU",
            "\x7F"
            "ELF\x02\x01\x01" +
                std::string(200, '\0'));
  ::chmod((lang_ + "/pelorin.DEU").c_str(), 0700);
  EXPECT_EQ(Choose(1).size(), 1u);
  EXPECT_EQ(LoadResString("Cancel"), "Cancel");
}

}  // namespace
}  // namespace pelorin
