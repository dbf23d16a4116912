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
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace host::nss {

namespace {

// Runs one NSS enumeration (set, get_r until the end, end) with a buffer that grows when an
// entry does not fit. The end routine runs on every path.
template <typename Entry, typename Get, typename Visit>
void Enumerate(void (*set)(), void (*end)(), Get get, const char* what, Visit visit)
{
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
        if (rc == ENOENT || (rc == 0 && !result)) return;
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
bool IsLocked(const char* password)
{
    return password && password[0] == '!';
}

std::unordered_map<std::string, ShadowState> ReadShadow()
{
    std::unordered_map<std::string, ShadowState> states;
    // Without root the files source cannot open /etc/shadow: nothing is known then, and
    // nobody is marked disabled.
    try {
        Enumerate<spwd>(setspent, endspent, getspent_r, "shadow entries", [&](const spwd& sp) {
            states.emplace(sp.sp_namp, ShadowState{IsLocked(sp.sp_pwdp), sp.sp_expire});
        });
    } catch (const std::runtime_error&) {
        states.clear();
    }
    return states;
}

std::u16string FirstGecosField(const NameDecoder& decode, const char* gecos)
{
    if (!gecos) return {};
    std::string_view text(gecos);
    return decode(text.substr(0, text.find(',')));
}

std::string Trim(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

UidRange ReadUidRange(const std::string& loginDefsPath)
{
    UidRange range;
    std::ifstream in(loginDefsPath);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        std::uint32_t* target = key == "UID_MIN" ? &range.min : key == "UID_MAX" ? &range.max : nullptr;
        if (!target || value.empty()) continue;
        try {
            std::size_t used = 0;
            unsigned long number = std::stoul(value, &used, 0);
            if (used == value.size() && number <= 0xFFFFFFFFul) *target = static_cast<std::uint32_t>(number);
        } catch (const std::exception&) {
            // A value login(1) itself would not accept leaves the default.
        }
    }
    return range;
}

std::string UserSidText(std::uint32_t uid) { return "S-1-22-1-" + std::to_string(uid); }
std::string GroupSidText(std::uint32_t gid) { return "S-1-22-2-" + std::to_string(gid); }

LocalAccounts ReadLocalAccounts(const ReadOptions& options)
{
    NameDecoder decode(options.charset.empty() ? CurrentCharset() : options.charset);
    const UidRange range = ReadUidRange(options.loginDefsPath);
    const std::int64_t today = options.today >= 0 ? options.today : std::time(nullptr) / 86400;

    LocalAccounts accounts;
    std::unordered_map<std::string, std::size_t> userIndex;
    Enumerate<passwd>(setpwent, endpwent, getpwent_r, "users", [&](const passwd& pw) {
        // A name that two sources both list is the first source's.
        if (!userIndex.emplace(pw.pw_name, accounts.users.size()).second) return;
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

    auto shadow = ReadShadow();
    accounts.shadowRead = !shadow.empty();
    for (LocalUser& user : accounts.users) {
        auto it = shadow.find(user.rawName);
        if (it == shadow.end()) continue;
        // An expiry day of 0 means "never" to the shadow tools, as does an empty field.
        bool expired = it->second.expire > 0 && today >= it->second.expire;
        user.disabled = it->second.locked || expired;
    }

    auto member = [&](const std::string& rawName) {
        LocalGroupMember m;
        m.rawName = rawName;
        m.name = decode(rawName);
        m.exactName = IsExactText(m.name);
        if (auto it = userIndex.find(rawName); it != userIndex.end()) {
            m.known = true;
            m.uid = accounts.users[it->second].uid;
        }
        return m;
    };
    std::unordered_multimap<std::uint32_t, std::size_t> usersByPrimaryGroup;
    for (std::size_t i = 0; i < accounts.users.size(); ++i) {
        usersByPrimaryGroup.emplace(accounts.users[i].gid, i);
    }
    std::unordered_set<std::string> seenGroups;
    Enumerate<group>(setgrent, endgrent, getgrent_r, "groups", [&](const group& gr) {
        if (!seenGroups.insert(gr.gr_name).second) return;
        LocalGroup g;
        g.rawName = gr.gr_name;
        g.name = decode(g.rawName);
        g.exactName = IsExactText(g.name);
        g.gid = gr.gr_gid;
        std::unordered_set<std::string> listed;
        for (char** m = gr.gr_mem; m && *m; ++m) {
            if (listed.insert(*m).second) g.members.push_back(member(*m));
        }
        // Users in passwd order, which the multimap does not keep.
        std::vector<std::size_t> primary;
        auto [first, last] = usersByPrimaryGroup.equal_range(g.gid);
        for (auto it = first; it != last; ++it) primary.push_back(it->second);
        std::sort(primary.begin(), primary.end());
        for (std::size_t i : primary) {
            if (listed.insert(accounts.users[i].rawName).second) {
                g.members.push_back(member(accounts.users[i].rawName));
            }
        }
        accounts.groups.push_back(std::move(g));
    });
    return accounts;
}

std::u16string LocalComputerName(const std::string& charset)
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        throw std::runtime_error(std::string("gethostname failed: ") + std::strerror(errno));
    }
    std::string name(buffer);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    NameDecoder decode(charset.empty() ? CurrentCharset() : charset);
    std::u16string wide = decode(name);
    if (wide.size() > 15) wide.resize(15);
    return wide;
}

} // namespace host::nss
