#pragma once
// Shared by the benchmark programs: peak memory of the process, reported as a counter.

#include <benchmark/benchmark.h>

// Peak resident set size of the whole process so far, in MiB.
double PeakMemoryMiB();
void ReportPeakMemory(benchmark::State& state);
