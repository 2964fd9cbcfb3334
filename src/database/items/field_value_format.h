#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/exception.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

// The user's locale as far as field values need it: how dates, times and numbers are written
// and read back. Display texts of values and the texts typed into them use these settings;
// stored default values use "." whatever the locale says.
struct TFormatSettings {
  enum class TDateOrder : uint8_t { DMY, MDY, YMD };

  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  TDateOrder DateOrder = TDateOrder::MDY;

  // Settings read from the environment's locale (LC_ALL / LC_TIME / LC_NUMERIC): the decimal
  // separator and the order and separator of the date parts. A locale that cannot be read
  // gives the defaults above.
  static TFormatSettings FromEnvironment();
};

// The settings in use. They are taken from the environment on first use; the application (and
// tests) may set them explicitly. Main thread only.
const TFormatSettings& UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& settings);

// A text that is not a number or a date in the form asked for. The message never repeats the
// text, which may be a secret.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kInvalidIntegerText = "The text is not a valid integer value.";
inline constexpr const char* kInvalidFloatText = "The text is not a valid floating point value.";
inline constexpr const char* kInvalidDateTimeText = "The text is not a valid date and time.";

// Date and time: the date in the locale's order with four-digit years and two-digit days and
// months ("31/12/2024"), then, unless the time of day is midnight, a blank and "hh:nn:ss".
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = UserFormatSettings());
// Reads a date (three parts in the locale's order, two-digit years within 50 years of now),
// optionally followed by a time (h[:n[:s[.zzz]]], optional AM/PM), or a time alone.
[[nodiscard]] bool TryStrToDateTime(std::string_view text, TDateTime& value,
                                    const TFormatSettings& fs = UserFormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = UserFormatSettings());

// Shortest text of up to 15 significant digits; an exponent only for very large or small
// values ("1E20", "1.5E-7"); the locale's decimal separator.
std::string FloatToStr(double value, const TFormatSettings& fs = UserFormatSettings());
std::string FloatToStr(double value, char decimalSeparator);
// As FloatToStr, but with as many significant digits (up to 17) as the value needs to read
// back as the same double: the text that carries a value whole ("0.30000000000000004" for
// 0.1 + 0.2, which FloatToStr shows as "0.3").
std::string FloatToExactStr(double value, const TFormatSettings& fs = UserFormatSettings());
std::string FloatToExactStr(double value, char decimalSeparator);
// An optional sign, digits with at most one decimal separator, an optional exponent; blanks
// around the number are allowed.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator);
double StrToFloat(std::string_view text, const TFormatSettings& fs = UserFormatSettings());
double StrToFloat(std::string_view text, char decimalSeparator);

// Decimal ("-12") or hexadecimal ("$1F", "0x1F") 32-bit integer, leading blanks allowed.
[[nodiscard]] bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToInt(std::string_view text);
// The lenient reading of typed numbers: an optional sign, then the leading decimal digits;
// anything else ends the number; no digits give 0. Values beyond 32 bits saturate.
int32_t LenientStrToInt(std::string_view text);

}  // namespace pelorin
