/*
 * Measures what benchmarks need besides time: peak memory as a counter, and a plain write of the
 * same bytes as a baseline.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <filesystem>

#include <sys/resource.h>

double PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void ReportPeakMemory(benchmark::State& state) { state.counters["peak_MiB"] = PeakMemoryMiB(); }

void WriteBytesBaseline(benchmark::State& state, const std::string& bytes, const char* scratchName)
{
    auto path = std::filesystem::temp_directory_path() / scratchName;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::filesystem::remove(path);
    // Throughput counts every iteration's full write: 3 iterations of 1,000 bytes report 3,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
