#pragma once
// The local computer's accounts, read through NSS as the system's own tools read them: one
// pass over the users, one over the groups and one over shadow. Read-only.

#include <cstdint>
#include <string>
#include <vector>

namespace host::nss {

// Normal users are those of the range in /etc/login.defs (UID_MIN, UID_MAX), plus root.
struct UidRange {
    std::uint32_t min = 1000;
    std::uint32_t max = 60000;
};
// The defaults stand where the file or a key is missing or unreadable.
UidRange ReadUidRange(const std::string& loginDefsPath = "/etc/login.defs");

// Unix users and groups as SIDs: S-1-22-1-uid and S-1-22-2-gid.
constexpr std::uint8_t kUnixSidAuthority = 22;
constexpr std::uint32_t kUnixUserDomain = 1;
constexpr std::uint32_t kUnixGroupDomain = 2;
std::string UserSidText(std::uint32_t uid);
std::string GroupSidText(std::uint32_t gid);

// Names are UTF-16 decoded from the locale's character set; rawName keeps the bytes NSS gave.
// exactName is false when the bytes were not valid in that character set (see LocaleText.h).
struct LocalUser {
    std::u16string name;
    std::string rawName;
    bool exactName = true;
    std::u16string fullName;  // first GECOS field
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;  // primary group
    bool normal = false;    // in the UID range, or root
    bool disabled = false;  // shadow entry locked or expired (see IsLocked in the source)
};

struct LocalGroupMember {
    std::u16string name;
    std::string rawName;
    bool exactName = true;
    bool known = false;     // a user of that name exists; uid is valid only then
    std::uint32_t uid = 0;
};

struct LocalGroup {
    std::u16string name;
    std::string rawName;
    bool exactName = true;
    std::uint32_t gid = 0;
    // Listed members in listed order, then the users whose primary group it is, each once.
    std::vector<LocalGroupMember> members;
};

struct LocalAccounts {
    std::vector<LocalUser> users;  // every user NSS lists, in its order; see `normal`
    std::vector<LocalGroup> groups;
    // False when shadow could not be read (not root): nobody is then marked disabled.
    bool shadowRead = false;
};

struct ReadOptions {
    std::string charset;  // empty: the current locale's
    std::string loginDefsPath = "/etc/login.defs";
    // Today in days since 1970-01-01, for account expiry; negative: the current date.
    std::int64_t today = -1;
};

// Throws std::runtime_error when NSS reports an error other than the end of a list, or the
// character set is unknown.
LocalAccounts ReadLocalAccounts(const ReadOptions& options = {});
// The same in two steps, for a reader that may never need the groups: the users (passwd and
// shadow) with no groups, then the groups, whose members are matched against those users.
LocalAccounts ReadLocalUsers(const ReadOptions& options = {});
std::vector<LocalGroup> ReadLocalGroups(const std::vector<LocalUser>& users,
                                        const ReadOptions& options = {});

// The host name's first label, upper-cased and cut to the 15 characters a NetBIOS-like
// computer name holds.
std::u16string LocalComputerName(const std::string& charset = {});

} // namespace host::nss
