// Text helpers, conversions and date-time arithmetic.

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Restores the lead-byte code page at the end of a test that changes it.
class LeadByteCodePageScope {
  public:
    // The constructor reads the current lead-byte code page before switching, so the destructor
    // can put it back. A failed ASSERT returns from the test body and still runs the destructor.
    // Two scopes in one test restore in reverse order of declaration.
    explicit LeadByteCodePageScope(unsigned codePage) : saved_(LeadByteCodePage())
    {
        SetLeadByteCodePage(codePage);
    }
    ~LeadByteCodePageScope() { SetLeadByteCodePage(saved_); }

  private:
    // The code page that was in force when this scope was created. The destructor restores it.
    unsigned saved_;
};

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil), as an
// oracle independent of the code under test.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is shifted to begin in March, so a leap day is the last day of its shifted year.
    // For example, 2000-02-29 becomes day 365 of shifted year 1999: m+9 = 11, and (153*11+2)/5 +
    // 29 - 1 = 337 + 28 = 365.
    y -= m <= 2;
    // Each era is 400 years long. Subtracting 399 from a negative year makes the integer division
    // round toward minus infinity, so era * 400 is never above y.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    // The year of the era, from 0 to 399.
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of the shifted year, from 0 to 365, with March 1 as 0. For March 1, (153*0+2)/5 + 1
    // - 1 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // The day of the era, from 0 to 146096. It adds a leap day every fourth year and drops one
    // every hundredth; the 400-year leap day comes from the era boundary.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset moves the count so that 1970-01-01 gives 0. Worked through: y = 1969, era = 4,
    // yoe = 369, doy = 306, doe = 134685 + 92 - 3 + 306 = 135080, and 4*146097 + 135080 = 719468.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

TEST(SysUtils, IntToStrWritesDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // 2147483648 is one past the largest 32-bit int, so the argument must carry a 64-bit value.
    EXPECT_EQ(IntToStr(2147483648LL), "2147483648");
}

TEST(SysUtils, StrToIntReadsDecimalWithSignAndSurroundingBlanks)
{
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("123"), 123);
    // Blanks on either side of the digits are dropped before the sign is read.
    EXPECT_EQ(StrToInt(" -7 "), -7);
    EXPECT_EQ(StrToInt("+15"), 15);
    EXPECT_EQ(StrToInt("007"), 7);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int. Writing -2147483648 would negate a wider value.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
}

TEST(SysUtils, StrToIntRejectsAnythingElseNamingTheText)
{
    // Each of these must throw EConvertError: empty or blank-only text, stray characters, a lone
    // sign, a doubled sign, hex prefixes, a fraction, and values one past either 32-bit bound.
    for (const AnsiString text : {"", " ", "abc", "12x", "1 2", "-", "+-1", "0x10", "$10", "1.5",
                                  "2147483648", "-2147483649", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        try {
            StrToInt(text);
            // ADD_FAILURE records the miss without leaving the loop, so the remaining texts are
            // still tried.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as given, blanks included. For example, " "
            // gives "' ' is not a valid integer value".
            EXPECT_EQ(e.Message, "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(SysUtils, TrimRemovesBlanksAndControlCharactersAtBothEnds)
{
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    // Every control character up to 0x1F counts as trimmable, not only tab, CR and LF.
    EXPECT_EQ(Trim("\x01x\x1F"), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // A full-width blank (0x81 0x40) is a character, not a blank.
    EXPECT_EQ(Trim(" \x81\x40 "), "\x81\x40");
    // Only the trailing blank goes; the two-byte pair before it is kept whole.
    EXPECT_EQ(Trim("\x83\x5C "), "\x83\x5C");
}

TEST(SysUtils, CaseChangesOnlyAsciiLettersAndNeverASecondByte)
{
    // Only letters change case; '-', '_' and digits pass through unchanged.
    EXPECT_EQ(UpperCase("abc-XYZ_09"), "ABC-XYZ_09");
    EXPECT_EQ(LowerCase("abc-XYZ_09"), "abc-xyz_09");
    // "\x83\x61" (small TSU) and "\x83\x41" (A) stay what they are; full-width letters too.
    EXPECT_EQ(UpperCase("a\x83\x61z"), "A\x83\x61Z");
    EXPECT_EQ(LowerCase("A\x83\x41Z"), "a\x83\x41z");
    // Neither byte of a lead-byte pair is changed.
    EXPECT_EQ(UpperCase("\x82\x81"), "\x82\x81");
    // A half-width katakana is a single byte: the letter after it changes.
    EXPECT_EQ(UpperCase("\xB1" "a"), "\xB1" "A");
}

TEST(SysUtils, CompareTextFoldsLettersToUpperCaseAndComparesBytes)
{
    // CompareText is checked by sign only, so a maintainer may change the magnitude it returns but
    // not the sign.
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "abd"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    // When one text is a prefix of the other, the shorter one sorts first.
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("abc", "AB"), 0);
    EXPECT_LT(CompareText("a", "_"), 0);  // 'A' (0x41) before '_' (0x5F)
    EXPECT_LT(CompareText("z", "\x83\x41"), 0);  // bytes above 0x7F are unsigned
    // The second byte of a lead-byte pair is not folded, so these two pairs stay different.
    EXPECT_NE(CompareText("\x83\x41", "\x83\x61"), 0);
    EXPECT_TRUE(SameText("Domain Admins", "DOMAIN ADMINS"));
    EXPECT_FALSE(SameText("\x83\x41", "\x83\x61"));
    // SameText does not trim, so a trailing blank makes the texts differ.
    EXPECT_FALSE(SameText("a", "a "));
}

TEST(SysUtils, WithoutLeadBytesEveryAsciiLetterFolds)
{
    // Code page 65001 has no lead bytes, so 0x83 starts nothing and every ASCII letter folds. The
    // scope restores the earlier page when the test ends.
    LeadByteCodePageScope utf8(65001);
    EXPECT_FALSE(IsLeadByte(0x83));
    // "\xE3\x81\x82" is HIRAGANA A in UTF-8; the letter after it is an ordinary letter.
    EXPECT_EQ(UpperCase("\xE3\x81\x82" "a"), "\xE3\x81\x82" "A");
    EXPECT_TRUE(SameText("\xE3\x81\x82" "a", "\xE3\x81\x82" "A"));
}

TEST(SysUtils, LeadBytesFollowTheCodePage)
{
    // The default must be 932. This holds only while every test that switches pages, such as the
    // one above, restores the page, because tests in one process share the setting.
    EXPECT_EQ(LeadByteCodePage(), 932u);
    // Under 932 the lead bytes tested here lie in 0x81–0x9F and 0xE0–0xFC. 0xA0, 0xB1, 0xFD and
    // ASCII lie outside those ranges.
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0x9F));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_FALSE(IsLeadByte(0xB1));  // half-width katakana
    EXPECT_TRUE(IsLeadByte(0xE0));
    EXPECT_TRUE(IsLeadByte(0xFC));
    EXPECT_FALSE(IsLeadByte(0xFD));
    EXPECT_FALSE(IsLeadByte('a'));
    // Switching to 936 in mid-test changes the ranges: 0xFE becomes a lead byte and 0x80 does not.
    // The scope puts 932 back at the end of the test.
    LeadByteCodePageScope gbk(936);
    EXPECT_TRUE(IsLeadByte(0xFE));
    EXPECT_FALSE(IsLeadByte(0x80));
}

// ---- date and time ----

TEST(DateTime, EncodeDateCountsDaysFrom18991230)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
    // UnixDateDelta is the day number of 1970-01-01, that is 25569.
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    // Counting gives 61: 1899-12-30 is 0, so 1900-01-01 is 2, February 1 is 33, and March 1 is 33
    // + 28 = 61.
    EXPECT_EQ(EncodeDate(1900, 3, 1), 61.0);  // 1900 was no leap year
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
    // Days before the epoch are negative whole numbers.
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    // The first and last accepted days bound the range that the civil-calendar loop below walks
    // through.
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
}

TEST(DateTime, EncodeDateRejectsAnInvalidDate)
{
    struct Case {
        int y, m, d;
    };
    // The invalid cases are February 29 in a non-leap year (including the century year 1900),
    // April 31, months 0 and 13, day 0, and years outside 1..9999.
    for (const auto& c : {Case{2023, 2, 29}, Case{1900, 2, 29}, Case{2024, 4, 31}, Case{2024, 13, 1},
                          Case{2024, 0, 1}, Case{2024, 1, 0}, Case{0, 1, 1}, Case{10000, 1, 1},
                          Case{-5, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        try {
            EncodeDate(c.y, c.m, c.d);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            // Every kind of invalid date yields the same message.
            EXPECT_EQ(e.Message, "Invalid argument to date encode");
        }
    }
}

TEST(DateTime, EncodeDateAndDecodeDateAgreeWithTheCivilCalendarEveryDay)
{
    // The oracle counts from 1970-01-01; adding this delta moves the count to the 1899-12-30
    // epoch.
    const long long unixDelta = static_cast<long long>(UnixDateDelta);
    for (int year = 1; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // Days 1, 15 and 28 exist in every month, so the loop never builds an invalid date.
            // That makes 9999 * 12 * 3 = 359964 checks.
            for (int day : {1, 15, 28}) {
                const TDateTime value = EncodeDate(year, month, day);
                // A whole-day value converts to integer exactly, so comparing integer parts is
                // enough.
                ASSERT_EQ(static_cast<long long>(value),
                          DaysFromCivil(year, static_cast<unsigned>(month),
                                        static_cast<unsigned>(day)) +
                              unixDelta)
                    << year << "-" << month << "-" << day;
            }
        }
    }
    // Every single day decodes to the date that encodes to it.
    for (long long n = -693593; n <= 2958465; ++n) {
        // The loop walks all 3652059 days of the range. ASSERT stops at the first mismatch instead
        // of reporting millions of them.
        int y, m, d;
        DecodeDate(static_cast<TDateTime>(n), y, m, d);
        ASSERT_EQ(static_cast<long long>(EncodeDate(y, m, d)), n);
    }
}

TEST(DateTime, EncodeTimeIsTheFractionOfTheDay)
{
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // 23:59:59.999 is 86399999 of the 86400000 milliseconds in a day. EXPECT_DOUBLE_EQ allows for
    // rounding in the division.
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
    // Each case puts one component one past its upper bound, or sets a negative hour, and each
    // must throw.
    for (const auto& t : {std::array{24, 0, 0, 0}, std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0},
                          std::array{0, 0, 0, 1000}, std::array{-1, 0, 0, 0}}) {
        EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
    }
}

TEST(DateTime, DecodeTimeRoundsToTheMillisecond)
{
    int h, m, s, ms;
    // Adding a date checks that DecodeTime reads only the fractional part.
    DecodeTime(EncodeDate(2026, 12, 12) + EncodeTime(9, 5, 7, 123), h, m, s, ms);
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array{9, 5, 7, 123}));
    // Just below midnight rounds up to the next day.
    const TDateTime almost = EncodeDate(2026, 12, 12) + 0.9999999999;
    DecodeTime(almost, h, m, s, ms);
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array{0, 0, 0, 0}));
    int y, mo, d;
    DecodeDate(almost, y, mo, d);
    EXPECT_EQ((std::array{y, mo, d}), (std::array{2026, 12, 13}));
}

TEST(DateTime, ANegativeValueIsADayBeforeTheEpochWithItsFractionCountedForward)
{
    struct Case {
        TDateTime value;
        std::array<int, 7> expected;  // y, m, d, h, n, s, ms
    };
    // The integer part, truncated toward zero, picks the day, and the fraction's size is the time
    // from midnight. For example, -1.25 gives day -1 (1899-12-29) at 0.25 day = 06:00, and -0.5
    // gives day 0 at 12:00.
    const Case cases[] = {
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-1.0, {1899, 12, 29, 0, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {-2.75, {1899, 12, 28, 18, 0, 0, 0}},
        {-693593.0, {1, 1, 1, 0, 0, 0, 0}},
        {-693594.0, {0, 0, 0, 0, 0, 0, 0}},  // before 0001-01-01
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::array<int, 7> got{};
        DecodeDate(c.value, got[0], got[1], got[2]);
        DecodeTime(c.value, got[3], got[4], got[5], got[6]);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(DateTime, DateTimeToStrWritesTheJapaneseShortDateAndLongTime)
{
    struct Case {
        TDateTime value;
        const char* text;
    };
    // The expected texts show the rules: the year is padded to four digits and month and day to
    // two, the hour is not padded, and minutes and seconds are. The time is left out when its
    // whole seconds are zero, so 0.5 s is dropped. 23:59:59.999 stays in its own second rather
    // than rounding into the next day.
    const Case cases[] = {
        {EncodeDate(2026, 12, 12) + EncodeTime(9, 5, 0, 0), "2026/12/12 9:05:00"},
        {EncodeDate(2026, 1, 2) + EncodeTime(23, 59, 59, 999), "2026/01/02 23:59:59"},
        {EncodeDate(2026, 1, 2) + EncodeTime(0, 0, 1, 0), "2026/01/02 0:00:01"},
        {EncodeDate(2026, 1, 2), "2026/01/02"},
        {EncodeDate(2026, 1, 2) + EncodeTime(0, 0, 0, 500), "2026/01/02"},
        {0.0, "1899/12/30"},
        {-1.25, "1899/12/29 6:00:00"},
        {EncodeDate(1, 1, 1), "0001/01/01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeToStr(c.value), c.text);
    }
}

TEST(DateTime, ValuesThatAreNoDateDecodeAsZero)
{
    // Starting the outputs at -1 tells a decode that writes zeros apart from one that writes
    // nothing.
    int y = -1, m = -1, d = -1, h = -1, n = -1, s = -1, ms = -1;
    // Both NaN and 1e300 lie outside every date, and both decode as all zeros.
    DecodeDate(std::nan(""), y, m, d);
    DecodeTime(1e300, h, n, s, ms);
    EXPECT_EQ((std::array{y, m, d, h, n, s, ms}), (std::array{0, 0, 0, 0, 0, 0, 0}));
}

TEST(DateTime, NowIsTheLocalTime)
{
    // A zone nine hours east of UTC without daylight saving (no zone data needed).
    const char* savedZone = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = savedZone != nullptr ? savedZone : "";
    // In the POSIX TZ form, the offset after the zone name is counted west of UTC, so -9 means
    // nine hours east. tzset makes the C library read the new value.
    setenv("TZ", "JST-9", 1);
    tzset();

    // UTC is read just before Now(), so the two clocks differ only by the time between the calls.
    const std::time_t utc = std::time(nullptr);
    const TDateTime now = Now();

    // The zone is restored before the checks, so later tests see the original zone whatever the
    // outcome.
    if (savedZone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // Converts UTC seconds to a day value: UnixDateDelta + seconds / SecsPerDay.
    const TDateTime utcValue = UnixDateDelta + static_cast<double>(utc) / SecsPerDay;
    const double hours = (now - utcValue) * 24.0;
    // The tolerance of 3/3600 hours is three seconds. It covers the gap between the two reads and
    // the truncation of time_t to whole seconds.
    EXPECT_NEAR(hours, 9.0, 3.0 / 3600.0);  // within three seconds
}
