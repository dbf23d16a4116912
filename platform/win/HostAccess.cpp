/*
 * Shared helpers for the Windows-style account functions, built on the host state reached through
 * H(). It converts text between UTF-16 and the ANSI code page, maps a server name to a server or a
 * Win32 status, and hands out and takes back caller buffers through the host's buffer ledger.
 * Packer fills a caller buffer downward with strings and SIDs. The file also converts host::Sid to
 * and from the binary SID layout, resolves account names and SIDs across every server's database,
 * and turns a Win32 failure into a result code, a last error or an NT status that converts back.
 */
#include "platform/win/HostAccess.h"

#include "platform/win/Kernel32.h"

#include <cstdlib>
#include <cstring>

namespace win {

std::string ToAnsi(const WString& text)
{
    if (text.empty()) return {};
    // The ANSI entry points hand out names that callers pass back to other calls: a name the
    // code page cannot hold exactly gets "?", never a look-alike that names another account.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(text.size());
    // WC_NO_BEST_FIT_CHARS is withheld when the ANSI page is UTF-8, which does not accept that
    // flag. The first call, with no buffer, returns the needed size and the second fills it; a
    // failed first call yields 0 and an empty result.
    int n = WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

WString FromAnsi(const std::string& text)
{
    if (text.empty()) return {};
    // Same two-pass sizing; flags of 0 leave bytes without a mapping to the converter's default
    // handling.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    WString out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

WString ArgText(LPCWSTR arg, TextMode mode)
{
    // In Ansi mode the LPCWSTR really points at narrow bytes from an ANSI entry point, so they are
    // reread as char and widened; a null argument becomes an empty string.
    if (!arg) return {};
    if (mode == TextMode::Ansi) return FromAnsi(reinterpret_cast<const char*>(arg));
    return WString(arg);
}

host::Server* ResolveServer(const WString& name, DWORD& status)
{
    // The checks run in a fixed order, so an unknown name reports ERROR_BAD_NETPATH before
    // reachability is considered. status is set on every path, and the pointer is null unless it
    // is NERR_Success.
    host::Server* server = H().findServer(name);
    if (!server) {
        status = ERROR_BAD_NETPATH;
        return nullptr;
    }
    if (!server->reachable) {
        status = RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
    }
    if (!server->accounts) {
        status = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    status = NERR_Success;
    return server;
}

void* AllocTracked(std::size_t bytes, host::Releaser releaser)
{
    // The block is zero-filled and at least one byte, so a zero-size request still gets a distinct
    // pointer for the ledger to track.
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!block) throw std::bad_alloc();
    H().buffers().handedOut(block, releaser);
    return block;
}

bool FreeTracked(const void* block, host::Releaser releaser)
{
    auto& ledger = H().buffers();
    // A block the ledger does not hold, whether never handed out or already released, is only
    // recorded and never reaches free.
    if (!ledger.isLive(block)) {
        ledger.released(block, releaser);  // counts the unknown release
        return false;
    }
    ledger.released(block, releaser);
    std::free(const_cast<void*>(block));
    return true;
}

// ---- Packer ------------------------------------------------------------------------------

void* Packer::Place(const void* data, std::size_t size, std::size_t align)
{
    // Data goes downward from top_ and never below floor_. size > top_ keeps the subtraction from
    // wrapping, and align must be a power of two for the mask. Once overflowed_ is set, every
    // later call fails, so one check after packing covers them all.
    if (overflowed_ || size > top_ || ((top_ - size) & ~(align - 1)) < floor_) {
        overflowed_ = true;
        return nullptr;
    }
    // Example: top_ 100, size 10 and align 4 give 90 & ~3 = 88, so the data occupies offsets
    // 88–97.
    top_ = (top_ - size) & ~(align - 1);
    std::memcpy(area_ + top_, data, size);
    return area_ + top_;
}

LPWSTR Packer::Text(const WString& text)
{
    if (mode_ == TextMode::Ansi) {
        std::string ansi = ToAnsi(text);
        // ANSI text is narrow bytes with a one-byte terminator at byte alignment, returned under
        // the LPWSTR type that the ANSI entry points share.
        return static_cast<LPWSTR>(Place(ansi.c_str(), ansi.size() + 1, 1));
    }
    // The terminator is included: "ab" takes (2 + 1) * 2 = 6 bytes.
    return static_cast<LPWSTR>(Place(text.c_str(), (text.size() + 1) * sizeof(char16_t), alignof(char16_t)));
}

PSID Packer::Sid(const host::Sid& sid)
{
    std::vector<BYTE> bytes = SidBytes(sid);
    return Place(bytes.data(), bytes.size(), 4);
}

PUCHAR Packer::Bytes(const void* data, std::size_t size) { return static_cast<PUCHAR>(Place(data, size, 4)); }

// ---- SIDs -------------------------------------------------------------------------------

std::vector<BYTE> SidBytes(const host::Sid& sid)
{
    // Revision, count, six authority bytes, then each 32-bit sub-authority in host byte order; two
    // sub-authorities give 8 + 4 * 2 = 16 bytes.
    std::vector<BYTE> out(8 + 4 * sid.subAuthorities.size());
    out[0] = sid.revision;
    out[1] = static_cast<BYTE>(sid.subAuthorities.size());
    std::memcpy(&out[2], sid.authority.data(), 6);
    for (std::size_t i = 0; i < sid.subAuthorities.size(); ++i) {
        std::memcpy(&out[8 + 4 * i], &sid.subAuthorities[i], 4);
    }
    return out;
}

std::optional<host::Sid> SidFromBytes(const void* sid)
{
    if (!sid) return std::nullopt;
    auto bytes = static_cast<const BYTE*>(sid);
    // Only revision and count are checked, and 8 + 4 * count bytes are then read, so sid must
    // point to a whole SID.
    if (bytes[0] != SID_REVISION || bytes[1] > SID_MAX_SUB_AUTHORITIES) return std::nullopt;
    host::Sid out;
    out.revision = bytes[0];
    std::memcpy(out.authority.data(), bytes + 2, 6);
    out.subAuthorities.resize(bytes[1]);
    for (std::size_t i = 0; i < out.subAuthorities.size(); ++i) {
        std::memcpy(&out.subAuthorities[i], bytes + 8 + 4 * i, 4);
    }
    return out;
}

namespace {

host::AccountDatabase* DatabaseOfDomain(const WString& domain)
{
    // The first server in map order whose database has a matching domain name wins.
    for (auto& [key, server] : H().servers) {
        if (server.accounts && host::SameName(server.accounts->domainName(), domain)) return server.accounts.get();
    }
    return nullptr;
}

}  // namespace

std::optional<ResolvedAccount> ResolveAccountName(const WString& text, host::Server* from)
{
    // Only the first backslash splits, so "CORP\a\b" looks up "a\b" in CORP.
    auto slash = text.find(u'\\');
    if (slash != WString::npos) {
        WString domain = text.substr(0, slash);
        WString name = text.substr(slash + 1);
        // BUILTIN names use the requesting server's database, else the local server's, and are
        // accepted only if BuiltinRid knows them and the entry found is an Alias.
        if (host::SameName(domain, u"BUILTIN")) {
            host::AccountDatabase* db = from && from->accounts ? from->accounts.get() : nullptr;
            if (!db) {
                if (host::Server* local = H().localServer()) db = local->accounts.get();
            }
            if (!db || !host::BuiltinRid(name)) return std::nullopt;
            auto found = db->findName(name);
            if (!found || found->use != host::SidUse::Alias) return std::nullopt;
            return found;
        }
        host::AccountDatabase* db = DatabaseOfDomain(domain);
        if (!db) return std::nullopt;
        return db->findName(name);
    }
    // An unqualified name tries the requesting server's accounts, then its domain name as a Domain
    // result carrying the domain SID, then, on a domain member, the machine's domain.
    if (from && from->accounts) {
        if (auto found = from->accounts->findName(text)) return found;
        if (host::SameName(from->accounts->domainName(), text)) {
            return ResolvedAccount{text, WString(), from->accounts->domainSid(), host::SidUse::Domain};
        }
    }
    const auto& machine = H().machine;
    if (machine.domainMember) {
        if (host::AccountDatabase* db = DatabaseOfDomain(machine.domainName)) {
            if (auto found = db->findName(text)) return found;
        }
    }
    return std::nullopt;
}

std::optional<ResolvedAccount> ResolveAccountSid(const host::Sid& sid)
{
    // The first database in map order that knows the SID answers.
    for (auto& [key, server] : H().servers) {
        if (!server.accounts) continue;
        if (auto found = server.accounts->findSid(sid)) return found;
    }
    return std::nullopt;
}

namespace {

struct NtMapping {
    DWORD win;
    NTSTATUS nt;
};
// One table serves both directions, and the first matching entry wins in each.
const NtMapping kNtMappings[] = {
    {ERROR_SUCCESS, STATUS_SUCCESS},
    {ERROR_INVALID_HANDLE, STATUS_INVALID_HANDLE},
    {ERROR_INVALID_PARAMETER, STATUS_INVALID_PARAMETER},
    {ERROR_NOT_ENOUGH_MEMORY, STATUS_NO_MEMORY},
    {ERROR_ACCESS_DENIED, STATUS_ACCESS_DENIED},
    {ERROR_NONE_MAPPED, STATUS_NONE_MAPPED},
    {RPC_S_SERVER_UNAVAILABLE, RPC_NT_SERVER_UNAVAILABLE},
    {ERROR_LOGON_FAILURE, STATUS_LOGON_FAILURE},
    {ERROR_ACCOUNT_DISABLED, STATUS_ACCOUNT_DISABLED},
    // A server certificate that no trusted authority issued.
    {SEC_E_UNTRUSTED_ROOT, STATUS_ISSUING_CA_UNTRUSTED},
};

// Any other Win32 error travels inside an NT status of the Win32 facility, which the
// conversion back unwraps, so no cause is lost on the way through the LSA functions.
constexpr DWORD kNtWin32Facility = 0xC0070000u;

}  // namespace

// Each StoreFailureAs* turns one Win32 status into an entry point's return form; this one returns
// the status itself.
DWORD StoreFailureAsResult(DWORD status) { return status; }

BOOL StoreFailureAsLastError(DWORD status)
{
    // Recorded in H().lastError for a later read, with FALSE as the failure return.
    H().lastError = status;
    return FALSE;
}

NTSTATUS StoreFailureAsNtStatus(DWORD status)
{
    for (const auto& m : kNtMappings) {
        if (m.win == status) return m.nt;
    }
    // Example: an unmapped 0x1234 becomes 0xC0071234, which WinErrorOfNtStatus turns back into
    // 0x1234; a status above 0xFFFF cannot be wrapped and becomes STATUS_UNSUCCESSFUL.
    if (status <= 0xFFFFu) return static_cast<NTSTATUS>(kNtWin32Facility | status);
    return STATUS_UNSUCCESSFUL;
}

DWORD WinErrorOfNtStatus(NTSTATUS status)
{
    for (const auto& m : kNtMappings) {
        if (m.nt == status) return m.win;
    }
    if ((static_cast<DWORD>(status) & 0xFFFF0000u) == kNtWin32Facility) return static_cast<DWORD>(status) & 0xFFFFu;
    // STATUS_UNSUCCESSFUL is neither in the table nor in the Win32 facility, so it ends here as
    // ERROR_MR_MID_NOT_FOUND.
    return ERROR_MR_MID_NOT_FOUND;
}

}  // namespace win
