#pragma once
// The accounts of a domain read from its domain controller over LDAP: an Active Directory or
// Samba directory. Read-only. It binds with the user's Kerberos ticket, or with the
// credentials of an IPC$ connection as a simple bind protected by TLS. Each list is read at
// most once per snapshot (see BeginSnapshot) and answers every question of that snapshot;
// users and groups come in the order of their relative identifiers, as the system lists them.

#include "platform/host/AccountDatabase.h"
#include "platform/host/ldap/LdapClient.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

// One fill of the window or one export reads the directory for at most this long, however
// the server answers. Each answer and each operation have bounds of their own, but one action
// makes an operation or more per group, so a server that answers every one slowly, just
// within them, would hold a scheduled export for days. The largest directory measured (20,000
// users, 345 groups) fills in under 10 s; half an hour leaves room for far larger ones.
constexpr std::chrono::seconds kActionDeadline{30 * 60};

struct DirectoryOptions {
    std::string uri;     // ldap://dc1.example.test or ldaps://...
    std::string baseDn;  // empty: the directory's default naming context
    std::string caFile;  // CA certificates for TLS; empty: those of ldap.conf
    // Without IPC$ credentials: an anonymous bind instead of the user's Kerberos ticket, for
    // a directory that lets anyone read it.
    bool anonymous = false;
    std::chrono::milliseconds networkTimeout{5000};
    std::chrono::milliseconds operationTimeout{30000};
    // Counted from the start of the action's snapshot (see SnapshotStart).
    std::chrono::milliseconds actionDeadline{kActionDeadline};
};

// The Windows status a failed directory operation is reported with.
std::uint32_t StatusOfLdapError(const LdapError& error);

// A SID holds at most 15 sub-authorities of 32 bits and an authority of 48 bits; what a
// server sends beyond that is no SID.
constexpr std::size_t kMaxSubAuthorities = 15;
constexpr std::uint64_t kMaxSidAuthority = 0xFFFFFFFFFFFFull;

// A SID's binary form as the directory keeps it (objectSid), and back.
std::string SidToBinary(const Sid& sid);
std::optional<Sid> SidFromBinary(std::string_view bytes);
// "S-1-5-21-1-2-3-1105"; none for anything else, also for parts beyond the limits above.
std::optional<Sid> SidOfText(std::string_view text);
// The SID that names a foreign security principal's entry:
// "CN=S-1-5-11,CN=ForeignSecurityPrincipals,DC=..." gives S-1-5-11; none for other DNs.
std::optional<Sid> SidOfForeignDn(const std::string& dn);
// The name the system gives a well-known SID that lives outside every domain
// (S-1-5-11 is NT AUTHORITY\Authenticated Users), if it is one.
std::optional<Account> WellKnownAccount(const Sid& sid);

class LdapAccountDatabase : public AccountDatabase {
  public:
    explicit LdapAccountDatabase(DirectoryOptions options);
    ~LdapAccountDatabase() override;

    const DirectoryOptions& options() const { return options_; }

    WString domainName() const override;
    Sid domainSid() const override;
    bool readOnly() const override { return true; }

    // Search requests sent to the directory so far, each page and range counted.
    std::size_t searches() const;

    std::optional<std::uint32_t> logOn(const WString& user, const WString& password) override;
    void logOff() override;

    void beginUserListing() const override;
    std::size_t userCount() const override;
    const User* userAt(std::size_t index) const override;
    std::optional<User> user(const WString& name) const override;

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
    std::uint32_t nextRid() const override { return 0; }

  private:
    // What a distinguished name stands for, as far as member lists need it.
    struct Entry {
        WString name;  // sAMAccountName; empty for a foreign security principal
        Sid sid;
        SidUse use = SidUse::Unknown;
        bool refused = false; // the directory refused to let this identity read it
    };
    // Distinguished names compare without regard to the case of a to z.
    struct DnHash {
        std::size_t operator()(const std::string& dn) const;
    };
    struct DnEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    template <typename T> using ByDn = std::unordered_map<std::string, T, DnHash, DnEqual>;

    struct GroupListing {
        std::uint64_t snapshot = 0; // 0: never read
        std::vector<std::string> dns;
        std::vector<Entry> entries;
        std::vector<WString> comments;
        std::unordered_map<WString, std::size_t> byName;  // upper-cased a-z
        ByDn<std::size_t> byDn;
    };

    LdapClient& client() const;
    void dropClient() const;
    // Runs a directory operation; its failure becomes a StoreError with the Windows status.
    template <typename Fn>
    auto ask(Fn&& fn) const -> decltype(fn(std::declval<LdapClient&>()));
    void readDomain() const;
    void forget() const;

    bool usersCurrent() const;
    void listUsers() const;
    std::optional<User> readUser(const WString& name) const;
    User userOf(const LdapEntryView& entry) const;
    const GroupListing& groups(bool global) const;
    std::optional<std::size_t> findGroup(const GroupListing& listing, const WString& name) const;
    // DNs that name nothing readable are left out and counted in a notice naming Group.
    std::vector<Entry> resolveDns(const std::vector<std::string>& dns, const WString& group) const;
    void lookUpDns(const std::vector<std::string>& dns) const;
    std::vector<WString> primaryMembers(std::uint32_t rid) const;
    // Computer accounts with their primary groups, read once per snapshot.
    struct Machine {
        WString name;
        std::uint32_t rid = 0;
        std::uint32_t primaryGroupId = 0;
    };
    const std::vector<Machine>& machines() const;
    std::vector<std::string> memberDns(const std::string& dn, bool global) const;
    std::optional<std::string> dnOfSid(const Sid& sid) const;
    WString domainOf(const Sid& sid) const;
    std::string bindName(const WString& user) const;
    std::string baseDn() const;

    DirectoryOptions options_;
    mutable std::unique_ptr<LdapClient> client_;
    mutable std::size_t searchesBefore_ = 0; // by the connections already dropped
    // Credentials of an IPC$ connection; none: the user's Kerberos ticket.
    std::string bindUser_;
    std::string bindPassword_;

    mutable bool domainRead_ = false;
    mutable std::string baseDn_;
    mutable WString netbiosName_;
    mutable Sid domainSid_;

    // The user listing of the snapshot it was read in, in the order the directory sent it;
    // byRid_ holds their positions by relative identifier.
    mutable std::uint64_t usersSnapshot_ = 0;
    mutable std::vector<User> users_;
    mutable std::vector<std::size_t> byRid_;
    mutable std::unordered_map<WString, std::size_t> userByName_;
    mutable ByDn<std::size_t> userByDn_;

    mutable GroupListing global_;
    mutable GroupListing local_;
    // Member DNs of this snapshot that no listing held, looked up by search; a DN the
    // directory did not give back has no name.
    mutable std::uint64_t resolvedSnapshot_ = 0;
    mutable ByDn<Entry> resolved_;
    // Each group's member list, read once per snapshot: the pages of one enumeration and
    // every later question of the snapshot come from it.
    template <typename Member> struct MemberLists {
        std::uint64_t snapshot = 0;
        std::unordered_map<WString, std::vector<Member>> byGroup; // upper-cased a-z
    };
    mutable MemberLists<WString> globalMembers_;
    mutable MemberLists<LocalGroupMember> localMembers_;
    mutable std::uint64_t machinesSnapshot_ = 0;
    mutable std::vector<Machine> machines_;
    // The member DNs of every group of one kind, by group DN, once read in this snapshot; a
    // list leaves when it is handed out.
    struct AllMembers {
        std::uint64_t snapshot = 0;
        std::size_t asked = 0;
        bool read = false;
        ByDn<std::vector<std::string>> complete;
    };
    mutable AllMembers globalDns_;
    mutable AllMembers localDns_;
};

}  // namespace host
