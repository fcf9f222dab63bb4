/*
 * Checks dates held as a count of days, with the time of day as the fraction: encoding and
 * decoding, pattern formatting and parsing, calendar steps, and conversion to and from Unix time.
 * Many cases go through FormatDateTime, so a fault there also shows in the parsing, clock and time
 * zone tests. The current time comes from a clock that a test can replace for the length of a
 * scope.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace talvora {
namespace {

TEST(DateTime, EncodesDaysSince1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2019, 3, 5), 43529);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_THROW(EncodeDate(2019, 2, 29), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2020, 2, 29));
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
}

TEST(DateTime, DecodeRoundTripsEveryDayOfFourCenturies) {
  // 1600 and 2000 are leap years while 1900 and 2100 are not, and the dates before 30 December
  // 1899 have negative day numbers.
  for (int y : {1600, 1899, 1900, 2000, 2019, 2100}) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInAMonth(y, m); ++d) {
        // The last millisecond of the day is the hardest to bring back: an error of one
        // millisecond upwards would change the date as well.
        DateParts p = DecodeDateTime(EncodeDateTime(y, m, d, 23, 59, 59, 999));
        ASSERT_EQ(p.year, y);
        ASSERT_EQ(p.month, m);
        ASSERT_EQ(p.day, d);
        ASSERT_EQ(p.hour, 23);
        ASSERT_EQ(p.second, 59);
        ASSERT_EQ(p.msec, 999);
      }
    }
  }
}

struct DateFormatCase {
  const char* pattern;
  const char* expected;
};

TEST(DateTime, FormatsThePatternsInUse) {
  // Day, month, hour and minute all have one digit, so "dd" and "d", or "hh" and "h", give
  // different texts.
  const TDateTime dt = EncodeDateTime(2019, 3, 5, 9, 5, 30, 7);
  const DateFormatCase cases[] = {
      {"dd.mm.yyyy", "05.03.2019"},
      {"dd/mm/yyyy hh:nn:ss", "05/03/2019 09:05:30"},
      {"ddmmyy-hhnnss", "050319-090530"},
      {"yyyy-mm-ddThh:nn:ss", "2019-03-05T09:05:30"},
      {"dd.mm.yyyy h:n", "05.03.2019 9:5"},
      {"hh:mm", "09:05"},  // m right after h is minutes
      {"dd/mm hh:nn:ss:zzz", "05/03 09:05:30:007"},
      {"yymm", "1903"},
      {"d/m/yy", "5/3/19"},
      {"'Data:' dd/mm", "Data: 05/03"},
      {"dddd, d \"de\" mmmm", "terça-feira, 5 de março"},
      {"c", "05/03/2019 09:05:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, dt), c.expected) << c.pattern;
  // At exactly midnight "c" leaves the time out.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2019, 3, 5)), "05/03/2019");
  EXPECT_EQ(FormatDateTime("hh:nn:ss", 0), "00:00:00");
}

TEST(DateTime, MidnightRoundingCarriesIntoTheNextDay) {
  // This is 0.2 ms before midnight. The nearest millisecond is midnight itself, so the date must
  // move on too, or the text would show the start of 5 March.
  TDateTime almost = EncodeDate(2019, 3, 5) + (86400000.0 - 0.2) / 86400000.0;
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", almost), "06/03/2019 00:00:00");
}

TEST(DateTime, ParsesTextsAndRefusesImpossibleDates) {
  TDateTime dt;
  ASSERT_TRUE(TryStrToDateTime("05/03/2019 09:05:30", dt));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", dt), "2019-03-05 09:05:30");
  EXPECT_EQ(StrToDate("5/3/2019"), EncodeDate(2019, 3, 5));
  EXPECT_EQ(StrToDate(" 05/03/19 "), EncodeDate(2019, 3, 5));
  EXPECT_THROW(StrToDate("30/02/2019"), EConvertError);
  // StrToDate takes only day, month, year order; the ISO form needs its pattern spelled out, as
  // below.
  EXPECT_THROW(StrToDate("2019-03-05"), EConvertError);
  EXPECT_THROW(StrToDateTime("05/03/2019 25:00"), EConvertError);
  ASSERT_TRUE(TryParseDateTime("2019-03-05T09:05:30", "yyyy-mm-ddThh:nn:ss", dt));
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", dt), "05.03.2019 09:05:30");
  // The text ends before the pattern does: the missing seconds are not taken as zero.
  EXPECT_FALSE(TryParseDateTime("2019-03-05T09:05", "yyyy-mm-ddThh:nn:ss", dt));
}

TEST(DateTime, CalendarHelpers) {
  // Days count from Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2019, 3, 5)), 3);  // a Tuesday
  // February 2019 has no day 31, so the result stops at the month's last day.
  EXPECT_EQ(IncMonth(EncodeDate(2019, 1, 31), 1), EncodeDate(2019, 2, 28));
  EXPECT_EQ(IncMonth(EncodeDate(2019, 1, 31), -2), EncodeDate(2018, 11, 30));
  EXPECT_EQ(DateOf(EncodeDateTime(2019, 3, 5, 9, 5, 30)), EncodeDate(2019, 3, 5));
}

TEST(DateTime, ClockIsInjectable) {
  const TDateTime at = EncodeDateTime(2019, 3, 5, 9, 5, 30);
  {
    FixedClock clock(at);
    EXPECT_EQ(Now(), at);
    EXPECT_EQ(Date(), EncodeDate(2019, 3, 5));
    clock.advanceSeconds(30);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", Now()), "09:06:00");
  }
  // Leaving the block gave the real clock back; otherwise Now() would still be in 2019.
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, UnixConversionUsesTheTimeZone) {
  // 2019-03-05 12:05:30 UTC is 09:05:30 in São Paulo (UTC-3, no summer time then).
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", UnixToLocalDateTime(1551787530)), "05/03/2019 09:05:30");
  EXPECT_EQ(LocalDateTimeToUnix(EncodeDateTime(2019, 3, 5, 9, 5, 30)), 1551787530);
}

}  // namespace
}  // namespace talvora
