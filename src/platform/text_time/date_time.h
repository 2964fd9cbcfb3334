#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace pelorin {

// Days since 1899-12-30 00:00 local time; the fraction is the time of day. For days before
// that date the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

// Difference between TDateTime day 0 and the Unix epoch day.
inline constexpr int kUnixDateDelta = 25569;
inline constexpr int64_t kMsPerDay = 86400000;

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const DateTimeParts&) const = default;
};

bool IsValidDate(int year, int month, int day);
// Throw pelorin::Exception on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const DateTimeParts& parts);
[[nodiscard]] bool TryEncodeDateTime(const DateTimeParts& parts, TDateTime& result);
// Rounded to the millisecond.
DateTimeParts DecodeDateTime(TDateTime value);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
// The whole day, without the time.
TDateTime DateOf(TDateTime value);

// Local-time conversions.
TDateTime DateTimeFromTimeT(time_t value);
time_t DateTimeToTimeT(TDateTime value);
TDateTime DateTimeFromSystemTime(std::chrono::system_clock::time_point value);
std::chrono::system_clock::time_point DateTimeToSystemTime(TDateTime value);

// The current local date and time, from the program's clock (AppClock).
TDateTime Now();
TDateTime Today();

// Windows file times: 100-nanosecond units since 1601-01-01 UTC, as files store them.
using FileTime = uint64_t;
inline constexpr int64_t kFileTimeUnixOffset = 116444736000000000LL;
FileTime FileTimeFromSystemTime(std::chrono::system_clock::time_point value);
std::chrono::system_clock::time_point SystemTimeFromFileTime(FileTime value);
FileTime FileTimeFromTimespec(const timespec& value);
timespec TimespecFromFileTime(FileTime value);
// A file time as local TDateTime and back.
TDateTime DateTimeFromFileTime(FileTime value);
FileTime FileTimeFromDateTime(TDateTime value);

}  // namespace pelorin
