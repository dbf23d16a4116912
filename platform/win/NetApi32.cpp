// The network-management functions over the host's account databases. Each exists twice:
// the NT family's (UTF-16 texts) and the 95 family's ANSI variant ("A" suffix).

#include "platform/win/EntryPoints.h"
#include "platform/win/HostAccess.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace win {
namespace {

using host::AccountDatabase;
using host::Releaser;

// The parameter index written to parm_err when a user record's privilege level is refused, in both
// UserAdd and UserSetInfo level 3.
constexpr DWORD USER_PRIV_PARMNUM = 5;
// Characters refused in new user, global group and local group names, in addition to any control
// character below 0x20.
constexpr wchar_t kBadNameChars[] = L"\"/\\[]:|<>+=;,?*@";

// Maps each FILTER_* bit of a NetUserEnum filter to the UF_* account-kind bit that marks such an
// account, e.g. FILTER_NORMAL_ACCOUNT yields UF_NORMAL_ACCOUNT. Bits it does not know are dropped,
// so a filter of only unknown bits yields 0 and then matches no account, while a filter of 0 is
// handled separately by UserEnum as "every account".
DWORD FilterFlags(DWORD filter)
{
    DWORD flags = 0;
    if (filter & FILTER_TEMP_DUPLICATE_ACCOUNT) flags |= UF_TEMP_DUPLICATE_ACCOUNT;
    if (filter & FILTER_NORMAL_ACCOUNT) flags |= UF_NORMAL_ACCOUNT;
    if (filter & FILTER_INTERDOMAIN_TRUST_ACCOUNT) flags |= UF_INTERDOMAIN_TRUST_ACCOUNT;
    if (filter & FILTER_WORKSTATION_TRUST_ACCOUNT) flags |= UF_WORKSTATION_TRUST_ACCOUNT;
    if (filter & FILTER_SERVER_TRUST_ACCOUNT) flags |= UF_SERVER_TRUST_ACCOUNT;
    return flags;
}

// Accepts a name only if it is non-empty and holds no control character and no character from
// kBadNameChars; "a,b" fails on the comma and "" fails at once.
bool ValidAccountName(const WString& name)
{
    if (name.empty()) return false;
    for (char16_t c : name) {
        if (c < 0x20) return false;
        for (const wchar_t* b = kBadNameChars; *b; ++b) {
            if (c == static_cast<char16_t>(*b)) return false;
        }
    }
    return true;
}

// Membership test by host::SameName rather than ==, so a name counts as present under whatever
// equivalence SameName applies.
bool ContainsName(const std::vector<WString>& names, const WString& name)
{
    return std::any_of(names.begin(), names.end(), [&](const WString& n) { return host::SameName(n, name); });
}

// Every entry point as a static member, instantiated once per text mode M. Wide and Ansi share all
// logic and differ only in how caller text is read (Arg), how packed text is written (M passed to
// the packers) and the logged entry name (Entry).
template <TextMode M>
struct NetApi {
    // The name the call is logged and faulted under: "NetUserEnum" stays as is in Wide mode and
    // becomes "NetUserEnumA" in Ansi mode.
    static std::string Entry(const char* base) { return M == TextMode::Ansi ? std::string(base) + "A" : base; }
    // Reads a caller's text parameter in this variant's encoding, so all later comparisons work on
    // WString regardless of mode.
    static WString Arg(LPCWSTR text) { return ArgText(text, M); }

    // Logs the call, applies an injected fault and finds the server. Null: return `status`.
    static host::Server* Begin(const char* base, const WString& server, DWORD& status,
                               std::vector<std::string> extra = {}, const WString& group = {},
                               const WString& user = {})
    {
        // The optional hook runs first, before the call is logged or a fault is looked up, and
        // gets only the plain entry name.
        if (H().beforeNetCall) H().beforeNetCall(H(), base);
        // Extra arguments are only moved into the log when recording is on; otherwise `extra` is
        // dropped unused, which is why callers may hand over an empty vector.
        if (H().recordCalls) {
            std::vector<std::string> args{ToUtf8(server)};
            for (auto& e : extra) args.push_back(std::move(e));
            H().logCall(Entry(base), std::move(args));
        }
        // A fault may name the entry point as logged ("NetUserEnumA") or by its plain name.
        auto fault = H().faultFor(Entry(base), server, group, user);
        if (!fault && M == TextMode::Ansi) fault = H().faultFor(base, server, group, user);
        // An injected fault wins over everything, including a missing server and any parameter
        // checks the caller does after Begin.
        if (fault) {
            status = *fault;
            return nullptr;
        }
        // On failure ResolveServer leaves the reason in `status`, which callers return unchanged.
        return ResolveServer(server, status);
    }

    // One page of a list starting at the resume handle; the misbehaving kind of server keeps
    // its resume handle at the end and overstates the total.
    template <typename Rec, typename Item, typename Fill>
    static NET_API_STATUS Page(const host::Server& server, const std::vector<Item>& items, DWORD prefmax,
                               LPDWORD resume, LPBYTE* bufptr, LPDWORD read, LPDWORD total, Fill fill)
    {
        // A resume handle past the end is clamped, giving an empty page: with 10 items and *resume
        // 15, first becomes 10, count 0, more false and the result NERR_Success.
        std::size_t first = resume ? std::min<std::size_t>(*resume, items.size()) : 0;
        std::size_t count = 0;
        *bufptr = reinterpret_cast<LPBYTE>(
            PackRecords<Rec>(items, first, prefmax, M, Releaser::NetApiBufferFree, fill, count));
        *read = static_cast<DWORD>(count);
        *total = static_cast<DWORD>(items.size() - first) + server.overstateTotalBy;
        bool more = first + count < items.size();
        if (resume) {
            // A finished listing normally resets the handle to 0 so a reused handle starts over;
            // with a nonzero overstateTotalBy it is left at items.size(), e.g. 10 for 10 items, so
            // a further call starts past the end.
            DWORD end = server.overstateTotalBy ? static_cast<DWORD>(items.size()) : 0;
            *resume = more ? static_cast<DWORD>(first + count) : end;
        }
        return more ? ERROR_MORE_DATA : NERR_Success;
    }

    // Where a write lands: null when the store refuses writes (status ERROR_ACCESS_DENIED).
    static AccountDatabase* Writable(host::Server& server, DWORD& status)
    {
        // Every mutating entry point goes through this check right after Begin, so a read-only
        // store refuses writes before the target name or buffer is examined.
        if (server.accounts->readOnly()) {
            status = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        return server.accounts.get();
    }

    // Clears whichever outputs the caller supplied, so failed calls leave no stale pointers or
    // counts. Callers run it before Begin but test its result after Begin, so a fault or unknown
    // server is reported ahead of ERROR_INVALID_PARAMETER.
    static bool ClearOut(LPBYTE* bufptr, LPDWORD read, LPDWORD total)
    {
        if (bufptr) *bufptr = nullptr;
        if (read) *read = 0;
        if (total) *total = 0;
        return bufptr && read && total;
    }

    // ---- users ------------------------------------------------------------------------

    static void FillUser0(Packer& p, USER_INFO_0& r, const host::User& u) { r.usri0_name = p.Text(u.name); }
    // The password field is always returned null; stored passwords are never packed into a result.
    static void FillUser1(Packer& p, USER_INFO_1& r, const host::User& u)
    {
        r.usri1_name = p.Text(u.name);
        r.usri1_password = nullptr;
        r.usri1_password_age = u.passwordAge;
        r.usri1_priv = u.priv;
        r.usri1_home_dir = p.Text(u.homeDir);
        r.usri1_comment = p.Text(u.comment);
        r.usri1_flags = u.flags;
        r.usri1_script_path = p.Text(u.scriptPath);
    }
    // Copies the account's logon-hours bytes into the packed buffer, or yields null when the
    // account has none, so callers must accept a null hours pointer.
    static PUCHAR Hours(Packer& p, const host::User& u)
    {
        return u.logonHours ? p.Bytes(u.logonHours->data(), u.logonHours->size()) : nullptr;
    }
    static void FillUser3(Packer& p, USER_INFO_3& r, const host::User& u)
    {
        r.usri3_name = p.Text(u.name);
        r.usri3_password = nullptr;
        r.usri3_password_age = u.passwordAge;
        r.usri3_priv = u.priv;
        r.usri3_home_dir = p.Text(u.homeDir);
        r.usri3_comment = p.Text(u.comment);
        r.usri3_flags = u.flags;
        r.usri3_script_path = p.Text(u.scriptPath);
        r.usri3_auth_flags = u.authFlags;
        r.usri3_full_name = p.Text(u.fullName);
        r.usri3_usr_comment = p.Text(u.userComment);
        r.usri3_parms = p.Text(u.params);
        r.usri3_workstations = p.Text(u.workstations);
        r.usri3_last_logon = u.lastLogon;
        r.usri3_last_logoff = u.lastLogoff;
        r.usri3_acct_expires = u.acctExpires;
        r.usri3_max_storage = u.maxStorage;
        r.usri3_units_per_week = u.unitsPerWeek;
        r.usri3_logon_hours = Hours(p, u);
        r.usri3_bad_pw_count = u.badPwCount;
        r.usri3_num_logons = u.numLogons;
        r.usri3_logon_server = p.Text(u.logonServer);
        r.usri3_country_code = u.countryCode;
        r.usri3_code_page = u.codePage;
        r.usri3_user_id = u.userId;
        r.usri3_primary_group_id = u.primaryGroupId;
        r.usri3_profile = p.Text(u.profile);
        r.usri3_home_dir_drive = p.Text(u.homeDirDrive);
        r.usri3_password_expired = u.passwordExpired;
    }
    static void FillUser10(Packer& p, USER_INFO_10& r, const host::User& u)
    {
        r.usri10_name = p.Text(u.name);
        r.usri10_comment = p.Text(u.comment);
        r.usri10_usr_comment = p.Text(u.userComment);
        r.usri10_full_name = p.Text(u.fullName);
    }
    static void FillUser11(Packer& p, USER_INFO_11& r, const host::User& u)
    {
        r.usri11_name = p.Text(u.name);
        r.usri11_comment = p.Text(u.comment);
        r.usri11_usr_comment = p.Text(u.userComment);
        r.usri11_full_name = p.Text(u.fullName);
        r.usri11_priv = u.priv;
        r.usri11_auth_flags = u.authFlags;
        r.usri11_password_age = u.passwordAge;
        r.usri11_home_dir = p.Text(u.homeDir);
        r.usri11_parms = p.Text(u.params);
        r.usri11_last_logon = u.lastLogon;
        r.usri11_last_logoff = u.lastLogoff;
        r.usri11_bad_pw_count = u.badPwCount;
        r.usri11_num_logons = u.numLogons;
        r.usri11_logon_server = p.Text(u.logonServer);
        r.usri11_country_code = u.countryCode;
        r.usri11_workstations = p.Text(u.workstations);
        r.usri11_max_storage = u.maxStorage;
        r.usri11_units_per_week = u.unitsPerWeek;
        r.usri11_logon_hours = Hours(p, u);
        r.usri11_code_page = u.codePage;
    }

    // Packs users at a level; false for a level this system does not offer.
    template <typename Pack>
    static bool WithUserLevel(DWORD level, Pack pack)
    {
        switch (level) {
        case 0: pack.template operator()<USER_INFO_0>(&FillUser0); return true;
        case 1: pack.template operator()<USER_INFO_1>(&FillUser1); return true;
        case 3: pack.template operator()<USER_INFO_3>(&FillUser3); return true;
        case 10: pack.template operator()<USER_INFO_10>(&FillUser10); return true;
        case 11: pack.template operator()<USER_INFO_11>(&FillUser11); return true;
        default: return false;
        }
    }

    // Pages through accounts filtered by kind. Unlike Page, the resume handle stores a database
    // position rather than a count of delivered entries.
    static NET_API_STATUS UserEnum(LPCWSTR servername, DWORD level, DWORD filter, LPBYTE* bufptr, DWORD prefmaxlen,
                                   LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        DWORD status;
        host::Server* server =
            Begin("NetUserEnum", Arg(servername), status,
                  {std::to_string(level), std::to_string(resume_handle ? *resume_handle : 0)});
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        const AccountDatabase& db = *server->accounts;
        DWORD wanted = FilterFlags(filter);
        // A filter of 0 admits every account; otherwise an account passes if it carries any of the
        // requested kind bits.
        auto passes = [&](const host::User* u) { return filter == 0 || (u->flags & wanted); };
        // The resume handle is a position in the database, so a page costs only itself. The
        // total is an upper bound (every account from the page on, whatever its kind), which
        // callers may only take as a hint anyway; counting exactly would walk them all.
        if (!resume_handle || *resume_handle == 0) db.beginUserListing();
        const std::size_t first = resume_handle ? std::min<std::size_t>(*resume_handle, db.userCount()) : 0;
        std::vector<std::size_t> positions;  // of the passing accounts looked at so far
        std::size_t scanned = first;
        // Lazily yields the k-th passing account from `first` on, scanning only as far as needed
        // and remembering each passing position. Example: passing accounts at positions 1, 3 and 4
        // with first 0; at(1) scans positions 0 to 3, records [1, 3] and returns position 3; at(5)
        // scans to the end and returns null.
        auto at = [&](std::size_t k) -> const host::User* {
            while (positions.size() <= k && scanned < db.userCount()) {
                if (passes(db.userAt(scanned))) positions.push_back(scanned);
                ++scanned;
            }
            return k < positions.size() ? db.userAt(positions[k]) : nullptr;
        };
        std::size_t count = 0;
        // Preset to the failure; only the lambda below, run for a supported level, switches it to
        // success, so an unknown level leaves *bufptr null from ClearOut.
        status = ERROR_INVALID_LEVEL;
        WithUserLevel(level, [&]<typename Rec>(auto fill) {
            *bufptr = reinterpret_cast<LPBYTE>(
                PackPage<Rec>(at, prefmaxlen, M, Releaser::NetApiBufferFree,
                              [&](Packer& p, Rec& r, const host::User& u) { fill(p, r, u); }, count));
            status = NERR_Success;
        });
        if (status != NERR_Success) return status;
        // Asking for one more passing account is how the end is detected; this may scan further.
        // Continuing the example, a page of two packs positions 1 and 3, at(2) finds 4, and the
        // resume handle becomes 4, so the next call resumes scanning at position 4.
        const bool more = at(count) != nullptr;
        const std::size_t next = more ? positions[count] : db.userCount();
        *entriesread = static_cast<DWORD>(count);
        *totalentries = static_cast<DWORD>(db.userCount() - first) + server->overstateTotalBy;
        if (resume_handle) {
            // Same end-of-listing rule as Page: 0 normally, the database's account count when the
            // server overstates totals.
            DWORD end = server->overstateTotalBy ? static_cast<DWORD>(db.userCount()) : 0;
            *resume_handle = more ? static_cast<DWORD>(next) : end;
        }
        return more ? ERROR_MORE_DATA : NERR_Success;
    }

    // Checks run in this order: fault or server, missing output pointer, unknown user, then level;
    // so an unknown user with an unknown level reports NERR_UserNotFound.
    static NET_API_STATUS UserGetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr)
    {
        if (bufptr) *bufptr = nullptr;
        WString user = Arg(username);
        DWORD status;
        // Asked once per row of a user list: the log's arguments only while calls are recorded.
        std::vector<std::string> logged;
        if (H().recordCalls) logged = {ToUtf8(user), std::to_string(level)};
        // The user name goes to Begin as the user argument, so a fault can target this one
        // account.
        host::Server* server = Begin("NetUserGetInfo", Arg(servername), status, std::move(logged), {}, user);
        if (!server) return status;
        if (!bufptr) return ERROR_INVALID_PARAMETER;
        const host::User* u = server->accounts->lendUser(user);
        if (!u) return NERR_UserNotFound;
        if (!WithUserLevel(level, [&]<typename Rec>(auto fill) {
                *bufptr = reinterpret_cast<LPBYTE>(
                    PackOne<Rec>(M, Releaser::NetApiBufferFree, [&](Packer& p, Rec& r) { fill(p, r, *u); }));
            }))
            return ERROR_INVALID_LEVEL;
        return NERR_Success;
    }

    // Reads the account into a copy, changes only the fields the level covers and writes the whole
    // copy back; nothing is stored if any check fails first.
    static NET_API_STATUS UserSetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE buf,
                                      LPDWORD parm_err)
    {
        WString user = Arg(username);
        DWORD status;
        host::Server* server =
            Begin("NetUserSetInfo", Arg(servername), status, {ToUtf8(user), std::to_string(level)}, {}, user);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        // The account is looked up before buf is checked, so a null buffer for an unknown user
        // reports NERR_UserNotFound.
        std::optional<host::User> u = db->user(user);
        if (!u) return NERR_UserNotFound;
        if (!buf) return ERROR_INVALID_PARAMETER;
        auto text = [&](LPWSTR field) { return Arg(field); };
        // The 10xx levels use single-field records; a numeric one is read as the first four bytes
        // through memcpy, which needs no alignment of buf.
        auto word = [&]() { DWORD v; std::memcpy(&v, buf, 4); return v; };
        // A text level's record starts with a pointer to the text; that pointer is read and
        // converted in this variant's encoding.
        auto firstText = [&]() { return text(*reinterpret_cast<LPWSTR*>(buf)); };
        switch (level) {
        case 1003: u->password = firstText(); break;
        case 1006: u->homeDir = firstText(); break;
        case 1007: u->comment = firstText(); break;
        case 1008: {
            // Replaces the account's flags wholesale, except that the account kind survives when
            // the caller gives none: stored UF_NORMAL_ACCOUNT | UF_ACCOUNTDISABLE with a new value
            // of UF_ACCOUNTDISABLE alone becomes UF_ACCOUNTDISABLE | UF_NORMAL_ACCOUNT.
            DWORD flags = word();
            constexpr DWORD kinds = UF_TEMP_DUPLICATE_ACCOUNT | UF_NORMAL_ACCOUNT | UF_INTERDOMAIN_TRUST_ACCOUNT |
                                    UF_WORKSTATION_TRUST_ACCOUNT | UF_SERVER_TRUST_ACCOUNT;
            if ((flags & kinds) == 0) flags |= u->flags & kinds;  // the account's kind stays
            u->flags = flags;
            break;
        }
        case 1009: u->scriptPath = firstText(); break;
        case 1011: u->fullName = firstText(); break;
        case 1014: u->workstations = firstText(); break;
        case 1017: u->acctExpires = word(); break;
        case 1024: u->countryCode = word(); break;
        case 1025: u->codePage = word(); break;
        case 1051: u->primaryGroupId = word(); break;
        case 1052: u->profile = firstText(); break;
        case 1053: u->homeDirDrive = firstText(); break;
        case 3: {
            const auto& r = *reinterpret_cast<const USER_INFO_3*>(buf);
            // The privilege is checked before any field is copied, so a refused record changes
            // nothing and parm_err names the offending field.
            if (r.usri3_priv > USER_PRIV_ADMIN) {
                if (parm_err) *parm_err = USER_PRIV_PARMNUM;
                return ERROR_INVALID_PARAMETER;
            }
            // A null password in the record leaves the stored one as it is; every other text field
            // is overwritten, including with whatever Arg makes of a null pointer.
            if (r.usri3_password) u->password = text(r.usri3_password);
            u->priv = r.usri3_priv;
            u->homeDir = text(r.usri3_home_dir);
            u->comment = text(r.usri3_comment);
            // Unlike level 1008, level 3 stores the flags exactly as given, with no keeping of the
            // account kind.
            u->flags = r.usri3_flags;
            u->scriptPath = text(r.usri3_script_path);
            u->authFlags = r.usri3_auth_flags;
            u->fullName = text(r.usri3_full_name);
            u->userComment = text(r.usri3_usr_comment);
            u->params = text(r.usri3_parms);
            u->workstations = text(r.usri3_workstations);
            u->acctExpires = r.usri3_acct_expires;
            u->maxStorage = r.usri3_max_storage;
            // Logon hours are copied only when both the record and the account have them, and
            // always the account's own byte count is copied, so an account without hours cannot
            // gain them here.
            if (r.usri3_logon_hours && u->logonHours) {
                std::memcpy(u->logonHours->data(), r.usri3_logon_hours, u->logonHours->size());
            }
            u->countryCode = r.usri3_country_code;
            u->codePage = r.usri3_code_page;
            u->primaryGroupId = r.usri3_primary_group_id;
            u->profile = text(r.usri3_profile);
            u->homeDirDrive = text(r.usri3_home_dir_drive);
            u->passwordExpired = r.usri3_password_expired;
            break;
        }
        default: return ERROR_INVALID_LEVEL;
        }
        // updateUser failing, e.g. because the account disappeared since it was read, is reported
        // as NERR_UserNotFound.
        return db->updateUser(user, *u) ? NERR_Success : NERR_UserNotFound;
    }

    static NET_API_STATUS UserAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err)
    {
        // The name is read before Begin so it can be logged and matched against faults; for other
        // levels or a null buf both see an empty name.
        WString name = (level == 1 && buf) ? Arg(reinterpret_cast<USER_INFO_1*>(buf)->usri1_name) : WString();
        DWORD status;
        host::Server* server = Begin("NetUserAdd", Arg(servername), status, {ToUtf8(name), std::to_string(level)},
                                     {}, name);
        if (!server) return status;
        // A store that takes no writes refuses before anything else is looked at.
        AccountDatabase* writable = Writable(*server, status);
        if (!writable) return status;
        AccountDatabase& db = *writable;
        // Checks run in this order: writable store, level 1 only, non-null buf, privilege, name
        // syntax, name taken.
        if (level != 1) return ERROR_INVALID_LEVEL;
        if (!buf) return ERROR_INVALID_PARAMETER;
        const auto& r = *reinterpret_cast<const USER_INFO_1*>(buf);
        // Only USER_PRIV_USER is accepted for a new account; USER_PRIV_ADMIN and USER_PRIV_GUEST
        // are refused with parm_err set.
        if (r.usri1_priv != USER_PRIV_USER) {
            if (parm_err) *parm_err = USER_PRIV_PARMNUM;
            return ERROR_INVALID_PARAMETER;
        }
        if (!ValidAccountName(name)) return NERR_BadUsername;
        // Names share one namespace across users and groups: a taken user name gives
        // NERR_UserExists, any other kind of account, local groups included, gives
        // NERR_GroupExists.
        if (auto taken = db.findName(name)) return taken->use == host::SidUse::User ? NERR_UserExists : NERR_GroupExists;
        host::User u;
        u.name = name;
        u.password = Arg(r.usri1_password);
        u.passwordAge = 0;
        u.priv = r.usri1_priv;
        u.homeDir = Arg(r.usri1_home_dir);
        u.comment = Arg(r.usri1_comment);
        // UF_NORMAL_ACCOUNT is always added to the caller's flags, so every account created here
        // has that kind.
        u.flags = r.usri1_flags | UF_NORMAL_ACCOUNT;
        u.scriptPath = Arg(r.usri1_script_path);
        // The new account's id comes from the database's next relative id; primaryGroupId is left
        // at host::User's default.
        u.userId = db.nextRid();
        if (!db.addUser(u)) return NERR_UserExists;
        // A new account belongs to its primary group, as on the real system.
        for (const auto& group : db.globalGroups()) {
            if (group.groupId != u.primaryGroupId) continue;
            const auto* found = db.globalGroupMembers(group.name);
            if (!found) continue;
            std::vector<WString> members = *found;
            members.push_back(name);
            db.setGlobalGroupMembers(group.name, std::move(members));
        }
        return NERR_Success;
    }

    static NET_API_STATUS UserDel(LPCWSTR servername, LPCWSTR username)
    {
        WString user = Arg(username);
        DWORD status;
        host::Server* server = Begin("NetUserDel", Arg(servername), status, {ToUtf8(user)}, {}, user);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        // Deleting an account touches nothing else here; any effect on group member lists is up to
        // deleteUser.
        return db->deleteUser(user) ? NERR_Success : NERR_UserNotFound;
    }

    static NET_API_STATUS UserGetGroups(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE* bufptr,
                                        DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        WString user = Arg(username);
        DWORD status;
        host::Server* server =
            Begin("NetUserGetGroups", Arg(servername), status, {ToUtf8(user), std::to_string(level)}, {}, user);
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        // Only level 0 is offered; it is checked before the user is looked up.
        if (level != 0) return ERROR_INVALID_LEVEL;
        auto groups = server->accounts->groupsOfUser(user);
        if (!groups) return NERR_UserNotFound;
        // Global groups of one user come back in a single call with no resume handle.
        return Whole<GROUP_USERS_INFO_0>(*groups, prefmaxlen, bufptr, entriesread, totalentries,
                                         [](Packer& p, GROUP_USERS_INFO_0& r, const WString& n) {
                                             r.grui0_name = p.Text(n);
                                         });
    }

    // A list delivered in one call without a resume handle: what does not fit is lost.
    template <typename Rec, typename Fill>
    static NET_API_STATUS Whole(const std::vector<WString>& items, DWORD prefmax, LPBYTE* bufptr, LPDWORD read,
                                LPDWORD total, Fill fill)
    {
        std::size_t count = 0;
        *bufptr =
            reinterpret_cast<LPBYTE>(PackRecords<Rec>(items, 0, prefmax, M, Releaser::NetApiBufferFree, fill, count));
        *read = static_cast<DWORD>(count);
        *total = static_cast<DWORD>(items.size());
        return count < items.size() ? ERROR_MORE_DATA : NERR_Success;
    }

    static NET_API_STATUS UserGetLocalGroups(LPCWSTR servername, LPCWSTR username, DWORD level, DWORD flags,
                                             LPBYTE* bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                             LPDWORD totalentries)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        WString user = Arg(username);
        DWORD status;
        host::Server* server = Begin("NetUserGetLocalGroups", Arg(servername), status,
                                     {ToUtf8(user), std::to_string(level), std::to_string(flags)}, {}, user);
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        if (level != 0) return ERROR_INVALID_LEVEL;
        // The name may resolve through any database ResolveAccountName consults, not only this
        // server's; groups and other kinds of account count as not found.
        auto account = ResolveAccountName(user, server);
        if (!account || account->use != host::SidUse::User) return NERR_UserNotFound;
        // Indirect membership comes through the global groups of the user's own domain.
        std::vector<host::Sid> sids{account->sid};
        // Only the first server met whose database belongs to the account's own domain is
        // searched, and the SIDs of that user's global groups there are added alongside the
        // account's own SID.
        if (flags & LG_INCLUDE_INDIRECT) {
            for (auto& [key, s] : H().servers) {
                if (!s.accounts || !host::SameName(s.accounts->domainName(), account->domain)) continue;
                // A user that database does not know contributes no group SIDs instead of failing
                // the call.
                for (const auto& name : s.accounts->groupsOfUser(account->name).value_or(std::vector<WString>{})) {
                    if (auto group = s.accounts->findName(name)) sids.push_back(group->sid);
                }
                break;
            }
        }
        // The local groups are always taken from the queried server's database, matched against
        // the gathered SIDs.
        std::vector<WString> groups = server->accounts->localGroupsOf(sids);
        return Whole<LOCALGROUP_USERS_INFO_0>(groups, prefmaxlen, bufptr, entriesread, totalentries,
                                              [](Packer& p, LOCALGROUP_USERS_INFO_0& r, const WString& n) {
                                                  r.lgrui0_name = p.Text(n);
                                              });
    }

    // ---- global groups --------------------------------------------------------------------

    static void FillGroup0(Packer& p, GROUP_INFO_0& r, const host::GlobalGroup& g) { r.grpi0_name = p.Text(g.name); }
    static void FillGroup1(Packer& p, GROUP_INFO_1& r, const host::GlobalGroup& g)
    {
        r.grpi1_name = p.Text(g.name);
        r.grpi1_comment = p.Text(g.comment);
    }
    static void FillGroup2(Packer& p, GROUP_INFO_2& r, const host::GlobalGroup& g)
    {
        r.grpi2_name = p.Text(g.name);
        r.grpi2_comment = p.Text(g.comment);
        r.grpi2_group_id = g.groupId;
        r.grpi2_attributes = g.attributes;
    }
    // Same pattern as WithUserLevel, for global group levels 0 to 2.
    template <typename Pack>
    static bool WithGroupLevel(DWORD level, Pack pack)
    {
        switch (level) {
        case 0: pack.template operator()<GROUP_INFO_0>(&FillGroup0); return true;
        case 1: pack.template operator()<GROUP_INFO_1>(&FillGroup1); return true;
        case 2: pack.template operator()<GROUP_INFO_2>(&FillGroup2); return true;
        default: return false;
        }
    }

    static NET_API_STATUS GroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                    LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        DWORD status;
        host::Server* server =
            Begin("NetGroupEnum", Arg(servername), status,
                  {std::to_string(level), std::to_string(resume_handle ? *resume_handle : 0)});
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        // Takes a copy of the group list, so the page is cut from a snapshot of this call.
        std::vector<host::GlobalGroup> groups = server->accounts->globalGroups();
        // Preset failure, replaced by Page's own status only when the level is supported.
        status = ERROR_INVALID_LEVEL;
        WithGroupLevel(level, [&]<typename Rec>(auto fill) {
            status = Page<Rec>(*server, groups, prefmaxlen, resume_handle, bufptr, entriesread, totalentries,
                               [&](Packer& p, Rec& r, const host::GlobalGroup& g) { fill(p, r, g); });
        });
        return status;
    }

    // Order as for UserGetInfo: fault or server, missing output pointer, unknown group, then
    // level.
    static NET_API_STATUS GroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr)
    {
        if (bufptr) *bufptr = nullptr;
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server =
            Begin("NetGroupGetInfo", Arg(servername), status, {ToUtf8(group), std::to_string(level)}, group);
        if (!server) return status;
        if (!bufptr) return ERROR_INVALID_PARAMETER;
        std::optional<host::GlobalGroup> g = server->accounts->globalGroup(group);
        if (!g) return NERR_GroupNotFound;
        if (!WithGroupLevel(level, [&]<typename Rec>(auto fill) {
                *bufptr = reinterpret_cast<LPBYTE>(
                    PackOne<Rec>(M, Releaser::NetApiBufferFree, [&](Packer& p, Rec& r) { fill(p, r, *g); }));
            }))
            return ERROR_INVALID_LEVEL;
        return NERR_Success;
    }

    // Both supported levels change only the comment; a level-1 record's name is ignored, so this
    // cannot rename a group.
    static NET_API_STATUS GroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf, LPDWORD)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server =
            Begin("NetGroupSetInfo", Arg(servername), status, {ToUtf8(group), std::to_string(level)}, group);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        if (!db->globalGroup(group)) return NERR_GroupNotFound;
        if (!buf) return ERROR_INVALID_PARAMETER;
        WString comment;
        switch (level) {
        case 1: comment = Arg(reinterpret_cast<GROUP_INFO_1*>(buf)->grpi1_comment); break;
        case 1002: comment = Arg(reinterpret_cast<GROUP_INFO_1002*>(buf)->grpi1002_comment); break;
        default: return ERROR_INVALID_LEVEL;
        }
        return db->setGlobalGroupComment(group, comment) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS GroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD)
    {
        // Every GROUP_INFO level starts with the name, so reading it through GROUP_INFO_0 works
        // for levels 0, 1 and 2 alike.
        WString name = buf ? Arg(reinterpret_cast<GROUP_INFO_0*>(buf)->grpi0_name) : WString();
        DWORD status;
        host::Server* server =
            Begin("NetGroupAdd", Arg(servername), status, {ToUtf8(name), std::to_string(level)}, name);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        if (!buf) return ERROR_INVALID_PARAMETER;
        // Levels 0 to 2 are accepted; level 2's group id and attributes are ignored and the id
        // comes from nextRid instead.
        if (level > 2) return ERROR_INVALID_LEVEL;
        // A bad group name gives ERROR_INVALID_PARAMETER, unlike NERR_BadUsername for users.
        if (!ValidAccountName(name)) return ERROR_INVALID_PARAMETER;
        if (auto taken = db->findName(name)) return taken->use == host::SidUse::User ? NERR_UserExists : NERR_GroupExists;
        host::GlobalGroup g;
        g.name = name;
        // Level 2 also has the comment second, so the GROUP_INFO_1 view reads it for both levels
        // above 0.
        if (level >= 1) g.comment = Arg(reinterpret_cast<GROUP_INFO_1*>(buf)->grpi1_comment);
        g.groupId = db->nextRid();
        return db->addGlobalGroup(g) ? NERR_Success : NERR_GroupExists;
    }

    static NET_API_STATUS GroupDel(LPCWSTR servername, LPCWSTR groupname)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin("NetGroupDel", Arg(servername), status, {ToUtf8(group)}, group);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        return db->deleteGlobalGroup(group) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS GroupGetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr,
                                        DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                        LPDWORD resume)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin("NetGroupGetUsers", Arg(servername), status,
                                     {ToUtf8(group), std::to_string(level), std::to_string(resume ? *resume : 0)},
                                     group);
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        // An unknown group is reported ahead of a bad level, so the level is checked only for a
        // group that exists.
        if (level != 0) {
            return server->accounts->globalGroup(group) ? ERROR_INVALID_LEVEL : NERR_GroupNotFound;
        }
        auto members = server->accounts->globalGroupMembers(group);
        if (!members) return NERR_GroupNotFound;
        // Members are paged with the shared Page rules, including its resume and overstated-total
        // behaviour.
        return Page<GROUP_USERS_INFO_0>(*server, *members, prefmaxlen, resume, bufptr, entriesread, totalentries,
                                        [](Packer& p, GROUP_USERS_INFO_0& r, const WString& n) {
                                            r.grui0_name = p.Text(n);
                                        });
    }

    // Adds a user to a global group or takes one out, with the statuses of both calls.
    static NET_API_STATUS ChangeGroupUser(const char* entry, bool add, LPCWSTR servername, LPCWSTR groupname,
                                          LPCWSTR username)
    {
        WString group = Arg(groupname), user = Arg(username);
        DWORD status;
        host::Server* server = Begin(entry, Arg(servername), status, {ToUtf8(group), ToUtf8(user)}, group, user);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        // The group is checked before the user, so both unknown gives NERR_GroupNotFound.
        const auto* found = db->globalGroupMembers(group);
        if (!found) return NERR_GroupNotFound;
        auto members = std::make_optional(*found);  // a copy to change
        auto u = db->findName(user);
        // The user must resolve in this database as a user; a group name given as the user is
        // NERR_UserNotFound.
        if (!u || u->use != host::SidUse::User) return NERR_UserNotFound;
        const bool member = ContainsName(*members, user);
        if (add && member) return NERR_UserInGroup;
        if (!add && !member) return NERR_UserNotInGroup;
        if (add) {
            // The database's own spelling of the name is stored, not the caller's text.
            members->push_back(u->name);
        } else {
            // Removes every entry matching the name, so any duplicates go too.
            std::erase_if(*members, [&](const WString& m) { return host::SameName(m, user); });
        }
        return db->setGlobalGroupMembers(group, std::move(*members)) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS GroupAddUser(LPCWSTR servername, LPCWSTR groupname, LPCWSTR username)
    {
        return ChangeGroupUser("NetGroupAddUser", true, servername, groupname, username);
    }

    static NET_API_STATUS GroupDelUser(LPCWSTR servername, LPCWSTR groupname, LPCWSTR username)
    {
        return ChangeGroupUser("NetGroupDelUser", false, servername, groupname, username);
    }

    // Replaces the whole member list of a global group with the names in buf.
    static NET_API_STATUS GroupSetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                        DWORD totalentries)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin("NetGroupSetUsers", Arg(servername), status,
                                     {ToUtf8(group), std::to_string(level), std::to_string(totalentries)}, group);
        if (!server) return status;
        // Level and buffer are checked before the store's writability, so a read-only store with
        // level 1 reports ERROR_INVALID_LEVEL.
        if (level != 0) return ERROR_INVALID_LEVEL;
        if (totalentries > 0 && !buf) return ERROR_INVALID_PARAMETER;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        if (!db->globalGroup(group)) return NERR_GroupNotFound;
        std::vector<WString> members;
        auto entries = reinterpret_cast<const GROUP_USERS_INFO_0*>(buf);
        // Every name must resolve to a user before anything is stored; one unknown name aborts
        // with the group unchanged. Repeats collapse to one entry, and totalentries 0 empties the
        // group.
        for (DWORD i = 0; i < totalentries; ++i) {
            auto u = db->findName(Arg(entries[i].grui0_name));
            if (!u || u->use != host::SidUse::User) return NERR_UserNotFound;
            if (!ContainsName(members, u->name)) members.push_back(u->name);
        }
        return db->setGlobalGroupMembers(group, std::move(members)) ? NERR_Success : NERR_GroupNotFound;
    }

    // ---- local groups ---------------------------------------------------------------------

    static NET_API_STATUS LocalGroupEnum(LPCWSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                         LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        DWORD status;
        host::Server* server =
            Begin("NetLocalGroupEnum", Arg(servername), status,
                  {std::to_string(level), std::to_string(resume_handle ? *resume_handle : 0)});
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        std::vector<host::LocalGroup> groups = server->accounts->localGroups();
        // Local groups offer levels 0 (name) and 1 (name and comment), both paged through Page.
        if (level == 0) {
            return Page<LOCALGROUP_INFO_0>(*server, groups, prefmaxlen, resume_handle, bufptr, entriesread,
                                           totalentries,
                                           [](Packer& p, LOCALGROUP_INFO_0& r, const host::LocalGroup& g) {
                                               r.lgrpi0_name = p.Text(g.name);
                                           });
        }
        if (level == 1) {
            return Page<LOCALGROUP_INFO_1>(*server, groups, prefmaxlen, resume_handle, bufptr, entriesread,
                                           totalentries,
                                           [](Packer& p, LOCALGROUP_INFO_1& r, const host::LocalGroup& g) {
                                               r.lgrpi1_name = p.Text(g.name);
                                               r.lgrpi1_comment = p.Text(g.comment);
                                           });
        }
        return ERROR_INVALID_LEVEL;
    }

    static NET_API_STATUS LocalGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr)
    {
        if (bufptr) *bufptr = nullptr;
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server =
            Begin("NetLocalGroupGetInfo", Arg(servername), status, {ToUtf8(group), std::to_string(level)}, group);
        if (!server) return status;
        if (!bufptr) return ERROR_INVALID_PARAMETER;
        std::optional<host::LocalGroup> g = server->accounts->localGroup(group);
        if (!g) return NERR_GroupNotFound;
        // Level is checked after the group lookup, so an unknown group reports NERR_GroupNotFound
        // whatever the level.
        if (level == 0) {
            *bufptr = reinterpret_cast<LPBYTE>(PackOne<LOCALGROUP_INFO_0>(
                M, Releaser::NetApiBufferFree, [&](Packer& p, LOCALGROUP_INFO_0& r) { r.lgrpi0_name = p.Text(g->name); }));
        } else if (level == 1) {
            *bufptr = reinterpret_cast<LPBYTE>(
                PackOne<LOCALGROUP_INFO_1>(M, Releaser::NetApiBufferFree, [&](Packer& p, LOCALGROUP_INFO_1& r) {
                    r.lgrpi1_name = p.Text(g->name);
                    r.lgrpi1_comment = p.Text(g->comment);
                }));
        } else {
            return ERROR_INVALID_LEVEL;
        }
        return NERR_Success;
    }

    // Both supported levels change only the comment, as for global groups.
    static NET_API_STATUS LocalGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                            LPDWORD)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server =
            Begin("NetLocalGroupSetInfo", Arg(servername), status, {ToUtf8(group), std::to_string(level)}, group);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        if (!db->localGroup(group)) return NERR_GroupNotFound;
        if (!buf) return ERROR_INVALID_PARAMETER;
        WString comment;
        switch (level) {
        case 1: comment = Arg(reinterpret_cast<LOCALGROUP_INFO_1*>(buf)->lgrpi1_comment); break;
        case 1002: comment = Arg(reinterpret_cast<LOCALGROUP_INFO_1002*>(buf)->lgrpi1002_comment); break;
        default: return ERROR_INVALID_LEVEL;
        }
        return db->setLocalGroupComment(group, comment) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS LocalGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD)
    {
        WString name = buf ? Arg(reinterpret_cast<LOCALGROUP_INFO_0*>(buf)->lgrpi0_name) : WString();
        DWORD status;
        host::Server* server =
            Begin("NetLocalGroupAdd", Arg(servername), status, {ToUtf8(name), std::to_string(level)}, name);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        if (!buf) return ERROR_INVALID_PARAMETER;
        // Levels 0 and 1 are accepted; the name is read through the level-0 view since both
        // records begin with it.
        if (level > 1) return ERROR_INVALID_LEVEL;
        if (!ValidAccountName(name)) return ERROR_INVALID_PARAMETER;
        // A name already used by a local group gives ERROR_ALIAS_EXISTS; a user or global group
        // with that name gives the same statuses as in UserAdd.
        if (auto taken = db->findName(name)) {
            if (taken->use == host::SidUse::Alias) return ERROR_ALIAS_EXISTS;
            return taken->use == host::SidUse::User ? NERR_UserExists : NERR_GroupExists;
        }
        host::LocalGroup g;
        g.name = name;
        if (level == 1) g.comment = Arg(reinterpret_cast<LOCALGROUP_INFO_1*>(buf)->lgrpi1_comment);
        // No id is assigned for a local group; a failed insert is reported as ERROR_ALIAS_EXISTS.
        return db->addLocalGroup(g) ? NERR_Success : ERROR_ALIAS_EXISTS;
    }

    static NET_API_STATUS LocalGroupDel(LPCWSTR servername, LPCWSTR groupname)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin("NetLocalGroupDel", Arg(servername), status, {ToUtf8(group)}, group);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        return db->deleteLocalGroup(group) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS LocalGroupGetMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE* bufptr,
                                               DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                               LPDWORD resume)
    {
        bool outputs = ClearOut(bufptr, entriesread, totalentries);
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin("NetLocalGroupGetMembers", Arg(servername), status,
                                     {ToUtf8(group), std::to_string(level), std::to_string(resume ? *resume : 0)},
                                     group);
        if (!server) return status;
        if (!outputs) return ERROR_INVALID_PARAMETER;
        auto found = server->accounts->localGroupMembers(group);
        if (!found) return NERR_GroupNotFound;
        const auto& members = *found;
        using Member = host::LocalGroupMember;
        // Level 0 gives SIDs only, level 3 names only, levels 1 and 2 both, with the SID_NAME_USE
        // cast taken by numeric value from the stored kind.
        switch (level) {
        case 0:
            return Page<LOCALGROUP_MEMBERS_INFO_0>(*server, members, prefmaxlen, resume, bufptr, entriesread,
                                                   totalentries,
                                                   [](Packer& p, LOCALGROUP_MEMBERS_INFO_0& r, const Member& m) {
                                                       r.lgrmi0_sid = p.Sid(m.sid);
                                                   });
        case 1:
            return Page<LOCALGROUP_MEMBERS_INFO_1>(
                *server, members, prefmaxlen, resume, bufptr, entriesread, totalentries,
                [](Packer& p, LOCALGROUP_MEMBERS_INFO_1& r, const Member& m) {
                    r.lgrmi1_sid = p.Sid(m.sid);
                    r.lgrmi1_sidusage = static_cast<SID_NAME_USE>(m.use);
                    // Level 1 strips the domain part: "HOST\alice" becomes "alice", and a name
                    // without a backslash is used whole.
                    auto slash = m.domainAndName.find(u'\\');
                    r.lgrmi1_name =
                        p.Text(slash == WString::npos ? m.domainAndName : m.domainAndName.substr(slash + 1));
                });
        case 2:
            return Page<LOCALGROUP_MEMBERS_INFO_2>(*server, members, prefmaxlen, resume, bufptr, entriesread,
                                                   totalentries,
                                                   [](Packer& p, LOCALGROUP_MEMBERS_INFO_2& r, const Member& m) {
                                                       r.lgrmi2_sid = p.Sid(m.sid);
                                                       r.lgrmi2_sidusage = static_cast<SID_NAME_USE>(m.use);
                                                       r.lgrmi2_domainandname = p.Text(m.domainAndName);
                                                   });
        case 3:
            return Page<LOCALGROUP_MEMBERS_INFO_3>(*server, members, prefmaxlen, resume, bufptr, entriesread,
                                                   totalentries,
                                                   [](Packer& p, LOCALGROUP_MEMBERS_INFO_3& r, const Member& m) {
                                                       r.lgrmi3_domainandname = p.Text(m.domainAndName);
                                                   });
        default: return ERROR_INVALID_LEVEL;
        }
    }

    // The members named by a level-0 (SID) or level-3 (DOMAIN\name) array. A member the
    // group already holds is known by its SID or name even when no database resolves it (a
    // well-known SID, or an account deleted since), so it can be removed or kept.
    static DWORD ReadMembers(host::Server& server, const std::vector<host::LocalGroupMember>& members, DWORD level,
                             LPBYTE buf, DWORD count, std::vector<host::LocalGroupMember>& out)
    {
        // Only levels 0 and 3 can name members; count 0 with a null buf is allowed and yields no
        // members.
        if (level != 0 && level != 3) return ERROR_INVALID_LEVEL;
        if (count > 0 && !buf) return ERROR_INVALID_PARAMETER;
        for (DWORD i = 0; i < count; ++i) {
            std::optional<ResolvedAccount> account;
            const host::LocalGroupMember* held = nullptr;
            if (level == 0) {
                // SID bytes that do not parse leave both `account` and `held` empty, so the entry
                // ends in ERROR_NO_SUCH_MEMBER.
                auto sid = SidFromBytes(reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0*>(buf)[i].lgrmi0_sid);
                if (sid) {
                    account = ResolveAccountSid(*sid);
                    for (const auto& m : members)
                        if (m.sid == *sid) held = &m;
                }
            } else {
                WString name = Arg(reinterpret_cast<LOCALGROUP_MEMBERS_INFO_3*>(buf)[i].lgrmi3_domainandname);
                account = ResolveAccountName(name, &server);
                for (const auto& m : members)
                    if (host::SameName(m.domainAndName, name)) held = &m;
            }
            // A resolved account of Domain kind is not taken as a member by itself; it is used
            // only if the group already holds that entry.
            if (account && account->use != host::SidUse::Domain) {
                // A resolved account is recorded with its canonical SID, kind and "DOMAIN\name"
                // from the resolver, not with the caller's spelling.
                out.push_back({account->sid, account->use, account->domain + u"\\" + account->name});
            } else if (held) {
                out.push_back(*held);
            } else {
                // The first unknown entry ends the read; `out` may hold earlier entries, but
                // ChangeMembers returns at once and stores nothing.
                return ERROR_NO_SUCH_MEMBER;
            }
        }
        return NERR_Success;
    }

    static bool HasMember(const std::vector<host::LocalGroupMember>& members, const host::Sid& sid)
    {
        return std::any_of(members.begin(), members.end(),
                           [&](const host::LocalGroupMember& m) { return m.sid == sid; });
    }

    enum class Change { Add, Del, Set };

    // Reads the named members, checks them against a copy of the current list and stores the
    // result in one setLocalGroupMembers call, so each operation either applies fully or leaves
    // the group unchanged.
    template <Change C>
    static NET_API_STATUS ChangeMembers(const char* entry, LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                        LPBYTE buf, DWORD count)
    {
        WString group = Arg(groupname);
        DWORD status;
        host::Server* server = Begin(entry, Arg(servername), status,
                                     {ToUtf8(group), std::to_string(level), std::to_string(count)}, group);
        if (!server) return status;
        AccountDatabase* db = Writable(*server, status);
        if (!db) return status;
        const auto* found = db->localGroupMembers(group);
        if (!found) return NERR_GroupNotFound;
        std::vector<host::LocalGroupMember> members = *found;  // a copy to change
        std::vector<host::LocalGroupMember> named;
        if (DWORD st = ReadMembers(*server, members, level, buf, count, named)) return st;
        if constexpr (C == Change::Add) {
            // Adding refuses the whole request if any entry repeats an earlier one in the request
            // or is already a member: named [A, B, A] fails at the third entry with
            // ERROR_MEMBER_IN_ALIAS.
            for (std::size_t i = 0; i < named.size(); ++i) {
                bool twice = std::any_of(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const host::LocalGroupMember& m) { return m.sid == named[i].sid; });
                if (twice || HasMember(members, named[i].sid)) return ERROR_MEMBER_IN_ALIAS;
            }
            for (auto& m : named) members.push_back(std::move(m));
        } else if constexpr (C == Change::Del) {
            // Every named member must be present before any is removed, so one absent entry leaves
            // the group untouched.
            for (const auto& m : named) {
                if (!HasMember(members, m.sid)) return ERROR_MEMBER_NOT_IN_ALIAS;
            }
            for (const auto& m : named) {
                std::erase_if(members, [&](const host::LocalGroupMember& x) { return x.sid == m.sid; });
            }
        } else {
            // Set starts from an empty list and keeps the first entry for each SID; count 0
            // empties the group.
            members.clear();
            for (auto& m : named) {
                if (!HasMember(members, m.sid)) members.push_back(std::move(m));
            }
        }
        return db->setLocalGroupMembers(group, std::move(members)) ? NERR_Success : NERR_GroupNotFound;
    }

    static NET_API_STATUS LocalGroupAddMembers(LPCWSTR s, LPCWSTR g, DWORD level, LPBYTE buf, DWORD count)
    {
        return ChangeMembers<Change::Add>("NetLocalGroupAddMembers", s, g, level, buf, count);
    }
    static NET_API_STATUS LocalGroupDelMembers(LPCWSTR s, LPCWSTR g, DWORD level, LPBYTE buf, DWORD count)
    {
        return ChangeMembers<Change::Del>("NetLocalGroupDelMembers", s, g, level, buf, count);
    }
    static NET_API_STATUS LocalGroupSetMembers(LPCWSTR s, LPCWSTR g, DWORD level, LPBYTE buf, DWORD count)
    {
        return ChangeMembers<Change::Set>("NetLocalGroupSetMembers", s, g, level, buf, count);
    }

    // ---- domain controller ------------------------------------------------------------------

    static NET_API_STATUS GetDCName(LPCWSTR servername, LPCWSTR domainname, LPBYTE* bufptr)
    {
        if (bufptr) *bufptr = nullptr;
        WString server = Arg(servername), domain = Arg(domainname);
        // Unlike Begin, this runs no beforeNetCall hook and looks up a fault only under the plain
        // name, with no group or user.
        H().logCall(Entry("NetGetDCName"), {ToUtf8(server), ToUtf8(domain)});
        if (auto fault = H().faultFor("NetGetDCName", server)) return *fault;
        if (!bufptr) return ERROR_INVALID_PARAMETER;
        DWORD status;
        // An empty server name skips server resolution; a named server must resolve, but the
        // answer below comes from H().machine whichever server was named.
        if (!server.empty() && !ResolveServer(server, status)) return status;
        const auto& m = H().machine;
        if (!m.domainMember || m.dcName.empty()) return NERR_DCNotFound;
        // An empty domain name means the machine's own domain; any other must match it by
        // SameName.
        if (!domain.empty() && !host::SameName(domain, m.domainName)) return NERR_DCNotFound;
        *bufptr = reinterpret_cast<LPBYTE>(
            PackOne<LPWSTR>(M, Releaser::NetApiBufferFree, [&](Packer& p, LPWSTR& r) { r = p.Text(u"\\\\" + m.dcName); }));
        // The caller receives the text itself, not a record pointing to it.
        auto record = reinterpret_cast<LPWSTR*>(*bufptr);
        LPWSTR text = *record;
        std::size_t bytes = M == TextMode::Ansi ? std::strlen(reinterpret_cast<char*>(text)) + 1
                                                : (std::char_traits<char16_t>::length(text) + 1) * 2;
        // Shifts the text to the start of the buffer so the returned pointer is the text; memmove
        // tolerates overlapping ranges. For dcName "DC1" the text "\\DC1" is 5 characters, so 12
        // bytes are moved in Wide mode and 6 in Ansi mode, terminator included.
        std::memmove(*bufptr, text, bytes);
        return NERR_Success;
    }
};

// A null buffer is accepted as a no-op; a pointer not tracked as handed out for this releaser
// gives ERROR_INVALID_PARAMETER.
NET_API_STATUS NetApiBufferFreeImpl(LPVOID Buffer)
{
    H().logCall("NetApiBufferFree");
    if (!Buffer) return NERR_Success;
    return FreeTracked(Buffer, Releaser::NetApiBufferFree) ? NERR_Success : ERROR_INVALID_PARAMETER;
}

// Both variants of an entry point; a store that cannot answer gives its status as the result.
template <typename Fn, auto Wide, auto Ansi>
void Both(std::vector<ExportEntry>& out, const char* name)
{
    // The Wide variant is registered under the plain name and the Ansi one under the name plus
    // "A", each wrapped by Guarded.
    out.push_back({name, AsProc<Fn>(&Guarded<Wide, &StoreFailureAsResult>::Call)});
    out.push_back({std::string(name) + "A", AsProc<Fn>(&Guarded<Ansi, &StoreFailureAsResult>::Call)});
}

}  // namespace

// Builds the export table: NetApiBufferFree once, as it takes no text, then a Wide and an Ansi
// entry for each network function, 53 entries in all.
std::vector<ExportEntry> NetApiExports()
{
    using W = NetApi<TextMode::Wide>;
    using A = NetApi<TextMode::Ansi>;
    std::vector<ExportEntry> out;
    // The single free routine serves buffers from both variants, since all of them are packed with
    // Releaser::NetApiBufferFree.
    out.push_back({"NetApiBufferFree", AsProc<PFN_NetApiBufferFree>(&NetApiBufferFreeImpl)});
    Both<PFN_NetUserEnum, &W::UserEnum, &A::UserEnum>(out, "NetUserEnum");
    Both<PFN_NetUserGetInfo, &W::UserGetInfo, &A::UserGetInfo>(out, "NetUserGetInfo");
    Both<PFN_NetUserSetInfo, &W::UserSetInfo, &A::UserSetInfo>(out, "NetUserSetInfo");
    Both<PFN_NetUserAdd, &W::UserAdd, &A::UserAdd>(out, "NetUserAdd");
    Both<PFN_NetUserDel, &W::UserDel, &A::UserDel>(out, "NetUserDel");
    Both<PFN_NetUserGetGroups, &W::UserGetGroups, &A::UserGetGroups>(out, "NetUserGetGroups");
    Both<PFN_NetUserGetLocalGroups, &W::UserGetLocalGroups, &A::UserGetLocalGroups>(out, "NetUserGetLocalGroups");
    Both<PFN_NetGroupEnum, &W::GroupEnum, &A::GroupEnum>(out, "NetGroupEnum");
    Both<PFN_NetGroupGetInfo, &W::GroupGetInfo, &A::GroupGetInfo>(out, "NetGroupGetInfo");
    Both<PFN_NetGroupSetInfo, &W::GroupSetInfo, &A::GroupSetInfo>(out, "NetGroupSetInfo");
    Both<PFN_NetGroupAdd, &W::GroupAdd, &A::GroupAdd>(out, "NetGroupAdd");
    Both<PFN_NetGroupDel, &W::GroupDel, &A::GroupDel>(out, "NetGroupDel");
    Both<PFN_NetGroupGetUsers, &W::GroupGetUsers, &A::GroupGetUsers>(out, "NetGroupGetUsers");
    Both<PFN_NetGroupAddUser, &W::GroupAddUser, &A::GroupAddUser>(out, "NetGroupAddUser");
    Both<PFN_NetGroupDelUser, &W::GroupDelUser, &A::GroupDelUser>(out, "NetGroupDelUser");
    Both<PFN_NetGroupSetUsers, &W::GroupSetUsers, &A::GroupSetUsers>(out, "NetGroupSetUsers");
    Both<PFN_NetLocalGroupEnum, &W::LocalGroupEnum, &A::LocalGroupEnum>(out, "NetLocalGroupEnum");
    Both<PFN_NetLocalGroupGetInfo, &W::LocalGroupGetInfo, &A::LocalGroupGetInfo>(out, "NetLocalGroupGetInfo");
    Both<PFN_NetLocalGroupSetInfo, &W::LocalGroupSetInfo, &A::LocalGroupSetInfo>(out, "NetLocalGroupSetInfo");
    Both<PFN_NetLocalGroupAdd, &W::LocalGroupAdd, &A::LocalGroupAdd>(out, "NetLocalGroupAdd");
    Both<PFN_NetLocalGroupDel, &W::LocalGroupDel, &A::LocalGroupDel>(out, "NetLocalGroupDel");
    Both<PFN_NetLocalGroupGetMembers, &W::LocalGroupGetMembers, &A::LocalGroupGetMembers>(out, "NetLocalGroupGetMembers");
    Both<PFN_NetLocalGroupAddMembers, &W::LocalGroupAddMembers, &A::LocalGroupAddMembers>(out, "NetLocalGroupAddMembers");
    Both<PFN_NetLocalGroupDelMembers, &W::LocalGroupDelMembers, &A::LocalGroupDelMembers>(out, "NetLocalGroupDelMembers");
    Both<PFN_NetLocalGroupSetMembers, &W::LocalGroupSetMembers, &A::LocalGroupSetMembers>(out, "NetLocalGroupSetMembers");
    Both<PFN_NetGetDCName, &W::GetDCName, &A::GetDCName>(out, "NetGetDCName");
    return out;
}

}  // namespace win
