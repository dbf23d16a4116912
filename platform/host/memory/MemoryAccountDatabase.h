#pragma once
// The in-memory store: host descriptions, the demo host and tests build one. Besides the
// store's interface it hands out the records themselves, so builders and tests can shape
// accounts in place.

#include "platform/host/AccountDatabase.h"
#include "platform/host/FoldedName.h"

#include <memory>
#include <unordered_map>

namespace host {

class MemoryAccountDatabase : public AccountDatabase {
  public:
    MemoryAccountDatabase(WString domainName, Sid domainSid);

    WString domainName() const override { return domain_; }
    Sid domainSid() const override { return sid_; }
    bool readOnly() const override { return readOnly_; }
    // A store that stands in for one that refuses writes.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    std::size_t userCount() const override { return users_.size(); }
    const User* userAt(std::size_t index) const override {
        return index < users_.size() ? &users_[index] : nullptr;
    }
    std::optional<User> user(const WString& name) const override;
    const User* lendUser(const WString& name) const override { return findUser(name); }

    std::vector<GlobalGroup> globalGroups() const override;
    std::optional<GlobalGroup> globalGroup(const WString& name) const override;
    const std::vector<WString>* globalGroupMembers(const WString& group) const override;

    std::vector<LocalGroup> localGroups() const override;
    std::optional<LocalGroup> localGroup(const WString& name) const override;
    const std::vector<LocalGroupMember>* localGroupMembers(const WString& group) const override;

    std::optional<Account> findName(const WString& name) const override;
    std::optional<Account> findSid(const Sid& sid) const override;
    std::optional<std::vector<WString>> groupsOfUser(const WString& user) const override;
    std::vector<WString> localGroupsOf(const std::vector<Sid>& sids) const override;

    std::optional<TerminalConfig> terminalConfig(const WString& userName) const override;

    bool addUser(const User& user) override;
    // False, and the user left as it was, when the name is taken.
    bool addUser(User&& user);
    // Room for this many users, for a builder that knows how many it will add.
    void reserveUsers(std::size_t count);
    bool updateUser(const WString& name, const User& user) override;
    bool deleteUser(const WString& name) override;
    bool addGlobalGroup(const GlobalGroup& group) override;
    // False, and the group left as it was, when the name is taken.
    bool addGlobalGroup(GlobalGroup&& group);
    bool setGlobalGroupComment(const WString& name, const WString& comment) override;
    bool setGlobalGroupMembers(const WString& name, std::vector<WString> members) override;
    bool deleteGlobalGroup(const WString& name) override;
    bool addLocalGroup(const LocalGroup& group) override;
    bool setLocalGroupComment(const WString& name, const WString& comment) override;
    bool setLocalGroupMembers(const WString& name, std::vector<LocalGroupMember> members) override;
    bool deleteLocalGroup(const WString& name) override;
    bool setTerminalConfig(const WString& userName, const TerminalConfig& config) override;
    std::uint32_t nextRid() const override;

    // The records themselves, for builders and tests; null when there is none.
    std::vector<WString> userNames() const;
    const User* findUser(const WString& name) const;
    User* findUser(const WString& name);
    std::vector<WString> globalGroupNames() const;
    const GlobalGroup* findGlobalGroup(const WString& name) const;
    GlobalGroup* findGlobalGroup(const WString& name);
    std::vector<WString> localGroupNames() const;
    const LocalGroup* findLocalGroup(const WString& name) const;
    LocalGroup* findLocalGroup(const WString& name);
    TerminalConfig* terminal(const WString& userName);
    // The SID a local group of this database has: built-in ones under S-1-5-32.
    Sid localGroupSid(const LocalGroup& group) const;

  private:
    WString domain_;
    Sid sid_;
    bool readOnly_ = false;
    std::vector<User> users_;
    std::vector<GlobalGroup> globalGroups_;
    std::vector<LocalGroup> localGroups_;
    // Parallel to users_; null stands for the default settings, which most users keep, so
    // that a large store does not hold a full set of empty settings for each of them.
    std::vector<std::unique_ptr<TerminalConfig>> terminal_;

    // Name -> position, one per list, the case of a to z ignored. A caller may rename an
    // entry through the pointer a non-const find hands out, so such a find marks the indexes
    // as possibly stale; a miss or a mismatched hit then rebuilds them before giving up.
    using NameIndex = std::unordered_map<WString, std::size_t, FoldedNameHash, FoldedNameEqual>;
    mutable NameIndex userIndex_;
    mutable NameIndex globalIndex_;
    mutable NameIndex localIndex_;
    mutable bool userIndexDirty_ = false;
    mutable bool globalIndexDirty_ = false;
    mutable bool localIndexDirty_ = false;
    std::uint32_t nextLocalRid_ = 0x10000 + 1000; // apart from the accounts' identifiers

    template <typename Item>
    static std::optional<std::size_t> lookup(const std::vector<Item>& items, NameIndex& index,
                                             bool& dirty, const WString& name);
    template <typename Item> static void rebuild(const std::vector<Item>& items, NameIndex& index);
    void removeMemberEverywhere(const WString& name, std::uint32_t rid);
};

} // namespace host
