#pragma once
// What the entry points of platform/win share: the installed host, text in both of the
// interfaces' encodings, server resolution, tracked result buffers and binary SIDs.
// Internal to platform/win.

#include "platform/host/Host.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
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

// Lays out result records followed by the texts and SIDs they point to. Used twice: once
// to measure (no area), once to fill the area that was sized by the measure.
class Packer {
  public:
    Packer(TextMode mode, char* area = nullptr) : mode_(mode), area_(area) {}
    LPWSTR Text(const WString& text);
    PSID Sid(const host::Sid& sid);
    PUCHAR Bytes(const void* data, std::size_t size);
    // Ends one record's variable part; the next starts 8-aligned.
    void EndRecord() { used_ = (used_ + 7) & ~std::size_t{7}; }
    std::size_t used() const { return used_; }

  private:
    void* Place(const void* data, std::size_t size, std::size_t align);
    TextMode mode_;
    char* area_;
    std::size_t used_ = 0;
};

// Fills one tracked block with `count` records from items[first] on, whose texts and SIDs
// were measured to take `varBytes`.
template <typename Rec, typename Item, typename Fill>
Rec* FillRecords(const std::vector<Item>& items, std::size_t first, std::size_t count, std::size_t varBytes,
                 TextMode mode, host::Releaser releaser, Fill fill)
{
    if (count == 0) return nullptr;
    std::size_t fixed = (sizeof(Rec) * count + 7) & ~std::size_t{7};
    char* block = static_cast<char*>(AllocTracked(fixed + varBytes, releaser));
    Rec* records = reinterpret_cast<Rec*>(block);
    Packer packer(mode, block + fixed);
    for (std::size_t k = 0; k < count; ++k) {
        records[k] = Rec{};
        fill(packer, records[k], items[first + k]);
        packer.EndRecord();
    }
    return records;
}

// Builds one tracked block of Count records of type Rec, choosing how many items fit into
// PrefMax bytes (at least one, while any is left). Fill(packer, record, item) writes a record.
template <typename Rec, typename Item, typename Fill>
Rec* PackRecords(const std::vector<Item>& items, std::size_t first, DWORD prefMax, TextMode mode,
                 host::Releaser releaser, Fill fill, std::size_t& count)
{
    std::size_t total = 0;
    count = 0;
    for (std::size_t i = first; i < items.size(); ++i) {
        Packer measure(mode);
        Rec scratch{};
        fill(measure, scratch, items[i]);
        measure.EndRecord();
        std::size_t size = sizeof(Rec) + measure.used();
        if (count > 0 && prefMax != MAX_PREFERRED_LENGTH && total + size > prefMax) break;
        total += size;
        ++count;
    }
    return FillRecords<Rec>(items, first, count, total - sizeof(Rec) * count, mode, releaser, fill);
}

// A single record with its texts, for the information calls.
template <typename Rec, typename Fill>
Rec* PackOne(TextMode mode, host::Releaser releaser, Fill fill)
{
    std::vector<int> one{0};
    std::size_t count = 0;
    return PackRecords<Rec>(one, 0, MAX_PREFERRED_LENGTH, mode, releaser,
                            [&](Packer& p, Rec& r, int) { fill(p, r); }, count);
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
