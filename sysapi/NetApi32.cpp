/*
 * Forwards the network-management calls to a library chosen by platform, and holds the helpers the
 * sysapi modules share: platform tests, conversion between narrow text and the buffers these calls
 * take, and start-up and exit of every binding group. The Net names sit in one group whose slots
 * fill at BindNetworkGroup; each forwarding function resolves its slot at compile time and raises
 * through the group when the slot is empty. On the 95 family entry names gain an "A" suffix and
 * buffers hold narrow text, while NT takes UTF-16; the conversions pick their branch by IsWinNT.
 * BindSystemEntryPoints runs before any forwarding call, and ReleaseSystemEntryPoints undoes it in
 * reverse order.
 */
#include "sysapi/NetApi32.h"

#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"
#include "sysapi/BindingGroup.h"
#include "sysapi/NTException.h"
#include "sysapi/SidStore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// In lookup order; most are bound and never called.
constexpr const char* kNetNames[] = {
    "NetJoinDomain",
    "NetUnjoinDomain",
    "NetServerEnum",
    "NetServerDiskEnum",
    "NetRemoteTOD",
    "NetMessageNameAdd",
    "NetMessageNameDel",
    "NetMessageBufferSend",
    "NetMessageNameEnum",
    "NetApiBufferFree",
    "NetUserEnum",
    "NetUserGetInfo",
    "NetUserChangePassword",
    "NetQueryDisplayInformation",
    "NetGetDisplayInformationIndex",
    "NetGroupEnum",
    "NetLocalGroupEnum",
    "NetUserGetGroups",
    "NetUserGetLocalGroups",
    "NetLocalGroupAddMembers",
    "NetLocalGroupDelMembers",
    "NetGroupAddUser",
    "NetGroupDelUser",
    "NetLocalGroupAdd",
    "NetLocalGroupDel",
    "NetGroupAdd",
    "NetGroupDel",
    "NetUserSetInfo",
    "NetUserAdd",
    "NetUserDel",
    "NetGroupGetUsers",
    "NetLocalGroupGetMembers",
    "NetLocalGroupSetMembers",
    "NetGroupSetUsers",
    "NetGroupGetInfo",
    "NetGroupSetInfo",
    "NetLocalGroupGetInfo",
    "NetLocalGroupSetInfo",
    "NetShareGetInfo",
    "NetShareSetInfo",
    "NetServerGetInfo",
    "NetUserModalsGet",
    "NetServerSetInfo",
    "NetUserModalsSet",
    "NetSessionEnum",
    "NetSessionDel",
    "NetFileEnum",
    "NetFileClose",
    "NetShareAdd",
    "NetShareDel",
    "NetShareEnum",
    "NetShareCheck",
    "NetGetAnyDCName",
    "NetGetDCName",
    "NetWkstaUserGetInfo",
    "NetWkstaGetInfo",
};
// Pins the list length; adding a name needs this count changed as well.
static_assert(std::size(kNetNames) == 56);

// The 95 family's library exports the ANSI variants, but the buffer release keeps its name.
AnsiString NetLookupName(std::span<const char* const> Names, std::size_t Index) {
    // On the 95 family "NetUserEnum" is looked up as "NetUserEnumA" while "NetApiBufferFree" stays
    // as it is; on NT every name is unchanged.
    AnsiString name = Names[Index];
    return name == "NetApiBufferFree" ? name : ApiEntryName(name);
}

// Built on first call with NetLookupName, so names are rewritten at Bind time, when ApiEntryName
// queries the platform.
TBindingGroup& NetGroup() {
    static TBindingGroup group(kNetNames, &CannotLoadLibraryMessage, &NetLookupName);
    return group;
}

// Entry raises ENTException with code 0 before the call when the slot is empty; arguments pass
// through unchanged.
template <typename Fn, typename... Args> auto Forward(std::size_t Slot, Args... args) {
    return EntryAs<Fn>(NetGroup().Entry(Slot))(args...);
}

// A name not in kNetNames fails the build during constant evaluation.
consteval std::size_t Slot(std::string_view Name) {
    return SlotOf(kNetNames, Name);
}

// Written into dwOSVersionInfoSize, the field GetVersionExA reads to tell which version structure
// it was given.
constexpr DWORD kVersionInfoSize = 148;

} // namespace

void BindNetworkGroup() {
    // Bind stores the library name, so an unbound call's message names the library actually tried.
    NetGroup().Bind(IsWinNT() ? "netapi32.dll" : "radmin32.dll");
}

void ReleaseNetworkGroup() {
    // Called from ReleaseSystemEntryPoints after the security group is released.
    NetGroup().Release();
}

// ---- Forwarding operations ------------------------------------------------------------------

NET_API_STATUS NetApiBufferFree(LPVOID Buffer) {
    // Slot found by the plain name, which NetLookupName also keeps unsuffixed on the 95 family.
    return Forward<PFN_NetApiBufferFree>(Slot("NetApiBufferFree"), Buffer);
}

NET_API_STATUS NetUserEnum(LPCWSTR servername, DWORD level, DWORD filter, LPBYTE* bufptr,
                           DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                           LPDWORD resume_handle) {
    // Whatever the call places in *bufptr is released by the caller through NetApiBufferFree;
    // nothing here frees it.
    return Forward<PFN_NetUserEnum>(Slot("NetUserEnum"), servername, level, filter, bufptr,
                                    prefmaxlen, entriesread, totalentries, resume_handle);
}

NET_API_STATUS NetUserGetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr) {
    return Forward<PFN_NetUserGetInfo>(Slot("NetUserGetInfo"), servername, username, level, bufptr);
}

NET_API_STATUS NetGroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                            LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle) {
    return Forward<PFN_NetGroupEnum>(Slot("NetGroupEnum"), servername, level, bufptr, prefmaxlen,
                                     entriesread, totalentries, resume_handle);
}

NET_API_STATUS NetLocalGroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                 LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle) {
    return Forward<PFN_NetLocalGroupEnum>(Slot("NetLocalGroupEnum"), servername, level, bufptr,
                                          prefmaxlen, entriesread, totalentries, resume_handle);
}

NET_API_STATUS NetUserGetGroups(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr,
                                DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries) {
    return Forward<PFN_NetUserGetGroups>(Slot("NetUserGetGroups"), servername, username, level,
                                         bufptr, prefmaxlen, entriesread, totalentries);
}

NET_API_STATUS NetUserGetLocalGroups(LPCWSTR servername, LPCWSTR username, DWORD level, DWORD flags,
                                     LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                     LPDWORD totalentries) {
    return Forward<PFN_NetUserGetLocalGroups>(Slot("NetUserGetLocalGroups"), servername, username,
                                              level, flags, bufptr, prefmaxlen, entriesread,
                                              totalentries);
}

NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries) {
    return Forward<PFN_NetLocalGroupAddMembers>(Slot("NetLocalGroupAddMembers"), servername,
                                                groupname, level, buf, totalentries);
}

NET_API_STATUS NetLocalGroupDelMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries) {
    return Forward<PFN_NetLocalGroupDelMembers>(Slot("NetLocalGroupDelMembers"), servername,
                                                groupname, level, buf, totalentries);
}

NET_API_STATUS NetGroupAddUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username) {
    return Forward<PFN_NetGroupAddUser>(Slot("NetGroupAddUser"), servername, GroupName, username);
}

NET_API_STATUS NetGroupDelUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username) {
    return Forward<PFN_NetGroupDelUser>(Slot("NetGroupDelUser"), servername, GroupName, username);
}

NET_API_STATUS NetLocalGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    return Forward<PFN_NetLocalGroupAdd>(Slot("NetLocalGroupAdd"), servername, level, buf,
                                         parm_err);
}

NET_API_STATUS NetLocalGroupDel(LPCWSTR servername, LPCWSTR groupname) {
    return Forward<PFN_NetLocalGroupDel>(Slot("NetLocalGroupDel"), servername, groupname);
}

NET_API_STATUS NetGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    return Forward<PFN_NetGroupAdd>(Slot("NetGroupAdd"), servername, level, buf, parm_err);
}

NET_API_STATUS NetGroupDel(LPCWSTR servername, LPCWSTR groupname) {
    return Forward<PFN_NetGroupDel>(Slot("NetGroupDel"), servername, groupname);
}

NET_API_STATUS NetUserSetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE buf,
                              LPDWORD parm_err) {
    return Forward<PFN_NetUserSetInfo>(Slot("NetUserSetInfo"), servername, username, level, buf,
                                       parm_err);
}

NET_API_STATUS NetUserAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    return Forward<PFN_NetUserAdd>(Slot("NetUserAdd"), servername, level, buf, parm_err);
}

NET_API_STATUS NetUserDel(LPCWSTR servername, LPCWSTR username) {
    return Forward<PFN_NetUserDel>(Slot("NetUserDel"), servername, username);
}

NET_API_STATUS NetGroupGetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr,
                                DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                LPDWORD ResumeHandle) {
    return Forward<PFN_NetGroupGetUsers>(Slot("NetGroupGetUsers"), servername, groupname, level,
                                         bufptr, prefmaxlen, entriesread, totalentries,
                                         ResumeHandle);
}

NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                       LPDWORD totalentries, LPDWORD ResumeHandle) {
    return Forward<PFN_NetLocalGroupGetMembers>(Slot("NetLocalGroupGetMembers"), servername,
                                                groupname, level, bufptr, prefmaxlen, entriesread,
                                                totalentries, ResumeHandle);
}

NET_API_STATUS NetLocalGroupSetMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries) {
    return Forward<PFN_NetLocalGroupSetMembers>(Slot("NetLocalGroupSetMembers"), servername,
                                                groupname, level, buf, totalentries);
}

NET_API_STATUS NetGroupSetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                DWORD totalentries) {
    return Forward<PFN_NetGroupSetUsers>(Slot("NetGroupSetUsers"), servername, groupname, level,
                                         buf, totalentries);
}

NET_API_STATUS NetGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr) {
    return Forward<PFN_NetGroupGetInfo>(Slot("NetGroupGetInfo"), servername, groupname, level,
                                        bufptr);
}

NET_API_STATUS NetGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                               LPDWORD parm_err) {
    return Forward<PFN_NetGroupSetInfo>(Slot("NetGroupSetInfo"), servername, groupname, level, buf,
                                        parm_err);
}

NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                    LPBYTE* bufptr) {
    return Forward<PFN_NetLocalGroupGetInfo>(Slot("NetLocalGroupGetInfo"), servername, groupname,
                                             level, bufptr);
}

NET_API_STATUS NetLocalGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                    LPDWORD parm_err) {
    return Forward<PFN_NetLocalGroupSetInfo>(Slot("NetLocalGroupSetInfo"), servername, groupname,
                                             level, buf, parm_err);
}

// Binds like every other name but the buffer release: on the 95 family the slot holds
// NetGetDCNameA.
NET_API_STATUS NetGetDCName(LPCWSTR servername, LPCWSTR domainname, LPBYTE* bufptr) {
    return Forward<PFN_NetGetDCName>(Slot("NetGetDCName"), servername, domainname, bufptr);
}

// ---- Operating-system tests -------------------------------------------------------------------

void GetWinVersion(DWORD& PlatformId, DWORD& Major, DWORD& Minor) {
    OSVERSIONINFOA info;
    // Zero-filled so any field GetVersionExA leaves untouched reads 0.
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = kVersionInfoSize;
    // The last error is cleared first, so a failure that sets no error is reported with code 0
    // rather than a stale one.
    SetLastError(ERROR_SUCCESS);
    if (!GetVersionExA(&info)) {
        DWORD error = GetLastError();
        // The text reads "System error " then the code, ": " and the system text, for example
        // "System error 5: " followed by that text.
        throw EOSError(error, "System error " + SystemErrorText(static_cast<int>(error)));
    }
    PlatformId = info.dwPlatformId;
    Major = info.dwMajorVersion;
    Minor = info.dwMinorVersion;
}

// Queries the version afresh on every call and throws EOSError when the query fails; every call in
// this file that picks a branch by platform pays that query.
bool IsWinNT() {
    DWORD platform, major, minor;
    GetWinVersion(platform, major, minor);
    return platform == VER_PLATFORM_WIN32_NT;
}

bool IsNT5OrLater() {
    DWORD platform, major, minor;
    GetWinVersion(platform, major, minor);
    // Any NT of major version 5 or above; the 95 family is false whatever its version numbers.
    return platform == VER_PLATFORM_WIN32_NT && major >= 5;
}

bool IsNT5() {
    DWORD platform, major, minor;
    GetWinVersion(platform, major, minor);
    // Only major version 5 exactly: majors 4 and 6 are false.
    return platform == VER_PLATFORM_WIN32_NT && major == 5;
}

// ---- Text marshalling -------------------------------------------------------------------------

LPWSTR StringToApiBuffer(const AnsiString& Text, LPWSTR Buffer, int Size) {
    // NT takes UTF-16 into Buffer, Size being its capacity in units including the terminator; the
    // 95 family gets narrow bytes in the same memory.
    if (IsWinNT()) {
        // No room even for a terminator, so the buffer is left untouched.
        if (Size <= 0)
            return Buffer;
        // No narrow byte yields more than one UTF-16 unit: text of fewer bytes than the buffer
        // holds is converted straight into it, in one call.
        if (Text.size() < static_cast<std::size_t>(Size)) {
            // Size - 1 keeps room for the terminator: Size 10 and Text "abc" give length 3 and
            // Buffer[3] = 0.
            int length = 0;
            if (!Text.empty())
                length = MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Buffer,
                                             Size - 1);
            // A failed conversion returns 0, which leaves an empty string.
            Buffer[std::max(length, 0)] = 0;
            return Buffer;
        }
        // Text at least as long as the buffer is converted whole into a temporary, then cut to
        // fit.
        int length = 0;
        std::vector<WCHAR> wide;
        if (!Text.empty()) {
            int textLength = static_cast<int>(Text.size());
            // The first call, with a null destination, returns the number of units needed.
            length = MultiByteToWideChar(CP_ACP, 0, Text.data(), textLength, nullptr, 0);
            wide.resize(static_cast<std::size_t>(length));
            MultiByteToWideChar(CP_ACP, 0, Text.data(), textLength, wide.data(), length);
        }
        // Truncation: 12 bytes converting to 12 units with Size 8 copy 7 units and write the
        // terminator at index 7.
        length = std::min(length, Size - 1);
        std::copy_n(wide.begin(), length, Buffer);
        Buffer[length] = 0;
    } else {
        if (Size < 0)
            return Buffer;
        // The 95 family receives narrow text: the memory is written as bytes, with Size counting
        // bytes.
        auto bytes = reinterpret_cast<char*>(Buffer);
        std::size_t length = std::min(Text.size(), static_cast<std::size_t>(Size));
        std::memcpy(bytes, Text.data(), length);
        bytes[length] = 0;
    }
    return Buffer;
}

AnsiString ApiBufferToString(const void* P) {
    // Null returns empty before the platform query, so a null buffer never calls GetVersionExA.
    if (!P)
        return AnsiString();
    return ApiBufferToString(P, IsWinNT());
}

namespace {

// Flags reach only WideCharToMultiByte on NT; the 95 family copies the narrow string unchanged.
AnsiString WideBufferToAnsi(const void* P, bool WinNT, DWORD flags) {
    if (!P)
        return AnsiString();
    if (!WinNT)
        return AnsiString(static_cast<const char*>(P));
    auto wide = static_cast<LPCWSTR>(P);
    // Length in units without the terminator, passed explicitly so the output carries no
    // terminator either.
    int length = static_cast<int>(std::char_traits<WCHAR>::length(wide));
    if (length == 0)
        return AnsiString();
    // One UTF-16 unit never needs more than three narrow bytes, so one call suffices; names
    // (at most 256 units) are converted on the stack.
    if (length <= 256) {
        char buffer[256 * 3];
        // The returned byte count sizes the string; a failed conversion returns 0 and gives empty
        // text.
        int bytes = WideCharToMultiByte(CP_ACP, flags, wide, length, buffer, sizeof buffer, nullptr, nullptr);
        return AnsiString(buffer, static_cast<std::size_t>(bytes));
    }
    // Longer text: 300 units reserve 900 bytes, then the string is cut to the byte count the
    // conversion reports.
    AnsiString text(static_cast<std::size_t>(length) * 3, '\0');
    int bytes = WideCharToMultiByte(CP_ACP, flags, wide, length, text.data(), length * 3, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    return text;
}

} // namespace

AnsiString ApiBufferToString(const void* P, bool WinNT) {
    // Names go back into calls that act on accounts: without best fit, a character the code
    // page lacks becomes "?" (never part of an account name) instead of a look-alike that
    // names another account ("CORP\u00A5x" would become "CORP\x"). UTF-8 loses nothing and
    // takes no such flag.
    return WideBufferToAnsi(P, WinNT, WinNT && GetACP() != CP_UTF8 ? WC_NO_BEST_FIT_CHARS : 0);
}

// Best fit is allowed here: text that is only shown may use look-alike characters, unlike names
// fed back into calls.
AnsiString ApiBufferToDisplayText(const void* P, bool WinNT) {
    return WideBufferToAnsi(P, WinNT, 0);
}

// Queries the platform on each call; NetLookupName calls it once per name during BindNetworkGroup.
AnsiString ApiEntryName(const AnsiString& Name) {
    return IsWinNT() ? Name : Name + "A";
}

void LogMessage(const AnsiString&) {}

// ---- Start-up and exit --------------------------------------------------------------------------

void BindSystemEntryPoints() {
    // The string lists' byte scans must know the lead bytes of the code page now in use.
    SetLeadByteCodePage(GetACP());
    // Groups bind in this order; the SID store is created only after the security group is bound,
    // and terminal services come last.
    BindAccountLookupGroup();
    BindNetworkGroup();
    BindSecurityGroup();
    // Runs between the security and Windows 2000 groups; moving it changes which groups are bound
    // when the store is created.
    CreateGlobalSidStore();
    BindWindows2000Group();
    BindServiceGroup();
    LogMessage("Log started: " + DateTimeToStr(Now()));
    BindTerminalServicesGroup();
}

// Reverse of the bind order: the SID store goes before the security group it was created after,
// and the account look-up group goes last.
void ReleaseSystemEntryPoints() {
    ReleaseTerminalServicesGroup();
    ReleaseServiceGroup();
    ReleaseWindows2000Group();
    DestroyGlobalSidStore();
    ReleaseSecurityGroup();
    ReleaseNetworkGroup();
    ReleaseAccountLookupGroup();
}
