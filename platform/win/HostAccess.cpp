#include "platform/win/HostAccess.h"

#include "platform/win/Kernel32.h"

#include <cstdlib>
#include <cstring>

namespace win {

std::string ToAnsi(const WString& text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

WString FromAnsi(const std::string& text)
{
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    WString out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

WString ArgText(LPCWSTR arg, TextMode mode)
{
    if (!arg) return {};
    if (mode == TextMode::Ansi) return FromAnsi(reinterpret_cast<const char*>(arg));
    return WString(arg);
}

host::Server* ResolveServer(const WString& name, DWORD& status)
{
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
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!block) throw std::bad_alloc();
    H().buffers().handedOut(block, releaser);
    return block;
}

bool FreeTracked(const void* block, host::Releaser releaser)
{
    auto& ledger = H().buffers();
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
    if (overflowed_ || size > top_ || ((top_ - size) & ~(align - 1)) < floor_) {
        overflowed_ = true;
        return nullptr;
    }
    top_ = (top_ - size) & ~(align - 1);
    std::memcpy(area_ + top_, data, size);
    return area_ + top_;
}

LPWSTR Packer::Text(const WString& text)
{
    if (mode_ == TextMode::Ansi) {
        std::string ansi = ToAnsi(text);
        return static_cast<LPWSTR>(Place(ansi.c_str(), ansi.size() + 1, 1));
    }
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

host::Sid ChildSid(const host::Sid& domain, DWORD rid)
{
    host::Sid sid = domain;
    sid.subAuthorities.push_back(rid);
    return sid;
}

namespace {

const host::Sid kBuiltinDomain{1, {0, 0, 0, 0, 0, 5}, {32}};

struct BuiltinAlias {
    const char16_t* name;
    DWORD rid;
};
const BuiltinAlias kBuiltinAliases[] = {
    {u"Administrators", 544},   {u"Users", 545},           {u"Guests", 546},
    {u"Power Users", 547},      {u"Account Operators", 548}, {u"Server Operators", 549},
    {u"Print Operators", 550},  {u"Backup Operators", 551}, {u"Replicator", 552},
    {u"Remote Desktop Users", 555}, {u"Network Configuration Operators", 556},
};

std::optional<DWORD> BuiltinRid(const WString& name)
{
    for (const auto& alias : kBuiltinAliases) {
        if (host::SameName(alias.name, name)) return alias.rid;
    }
    return std::nullopt;
}

std::optional<ResolvedAccount> FindIn(host::AccountDatabase& db, const WString& name)
{
    WString domain = db.domainName();
    if (const host::User* user = db.findUser(name)) {
        return ResolvedAccount{ChildSid(db.domainSid(), user->userId), host::SidUse::User, domain, user->name};
    }
    if (const host::GlobalGroup* group = db.findGlobalGroup(name)) {
        return ResolvedAccount{ChildSid(db.domainSid(), group->groupId), host::SidUse::Group, domain, group->name};
    }
    if (const host::LocalGroup* group = db.findLocalGroup(name)) {
        bool builtin = BuiltinRid(group->name).has_value();
        return ResolvedAccount{LocalGroupSid(db, group->name), host::SidUse::Alias, builtin ? u"BUILTIN" : domain,
                               group->name};
    }
    return std::nullopt;
}

host::AccountDatabase* DatabaseOfDomain(const WString& domain)
{
    for (auto& [key, server] : H().servers) {
        if (server.accounts && host::SameName(server.accounts->domainName(), domain)) return server.accounts.get();
    }
    return nullptr;
}

}  // namespace

host::Sid LocalGroupSid(const host::AccountDatabase& db, const WString& groupName)
{
    if (auto rid = BuiltinRid(groupName)) return ChildSid(kBuiltinDomain, *rid);
    const host::LocalGroup* group = db.findLocalGroup(groupName);
    return ChildSid(db.domainSid(), group ? group->rid : 0);
}

std::optional<ResolvedAccount> ResolveAccountName(const WString& text, host::Server* from)
{
    auto slash = text.find(u'\\');
    if (slash != WString::npos) {
        WString domain = text.substr(0, slash);
        WString name = text.substr(slash + 1);
        if (host::SameName(domain, u"BUILTIN")) {
            host::AccountDatabase* db = from && from->accounts ? from->accounts.get() : nullptr;
            if (!db) {
                if (host::Server* local = H().localServer()) db = local->accounts.get();
            }
            if (db && BuiltinRid(name) && db->findLocalGroup(name)) return FindIn(*db, name);
            return std::nullopt;
        }
        host::AccountDatabase* db = DatabaseOfDomain(domain);
        if (!db) return std::nullopt;
        return FindIn(*db, name);
    }
    if (from && from->accounts) {
        if (auto found = FindIn(*from->accounts, text)) return found;
        if (host::SameName(from->accounts->domainName(), text)) {
            return ResolvedAccount{from->accounts->domainSid(), host::SidUse::Domain, text, WString()};
        }
    }
    const auto& machine = H().machine;
    if (machine.domainMember) {
        if (host::AccountDatabase* db = DatabaseOfDomain(machine.domainName)) {
            if (auto found = FindIn(*db, text)) return found;
        }
    }
    return std::nullopt;
}

std::optional<ResolvedAccount> ResolveAccountSid(const host::Sid& sid)
{
    if (sid.subAuthorities.empty()) return std::nullopt;
    host::Sid parent = sid;
    DWORD rid = parent.subAuthorities.back();
    parent.subAuthorities.pop_back();
    for (auto& [key, server] : H().servers) {
        if (!server.accounts) continue;
        host::AccountDatabase& db = *server.accounts;
        if (parent == kBuiltinDomain || parent == db.domainSid()) {
            for (const auto& name : db.localGroupNames()) {
                if (LocalGroupSid(db, name) == sid) return FindIn(db, name);
            }
        }
        if (parent != db.domainSid()) continue;
        for (const auto& name : db.userNames()) {
            const host::User* user = db.findUser(name);
            if (user && user->userId == rid) return FindIn(db, name);
        }
        for (const auto& name : db.globalGroupNames()) {
            const host::GlobalGroup* group = db.findGlobalGroup(name);
            if (group && group->groupId == rid) return FindIn(db, name);
        }
    }
    return std::nullopt;
}

}  // namespace win
