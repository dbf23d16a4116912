#pragma once
// Shared by the benchmark programs: peak memory of the process, reported as a counter.

#include <benchmark/benchmark.h>

#include <string>

// Peak resident set size of the whole process so far, in MiB.
double PeakMemoryMiB();
void ReportPeakMemory(benchmark::State& state);

// The floor of writing a file: the same bytes with one buffered write per iteration, to a
// scratch file that is removed afterwards.
void WriteBytesBaseline(benchmark::State& state, const std::string& bytes, const char* scratchName);
