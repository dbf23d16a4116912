#include "platform/host/nss/NssAccounts.h"

#include "platform/host/nss/LocaleText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace host::nss {

namespace {

// Runs one NSS enumeration (set, get_r until the end, end) with a buffer that grows when an
// entry does not fit. The end routine runs on every path.
template <typename Entry, typename Get, typename Visit>
void Enumerate(void (*set)(), void (*end)(), Get get, const char* what, Visit visit) {
    struct Closer {
        void (*end)();
        ~Closer() { end(); }
    } closer{end};
    set();
    std::vector<char> buffer(4096);
    for (;;) {
        Entry entry{};
        Entry* result = nullptr;
        int rc = get(&entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == ENOENT || (rc == 0 && !result))
            return;
        if (rc != 0) {
            throw std::runtime_error(std::string("reading the local ") + what +
                                     " through NSS failed: " + std::strerror(rc));
        }
        visit(*result);
    }
}

struct ShadowState {
    bool locked = false;
    long expire = -1;
};

// A field that starts with '!' is locked (shadow(5)): usermod -L, passwd -l, and the lone '!'
// or "!!" of an account whose password was never set. A lone '*' only says there is no
// password to log on with; the account itself is not locked.
bool IsLocked(const char* password) {
    return password && password[0] == '!';
}

struct ShadowEntry {
    std::string name;
    ShadowState state;
};

// In file order. Empty when shadow cannot be read.
std::vector<ShadowEntry> ReadShadow() {
    std::vector<ShadowEntry> entries;
    // Without root the files source cannot open /etc/shadow: nothing is known then, and
    // nobody is marked disabled.
    try {
        Enumerate<spwd>(setspent, endspent, getspent_r, "shadow entries", [&](const spwd& sp) {
            entries.push_back({sp.sp_namp, ShadowState{IsLocked(sp.sp_pwdp), sp.sp_expire}});
        });
    } catch (const std::runtime_error&) {
        entries.clear();
    }
    return entries;
}

// Shadow entries by user name. passwd and shadow usually list the same names in the same
// order, so the entry after the last one found is tried before the index by name, which is
// built only for a name out of step.
class ShadowStates {
  public:
    explicit ShadowStates(std::vector<ShadowEntry> entries) : entries_(std::move(entries)) {}

    const ShadowState* find(const std::string& name) {
        if (next_ < entries_.size() && entries_[next_].name == name)
            return &entries_[next_++].state;
        if (byName_.empty())
            for (const ShadowEntry& entry : entries_)
                byName_.emplace(entry.name, &entry.state); // the first of a name counts
        const auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }

  private:
    std::vector<ShadowEntry> entries_;
    std::size_t next_ = 0;
    std::unordered_map<std::string_view, const ShadowState*> byName_;
};

std::u16string FirstGecosField(const NameDecoder& decode, const char* gecos) {
    if (!gecos)
        return {};
    std::string_view text(gecos);
    return decode(text.substr(0, text.find(',')));
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

UidRange ReadUidRange(const std::string& loginDefsPath) {
    UidRange range;
    std::ifstream in(loginDefsPath);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        std::uint32_t* target = key == "UID_MIN"   ? &range.min
                                : key == "UID_MAX" ? &range.max
                                                   : nullptr;
        if (!target || value.empty())
            continue;
        try {
            std::size_t used = 0;
            unsigned long number = std::stoul(value, &used, 0);
            if (used == value.size() && number <= 0xFFFFFFFFul)
                *target = static_cast<std::uint32_t>(number);
        } catch (const std::exception&) {
            // A value login(1) itself would not accept leaves the default.
        }
    }
    return range;
}

std::string UserSidText(std::uint32_t uid) {
    return "S-1-22-1-" + std::to_string(uid);
}
std::string GroupSidText(std::uint32_t gid) {
    return "S-1-22-2-" + std::to_string(gid);
}

LocalAccounts ReadLocalUsers(const ReadOptions& options) {
    NameDecoder decode(options.charset.empty() ? CurrentCharset() : options.charset);
    const UidRange range = ReadUidRange(options.loginDefsPath);
    const std::int64_t today = options.today >= 0 ? options.today : std::time(nullptr) / 86400;

    LocalAccounts accounts;
    std::unordered_set<std::string> names;
    Enumerate<passwd>(setpwent, endpwent, getpwent_r, "users", [&](const passwd& pw) {
        // A name that two sources both list is the first source's.
        if (!names.emplace(pw.pw_name).second)
            return;
        LocalUser user;
        user.rawName = pw.pw_name;
        user.name = decode(user.rawName);
        user.exactName = IsExactText(user.name);
        user.fullName = FirstGecosField(decode, pw.pw_gecos);
        user.uid = pw.pw_uid;
        user.gid = pw.pw_gid;
        user.normal = pw.pw_uid == 0 || (pw.pw_uid >= range.min && pw.pw_uid <= range.max);
        accounts.users.push_back(std::move(user));
    });

    std::vector<ShadowEntry> shadowEntries = ReadShadow();
    accounts.shadowRead = !shadowEntries.empty();
    ShadowStates shadow(std::move(shadowEntries));
    for (LocalUser& user : accounts.users) {
        const ShadowState* state = shadow.find(user.rawName);
        if (!state)
            continue;
        // An expiry day of 0 means "never" to the shadow tools, as does an empty field.
        bool expired = state->expire > 0 && today >= state->expire;
        user.disabled = state->locked || expired;
    }
    return accounts;
}

std::vector<LocalGroup> ReadLocalGroups(const std::vector<LocalUser>& users,
                                        const ReadOptions& options) {
    NameDecoder decode(options.charset.empty() ? CurrentCharset() : options.charset);
    std::unordered_map<std::string_view, std::size_t> userIndex;
    userIndex.reserve(users.size());
    for (std::size_t i = 0; i < users.size(); ++i)
        userIndex.emplace(users[i].rawName, i);

    // A member that is a user takes the user's decoded name rather than decoding it again.
    auto userMember = [&](std::size_t index) {
        const LocalUser& user = users[index];
        LocalGroupMember m;
        m.rawName = user.rawName;
        m.name = user.name;
        m.exactName = user.exactName;
        m.known = true;
        m.uid = user.uid;
        return m;
    };
    auto unknownMember = [&](std::string_view rawName) {
        LocalGroupMember m;
        m.rawName = rawName;
        m.name = decode(rawName);
        m.exactName = IsExactText(m.name);
        return m;
    };
    // Users in passwd order by their primary group.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> usersByPrimaryGroup;
    for (std::size_t i = 0; i < users.size(); ++i) {
        usersByPrimaryGroup[users[i].gid].push_back(i);
    }
    // A user is listed in the current group when its mark is the group's number: no set of
    // names per group.
    std::vector<std::size_t> listedIn(users.size(), 0);
    std::size_t groupNumber = 0;
    std::vector<LocalGroup> groups;
    std::unordered_set<std::string> seenGroups;
    Enumerate<group>(setgrent, endgrent, getgrent_r, "groups", [&](const group& gr) {
        if (!seenGroups.insert(gr.gr_name).second)
            return;
        ++groupNumber;
        LocalGroup g;
        g.rawName = gr.gr_name;
        g.name = decode(g.rawName);
        g.exactName = IsExactText(g.name);
        g.gid = gr.gr_gid;
        std::unordered_set<std::string_view> unknownListed; // views into the entry
        for (char** m = gr.gr_mem; m && *m; ++m) {
            if (auto it = userIndex.find(*m); it != userIndex.end()) {
                if (listedIn[it->second] == groupNumber)
                    continue;
                listedIn[it->second] = groupNumber;
                g.members.push_back(userMember(it->second));
            } else if (unknownListed.insert(*m).second) {
                g.members.push_back(unknownMember(*m));
            }
        }
        if (auto primary = usersByPrimaryGroup.find(g.gid); primary != usersByPrimaryGroup.end()) {
            for (std::size_t i : primary->second) {
                if (listedIn[i] == groupNumber)
                    continue;
                listedIn[i] = groupNumber;
                g.members.push_back(userMember(i));
            }
        }
        groups.push_back(std::move(g));
    });
    return groups;
}

LocalAccounts ReadLocalAccounts(const ReadOptions& options) {
    LocalAccounts accounts = ReadLocalUsers(options);
    accounts.groups = ReadLocalGroups(accounts.users, options);
    return accounts;
}

std::u16string LocalComputerName(const std::string& charset) {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        throw std::runtime_error(std::string("gethostname failed: ") + std::strerror(errno));
    }
    std::string name(buffer);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    NameDecoder decode(charset.empty() ? CurrentCharset() : charset);
    std::u16string wide = decode(name);
    if (wide.size() > 15)
        wide.resize(15);
    return wide;
}

} // namespace host::nss
