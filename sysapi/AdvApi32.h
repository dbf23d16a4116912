#pragma once
// The account look-up, security (local security authority and SID functions) and service and
// registry entry points, bound by name at start-up from the security library. Forwarding
// operations behave as those of NetApi32.h.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"

BOOL LookupAccountNameA(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                        LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                        SID_NAME_USE* peUse);
NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING SystemName, PLSA_OBJECT_ATTRIBUTES ObjectAttributes,
                       ACCESS_MASK DesiredAccess, PLSA_HANDLE PolicyHandle);
NTSTATUS LsaClose(LSA_HANDLE ObjectHandle);
NTSTATUS LsaFreeMemory(PVOID Buffer);
NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE PolicyHandle,
                                   POLICY_INFORMATION_CLASS InformationClass, PVOID* Buffer);
ULONG LsaNtStatusToWinError(NTSTATUS Status);
DWORD GetLengthSid(PSID pSid);
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                              BYTE nSubAuthorityCount, DWORD nSubAuthority0, DWORD nSubAuthority1,
                              DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
                              DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                              PSID* pSid);
PVOID FreeSid(PSID pSid);
BOOL IsValidSid(PSID pSid);
PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID pSid);
PUCHAR GetSidSubAuthorityCount(PSID pSid);
PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);

// A counted UTF-16 string of Text for the LSA functions. Empty text: lengths 0 and no buffer.
// Otherwise, with L the byte length of Text, Buffer is new char16_t[L + 1], zero-filled,
// which the caller frees with delete[]; Length counts the converted characters' bytes and
// MaximumLength is 2 * (L + 1).
LSA_UNICODE_STRING StringToLsaString(const AnsiString& Text);
