#pragma once
// What the entry points of platform/win share: the installed host, text in both of the
// interfaces' encodings, server resolution, tracked result buffers and binary SIDs.
// Internal to platform/win.

#include "platform/host/Host.h"
#include "platform/rtl/Notices.h"
#include "platform/win/WinTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

using host::WString;

inline host::Host& H() { return host::Host::current(); }

// The 95 family's network functions take and return ANSI text where the NT family's use UTF-16.
enum class TextMode { Wide, Ansi };

std::string ToAnsi(const WString& text);      // system ANSI code page
WString FromAnsi(const std::string& text);    // system ANSI code page
using host::ToUtf8;                           // for the call log
WString ArgText(LPCWSTR arg, TextMode mode);  // null gives empty text

// The server an entry point acts on: null or empty is the local computer. On failure gives
// null and sets status (unknown name: ERROR_BAD_NETPATH; unreachable: RPC_S_SERVER_UNAVAILABLE;
// a server without an account database: ERROR_ACCESS_DENIED).
host::Server* ResolveServer(const WString& name, DWORD& status);

// Blocks handed to callers, tracked in the host's ledger until their release routine runs.
void* AllocTracked(std::size_t bytes, host::Releaser releaser);
// Releases a tracked block: false when it was unknown (then nothing is freed).
bool FreeTracked(const void* block, host::Releaser releaser);

// Places the texts and SIDs of result records in a block, from its end downwards, never below
// the records' own part at its front. What does not fit is not written: the packer is then
// overflowed and the record it belongs to must be dropped.
class Packer {
  public:
    Packer(TextMode mode, char* area, std::size_t top, std::size_t floor)
        : mode_(mode), area_(area), top_(top), floor_(floor)
    {
    }
    LPWSTR Text(const WString& text);
    PSID Sid(const host::Sid& sid);
    PUCHAR Bytes(const void* data, std::size_t size);
    bool overflowed() const { return overflowed_; }
    std::size_t top() const { return top_; }

  private:
    void* Place(const void* data, std::size_t size, std::size_t align);
    TextMode mode_;
    char* area_;
    std::size_t top_;
    std::size_t floor_;
    bool overflowed_ = false;
};

constexpr std::size_t kUnboundedPageStart = 512;  // first block without a preferred maximum: one record fits

// One page in one pass, laid out as the system lays out its answers: records from the front of
// a block of PrefMax bytes, their texts and SIDs from its back, as many as fit. The first record
// always gets in (alone, in a larger block, when even it does not fit); without a preferred
// maximum the block doubles until every item fits. At(k) gives the page's k-th item or null
// after the last; Fill(packer, record, item) writes one record. Null when there is no item.
template <typename Rec, typename At, typename Fill>
Rec* PackPage(At at, DWORD prefMax, TextMode mode, host::Releaser releaser, Fill fill, std::size_t& count)
{
    const bool unbounded = prefMax == MAX_PREFERRED_LENGTH;
    std::size_t capacity = unbounded ? kUnboundedPageStart : std::max<std::size_t>(prefMax, sizeof(Rec));
    std::size_t limit = SIZE_MAX;  // records a page may hold
    for (;;) {
        count = 0;
        if (!at(0)) return nullptr;
        char* block = static_cast<char*>(AllocTracked(capacity, releaser));
        Rec* records = reinterpret_cast<Rec*>(block);
        std::size_t top = capacity & ~std::size_t{7};
        bool grow = false;
        while (count < limit) {
            const auto* item = at(count);
            if (!item) break;
            const std::size_t floor = (count + 1) * sizeof(Rec);
            Rec record{};
            Packer packer(mode, block, top, floor);
            if (floor <= top) fill(packer, record, *item);
            if (floor > top || packer.overflowed()) {
                grow = count == 0 || unbounded;
                break;
            }
            records[count++] = record;
            top = packer.top() & ~std::size_t{7};
        }
        if (!grow) return records;
        FreeTracked(block, releaser);
        if (!unbounded) limit = 1;
        capacity *= 2;
    }
}

// A page of items[first] on.
template <typename Rec, typename Item, typename Fill>
Rec* PackRecords(const std::vector<Item>& items, std::size_t first, DWORD prefMax, TextMode mode,
                 host::Releaser releaser, Fill fill, std::size_t& count)
{
    auto at = [&](std::size_t k) { return first + k < items.size() ? &items[first + k] : nullptr; };
    return PackPage<Rec>(at, prefMax, mode, releaser, fill, count);
}

// A single record with its texts, for the information calls.
template <typename Rec, typename Fill>
Rec* PackOne(TextMode mode, host::Releaser releaser, Fill fill)
{
    const int one = 0;
    std::size_t count = 0;
    return PackPage<Rec>([&](std::size_t k) { return k == 0 ? &one : nullptr; }, MAX_PREFERRED_LENGTH, mode,
                         releaser, [&](Packer& p, Rec& r, int) { fill(p, r); }, count);
}

// Binary SIDs: revision, count, six authority bytes, then the sub-authorities.
std::vector<BYTE> SidBytes(const host::Sid& sid);
std::optional<host::Sid> SidFromBytes(const void* sid);
using host::ChildSid;

// An account resolved by name or SID across the host's databases.
using ResolvedAccount = host::Account;
// "DOMAIN\name" or a bare name as seen from the server `from` (its own database first,
// then the local computer's domain).
std::optional<ResolvedAccount> ResolveAccountName(const WString& text, host::Server* from);
std::optional<ResolvedAccount> ResolveAccountSid(const host::Sid& sid);

// An entry point whose store could not answer (host::StoreError) returns that status the way
// its family reports failures: as the result, as the last error, or as an NT status.
DWORD StoreFailureAsResult(DWORD status);
BOOL StoreFailureAsLastError(DWORD status);
NTSTATUS StoreFailureAsNtStatus(DWORD status);
DWORD WinErrorOfNtStatus(NTSTATUS status);

template <auto Fn, auto OnFailure>
struct Guarded;
template <typename R, typename... A, R (*Fn)(A...), auto OnFailure>
struct Guarded<Fn, OnFailure> {
    static R Call(A... args)
    {
        try {
            return Fn(args...);
        } catch (const host::StoreError& e) {
            // The status alone cannot say which server failed or which bound it reached.
            Notices::Report(e.what());
            return static_cast<R>(OnFailure(e.status()));
        }
    }
};

// Exported functions by name, for the loader.
struct ExportEntry {
    std::string name;
    FARPROC proc;
};
std::vector<ExportEntry> NetApiExports();
std::vector<ExportEntry> AdvApiExports();
std::vector<ExportEntry> WtsApiExports();

template <typename Fn>
FARPROC AsProc(Fn fn)
{
    return reinterpret_cast<FARPROC>(fn);
}

}  // namespace win
