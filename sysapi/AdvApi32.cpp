/*
 * Binds three name lists from one security library, chosen by platform, and forwards a handful of
 * account, LSA and SID calls to their bound slots. Each list lives in a function-local
 * TBindingGroup, so a group exists from its first use, and its slots fill only when its Bind
 * function runs. A forwarding call before that, or to a name the library lacks, raises the group's
 * ENTException with code 0. Slot numbers are each name's position in its list, found at compile
 * time by SlotOf. StringToLsaString is the one function here that does its own work, converting
 * narrow text for the LSA calls.
 */
#include "sysapi/AdvApi32.h"

#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"
#include "sysapi/BindingGroup.h"
#include "sysapi/NetApi32.h"

#include <iterator>

namespace {

// Position in this list is the slot number: LookupAccountNameA is slot 0 of this group; reordering
// is allowed because SlotOf recomputes every slot at compile time.
constexpr const char* kAccountLookupNames[] = {
    "LookupAccountNameA",
    "LookupAccountSidA",
    "LookupPrivilegeValueA",
    "LookupPrivilegeNameA",
    "EqualSid",
    "AllocateAndInitializeSid",
    "BackupEventLogA",
    "ClearEventLogA",
    "CloseEventLog",
    "DeregisterEventSource",
    "GetNumberOfEventLogRecords",
    "GetOldestEventLogRecord",
    "NotifyChangeEventLog",
    "OpenBackupEventLogA",
    "OpenEventLogA",
    "ReadEventLogA",
    "RegisterEventSourceA",
    "ReportEventA",
};
// Pins the list length; adding or removing a name also needs this count changed.
static_assert(std::size(kAccountLookupNames) == 18);

// Every LSA and SID wrapper below resolves its slot in this list, so removing a name here stops
// the build at its wrapper.
constexpr const char* kSecurityNames[] = {
    "GetFileSecurityA",
    "MakeAbsoluteSD",
    "GetSecurityDescriptorOwner",
    "GetSecurityDescriptorControl",
    "SetSecurityDescriptorControl",
    "SetSecurityDescriptorOwner",
    "SetFileSecurityA",
    "SetNamedSecurityInfoA",
    "GetNamedSecurityInfoA",
    "GetSecurityDescriptorDacl",
    "GetLengthSid",
    "InitializeAcl",
    "AddAccessDeniedAce",
    "AddAccessAllowedAce",
    "AddAuditAccessAce",
    "GetAce",
    "SetSecurityDescriptorDacl",
    "GetAclInformation",
    "SetSecurityDescriptorSacl",
    "GetSecurityDescriptorSacl",
    "MakeSelfRelativeSD",
    "InitializeSecurityDescriptor",
    "LsaOpenPolicy",
    "LsaEnumerateTrustedDomains",
    "LsaClose",
    "LsaFreeMemory",
    "LsaQueryInformationPolicy",
    "LsaSetInformationPolicy",
    "LsaNtStatusToWinError",
    "LsaLookupSids",
    "LsaLookupNames",
    "LsaEnumerateAccountsWithUserRight",
    "LsaEnumerateAccountRights",
    "LsaEnumeratePrivilegesOfAccount",
    "LsaAddAccountRights",
    "LsaRemoveAccountRights",
    "RegGetKeySecurity",
    "RegSetKeySecurity",
    "LookupPrivilegeDisplayNameW",
    "AllocateAndInitializeSid",
    "FreeSid",
    "IsValidSid",
    "GetSidIdentifierAuthority",
    "GetSidSubAuthorityCount",
    "GetSidSubAuthority",
    "AdjustTokenPrivileges",
};
static_assert(std::size(kSecurityNames) == 46);

// Bound so that the library's presence is settled at start-up; nothing calls them.
constexpr const char* kServiceNames[] = {
    "ChangeServiceConfigA",
    "ChangeServiceConfig2W",
    "CloseServiceHandle",
    "ControlService",
    "CreateServiceA",
    "DeleteService",
    "EnumDependentServicesA",
    "EnumServicesStatusA",
    "GetServiceDisplayNameA",
    "GetServiceKeyNameA",
    "LockServiceDatabase",
    "NotifyBootConfigStatus",
    "OpenSCManagerA",
    "OpenServiceA",
    "QueryServiceConfigA",
    "QueryServiceConfig2W",
    "QueryServiceLockStatusA",
    "QueryServiceStatus",
    "StartServiceA",
    "QueryServiceObjectSecurity",
    "SetServiceObjectSecurity",
    "UnlockServiceDatabase",
    "RegConnectRegistryA",
    "RegOpenKeyExA",
    "RegCloseKey",
    "RegEnumKeyExA",
    "RegQueryValueExA",
    "InitiateSystemShutdownExA",
    "RegEnumValueA",
    "RegQueryInfoKeyA",
    "CredEnumerateW",
};
// Pins the length of the service list; it changes together with the list.
static_assert(std::size(kServiceNames) == 31);

// Constructed once, on the first call, under the language's static-initialization rules; Bind,
// Release and every Entry act on this one object.
TBindingGroup& AccountLookupGroup() {
    static TBindingGroup group(kAccountLookupNames, &CannotLoadLibraryMessage);
    return group;
}

TBindingGroup& SecurityGroup() {
    static TBindingGroup group(kSecurityNames, &CannotLoadLibraryMessage);
    return group;
}

TBindingGroup& ServiceGroup() {
    static TBindingGroup group(kServiceNames, &CannotLoadLibraryMessage);
    return group;
}

// Asked again on each call, so each Bind repeats the version query; the NT family gets
// advapi32.dll, the 95 family radmin32.dll.
const char* SecurityLibrary() {
    return IsWinNT() ? "advapi32.dll" : "radmin32.dll";
}

// Entry raises before the call when the slot is unbound; otherwise the pointer is cast to Fn and
// called with args passed by value.
template <typename Fn, typename... Args> auto CallSecurity(std::size_t Slot, Args... args) {
    return EntryAs<Fn>(SecurityGroup().Entry(Slot))(args...);
}

// Consteval: a name missing from kSecurityNames makes SlotOf throw during constant evaluation,
// which fails the build instead of a run.
consteval std::size_t Slot(std::string_view Name) {
    return SlotOf(kSecurityNames, Name);
}

} // namespace

// All three groups load the same library; each Bind calls LoadLibraryA again, so each group holds
// its own load reference, freed by its own Release.
void BindAccountLookupGroup() {
    AccountLookupGroup().Bind(SecurityLibrary());
}
void BindSecurityGroup() {
    SecurityGroup().Bind(SecurityLibrary());
}
void BindServiceGroup() {
    ServiceGroup().Bind(SecurityLibrary());
}
void ReleaseAccountLookupGroup() {
    AccountLookupGroup().Release();
}
void ReleaseSecurityGroup() {
    SecurityGroup().Release();
}
void ReleaseServiceGroup() {
    ServiceGroup().Release();
}

BOOL LookupAccountNameA(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                        LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                        SID_NAME_USE* peUse) {
    // Resolved at compile time against the account look-up list; this is the only wrapper here
    // that goes through that group.
    constexpr std::size_t slot = SlotOf(kAccountLookupNames, "LookupAccountNameA");
    return EntryAs<PFN_LookupAccountNameA>(AccountLookupGroup().Entry(slot))(
        lpSystemName, lpAccountName, Sid, cbSid, ReferencedDomainName, cchReferencedDomainName,
        peUse);
}

NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING SystemName, PLSA_OBJECT_ATTRIBUTES ObjectAttributes,
                       ACCESS_MASK DesiredAccess, PLSA_HANDLE PolicyHandle) {
    // The NTSTATUS comes back unchecked; nothing here raises on a failed status, only on an
    // unbound slot.
    return CallSecurity<PFN_LsaOpenPolicy>(Slot("LsaOpenPolicy"), SystemName, ObjectAttributes,
                                           DesiredAccess, PolicyHandle);
}

NTSTATUS LsaClose(LSA_HANDLE ObjectHandle) {
    return CallSecurity<PFN_LsaClose>(Slot("LsaClose"), ObjectHandle);
}

NTSTATUS LsaFreeMemory(PVOID Buffer) {
    return CallSecurity<PFN_LsaFreeMemory>(Slot("LsaFreeMemory"), Buffer);
}

NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE PolicyHandle,
                                   POLICY_INFORMATION_CLASS InformationClass, PVOID* Buffer) {
    return CallSecurity<PFN_LsaQueryInformationPolicy>(Slot("LsaQueryInformationPolicy"),
                                                       PolicyHandle, InformationClass, Buffer);
}

// CheckNTStatus calls this on the NT family to choose its message text, so the security group must
// be bound before a failing status is checked there.
ULONG LsaNtStatusToWinError(NTSTATUS Status) {
    return CallSecurity<PFN_LsaNtStatusToWinError>(Slot("LsaNtStatusToWinError"), Status);
}

DWORD GetLengthSid(PSID pSid) {
    return CallSecurity<PFN_GetLengthSid>(Slot("GetLengthSid"), pSid);
}

// The security group's slot: the account look-up group binds the same name but is not used.
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                              BYTE nSubAuthorityCount, DWORD nSubAuthority0, DWORD nSubAuthority1,
                              DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
                              DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                              PSID* pSid) {
    return CallSecurity<PFN_AllocateAndInitializeSid>(
        Slot("AllocateAndInitializeSid"), pIdentifierAuthority, nSubAuthorityCount, nSubAuthority0,
        nSubAuthority1, nSubAuthority2, nSubAuthority3, nSubAuthority4, nSubAuthority5,
        nSubAuthority6, nSubAuthority7, pSid);
}

PVOID FreeSid(PSID pSid) {
    return CallSecurity<PFN_FreeSid>(Slot("FreeSid"), pSid);
}

BOOL IsValidSid(PSID pSid) {
    return CallSecurity<PFN_IsValidSid>(Slot("IsValidSid"), pSid);
}

PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID pSid) {
    return CallSecurity<PFN_GetSidIdentifierAuthority>(Slot("GetSidIdentifierAuthority"), pSid);
}

PUCHAR GetSidSubAuthorityCount(PSID pSid) {
    return CallSecurity<PFN_GetSidSubAuthorityCount>(Slot("GetSidSubAuthorityCount"), pSid);
}

PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority) {
    return CallSecurity<PFN_GetSidSubAuthority>(Slot("GetSidSubAuthority"), pSid, nSubAuthority);
}

LSA_UNICODE_STRING StringToLsaString(const AnsiString& Text) {
    LSA_UNICODE_STRING result{0, 0, nullptr};
    if (Text.empty())
        return result;
    int length = static_cast<int>(Text.size());
    // The trailing () zero-fills the array, so the unit after the converted text is already the
    // terminator.
    result.Buffer = new char16_t[Text.size() + 1]();
    // Destination room is length + 1 units, the whole allocation; text "abc" gives chars 3, Length
    // 6 and MaximumLength 8.
    int chars = MultiByteToWideChar(CP_ACP, 0, Text.data(), length, result.Buffer, length + 1);
    // With a multibyte code page Length can fall below the byte count: 4 bytes forming 2
    // characters give Length 4 and MaximumLength 10.
    result.Length = static_cast<USHORT>(2 * chars);
    result.MaximumLength = static_cast<USHORT>(2 * (Text.size() + 1));
    return result;
}
