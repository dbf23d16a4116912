// Code-page conversions of a million characters that convert beside a million that do not:
// each costs the same per character, so a server's text of unconvertible characters cannot
// stretch a fill.

#include "BenchSupport.h"
#include "platform/win/Kernel32.h"

#include <string>

namespace {

constexpr std::size_t kCharacters = 1000000;

// UTF-16 to code page 932: 表 converts; U+FFFD (what broken UTF-8 decodes to) does not.
void BM_WideTo932(benchmark::State& state, char16_t c, DWORD flags) {
    const std::u16string text(kCharacters, c);
    const int size = static_cast<int>(text.size());
    std::string out(text.size() * 2, '\0');
    for (auto _ : state) {
        const int n = WideCharToMultiByte(932, flags, text.data(), size, out.data(),
                                          static_cast<int>(out.size()), nullptr, nullptr);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCharacters));
    ReportPeakMemory(state);
}
BENCHMARK_CAPTURE(BM_WideTo932, mappable, u'\u8868', 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WideTo932, unmappable, u'\uFFFD', 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WideTo932, mappable_no_best_fit, u'\u8868', WC_NO_BEST_FIT_CHARS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WideTo932, best_fit_refused, u'\u301C', WC_NO_BEST_FIT_CHARS)
    ->Unit(benchmark::kMillisecond);

// Narrow text to UTF-16: a million characters of well-formed UTF-8 or of 932, beside a
// million bytes that start no character.
void BM_ToWide(benchmark::State& state, UINT codePage, std::string unit) {
    std::string text;
    text.reserve(kCharacters * unit.size());
    for (std::size_t i = 0; i < kCharacters; ++i)
        text += unit;
    const int size = static_cast<int>(text.size());
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        const int n = MultiByteToWideChar(codePage, 0, text.data(), size, out.data(),
                                          static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCharacters));
    ReportPeakMemory(state);
}
BENCHMARK_CAPTURE(BM_ToWide, utf8_mappable, CP_UTF8, std::string("\xE8\xA1\xA8"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToWide, utf8_broken, CP_UTF8, std::string("\xFF"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToWide, cp932_mappable, 932u, std::string("\x95\x5C"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToWide, cp932_broken, 932u, std::string("\xA0"))
    ->Unit(benchmark::kMillisecond);

// UTF-16 to UTF-8: a lone surrogate cannot be encoded.
void BM_WideToUtf8(benchmark::State& state, char16_t c) {
    const std::u16string text(kCharacters, c);
    const int size = static_cast<int>(text.size());
    std::string out(text.size() * 3, '\0');
    for (auto _ : state) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(),
                                          static_cast<int>(out.size()), nullptr, nullptr);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCharacters));
}
BENCHMARK_CAPTURE(BM_WideToUtf8, mappable, u'\u8868')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WideToUtf8, lone_surrogate, u'\xD800')->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
