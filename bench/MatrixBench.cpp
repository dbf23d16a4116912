// The membership matrix of 298 groups and 20,000 users, one group holding every user,
// written to a file; beside it, the same bytes written with one buffered write.

#include "BenchHosts.h"
#include "BenchSupport.h"
#include "CsvUtil/CsvUtil.h"
#include "platform/win/Shell32.h"
#include "sysapi/SystemApi.h"
#include "tests/support/CsvCells.h"
#include "views/Dialogs.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 298;
constexpr int kUsers = 20000;

std::filesystem::path MatrixPath() {
    return std::filesystem::temp_directory_path() / "ugl_bench_matrix.csv";
}

// The user view's rows are put in directly: its own fill is measured elsewhere.
void FillUserRows(TUserListFrame& users) {
    for (int i = 0; i < kUsers; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "user%05d", i);
        users.TreeList->AddRow(
            {"BIG", id, "\x97\x98\x97\x70\x8E\xD2 " + std::string(id + 4), "", ""});
    }
}

void BM_MatrixExport(benchmark::State& state) {
    host::Host::install(MakeLargeHost(LargeHostShape{kUsers, kGroups, 0, 20, true}));
    BindSystemEntryPoints();
    Dialogs::SetSaveFileHandler([](QWidget*, const SaveDialogRequest&) {
        return QString::fromStdString(MatrixPath().string());
    });
    auto previous = SetProgramLauncher([](const std::vector<std::string>&) { return true; });
    {
        TUserListFrame users;
        FillUserRows(users);
        TGroupListFrame groups;
        groups.FillGroupList("BIG", "", "", &users);
        for (auto _ : state) {
            groups.MakeMatrixButtonClick();
        }
        state.counters["groups"] = groups.TreeList->RowCount();
    }
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(MatrixPath())) / (1024.0 * 1024.0);
    ReportPeakMemory(state);
    SetProgramLauncher(previous);
    Dialogs::SetSaveFileHandler(nullptr);
    ReleaseSystemEntryPoints();
    host::Host::install(nullptr);
}
BENCHMARK(BM_MatrixExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the bytes of the matrix file written by one buffered write.
void BM_MatrixWriteBaseline(benchmark::State& state) {
    std::ifstream in(MatrixPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    WriteBytesBaseline(state, bytes.str(), "ugl_bench_matrix_base.csv");
}
BENCHMARK(BM_MatrixWriteBaseline)->Unit(benchmark::kMillisecond);

// The anchor of the export: a plain loop that writes the same cells from memory, each
// encoded by the field rule, into one buffer and one file.
void BM_MatrixPlainLoop(benchmark::State& state) {
    std::ifstream in(MatrixPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto rows = CsvCells(bytes.str());
    const auto path = std::filesystem::temp_directory_path() / "ugl_bench_matrix_loop.csv";
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0)
                text += "\r\n";
            for (const std::string& cell : rows[r])
                AppendCsvField(text, cell, '"', ',');
            text.pop_back();
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    if (text != bytes.str())
        state.SkipWithError("the plain loop wrote other bytes than the export");
    std::filesystem::remove(path);
}
BENCHMARK(BM_MatrixPlainLoop)->Unit(benchmark::kMillisecond);

// Runs last: the matrix file is not needed any more.
void BM_RemoveMatrixFile(benchmark::State& state) {
    for (auto _ : state)
        std::filesystem::remove(MatrixPath());
}
BENCHMARK(BM_RemoveMatrixFile)->Iterations(1);

} // namespace
