/*
 * Binds fourteen terminal-services entry points by name from "wtsapi32.dll" into one shared
 * binding group, and forwards three of them as plain functions. The name table does two jobs: it
 * lists the entries the group resolves, and it gives each entry's slot index, which Slot looks up
 * at compile time from the same string the forwarder passes. Forwarders reach the library only
 * through the group, which BindTerminalServicesGroup fills and ReleaseTerminalServicesGroup
 * empties.
 */
#include "sysapi/wtsapi32.h"

#include "platform/win/EntryPoints.h"
#include "sysapi/BindingGroup.h"

#include <iterator>

namespace {

constexpr const char* kTerminalServicesNames[] = {
    "WTSOpenServerW",         "WTSCloseServer",
    "WTSFreeMemory",          "WTSEnumerateSessionsW",
    "WTSEnumerateProcessesW", "WTSDisconnectSession",
    "WTSLogoffSession",       "WTSQuerySessionInformationW",
    "WTSQueryUserConfigW",    "WTSSetUserConfigW",
    "WTSSendMessageW",        "WTSShutdownSystem",
    "WTSTerminateProcess",    "WTSWaitSystemEvent",
};
// This pins the table at fourteen names, so adding or dropping a name stops the build until this
// count is changed too.
static_assert(std::size(kTerminalServicesNames) == 14);

constexpr const char* kTerminalServicesLibrary = "wtsapi32.dll";

// The group stores no library name; its message always names the fixed library.
AnsiString TerminalServicesMessage(const AnsiString&) {
    return CannotLoadLibraryMessage(kTerminalServicesLibrary);
}

TBindingGroup& TerminalServicesGroup() {
    // A function-local static is built on first use, so Bind, Release and every forwarder share
    // this one group whatever order files are initialised in.
    static TBindingGroup group(kTerminalServicesNames, &TerminalServicesMessage);
    return group;
}

// consteval forces the lookup to run at compile time, so each call passes a string literal and no
// name search happens at run time.
consteval std::size_t Slot(std::string_view Name) {
    return SlotOf(kTerminalServicesNames, Name);
}

} // namespace

void BindTerminalServicesGroup() {
    // Nothing is stored because TerminalServicesMessage ignores its argument and always names the
    // fixed library.
    TerminalServicesGroup().Bind(kTerminalServicesLibrary, /*StoreName=*/false);
}

void ReleaseTerminalServicesGroup() {
    TerminalServicesGroup().Release();
}

void WTSFreeMemory(PVOID pMemory) {
    EntryAs<PFN_WTSFreeMemory>(TerminalServicesGroup().Entry(Slot("WTSFreeMemory")))(pMemory);
}

BOOL WTSQueryUserConfigW(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                         LPWSTR* ppBuffer, DWORD* pBytesReturned) {
    return EntryAs<PFN_WTSQueryUserConfigW>(TerminalServicesGroup().Entry(Slot(
        "WTSQueryUserConfigW")))(pServerName, pUserName, WTSConfigClass, ppBuffer, pBytesReturned);
}

BOOL WTSSetUserConfigW(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                       LPWSTR pBuffer, DWORD DataLength) {
    return EntryAs<PFN_WTSSetUserConfigW>(TerminalServicesGroup().Entry(Slot("WTSSetUserConfigW")))(
        pServerName, pUserName, WTSConfigClass, pBuffer, DataLength);
}
