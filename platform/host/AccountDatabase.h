#pragma once
// The account database of one server. The entry points (paging, levels, statuses, buffers)
// live in platform/win and reach accounts only through this interface, whichever store
// stands behind it: in memory, a directory, or the local computer's own accounts. Names
// are UTF-16, as on the real system.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using WString = std::u16string;

// Account and server names compare without regard to the case of a to z only; other letters
// (full-width, accented) must match exactly, as on the real system.
WString UpperAscii(WString text);
bool SameName(const WString& a, const WString& b);
// For messages and the call log.
std::string ToUtf8(const WString& text);
// One code point, already joined from its surrogates, as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Strict UTF-8: overlong forms, surrogates and code points above U+10FFFF are refused, so
// that outside text cannot smuggle in a name the real system would never hold. False gives
// the offset of the first bad byte.
bool DecodeUtf8(std::string_view text, WString& out, std::size_t& badOffset);
// The same check without the decoded text.
bool CheckUtf8(std::string_view text, std::size_t& badOffset);
// Asks the system to back a large buffer that is about to be filled with large pages, which
// saves most of the faults of touching it for the first time; small buffers are left alone.
void AdviseLargePages(void* data, std::size_t bytes);
// UTF-8 from outside (a directory); a byte that starts no valid sequence becomes U+FFFD.
WString FromUtf8(std::string_view text);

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
    std::vector<WString> members;  // account names, in server order (stores keep them)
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

// What a look-up by name or by SID gives, in one question to the store.
struct Account {
    WString domain;  // the database's domain name, or BUILTIN for a built-in group
    WString name;    // as the store spells it
    Sid sid;
    SidUse use = SidUse::User;
};

// The built-in groups that live under S-1-5-32 on every computer: their relative identifier.
std::optional<std::uint32_t> BuiltinRid(const WString& groupName);
Sid BuiltinDomainSid();
Sid ChildSid(Sid parent, std::uint32_t rid);

// A store that lives elsewhere could not answer (its server unreachable, a logon refused, no
// Kerberos ticket): the Windows status the entry point reports instead.
class StoreError : public std::runtime_error {
  public:
    StoreError(std::uint32_t status, const std::string& what) : std::runtime_error(what), status_(status) {}
    std::uint32_t status() const { return status_; }

  private:
    std::uint32_t status_;
};

// A press of a button or one export reads each source once. The program begins a snapshot
// at the start of each action of its user; a store that reads a server answers from what it
// read within the current snapshot and reads again only in the next one. No clock decides.
// Snapshot numbers start at 1.
void BeginSnapshot();
std::uint64_t CurrentSnapshot();
// When the current snapshot began: a store that lives elsewhere counts the deadline of the
// whole action from here. The first snapshot (the export without a window) began when the
// program started.
std::chrono::steady_clock::time_point SnapshotStart();

// The store of one server. Every question is answered by one operation, so a store that
// lives elsewhere (a directory read over the network) never scans every account. Look-ups
// by name ignore the letter case of a to z, as the real system does for account names.
// Groups are listed without their members; members are read on demand.
class AccountDatabase {
  public:
    virtual ~AccountDatabase() = default;

    virtual WString domainName() const = 0;  // NetBIOS name of the domain (or the computer)
    virtual Sid domainSid() const = 0;
    // A read-only store refuses every write; the entry points answer ERROR_ACCESS_DENIED.
    virtual bool readOnly() const { return false; }

    // Stores that live elsewhere log on to their server with the credentials of an IPC$
    // connection and drop them again. Null: the host checks the credentials itself;
    // otherwise 0 or the Windows status of the refusal.
    virtual std::optional<std::uint32_t> logOn(const WString& user, const WString& password)
    {
        (void)user;
        (void)password;
        return std::nullopt;
    }
    virtual void logOff() {}

    // Users in server order, by position, so that paging costs only the page it delivers.
    // beginUserListing() starts an enumeration from its first page (a store that lives
    // elsewhere reads the list once per snapshot); userCount() and userAt() read that
    // listing, and a pointer stays valid until the next call into the store.
    virtual void beginUserListing() const {}
    virtual std::size_t userCount() const = 0;
    virtual const User* userAt(std::size_t index) const = 0;
    virtual std::optional<User> user(const WString& name) const = 0;
    // The same record lent instead of copied (a user's information is read once per row):
    // null for no such user; the record stays valid until the next call into the store.
    virtual const User* lendUser(const WString& name) const
    {
        lent_ = user(name);
        return lent_ ? &*lent_ : nullptr;
    }

    virtual std::vector<GlobalGroup> globalGroups() const = 0;  // server order, no members
    virtual std::optional<GlobalGroup> globalGroup(const WString& name) const = 0;  // no members
    // Null: no such group. Member lists are lent, not copied: the list stays valid until the
    // next call into the store, so the pages of one enumeration cost only what they deliver.
    virtual const std::vector<WString>* globalGroupMembers(const WString& group) const = 0;

    virtual std::vector<LocalGroup> localGroups() const = 0;  // server order, no members
    virtual std::optional<LocalGroup> localGroup(const WString& name) const = 0;  // no members
    virtual const std::vector<LocalGroupMember>* localGroupMembers(const WString& group) const = 0;

    // A user, global group or local group of this database.
    virtual std::optional<Account> findName(const WString& name) const = 0;
    virtual std::optional<Account> findSid(const Sid& sid) const = 0;
    // The global groups that list the user, in server order; null: no such user.
    virtual std::optional<std::vector<WString>> groupsOfUser(const WString& user) const = 0;
    // The local groups that hold any of these SIDs as a member, in server order.
    virtual std::vector<WString> localGroupsOf(const std::vector<Sid>& sids) const = 0;

    // Null: no such user.
    virtual std::optional<TerminalConfig> terminalConfig(const WString& userName) const = 0;

    // Writes. Each answers false when the account it names does not exist (adds: when the
    // name is taken); a read-only store answers false to all and changes nothing.
    virtual bool addUser(const User& user) = 0;
    virtual bool updateUser(const WString& name, const User& user) = 0;
    // Also takes the account out of this database's groups, as the real system does.
    virtual bool deleteUser(const WString& name) = 0;
    virtual bool addGlobalGroup(const GlobalGroup& group) = 0;
    virtual bool setGlobalGroupComment(const WString& name, const WString& comment) = 0;
    virtual bool setGlobalGroupMembers(const WString& name, std::vector<WString> members) = 0;
    virtual bool deleteGlobalGroup(const WString& name) = 0;
    virtual bool addLocalGroup(const LocalGroup& group) = 0;
    virtual bool setLocalGroupComment(const WString& name, const WString& comment) = 0;
    virtual bool setLocalGroupMembers(const WString& name, std::vector<LocalGroupMember> members) = 0;
    virtual bool deleteLocalGroup(const WString& name) = 0;
    virtual bool setTerminalConfig(const WString& userName, const TerminalConfig& config) = 0;
    // The relative identifier the next account made here gets.
    virtual std::uint32_t nextRid() const = 0;

  private:
    mutable std::optional<User> lent_;  // what lendUser lends, where the store keeps no record
};

}  // namespace host
