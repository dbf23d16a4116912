#pragma once
// Opening a document with the desktop's associated program.

#include "platform/win/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// Gives a value above 32 on success, an error code (such as ERROR_FILE_NOT_FOUND) otherwise.
// Only the "open" verb on an existing file is supported.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        int nShowCmd);

// Starts a program with an argument vector (never through a shell command line) and does not
// wait for it. Gives false when it could not be started.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
// Replaces the launcher (tests); returns the previous one. The default starts xdg-open.
ProgramLauncher SetProgramLauncher(ProgramLauncher launcher);
