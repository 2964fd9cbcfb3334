/*
 * Translates between Windows locale ids, POSIX locale names and the abbreviations that serve as
 * language pack extensions, by way of one table. UserDefaultLCID reads the environment and passes
 * the name to LcidFromLocaleName; LanguageExtFromLCID turns an id into an extension. An unknown
 * name falls back to US English, whereas an unknown id gives an empty string, which callers have
 * to expect.
 */
#include "gui/languages/locale_ids.h"

#include <cstdlib>

#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The low 10 bits of `lcid` are the language, the bits above them the sublanguage: 0x0807 is
// language 7, sublanguage 2.
struct LocaleEntry {
  uint32_t lcid;
  const char* abbreviation;
  const char* posix;
};

// Entries with sublanguage 1 are the default country of their language.
constexpr LocaleEntry kLocales[] = {
    {0x0401, "ARA", "ar_SA"},       {0x0402, "BGR", "bg_BG"},
    {0x0403, "CAT", "ca_ES"},       {0x0404, "CHT", "zh_TW"},
    {0x0405, "CSY", "cs_CZ"},       {0x0406, "DAN", "da_DK"},
    {0x0407, "DEU", "de_DE"},       {0x0408, "ELL", "el_GR"},
    {0x0409, "ENU", "en_US"},       {0x040A, "ESP", "es_ES@traditional"},
    {0x040B, "FIN", "fi_FI"},       {0x040C, "FRA", "fr_FR"},
    {0x040D, "HEB", "he_IL"},       {0x040E, "HUN", "hu_HU"},
    {0x040F, "ISL", "is_IS"},       {0x0410, "ITA", "it_IT"},
    {0x0411, "JPN", "ja_JP"},       {0x0412, "KOR", "ko_KR"},
    {0x0413, "NLD", "nl_NL"},       {0x0414, "NOR", "nb_NO"},
    {0x0415, "PLK", "pl_PL"},       {0x0416, "PTB", "pt_BR"},
    {0x0418, "ROM", "ro_RO"},       {0x0419, "RUS", "ru_RU"},
    {0x041A, "HRV", "hr_HR"},       {0x041B, "SKY", "sk_SK"},
    {0x041C, "SQI", "sq_AL"},       {0x041D, "SVE", "sv_SE"},
    {0x041E, "THA", "th_TH"},       {0x041F, "TRK", "tr_TR"},
    {0x0421, "IND", "id_ID"},       {0x0422, "UKR", "uk_UA"},
    {0x0423, "BEL", "be_BY"},       {0x0424, "SLV", "sl_SI"},
    {0x0425, "ETI", "et_EE"},       {0x0426, "LVI", "lv_LV"},
    {0x0427, "LTH", "lt_LT"},       {0x042A, "VIT", "vi_VN"},
    {0x042D, "EUQ", "eu_ES"},       {0x042F, "MKI", "mk_MK"},
    {0x0436, "AFK", "af_ZA"},       {0x0437, "KAT", "ka_GE"},
    {0x0439, "HIN", "hi_IN"},       {0x0804, "CHS", "zh_CN"},
    {0x0807, "DES", "de_CH"},       {0x0809, "ENG", "en_GB"},
    {0x080A, "ESM", "es_MX"},       {0x080C, "FRB", "fr_BE"},
    {0x0810, "ITS", "it_CH"},       {0x0813, "NLB", "nl_BE"},
    {0x0814, "NON", "nn_NO"},       {0x0816, "PTG", "pt_PT"},
    {0x081A, "SRL", "sr_RS@latin"}, {0x0C04, "ZHH", "zh_HK"},
    {0x0C07, "DEA", "de_AT"},       {0x0C09, "ENA", "en_AU"},
    {0x0C0A, "ESN", "es_ES"},       {0x0C0C, "FRC", "fr_CA"},
    {0x0C1A, "SRB", "sr_RS"},       {0x1009, "ENC", "en_CA"},
    {0x100C, "FRS", "fr_CH"},       {0x1409, "ENZ", "en_NZ"},
};

constexpr uint32_t kEnglishUnitedStates = 0x0409;

const LocaleEntry* FindLcid(uint32_t lcid) {
  for (const LocaleEntry& e : kLocales) {
    if (e.lcid == lcid) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace

std::string LanguageExtFromLCID(uint32_t lcid) {
  if (lcid == (lcid & 0xFF)) {
    // A language without a country: its default country's abbreviation, first two letters.
    const LocaleEntry* e = FindLcid(0x0400 | lcid);
    // 9 finds 0x0409, "ENU", and gives "EN".
    return e != nullptr ? std::string(e->abbreviation, 2) : std::string();
  }
  // Only the low 16 bits are looked up: 0x00010407 is found as 0x0407.
  const LocaleEntry* e = FindLcid(lcid & 0xFFFF);
  return e != nullptr ? std::string(e->abbreviation) : std::string();
}

uint32_t LcidFromLocaleName(std::string_view name) {
  // "de_DE.UTF-8@euro": the encoding goes; a modifier other than "latin" too.
  std::string base(name.substr(0, name.find('.')));
  std::string modifier;
  if (const size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = std::string(name.substr(at));
    // Needed for names without an encoding, such as "de_DE@euro"; with one before the modifier,
    // the cut at the dot has already removed both.
    base = base.substr(0, std::min(base.size(), base.find('@')));
  }
  if (base.empty() || base == "C" || base == "POSIX") {
    return kEnglishUnitedStates;
  }
  // "sr_RS@latin" finds 0x081A and "sr_RS" 0x0C1A. The table's "es_ES@traditional" cannot match
  // here, so "es_ES" gives 0x0C0A.
  const std::string wanted = modifier == "@latin" ? base + modifier : base;
  for (const LocaleEntry& e : kLocales) {
    if (SameText(e.posix, wanted)) {
      return e.lcid;
    }
  }
  // A language alone, or a country we do not list: the language's default country.
  const std::string language = base.substr(0, base.find('_'));
  for (const LocaleEntry& e : kLocales) {
    const std::string_view posix = e.posix;
    // "de_LU" is not listed and gives 0x0407. A language with no sublanguage 1 entry, such as "sr"
    // alone, ends in US English.
    if (((e.lcid >> 10) == 1) && SameText(posix.substr(0, posix.find('_')), language)) {
      return e.lcid;
    }
  }
  return kEnglishUnitedStates;
}

uint32_t UserDefaultLCID() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides, even if its name is unknown: LC_ALL=C
    // gives US English whatever LANG says.
    if (value != nullptr && *value != '\0') {
      return LcidFromLocaleName(value);
    }
  }
  return kEnglishUnitedStates;
}

}  // namespace pelorin
