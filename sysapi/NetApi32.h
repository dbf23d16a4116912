#pragma once
// The network-management entry points, bound by name at start-up, with the operating-system
// tests and the text marshalling that every bound call relies on, and the start-up binding of
// all groups.
//
// The forwarding operations carry the Windows names and parameter lists. Each raises the
// unbound-call ENTException (code 0, naming the library) when its entry point is missing and
// otherwise returns the bound function's result unchanged. On the 95 family the text
// arguments and returned texts are ANSI; StringToApiBuffer and ApiBufferToString handle both.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"

NET_API_STATUS NetApiBufferFree(LPVOID Buffer);
NET_API_STATUS NetUserEnum(LPCWSTR servername, DWORD level, DWORD filter, LPBYTE* bufptr,
                           DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                           LPDWORD resume_handle);
NET_API_STATUS NetUserGetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr);
NET_API_STATUS NetGroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                            LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle);
NET_API_STATUS NetLocalGroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                 LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle);
NET_API_STATUS NetUserGetGroups(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr,
                                DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries);
NET_API_STATUS NetUserGetLocalGroups(LPCWSTR servername, LPCWSTR username, DWORD level, DWORD flags,
                                     LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                     LPDWORD totalentries);
NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries);
NET_API_STATUS NetLocalGroupDelMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries);
NET_API_STATUS NetGroupAddUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username);
NET_API_STATUS NetGroupDelUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username);
NET_API_STATUS NetLocalGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err);
NET_API_STATUS NetLocalGroupDel(LPCWSTR servername, LPCWSTR groupname);
NET_API_STATUS NetGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err);
NET_API_STATUS NetGroupDel(LPCWSTR servername, LPCWSTR groupname);
NET_API_STATUS NetUserSetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE buf,
                              LPDWORD parm_err);
NET_API_STATUS NetUserAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err);
NET_API_STATUS NetUserDel(LPCWSTR servername, LPCWSTR username);
NET_API_STATUS NetGroupGetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr,
                                DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                LPDWORD ResumeHandle);
NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                       LPDWORD totalentries, LPDWORD ResumeHandle);
NET_API_STATUS NetLocalGroupSetMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                       LPBYTE buf, DWORD totalentries);
NET_API_STATUS NetGroupSetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                DWORD totalentries);
NET_API_STATUS NetGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr);
NET_API_STATUS NetGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                               LPDWORD parm_err);
NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                    LPBYTE* bufptr);
NET_API_STATUS NetLocalGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                    LPDWORD parm_err);
NET_API_STATUS NetGetDCName(LPCWSTR servername, LPCWSTR domainname, LPBYTE* bufptr);

// Operating-system tests. Nothing is cached: each asks GetVersionExA again, and a failing
// GetVersionExA raises EOSError with the last error and its system text.
void GetWinVersion(DWORD& PlatformId, DWORD& Major, DWORD& Minor);
bool IsWinNT();
bool IsNT5OrLater();
bool IsNT5();

// Fills Buffer and returns it. NT family: Text as UTF-16, at most Size - 1 characters and a
// terminating zero (Buffer holds Size UTF-16 characters). Other families: Text as ANSI, at
// most Size bytes and a terminating zero byte (Size + 1 bytes, which fit). Longer text is
// cut at the limit.
LPWSTR StringToApiBuffer(const AnsiString& Text, LPWSTR Buffer, int Size);
// The zero-terminated text a bound function produced, as ANSI; empty for null, without
// asking the system.
AnsiString ApiBufferToString(const void* P);
// The same for a caller that asked IsWinNT once for a whole result (a page of names, one
// record), since the family cannot change within one call's answer.
AnsiString ApiBufferToString(const void* P, bool WinNT);
// A text that is only shown and written out (a full name, a description, a comment), never
// passed back to a call: the system's own conversion, whose best fit in code page 932 writes
// 〜 − ‖ ¢ £ ¬ — as the characters Japanese fonts draw for them instead of "?".
AnsiString ApiBufferToDisplayText(const void* P, bool WinNT);
// Name on the NT family, Name + "A" elsewhere.
AnsiString ApiEntryName(const AnsiString& Name);

// Accepts one log line and discards it: the program has no log output.
void LogMessage(const AnsiString& Line);

// Start-up binding of every group in its order (account look-up, network management,
// security, the SID store, Windows 2000, service and registry, the log line, terminal
// services); failures are silent and surface at the first call. Release undoes it in
// reverse order. Binding again after a release starts afresh.
void BindSystemEntryPoints();
void ReleaseSystemEntryPoints();
