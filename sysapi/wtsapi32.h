#pragma once
// The terminal-services entry points, bound by name at start-up from "wtsapi32.dll" on every
// family.

#include "platform/win/WinTypes.h"

void WTSFreeMemory(PVOID pMemory);
BOOL WTSQueryUserConfigW(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                         LPWSTR* ppBuffer, DWORD* pBytesReturned);
BOOL WTSSetUserConfigW(LPWSTR pServerName, LPWSTR pUserName, WTS_CONFIG_CLASS WTSConfigClass,
                       LPWSTR pBuffer, DWORD DataLength);
