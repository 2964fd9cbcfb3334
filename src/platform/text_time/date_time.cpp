/*
 * Converts between calendar fields, TDateTime values, Unix times and Windows file times. Split and
 * Join take a TDateTime apart and put it together as a day number and milliseconds, while
 * DaysFromCivil and CivilFromDays turn day numbers into dates and back. Conversions with system
 * time go through the local time zone, using localtime_r in one direction and mktime in the other.
 * File times reach TDateTime by way of system_clock time points.
 */
#include "platform/text_time/date_time.h"

#include <cmath>

#include "crypto/exception.h"
#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so January and February belong to the year before and the
  // leap day comes last.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1 =
  // 145999 gives year 399; without the corrections it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March as 0, so 10 and 11 are January and February, which the next line
  // puts back into the following calendar year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Splits a TDateTime into a day number and milliseconds of that day.
void Split(TDateTime value, int64_t& day, int64_t& ms) {
  const double whole = std::trunc(value);
  day = static_cast<int64_t>(whole);
  // The absolute value makes the fraction run forward from midnight on negative days too: -1.25
  // gives day -1 and 21600000 ms. Rounding absorbs the small errors of binary fractions.
  ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached midnight of the next day
    ms -= kMsPerDay;
    day += value < 0 ? -1 : 1;
  }
}

// Mirrors Split: on a negative day the fraction is subtracted, so day -1 at 06:00 becomes -1.25.
TDateTime Join(int64_t day, int64_t ms) {
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

// A leap second (tm_sec 60) is held at 59, because the encoder accepts no second above 59 and
// would throw.
TDateTime FromLocalTm(const tm& t, int millisecond) {
  DateTimeParts parts{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour,        t.tm_min,     t.tm_sec > 59 ? 59 : t.tm_sec,
                      millisecond};
  return EncodeDateTime(parts);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // The month must pass this check before it is used as an index into kDays.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// On failure `result` is left untouched, so callers must look at the return value first.
bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& result) {
  if (!IsValidDate(p.year, p.month, p.day)) return false;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999) {
    return false;
  }
  // Moves the Unix day number to the TDateTime origin: 1970-01-01 is 0 + 25569.
  const int64_t day =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) +
      kUnixDateDelta;
  const int64_t ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  result = Join(day, ms);
  return true;
}

TDateTime EncodeDateTime(const DateTimeParts& parts) {
  TDateTime result;
  if (!TryEncodeDateTime(parts, result)) throw Exception("Invalid argument to date encode");
  return result;
}

TDateTime EncodeDate(int year, int month, int day) {
  return EncodeDateTime({year, month, day, 0, 0, 0, 0});
}

// Gives only the fraction of a day, with no date part: 06:00 is 21600000 / 86400000 = 0.25.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw Exception("Invalid argument to time encode");
  }
  return static_cast<double>(((hour * 60LL + minute) * 60 + second) * 1000 + millisecond) /
         kMsPerDay;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  int64_t day, ms;
  Split(value, day, ms);
  DateTimeParts p;
  CivilFromDays(day - kUnixDateDelta, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  // Needs no remainder, since Split leaves less than a day of milliseconds.
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

// Adding 7 between the two remainders keeps the index from being negative: day -7 gives -1, then
// 6, which is Saturday again.
int DayOfWeek(TDateTime value) {
  int64_t day, ms;
  Split(value, day, ms);
  // Day 0 (1899-12-30) was a Saturday (7).
  const int64_t index = ((day + 6) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<int>(index) + 1;
}

TDateTime DateOf(TDateTime value) {
  int64_t day, ms;
  Split(value, day, ms);
  return static_cast<double>(day);
}

TDateTime DateTimeFromTimeT(time_t value) {
  tm local{};
  localtime_r(&value, &local);
  return FromLocalTm(local, 0);
}

time_t DateTimeToTimeT(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // Lets mktime work out whether daylight saving time applies on that date; a fixed 0 would shift
  // summer times by the saving.
  local.tm_isdst = -1;
  return mktime(&local);
}

TDateTime DateTimeFromSystemTime(std::chrono::system_clock::time_point value) {
  using namespace std::chrono;
  const auto ms_total = duration_cast<milliseconds>(value.time_since_epoch()).count();
  int64_t seconds = ms_total / 1000;
  int64_t ms = ms_total % 1000;
  // Rounds the seconds down for times before 1970, so the milliseconds stay in 0..999: -1 ms
  // becomes second -1 and 999 ms.
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  return FromLocalTm(local, static_cast<int>(ms));
}

std::chrono::system_clock::time_point DateTimeToSystemTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  const time_t seconds = DateTimeToTimeT(value);
  // time_t holds whole seconds, so the milliseconds are added back from the decoded parts.
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(p.millisecond);
}

TDateTime Now() { return DateTimeFromSystemTime(AppClock().Now()); }

TDateTime Today() { return DateOf(Now()); }

FileTime FileTimeFromSystemTime(std::chrono::system_clock::time_point value) {
  using namespace std::chrono;
  const int64_t units = duration_cast<nanoseconds>(value.time_since_epoch()).count() / 100;
  return static_cast<FileTime>(units + kFileTimeUnixOffset);
}

std::chrono::system_clock::time_point SystemTimeFromFileTime(FileTime value) {
  using namespace std::chrono;
  const int64_t units = static_cast<int64_t>(value) - kFileTimeUnixOffset;
  return system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(units * 100)));
}

FileTime FileTimeFromTimespec(const timespec& value) {
  // Counts 10000000 units to the second and drops what is below 100 ns: 1 s and 250 ns is 10000002
  // units after the Unix epoch.
  return static_cast<FileTime>(static_cast<int64_t>(value.tv_sec) * 10000000 + value.tv_nsec / 100 +
                               kFileTimeUnixOffset);
}

timespec TimespecFromFileTime(FileTime value) {
  const int64_t units = static_cast<int64_t>(value) - kFileTimeUnixOffset;
  int64_t seconds = units / 10000000;
  int64_t rest = units % 10000000;
  // tv_nsec must not be negative, so times before 1970 borrow a second: -1 unit becomes second -1
  // and 999999900 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

// TDateTime is built from whole milliseconds, so a file time sent through it and back loses its
// finer units.
TDateTime DateTimeFromFileTime(FileTime value) {
  return DateTimeFromSystemTime(SystemTimeFromFileTime(value));
}

FileTime FileTimeFromDateTime(TDateTime value) {
  return FileTimeFromSystemTime(DateTimeToSystemTime(value));
}

}  // namespace pelorin
