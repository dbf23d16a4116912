#pragma once
// The one exception of every failed system call, and the checks that turn a call's result
// into it. Messages begin with the code in decimal, then ": " and the text.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"

class ENTException : public Exception {
  public:
    ENTException(const AnsiString& Message, int ErrorCode)
        : Exception(Message), ErrorCode(ErrorCode) {}

    // The failing call's code: an LSA status untranslated, 0 for an unbound entry point.
    int ErrorCode;
};

[[noreturn]] void RaiseNTError(const AnsiString& Message, int Code);

// Code, ": " and the system's message text as delivered (line break included); nothing
// after ": " when the system has no text.
AnsiString SystemErrorText(int Code);
// Code, ": " and the network-management text for 2102 to 2690; the system's text otherwise.
AnsiString NetErrorText(int Code);

// Each does nothing for 0 and raises ENTException otherwise.
void CheckNetStatus(NET_API_STATUS Status);
void CheckLastError();
// On the NT family the message is that of the translated Windows error; the code stays the
// NT status.
void CheckNTStatus(NTSTATUS Status);
