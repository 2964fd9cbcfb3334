// Dates, times and numbers as the user's locale writes them, and back.
#include <cmath>

#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

TFormatSettings Settings(TFormatSettings::TDateOrder order, char dateSep, char decimal) {
  TFormatSettings fs;
  fs.DateOrder = order;
  fs.DateSeparator = dateSep;
  fs.DecimalSeparator = decimal;
  return fs;
}

TEST(FieldValueFormatTest, DatesRoundTripInEveryDateOrder) {
  using O = TFormatSettings::TDateOrder;
  struct Case {
    TFormatSettings fs;
    const char* text;
  };
  const std::vector<Case> cases = {
      {Settings(O::DMY, '.', ','), "31.12.2024 23:59:59"},
      {Settings(O::MDY, '/', '.'), "12/31/2024 23:59:59"},
      {Settings(O::YMD, '-', '.'), "2024-12-31 23:59:59"},
  };
  const TDateTime value = EncodeDateTime({2024, 12, 31, 23, 59, 59, 0});
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToStr(value, c.fs), c.text);
    TDateTime back = 0;
    ASSERT_TRUE(TryStrToDateTime(c.text, back, c.fs)) << c.text;
    EXPECT_EQ(back, value);
  }
  const TFormatSettings dmy = Settings(O::DMY, '/', '.');
  EXPECT_EQ(DateTimeToStr(EncodeDate(1999, 1, 2), dmy), "02/01/1999");  // midnight: no time
  EXPECT_EQ(DateTimeToStr(0.0, dmy), "30/12/1899");
  // The whole part counts days from 30/12/1899 and the fraction is the time of day, counted
  // forward even for negative values: -1 is the 29th and .25 adds six hours.
  EXPECT_EQ(DateTimeToStr(-1.25, dmy), "29/12/1899 06:00:00");
  // Texts that are no dates, and values no calendar shows.
  for (const char* bad : {"", "31/02/2024", "1/2", "01/01/2024 25:00", "01/01/2024x", "13 PM"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDateTime(bad, v, dmy)) << bad;
  }
  EXPECT_THROW(StrToDateTime("nonsense", dmy), EConvertError);
  // Out of calendar range the number's own text is returned, with no exception.
  EXPECT_EQ(DateTimeToStr(1e300, dmy), "1E300");
  EXPECT_EQ(DateTimeToStr(std::nan(""), dmy), "NAN");
  // A time alone, 12-hour forms, two-digit years.
  TDateTime v = 0;
  ASSERT_TRUE(TryStrToDateTime("12:30 AM", v, dmy));
  EXPECT_DOUBLE_EQ(v, 30.0 / 1440);
  ASSERT_TRUE(TryStrToDateTime(" 5/6/07 1:02:03.5 pm ", v, dmy));
  // Day comes first in this order, so 5/6/07 is 5 June 2007; pm turns 1 into 13 and .5 second is
  // 500 milliseconds.
  EXPECT_EQ(DecodeDateTime(v), (DateTimeParts{2007, 6, 5, 13, 2, 3, 500}));
}

TEST(FieldValueFormatTest, FloatsInTheirShortestText) {
  struct Case {
    double value;
    const char* text;
  };
  // At most 15 significant digits are written. 0.0001 and a number of 15 integer digits still come
  // out in plain notation, while 1e-5 and 1e15 take an exponent.
  const std::vector<Case> cases = {
      {0, "0"},
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {1e-5, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, '.'), c.text);
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(c.text, back, '.')) << c.text;
    // One third loses its digits beyond the fifteenth and reads back about 3E-16 off. The bound is
    // relative, so for 0 it demands an exact match.
    EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-14);
  }
  EXPECT_EQ(FloatToStr(-2.5, ','), "-2,5");
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" +2,5e1 ", v, ','));
  EXPECT_EQ(v, 25.0);
  // The separator is a comma here, so "2.5" is refused, as are a mantissa or an exponent without
  // digits.
  for (const char* bad : {"", "2.5", "1,2,3", "e5", "1e", "--1", "1 000", "inf"}) {
    EXPECT_FALSE(TryStrToFloat(bad, v, ',')) << bad;
  }
}

TEST(FieldValueFormatTest, IntegersStrictAndLenient) {
  struct Strict {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Leading blanks pass and trailing ones do not. Hex digits fill the 32 bits directly, so
  // $FFFFFFFF is -1, whereas decimal 2147483648, one above the largest value, is refused.
  const std::vector<Strict> strict = {
      {"42", true, 42},
      {"  -42", true, -42},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"12 ", false, 0},
      {"", false, 0},
      {"1.0", false, 0},
      {"$", false, 0},
      {"0x1G", false, 0},
  };
  for (const Strict& c : strict) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  struct Lenient {
    const char* text;
    int32_t value;
  };
  // Reads a sign and the digits up to the first other character, giving 0 when there are none; a
  // leading blank already stops it. Values too large are held at the int32 limits.
  const std::vector<Lenient> lenient = {
      {"12abc", 12},
      {"-3", -3},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {" 5", 0},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const Lenient& c : lenient) EXPECT_EQ(LenientStrToInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace pelorin
