#pragma once
// Writes the user list and the membership matrix without a window, through the same views and
// the same code as the window's buttons, so the files are the same bytes.

#include "app/CommandLine.h"

#include <cstdio>

class TApplication;

// Runs the export the command line asks for on the installed host. Errors go to `err` with
// the texts the window would show; the result is one of the ExitStatus values. Progress goes
// to `err` when `showProgress` is set.
int RunHeadlessExport(const CommandLine& line, std::FILE* err, bool showProgress);
