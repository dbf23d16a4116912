/*
 * Builds an in-memory host: BIGDC's database holds numbered users, global groups and local groups,
 * and WS01 gets an empty database with its own SID.
 */
#include "BenchHosts.h"

#include "platform/host/memory/MemoryAccountDatabase.h"

#include <string>

namespace {

host::WString Wide(const std::string& ascii) { return host::WString(ascii.begin(), ascii.end()); }

// Pads to five digits: ("user", 7) gives "user00007"; longer numbers are kept whole, so 123456
// gives "user123456".
host::WString Numbered(const char* prefix, int n)
{
    std::string digits = std::to_string(n);
    return Wide(prefix + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits);
}

}  // namespace

std::unique_ptr<host::Host> MakeLargeHost(const LargeHostShape& shape)
{
    auto h = std::make_unique<host::Host>();
    h->machine.computerName = u"WS01";
    h->machine.domainName = u"BIG";
    h->machine.dcName = u"BIGDC";
    h->addStandardLibraries();
    const host::Sid domainSid{1, {0, 0, 0, 0, 0, 5}, {21, 1, 2, 3}};
    auto db = std::make_unique<host::MemoryAccountDatabase>(u"BIG", domainSid);
    for (int i = 0; i < shape.users; ++i) {
        host::User u;
        u.name = Numbered("user", i);
        u.fullName = u"利用者 " + Numbered("", i);
        u.comment = u"営業部 第" + Numbered("", i % 50) + u"課";
        u.userId = 2000 + static_cast<std::uint32_t>(i);
        // Sets the flag on users 99, 199, 299 and so on.
        if (i % 100 == 99) u.flags |= 0x0002;  // a disabled account now and then
        db->addUser(u);
    }
    for (int g = 0; g < shape.globalGroups; ++g) {
        host::GlobalGroup group;
        bool all = shape.oneGroupHoldsAll && g == shape.globalGroups - 1;
        group.name = all ? host::WString(u"Everyone Group") : Numbered("group", g);
        group.comment = u"部署 " + Numbered("", g);
        group.groupId = 100000 + static_cast<std::uint32_t>(g);
        // Ordinary groups draw users (g*37+m) % users: with 1000 users, group 1 starts at
        // user00037 and wraps past the end.
        int members = all ? shape.users : std::min(shape.membersPerGroup, shape.users);
        for (int m = 0; m < members; ++m) group.members.push_back(Numbered("user", (g * 37 + m) % shape.users));
        // The rotated list is replaced by every user in order.
        if (all) {
            group.members.clear();
            for (int m = 0; m < shape.users; ++m) group.members.push_back(Numbered("user", m));
        }
        db->addGlobalGroup(group);
    }
    for (int l = 0; l < shape.localGroups; ++l) {
        host::LocalGroup group;
        group.name = Numbered("local", l);
        group.comment = u"ローカル";
        for (int m = 0; m < std::min(5, shape.globalGroups); ++m) {
            host::Sid sid = domainSid;
            // Each SID ends in the same id, 100000+m, that the m-th global group was given.
            sid.subAuthorities.push_back(100000 + static_cast<std::uint32_t>(m));
            group.members.push_back({sid, host::SidUse::Group, u"BIG\\" + db->globalGroupNames()[m]});
        }
        db->addLocalGroup(group);
    }
    h->addServer(u"BIGDC", std::move(db));
    h->addServer(u"WS01", std::make_unique<host::MemoryAccountDatabase>(
                              u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 9, 9, 9}}));
    return h;
}
