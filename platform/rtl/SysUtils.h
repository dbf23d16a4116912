#pragma once
// Narrow texts, the exception family and the small text and date-time helpers that the
// component-style code relies on.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// A narrow text: bytes in the system's ANSI code page.
using AnsiString = std::string;

class TObject {
  public:
    virtual ~TObject() = default;
};

class Exception : public std::exception {
  public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// A list index or list operation that is out of range.
class EListError : public Exception {
    using Exception::Exception;
};

class EAssertionFailed : public Exception {
    using Exception::Exception;
};

class EConvertError : public Exception {
    using Exception::Exception;
};

// An operating-system call failed; ErrorCode is the system's last error.
class EOSError : public Exception {
  public:
    EOSError(std::uint32_t code, AnsiString message) : Exception(std::move(message)), ErrorCode(code) {}
    std::uint32_t ErrorCode;
};

class EInOutError : public Exception {
  public:
    EInOutError(int code, AnsiString message) : Exception(std::move(message)), ErrorCode(code) {}
    int ErrorCode;
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

class EDatabaseError : public Exception {
    using Exception::Exception;
};

// The lead bytes of the narrow texts' code page (the classic library's LeadBytes): a lead byte
// starts a double-byte character whose second byte may look like an ASCII character (0x40 to
// 0xFC in code page 932, "\x83\x5C" or "\x83\x61" for example). Byte scans that look for
// ASCII letters or for a delimiter step over such a second byte. The default is code page 932
// (lead bytes 0x81..0x9F and 0xE0..0xFC); 936, 949 and 950 have lead bytes 0x81..0xFE; any
// other code page (UTF-8, 65001, included: its multi-byte sequences hold no ASCII byte) has
// none. Whoever sets up the system's ANSI code page also calls SetLeadByteCodePage.
void SetLeadByteCodePage(unsigned codePage);
unsigned LeadByteCodePage();
bool IsLeadByte(unsigned char b);
// The length in bytes of the character at `at`: 2 for a lead byte followed by a valid second
// byte, else 1. A lead byte without one (at the end, or before a comma, a quote or a control
// character) is a character of its own, so a scan never swallows the delimiter after it.
std::size_t CharLengthAt(std::string_view text, std::size_t at);

AnsiString IntToStr(long long value);
// Decimal, with optional sign and surrounding blanks; anything else raises EConvertError.
int StrToInt(const AnsiString& text);
// Blanks and control characters (bytes up to 0x20) removed from both ends.
AnsiString Trim(const AnsiString& text);
// Only a to z change case; other bytes (double-byte characters included: the second byte of
// a double-byte character is never changed) stay.
AnsiString UpperCase(const AnsiString& text);
// The same, on the text itself: no copy.
void UpperCaseInPlace(AnsiString& text);
AnsiString LowerCase(const AnsiString& text);
// Compares ignoring the case of a to z (folded to A to Z, the second byte of a double-byte
// character excepted), byte by byte as unsigned values, a shorter prefix first: negative, 0 or
// positive.
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;
constexpr TDateTime UnixDateDelta = 25569.0;  // 1970-01-01
constexpr double SecsPerDay = 86400.0;

TDateTime Now();  // local time
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on an invalid date
// EConvertError unless 0 <= hour < 24, 0 <= minute < 60, 0 <= second < 60, 0 <= msec < 1000.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Both round the value to the millisecond first. A negative value's whole part is the day
// (counted back from 1899-12-30) and its fraction, taken without sign, the time of day:
// -1.25 is 1899-12-29 6:00. A day before 0001-01-01 (or a value that is not a number) decodes
// as 0, 0, 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// The default date-and-time text: short date, a blank, long time ("2026/12/12 9:05:00"); the
// blank and the time are left out when the time is 0:00:00 ("2026/12/12").
AnsiString DateTimeToStr(TDateTime value);
