/*
 * Base of the account manager's component and its enumerations of users, groups and group members.
 * Each enumeration copies Server and Group into bounded TApiName buffers, then hands PageThrough
 * one lambda that makes a single network call and one that copies a page's names out before its
 * buffer is freed. CanRaiseErrors is checked twice: a name too long for its buffer, or a failed
 * call, raises at run time but only gives an empty or partial result while designing or loading.
 * Changing MachineName drops the IPC connection to the old machine and opens one to the new, using
 * the credentials held in FLogonAs.
 */
#include "accounts/NTPersistent.h"

#include "accounts/NTCommon.h"
#include "platform/win/Kernel32.h"
#include "platform/win/Mpr.h"
#include "sysapi/SystemApi.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of characters Text takes in the interfaces' encoding.
int ApiLength(const AnsiString& Text)
{
    // An empty text returns 0 straight away rather than being passed to the conversion.
    if (Text.empty()) return 0;
    // When IsWinNT is false, the byte count is taken as the length.
    if (!IsWinNT()) return static_cast<int>(Text.size());
    // With no output buffer, the conversion only counts the UTF-16 units the text would take.
    return MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
}

// The most entries a first page's total may reserve room for: a server may overstate it.
constexpr DWORD kMaxPresize = 1u << 20;

// The shared paging loop. Call(buffer, read, total, resume) makes one call; Append(buffer,
// read) takes the entries of one page. Result gets room for the first page's total at once.
void Reserve(TStringList& List, DWORD Count) { List.SetCapacity(static_cast<int>(Count)); }
// These overloads let PageThrough presize either a TStringList or a vector through the same call.
template <typename T>
void Reserve(std::vector<T>& List, DWORD Count)
{
    List.reserve(Count);
}

template <typename List, typename Call, typename Append>
void PageThrough(bool RaiseErrors, List& Result, Call call, Append append)
{
    // The resume handle is written by each call and passed to the next, so that every call
    // continues where the previous page stopped.
    DWORD resume = 0;
    bool haveTotal = false;
    DWORD total = 0;
    DWORD soFar = 0;
    for (;;) {
        // Freed at the end of each pass, so Append must copy anything it keeps from a page before
        // the next call.
        TNetApiBuffer buffer;
        DWORD read = 0;
        DWORD pageTotal = 0;
        NET_API_STATUS status = call(&buffer.P, &read, &pageTotal, &resume);
        // End of data ends the loop without an error and keeps what was already appended.
        if (status == ERROR_HANDLE_EOF) return;
        if (status != NERR_Success && status != ERROR_MORE_DATA) {
            // With RaiseErrors off, a failure on a later page leaves the pages already read in
            // Result.
            if (RaiseErrors) CheckNetStatus(status);
            return;
        }
        if (!haveTotal) {
            total = pageTotal;
            haveTotal = true;
            // The cap keeps an overstated total from reserving room beyond 1048576 entries.
            Reserve(Result, std::min(total, kMaxPresize));
        }
        if (buffer.P) append(buffer.P, read);
        soFar += read;
        // A server can overstate its total and then deliver nothing more: the last page
        // (plain success) or an empty one ends the loop as well.
        if (status == NERR_Success || read == 0 || soFar >= total) return;
    }
}

}  // namespace

TNetApiBuffer::~TNetApiBuffer()
{
    if (P) NetApiBufferFree(P);
}

// ---- conversions ----------------------------------------------------------------------

DWORD UserKindFilter(TAccountKinds Kinds)
{
    // Each requested kind adds its own flag once, and an empty set gives 0.
    DWORD filter = 0;
    if (Kinds.Contains(akTempDuplicate)) filter += FILTER_TEMP_DUPLICATE_ACCOUNT;
    if (Kinds.Contains(akNormal)) filter += FILTER_NORMAL_ACCOUNT;
    if (Kinds.Contains(akInterdomainTrust)) filter += FILTER_INTERDOMAIN_TRUST_ACCOUNT;
    if (Kinds.Contains(akWorkstationTrust)) filter += FILTER_WORKSTATION_TRUST_ACCOUNT;
    if (Kinds.Contains(akServerTrust)) filter += FILTER_SERVER_TRUST_ACCOUNT;
    return filter;
}

DWORD SidUseMask(SID_NAME_USE Use)
{
    DWORD use = static_cast<DWORD>(Use);
    // SidTypeUser (1) maps to 0x01, SidTypeAlias (4) maps to 0x08 and SidTypeInvalid (7) maps to
    // 0x40. Any other value, such as SidTypeUnknown, shares 0x80.
    if (use >= SidTypeUser && use <= SidTypeInvalid) return DWORD{1} << (use - 1);
    return 0x80;
}

TDateTime UnixTimeToDateTime(std::uint32_t Seconds)
{
    // Seconds become days. For example, 86400 seconds is 1.0 day past UnixDateDelta.
    return static_cast<double>(Seconds) / 60 / 60 / 24 + UnixDateDelta;
}

std::int32_t DateTimeToUnixTime(TDateTime Value)
{
    TDateTime elapsed = Value - UnixDateDelta;
    // Example: an elapsed value of 1.5 gives 1 day, and DecodeTime reads 12:00:00 from the
    // fraction, so seconds = 86400 + 43200 = 129600.
    auto days = static_cast<std::int64_t>(std::trunc(elapsed));
    int hour, minute, second, msec;
    DecodeTime(elapsed, hour, minute, second, msec);
    std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // Passing through uint32 keeps only the low 32 bits, so totals past 2^31 come back negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

// ---- TApiName -------------------------------------------------------------------------

TApiName::TApiName(const AnsiString& Text)
{
    // Refuse raises, so a constructed TApiName always holds the whole text.
    if (!TryAssign(Text)) Refuse(Text);
}

bool TApiName::TryAssign(const AnsiString& Text)
{
    // Fewer bytes than the buffer holds always fit (a byte never yields more than one unit),
    // so the usual short name is converted once, without measuring it first.
    if (Text.size() < static_cast<std::size_t>(Size) || ApiLength(Text) <= Size - 1) {
        StringToApiBuffer(Text, Buffer, Size);
        return true;
    }
    // A refused name leaves an empty buffer rather than a cut one.
    Buffer[0] = 0;
    return false;
}

void TApiName::Refuse(const AnsiString& Text)
{
    // The code appears both as text at the start of the message and as the error value.
    RaiseNTError(IntToStr(ERROR_INVALID_PARAMETER) + ": The name is longer than " + IntToStr(Size - 1) +
                     " characters: " + Text,
                 ERROR_INVALID_PARAMETER);
}

// ---- TNTPersistent --------------------------------------------------------------------

TNTPersistent::TNTPersistent(TComponent* AOwner) : TComponent(AOwner), FLogonAs(std::make_unique<TLogonAs>()) {}

// A connection made by ConnectIPC outlives the component.
TNTPersistent::~TNTPersistent() = default;

AnsiString TNTPersistent::DomainName() const { return FDomainName; }

void TNTPersistent::SetDomainName(const AnsiString& Value)
{
    if (Value != FDomainName) FDomainName = Value;
}

AnsiString TNTPersistent::MachineName() const { return FMachineName; }

void TNTPersistent::SetMachineName(const AnsiString& Value)
{
    if (Value == FMachineName) return;
    // Disconnecting before the new name is assigned means the old machine's connection is dropped
    // under the old name. Both steps use the current FLogonAs credentials.
    DisconnectIPC(FMachineName);
    FMachineName = Value;
    ConnectIPC(FMachineName);
}

bool TNTPersistent::CanRaiseErrors() const
{
    return !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading);
}

void TNTPersistent::Loaded()
{
    TComponent::Loaded();
    // While loading, NeedsConnection refuses, so the streamed machine name gets its connection
    // here.
    ConnectIPC(FMachineName);
}

bool TNTPersistent::NeedsConnection(const AnsiString& Machine) const
{
    if (ComponentState().Contains(csLoading)) return false;
    AnsiString machine = Trim(Machine);
    if (machine.empty()) return false;
    // Only a bare local name is recognised; "\\NAME" never equals the computer name.
    if (machine == Trim(GetLocalComputerName())) return false;
    // A connection is made only when a user name or a password is set. Otherwise the current logon
    // is used as it is.
    return !Trim(FLogonAs->UserName).empty() || !Trim(FLogonAs->Password).empty();
}

int TNTPersistent::ConnectIPC(const AnsiString& Machine)
{
    if (!NeedsConnection(Machine)) return -1;
    AnsiString remote = Machine + "\\IPC$";
    // An empty local name makes a connection without a local device.
    char noLocalName[1] = "";
    NETRESOURCEA resource{};
    resource.dwType = RESOURCETYPE_ANY;
    resource.lpLocalName = noLocalName;
    resource.lpRemoteName = remote.data();
    DWORD status = WNetAddConnection2A(&resource, FLogonAs->Password.c_str(), FLogonAs->UserName.c_str(), 0);
    if (status == ERROR_SESSION_CREDENTIAL_CONFLICT) {
        // A connection under other credentials exists: drop it and try once more.
        WNetCancelConnection2A(remote.c_str(), 0, FALSE);
        status = WNetAddConnection2A(&resource, FLogonAs->Password.c_str(), FLogonAs->UserName.c_str(), 0);
    }
    // Gives -1 when no connection was needed, or otherwise the status of the last attempt.
    return static_cast<int>(status);
}

void TNTPersistent::DisconnectIPC(const AnsiString& Machine)
{
    // This runs the same test as ConnectIPC, so a disconnect is tried only where a connect would
    // have been.
    if (NeedsConnection(Machine)) WNetCancelConnection2A((Machine + "\\IPC$").c_str(), 0, FALSE);
}

AnsiString TNTPersistent::GetLocalComputerName() const
{
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    // CheckLastError raises on failure.
    if (!GetComputerNameA(buffer, &size)) CheckLastError();
    // The last byte is set to zero so that the text is always terminated, even when the call fills
    // the buffer.
    buffer[sizeof buffer - 1] = 0;
    return AnsiString(buffer);
}

bool TNTPersistent::NameForRead(TApiName& Name, const AnsiString& Text) const
{
    if (Name.TryAssign(Text)) return true;
    // While designing or loading, a name that is too long gives false instead of raising, and the
    // caller returns an empty result.
    if (CanRaiseErrors()) TApiName::Refuse(Text);
    return false;
}

// Target must hold the names of Current at the same indexes. Deletions go to both lists by index,
// so that working keeps matching Target. Example: with Current {a, b, c} and Wanted {b, d}, a is
// deleted at index 0, c at index 1, and d is added.
void TNTPersistent::SyncStrings(const TStrings* Current, const TStrings* Wanted, TApiList* Target)
{
    TStringList working;
    working.Assign(Current);
    int i = 0;
    while (i < working.Count()) {
        if (Wanted->IndexOf(working[i]) < 0) {
            Target->Delete(i);
            working.Delete(i);
        } else {
            ++i;
        }
    }
    for (int w = 0; w < Wanted->Count(); ++w) {
        AnsiString name = Wanted->Get(w);
        if (working.IndexOf(name) < 0) Target->Add(name);
    }
}

// ---- enumerations ---------------------------------------------------------------------

std::unique_ptr<TStringList> TNTPersistent::EnumUsers(const AnsiString& Server, TAccountKinds Kinds) const
{
    auto result = std::make_unique<TStringList>();
    TApiName server;
    if (!NameForRead(server, Server)) return result;
    DWORD filter = UserKindFilter(Kinds);
    PageThrough(
        CanRaiseErrors(), *result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            // Level-0 names, asked for in pages of at most 0x10000 bytes.
            return NetUserEnum(server, 0, filter, buffer, 0x10000, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const USER_INFO_0*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) result->Add(ApiBufferToString(entries[i].usri0_name, nt));
        });
    return result;
}

std::unique_ptr<TStringList> TNTPersistent::EnumGlobalGroups(const AnsiString& Server) const
{
    auto result = std::make_unique<TStringList>();
    TApiName server;
    if (!NameForRead(server, Server)) return result;
    PageThrough(
        CanRaiseErrors(), *result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            return NetGroupEnum(server, 0, buffer, 0x10000, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const GROUP_INFO_0*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) result->Add(ApiBufferToString(entries[i].grpi0_name, nt));
        });
    return result;
}

std::unique_ptr<TStringList> TNTPersistent::EnumLocalGroups(const AnsiString& Server) const
{
    auto result = std::make_unique<TStringList>();
    // When IsWinNT is false, the list stays empty.
    if (!IsWinNT()) return result;
    TApiName server;
    if (!NameForRead(server, Server)) return result;
    PageThrough(
        CanRaiseErrors(), *result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            return NetLocalGroupEnum(server, 0, buffer, 0x10000, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const LOCALGROUP_INFO_0*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) result->Add(ApiBufferToString(entries[i].lgrpi0_name, nt));
        });
    return result;
}

std::unique_ptr<TStringList> TNTPersistent::EnumGlobalGroupMembers(const AnsiString& Server,
                                                                   const AnsiString& Group) const
{
    auto result = std::make_unique<TStringList>();
    TApiName server, group;
    if (!NameForRead(server, Server) || !NameForRead(group, Group)) return result;
    PageThrough(
        CanRaiseErrors(), *result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            // Group members come in pages of at most 8192 bytes.
            return NetGroupGetUsers(server, group, 0, buffer, 8192, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const GROUP_USERS_INFO_0*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) result->Add(ApiBufferToString(entries[i].grui0_name, nt));
        });
    return result;
}

std::vector<TLocalGroupMemberEntry> TNTPersistent::EnumLocalGroupMemberEntries(const AnsiString& Server,
                                                                                const AnsiString& Group) const
{
    std::vector<TLocalGroupMemberEntry> result;
    TApiName server, group;
    if (!NameForRead(server, Server) || !NameForRead(group, Group)) return result;
    PageThrough(
        CanRaiseErrors(), result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            return NetLocalGroupGetMembers(server, group, 2, buffer, 8192, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) {
                TLocalGroupMemberEntry entry;
                entry.DomainAndName = ApiBufferToString(entries[i].lgrmi2_domainandname, nt);
                entry.Use = entries[i].lgrmi2_sidusage;
                // When the conversion fails, SidText is left empty, because SidToText clears it
                // first.
                SidToText(entries[i].lgrmi2_sid, entry.SidText);
                result.push_back(std::move(entry));
            }
        });
    // The order and the duplicates of LocalGroupMembers: by CompareText, the first of equal
    // names kept.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return CompareText(a.DomainAndName, b.DomainAndName) < 0;
    });
    result.erase(std::unique(result.begin(), result.end(),
                             [](const auto& a, const auto& b) {
                                 return CompareText(a.DomainAndName, b.DomainAndName) == 0;
                             }),
                 result.end());
    return result;
}

std::unique_ptr<TStringList> TNTPersistent::EnumLocalGroupMembers(const AnsiString& Server, const AnsiString& Group,
                                                                  DWORD KindMask) const
{
    auto result = std::make_unique<TStringList>();
    // A sorted list that ignores duplicates keeps one copy of each name, in the list's own order.
    result->SetSorted(true);
    result->Duplicates = TDuplicates::dupIgnore;
    TApiName server, group;
    if (!NameForRead(server, Server) || !NameForRead(group, Group)) return result;
    PageThrough(
        CanRaiseErrors(), *result,
        [&](LPBYTE* buffer, LPDWORD read, LPDWORD total, LPDWORD resume) {
            return NetLocalGroupGetMembers(server, group, 2, buffer, 8192, read, total, resume);
        },
        [&](LPBYTE buffer, DWORD read) {
            auto entries = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2*>(buffer);
            const bool nt = IsWinNT();
            for (DWORD i = 0; i < read; ++i) {
                // KindMask takes bits as SidUseMask gives them. For example, 0x01 | 0x02 keeps
                // only users and groups.
                if (KindMask & SidUseMask(entries[i].lgrmi2_sidusage))
                    result->Add(ApiBufferToString(entries[i].lgrmi2_domainandname, nt));
            }
        });
    return result;
}
