#include "platform/host/nss/NssAccountDatabase.h"

#include "platform/rtl/Notices.h"

#include "platform/host/FoldedName.h"
#include "platform/host/nss/LocaleText.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace host {

namespace {

constexpr std::uint32_t kErrorInternal = 1359; // ERROR_INTERNAL_ERROR
// Members a group lists without a passwd entry: no account lives under this sub-authority.
constexpr std::uint32_t kUnknownMemberDomain = 3;
constexpr std::uint32_t kUfAccountDisable = 0x0002;

Sid UnixSid(std::uint32_t domain, std::uint32_t id) {
    return Sid{1, {0, 0, 0, 0, 0, nss::kUnixSidAuthority}, {domain, id}};
}

// S-1-22-d-id as one key; nothing for any other SID.
std::optional<std::uint64_t> UnixSidKey(const Sid& sid) {
    if (sid.revision != 1 ||
        sid.authority != std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, nss::kUnixSidAuthority} ||
        sid.subAuthorities.size() != 2) {
        return std::nullopt;
    }
    return (std::uint64_t{sid.subAuthorities[0]} << 32) | sid.subAuthorities[1];
}

std::uint64_t UnixKey(std::uint32_t domain, std::uint32_t id) {
    return (std::uint64_t{domain} << 32) | id;
}

// FNV-1a: the same unknown name gets the same SID in every group and every snapshot.
std::uint32_t NameHash(const std::string& bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// A name that was decoded exactly is found without regard to the case of a to z; one that
// was not (it holds escaped bytes) only by the very same text, never by another name. The
// keys are views of names that the snapshot keeps in place.
class NameIndex {
  public:
    void reserve(std::size_t count) { folded_.reserve(count); }
    void add(std::u16string_view name, bool exact, std::size_t position) {
        if (exact)
            folded_.emplace(name, position);
        else
            verbatim_.emplace(name, position);
    }
    std::optional<std::size_t> find(const WString& name) const {
        if (nss::IsExactText(name)) {
            auto it = folded_.find(name);
            return it == folded_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        auto it = verbatim_.find(name);
        return it == verbatim_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

  private:
    std::unordered_map<std::u16string_view, std::size_t, FoldedNameHash, FoldedNameEqual> folded_;
    std::unordered_map<std::u16string_view, std::size_t> verbatim_;
};

// Positions of the entries in the order of their numbers, as the system lists accounts;
// NSS's own order is that of files or of a directory's index.
template <typename T, typename Number>
std::vector<std::size_t> ByNumber(const std::vector<T>& entries, Number number) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return number(entries[a]) < number(entries[b]);
    });
    return order;
}

} // namespace

// The accounts of one action. The users are read at once; the groups when they are first
// asked for, and member lists, and which groups hold a member, when those are: a user
// listing reads neither. Each is read at most once for the action.
struct NssAccountDatabase::Snapshot {
    struct Groups {
        std::vector<LocalGroup> groups;          // without members, by GID
        std::vector<std::uint32_t> gids;         // parallel to groups
        std::vector<nss::LocalGroup> readGroups; // parallel to groups: as NSS gave them
        NameIndex names;
        std::unordered_map<std::uint32_t, std::size_t> byGid; // first entry of a gid
        mutable std::vector<std::unique_ptr<const std::vector<LocalGroupMember>>>
            members; // parallel to groups
        mutable std::unique_ptr<const std::unordered_map<std::uint64_t, std::vector<std::size_t>>>
            groupsOfMember; // SID key -> groups
    };

    std::uint64_t snapshot = 0; // the action it was read for (CurrentSnapshot)
    nss::ReadOptions options;
    WString computer;
    std::vector<nss::LocalUser> localUsers; // as NSS gave them, for the groups' members
    std::vector<User> users;                // every passwd entry, by UID (NSS order among equals)
    std::vector<std::size_t> listed;        // the normal ones, positions in users
    NameIndex userNames;
    std::unordered_map<std::uint32_t, std::size_t> userByUid; // first entry of a uid
    std::uint32_t nextUid = 1000;
    bool shadowRead = false; // else no account is known to be locked or expired
    mutable std::unique_ptr<const Groups> groupPart;

    Snapshot(nss::ReadOptions readOptions, const WString& computerName)
        : snapshot(CurrentSnapshot()), options(std::move(readOptions)), computer(computerName) {
        nss::LocalAccounts accounts = nss::ReadLocalUsers(options);
        shadowRead = accounts.shadowRead;
        localUsers = std::move(accounts.users);
        const auto order = ByNumber(localUsers, [](const nss::LocalUser& u) { return u.uid; });
        users.reserve(order.size());
        userByUid.reserve(order.size());
        for (const std::size_t i : order) {
            nss::LocalUser& local = localUsers[i];
            User u;
            u.name = local.name;
            u.fullName = std::move(local.fullName); // the groups need only the name
            u.flags =
                0x0201 | (local.disabled ? kUfAccountDisable : 0); // UF_SCRIPT | UF_NORMAL_ACCOUNT
            u.userId = local.uid;
            u.primaryGroupId = local.gid;
            const std::size_t at = users.size();
            if (local.normal)
                listed.push_back(at);
            userByUid.emplace(local.uid, at);
            if (local.uid != 0xFFFFFFFFu)
                nextUid = std::max(nextUid, local.uid + 1);
            users.push_back(std::move(u));
        }
        // Indexed once the names are in place: the keys are views of them.
        userNames.reserve(users.size());
        for (std::size_t at = 0; at < users.size(); ++at)
            userNames.add(users[at].name, localUsers[order[at]].exactName, at);
    }

    const User* findUser(const WString& name) const {
        auto at = userNames.find(name);
        return at ? &users[*at] : nullptr;
    }

    const Groups& groups() const {
        if (!groupPart) {
            auto part = std::make_unique<Groups>();
            std::vector<nss::LocalGroup> read;
            try {
                read = nss::ReadLocalGroups(localUsers, options);
            } catch (const std::runtime_error& e) {
                throw StoreError(kErrorInternal, e.what());
            }
            const auto order = ByNumber(read, [](const nss::LocalGroup& g) { return g.gid; });
            part->groups.reserve(order.size());
            part->readGroups.reserve(order.size());
            for (const std::size_t i : order) {
                nss::LocalGroup& local = read[i];
                const std::size_t at = part->groups.size();
                LocalGroup g;
                g.name = local.name;
                part->groups.push_back(std::move(g));
                part->gids.push_back(local.gid);
                part->byGid.emplace(local.gid, at);
                part->readGroups.push_back(std::move(local));
            }
            part->names.reserve(part->groups.size());
            for (std::size_t at = 0; at < part->groups.size(); ++at)
                part->names.add(part->groups[at].name, part->readGroups[at].exactName, at);
            part->members.resize(part->groups.size());
            groupPart = std::move(part);
        }
        return *groupPart;
    }
    std::optional<std::size_t> findGroup(const WString& name) const {
        return groups().names.find(name);
    }

    static std::pair<std::uint32_t, std::uint32_t> MemberKey(const nss::LocalGroupMember& m) {
        return m.known ? std::pair{nss::kUnixUserDomain, m.uid}
                       : std::pair{kUnknownMemberDomain, NameHash(m.rawName)};
    }

    const std::vector<LocalGroupMember>& membersOf(std::size_t at) const {
        const Groups& part = groups();
        if (!part.members[at]) {
            auto list = std::make_unique<std::vector<LocalGroupMember>>();
            list->reserve(part.readGroups[at].members.size());
            for (const nss::LocalGroupMember& m : part.readGroups[at].members) {
                const auto [domain, id] = MemberKey(m);
                list->push_back({UnixSid(domain, id), m.known ? SidUse::User : SidUse::Unknown,
                                 computer + u"\\" + m.name});
            }
            part.members[at] = std::move(list);
        }
        return *part.members[at];
    }

    const std::unordered_map<std::uint64_t, std::vector<std::size_t>>& holders() const {
        const Groups& part = groups();
        if (!part.groupsOfMember) {
            auto map =
                std::make_unique<std::unordered_map<std::uint64_t, std::vector<std::size_t>>>();
            for (std::size_t at = 0; at < part.readGroups.size(); ++at) {
                for (const nss::LocalGroupMember& m : part.readGroups[at].members) {
                    const auto [domain, id] = MemberKey(m);
                    auto& list = (*map)[UnixKey(domain, id)];
                    if (list.empty() || list.back() != at)
                        list.push_back(at);
                }
            }
            part.groupsOfMember = std::move(map);
        }
        return *part.groupsOfMember;
    }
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

std::shared_ptr<const NssAccountDatabase::Snapshot> NssAccountDatabase::read() const {
    try {
        return std::make_shared<const Snapshot>(options_, computer_);
    } catch (const std::runtime_error& e) {
        throw StoreError(kErrorInternal, e.what());
    }
}

const NssAccountDatabase::Snapshot& NssAccountDatabase::fresh() const {
    if (current_->snapshot != CurrentSnapshot())
        current_ = read();
    return *current_;
}

const NssAccountDatabase::Snapshot& NssAccountDatabase::listing() const {
    if (!listing_)
        listing_ = current_;
    return *listing_;
}

Sid NssAccountDatabase::domainSid() const {
    return Sid{1, {0, 0, 0, 0, 0, nss::kUnixSidAuthority}, {nss::kUnixUserDomain}};
}

void NssAccountDatabase::beginUserListing() const {
    fresh(); // once per action: a second listing of the same action reads the same accounts
    listing_ = current_;
    // Without shadow every account reads as enabled, which the list would present as a fact.
    if (!current_->shadowRead)
        Notices::Report(kShadowUnreadNotice);
}

std::size_t NssAccountDatabase::userCount() const {
    return listing().listed.size();
}

const User* NssAccountDatabase::userAt(std::size_t index) const {
    const Snapshot& s = listing();
    return index < s.listed.size() ? &s.users[s.listed[index]] : nullptr;
}

std::optional<User> NssAccountDatabase::user(const WString& name) const {
    const User* found = fresh().findUser(name);
    return found ? std::optional<User>(*found) : std::nullopt;
}

std::vector<LocalGroup> NssAccountDatabase::localGroups() const {
    return fresh().groups().groups;
}

std::optional<LocalGroup> NssAccountDatabase::localGroup(const WString& name) const {
    const Snapshot& s = fresh();
    auto at = s.findGroup(name);
    return at ? std::optional<LocalGroup>(s.groups().groups[*at]) : std::nullopt;
}

const std::vector<LocalGroupMember>*
NssAccountDatabase::localGroupMembers(const WString& group) const {
    const Snapshot& s = fresh();
    auto at = s.findGroup(group);
    return at ? &s.membersOf(*at) : nullptr;
}

std::optional<Account> NssAccountDatabase::findName(const WString& name) const {
    const Snapshot& s = fresh();
    // Users come first: a user's own group usually has the user's name.
    if (const User* u = s.findUser(name)) {
        return Account{computer_, u->name, UnixSid(nss::kUnixUserDomain, u->userId), SidUse::User};
    }
    if (auto at = s.findGroup(name)) {
        const auto& part = s.groups();
        return Account{computer_, part.groups[*at].name,
                       UnixSid(nss::kUnixGroupDomain, part.gids[*at]), SidUse::Alias};
    }
    return std::nullopt;
}

std::optional<Account> NssAccountDatabase::findSid(const Sid& sid) const {
    auto key = UnixSidKey(sid);
    if (!key)
        return std::nullopt;
    const Snapshot& s = fresh();
    const std::uint32_t domain = static_cast<std::uint32_t>(*key >> 32);
    const std::uint32_t id = static_cast<std::uint32_t>(*key);
    if (domain == nss::kUnixUserDomain) {
        auto it = s.userByUid.find(id);
        if (it == s.userByUid.end())
            return std::nullopt;
        return Account{computer_, s.users[it->second].name, sid, SidUse::User};
    }
    if (domain == nss::kUnixGroupDomain) {
        const auto& part = s.groups();
        auto it = part.byGid.find(id);
        if (it == part.byGid.end())
            return std::nullopt;
        return Account{computer_, part.groups[it->second].name, sid, SidUse::Alias};
    }
    return std::nullopt;
}

std::optional<std::vector<WString>> NssAccountDatabase::groupsOfUser(const WString& user) const {
    if (!fresh().findUser(user))
        return std::nullopt;
    return std::vector<WString>{};
}

std::vector<WString> NssAccountDatabase::localGroupsOf(const std::vector<Sid>& sids) const {
    const Snapshot& s = fresh();
    std::vector<std::size_t> found;
    for (const Sid& sid : sids) {
        auto key = UnixSidKey(sid);
        if (!key)
            continue;
        auto it = s.holders().find(*key);
        if (it != s.holders().end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<WString> names;
    names.reserve(found.size());
    for (std::size_t at : found)
        names.push_back(s.groups().groups[at].name);
    return names;
}

std::optional<TerminalConfig> NssAccountDatabase::terminalConfig(const WString& userName) const {
    if (!fresh().findUser(userName))
        return std::nullopt;
    return TerminalConfig{};
}

std::uint32_t NssAccountDatabase::nextRid() const {
    return fresh().nextUid;
}

std::unique_ptr<AccountDatabase> MakeLocalAccountStore(const std::string& charset) {
    nss::ReadOptions options;
    options.charset = charset;
    return std::make_unique<NssAccountDatabase>(std::move(options));
}

} // namespace host
