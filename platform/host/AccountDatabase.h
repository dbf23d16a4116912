#pragma once
// The account database of one server, as the simulated host keeps it. The entry points
// (paging, levels, statuses, buffers) live in platform/win and read accounts only through
// this interface, so that another store (a directory read over the network) can stand
// behind it later. Names are UTF-16, as on the real system.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

using WString = std::u16string;

// Account and server names compare without regard to the case of a to z only; other letters
// (full-width, accented) must match exactly, as on the real system.
WString UpperAscii(WString text);
bool SameName(const WString& a, const WString& b);
// For messages and the call log.
std::string ToUtf8(const WString& text);

// A security identifier in its parts; the binary form is built by the entry points.
struct Sid {
    std::uint8_t revision = 1;
    std::array<std::uint8_t, 6> authority{0, 0, 0, 0, 0, 5};
    std::vector<std::uint32_t> subAuthorities;

    bool operator==(const Sid&) const = default;
};

// SID_NAME_USE values.
enum class SidUse : std::uint32_t {
    User = 1,
    Group = 2,
    Domain = 3,
    Alias = 4,
    WellKnownGroup = 5,
    DeletedAccount = 6,
    Invalid = 7,
    Unknown = 8,
};

// Every field that the user information levels 10, 11 and 3 carry.
struct User {
    WString name;
    WString fullName;
    WString comment;      // the account's description
    WString userComment;  // the user's own comment (level 10/11 usri*_usr_comment)
    WString homeDir;
    WString homeDirDrive;
    WString scriptPath;
    WString profile;
    WString workstations;
    WString logonServer = u"\\\\*";
    WString params;
    WString password;
    std::uint32_t flags = 0x0201;  // UF_SCRIPT | UF_NORMAL_ACCOUNT
    std::uint32_t priv = 1;        // USER_PRIV_USER
    std::uint32_t authFlags = 0;
    std::uint32_t passwordAge = 0;  // seconds
    std::uint32_t lastLogon = 0;    // seconds since 1970
    std::uint32_t lastLogoff = 0;
    std::uint32_t acctExpires = 0xFFFFFFFFu;  // never
    std::uint32_t maxStorage = 0xFFFFFFFFu;
    std::uint32_t badPwCount = 0;
    std::uint32_t numLogons = 0;
    std::uint32_t countryCode = 0;
    std::uint32_t codePage = 0;
    std::uint32_t userId = 0;  // relative identifier
    std::uint32_t primaryGroupId = 513;
    std::uint32_t passwordExpired = 0;
    std::uint32_t unitsPerWeek = 168;
    std::optional<std::array<std::uint8_t, 21>> logonHours =
        std::array<std::uint8_t, 21>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

struct GlobalGroup {
    WString name;
    WString comment;
    std::uint32_t groupId = 0;  // relative identifier
    std::uint32_t attributes = 7;
    std::vector<WString> members;  // account names, in server order
};

// A member of a local group, as the system reports it at level 2.
struct LocalGroupMember {
    Sid sid;
    SidUse use = SidUse::User;
    WString domainAndName;  // DOMAIN\name
};

struct LocalGroup {
    WString name;
    WString comment;
    std::vector<LocalGroupMember> members;  // in server order; may hold the same member twice
    // Relative identifier under the database's domain SID (built-in groups use S-1-5-32-x
    // instead); 0 lets the database give one, which then stays the group's for good.
    std::uint32_t rid = 0;
};

// Terminal-services settings of one user, by configuration class (0..17).
struct TerminalConfig {
    std::array<WString, 18> text;           // for the text classes
    std::array<std::uint32_t, 18> number{}; // for the number classes
};

// The store of one server. Names are matched exactly except where noted; lookups by name
// ignore the letter case of a to z, as the real system does for account names.
class AccountDatabase {
  public:
    virtual ~AccountDatabase() = default;

    virtual WString domainName() const = 0;  // NetBIOS name of the domain (or the computer)
    virtual Sid domainSid() const = 0;

    virtual std::vector<WString> userNames() const = 0;  // server order
    // Positional access in server order, so that paging costs only the page it delivers.
    virtual std::size_t userCount() const = 0;
    virtual const User* userAt(std::size_t index) const = 0;
    virtual const User* findUser(const WString& name) const = 0;
    virtual User* findUser(const WString& name) = 0;
    virtual bool addUser(const User& user) = 0;  // false when the name exists
    virtual bool deleteUser(const WString& name) = 0;

    virtual std::vector<WString> globalGroupNames() const = 0;
    virtual const GlobalGroup* findGlobalGroup(const WString& name) const = 0;
    virtual GlobalGroup* findGlobalGroup(const WString& name) = 0;
    virtual bool addGlobalGroup(const GlobalGroup& group) = 0;
    virtual bool deleteGlobalGroup(const WString& name) = 0;

    virtual std::vector<WString> localGroupNames() const = 0;
    virtual const LocalGroup* findLocalGroup(const WString& name) const = 0;
    virtual LocalGroup* findLocalGroup(const WString& name) = 0;
    virtual bool addLocalGroup(const LocalGroup& group) = 0;
    virtual bool deleteLocalGroup(const WString& name) = 0;

    virtual TerminalConfig* terminalConfig(const WString& userName) = 0;  // null: no such user
};

// The in-memory database a host description loads into.
class MemoryAccountDatabase : public AccountDatabase {
  public:
    MemoryAccountDatabase(WString domainName, Sid domainSid);

    WString domainName() const override { return domain_; }
    Sid domainSid() const override { return sid_; }

    std::vector<WString> userNames() const override;
    std::size_t userCount() const override { return users_.size(); }
    const User* userAt(std::size_t index) const override
    {
        return index < users_.size() ? &users_[index] : nullptr;
    }
    const User* findUser(const WString& name) const override;
    User* findUser(const WString& name) override;
    bool addUser(const User& user) override;
    bool deleteUser(const WString& name) override;

    std::vector<WString> globalGroupNames() const override;
    const GlobalGroup* findGlobalGroup(const WString& name) const override;
    GlobalGroup* findGlobalGroup(const WString& name) override;
    bool addGlobalGroup(const GlobalGroup& group) override;
    bool deleteGlobalGroup(const WString& name) override;

    std::vector<WString> localGroupNames() const override;
    const LocalGroup* findLocalGroup(const WString& name) const override;
    LocalGroup* findLocalGroup(const WString& name) override;
    bool addLocalGroup(const LocalGroup& group) override;
    bool deleteLocalGroup(const WString& name) override;

    TerminalConfig* terminalConfig(const WString& userName) override;

  private:
    WString domain_;
    Sid sid_;
    std::vector<User> users_;
    std::vector<GlobalGroup> globalGroups_;
    std::vector<LocalGroup> localGroups_;
    std::vector<TerminalConfig> terminal_;  // parallel to users_

    // Case-folded name -> position, one per list. A caller may rename an entry through
    // the pointer a non-const find hands out, so such a find marks the indexes as possibly
    // stale; a miss or a mismatched hit then rebuilds them before giving up.
    using NameIndex = std::unordered_map<WString, std::size_t>;
    mutable NameIndex userIndex_;
    mutable NameIndex globalIndex_;
    mutable NameIndex localIndex_;
    mutable bool userIndexDirty_ = false;
    mutable bool globalIndexDirty_ = false;
    mutable bool localIndexDirty_ = false;
    std::uint32_t nextLocalRid_ = 0x10000 + 1000;  // apart from the accounts' identifiers

    template <typename Item>
    static std::optional<std::size_t> lookup(const std::vector<Item>& items, NameIndex& index,
                                             bool& dirty, const WString& name);
    template <typename Item>
    static void rebuild(const std::vector<Item>& items, NameIndex& index);
    void removeMemberEverywhere(const WString& name, std::uint32_t rid);
};

}  // namespace host
