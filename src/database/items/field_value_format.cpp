/*
 * Turns doubles, dates and integers into text and back, using separators and a date order held in
 * one process-wide settings object. That object is filled from the environment's locale when it is
 * first asked for, unless a caller has set it before. The date and time readers share a cursor
 * style: each helper moves `pos` past what it accepted, and TryStrToDateTime demands that the
 * whole text is used up. The throwing readers wrap the Try ones, which write their result only on
 * success. FloatToExactStr depends on both directions, since it formats a number and reads it back
 * to test the text.
 */
#include "database/items/field_value_format.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace pelorin {

namespace {

// First and last day numbers of the years 1 and 9999.
constexpr double kMinDateTime = -693593.0;
// An exclusive bound: DateTimeToStr tests with `<`, so the last day number it shows as a date is
// 2958465.
constexpr double kMaxDateTime = 2958466.0;

// Holds the one settings object behind UserFormatSettings and SetUserFormatSettings. Empty means
// that nobody has asked for or set the settings yet.
std::optional<TFormatSettings>& CurrentSettings() {
  static std::optional<TFormatSettings> settings;
  return settings;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's text without copying it. Only spaces and tabs go; a line break
// at either end stays and makes the readers fail.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `maxDigits` decimal digits at `pos`; false when there is none.
bool ReadNumber(std::string_view text, size_t& pos, int& value, int& digits, int maxDigits = 9) {
  // Digits beyond `maxDigits` stay unread at `pos`, so the caller sees them as leftover text. The
  // limit also prevents overflow: nine digits give at most 999999999, which fits an int. `digits`
  // counts leading zeros too, which ExpandYear and the milliseconds in ParseTime rely on.
  value = 0;
  digits = 0;
  while (pos < text.size() && IsDigit(text[pos]) && digits < maxDigits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

int CurrentYear() { return DecodeDateTime(Now()).year; }

// Two-digit years lie within 50 years of the current year.
int ExpandYear(int year, int digits) {
  // The count of typed digits decides, not the value: "0024" stays the year 24, while "24" is
  // expanded.
  if (digits > 2) return year;
  const int now = CurrentYear();
  // Starts in the current century and moves by one century if needed, giving a year from now - 49
  // to now + 50. With 2024 as the current year, 74 gives 2074, but 75 gives 2075, which is over
  // the limit and becomes 1975. With 2060, 5 gives 2005 and then 2105.
  int full = now / 100 * 100 + year;
  if (full > now + 50) full -= 100;
  if (full <= now - 50) full += 100;
  return full;
}

// Reads three numbers with the date separator directly between them, then assigns them by the
// locale's order. On failure `pos` may already have moved, so the caller passes a cursor it can
// throw away.
bool ParseDate(std::string_view text, size_t& pos, const TFormatSettings& fs, int& y, int& m,
               int& d) {
  int parts[3];
  int digits[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != fs.DateSeparator) return false;
      ++pos;
    }
    // Four digits at most, so a time written right after a four-digit year is not swallowed by it.
    if (!ReadNumber(text, pos, parts[i], digits[i], 4)) return false;
  }
  switch (fs.DateOrder) {
    case TFormatSettings::TDateOrder::DMY:
      d = parts[0], m = parts[1], y = ExpandYear(parts[2], digits[2]);
      break;
    case TFormatSettings::TDateOrder::MDY:
      m = parts[0], d = parts[1], y = ExpandYear(parts[2], digits[2]);
      break;
    case TFormatSettings::TDateOrder::YMD:
      y = ExpandYear(parts[0], digits[0]), m = parts[1], d = parts[2];
      break;
  }
  return IsValidDate(y, m, d);
}

// Only the text is raised to upper case, so `word` must be given in capitals. `pos` must not lie
// beyond the end of the text, or the unsigned subtraction would wrap.
bool MatchesWord(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

// Minutes, seconds and fraction are each optional, but a separator must be followed by digits. An
// hour alone is enough: "7" reads as 07:00.
bool ParseTime(std::string_view text, size_t& pos, const TFormatSettings& fs, int& h, int& n,
               int& s, int& ms) {
  int digits = 0;
  h = n = s = ms = 0;
  if (!ReadNumber(text, pos, h, digits, 2)) return false;
  if (pos < text.size() && text[pos] == fs.TimeSeparator) {
    ++pos;
    if (!ReadNumber(text, pos, n, digits, 2)) return false;
    if (pos < text.size() && text[pos] == fs.TimeSeparator) {
      ++pos;
      if (!ReadNumber(text, pos, s, digits, 2)) return false;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == fs.DecimalSeparator)) {
        ++pos;
        // The fraction is scaled by the number of digits typed: "5" has one digit and is
        // multiplied by ten twice, giving 500 ms, while "05" gives 50. A fourth digit is left
        // unread, and TryStrToDateTime then rejects the text.
        int frac = 0;
        if (!ReadNumber(text, pos, frac, digits, 3)) return false;
        while (digits++ < 3) frac *= 10;
        ms = frac;
      }
    }
  }
  SkipBlanks(text, pos);
  if (MatchesWord(text, pos, "AM") || MatchesWord(text, pos, "PM")) {
    const bool pm = MatchesWord(text, pos, "PM");
    // With AM or PM the hour must be on the 12-hour clock. Taking it modulo 12 first makes 12 AM
    // hour 0 and 12 PM hour 12; 3 PM becomes 15.
    if (h < 1 || h > 12) return false;
    h = h % 12 + (pm ? 12 : 0);
    pos += 2;
  }
  // Checked after the AM/PM step, so that the converted hour is the one tested.
  return h <= 23 && n <= 59 && s <= 59;
}

void Append2(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

TFormatSettings TFormatSettings::FromEnvironment() {
  TFormatSettings fs;
  // A separate locale object is read, so the process's own locale stays as it is.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return fs;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // The separator is a single char, so a radix text of several bytes is ignored and "." stays.
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') fs.DecimalSeparator = radix[0];
  // The date format is a strftime pattern such as "%m/%d/%y" or "%d.%m.%Y".
  const char* format = nl_langinfo_l(D_FMT, loc);
  if (format != nullptr) {
    // Collects the order of the date parts as letters: "%d.%m.%Y" gives "DMY" with "." as
    // separator. Other conversions add nothing.
    std::string order;
    char separator = 0;
    for (const char* p = format; *p != '\0'; ++p) {
      if (*p == '%' && p[1] != '\0') {
        ++p;
        switch (*p) {
          case 'd':
          case 'e':
            order.push_back('D');
            break;
          case 'm':
            order.push_back('M');
            break;
          case 'y':
          case 'Y':
            order.push_back('Y');
            break;
          case 'D':  // %m/%d/%y
            // This conversion stands for a whole date, so it replaces whatever was collected
            // before it.
            order = "MDY";
            separator = '/';
            break;
          case 'F':  // %Y-%m-%d
            order = "YMD";
            separator = '-';
            break;
          default:
            break;
        }
      } else if (separator == 0 && !order.empty() && *p != ' ') {
        // The first literal character after a date part that is not a space becomes the separator;
        // later ones are ignored.
        separator = *p;
      }
    }
    if (order == "DMY") fs.DateOrder = TDateOrder::DMY;
    if (order == "MDY") fs.DateOrder = TDateOrder::MDY;
    if (order == "YMD") fs.DateOrder = TDateOrder::YMD;
    // The separator is taken only when exactly three parts were found and it differs from the
    // decimal separator; otherwise the default stays.
    if (order.size() == 3 && separator != 0 && separator != fs.DecimalSeparator) {
      fs.DateSeparator = separator;
    }
  }
  // The strings from nl_langinfo_l belong to the locale object, so it is released only after the
  // last use of them.
  freelocale(loc);
  return fs;
}

// The reference stays valid after SetUserFormatSettings, which assigns into the same object, so a
// holder then sees the new values.
const TFormatSettings& UserFormatSettings() {
  auto& settings = CurrentSettings();
  if (!settings) settings = TFormatSettings::FromEnvironment();
  return *settings;
}

void SetUserFormatSettings(const TFormatSettings& settings) { CurrentSettings() = settings; }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  // Written as a negated range test so that NaN, for which both comparisons are false, also takes
  // this branch.
  if (!(value >= kMinDateTime && value < kMaxDateTime)) {
    // Not a date any calendar shows (damaged bytes): the number itself.
    return FloatToStr(value, fs);
  }
  const DateTimeParts p = DecodeDateTime(value);
  std::string out;
  const std::string year = std::to_string(p.year);
  // Padding to four digits keeps early years readable: year 987 becomes "0987", which ExpandYear
  // leaves alone.
  const std::string year4 = std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year;
  auto sep = [&] { out.push_back(fs.DateSeparator); };
  switch (fs.DateOrder) {
    case TFormatSettings::TDateOrder::DMY:
      Append2(out, p.day), sep(), Append2(out, p.month), sep(), out += year4;
      break;
    case TFormatSettings::TDateOrder::MDY:
      Append2(out, p.month), sep(), Append2(out, p.day), sep(), out += year4;
      break;
    case TFormatSettings::TDateOrder::YMD:
      out += year4, sep(), Append2(out, p.month), sep(), Append2(out, p.day);
      break;
  }
  // Milliseconds count as a time of day but are not printed, so a value only 5 ms past midnight
  // shows "00:00:00".
  if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0) {
    out.push_back(' ');
    Append2(out, p.hour);
    out.push_back(fs.TimeSeparator);
    Append2(out, p.minute);
    out.push_back(fs.TimeSeparator);
    Append2(out, p.second);
  }
  return out;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  size_t pos = 0;
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  bool haveDate = false;
  {
    // The date is tried with its own cursor. If it fails, `pos` is still 0 and the text is read
    // again from the start as a time.
    size_t probe = 0;
    if (ParseDate(text, probe, fs, y, m, d)) {
      haveDate = true;
      pos = probe;
    }
  }
  bool haveTime = false;
  if (haveDate) {
    SkipBlanks(text, pos);
    if (pos < text.size()) {
      if (!ParseTime(text, pos, fs, h, n, s, ms)) return false;
      haveTime = true;
    }
  } else {
    if (!ParseTime(text, pos, fs, h, n, s, ms)) return false;
    haveTime = true;
  }
  SkipBlanks(text, pos);
  // Rejects leftovers such as a fourth fraction digit or a word after the time.
  if (pos != text.size()) return false;
  if (!haveDate) {
    // A time alone becomes a fraction of a day with no day number: "12:00" is 43,200,000 ms
    // divided by kMsPerDay. `60LL` makes the sum 64-bit.
    value = static_cast<double>(((h * 60LL + n) * 60 + s) * 1000 + ms) / kMsPerDay;
    return true;
  }
  (void)haveTime;
  return TryEncodeDateTime({y, m, d, h, n, s, ms}, value);
}

// TPwdField::SetAsText calls this before it writes, so a text that raises leaves the stored value
// unchanged.
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value, fs)) throw EConvertError(kInvalidDateTimeText);
  return value;
}

namespace {

// The text of a finite value with up to `digits` significant digits, in the form FloatToStr
// describes.
std::string FormatFloat(double value, char decimalSeparator, int digits) {
  // Ample for a sign, 17 digits, a point, leading zeros and an exponent, so the result of to_chars
  // is used without testing for a full buffer.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, digits);
  std::string raw(buffer, result.ptr);
  // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7".
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == 'e') {
      out.push_back('E');
      // Drops a plus sign and leading zeros of the exponent, but always keeps its last digit.
      size_t j = i + 1;
      if (j < raw.size() && (raw[j] == '+' || raw[j] == '-')) {
        if (raw[j] == '-') out.push_back('-');
        ++j;
      }
      while (j + 1 < raw.size() && raw[j] == '0') ++j;
      out.append(raw, j, std::string::npos);
      break;
    }
    out.push_back(c == '.' ? decimalSeparator : c);
  }
  return out;
}

}  // namespace

std::string FloatToStr(double value, char decimalSeparator) {
  // Non-finite values are handled here because FormatFloat expects a finite one.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return FormatFloat(value, decimalSeparator, 15);
}

std::string FloatToExactStr(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return FloatToStr(value, decimalSeparator);
  // 17 significant digits always read back the same double; fewer do for most values, and
  // then the text is the displayed one.
  for (int digits = 15; digits < 17; ++digits) {
    // For 0.1 + 0.2, both 15 and 16 digits give "0.3", which reads back as a different double, so
    // the text with 17 digits is returned after the loop.
    std::string text = FormatFloat(value, decimalSeparator, digits);
    double back = 0;
    if (TryStrToFloat(text, back, decimalSeparator) && back == value) return text;
  }
  return FormatFloat(value, decimalSeparator, 17);
}

std::string FloatToExactStr(double value, const TFormatSettings& fs) {
  return FloatToExactStr(value, fs.DecimalSeparator);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
  return FloatToStr(value, fs.DecimalSeparator);
}

// Builds a copy in `normal` with "." as the point and lets from_chars convert it, which ignores
// the locale. `value` is written only at the end.
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator) {
  text = TrimBlanks(text);
  // Checked by hand first, so that only this form passes, then converted in the C form.
  std::string normal;
  normal.reserve(text.size());
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    // A leading plus is checked but not copied, because from_chars does not accept one.
    if (text[pos] == '-') normal.push_back('-');
    ++pos;
  }
  int digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) normal.push_back(text[pos++]), ++digits;
  if (pos < text.size() && text[pos] == decimalSeparator) {
    normal.push_back('.');
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) normal.push_back(text[pos++]), ++digits;
  }
  // Digits on either side of the separator count together, so "5." and ".5" pass while a lone
  // separator fails. Words such as "INF" fail here too.
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    normal.push_back('e');
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) normal.push_back(text[pos++]);
    int expDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) normal.push_back(text[pos++]), ++expDigits;
    if (expDigits == 0) return false;
  }
  if (pos != text.size()) return false;
  double result = 0;
  const auto parsed = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  // Also fails for numbers outside the range of a double, such as "1e999".
  if (parsed.ec != std::errc() || parsed.ptr != normal.data() + normal.size()) return false;
  value = result;
  return true;
}

double StrToFloat(std::string_view text, char decimalSeparator) {
  double value = 0;
  if (!TryStrToFloat(text, value, decimalSeparator)) throw EConvertError(kInvalidFloatText);
  return value;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  return StrToFloat(text, fs.DecimalSeparator);
}

// Only leading blanks are skipped; one after the number makes the text invalid. The sign comes
// before the prefix, so "-$1F" is -31.
bool TryStrToInt(std::string_view text, int32_t& value) {
  size_t pos = 0;
  SkipBlanks(text, pos);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (text.size() - pos >= 2 && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // A sign or a prefix without digits after it is not a number.
  if (pos >= text.size()) return false;
  uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (digit >= base) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the magnitude within 32 bits before the next multiplication,
    // so the 64-bit sum cannot overflow however long the text is.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (base == 16 && !negative) {
    // Hexadecimal texts name the 32 bits ("$FFFFFFFF" is -1).
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return true;
  }
  if (negative) {
    // The negative side reaches one further than the positive: "-2147483648" is accepted,
    // "2147483648" is not. Negating in 64 bits makes that lowest value possible.
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(kInvalidIntegerText);
  return value;
}

// Does not skip blanks, so " 12" gives 0, and neither hexadecimal prefix is known: "0x1F" stops at
// the "x" and gives 0. SetAsText uses it for integer and checkbox fields.
int32_t LenientStrToInt(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int64_t magnitude = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // Holding the magnitude at 2^31 prevents overflow on long texts and still tells the limits
    // apart: negated it is exactly the lowest int32_t, while the positive value is cut to
    // 2147483647 below.
    if (magnitude > 0x80000000LL) magnitude = 0x80000000LL;
    ++pos;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(signedValue);
}

}  // namespace pelorin
