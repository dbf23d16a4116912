/*
 * Each entry point gets its own pointer type, and functions with identical shapes share one alias,
 * so PFN_NetLocalGroupDelMembers and PFN_NetGroupSetUsers are the very same type as
 * PFN_NetLocalGroupAddMembers. LookupAccountNameA is the only type declared with narrow strings.
 * Because the ANSI network-management variants reuse the wide types, an LPCWSTR parameter may
 * actually carry ANSI bytes, and the caller must choose the encoding by the variant bound, not by
 * the declared type. Nothing here loads a library or looks up a name.
 */
#pragma once
// The signatures of the entry points that are bound by name (GetProcAddress) from the
// network-management, security, account look-up and terminal-services libraries. A caller
// converts the FARPROC it got to one of these types before calling it.
//
// On the 95 family the network-management functions are the ANSI variants (name + "A"):
// the same signatures, with every text argument and every returned text in the system's
// ANSI code page instead of UTF-16.

#include "platform/win/WinTypes.h"

// ---- Network management ----------------------------------------------------------------
using PFN_NetApiBufferFree = NET_API_STATUS (*)(LPVOID Buffer);
using PFN_NetUserEnum = NET_API_STATUS (*)(LPCWSTR servername, DWORD level, DWORD filter, LPBYTE* bufptr,
                                           DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                           LPDWORD resume_handle);
using PFN_NetUserGetInfo = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr);
using PFN_NetUserSetInfo = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE buf,
                                              LPDWORD parm_err);
using PFN_NetUserAdd = NET_API_STATUS (*)(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err);
using PFN_NetUserDel = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR username);
using PFN_NetGroupEnum = NET_API_STATUS (*)(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                            LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle);
using PFN_NetLocalGroupEnum = PFN_NetGroupEnum;
using PFN_NetUserGetGroups = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr,
                                                DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries);
using PFN_NetUserGetLocalGroups = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR username, DWORD level,
                                                     DWORD flags, LPBYTE* bufptr, DWORD prefmaxlen,
                                                     LPDWORD entriesread, LPDWORD totalentries);
using PFN_NetLocalGroupAddMembers = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                       LPBYTE buf, DWORD totalentries);
using PFN_NetLocalGroupDelMembers = PFN_NetLocalGroupAddMembers;
using PFN_NetLocalGroupSetMembers = PFN_NetLocalGroupAddMembers;
using PFN_NetGroupSetUsers = PFN_NetLocalGroupAddMembers;
using PFN_NetGroupAddUser = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username);
using PFN_NetGroupDelUser = PFN_NetGroupAddUser;
using PFN_NetLocalGroupAdd = NET_API_STATUS (*)(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err);
using PFN_NetGroupAdd = PFN_NetLocalGroupAdd;
using PFN_NetLocalGroupDel = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR groupname);
using PFN_NetGroupDel = PFN_NetLocalGroupDel;
using PFN_NetGroupGetUsers = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                                LPDWORD totalentries, LPDWORD ResumeHandle);
using PFN_NetLocalGroupGetMembers = PFN_NetGroupGetUsers;
using PFN_NetGroupGetInfo = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr);
using PFN_NetLocalGroupGetInfo = PFN_NetGroupGetInfo;
using PFN_NetGroupSetInfo = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                               LPDWORD parm_err);
using PFN_NetLocalGroupSetInfo = PFN_NetGroupSetInfo;
using PFN_NetGetDCName = NET_API_STATUS (*)(LPCWSTR servername, LPCWSTR domainname, LPBYTE* bufptr);

// ---- Account look-up and security --------------------------------------------------------
using PFN_LookupAccountNameA = BOOL (*)(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                                        LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                        SID_NAME_USE* peUse);
using PFN_LsaOpenPolicy = NTSTATUS (*)(PLSA_UNICODE_STRING SystemName, PLSA_OBJECT_ATTRIBUTES ObjectAttributes,
                                       ACCESS_MASK DesiredAccess, PLSA_HANDLE PolicyHandle);
using PFN_LsaClose = NTSTATUS (*)(LSA_HANDLE ObjectHandle);
using PFN_LsaFreeMemory = NTSTATUS (*)(PVOID Buffer);
using PFN_LsaQueryInformationPolicy = NTSTATUS (*)(LSA_HANDLE PolicyHandle, POLICY_INFORMATION_CLASS InformationClass,
                                                   PVOID* Buffer);
using PFN_LsaNtStatusToWinError = ULONG (*)(NTSTATUS Status);
using PFN_GetLengthSid = DWORD (*)(PSID pSid);
using PFN_AllocateAndInitializeSid = BOOL (*)(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                              BYTE nSubAuthorityCount, DWORD nSubAuthority0, DWORD nSubAuthority1,
                                              DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
                                              DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                                              PSID* pSid);
using PFN_FreeSid = PVOID (*)(PSID pSid);
using PFN_IsValidSid = BOOL (*)(PSID pSid);
using PFN_GetSidIdentifierAuthority = PSID_IDENTIFIER_AUTHORITY (*)(PSID pSid);
using PFN_GetSidSubAuthorityCount = PUCHAR (*)(PSID pSid);
using PFN_GetSidSubAuthority = PDWORD (*)(PSID pSid, DWORD nSubAuthority);
using PFN_ConvertSidToStringSidW = BOOL (*)(PSID Sid, LPWSTR* StringSid);
using PFN_ConvertStringSidToSidW = BOOL (*)(LPCWSTR StringSid, PSID* Sid);

// ---- Terminal services ---------------------------------------------------------------------
using PFN_WTSFreeMemory = void (*)(PVOID pMemory);
using PFN_WTSQueryUserConfigW = BOOL (*)(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                                         LPWSTR* ppBuffer, DWORD* pBytesReturned);
using PFN_WTSSetUserConfigW = BOOL (*)(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                                       LPWSTR pBuffer, DWORD DataLength);

// Converts a bound entry point to its signature.
template <typename Fn>
Fn EntryAs(FARPROC proc)
{
    // A plain cast with no check: a null FARPROC gives a null Fn, which must be tested before the
    // call, and Fn must match the real function's signature for the call to behave.
    return reinterpret_cast<Fn>(proc);
}
