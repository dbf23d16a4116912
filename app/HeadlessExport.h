#pragma once
// Writes the user list and the membership matrix without a window: it reads and writes
// through the membership model that the window's views call, so the files are the same bytes.
// No widget, no dialog and no event loop is involved.

#include "app/CommandLine.h"

#include <cstdio>

// Runs the export the command line asks for on the installed host. Errors go to `err` with
// the texts the window would show; the result is one of the ExitStatus values. Progress goes
// to `err` when `showProgress` is set.
int RunHeadlessExport(const CommandLine& line, std::FILE* err, bool showProgress);
