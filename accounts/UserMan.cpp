/*
 * Keeps an account manager's string lists in step with the accounts, groups and memberships on its
 * target machine, and caches one user's record and terminal-services settings. Each list's Add,
 * Delete, Clear and Assign call the network-management functions first and then change the local
 * strings; with LocalOnly set they act only locally, and Refill holds it set while a read replaces
 * the lines. TUserInfo fetches the user record on the first read of a property, at level 10, 11 or
 * 3 by field, keeps it until Reset, and writes one field at a time or rewrites the whole level-3
 * record. TNTUserTerminalInfo caches each configuration class it reads. TNTUserMan owns all of
 * these, and a change of machine or user name resets the caches.
 */
#include "accounts/UserMan.h"

#include "accounts/NTCommon.h"
#include "platform/win/User32.h"
#include "sysapi/SystemApi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD UserListPrefMax = 0x10000;
// Preferred maximum byte count for the single, unresumed membership reads in ReadMemberships.
constexpr DWORD MembershipPrefMax = 0x8000;
constexpr const char* DesignTimeCaption = "Design time warning";

// Sets LocalOnly for the duration of a local change; on every way out it is restored, or
// cleared for a refill, which always leaves the list talking to the target again.
class TLocalOnlyScope {
  public:
    // With clearAfter the value restored at the end is false, not the earlier one. Example: Refill
    // passes true, so a list that was LocalOnly before the refill leaves it with LocalOnly false.
    explicit TLocalOnlyScope(TApiList& List, bool clearAfter = false)
        : list_(List), previous_(clearAfter ? false : List.LocalOnly)
    {
        list_.LocalOnly = true;
    }
    // Runs on a normal return and when an exception leaves the scope alike.
    ~TLocalOnlyScope() { list_.LocalOnly = previous_; }
    TLocalOnlyScope(const TLocalOnlyScope&) = delete;
    TLocalOnlyScope& operator=(const TLocalOnlyScope&) = delete;

  private:
    TApiList& list_;
    bool previous_;
};

// Refills List from the names Collect gathers; on failure the list keeps its lines.
template <typename Collect>
TStrings* Refill(TApiList& List, Collect collect)
{
    // If collect raises, TakeItems is never reached and the scope still clears LocalOnly on the
    // way out.
    TLocalOnlyScope local(List, true);
    std::unique_ptr<TStringList> names = collect();
    // A local copy (the lists' own Clear and Add act only locally here), done by moving.
    List.TakeItems(*names);
    return &List;
}

// Assign of a list: Apply changes the target, then the source is copied locally.
template <typename Apply>
void AssignThrough(TApiList& List, const TPersistent* Source, Apply apply)
{
    // A source that is not a string list is ignored: neither the target nor the local lines
    // change.
    auto source = dynamic_cast<const TStrings*>(Source);
    if (!source) return;
    // apply runs first, so if it raises, the local copy below never happens. Under LocalOnly the
    // target is left alone and only the local copy is made.
    if (!List.LocalOnly) apply(source);
    // Holding LocalOnly keeps the Clear and Add calls of the base Assign from reaching the target
    // a second time. The earlier LocalOnly value comes back afterwards.
    TLocalOnlyScope local(List);
    // Calls the base Assign directly, because calling Assign here would re-enter the override.
    List.TStrings::Assign(source);
}

// The I-th name of a fresh read of a list (the read refills the list itself).
AnsiString FreshName(TStrings* Fresh, int Index)
{
    // Fresh is the manager's freshly refilled list, so Index counts positions in the target's
    // current content, not in what the list held before the call.
    TStringList copy;
    copy.Assign(Fresh);
    return copy.Get(Index);
}

bool AskDesignTimeQuestion(const char* Text)
{
    // True only when the user picks OK; closing or Cancel gives false.
    return MessageBoxA(nullptr, Text, DesignTimeCaption, MB_OKCANCEL | MB_ICONSTOP) == IDOK;
}

[[noreturn]] void RaiseParameterError(DWORD Index)
{
    // The parameter index reported by the set call serves as both the number whose system text is
    // looked up and the code of the raised error.
    RaiseNTError(SystemErrorText(static_cast<int>(Index)), static_cast<int>(Index));
}

// A buffer of the terminal-services interface, released on every way out.
struct TWtsBuffer {
    LPWSTR P = nullptr;
    TWtsBuffer() = default;
    TWtsBuffer(const TWtsBuffer&) = delete;
    TWtsBuffer& operator=(const TWtsBuffer&) = delete;
    ~TWtsBuffer()
    {
        // Only a buffer the interface handed out is freed; an unset guard does nothing.
        if (P) WTSFreeMemory(P);
    }
};

// Text in a buffer that fits it, for values that have no single-name limit.
std::vector<WCHAR> FittedApiText(const AnsiString& Text)
{
    // One slot per character plus the terminator. Unlike TApiName, this sets no 255-character
    // limit.
    std::vector<WCHAR> buffer(Text.size() + 1);
    StringToApiBuffer(Text, buffer.data(), static_cast<int>(buffer.size()));
    return buffer;
}

}  // namespace

// ---- conversions --------------------------------------------------------------------------

namespace {

// Entry i is the system bit of TUserFlag i, so the order must follow the enumeration. Both loops
// below run i up to F_DONT_EXPIRE_PASSWD, which must index the last entry.
constexpr DWORD UfBits[] = {UF_SCRIPT,          UF_ACCOUNTDISABLE,     UF_HOMEDIR_REQUIRED,  UF_LOCKOUT,
                            UF_PASSWD_NOTREQD, UF_PASSWD_CANT_CHANGE, UF_DONT_EXPIRE_PASSWD};

}  // namespace

// Bits with no table entry are dropped. Example: UF_SCRIPT | UF_LOCKOUT gives the set of flags 0
// and 3.
TUserFlags UserFlagsFromUf(DWORD Flags)
{
    TUserFlags result;
    for (int i = 0; i <= F_DONT_EXPIRE_PASSWD; ++i) {
        if (Flags & UfBits[i]) result.Include(static_cast<TUserFlag>(i));
    }
    return result;
}

// Inverse of UserFlagsFromUf: each flag in the set adds its table bit, and nothing else is set.
DWORD UserFlagsToUf(TUserFlags Flags)
{
    DWORD result = 0;
    for (int i = 0; i <= F_DONT_EXPIRE_PASSWD; ++i) {
        if (Flags.Contains(static_cast<TUserFlag>(i))) result |= UfBits[i];
    }
    return result;
}

// Operator flag i is bit i of the authority word. Example: Auth 5 (bits 0 and 2) gives flags 0 and
// 2. Bits above OP_ACCOUNTS are ignored.
TOperatorFlags OperatorFlagsFromAuth(DWORD Auth)
{
    TOperatorFlags result;
    for (int i = 0; i <= OP_ACCOUNTS; ++i) {
        if (Auth & (DWORD{1} << i)) result.Include(static_cast<TOperatorFlag>(i));
    }
    return result;
}

// Any value other than the three known privileges maps to USR_PRIV_UNKNOWN.
TUserPriv UserPrivFromPriv(DWORD Priv)
{
    switch (Priv) {
    case USER_PRIV_GUEST: return USR_PRIV_GUEST;
    case USER_PRIV_USER: return USR_PRIV_USER;
    case USER_PRIV_ADMIN: return USR_PRIV_ADMIN;
    default: return USR_PRIV_UNKNOWN;
    }
}

// SetPrivilege refuses USR_PRIV_UNKNOWN before converting, so the all-ones default is never
// written from there.
DWORD UserPrivToPriv(TUserPriv Priv)
{
    switch (Priv) {
    case USR_PRIV_GUEST: return USER_PRIV_GUEST;
    case USR_PRIV_USER: return USER_PRIV_USER;
    case USR_PRIV_ADMIN: return USER_PRIV_ADMIN;
    default: return 0xFFFFFFFFu;
    }
}

// ---- TUsers -------------------------------------------------------------------------------

int TUsers::Add(const AnsiString& S)
{
    // If the account cannot be created, the call raises and the line is not added locally.
    if (!LocalOnly) Manager->AddUserAccount(S);
    return TStringList::Add(S);
}

void TUsers::Delete(int Index)
{
    // Under LocalOnly nothing happens, not even removal of the local line. Otherwise the local
    // list is not shortened here either: it still shows the removed name until the next read
    // refills it.
    if (LocalOnly) return;
    Manager->DeleteUserAccount(FreshName(Manager->Users(), Index));
}

void TUsers::Assign(const TPersistent* Source)
{
    // SetUsers syncs the target through this list's own Add and Delete; AssignThrough then copies
    // the source locally.
    AssignThrough(*this, Source, [&](const TStrings* source) { Manager->SetUsers(source); });
}

// ---- TGlobalGroups ------------------------------------------------------------------------

int TGlobalGroups::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        TApiName server(Manager->MachineName()), name(S);
        // The level-0 record holds only the name pointer, which points into the name buffer
        // declared just above.
        GROUP_INFO_0 info{name.Ptr()};
        DWORD parmErr = 0;
        // A failure raises here, so the local line is added only for a group the target accepted.
        CheckNetStatus(NetGroupAdd(server, 0, reinterpret_cast<LPBYTE>(&info), &parmErr));
    }
    return TStringList::Add(S);
}

void TGlobalGroups::Delete(int Index)
{
    if (LocalOnly) return;
    Manager->DeleteGlobalGroup(FreshName(Manager->GlobalGroups(), Index));
}

void TGlobalGroups::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) { Manager->SetGlobalGroups(source); });
}

// ---- TLocalGroups -------------------------------------------------------------------------

int TLocalGroups::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        TApiName server(Manager->MachineName()), name(S);
        LOCALGROUP_INFO_0 info{name.Ptr()};
        DWORD parmErr = 0;
        CheckNetStatus(NetLocalGroupAdd(server, 0, reinterpret_cast<LPBYTE>(&info), &parmErr));
    }
    return TStringList::Add(S);
}

void TLocalGroups::Delete(int Index)
{
    if (LocalOnly) return;
    Manager->DeleteLocalGroup(FreshName(Manager->LocalGroups(), Index));
}

void TLocalGroups::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) { Manager->SetLocalGroups(source); });
}

// ---- TGlobalGroupMembers ------------------------------------------------------------------

int TGlobalGroupMembers::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        // The group is the manager's current global group; S names the user to add.
        TApiName server(Manager->MachineName()), group(Manager->GlobalGroupName()), user(S);
        CheckNetStatus(NetGroupAddUser(server, group, user));
    }
    return TStringList::Add(S);
}

void TGlobalGroupMembers::Delete(int Index)
{
    if (LocalOnly) return;
    // The name is taken from a fresh read before the server is asked to drop it.
    AnsiString name = FreshName(Manager->GlobalGroupMembers(), Index);
    TApiName server(Manager->MachineName()), group(Manager->GlobalGroupName()), user(name);
    CheckNetStatus(NetGroupDelUser(server, group, user));
}

void TGlobalGroupMembers::Clear()
{
    // The local lines go first, so they are gone even if emptying the group on the target fails.
    TStringList::Clear();
    // A null name list makes the replacement send no entries, which empties the group on the
    // target.
    if (!LocalOnly) Manager->ReplaceGlobalGroupMembers(Manager->MachineName(), Manager->GlobalGroupName(), nullptr);
}

void TGlobalGroupMembers::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) {
        Manager->ReplaceGlobalGroupMembers(Manager->MachineName(), Manager->GlobalGroupName(), source);
    });
}

// ---- TLocalGroupMembers -------------------------------------------------------------------

int TLocalGroupMembers::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        TApiName server(Manager->MachineName()), group(Manager->LocalGroupName()), member(S);
        // Level 3 names the member by its domain-and-name text rather than by SID.
        LOCALGROUP_MEMBERS_INFO_3 entry{member.Ptr()};
        CheckNetStatus(NetLocalGroupAddMembers(server, group, 3, reinterpret_cast<LPBYTE>(&entry), 1));
    }
    return TStringList::Add(S);
}

void TLocalGroupMembers::Delete(int Index)
{
    if (LocalOnly) return;
    AnsiString name = FreshName(Manager->LocalGroupMembers(), Index);
    TApiName server(Manager->MachineName()), group(Manager->LocalGroupName()), member(name);
    LOCALGROUP_MEMBERS_INFO_3 entry{member.Ptr()};
    CheckNetStatus(NetLocalGroupDelMembers(server, group, 3, reinterpret_cast<LPBYTE>(&entry), 1));
}

void TLocalGroupMembers::Clear()
{
    TStringList::Clear();
    if (!LocalOnly) Manager->ReplaceLocalGroupMembers(Manager->MachineName(), Manager->LocalGroupName(), nullptr);
}

void TLocalGroupMembers::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) {
        Manager->ReplaceLocalGroupMembers(Manager->MachineName(), Manager->LocalGroupName(), source);
    });
}

// ---- TMemberOfGlob ------------------------------------------------------------------------

int TMemberOfGlob::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        // The roles are the reverse of the group-member lists: S is the group, and the manager's
        // user is the member.
        TApiName server(Manager->MachineName()), group(S), user(Manager->UserName());
        CheckNetStatus(NetGroupAddUser(server, group, user));
    }
    return TStringList::Add(S);
}

void TMemberOfGlob::Delete(int Index)
{
    if (LocalOnly) return;
    AnsiString name = FreshName(Manager->MemberOfGlob(), Index);
    TApiName server(Manager->MachineName()), group(name), user(Manager->UserName());
    CheckNetStatus(NetGroupDelUser(server, group, user));
}

void TMemberOfGlob::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) { Manager->SetMemberOfGlob(source); });
}

// ---- TMemberOfLocal -----------------------------------------------------------------------

int TMemberOfLocal::Add(const AnsiString& S)
{
    if (!LocalOnly) {
        TApiName server(Manager->MachineName()), group(S);
        // Without a SID the entry is empty and the system's refusal is reported.
        LOCALGROUP_MEMBERS_INFO_0 entry{Manager->UserInfo()->GetSid()};
        // Level 0 entries carry the member's SID, looked up once by GetSid and then cached.
        CheckNetStatus(NetLocalGroupAddMembers(server, group, 0, reinterpret_cast<LPBYTE>(&entry), 1));
    }
    return TStringList::Add(S);
}

void TMemberOfLocal::Delete(int Index)
{
    if (LocalOnly) return;
    AnsiString name = FreshName(Manager->MemberOfLocal(), Index);
    TApiName server(Manager->MachineName()), group(name);
    // Removal also goes by the user's SID, so it depends on the same lookup as Add.
    LOCALGROUP_MEMBERS_INFO_0 entry{Manager->UserInfo()->GetSid()};
    CheckNetStatus(NetLocalGroupDelMembers(server, group, 0, reinterpret_cast<LPBYTE>(&entry), 1));
}

void TMemberOfLocal::Assign(const TPersistent* Source)
{
    AssignThrough(*this, Source, [&](const TStrings* source) { Manager->SetMemberOfLocal(source); });
}

// ---- TLogonHours --------------------------------------------------------------------------

TLogonHours::TLogonHours(TUserInfo* AOwnerInfo)
    : OwnerInfo(AOwnerInfo),
      FMon(std::make_unique<TDayHours>(this, 1)),
      FTues(std::make_unique<TDayHours>(this, 2)),
      FWed(std::make_unique<TDayHours>(this, 3)),
      FThur(std::make_unique<TDayHours>(this, 4)),
      FFri(std::make_unique<TDayHours>(this, 5)),
      FSat(std::make_unique<TDayHours>(this, 6)),
      FSun(std::make_unique<TDayHours>(this, 0))
{
}

// ---- TUserInfo ----------------------------------------------------------------------------

TUserInfo::TUserInfo(TNTUserMan* AManager) : Manager(AManager), FLogonHours(std::make_unique<TLogonHours>(this)) {}

// Releases the SID copy that GetSid obtained.
TUserInfo::~TUserInfo() { FreeSidBlock(); }

void TUserInfo::FreeSidBlock()
{
    FreeSidCopy(FSid);
    // A null FSid makes GetSid look the SID up again the next time it is needed.
    FSid = nullptr;
}

void TUserInfo::Reset()
{
    // With every load flag cleared, the next read of any property fetches again. The -1 values
    // mark no expiry, and the unset storage limit and bad-password count.
    Loaded3 = Loaded10 = Loaded11 = false;
    FDomain.clear();
    FComment.clear();
    FFullName.clear();
    FHomeDir.clear();
    FHomeDirDrive.clear();
    FScriptPath.clear();
    FLogonServer.clear();
    FWorkstations.clear();
    FPassword.clear();
    FProfile.clear();
    FOptions = {};
    FOperatorRights = {};
    FPrivilege = USR_PRIV_UNKNOWN;
    FPasswordDate = 0;
    FLastLogon = 0;
    FLastLogOff = 0;
    FAccountExpires = -1.0;
    FMaxStorage = -1;
    FLogonCount = 0;
    FBadPasswordCount = -1;
    FCountryCode = 0;
    FCodePage = 0;
    FPasswordExpired = false;
    FUserID = 0;
    FPrimaryGroupID = 0;
    FreeSidBlock();
    // Allows a new SID lookup, for example after the user name changed.
    SidLookupFailed = false;
}

namespace {

// One NetUserGetInfo for the record; false when it gave nothing to copy. A name too long for
// the call buffer counts as a failed fetch: the record's reads never raise.
bool GetUserRecord(const TNTUserMan& Manager, DWORD Level, TNetApiBuffer& Buffer)
{
    TApiName server, account;
    // A name longer than the call buffer gives false here instead of raising.
    if (!server.TryAssign(Manager.MachineName()) || !account.TryAssign(Manager.UserName())) return false;
    // An empty machine name is passed as a null server, which the call treats as the local
    // computer.
    LPCWSTR serverArg = Manager.MachineName().empty() ? nullptr : static_cast<LPCWSTR>(server);
    // Both a success status and a non-null buffer are required before the record is read.
    return NetUserGetInfo(serverArg, account, Level, &Buffer.P) == NERR_Success && Buffer.P;
}

// TIMEQ_FOREVER becomes -1.0, the same no-expiry marker that Reset sets and SetAccountExpires
// turns back into TIMEQ_FOREVER.
TDateTime ExpiryFromSeconds(DWORD Seconds) { return Seconds == TIMEQ_FOREVER ? -1.0 : UnixTimeToDateTime(Seconds); }

// The 21 bytes hold 168 bits, one for each hour of the week.
void CopyHours(std::array<BYTE, 21>& To, const UCHAR* From)
{
    // No array means no restriction: every hour of the week allowed.
    if (From) {
        std::memcpy(To.data(), From, To.size());
    } else {
        To.fill(0xFF);
    }
}

}  // namespace

void TUserInfo::FetchLevel10()
{
    // With a blank user name nothing is fetched and Loaded10 stays false, so each later read tries
    // again.
    if (Manager->UserNameIsBlank()) return;
    TNetApiBuffer buffer;
    // On a failed fetch the fields keep their values, but Loaded10 is still set, so no retry
    // happens until Reset.
    if (GetUserRecord(*Manager, 10, buffer)) {
        const auto& r = *reinterpret_cast<const USER_INFO_10*>(buffer.P);
        const bool nt = IsWinNT();  // once for the whole record
        FComment = ApiBufferToDisplayText(r.usri10_comment, nt);
        FFullName = ApiBufferToDisplayText(r.usri10_full_name, nt);
    }
    Loaded10 = true;
}

void TUserInfo::FetchLevel11()
{
    if (Manager->UserNameIsBlank()) return;
    TNetApiBuffer buffer;
    if (GetUserRecord(*Manager, 11, buffer)) {
        const auto& r = *reinterpret_cast<const USER_INFO_11*>(buffer.P);
        const bool nt = IsWinNT();  // once for the whole record
        FComment = ApiBufferToDisplayText(r.usri11_comment, nt);
        FFullName = ApiBufferToDisplayText(r.usri11_full_name, nt);
        FPrivilege = UserPrivFromPriv(r.usri11_priv);
        FOperatorRights = OperatorFlagsFromAuth(r.usri11_auth_flags);
        // The age is in seconds. Example: 172800 / 86400 = 2, so the password date is two days
        // before now.
        FPasswordDate = Now() - r.usri11_password_age / SecsPerDay;
        FHomeDir = ApiBufferToString(r.usri11_home_dir, nt);
        FLastLogon = UnixTimeToDateTime(r.usri11_last_logon);
        FLastLogOff = UnixTimeToDateTime(r.usri11_last_logoff);
        FBadPasswordCount = static_cast<int>(r.usri11_bad_pw_count);
        FLogonCount = static_cast<int>(r.usri11_num_logons);
        FLogonServer = ApiBufferToString(r.usri11_logon_server, nt);
        FCountryCode = r.usri11_country_code;
        FWorkstations = ApiBufferToString(r.usri11_workstations, nt);
        // An unlimited-storage value, all bits set, becomes -1 through this cast.
        FMaxStorage = static_cast<int>(r.usri11_max_storage);
        CopyHours(FLogonHours->HoursData, r.usri11_logon_hours);
        FCodePage = r.usri11_code_page;
    }
    // Comment and full name are also refreshed here, but Loaded10 is not set, so Comment() and
    // FullName() still make their own level-10 fetch.
    Loaded11 = true;
}

void TUserInfo::FetchLevel3()
{
    if (Manager->UserNameIsBlank()) return;
    // Reset first drops every cached field, the SID and domain included, and also the password
    // stored by SetPassword. The record does not return the password, so Password() is empty after
    // this fetch.
    Reset();
    TNetApiBuffer buffer;
    if (GetUserRecord(*Manager, 3, buffer)) {
        const auto& r = *reinterpret_cast<const USER_INFO_3*>(buffer.P);
        const bool nt = IsWinNT();  // once for the whole record
        FComment = ApiBufferToDisplayText(r.usri3_comment, nt);
        FFullName = ApiBufferToDisplayText(r.usri3_full_name, nt);
        FPrivilege = UserPrivFromPriv(r.usri3_priv);
        FOperatorRights = OperatorFlagsFromAuth(r.usri3_auth_flags);
        FPasswordDate = Now() - r.usri3_password_age / SecsPerDay;
        FHomeDir = ApiBufferToString(r.usri3_home_dir, nt);
        FLastLogon = UnixTimeToDateTime(r.usri3_last_logon);
        FLastLogOff = UnixTimeToDateTime(r.usri3_last_logoff);
        FBadPasswordCount = static_cast<int>(r.usri3_bad_pw_count);
        FLogonCount = static_cast<int>(r.usri3_num_logons);
        FLogonServer = ApiBufferToString(r.usri3_logon_server, nt);
        FCountryCode = r.usri3_country_code;
        FWorkstations = ApiBufferToString(r.usri3_workstations, nt);
        FMaxStorage = static_cast<int>(r.usri3_max_storage);
        CopyHours(FLogonHours->HoursData, r.usri3_logon_hours);
        FCodePage = r.usri3_code_page;
        FAccountExpires = ExpiryFromSeconds(r.usri3_acct_expires);
        FOptions = UserFlagsFromUf(r.usri3_flags);
        FHomeDirDrive = ApiBufferToString(r.usri3_home_dir_drive, nt);
        FScriptPath = ApiBufferToString(r.usri3_script_path, nt);
        FUserID = r.usri3_user_id;
        FPrimaryGroupID = r.usri3_primary_group_id;
        FProfile = ApiBufferToString(r.usri3_profile, nt);
        FPasswordExpired = r.usri3_password_expired != 0;
    }
    // Level 3 carries every field of levels 10 and 11, so all three count as loaded, even after a
    // failed fetch has left the Reset defaults in place.
    Loaded3 = Loaded10 = Loaded11 = true;
}

PSID TUserInfo::GetSid()
{
    // A single lookup per Reset: a failure is remembered, and later calls return null without
    // asking again.
    if (!FSid && !SidLookupFailed) {
        // The lookup also fills FDomain, which Domain() returns.
        FSid = AccountNameToSid(Manager->MachineName(), Manager->UserName(), FDomain);
        SidLookupFailed = FSid == nullptr;
        // A failed lookup leaves no domain text behind.
        if (!FSid) FDomain.clear();
    }
    return FSid;
}

AnsiString UserSidText(TUserInfo* Info)
{
    AnsiString text;
    // Empty text when no SID was found.
    if (PSID sid = Info->GetSid()) SidToText(sid, text);
    return text;
}

// -- reads

TDateTime TUserInfo::AccountExpires()
{
    // Fields only level 3 carries fetch level 3; the level-11 fields below fetch level 11.
    if (!Loaded3) FetchLevel3();
    return FAccountExpires;
}

int TUserInfo::BadPasswordCount()
{
    if (!Loaded11) FetchLevel11();
    return FBadPasswordCount;
}

std::uint32_t TUserInfo::CodePage()
{
    if (!Loaded11) FetchLevel11();
    return FCodePage;
}

AnsiString TUserInfo::Comment()
{
    // FetchLevel11 does not set Loaded10, so this fetches level 10 even after a level-11 read.
    if (!Loaded10) FetchLevel10();
    return FComment;
}

std::uint32_t TUserInfo::CountryCode()
{
    if (!Loaded11) FetchLevel11();
    return FCountryCode;
}

AnsiString TUserInfo::Domain()
{
    // Domain comes from the SID lookup, not from any of the record fetches.
    if (!FSid && !SidLookupFailed) GetSid();
    return FDomain;
}

AnsiString TUserInfo::FullName()
{
    if (!Loaded10) FetchLevel10();
    return FFullName;
}

AnsiString TUserInfo::HomeDir()
{
    if (!Loaded11) FetchLevel11();
    return FHomeDir;
}

AnsiString TUserInfo::HomeDirDrive()
{
    if (!Loaded3) FetchLevel3();
    return FHomeDirDrive;
}

TDateTime TUserInfo::LastLogOff()
{
    if (!Loaded11) FetchLevel11();
    return FLastLogOff;
}

TDateTime TUserInfo::LastLogon()
{
    if (!Loaded11) FetchLevel11();
    return FLastLogon;
}

int TUserInfo::LogonCount()
{
    if (!Loaded11) FetchLevel11();
    return FLogonCount;
}

TLogonHours* TUserInfo::LogonHours()
{
    if (!Loaded11) FetchLevel11();
    // The fetch fills HoursData, so the returned object shows the fetched hours.
    return FLogonHours.get();
}

AnsiString TUserInfo::LogonServer()
{
    if (!Loaded11) FetchLevel11();
    return FLogonServer;
}

int TUserInfo::MaxStorage()
{
    if (!Loaded11) FetchLevel11();
    return FMaxStorage;
}

TOperatorFlags TUserInfo::OperatorRights()
{
    if (!Loaded11) FetchLevel11();
    return FOperatorRights;
}

TUserFlags TUserInfo::Options()
{
    if (!Loaded3) FetchLevel3();
    return FOptions;
}

AnsiString TUserInfo::Password()
{
    if (!Loaded3) FetchLevel3();
    // FPassword is only what SetPassword stored, and a level-3 fetch clears it.
    return FPassword;
}

TDateTime TUserInfo::PasswordDate()
{
    if (!Loaded11) FetchLevel11();
    return FPasswordDate;
}

bool TUserInfo::PasswordExpired()
{
    if (!Loaded3) FetchLevel3();
    return FPasswordExpired;
}

TUserPriv TUserInfo::Privilege()
{
    if (!Loaded11) FetchLevel11();
    return FPrivilege;
}

std::uint32_t TUserInfo::PrimaryGroupID()
{
    if (!Loaded3) FetchLevel3();
    return FPrimaryGroupID;
}

AnsiString TUserInfo::Profile()
{
    if (!Loaded3) FetchLevel3();
    return FProfile;
}

AnsiString TUserInfo::ScriptPath()
{
    if (!Loaded3) FetchLevel3();
    return FScriptPath;
}

std::uint32_t TUserInfo::UserID()
{
    if (!Loaded3) FetchLevel3();
    return FUserID;
}

AnsiString TUserInfo::Workstations()
{
    if (!Loaded11) FetchLevel11();
    return FWorkstations;
}

// -- writes

bool TUserInfo::WriteLevel(DWORD Level, LPBYTE Buffer)
{
    // False for a blank user name, and callers then leave their cached value unchanged.
    if (Manager->UserNameIsBlank()) return false;
    TApiName server(Manager->MachineName()), account(Manager->UserName());
    DWORD parmErr = 0;
    // A failing status raises here, before the parameter index is checked.
    CheckNetStatus(NetUserSetInfo(server, account, Level, Buffer, &parmErr));
    if (parmErr != 0) RaiseParameterError(parmErr);
    return true;
}

bool TUserInfo::WriteText(DWORD Level, const AnsiString& Value)
{
    if (Manager->UserNameIsBlank()) return false;
    // Raises for a value longer than 255 characters, before any call is made.
    TApiName text(Value);
    LPWSTR field = text.Ptr();
    // The single-field levels for text are one string pointer, so the address of that pointer is
    // the whole record.
    return WriteLevel(Level, reinterpret_cast<LPBYTE>(&field));
}

bool TUserInfo::WriteNumber(DWORD Level, DWORD Value)
{
    // The single-field levels for numbers are one DWORD, so the value's address is the record.
    return WriteLevel(Level, reinterpret_cast<LPBYTE>(&Value));
}

template <typename Change>
void TUserInfo::RewriteLevel3(Change change)
{
    // Reads the whole level-3 record, changes one field and writes the record back, so every other
    // field is sent with its value on the server.
    TApiName server(Manager->MachineName()), account(Manager->UserName());
    LPCWSTR serverArg = Manager->MachineName().empty() ? nullptr : static_cast<LPCWSTR>(server);
    TNetApiBuffer buffer;
    // A failed read raises here, so change never sees an empty buffer.
    CheckNetStatus(NetUserGetInfo(serverArg, account, 3, &buffer.P));
    change(*reinterpret_cast<USER_INFO_3*>(buffer.P));
    DWORD parmErr = 0;
    NET_API_STATUS status = NetUserSetInfo(serverArg, account, 3, buffer.P, &parmErr);
    // The parameter index is checked before the status, so a reported bad parameter wins over the
    // status error.
    if (parmErr != 0) RaiseParameterError(parmErr);
    CheckNetStatus(status);
}

void TUserInfo::SetAccountExpires(TDateTime Value)
{
    // The comparison is with the cached value, without fetching first.
    if (Value == FAccountExpires) return;
    // -1.0 means no expiry. Any other date becomes Unix seconds, with the signed result taken as a
    // DWORD.
    DWORD seconds = Value == -1.0 ? TIMEQ_FOREVER : static_cast<DWORD>(DateTimeToUnixTime(Value));
    // The cache changes only when a write happened, that is, when the user name was not blank.
    if (WriteNumber(1017, seconds)) FAccountExpires = Value;
}

void TUserInfo::SetCodePage(std::uint32_t Value)
{
    if (Value == FCodePage) return;
    if (WriteNumber(1025, Value)) FCodePage = Value;
}

void TUserInfo::SetComment(const AnsiString& Value)
{
    if (Value == FComment) return;
    if (WriteText(1007, Value)) FComment = Value;
}

void TUserInfo::SetCountryCode(std::uint32_t Value)
{
    if (Value == FCountryCode) return;
    if (WriteNumber(1024, Value)) FCountryCode = Value;
}

void TUserInfo::SetFullName(const AnsiString& Value)
{
    if (Value == FFullName) return;
    if (WriteText(1011, Value)) FFullName = Value;
}

void TUserInfo::SetHomeDir(const AnsiString& Value)
{
    if (Value == FHomeDir) return;
    if (WriteText(1006, Value)) FHomeDir = Value;
}

void TUserInfo::SetHomeDirDrive(const AnsiString& Value)
{
    if (Value == FHomeDirDrive) return;
    if (WriteText(1053, Value)) FHomeDirDrive = Value;
}

void TUserInfo::SetOptions(TUserFlags Value)
{
    if (Value == FOptions) return;
    // The written word holds only the bits that UfBits maps.
    if (WriteNumber(1008, UserFlagsToUf(Value))) FOptions = Value;
}

void TUserInfo::SetPassword(const AnsiString& Value)
{
    // At design time the change needs a confirmation first. There is no comparison with a cached
    // value, so every confirmed call writes.
    if (Manager->ComponentState().Contains(csDesigning) &&
        !AskDesignTimeQuestion("Are you sure to change password ?"))
        return;
    if (WriteText(1003, Value)) FPassword = Value;
}

void TUserInfo::SetPasswordExpired(bool Value)
{
    // There is no equality or blank-name check here; any failure raises inside RewriteLevel3
    // before the cache is set.
    RewriteLevel3([&](USER_INFO_3& r) { r.usri3_password_expired = Value ? 1 : 0; });
    FPasswordExpired = Value;
}

void TUserInfo::SetPrivilege(TUserPriv Value)
{
    if (Value == FPrivilege) return;
    // USR_PRIV_UNKNOWN raises before the server is contacted.
    if (Value == USR_PRIV_UNKNOWN)
        RaiseNTError(IntToStr(ERROR_INVALID_PARAMETER) + ": An unknown privilege cannot be written.",
                     ERROR_INVALID_PARAMETER);
    // A blank user name leaves the privilege unwritten and the cache unchanged.
    if (Manager->UserNameIsBlank()) return;
    // The single-field level for the privilege is not offered by every server; the whole
    // level-3 record is.
    RewriteLevel3([&](USER_INFO_3& r) { r.usri3_priv = UserPrivToPriv(Value); });
    FPrivilege = Value;
}

void TUserInfo::SetPrimaryGroupID(std::uint32_t Value)
{
    if (Value == FPrimaryGroupID) return;
    if (WriteNumber(1051, Value)) FPrimaryGroupID = Value;
}

void TUserInfo::SetProfile(const AnsiString& Value)
{
    if (Value == FProfile) return;
    if (WriteText(1052, Value)) FProfile = Value;
}

void TUserInfo::SetScriptPath(const AnsiString& Value)
{
    if (Value == FScriptPath) return;
    if (WriteText(1009, Value)) FScriptPath = Value;
}

void TUserInfo::SetWorkstations(const AnsiString& Value)
{
    if (Value == FWorkstations) return;
    if (WriteText(1014, Value)) FWorkstations = Value;
}

// ---- TNTUserTerminalInfo ------------------------------------------------------------------

TNTUserTerminalInfo::TNTUserTerminalInfo(TNTUserMan* AManager) : Manager(AManager) { Reset(); }

void TNTUserTerminalInfo::Reset()
{
    // Every configuration class counts as unread again.
    FText.fill(AnsiString());
    FNumber.fill(0);
    FRead.fill(false);
}

bool TNTUserTerminalInfo::NeedsQuery(WTS_CONFIG_CLASS Class) const
{
    // With a blank user name no query is made, and the cached value, the Reset default, is
    // returned.
    return !FRead[Class] && !Manager->UserNameIsBlank();
}

LPWSTR TNTUserTerminalInfo::QueryConfig(WTS_CONFIG_CLASS Class, DWORD& Bytes)
{
    Bytes = 0;
    AnsiString machine = Manager->MachineName();
    // An empty machine name falls back to the local computer's name.
    if (machine.empty()) machine = Manager->GetLocalComputerName();
    // An overlong name raises here, before the empty check below.
    TApiName server(machine), user(Manager->UserName());
    // Null, with zero bytes, when neither a machine name nor a user name is available.
    if (machine.empty() || Manager->UserName().empty()) return nullptr;
    LPWSTR buffer = nullptr;
    if (!WTSQueryUserConfigW(server.Ptr(), user.Ptr(), Class, &buffer, &Bytes)) {
        // The guard frees whatever buffer the call handed out if CheckLastError raises.
        TWtsBuffer guard;
        guard.P = buffer;
        CheckLastError();
        // If CheckLastError returns without raising, the guard gives up the buffer so that it
        // reaches the caller unfreed.
        guard.P = nullptr;
    }
    return buffer;
}

void TNTUserTerminalInfo::SetConfig(WTS_CONFIG_CLASS Class, LPWSTR Buffer, DWORD Bytes)
{
    // Unlike QueryConfig, this uses the machine name as it stands, with no fallback to the local
    // name.
    TApiName server(Manager->MachineName()), user(Manager->UserName());
    if (!WTSSetUserConfigW(server.Ptr(), user.Ptr(), Class, Buffer, Bytes)) CheckLastError();
}

AnsiString TNTUserTerminalInfo::ReadText(WTS_CONFIG_CLASS Class)
{
    // The cache is kept per class, so each class is queried at most once until Reset.
    if (!NeedsQuery(Class)) return FText[Class];
    AnsiString value;
    try {
        TWtsBuffer buffer;
        DWORD bytes = 0;
        buffer.P = QueryConfig(Class, bytes);
        value = ApiBufferToString(buffer.P);
    } catch (const Exception&) {
        // A rethrown error leaves the class unread, so the next read retries. A swallowed one
        // caches empty text as read.
        if (Manager->CanRaiseErrors()) throw;
        value.clear();
    }
    FText[Class] = value;
    FRead[Class] = true;
    return value;
}

DWORD TNTUserTerminalInfo::ReadNumber(WTS_CONFIG_CLASS Class)
{
    if (!NeedsQuery(Class)) return FNumber[Class];
    DWORD value = 0;
    try {
        TWtsBuffer buffer;
        DWORD bytes = 0;
        buffer.P = QueryConfig(Class, bytes);
        // At most four bytes are copied into a zeroed value. Example: a two-byte answer fills the
        // low two bytes and leaves the rest zero.
        if (buffer.P) std::memcpy(&value, buffer.P, std::min<DWORD>(bytes, sizeof value));
    } catch (const Exception&) {
        if (Manager->CanRaiseErrors()) throw;
        value = 0;
    }
    FNumber[Class] = value;
    FRead[Class] = true;
    return value;
}

void TNTUserTerminalInfo::WriteText(WTS_CONFIG_CLASS Class, const AnsiString& Value)
{
    std::vector<WCHAR> text = FittedApiText(Value);
    // The byte count covers the characters up to the terminator plus the terminator. Example:
    // "abc" gives (3 + 1) * 2 = 8.
    auto bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text.data()) + 1) * sizeof(WCHAR));
    SetConfig(Class, text.data(), bytes);
    // Only the cached text changes; the class's read flag is not set, so the next ReadText still
    // queries if the class was never read.
    FText[Class] = Value;
}

void TNTUserTerminalInfo::WriteNumber(WTS_CONFIG_CLASS Class, DWORD Value)
{
    SetConfig(Class, reinterpret_cast<LPWSTR>(&Value), sizeof Value);
    FNumber[Class] = Value;
}

// ---- TNTUserMan ---------------------------------------------------------------------------

TNTUserMan::TNTUserMan(TComponent* AOwner) : TNTPersistent(AOwner)
{
    // Every part gets this manager, whose machine, user and group names drive their calls.
    FUserInfo = std::make_unique<TUserInfo>(this);
    FUserTerminalInfo = std::make_unique<TNTUserTerminalInfo>(this);
    FGlobalGroups = std::make_unique<TGlobalGroups>(this);
    FLocalGroups = std::make_unique<TLocalGroups>(this);
    FMemberOfGlob = std::make_unique<TMemberOfGlob>(this);
    FMemberOfLocal = std::make_unique<TMemberOfLocal>(this);
    FUsers = std::make_unique<TUsers>(this);
    FLocalGroupMembers = std::make_unique<TLocalGroupMembers>(this);
    FGlobalGroupMembers = std::make_unique<TGlobalGroupMembers>(this);
}

TNTUserMan::~TNTUserMan() = default;

void TNTUserMan::Loaded() { TNTPersistent::Loaded(); }

void TNTUserMan::SetMachineName(const AnsiString& Value)
{
    // An unchanged name keeps every cache.
    if (Value == MachineName()) return;
    TNTPersistent::SetMachineName(Value);
    // Values read from a form resource stay until the target changes at run time.
    if (ComponentState().Contains(csLoading)) return;
    // The user and group names are cleared together with the caches, so nothing refers to an
    // account on the former machine.
    FUserName.clear();
    FUserInfo->Reset();
    FUserTerminalInfo->Reset();
    FLocalGroupName.clear();
    FGlobalGroupName.clear();
}

void TNTUserMan::SetUserName(const AnsiString& Value)
{
    if (Value == FUserName) return;
    FUserName = Value;
    // While loading, a non-blank name keeps the cached values; a blank name, or any change at run
    // time, resets them.
    if (UserNameIsBlank() || !ComponentState().Contains(csLoading)) {
        FUserInfo->Reset();
        FUserTerminalInfo->Reset();
    }
}

void TNTUserMan::SetLocalGroupName(const AnsiString& Value)
{
    // No cache is reset here; the member lists re-read the group on every access.
    if (Value != FLocalGroupName) FLocalGroupName = Value;
}

void TNTUserMan::SetGlobalGroupName(const AnsiString& Value)
{
    if (Value != FGlobalGroupName) FGlobalGroupName = Value;
}

// A name of only spaces counts as blank.
bool TNTUserMan::UserNameIsBlank() const { return Trim(FUserName).empty(); }

// -- list properties

TStrings* TNTUserMan::GlobalGroups()
{
    // Each read enumerates the target again and replaces the lines.
    return Refill(*FGlobalGroups, [&] { return EnumGlobalGroups(MachineName()); });
}

void TNTUserMan::SetGlobalGroups(const TStrings* Value)
{
    if (!Value) return;
    // The getter's fresh read is the current content, and the same list carries out the Delete and
    // Add calls.
    SyncStrings(GlobalGroups(), Value, FGlobalGroups.get());
}

TStrings* TNTUserMan::LocalGroups()
{
    // Outside NT the list is returned with its present lines, without a read.
    if (!IsWinNT()) return FLocalGroups.get();
    return Refill(*FLocalGroups, [&] { return EnumLocalGroups(MachineName()); });
}

void TNTUserMan::SetLocalGroups(const TStrings* Value)
{
    if (!Value || !IsWinNT()) return;
    SyncStrings(LocalGroups(), Value, FLocalGroups.get());
}

std::unique_ptr<TStringList> TNTUserMan::ReadMemberships(bool Local)
{
    auto result = std::make_unique<TStringList>();
    TApiName server, user;
    // A name too long for the call buffer raises when errors may be raised; otherwise an empty
    // list comes back.
    if (!NameForRead(server, MachineName()) || !NameForRead(user, FUserName)) return result;
    TNetApiBuffer buffer;
    DWORD read = 0, total = 0;
    // Flags 0 asks for direct local-group memberships only.
    NET_API_STATUS status =
        Local ? NetUserGetLocalGroups(server, user, 0, 0, &buffer.P, MembershipPrefMax, &read, &total)
              : NetUserGetGroups(server, user, 0, &buffer.P, MembershipPrefMax, &read, &total);
    // ERROR_HANDLE_EOF is taken as success, and whatever the buffer holds is listed.
    if (status != NERR_Success && status != ERROR_HANDLE_EOF) {
        // No resume handle here: a partial answer (ERROR_MORE_DATA) is a failure too.
        if (CanRaiseErrors()) CheckNetStatus(status);
        return result;
    }
    if (buffer.P) {
        // Both levels are one name pointer per entry.
        auto entries = reinterpret_cast<const LPWSTR*>(buffer.P);
        const bool nt = IsWinNT();
        // Only the entries the call reported as read are taken.
        for (DWORD i = 0; i < read; ++i) result->Add(ApiBufferToString(entries[i], nt));
    }
    return result;
}

TStrings* TNTUserMan::MemberOfGlob()
{
    // With a blank user name the record is reset and the list comes back with its present lines,
    // without a read.
    if (UserNameIsBlank()) {
        FUserInfo->Reset();
        return FMemberOfGlob.get();
    }
    return Refill(*FMemberOfGlob, [&] { return ReadMemberships(false); });
}

void TNTUserMan::SetMemberOfGlob(const TStrings* Value)
{
    if (!Value) return;
    SyncStrings(MemberOfGlob(), Value, FMemberOfGlob.get());
}

TStrings* TNTUserMan::MemberOfLocal()
{
    if (!IsWinNT()) return FMemberOfLocal.get();
    return Refill(*FMemberOfLocal, [&] { return ReadMemberships(true); });
}

void TNTUserMan::SetMemberOfLocal(const TStrings* Value)
{
    if (!Value || !IsWinNT()) return;
    SyncStrings(MemberOfLocal(), Value, FMemberOfLocal.get());
}

TStrings* TNTUserMan::Users()
{
    // Only normal accounts are listed, not trust or temporary-duplicate accounts.
    return Refill(*FUsers, [&] { return EnumUsers(MachineName(), {akNormal}); });
}

void TNTUserMan::SetUsers(const TStrings* Value)
{
    if (!Value) return;
    SyncStrings(Users(), Value, FUsers.get());
}

TStrings* TNTUserMan::LocalGroupMembers()
{
    if (!IsWinNT()) return FLocalGroupMembers.get();
    // AllSidUses lets members of every SID use through.
    return Refill(*FLocalGroupMembers,
                  [&] { return EnumLocalGroupMembers(MachineName(), FLocalGroupName, AllSidUses); });
}

std::vector<TLocalGroupMemberEntry> TNTUserMan::LocalGroupMemberEntries()
{
    if (!IsWinNT()) return {};
    return EnumLocalGroupMemberEntries(MachineName(), FLocalGroupName);
}

void TNTUserMan::SetLocalGroupMembers(const TStrings* Value)
{
    // A null Value ends in AssignThrough, whose cast fails, so nothing changes.
    if (!IsWinNT() || !ConfirmMembershipReplacement()) return;
    FLocalGroupMembers->Assign(Value);
}

TStrings* TNTUserMan::GlobalGroupMembers()
{
    return Refill(*FGlobalGroupMembers, [&] { return EnumGlobalGroupMembers(MachineName(), FGlobalGroupName); });
}

void TNTUserMan::SetGlobalGroupMembers(const TStrings* Value)
{
    if (!ConfirmMembershipReplacement()) return;
    FGlobalGroupMembers->Assign(Value);
}

bool TNTUserMan::ConfirmMembershipReplacement() const
{
    // With no owner, or an owner that is not being designed, no question is asked.
    if (!Owner() || !Owner()->ComponentState().Contains(csDesigning)) return true;
    return AskDesignTimeQuestion("Are you sure to replace membership ?");
}

// -- maintenance

void TNTUserMan::ReplaceGlobalGroupMembers(const AnsiString& Server, const AnsiString& Group, const TStrings* Names)
{
    TApiName server(Server), group(Group);
    std::vector<std::vector<WCHAR>> texts;
    std::vector<GROUP_USERS_INFO_0> entries;
    if (Names) {
        // Entries point into the buffers held by texts, which stay alive until the call below
        // returns.
        for (int i = 0; i < Names->Count(); ++i) texts.push_back(FittedApiText(Names->Get(i)));
        for (auto& text : texts) entries.push_back({text.data()});
    }
    // No names gives a null array and a count of 0, which leaves the group with no members.
    LPBYTE array = entries.empty() ? nullptr : reinterpret_cast<LPBYTE>(entries.data());
    NET_API_STATUS status = NetGroupSetUsers(server, group, 0, array, static_cast<DWORD>(entries.size()));
    // ERROR_MORE_DATA is accepted without raising; every other failure raises.
    if (status != ERROR_MORE_DATA) CheckNetStatus(status);
}

void TNTUserMan::ReplaceLocalGroupMembers(const AnsiString& Server, const AnsiString& Group, const TStrings* Names)
{
    TApiName server(Server), group(Group);
    std::vector<std::vector<WCHAR>> texts;
    std::vector<LOCALGROUP_MEMBERS_INFO_3> entries;
    if (Names) {
        for (int i = 0; i < Names->Count(); ++i) texts.push_back(FittedApiText(Names->Get(i)));
        for (auto& text : texts) entries.push_back({text.data()});
    }
    LPBYTE array = entries.empty() ? nullptr : reinterpret_cast<LPBYTE>(entries.data());
    NET_API_STATUS status = NetLocalGroupSetMembers(server, group, 3, array, static_cast<DWORD>(entries.size()));
    if (status != ERROR_MORE_DATA) CheckNetStatus(status);
}

void TNTUserMan::AddUserAccount(const AnsiString& Name)
{
    // The script path sent for the new account is a single backslash.
    TApiName server(MachineName()), name(Name), scriptPath("\\");
    USER_INFO_1 info{};
    info.usri1_name = name.Ptr();
    info.usri1_password = name.Ptr();  // a new account's password is its own name
    info.usri1_password_age = 0;
    info.usri1_priv = USER_PRIV_USER;
    info.usri1_home_dir = nullptr;
    info.usri1_comment = name.Ptr();
    // The new account gets the script flag and a password that does not expire.
    info.usri1_flags = UserFlagsToUf({F_SCRIPT, F_DONT_EXPIRE_PASSWD});
    info.usri1_script_path = scriptPath.Ptr();
    DWORD parmErr = 0;
    // A refused account raises, so TUsers::Add then adds no local line.
    CheckNetStatus(NetUserAdd(server, 1, reinterpret_cast<LPBYTE>(&info), &parmErr));
}

void TNTUserMan::DeleteUserAccount(const AnsiString& Name)
{
    TApiName server(MachineName()), name(Name);
    CheckNetStatus(NetUserDel(server, name));
}

void TNTUserMan::DeleteLocalGroup(const AnsiString& Name)
{
    TApiName server(MachineName()), name(Name);
    CheckNetStatus(NetLocalGroupDel(server, name));
}

void TNTUserMan::DeleteGlobalGroup(const AnsiString& Name)
{
    TApiName server(MachineName()), name(Name);
    CheckNetStatus(NetGroupDel(server, name));
}

// -- group comments and identifier

AnsiString TNTUserMan::GlobalGroupComment()
{
    TApiName server, group;
    if (!NameForRead(server, MachineName()) || !NameForRead(group, FGlobalGroupName)) return AnsiString();
    TNetApiBuffer buffer;
    NET_API_STATUS status = NetGroupGetInfo(server, group, 1, &buffer.P);
    // A failure raises when errors may be raised; otherwise the comment reads as empty.
    if (status != NERR_Success) {
        if (CanRaiseErrors()) CheckNetStatus(status);
        return AnsiString();
    }
    // The text is converted before the buffer guard releases the record on return.
    return ApiBufferToDisplayText(reinterpret_cast<const GROUP_INFO_1*>(buffer.P)->grpi1_comment,
                                  IsWinNT());
}

void TNTUserMan::SetGlobalGroupComment(const AnsiString& Value)
{
    TApiName server(MachineName()), group(FGlobalGroupName), comment(Value);
    // The level-1002 record is just the comment pointer, so the comment is limited to 255
    // characters.
    GROUP_INFO_1002 info{comment.Ptr()};
    DWORD parmErr = 0;
    CheckNetStatus(NetGroupSetInfo(server, group, 1002, reinterpret_cast<LPBYTE>(&info), &parmErr));
}

AnsiString TNTUserMan::LocalGroupComment()
{
    if (!IsWinNT()) return AnsiString();
    TApiName server, group;
    if (!NameForRead(server, MachineName()) || !NameForRead(group, FLocalGroupName)) return AnsiString();
    TNetApiBuffer buffer;
    NET_API_STATUS status = NetLocalGroupGetInfo(server, group, 1, &buffer.P);
    if (status != NERR_Success) {
        if (CanRaiseErrors()) CheckNetStatus(status);
        return AnsiString();
    }
    return ApiBufferToDisplayText(
        reinterpret_cast<const LOCALGROUP_INFO_1*>(buffer.P)->lgrpi1_comment, IsWinNT());
}

void TNTUserMan::SetLocalGroupComment(const AnsiString& Value)
{
    if (!IsWinNT()) return;
    TApiName server(MachineName()), group(FLocalGroupName), comment(Value);
    LOCALGROUP_INFO_1002 info{comment.Ptr()};
    DWORD parmErr = 0;
    CheckNetStatus(NetLocalGroupSetInfo(server, group, 1002, reinterpret_cast<LPBYTE>(&info), &parmErr));
}

std::uint32_t TNTUserMan::GlobalGroupId()
{
    // A blank group name gives 0 without a call to the server.
    if (Trim(FGlobalGroupName).empty()) return 0;
    TApiName server, group;
    if (!NameForRead(server, MachineName()) || !NameForRead(group, FGlobalGroupName)) return 0;
    TNetApiBuffer buffer;
    NET_API_STATUS status = NetGroupGetInfo(server, group, 2, &buffer.P);
    if (status != NERR_Success) {
        if (CanRaiseErrors()) CheckNetStatus(status);
        return 0;
    }
    // The identifier is read out before the buffer is released on return.
    return reinterpret_cast<const GROUP_INFO_2*>(buffer.P)->grpi2_group_id;
}
