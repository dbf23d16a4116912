// Loading and saving a 300-field, 50,000-line CSV text through the CSV data set.

#include "BenchSupport.h"
#include "CsvUtil/CsvUtil.h"

#include <filesystem>
#include <string>

namespace {

constexpr int kFields = 300;
constexpr int kLines = 50000;

// Mixed cells: plain words, numbers, a quoted one with the separator and Japanese text.
const AnsiString& SampleText()
{
    static const AnsiString text = [] {
        AnsiString t;
        for (int line = 0; line < kLines; ++line) {
            for (int f = 0; f < kFields; ++f) {
                if (f) t += ',';
                switch ((line + f) % 4) {
                case 0: t += "user" + std::to_string(line); break;
                case 1: t += "\"a,b\""; break;
                case 2: t += "\x8E\x52\x93\x63 \x91\xBE\x98\x59"; break;  // 山田 太郎
                default: t += std::to_string(f); break;
                }
            }
            if (line + 1 < kLines) t += "\r\n";
        }
        return t;
    }();
    return text;
}

void BM_CsvLoad(benchmark::State& state)
{
    const AnsiString& text = SampleText();
    for (auto _ : state) {
        TCsvDataSet ds(nullptr);
        ds.LoadFromCsvText(text);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    ReportPeakMemory(state);
}
BENCHMARK(BM_CsvLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CsvSave(benchmark::State& state)
{
    const AnsiString& text = SampleText();
    TCsvDataSet ds(nullptr);
    ds.LoadFromCsvText(text);
    auto path = std::filesystem::temp_directory_path() / "ugl_bench_save.csv";
    for (auto _ : state) {
        ds.SaveToCsvFile(path.string());
    }
    auto bytes = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    ReportPeakMemory(state);
}
BENCHMARK(BM_CsvSave)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor for saving: the same bytes written with one buffered write.
void BM_CsvSaveBaseline(benchmark::State& state)
{
    WriteBytesBaseline(state, SampleText(), "ugl_bench_base.csv");
}
BENCHMARK(BM_CsvSaveBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
