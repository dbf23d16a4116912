/*
 * Builds the text of failed system calls and throws them as ENTException. The Check functions take
 * a call's result, return on success and otherwise raise with a message from the network table or
 * from the system.
 */
#include "sysapi/NTException.h"

#include "platform/win/Kernel32.h"
#include "sysapi/AdvApi32.h"
#include "sysapi/NetApi32.h"
#include "sysapi/NetErrorTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr DWORD kSystemMessageFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kMessageBufferSize = 1024;

// lower_bound needs NetErrorTable sorted by ascending Code; a code absent from it yields null,
// which sends NetErrorText to the system text.
const char* TableText(int Code) {
    auto end = std::end(NetErrorTable);
    auto it = std::lower_bound(std::begin(NetErrorTable), end, Code,
                               [](const TNetErrorEntry& e, int c) { return e.Code < c; });
    return it != end && it->Code == Code ? it->Text : nullptr;
}

} // namespace

void RaiseNTError(const AnsiString& Message, int Code) {
    throw ENTException(Message, Code);
}

AnsiString SystemErrorText(int Code) {
    char buffer[kMessageBufferSize] = {};
    // A code the system has no text for leaves the buffer empty; that is the text then.
    FormatMessageA(kSystemMessageFlags, nullptr, static_cast<DWORD>(Code), 0, buffer,
                   kMessageBufferSize, nullptr);
    return IntToStr(Code) + ": " + AnsiString(buffer, strnlen(buffer, kMessageBufferSize));
}

AnsiString NetErrorText(int Code) {
    const char* text = TableText(Code);
    if (!text)
        return SystemErrorText(Code);
    // A table entry with empty text still counts as found and reads "Unknown error".
    return IntToStr(Code) + ": " + (*text ? text : "Unknown error");
}

void CheckNetStatus(NET_API_STATUS Status) {
    if (Status == NERR_Success)
        return;
    int code = static_cast<int>(Status);
    RaiseNTError(NetErrorText(code), code);
}

void CheckLastError() {
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS)
        return;
    int code = static_cast<int>(error);
    RaiseNTError(SystemErrorText(code), code);
}

void CheckNTStatus(NTSTATUS Status) {
    if (Status == STATUS_SUCCESS)
        return;
    if (IsWinNT()) {
        int translated = static_cast<int>(LsaNtStatusToWinError(Status));
        // RaiseNTError does not return, so on the NT family the line below is never reached; the
        // 95 family has no translation and uses the raw status.
        RaiseNTError(SystemErrorText(translated), Status);
    }
    RaiseNTError(SystemErrorText(Status), Status);
}
