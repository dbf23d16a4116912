/*
 * Keeps a domain's users, global groups and local groups in three vectors, each with a case-folded
 * name index that maps a name to its position. Every lookup goes through lookup, which checks an
 * index hit against the stored name and rebuilds the index after a miss when a non-const find has
 * marked it stale. Deletes erase from the vector, rebuild that index at once because later
 * positions shift, and drop the deleted account from this database's groups. terminal_ runs
 * parallel to users_ and holds a settings record only for users whose settings were asked for by
 * pointer.
 */
#include "platform/host/memory/MemoryAccountDatabase.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// Names come back in stored order, which is the order of adding with deleted entries closed up.
template <typename Item> std::vector<WString> namesOf(const std::vector<Item>& items) {
    std::vector<WString> names;
    names.reserve(items.size());
    for (const Item& item : items) {
        names.push_back(item.name);
    }
    return names;
}

// Global groups are told apart from local ones by whether they have groupId. The listings hand out
// these member-less copies, so members are read only through globalGroupMembers or
// localGroupMembers.
template <typename Group> Group withoutMembers(const Group& group) {
    Group copy;
    copy.name = group.name;
    copy.comment = group.comment;
    if constexpr (requires { group.groupId; }) {
        copy.groupId = group.groupId;
        copy.attributes = group.attributes;
    } else {
        copy.rid = group.rid;
    }
    return copy;
}

} // namespace

MemoryAccountDatabase::MemoryAccountDatabase(WString domainName, Sid domainSid)
    : domain_(std::move(domainName)), sid_(std::move(domainSid)) {}

// emplace keeps the first position when two entries fold to the same name, so after a rename that
// makes a clash the earlier entry is the one found.
template <typename Item>
void MemoryAccountDatabase::rebuild(const std::vector<Item>& items, NameIndex& index) {
    index.clear();
    index.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        index.emplace(items[i].name, i);
    }
}

// A hit counts only if its position is still in range and the entry there still has the name.
// Example: user "Ann" at 0 is renamed "Bob" through a pointer, which sets dirty. Looking up "Bob"
// misses, rebuilds and finds 0. Looking up "Ann" hits 0, sees "Bob", rebuilds and misses. A hit
// after a rebuild needs no check.
template <typename Item>
std::optional<std::size_t> MemoryAccountDatabase::lookup(const std::vector<Item>& items,
                                                         NameIndex& index, bool& dirty,
                                                         const WString& name) {
    auto found = index.find(name);
    if (found != index.end() && found->second < items.size() &&
        FoldedNameEqual()(items[found->second].name, name)) {
        return found->second;
    }
    // When the index is not stale, a miss is final and costs no rebuild.
    if (!dirty) {
        return std::nullopt;
    }
    rebuild(items, index);
    dirty = false;
    found = index.find(name);
    if (found == index.end()) {
        return std::nullopt;
    }
    return found->second;
}

// --- users ---

std::vector<WString> MemoryAccountDatabase::userNames() const {
    return namesOf(users_);
}

// The const overload leaves the index clean, since a const pointer cannot rename.
const User* MemoryAccountDatabase::findUser(const WString& name) const {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    return at ? &users_[*at] : nullptr;
}

User* MemoryAccountDatabase::findUser(const WString& name) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    if (!at) {
        return nullptr;
    }
    // Marked stale even if the caller only reads. The cost is one rebuild on the next miss or
    // mismatch.
    userIndexDirty_ = true;
    return &users_[*at];
}

// Copies the user and moves the copy through the other overload.
bool MemoryAccountDatabase::addUser(const User& user) {
    return addUser(User(user));
}

// The duplicate check ignores the case of a to z. The index entry takes the position the user is
// about to get. terminal_ gains a null entry so that it stays parallel to users_. A push_back that
// grows the vector invalidates pointers that finds handed out earlier.
bool MemoryAccountDatabase::addUser(User&& user) {
    if (lookup(users_, userIndex_, userIndexDirty_, user.name)) {
        return false;
    }
    userIndex_.emplace(user.name, users_.size());
    users_.push_back(std::move(user));
    terminal_.emplace_back();
    return true;
}

// Reserves first, so that the address and byte size given for large pages are those of the
// reserved buffer.
void MemoryAccountDatabase::reserveUsers(std::size_t count) {
    users_.reserve(count);
    AdviseLargePages(users_.data(), users_.capacity() * sizeof(User));
    terminal_.reserve(count);
    userIndex_.reserve(count);
}

bool MemoryAccountDatabase::deleteUser(const WString& name) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    if (!at) {
        return false;
    }
    // The copy is needed because erase moves the next user into this slot.
    const User gone = users_[*at];
    users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(*at));
    terminal_.erase(terminal_.begin() + static_cast<std::ptrdiff_t>(*at));
    rebuild(users_, userIndex_);
    userIndexDirty_ = false;
    // The name and the user's RID are taken from the copy, since the record itself is gone.
    removeMemberEverywhere(gone.name, gone.userId);
    return true;
}

// Allocates default settings on first use. From then on terminalConfig returns what is stored here
// instead of the defaults.
TerminalConfig* MemoryAccountDatabase::terminal(const WString& userName) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, userName);
    if (!at) {
        return nullptr;
    }
    auto& config = terminal_[*at];
    if (!config) {
        config = std::make_unique<TerminalConfig>();
    }
    return config.get();
}

// --- global groups ---

std::vector<WString> MemoryAccountDatabase::globalGroupNames() const {
    return namesOf(globalGroups_);
}

const GlobalGroup* MemoryAccountDatabase::findGlobalGroup(const WString& name) const {
    const auto at = lookup(globalGroups_, globalIndex_, globalIndexDirty_, name);
    return at ? &globalGroups_[*at] : nullptr;
}

GlobalGroup* MemoryAccountDatabase::findGlobalGroup(const WString& name) {
    const auto at = lookup(globalGroups_, globalIndex_, globalIndexDirty_, name);
    if (!at) {
        return nullptr;
    }
    globalIndexDirty_ = true;
    return &globalGroups_[*at];
}

bool MemoryAccountDatabase::addGlobalGroup(const GlobalGroup& group) {
    return addGlobalGroup(GlobalGroup(group));
}

bool MemoryAccountDatabase::addGlobalGroup(GlobalGroup&& group) {
    if (lookup(globalGroups_, globalIndex_, globalIndexDirty_, group.name)) {
        return false;
    }
    globalIndex_.emplace(group.name, globalGroups_.size());
    globalGroups_.push_back(std::move(group));
    return true;
}

bool MemoryAccountDatabase::deleteGlobalGroup(const WString& name) {
    const auto at = lookup(globalGroups_, globalIndex_, globalIndexDirty_, name);
    if (!at) {
        return false;
    }
    const std::uint32_t rid = globalGroups_[*at].groupId;
    globalGroups_.erase(globalGroups_.begin() + static_cast<std::ptrdiff_t>(*at));
    rebuild(globalGroups_, globalIndex_);
    globalIndexDirty_ = false;
    // An empty name skips the pass over global groups, so only the group's SID is taken out of
    // local groups.
    removeMemberEverywhere({}, rid);
    return true;
}

// --- local groups ---

std::vector<WString> MemoryAccountDatabase::localGroupNames() const {
    return namesOf(localGroups_);
}

const LocalGroup* MemoryAccountDatabase::findLocalGroup(const WString& name) const {
    const auto at = lookup(localGroups_, localIndex_, localIndexDirty_, name);
    return at ? &localGroups_[*at] : nullptr;
}

LocalGroup* MemoryAccountDatabase::findLocalGroup(const WString& name) {
    const auto at = lookup(localGroups_, localIndex_, localIndexDirty_, name);
    if (!at) {
        return nullptr;
    }
    localIndexDirty_ = true;
    return &localGroups_[*at];
}

// A rid of 0 means "assign one". Example: the first two such groups get 66536 and 66537. The
// counter only grows, so the rid of a deleted group is never handed out again.
bool MemoryAccountDatabase::addLocalGroup(const LocalGroup& group) {
    if (lookup(localGroups_, localIndex_, localIndexDirty_, group.name)) {
        return false;
    }
    localGroups_.push_back(group);
    if (localGroups_.back().rid == 0)
        localGroups_.back().rid = nextLocalRid_++;
    localIndex_.emplace(group.name, localGroups_.size() - 1);
    return true;
}

// Erasing shifts the positions of later groups, so the index is rebuilt at once and marked clean.
bool MemoryAccountDatabase::deleteLocalGroup(const WString& name) {
    const auto at = lookup(localGroups_, localIndex_, localIndexDirty_, name);
    if (!at) {
        return false;
    }
    localGroups_.erase(localGroups_.begin() + static_cast<std::ptrdiff_t>(*at));
    rebuild(localGroups_, localIndex_);
    localIndexDirty_ = false;
    return true;
}

// A deleted account leaves the groups of this database, as it does on the real system.
// Members in other servers' databases stay behind as orphaned SIDs, which is also real.
void MemoryAccountDatabase::removeMemberEverywhere(const WString& name, std::uint32_t rid) {
    // Global groups hold member names, compared upper-cased in a to z only.
    if (!name.empty()) {
        const WString key = UpperAscii(name);
        for (GlobalGroup& group : globalGroups_) {
            std::erase_if(group.members, [&](const WString& m) { return UpperAscii(m) == key; });
        }
    }
    // Local groups hold member SIDs. For a deleted user the rid is its userId, for a deleted
    // global group its groupId.
    const Sid sid = ChildSid(sid_, rid);
    for (LocalGroup& group : localGroups_) {
        std::erase_if(group.members, [&](const LocalGroupMember& m) { return m.sid == sid; });
    }
}

// --- the store's interface ---

std::optional<User> MemoryAccountDatabase::user(const WString& name) const {
    const User* found = findUser(name);
    return found ? std::optional<User>(*found) : std::nullopt;
}

std::vector<GlobalGroup> MemoryAccountDatabase::globalGroups() const {
    std::vector<GlobalGroup> groups;
    groups.reserve(globalGroups_.size());
    for (const GlobalGroup& group : globalGroups_) {
        groups.push_back(withoutMembers(group));
    }
    return groups;
}

std::optional<GlobalGroup> MemoryAccountDatabase::globalGroup(const WString& name) const {
    const GlobalGroup* found = findGlobalGroup(name);
    return found ? std::optional<GlobalGroup>(withoutMembers(*found)) : std::nullopt;
}

// Points into the stored group, so it stays valid only until the global groups change.
const std::vector<WString>* MemoryAccountDatabase::globalGroupMembers(const WString& group) const {
    const GlobalGroup* found = findGlobalGroup(group);
    return found ? &found->members : nullptr;
}

std::vector<LocalGroup> MemoryAccountDatabase::localGroups() const {
    std::vector<LocalGroup> groups;
    groups.reserve(localGroups_.size());
    for (const LocalGroup& group : localGroups_) {
        groups.push_back(withoutMembers(group));
    }
    return groups;
}

std::optional<LocalGroup> MemoryAccountDatabase::localGroup(const WString& name) const {
    const LocalGroup* found = findLocalGroup(name);
    return found ? std::optional<LocalGroup>(withoutMembers(*found)) : std::nullopt;
}

const std::vector<LocalGroupMember>*
MemoryAccountDatabase::localGroupMembers(const WString& group) const {
    const LocalGroup* found = findLocalGroup(group);
    return found ? &found->members : nullptr;
}

// A name that BuiltinRid knows takes its RID under the built-in domain and ignores group.rid.
Sid MemoryAccountDatabase::localGroupSid(const LocalGroup& group) const {
    if (auto rid = BuiltinRid(group.name)) {
        return ChildSid(BuiltinDomainSid(), *rid);
    }
    return ChildSid(sid_, group.rid);
}

// Users are tried first, then global groups, then local groups, so when two of them share a name
// the first kind wins.
std::optional<Account> MemoryAccountDatabase::findName(const WString& name) const {
    if (const User* found = findUser(name)) {
        return Account{domain_, found->name, ChildSid(sid_, found->userId), SidUse::User};
    }
    if (const GlobalGroup* found = findGlobalGroup(name)) {
        return Account{domain_, found->name, ChildSid(sid_, found->groupId), SidUse::Group};
    }
    if (const LocalGroup* found = findLocalGroup(name)) {
        const bool builtin = BuiltinRid(found->name).has_value();
        return Account{builtin ? WString(u"BUILTIN") : domain_, found->name, localGroupSid(*found),
                       SidUse::Alias};
    }
    return std::nullopt;
}

// Splits the SID into parent and last sub-authority. Example: S-1-5-32-544 has the built-in
// parent, so only local groups are compared. If none matches, the parent is not sid_ and the
// result is nothing.
std::optional<Account> MemoryAccountDatabase::findSid(const Sid& sid) const {
    if (sid.subAuthorities.empty()) {
        return std::nullopt;
    }
    Sid parent = sid;
    const std::uint32_t rid = parent.subAuthorities.back();
    parent.subAuthorities.pop_back();
    // Local groups are compared by their whole computed SID and tried first, so under sid_ a local
    // group wins over a user or global group with the same rid.
    if (parent == BuiltinDomainSid() || parent == sid_) {
        for (const LocalGroup& group : localGroups_) {
            if (localGroupSid(group) == sid) {
                return findName(group.name);
            }
        }
    }
    if (parent != sid_) {
        return std::nullopt;
    }
    for (const User& found : users_) {
        if (found.userId == rid) {
            return findName(found.name);
        }
    }
    for (const GlobalGroup& group : globalGroups_) {
        if (group.groupId == rid) {
            return findName(group.name);
        }
    }
    return std::nullopt;
}

// Nothing for an unknown user, and an empty list for a user in no global group.
std::optional<std::vector<WString>> MemoryAccountDatabase::groupsOfUser(const WString& user) const {
    if (!findUser(user)) {
        return std::nullopt;
    }
    std::vector<WString> groups;
    for (const GlobalGroup& group : globalGroups_) {
        if (std::any_of(group.members.begin(), group.members.end(),
                        [&](const WString& m) { return SameName(m, user); })) {
            groups.push_back(group.name);
        }
    }
    return groups;
}

// Only direct membership counts: a group is named once if any of its member SIDs is among the
// given ones, in stored order.
std::vector<WString> MemoryAccountDatabase::localGroupsOf(const std::vector<Sid>& sids) const {
    std::vector<WString> groups;
    for (const LocalGroup& group : localGroups_) {
        const bool holds =
            std::any_of(group.members.begin(), group.members.end(), [&](const LocalGroupMember& m) {
                return std::find(sids.begin(), sids.end(), m.sid) != sids.end();
            });
        if (holds) {
            groups.push_back(group.name);
        }
    }
    return groups;
}

std::optional<TerminalConfig> MemoryAccountDatabase::terminalConfig(const WString& userName) const {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, userName);
    if (!at) {
        return std::nullopt;
    }
    // A null entry means the user never had settings stored, which reads as the defaults.
    const auto& config = terminal_[*at];
    return config ? *config : TerminalConfig{};
}

// The whole record is replaced, name included. The non-const find has already marked the index
// stale, so the user is found under its new name by the next lookup's rebuild.
bool MemoryAccountDatabase::updateUser(const WString& name, const User& user) {
    User* found = findUser(name);
    if (!found) {
        return false;
    }
    *found = user;
    return true;
}

bool MemoryAccountDatabase::setGlobalGroupComment(const WString& name, const WString& comment) {
    GlobalGroup* found = findGlobalGroup(name);
    if (!found) {
        return false;
    }
    found->comment = comment;
    return true;
}

bool MemoryAccountDatabase::setGlobalGroupMembers(const WString& name,
                                                  std::vector<WString> members) {
    GlobalGroup* found = findGlobalGroup(name);
    if (!found) {
        return false;
    }
    found->members = std::move(members);
    return true;
}

bool MemoryAccountDatabase::setLocalGroupComment(const WString& name, const WString& comment) {
    LocalGroup* found = findLocalGroup(name);
    if (!found) {
        return false;
    }
    found->comment = comment;
    return true;
}

bool MemoryAccountDatabase::setLocalGroupMembers(const WString& name,
                                                 std::vector<LocalGroupMember> members) {
    LocalGroup* found = findLocalGroup(name);
    if (!found) {
        return false;
    }
    found->members = std::move(members);
    return true;
}

bool MemoryAccountDatabase::setTerminalConfig(const WString& userName,
                                              const TerminalConfig& config) {
    TerminalConfig* found = terminal(userName);
    if (!found) {
        return false;
    }
    *found = config;
    return true;
}

// Takes the highest user or global-group identifier, at least 1000, plus one; local group rids are
// not counted. Example: an empty store gives 1001; users 1000 and 1005 with group 1003 give 1006.
std::uint32_t MemoryAccountDatabase::nextRid() const {
    std::uint32_t rid = 1000;
    for (const User& found : users_) {
        rid = std::max(rid, found.userId);
    }
    for (const GlobalGroup& group : globalGroups_) {
        rid = std::max(rid, group.groupId);
    }
    return rid + 1;
}

} // namespace host
