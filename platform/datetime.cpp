/*
 * Handles dates and times held as a double: whole days counted from 30/12/1899, with the time of
 * day as the fraction. Reading goes through split, which rounds to the millisecond, and then the
 * calendar arithmetic; building goes through the TryEncode functions, which check ranges.
 * Formatting and parsing walk a pattern of letter runs, and the text conversions are fixed
 * patterns over those two walkers. The current time comes from a replaceable clock shared by the
 * whole process behind a mutex, with the system clock used when none is set.
 */
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/errors.h"

namespace talvora {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr long long kDelta = 693594;

long long daysFromCivil(int y, int m, int d) {
  // Counts days since 0001-01-01 (day 1).
  long long yy = y - 1;
  // Days in the full years before y, with the Gregorian leap days. For 30/12/1899, 1898 years give
  // 692770 + 474 - 18 + 4 = 693230, and 334 + 30 more make 693594, which is kDelta, so that date
  // encodes as 0.
  long long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  days += cum[m - 1] + d;
  // The `cum` table is for a common year, so the leap day is added once February has passed.
  if (m > 2 && IsLeapYear(y)) ++days;
  return days;
}

void civilFromDays(long long n, int& y, int& m, int& d) {
  // n: days since 0001-01-01 where 0001-01-01 is 1.
  long long t = n - 1;
  long long y400 = t / 146097;
  t %= 146097;
  long long y100 = t / 36524;
  // A 400-year cycle is one day longer than four centuries of 36524 days. Its last day, such as
  // 31/12/2000, would divide to 4 and land in the next cycle, so it is kept in the fourth century.
  if (y100 == 4) y100 = 3;
  t -= y100 * 36524;
  long long y4 = t / 1461;
  t %= 1461;
  long long y1 = t / 365;
  // The same correction for the last day of a leap year: day 1460 of a four-year group divides to
  // 4 but belongs to the fourth year.
  if (y1 == 4) y1 = 3;
  t -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  // `t` is now the zero-based day of the year, and y must already be set because the length of
  // February depends on it.
  for (;;) {
    int dim = DaysInAMonth(y, m);
    if (t < dim) break;
    t -= dim;
    ++m;
  }
  d = static_cast<int>(t + 1);
}

// Splits into whole days and milliseconds of the day, carrying a rounded-up midnight.
void split(TDateTime dt, long long& days, long long& ms) {
  double whole = std::trunc(dt);
  // The fraction is a magnitude even when the day is negative: -1.25 is day -1 at 06:00, not 30
  // hours before day 0.
  double frac = std::fabs(dt - whole);
  days = static_cast<long long>(whole);
  ms = std::llround(frac * kMsPerDay);
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    days += dt < 0 ? -1 : 1;
  }
}

const char* const kShortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
const char* const kLongMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
const char* const kShortDays[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
const char* const kLongDays[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                 "quinta-feira", "sexta-feira", "sábado"};

std::string pad(long long v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters compare without case, so "Dd" is a single run of two. `i` must be inside the pattern.
size_t runLength(std::string_view p, size_t i) {
  size_t n = 1;
  while (i + n < p.size() && lower(p[i + n]) == lower(p[i])) ++n;
  return n;
}

// The mutex and the clock are function-local statics, so they exist at first use even when another
// file's static initialiser asks for the time. Access to clockRef goes under this mutex.
std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}
Clock& clockRef() {
  static Clock c;
  return c;
}

}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInAMonth(int y, int m) {
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 has no days, which also keeps the table index in range.
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : dim[m - 1];
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  // `out` is written only on success. The day is checked against the actual month, so 29/02/2023
  // is refused and 29/02/2024 accepted.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m)) return false;
  out = static_cast<double>(daysFromCivil(y, m, d) - kDelta);
  return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = ((h * 3600000.0) + (n * 60000.0) + (s * 1000.0) + ms) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime r;
  if (!TryEncodeDate(y, m, d, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r;
  if (!TryEncodeTime(h, n, s, ms, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
  TDateTime date = EncodeDate(y, m, d);
  TDateTime time = EncodeTime(h, n, s, ms);
  // Before day 0 the time is subtracted, because split reads the fraction as a magnitude:
  // 29/12/1899 06:00 is -1 - 0.25 = -1.25.
  return date >= 0 ? date + time : date - time;
}

DateParts DecodeDateTime(TDateTime dt) {
  long long days, ms;
  split(dt, days, ms);
  DateParts p;
  civilFromDays(days + kDelta, p.year, p.month, p.day);
  // The four fields come from one count that is already rounded, so a rounding never shows as 60
  // seconds or 1000 milliseconds.
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
  DateParts p = DecodeDateTime(dt);
  y = p.year;
  m = p.month;
  d = p.day;
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
  DateParts p = DecodeDateTime(dt);
  h = p.hour;
  n = p.minute;
  s = p.second;
  ms = p.msec;
}

TDateTime DateOf(TDateTime dt) {
  long long days, ms;
  // Using split instead of a plain truncation keeps DateOf and TimeOf in agreement: a positive
  // value within half a millisecond of midnight gives the next day here and 0 there.
  split(dt, days, ms);
  return static_cast<double>(days);
}

TDateTime TimeOf(TDateTime dt) {
  long long days, ms;
  split(dt, days, ms);
  return ms / kMsPerDay;
}

int DayOfWeek(TDateTime dt) {
  long long days = static_cast<long long>(DateOf(dt));
  // 30/12/1899 was a Saturday.
  long long r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime IncDay(TDateTime dt, int days) { return dt + days; }

TDateTime IncMonth(TDateTime dt, int months) {
  DateParts p = DecodeDateTime(dt);
  // Counting months from zero makes year changes plain division: January 2024 less one month is
  // 24287, which is year 2023 with remainder 11, December.
  long long total = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
  int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
  // The day is held to the length of the target month, so 31 January plus one month is the last
  // day of February. Going back a month then does not restore the 31st.
  int d = std::min(p.day, DaysInAMonth(y, m));
  return EncodeDate(y, m, d) + TimeOf(dt);
}

int YearOf(TDateTime dt) { return DecodeDateTime(dt).year; }
int MonthOf(TDateTime dt) { return DecodeDateTime(dt).month; }
int DayOf(TDateTime dt) { return DecodeDateTime(dt).day; }

std::string FormatDateTime(std::string_view p, TDateTime dt) {
  const DateParts t = DecodeDateTime(dt);
  std::string out;
  // Remembers that the last field written was the hour, so that "m" or "mm" after it means
  // minutes. Literal characters leave it alone, which is how the ":" in "hh:mm" does not break the
  // link.
  bool lastWasHour = false;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    const char lc = lower(c);
    if (c == '\'' || c == '"') {
      // Quoted text is copied without its quotes and its letters are not read as fields; without a
      // closing quote it runs to the end of the pattern.
      size_t close = p.find(c, i + 1);
      if (close == std::string_view::npos) close = p.size();
      out.append(p.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t n = runLength(p, i);
    switch (lc) {
      case 'd':
        if (n == 1) out += std::to_string(t.day);
        else if (n == 2) out += pad(t.day, 2);
        else if (n == 3) out += kShortDays[DayOfWeek(dt) - 1];
        else if (n == 4) out += kLongDays[DayOfWeek(dt) - 1];
        else out += FormatDateTime(n == 5 ? "dd/mm/yyyy" : "dddd, d 'de' mmmm 'de' yyyy", dt);
        lastWasHour = false;
        break;
      case 'm':
        // In "dd/mm hh:mm" the first "mm" is the month and the second the minute. Three or more
        // letters are a month name even after an hour.
        if (lastWasHour && n <= 2) out += n == 1 ? std::to_string(t.minute) : pad(t.minute, 2);
        else if (n == 1) out += std::to_string(t.month);
        else if (n == 2) out += pad(t.month, 2);
        else if (n == 3) out += kShortMonths[t.month - 1];
        else out += kLongMonths[t.month - 1];
        lastWasHour = false;
        break;
      case 'y':
        out += n <= 2 ? pad(t.year % 100, 2) : pad(t.year, 4);
        lastWasHour = false;
        break;
      case 'h':
        // `n` is both the width and the amount of pattern consumed, so letters past the second
        // start a new field.
        n = std::min<size_t>(n, 2);
        out += n == 1 ? std::to_string(t.hour) : pad(t.hour, 2);
        lastWasHour = true;
        break;
      case 'n':
        n = std::min<size_t>(n, 2);
        out += n == 1 ? std::to_string(t.minute) : pad(t.minute, 2);
        lastWasHour = false;
        break;
      case 's':
        n = std::min<size_t>(n, 2);
        out += n == 1 ? std::to_string(t.second) : pad(t.second, 2);
        lastWasHour = false;
        break;
      case 'z':
        n = n >= 3 ? 3 : 1;
        out += n == 1 ? std::to_string(t.msec) : pad(t.msec, 3);
        lastWasHour = false;
        break;
      case 'c':
        n = 1;
        out += FormatDateTime("dd/mm/yyyy", dt);
        // TimeOf gives exactly 0 when the milliseconds are 0, so at midnight only the date is
        // written.
        if (TimeOf(dt) != 0) out += " " + FormatDateTime("hh:nn:ss", dt);
        lastWasHour = false;
        break;
      case 't':
        if (c == 'T') {  // the ISO "T" between date and time stays a letter
          n = 1;
          out += c;
          break;
        }
        n = std::min<size_t>(n, 2);
        out += FormatDateTime(n == 1 ? "hh:nn" : "hh:nn:ss", dt);
        lastWasHour = false;
        break;
      default:
        n = 1;
        // Copied byte by byte, so UTF-8 text between fields passes through unchanged.
        out += c;
        break;
    }
    i += n;
  }
  return out;
}

// Matches the text against the pattern from left to right and writes `out` only when the whole of
// both is consumed and the values are in range. Quotes, "c" and "t" have no special meaning here,
// unlike in FormatDateTime: they must appear literally in the text.
bool TryParseDateTime(std::string_view text, std::string_view p, TDateTime& out) {
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
  bool haveDate = false, lastWasHour = false;
  size_t ti = 0, i = 0;
  // Takes digits greedily up to the maximum and reports whether the minimum was met. A
  // single-letter field thus reads one or two digits, while a doubled one such as "dd" needs both.
  auto readNum = [&](size_t minDigits, size_t maxDigits, int& v) {
    size_t start = ti;
    v = 0;
    while (ti < text.size() && ti - start < maxDigits && text[ti] >= '0' && text[ti] <= '9') {
      v = v * 10 + (text[ti] - '0');
      ++ti;
    }
    return ti - start >= minDigits;
  };
  while (i < p.size()) {
    const char c = p[i];
    const char lc = lower(c);
    size_t n = runLength(p, i);
    bool ok = true;
    switch (lc) {
      case 'd':
        ok = readNum(n >= 2 ? 2 : 1, 2, d);
        haveDate = true;
        lastWasHour = false;
        break;
      case 'm':
        if (lastWasHour) ok = readNum(n >= 2 ? 2 : 1, 2, mi);
        else {
          ok = readNum(n >= 2 ? 2 : 1, 2, mo);
          haveDate = true;
        }
        lastWasHour = false;
        break;
      case 'y':
        if (n <= 2) {
          ok = readNum(2, 2, y);
          // Two-digit years belong to this century's range: "24" is 2024 and "99" is 2099.
          y += 2000;
        } else {
          ok = readNum(4, 4, y);
        }
        haveDate = true;
        lastWasHour = false;
        break;
      case 'h':
        ok = readNum(n >= 2 ? 2 : 1, 2, h);
        lastWasHour = true;
        break;
      case 'n':
        ok = readNum(n >= 2 ? 2 : 1, 2, mi);
        lastWasHour = false;
        break;
      case 's':
        ok = readNum(n >= 2 ? 2 : 1, 2, s);
        lastWasHour = false;
        break;
      case 'z':
        ok = readNum(n >= 3 ? 3 : 1, 3, ms);
        lastWasHour = false;
        break;
      default:
        n = 1;
        // Literals must match exactly, case included. Moving `ti` on after a mismatch does no
        // harm, since the function returns just below.
        ok = ti < text.size() && text[ti] == c;
        ++ti;
        break;
    }
    if (!ok) return false;
    i += n;
  }
  // Leftover text is a failure, which lets callers try several patterns without a short one
  // accepting the start of a longer text.
  if (ti != text.size()) return false;
  TDateTime date = 0, time = 0;
  // Without a date field the date part stays 0, so a time alone gives just the fraction.
  if (haveDate && !TryEncodeDate(y, mo, d, date)) return false;
  if (!TryEncodeTime(h, mi, s, ms, time)) return false;
  out = date + time;
  return true;
}

namespace {

bool parseTimePart(std::string_view t, TDateTime& out) {
  for (const char* pat : {"h:n:s.z", "h:n:s", "h:n"}) {
    if (TryParseDateTime(t, pat, out)) return true;
  }
  return false;
}

bool parseDatePart(std::string_view t, TDateTime& out) {
  // At most one of these can match: "1/2/24" lacks the four digits of the first, and "1/2/2024"
  // leaves "24" unread under the second.
  for (const char* pat : {"d/m/yyyy", "d/m/yy"}) {
    if (TryParseDateTime(t, pat, out)) return true;
  }
  return false;
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& out) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return parseDatePart(t, out);
}

bool TryStrToTime(std::string_view text, TDateTime& out) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return parseTimePart(t, out);
}

bool TryStrToDateTime(std::string_view text, TDateTime& out) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // The first blank divides date from time. With no blank the text must be a date, which then
  // stands for midnight; a time alone is refused.
  size_t sp = t.find(' ');
  if (sp == std::string_view::npos) return parseDatePart(t, out);
  TDateTime date, time;
  std::string_view rest = t.substr(sp + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!parseDatePart(t.substr(0, sp), date) || !parseTimePart(rest, time)) return false;
  out = date + time;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime r;
  if (!TryStrToDate(text, r)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return r;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime r;
  if (!TryStrToDateTime(text, r)) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return r;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime r;
  if (!TryStrToTime(text, r)) throw EConvertError("'" + std::string(text) + "' is not a valid time");
  return r;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime("dd/mm/yyyy", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("hh:nn:ss", dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

TDateTime UnixToLocalDateTime(long long unixSeconds) {
  std::time_t tt = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // localtime_r converts with the process's time zone into the caller's own struct, so threads do
  // not share a result. Its years count from 1900 and its months from 0.
  localtime_r(&tt, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

long long LocalDateTimeToUnix(TDateTime dt) {
  DateParts p = DecodeDateTime(dt);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // A negative value makes mktime work out whether daylight saving applies at that local time.
  // Milliseconds are not carried into the result.
  tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm));
}

namespace {
TDateTime systemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // Seconds and milliseconds are both taken from this one reading, so they cannot fall on
  // different sides of a second boundary.
  long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t tt = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                        static_cast<int>(ms % 1000));
}
}  // namespace

TDateTime Now() {
  Clock c;
  {
    std::lock_guard<std::mutex> lock(clockMutex());
    // The clock is copied under the lock and called after it is released, so a clock function that
    // itself calls Now or SetClock does not deadlock.
    c = clockRef();
  }
  return c ? c() : systemNow();
}

// Date and Time each read the clock afresh, so a pair of calls around midnight can belong to
// different days; one Now() split with DateOf and TimeOf stays consistent.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

void SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(clockMutex());
  clockRef() = std::move(clock);
}

FixedClock::FixedClock(TDateTime at) : at_(at) {
  // The installed function holds a pointer to this object, so the object must stay at its address
  // while the clock is in use.
  SetClock([this] { return at_; });
}

// Goes back to the system clock, not to whichever clock was set before, so the end of an inner
// FixedClock also ends the effect of an outer one.
FixedClock::~FixedClock() { SetClock(nullptr); }

}  // namespace talvora
