// Security identifiers, account look-up and the local security authority's policy.

#include "platform/win/EntryPoints.h"
#include "platform/win/HostAccess.h"
#include "platform/win/Kernel32.h"
#include "platform/win/Security.h"

#include <cstring>
#include <string>

namespace win {
namespace {

using host::Releaser;

// The header is 8 bytes: revision at byte 0, sub-authority count at byte 1 and a 6-byte authority
// at bytes 2 to 7. Each sub-authority adds 4 bytes, so two of them give 16.
DWORD SidLength(PSID sid) { return 8 + 4 * static_cast<DWORD>(static_cast<const BYTE*>(sid)[1]); }

bool ValidSid(PSID sid)
{
    if (!sid) return false;
    auto bytes = static_cast<const BYTE*>(sid);
    // Only the revision and the count byte are checked; null is invalid.
    return bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

PSID TrackedSid(const host::Sid& sid, Releaser releaser)
{
    // The block is serialised by SidBytes and tagged with the releaser that FreeTracked is later
    // given by the matching free call, FreeSid or LocalFree.
    std::vector<BYTE> bytes = SidBytes(sid);
    void* block = AllocTracked(bytes.size(), releaser);
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// ---- SID functions ---------------------------------------------------------------------

DWORD GetLengthSidImpl(PSID pSid) { return ValidSid(pSid) ? SidLength(pSid) : 0; }

BOOL IsValidSidImpl(PSID pSid) { return ValidSid(pSid) ? TRUE : FALSE; }

PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthorityImpl(PSID pSid)
{
    return reinterpret_cast<PSID_IDENTIFIER_AUTHORITY>(static_cast<BYTE*>(pSid) + 2);
}

PUCHAR GetSidSubAuthorityCountImpl(PSID pSid) { return static_cast<BYTE*>(pSid) + 1; }

PDWORD GetSidSubAuthorityImpl(PSID pSid, DWORD n)
{
    // Sub-authority n starts at byte 8 + 4n, after the fixed header.
    return reinterpret_cast<PDWORD>(static_cast<BYTE*>(pSid) + 8 + 4 * n);
}

BOOL AllocateAndInitializeSidImpl(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                  DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* pSid)
{
    H().logCall("AllocateAndInitializeSid", {std::to_string(count)});
    // The output is cleared first, so every failure leaves it null.
    if (pSid) *pSid = nullptr;
    if (!authority || !pSid || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::Sid sid;
    std::memcpy(sid.authority.data(), authority->Value, 6);
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    // Only the first count of the eight values are used: a count of 2 keeps s0 and s1.
    sid.subAuthorities.assign(subs, subs + count);
    *pSid = TrackedSid(sid, Releaser::FreeSid);
    return TRUE;
}

PVOID FreeSidImpl(PSID pSid)
{
    H().logCall("FreeSid");
    if (!pSid) return nullptr;
    // Returns null when FreeTracked succeeds and hands the pointer back when it reports failure.
    return FreeTracked(pSid, Releaser::FreeSid) ? nullptr : pSid;
}

// Authorities above 32 bits print in hexadecimal, as the system does.
WString SidString(const host::Sid& sid)
{
    std::string text = "S-";
    text.append(std::to_string(sid.revision)).append("-");
    const auto& a = sid.authority;
    // With the top two authority bytes zero, bytes 2 to 5 print as one decimal number, so
    // authority {0,0,0,0,0,5} with sub-authorities 32 and 544 gives "S-1-5-32-544". Otherwise all
    // six bytes are printed as twelve hex digits after "0x".
    if (a[0] == 0 && a[1] == 0) {
        std::uint64_t value = 0;
        for (int i = 2; i < 6; ++i) value = (value << 8) | a[i];
        text += std::to_string(value);
    } else {
        static const char digits[] = "0123456789ABCDEF";
        text += "0x";
        for (BYTE b : a) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }
    for (DWORD s : sid.subAuthorities) text.append("-").append(std::to_string(s));
    // Each byte is widened on its own; the text holds only ASCII digits, letters and dashes.
    return WString(text.begin(), text.end());
}

BOOL ConvertSidToStringSidWImpl(PSID Sid, LPWSTR* StringSid)
{
    H().logCall("ConvertSidToStringSidW");
    if (StringSid) *StringSid = nullptr;
    auto sid = ValidSid(Sid) ? SidFromBytes(Sid) : std::nullopt;
    if (!sid || !StringSid) {
        // A missing or unreadable SID reports ERROR_INVALID_SID; a valid SID with a null output
        // reports ERROR_INVALID_PARAMETER.
        SetLastError(sid ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SID);
        return FALSE;
    }
    WString text = SidString(*sid);
    // The size is in bytes and includes the terminating zero; the block is tagged for LocalFree.
    auto block = static_cast<LPWSTR>(AllocTracked((text.size() + 1) * 2, Releaser::LocalFree));
    std::memcpy(block, text.c_str(), (text.size() + 1) * 2);
    *StringSid = block;
    return TRUE;
}

std::optional<std::uint64_t> Number(const WString& word, std::uint64_t max)
{
    // Accepts decimal, or hex after "0x" or "0X". "0x" alone fails, because the hex prefix needs a
    // digit after it and 'x' is no decimal digit.
    if (word.empty() || word.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    bool hex = word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X');
    for (std::size_t i = hex ? 2 : 0; i < word.size(); ++i) {
        char16_t c = word[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // Every step is bounded by max, and the callers here pass at most 2^48 - 1, so value * 16
        // + digit cannot overflow 64 bits.
        if (value > max) return std::nullopt;
    }
    return value;
}

std::optional<host::Sid> ParseSidString(const WString& text)
{
    if (text.size() < 2 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return std::nullopt;
    std::vector<WString> words;
    std::size_t start = 2;
    while (true) {
        // Splits at every dash: "S-1-5-32-544" gives words "1", "5", "32" and "544". Two dashes in
        // a row give an empty word, which Number rejects.
        std::size_t dash = text.find(u'-', start);
        words.push_back(text.substr(start, dash == WString::npos ? WString::npos : dash - start));
        if (dash == WString::npos) break;
        start = dash + 1;
    }
    // The revision and the authority are required; at most SID_MAX_SUB_AUTHORITIES sub-authorities
    // may follow.
    if (words.size() < 2 || words.size() - 2 > SID_MAX_SUB_AUTHORITIES) return std::nullopt;
    auto revision = Number(words[0], 255);
    auto authority = Number(words[1], 0xFFFFFFFFFFFFull);
    if (!revision || *revision != SID_REVISION || !authority) return std::nullopt;
    host::Sid sid;
    // The authority is stored big-endian: 5 becomes bytes {0,0,0,0,0,5}.
    for (int i = 5; i >= 0; --i) sid.authority[static_cast<std::size_t>(i)] = static_cast<BYTE>(*authority >> (8 * (5 - i)));
    for (std::size_t i = 2; i < words.size(); ++i) {
        auto sub = Number(words[i], 0xFFFFFFFFu);
        if (!sub) return std::nullopt;
        sid.subAuthorities.push_back(static_cast<DWORD>(*sub));
    }
    return sid;
}

BOOL ConvertStringSidToSidWImpl(LPCWSTR StringSid, PSID* Sid)
{
    WString text = StringSid ? WString(StringSid) : WString();
    // The text is converted to UTF-8 only when calls are recorded.
    if (H().recordCalls) H().logCall("ConvertStringSidToSidW", {ToUtf8(text)});
    if (Sid) *Sid = nullptr;
    auto sid = ParseSidString(text);
    if (!sid || !Sid) {
        SetLastError(sid ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SID);
        return FALSE;
    }
    *Sid = TrackedSid(*sid, Releaser::LocalFree);
    return TRUE;
}

// ---- Account look-up ---------------------------------------------------------------------

BOOL LookupAccountNameAImpl(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                            LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName, SID_NAME_USE* peUse)
{
    WString system = lpSystemName ? FromAnsi(lpSystemName) : WString();
    WString account = lpAccountName ? FromAnsi(lpAccountName) : WString();
    if (H().recordCalls) H().logCall("LookupAccountNameA", {ToUtf8(system), ToUtf8(account)});
    // When faultFor yields a code, the call fails with it before any parameter is checked.
    if (auto fault = H().faultFor("LookupAccountNameA", system, {}, account)) {
        SetLastError(*fault);
        return FALSE;
    }
    if (!cbSid || !cchReferencedDomainName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD status;
    host::Server* server = ResolveServer(system, status);
    if (!server) {
        SetLastError(status);
        return FALSE;
    }
    auto found = ResolveAccountName(account, server);
    if (!found) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    std::vector<BYTE> sid = SidBytes(found->sid);
    std::string domain = ToAnsi(found->domain);
    // The domain needs room for its terminator, hence <=. A short buffer or a null one gets both
    // required sizes written back, the domain's including the terminator, so the caller can
    // allocate and call again.
    if (*cbSid < sid.size() || *cchReferencedDomainName <= domain.size() || !Sid || !ReferencedDomainName) {
        *cbSid = static_cast<DWORD>(sid.size());
        *cchReferencedDomainName = static_cast<DWORD>(domain.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(Sid, sid.data(), sid.size());
    *cbSid = static_cast<DWORD>(sid.size());
    std::memcpy(ReferencedDomainName, domain.c_str(), domain.size() + 1);
    *cchReferencedDomainName = static_cast<DWORD>(domain.size());
    if (peUse) *peUse = static_cast<SID_NAME_USE>(found->use);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- Local security authority --------------------------------------------------------------

NTSTATUS LsaOpenPolicyImpl(PLSA_UNICODE_STRING SystemName, PLSA_OBJECT_ATTRIBUTES, ACCESS_MASK DesiredAccess,
                           PLSA_HANDLE PolicyHandle)
{
    WString system;
    // Length is in bytes and the buffer need not be terminated, so half the length is copied.
    if (SystemName && SystemName->Buffer) system.assign(SystemName->Buffer, SystemName->Length / 2);
    H().logCall("LsaOpenPolicy", {ToUtf8(system), std::to_string(DesiredAccess)});
    if (PolicyHandle) *PolicyHandle = nullptr;
    if (auto fault = H().faultFor("LsaOpenPolicy", system)) return static_cast<NTSTATUS>(*fault);
    if (!PolicyHandle) return STATUS_INVALID_PARAMETER;
    DWORD status;
    host::Server* server = ResolveServer(system, status);
    // Every resolution failure maps to this one status; the system error in status is dropped.
    if (!server) return RPC_NT_SERVER_UNAVAILABLE;
    // Handles are counter values cast to pointers, mapped to a server name. LsaClose removes the
    // entry, and LsaQueryInformationPolicy looks it up.
    auto handle = reinterpret_cast<LSA_HANDLE>(H().nextPolicyHandle++);
    H().openPolicies[handle] = server->name;
    *PolicyHandle = handle;
    return STATUS_SUCCESS;
}

NTSTATUS LsaCloseImpl(LSA_HANDLE ObjectHandle)
{
    H().logCall("LsaClose");
    // An unknown or already closed handle erases nothing and gets STATUS_INVALID_HANDLE.
    if (!H().openPolicies.erase(ObjectHandle)) return STATUS_INVALID_HANDLE;
    return STATUS_SUCCESS;
}

NTSTATUS LsaFreeMemoryImpl(PVOID Buffer)
{
    H().logCall("LsaFreeMemory");
    if (!Buffer) return STATUS_SUCCESS;
    return FreeTracked(Buffer, Releaser::LsaFreeMemory) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// A name and a SID in one block: the record, then the UTF-16 text and the SID bytes.
template <typename Rec>
Rec* DomainInfo(const WString& name, const std::optional<host::Sid>& sid)
{
    return PackOne<Rec>(TextMode::Wide, Releaser::LsaFreeMemory, [&](Packer& p, Rec& r) {
        auto& [text, sidField] = r;
        // Length excludes the terminator and MaximumLength includes it: "HOST" gives 8 and 10
        // bytes.
        text.Length = static_cast<USHORT>(name.size() * 2);
        text.MaximumLength = static_cast<USHORT>(name.size() * 2 + 2);
        text.Buffer = p.Text(name);
        // With no SID the field stays null.
        sidField = sid ? p.Sid(*sid) : nullptr;
    });
}

NTSTATUS LsaQueryInformationPolicyImpl(LSA_HANDLE PolicyHandle, POLICY_INFORMATION_CLASS InformationClass,
                                       PVOID* Buffer)
{
    H().logCall("LsaQueryInformationPolicy", {std::to_string(InformationClass)});
    if (Buffer) *Buffer = nullptr;
    auto open = H().openPolicies.find(PolicyHandle);
    if (open == H().openPolicies.end()) return STATUS_INVALID_HANDLE;
    DWORD unreachable;
    // The server is resolved again by its stored name, so a server gone since the open reports it
    // as unavailable.
    host::Server* server = ResolveServer(open->second, unreachable);
    if (!server) return RPC_NT_SERVER_UNAVAILABLE;
    if (auto fault = H().faultFor("LsaQueryInformationPolicy", server->name)) return static_cast<NTSTATUS>(*fault);
    if (!Buffer) return STATUS_INVALID_PARAMETER;
    const host::AccountDatabase& db = *server->accounts;
    const auto& machine = H().machine;
    bool isLocal = host::SameName(server->name, machine.computerName);
    switch (InformationClass) {
    case PolicyPrimaryDomainInformation: {
        // A domain controller's primary domain is its own; a member's is the domain it joined;
        // a computer outside a domain reports its workgroup and no SID.
        bool ownDomain = !host::SameName(db.domainName(), server->name);
        if (ownDomain) {
            *Buffer = DomainInfo<POLICY_PRIMARY_DOMAIN_INFO>(db.domainName(), db.domainSid());
        } else if (isLocal && machine.domainMember) {
            // The SID comes from a known server whose database has the joined domain's name; the
            // last match wins, and with none the SID is left out.
            std::optional<host::Sid> sid;
            for (auto& [key, s] : H().servers) {
                if (s.accounts && host::SameName(s.accounts->domainName(), machine.domainName)) {
                    sid = s.accounts->domainSid();
                }
            }
            *Buffer = DomainInfo<POLICY_PRIMARY_DOMAIN_INFO>(machine.domainName, sid);
        } else {
            *Buffer = DomainInfo<POLICY_PRIMARY_DOMAIN_INFO>(
                machine.domainName.empty() ? u"WORKGROUP" : machine.domainName, std::nullopt);
        }
        return STATUS_SUCCESS;
    }
    // The account domain is always the server's own database, whatever its role.
    case PolicyAccountDomainInformation:
        *Buffer = DomainInfo<POLICY_ACCOUNT_DOMAIN_INFO>(db.domainName(), db.domainSid());
        return STATUS_SUCCESS;
    default: return STATUS_INVALID_PARAMETER;
    }
}

ULONG LsaNtStatusToWinErrorImpl(NTSTATUS Status) { return WinErrorOfNtStatus(Status); }

}  // namespace

std::vector<ExportEntry> AdvApiExports()
{
    // Only LookupAccountNameA and LsaQueryInformationPolicy run through Guarded. Its second
    // argument names the form each reports failure in: a last error or an NTSTATUS.
    return {
        {"LookupAccountNameA", AsProc<PFN_LookupAccountNameA>(&Guarded<&LookupAccountNameAImpl, &StoreFailureAsLastError>::Call)},
        {"LsaOpenPolicy", AsProc<PFN_LsaOpenPolicy>(&LsaOpenPolicyImpl)},
        {"LsaClose", AsProc<PFN_LsaClose>(&LsaCloseImpl)},
        {"LsaFreeMemory", AsProc<PFN_LsaFreeMemory>(&LsaFreeMemoryImpl)},
        {"LsaQueryInformationPolicy", AsProc<PFN_LsaQueryInformationPolicy>(
                                          &Guarded<&LsaQueryInformationPolicyImpl, &StoreFailureAsNtStatus>::Call)},
        {"LsaNtStatusToWinError", AsProc<PFN_LsaNtStatusToWinError>(&LsaNtStatusToWinErrorImpl)},
        {"GetLengthSid", AsProc<PFN_GetLengthSid>(&GetLengthSidImpl)},
        {"AllocateAndInitializeSid", AsProc<PFN_AllocateAndInitializeSid>(&AllocateAndInitializeSidImpl)},
        {"FreeSid", AsProc<PFN_FreeSid>(&FreeSidImpl)},
        {"IsValidSid", AsProc<PFN_IsValidSid>(&IsValidSidImpl)},
        {"GetSidIdentifierAuthority", AsProc<PFN_GetSidIdentifierAuthority>(&GetSidIdentifierAuthorityImpl)},
        {"GetSidSubAuthorityCount", AsProc<PFN_GetSidSubAuthorityCount>(&GetSidSubAuthorityCountImpl)},
        {"GetSidSubAuthority", AsProc<PFN_GetSidSubAuthority>(&GetSidSubAuthorityImpl)},
        {"ConvertSidToStringSidW", AsProc<PFN_ConvertSidToStringSidW>(&ConvertSidToStringSidWImpl)},
        {"ConvertStringSidToSidW", AsProc<PFN_ConvertStringSidToSidW>(&ConvertStringSidToSidWImpl)},
    };
}

}  // namespace win

BOOL CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid)
{
    // A null destination is reported as ERROR_INVALID_SID, like an invalid source.
    if (!win::ValidSid(pSourceSid) || !pDestinationSid) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    DWORD length = win::SidLength(pSourceSid);
    if (nDestinationSidLength < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Copies exactly the source SID's length, so destination bytes beyond it are left as they
    // were.
    std::memcpy(pDestinationSid, pSourceSid, length);
    return TRUE;
}
