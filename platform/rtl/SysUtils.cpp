/*
 * Implements the narrow-text and date helpers. Every byte scan reads one process-wide lead-byte
 * code page and uses it to decide whether two bytes form one double-byte character. Case mapping,
 * comparison and CharLengthAt step over such a character's second byte. Integers are parsed
 * strictly, raising EConvertError on any stray character. Date-times are doubles counting days
 * from 1899-12-30; encoding builds that count from calendar fields, while decoding first splits
 * the value through ToTimeStamp into a 1-based day count from 0001-01-01 and milliseconds of the
 * day.
 */
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// Atomic, so a SetLeadByteCodePage on one thread and a scan on another never race on the value.
std::atomic<unsigned> leadByteCodePage{932};

bool IsLeadByteOf(unsigned codePage, unsigned char b)
{
    switch (codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

bool IsTrailByteOf(unsigned codePage, unsigned char b)
{
    switch (codePage) {
    case 932:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case 936:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case 949:
        return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    case 950:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    default:
        return false;
    }
}

// Needs room for a second byte and a valid one: in 932, "\x83\x5C" gives 2, while "\x83," and a
// final "\x83" give 1.
std::size_t CharLengthOf(unsigned codePage, std::string_view text, std::size_t at)
{
    return at + 1 < text.size() && IsLeadByteOf(codePage, static_cast<unsigned char>(text[at])) &&
                   IsTrailByteOf(codePage, static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

// Applies fold to every byte that is not the second byte of a double-byte character.
template <typename Fold> void MapSingleBytesInPlace(AnsiString& result, Fold fold)
{
    // Read once, so a concurrent change of code page cannot switch rules halfway through one text.
    const unsigned codePage = LeadByteCodePage();
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (CharLengthOf(codePage, result, i) == 2) {
            ++i;  // the second byte stays as it is
            continue;
        }
        result[i] = fold(result[i]);
    }
}

template <typename Fold> AnsiString MapSingleBytes(const AnsiString& text, Fold fold)
{
    AnsiString result = text;
    MapSingleBytesInPlace(result, fold);
    return result;
}

// Folding is ASCII-only and ignores the C locale, so bytes above 0x7F never change.
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr long long MSecsPerDay = 86400000LL;
// 0001-01-01 is day 1 of the time-stamp count; 1899-12-30 is day DateDelta.
constexpr int DateDelta = 693594;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The value split as the classic library's time stamp: days since 0001-01-01 counting that day
// as 1, and milliseconds into the day. The value is rounded to the millisecond; a negative
// value's whole part is the day and its fraction, without sign, the time of day.
struct TimeStamp {
    long long date = 0;
    long long time = 0;
};

TimeStamp ToTimeStamp(TDateTime value)
{
    // Beyond this the milliseconds no longer fit into 64 bits (and no calendar date is meant).
    constexpr double limit = 1.0e11;
    // 1.0e11 days times 86,400,000 ms is 8.64e18, just below the 64-bit limit near 9.22e18. NaN,
    // infinities and larger values give date 0 and time 0, which the decoders turn into zeros.
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return {};
    // Example: -1.25 gives -108,000,000 ms; the magnitude splits into 1 day and 21,600,000 ms
    // (6:00), and the date becomes -1 + 693594 = 693593.
    const auto ms = static_cast<long long>(std::nearbyint(value * static_cast<double>(MSecsPerDay)));
    const long long magnitude = ms < 0 ? -ms : ms;
    const long long days = magnitude / MSecsPerDay;
    TimeStamp ts;
    ts.time = magnitude % MSecsPerDay;
    ts.date = (ms < 0 ? -days : days) + DateDelta;
    return ts;
}

[[noreturn]] void ConvertError(const char* message) { throw EConvertError(message); }

} // namespace

void SetLeadByteCodePage(unsigned codePage) { leadByteCodePage.store(codePage); }

unsigned LeadByteCodePage() { return leadByteCodePage.load(); }

bool IsLeadByte(unsigned char b) { return IsLeadByteOf(LeadByteCodePage(), b); }

std::size_t CharLengthAt(std::string_view text, std::size_t at)
{
    return CharLengthOf(LeadByteCodePage(), text, at);
}

AnsiString IntToStr(long long value) { return std::to_string(value); }

int StrToInt(const AnsiString& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    long long magnitude = 0;
    bool overflow = false;
    // Accumulation stops once the magnitude passes INT_MAX + 1, which keeps it within long long.
    // The remaining digits are still consumed, so the check below sees the whole text.
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (!overflow) {
            magnitude = magnitude * 10 + (text[i] - '0');
            // INT_MAX + 1 itself is allowed here, so that "-2147483648" can parse.
            if (magnitude > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
        ++i;
    }
    const bool hasDigits = i > digitsStart;
    while (i < n && IsBlank(text[i]))
        ++i;
    const long long value = negative ? -magnitude : magnitude;
    // " -12 " gives -12; "", "+", "12a" and "2147483648" throw, the last through value > INT_MAX.
    if (!hasDigits || i != n || overflow || value > INT_MAX || value < INT_MIN)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

AnsiString Trim(const AnsiString& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // A lead byte is at least 0x81, so the front loop never stops inside a character either.
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20)
        ++first;
    // A second byte of a double-byte character is never below 0x40, so this cannot cut one.
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20)
        --last;
    return text.substr(first, last - first);
}

AnsiString UpperCase(const AnsiString& text) { return MapSingleBytes(text, ToUpper); }

void UpperCaseInPlace(AnsiString& text) { MapSingleBytesInPlace(text, ToUpper); }

AnsiString LowerCase(const AnsiString& text) { return MapSingleBytes(text, ToLower); }

int CompareText(const AnsiString& a, const AnsiString& b)
{
    const unsigned codePage = LeadByteCodePage();
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    bool secondA = false;  // the byte at i is the second byte of a double-byte character
    bool secondB = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        // Lead status is judged on the raw byte, and only when that byte is not itself a second
        // byte. A run of lead-valued bytes therefore pairs up two by two.
        const bool leadA = !secondA && CharLengthOf(codePage, a, i) == 2;
        const bool leadB = !secondB && CharLengthOf(codePage, b, i) == 2;
        if (!secondA)
            ca = static_cast<unsigned char>(ToUpper(static_cast<char>(ca)));
        if (!secondB)
            cb = static_cast<unsigned char>(ToUpper(static_cast<char>(cb)));
        // Example: "abc" against "ABD" returns 'C' - 'D' = -1; "ab" against "abc" reaches the
        // length test and returns -1.
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        secondA = leadA;
        secondB = leadB;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Only single-byte letters change case, so texts of different lengths always differ.
bool SameText(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

TDateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder is negative for a clock before the epoch, which is why it is clamped to 0
    // below.
    const auto msec =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    // POSIX localtime_r fills local calendar fields; tm_year counts from 1900 and tm_mon from 0.
    localtime_r(&seconds, &local);
    const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second (tm_sec 60) counts as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return date + EncodeTime(local.tm_hour, local.tm_min, second, msec < 0 ? 0 : msec);
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        ConvertError("Invalid argument to date encode");
    const long long y = year - 1;
    // Counts the Gregorian days before the year, adds the day and then the earlier months. For
    // 1899-12-30: 692770 + 474 - 18 + 4 = 693230, plus 334 for January to November and 30, gives
    // 693594, which DateDelta brings to 0.
    long long days = y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return static_cast<TDateTime>(days);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        ConvertError("Invalid argument to time encode");
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    // Example: 6:00:00.000 is 21,600,000 / 86,400,000 = 0.25.
    return static_cast<TDateTime>(ms) / static_cast<TDateTime>(MSecsPerDay);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    // Lengths of a year, a four-year cycle, a century and a 400-year cycle: 365, 1461, 36524 and
    // 146097 days.
    constexpr long long D1 = 365;
    constexpr long long D4 = D1 * 4 + 1;
    constexpr long long D100 = D4 * 25 - 1;
    constexpr long long D400 = D100 * 4 + 1;

    long long t = ToTimeStamp(value).date;
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // The 1-based day count becomes days elapsed since 0001-01-01.
    --t;
    long long y = 1;
    y += t / D400 * 400;
    t %= D400;
    long long i = t / D100;
    long long d = t % D100;
    // i reaches 4 only on the final day of a 400-year cycle, the 31st of December of a leap
    // century year. That day belongs to the fourth century; the same holds at the year step for
    // the last day of a leap year.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    y += d / D4 * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    year = static_cast<int>(y);
    int m = 1;
    // Trace for 0.0: t = 693593 gives year 1601 + 200 + 96 + 2 = 1899 and d = 363. January to
    // November take 334, leaving d = 29 in December, so the day is 30.
    while (d >= DaysInMonth(year, m)) {
        d -= DaysInMonth(year, m);
        ++m;
    }
    month = m;
    day = static_cast<int>(d) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    long long t = ToTimeStamp(value).time;
    msec = static_cast<int>(t % 1000);
    t /= 1000;
    second = static_cast<int>(t % 60);
    t /= 60;
    minute = static_cast<int>(t % 60);
    hour = static_cast<int>(t / 60);
}

AnsiString DateTimeToStr(TDateTime value)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    char buffer[48];
    // Only hours, minutes and seconds are tested, so a time of just milliseconds still prints the
    // date alone. The hour is not zero-padded.
    if (hour == 0 && minute == 0 && second == 0)
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", year, month, day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %d:%02d:%02d", year, month, day, hour,
                      minute, second);
    return buffer;
}
