/*
 * Keeps users, global groups and local groups of one server in vectors, each kind with a hash
 * index from the ASCII-uppercased name to the vector position, so lookups ignore case. Every find,
 * add and delete goes through lookup, which trusts an index hit only after checking that the item
 * at that position still carries the name. A non-const find hands out a writable pointer, so it
 * marks the index dirty, and the next miss rebuilds it. terminal_ runs parallel to users_, one
 * entry per user at the same position. Deletes rebuild the index at once, because later positions
 * shift, and then strip the account from this database's groups.
 */
#include "platform/host/AccountDatabase.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// Names come out in storage order, which is insertion order less deletions; nothing is sorted.
template <typename Item> std::vector<WString> namesOf(const std::vector<Item>& items) {
    std::vector<WString> names;
    names.reserve(items.size());
    for (const Item& item : items) {
        names.push_back(item.name);
    }
    return names;
}

// Appends rid as a new last sub-authority to a copy, so withRid(domain, 1001) is the domain SID
// one level deeper; the caller's SID is untouched.
Sid withRid(Sid sid, std::uint32_t rid) {
    sid.subAuthorities.push_back(rid);
    return sid;
}

} // namespace

MemoryAccountDatabase::MemoryAccountDatabase(WString domainName, Sid domainSid)
    : domain_(std::move(domainName)), sid_(std::move(domainSid)) {}

// Maps every name to its position. When two names fold to the same key, emplace keeps the first
// position, so the earlier item wins.
template <typename Item>
void MemoryAccountDatabase::rebuild(const std::vector<Item>& items, NameIndex& index) {
    index.clear();
    index.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        index.emplace(UpperAscii(items[i].name), i);
    }
}

template <typename Item>
std::optional<std::size_t> MemoryAccountDatabase::lookup(const std::vector<Item>& items,
                                                         NameIndex& index, bool& dirty,
                                                         const WString& name) {
    // Example: a user renamed from "ann" to "bob" through a writable pointer leaves "ANN"→0 in the
    // index. Looking up "ann" finds position 0, but that item now folds to "BOB", so the hit is
    // rejected. Because the index is dirty, it is rebuilt, after which "ann" misses and "bob"
    // hits.
    const WString key = UpperAscii(name);
    auto found = index.find(key);
    if (found != index.end() && found->second < items.size() &&
        UpperAscii(items[found->second].name) == key) {
        return found->second;
    }
    // A clean index holds every current name, so a miss there is final and costs no rebuild.
    if (!dirty) {
        return std::nullopt;
    }
    rebuild(items, index);
    dirty = false;
    found = index.find(key);
    if (found == index.end()) {
        return std::nullopt;
    }
    return found->second;
}

// --- users ---

std::vector<WString> MemoryAccountDatabase::userNames() const {
    return namesOf(users_);
}

const User* MemoryAccountDatabase::findUser(const WString& name) const {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    return at ? &users_[*at] : nullptr;
}

// The caller may rename the user through the returned pointer, leaving the index stale; marking it
// dirty makes the next miss rebuild it.
User* MemoryAccountDatabase::findUser(const WString& name) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    if (!at) {
        return nullptr;
    }
    userIndexDirty_ = true;
    return &users_[*at];
}

bool MemoryAccountDatabase::addUser(const User& user) {
    // A name already present, compared without ASCII case, is refused and nothing changes.
    if (lookup(users_, userIndex_, userIndexDirty_, user.name)) {
        return false;
    }
    users_.push_back(user);
    // terminal_ gets a default entry so it stays the same length as users_, with matching
    // positions.
    terminal_.emplace_back();
    // The new position can be indexed directly; a dirty flag set earlier stays set.
    userIndex_.emplace(UpperAscii(user.name), users_.size() - 1);
    return true;
}

bool MemoryAccountDatabase::deleteUser(const WString& name) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, name);
    if (!at) {
        return false;
    }
    // Copied before the erase, since the name and id are needed after the element is gone.
    const User gone = users_[*at];
    users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(*at));
    terminal_.erase(terminal_.begin() + static_cast<std::ptrdiff_t>(*at));
    // Erasing shifts every later position down by one, so the whole index is rebuilt rather than
    // patched, which also leaves it clean.
    rebuild(users_, userIndex_);
    userIndexDirty_ = false;
    removeMemberEverywhere(gone.name, gone.userId);
    return true;
}

TerminalConfig* MemoryAccountDatabase::terminalConfig(const WString& userName) {
    const auto at = lookup(users_, userIndex_, userIndexDirty_, userName);
    return at ? &terminal_[*at] : nullptr;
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
    if (lookup(globalGroups_, globalIndex_, globalIndexDirty_, group.name)) {
        return false;
    }
    globalGroups_.push_back(group);
    globalIndex_.emplace(UpperAscii(group.name), globalGroups_.size() - 1);
    return true;
}

bool MemoryAccountDatabase::deleteGlobalGroup(const WString& name) {
    const auto at = lookup(globalGroups_, globalIndex_, globalIndexDirty_, name);
    if (!at) {
        return false;
    }
    // Only the RID is passed on, with an empty name. Global groups are left alone, and local-group
    // members whose SID is the domain SID plus this RID are removed.
    const std::uint32_t rid = globalGroups_[*at].groupId;
    globalGroups_.erase(globalGroups_.begin() + static_cast<std::ptrdiff_t>(*at));
    rebuild(globalGroups_, globalIndex_);
    globalIndexDirty_ = false;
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

bool MemoryAccountDatabase::addLocalGroup(const LocalGroup& group) {
    if (lookup(localGroups_, localIndex_, localIndexDirty_, group.name)) {
        return false;
    }
    localGroups_.push_back(group);
    // A RID of 0 means none was given. The group gets nextLocalRid_ and the counter advances, so
    // groups added without one get consecutive RIDs.
    if (localGroups_.back().rid == 0)
        localGroups_.back().rid = nextLocalRid_++;
    localIndex_.emplace(UpperAscii(group.name), localGroups_.size() - 1);
    return true;
}

bool MemoryAccountDatabase::deleteLocalGroup(const WString& name) {
    const auto at = lookup(localGroups_, localIndex_, localIndexDirty_, name);
    if (!at) {
        return false;
    }
    localGroups_.erase(localGroups_.begin() + static_cast<std::ptrdiff_t>(*at));
    rebuild(localGroups_, localIndex_);
    localIndexDirty_ = false;
    // Deleting a local group removes no membership anywhere else.
    return true;
}

// A deleted account leaves the groups of this database, as it does on the real system.
// Members in other servers' databases stay behind as orphaned SIDs, which is also real.
void MemoryAccountDatabase::removeMemberEverywhere(const WString& name, std::uint32_t rid) {
    // Global groups list members by name, local groups by SID; an empty name skips the by-name
    // pass.
    if (!name.empty()) {
        const WString key = UpperAscii(name);
        for (GlobalGroup& group : globalGroups_) {
            std::erase_if(group.members, [&](const WString& m) { return UpperAscii(m) == key; });
        }
    }
    const Sid sid = withRid(sid_, rid);
    for (LocalGroup& group : localGroups_) {
        std::erase_if(group.members, [&](const LocalGroupMember& m) { return m.sid == sid; });
    }
}

} // namespace host
