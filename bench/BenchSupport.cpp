#include "BenchSupport.h"

#include <sys/resource.h>

double PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void ReportPeakMemory(benchmark::State& state) { state.counters["peak_MiB"] = PeakMemoryMiB(); }
