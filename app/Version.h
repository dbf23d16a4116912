#pragma once
// The program's version as `--version` prints it: the number set in CMake and, when built from
// a git checkout, the commit. Defined in a file generated at build time, linked into the
// program only.

const char* ProgramVersion();
