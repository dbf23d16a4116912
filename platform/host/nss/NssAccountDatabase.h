#pragma once
// The local Linux computer's own accounts as the account database of the target ".": users and
// local groups read through NSS, read-only. A standalone computer has no global groups.
//
// Users are S-1-22-1-uid and groups S-1-22-2-gid. A group may list a name that no passwd entry
// has; it stays listed with SidUse::Unknown and a SID under S-1-22-3 (a hash of the name's
// bytes), which no account of this store or any other has.

#include "platform/host/AccountDatabase.h"
#include "platform/host/nss/NssAccounts.h"

#include <chrono>
#include <memory>
#include <string>

namespace host {

// Said when a user listing begins without /etc/shadow (not root): every account then reads as
// enabled, since nothing says it is locked or expired.
inline constexpr const char* kShadowUnreadNotice =
    "/etc/shadow を読めないため、ローカルアカウントのロックと有効期限は確認できません。"
    "ロックされたアカウントも一覧に含まれます（root で実行すると確認できます）";

class NssAccountDatabase : public AccountDatabase {
  public:
    // Reads the accounts at once; throws StoreError when NSS cannot be read. A snapshot serves
    // every question of the action it was read for (see BeginSnapshot); users come by UID,
    // groups by GID, as the system lists them.
    explicit NssAccountDatabase(nss::ReadOptions options = {});
    ~NssAccountDatabase() override;

    WString domainName() const override { return computer_; }
    Sid domainSid() const override;  // S-1-22-1, the authority of the users' SIDs
    bool readOnly() const override { return true; }

    // Listings read the snapshot they began with, so a page never shifts under a resume
    // handle; look-ups read the current action's.
    void beginUserListing() const override;
    std::size_t userCount() const override;
    const User* userAt(std::size_t index) const override;
    std::optional<User> user(const WString& name) const override;

    std::vector<GlobalGroup> globalGroups() const override { return {}; }
    std::optional<GlobalGroup> globalGroup(const WString&) const override { return std::nullopt; }
    const std::vector<WString>* globalGroupMembers(const WString&) const override { return nullptr; }

    std::vector<LocalGroup> localGroups() const override;
    std::optional<LocalGroup> localGroup(const WString& name) const override;
    const std::vector<LocalGroupMember>* localGroupMembers(const WString& group) const override;

    std::optional<Account> findName(const WString& name) const override;
    std::optional<Account> findSid(const Sid& sid) const override;
    std::optional<std::vector<WString>> groupsOfUser(const WString& user) const override;
    std::vector<WString> localGroupsOf(const std::vector<Sid>& sids) const override;

    std::optional<TerminalConfig> terminalConfig(const WString& userName) const override;

    bool addUser(const User&) override { return false; }
    bool updateUser(const WString&, const User&) override { return false; }
    bool deleteUser(const WString&) override { return false; }
    bool addGlobalGroup(const GlobalGroup&) override { return false; }
    bool setGlobalGroupComment(const WString&, const WString&) override { return false; }
    bool setGlobalGroupMembers(const WString&, std::vector<WString>) override { return false; }
    bool deleteGlobalGroup(const WString&) override { return false; }
    bool addLocalGroup(const LocalGroup&) override { return false; }
    bool setLocalGroupComment(const WString&, const WString&) override { return false; }
    bool setLocalGroupMembers(const WString&, std::vector<LocalGroupMember>) override { return false; }
    bool deleteLocalGroup(const WString&) override { return false; }
    bool setTerminalConfig(const WString&, const TerminalConfig&) override { return false; }
    std::uint32_t nextRid() const override;

  private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> read() const;
    const Snapshot& fresh() const;
    const Snapshot& listing() const;

    nss::ReadOptions options_;
    WString computer_;
    mutable std::shared_ptr<const Snapshot> current_;
    // The snapshot the running user listing pages through; it may be older than current_.
    mutable std::shared_ptr<const Snapshot> listing_;
};

// The account database of this computer, names decoded from the character set (empty: the
// locale's).
std::unique_ptr<AccountDatabase> MakeLocalAccountStore(const std::string& charset);

}  // namespace host
