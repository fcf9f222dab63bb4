// The platform's date-time: days since 30 December 1899 as a double, the
// fraction being the time of day. 0 means "no date". Formatting and parsing
// follow the platform's patterns (dd/mm/yyyy, hh:nn:ss, zzz, 'quoted text')
// under pt-BR settings, never the C locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talvora {

using TDateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Raise EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);

DateParts DecodeDateTime(TDateTime dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);

TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncMonth(TDateTime dt, int months = 1);
int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);

// Formats with the platform's specifiers: d dd ddd dddd, m mm mmm mmmm (minutes
// when right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, c, t, tt; text in
// single or double quotes is copied; '/' and ':' are the pt-BR separators; any
// other character (the "T" of ISO dates too) is copied as it stands.
std::string FormatDateTime(std::string_view pattern, TDateTime dt);

// Reads a text laid out by a numeric pattern (d dd m mm yy yyyy h hh n nn s ss z zzz
// and literal characters). False when the text does not fit or the date is invalid.
bool TryParseDateTime(std::string_view text, std::string_view pattern, TDateTime& out);

// pt-BR short date "dd/mm/yyyy" (also d/m/yy), optionally followed by a time
// "hh:nn[:ss[.zzz]]". Raise EConvertError on a bad text.
bool TryStrToDate(std::string_view text, TDateTime& out);
bool TryStrToDateTime(std::string_view text, TDateTime& out);
bool TryStrToTime(std::string_view text, TDateTime& out);
TDateTime StrToDate(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToTime(std::string_view text);
std::string DateToStr(TDateTime dt);      // dd/mm/yyyy
std::string DateTimeToStr(TDateTime dt);  // dd/mm/yyyy hh:nn:ss (date only at midnight)
std::string TimeToStr(TDateTime dt);      // hh:nn:ss

// Seconds since the Unix epoch <-> local TDateTime (through the process's TZ).
TDateTime UnixToLocalDateTime(long long unixSeconds);
long long LocalDateTimeToUnix(TDateTime dt);

// "Now" comes from one injectable clock so tests can fix it.
using Clock = std::function<TDateTime()>;
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Replaces the clock; an empty function restores the system clock.
void SetClock(Clock clock);

// Scope guard that fixes the clock for a test and restores it afterwards.
class FixedClock {
 public:
  explicit FixedClock(TDateTime at);
  ~FixedClock();
  void set(TDateTime at) { at_ = at; }
  void advanceSeconds(double s) { at_ += s / 86400.0; }

 private:
  TDateTime at_;
};

}  // namespace talvora
