#pragma once
// The kernel functions the program imports directly: library loading, version, last error,
// system message texts, local memory, the computer name and code-page conversions.

#include "platform/win/WinTypes.h"

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
void SetLastError(DWORD dwErrCode);
DWORD GetLastError();

// Only system messages (FORMAT_MESSAGE_FROM_SYSTEM) exist; inserts are never expanded.
// Gives the number of bytes written without the terminator, 0 on failure.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, void* Arguments);

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT uFlags, std::size_t uBytes);
HLOCAL LocalFree(HLOCAL hMem);  // null on success

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);

UINT GetACP();
// Code pages: CP_ACP (the system's ANSI code page), 932 and CP_UTF8. With a zero output
// size they give the size needed. Lengths of -1 include the terminating zero.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
