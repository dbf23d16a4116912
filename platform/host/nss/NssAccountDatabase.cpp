#include "platform/host/nss/NssAccountDatabase.h"

#include "platform/rtl/Notices.h"

#include "platform/host/nss/LocaleText.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace host {

namespace {

constexpr std::uint32_t kErrorInternal = 1359;  // ERROR_INTERNAL_ERROR
// Members a group lists without a passwd entry: no account lives under this sub-authority.
constexpr std::uint32_t kUnknownMemberDomain = 3;
constexpr std::uint32_t kUfAccountDisable = 0x0002;

Sid UnixSid(std::uint32_t domain, std::uint32_t id)
{
    return Sid{1, {0, 0, 0, 0, 0, nss::kUnixSidAuthority}, {domain, id}};
}

// S-1-22-d-id as one key; nothing for any other SID.
std::optional<std::uint64_t> UnixSidKey(const Sid& sid)
{
    if (sid.revision != 1 || sid.authority != std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, nss::kUnixSidAuthority} ||
        sid.subAuthorities.size() != 2) {
        return std::nullopt;
    }
    return (std::uint64_t{sid.subAuthorities[0]} << 32) | sid.subAuthorities[1];
}

std::uint64_t UnixKey(std::uint32_t domain, std::uint32_t id) { return (std::uint64_t{domain} << 32) | id; }

// FNV-1a: the same unknown name gets the same SID in every group and every snapshot.
std::uint32_t NameHash(const std::string& bytes)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// A name that was decoded exactly is found without regard to the case of a to z; one that
// was not (it holds escaped bytes) only by the very same text, never by another name.
class NameIndex {
  public:
    void add(const WString& name, bool exact, std::size_t position)
    {
        (exact ? folded_ : verbatim_).emplace(exact ? UpperAscii(name) : name, position);
    }
    std::optional<std::size_t> find(const WString& name) const
    {
        const bool exact = nss::IsExactText(name);
        const auto& map = exact ? folded_ : verbatim_;
        auto it = map.find(exact ? UpperAscii(name) : name);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }

  private:
    std::unordered_map<WString, std::size_t> folded_;
    std::unordered_map<WString, std::size_t> verbatim_;
};

// The entries in the order of their numbers, as the system lists accounts; NSS's own order is
// that of files or of a directory's index.
template <typename T, typename Number>
std::vector<std::reference_wrapper<const T>> ByNumber(const std::vector<T>& entries,
                                                      Number number) {
    std::vector<std::reference_wrapper<const T>> out(entries.begin(), entries.end());
    std::stable_sort(out.begin(), out.end(),
                     [&](const T& a, const T& b) { return number(a) < number(b); });
    return out;
}

}  // namespace

struct NssAccountDatabase::Snapshot {
    std::uint64_t snapshot = 0;        // the action it was read for (CurrentSnapshot)
    std::vector<User> users;           // every passwd entry, by UID (NSS order among equals)
    std::vector<std::size_t> listed;   // the normal ones, positions in users
    std::vector<LocalGroup> groups;    // without members, by GID
    std::vector<std::uint32_t> gids;   // parallel to groups
    std::vector<std::vector<LocalGroupMember>> members;  // parallel to groups
    NameIndex userNames;
    NameIndex groupNames;
    std::unordered_map<std::uint32_t, std::size_t> userByUid;    // first entry of a uid
    std::unordered_map<std::uint32_t, std::size_t> groupByGid;   // first entry of a gid
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groupsOfMember;  // SID key -> groups
    std::uint32_t nextUid = 1000;
    bool shadowRead = false; // else no account is known to be locked or expired

    Snapshot(const nss::LocalAccounts& accounts, const WString& computer)
    {
        snapshot = CurrentSnapshot();
        shadowRead = accounts.shadowRead;
        users.reserve(accounts.users.size());
        for (const nss::LocalUser& local :
             ByNumber(accounts.users, [](const nss::LocalUser& u) { return u.uid; })) {
            User u;
            u.name = local.name;
            u.fullName = local.fullName;
            u.flags = 0x0201 | (local.disabled ? kUfAccountDisable : 0);  // UF_SCRIPT | UF_NORMAL_ACCOUNT
            u.userId = local.uid;
            u.primaryGroupId = local.gid;
            const std::size_t at = users.size();
            if (local.normal) listed.push_back(at);
            userNames.add(local.name, local.exactName, at);
            userByUid.emplace(local.uid, at);
            if (local.uid != 0xFFFFFFFFu) nextUid = std::max(nextUid, local.uid + 1);
            users.push_back(std::move(u));
        }
        groups.reserve(accounts.groups.size());
        members.reserve(accounts.groups.size());
        for (const nss::LocalGroup& local :
             ByNumber(accounts.groups, [](const nss::LocalGroup& g) { return g.gid; })) {
            const std::size_t at = groups.size();
            LocalGroup g;
            g.name = local.name;
            groups.push_back(std::move(g));
            gids.push_back(local.gid);
            groupNames.add(local.name, local.exactName, at);
            groupByGid.emplace(local.gid, at);
            std::vector<LocalGroupMember> list;
            list.reserve(local.members.size());
            for (const nss::LocalGroupMember& m : local.members) {
                const std::uint32_t domain = m.known ? nss::kUnixUserDomain : kUnknownMemberDomain;
                const std::uint32_t id = m.known ? m.uid : NameHash(m.rawName);
                list.push_back({UnixSid(domain, id), m.known ? SidUse::User : SidUse::Unknown,
                                computer + u"\\" + m.name});
                auto& holders = groupsOfMember[UnixKey(domain, id)];
                if (holders.empty() || holders.back() != at) holders.push_back(at);
            }
            members.push_back(std::move(list));
        }
    }

    const User* findUser(const WString& name) const
    {
        auto at = userNames.find(name);
        return at ? &users[*at] : nullptr;
    }
    std::optional<std::size_t> findGroup(const WString& name) const { return groupNames.find(name); }
};

NssAccountDatabase::NssAccountDatabase(nss::ReadOptions options) : options_(std::move(options)) {
    try {
        computer_ = nss::LocalComputerName(options_.charset);
    } catch (const std::runtime_error& e) {
        throw StoreError(kErrorInternal, e.what());
    }
    current_ = read();
}

NssAccountDatabase::~NssAccountDatabase() = default;

std::shared_ptr<const NssAccountDatabase::Snapshot> NssAccountDatabase::read() const
{
    try {
        return std::make_shared<const Snapshot>(nss::ReadLocalAccounts(options_), computer_);
    } catch (const std::runtime_error& e) {
        throw StoreError(kErrorInternal, e.what());
    }
}

const NssAccountDatabase::Snapshot& NssAccountDatabase::fresh() const
{
    if (current_->snapshot != CurrentSnapshot())
        current_ = read();
    return *current_;
}

const NssAccountDatabase::Snapshot& NssAccountDatabase::listing() const
{
    if (!listing_) listing_ = current_;
    return *listing_;
}

Sid NssAccountDatabase::domainSid() const
{
    return Sid{1, {0, 0, 0, 0, 0, nss::kUnixSidAuthority}, {nss::kUnixUserDomain}};
}

void NssAccountDatabase::beginUserListing() const
{
    fresh(); // once per action: a second listing of the same action reads the same accounts
    listing_ = current_;
    // Without shadow every account reads as enabled, which the list would present as a fact.
    if (!current_->shadowRead)
        Notices::Report(kShadowUnreadNotice);
}

std::size_t NssAccountDatabase::userCount() const { return listing().listed.size(); }

const User* NssAccountDatabase::userAt(std::size_t index) const
{
    const Snapshot& s = listing();
    return index < s.listed.size() ? &s.users[s.listed[index]] : nullptr;
}

std::optional<User> NssAccountDatabase::user(const WString& name) const
{
    const User* found = fresh().findUser(name);
    return found ? std::optional<User>(*found) : std::nullopt;
}

std::vector<LocalGroup> NssAccountDatabase::localGroups() const { return fresh().groups; }

std::optional<LocalGroup> NssAccountDatabase::localGroup(const WString& name) const
{
    const Snapshot& s = fresh();
    auto at = s.findGroup(name);
    return at ? std::optional<LocalGroup>(s.groups[*at]) : std::nullopt;
}

const std::vector<LocalGroupMember>* NssAccountDatabase::localGroupMembers(const WString& group) const
{
    const Snapshot& s = fresh();
    auto at = s.findGroup(group);
    return at ? &s.members[*at] : nullptr;
}

std::optional<Account> NssAccountDatabase::findName(const WString& name) const
{
    const Snapshot& s = fresh();
    // Users come first: a user's own group usually has the user's name.
    if (const User* u = s.findUser(name)) {
        return Account{computer_, u->name, UnixSid(nss::kUnixUserDomain, u->userId), SidUse::User};
    }
    if (auto at = s.findGroup(name)) {
        return Account{computer_, s.groups[*at].name, UnixSid(nss::kUnixGroupDomain, s.gids[*at]),
                       SidUse::Alias};
    }
    return std::nullopt;
}

std::optional<Account> NssAccountDatabase::findSid(const Sid& sid) const
{
    auto key = UnixSidKey(sid);
    if (!key) return std::nullopt;
    const Snapshot& s = fresh();
    const std::uint32_t domain = static_cast<std::uint32_t>(*key >> 32);
    const std::uint32_t id = static_cast<std::uint32_t>(*key);
    if (domain == nss::kUnixUserDomain) {
        auto it = s.userByUid.find(id);
        if (it == s.userByUid.end()) return std::nullopt;
        return Account{computer_, s.users[it->second].name, sid, SidUse::User};
    }
    if (domain == nss::kUnixGroupDomain) {
        auto it = s.groupByGid.find(id);
        if (it == s.groupByGid.end()) return std::nullopt;
        return Account{computer_, s.groups[it->second].name, sid, SidUse::Alias};
    }
    return std::nullopt;
}

std::optional<std::vector<WString>> NssAccountDatabase::groupsOfUser(const WString& user) const
{
    if (!fresh().findUser(user)) return std::nullopt;
    return std::vector<WString>{};
}

std::vector<WString> NssAccountDatabase::localGroupsOf(const std::vector<Sid>& sids) const
{
    const Snapshot& s = fresh();
    std::vector<std::size_t> found;
    for (const Sid& sid : sids) {
        auto key = UnixSidKey(sid);
        if (!key) continue;
        auto it = s.groupsOfMember.find(*key);
        if (it != s.groupsOfMember.end()) found.insert(found.end(), it->second.begin(), it->second.end());
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<WString> names;
    names.reserve(found.size());
    for (std::size_t at : found) names.push_back(s.groups[at].name);
    return names;
}

std::optional<TerminalConfig> NssAccountDatabase::terminalConfig(const WString& userName) const
{
    if (!fresh().findUser(userName)) return std::nullopt;
    return TerminalConfig{};
}

std::uint32_t NssAccountDatabase::nextRid() const { return fresh().nextUid; }

std::unique_ptr<AccountDatabase> MakeLocalAccountStore(const std::string& charset)
{
    nss::ReadOptions options;
    options.charset = charset;
    return std::make_unique<NssAccountDatabase>(std::move(options));
}

}  // namespace host
