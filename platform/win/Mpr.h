#pragma once
// Network-provider connections (the IPC$ share of a server).

#include "platform/win/WinTypes.h"

DWORD WNetAddConnection2A(NETRESOURCEA* lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD dwFlags);
DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce);
