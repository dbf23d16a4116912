// Writes a host description of the domain BIG for the program benchmark: a member
// workstation WS01 whose controller BIGDC holds the given number of users and of global
// groups (every hundredth account disabled, the last group holding every user), and two
// local groups. Usage: bench_make_host PATH [USERS] [GROUPS]

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Numbered(const char* prefix, int n) {
    std::string digits = std::to_string(n);
    return prefix + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s PATH [USERS] [GROUPS]\n", argv[0]);
        return 2;
    }
    const int users = argc > 2 ? std::stoi(argv[2]) : 20000;
    const int groups = argc > 3 ? std::stoi(argv[3]) : 300;
    using nlohmann::json;

    json userList = json::array();
    for (int i = 0; i < users; ++i) {
        json u = {{"name", Numbered("user", i)},
                  {"fullName", "利用者 " + Numbered("", i)},
                  {"comment", "営業部 第" + Numbered("", i % 50) + "課"},
                  {"userId", 2000 + i}};
        if (i % 100 == 99)
            u["flags"] = "0x0203"; // disabled
        userList.push_back(std::move(u));
    }
    // Group RIDs follow the users' (from 2000): 100000 on, or after the last user's.
    const int firstGroupId = std::max(100000, 2000 + users);
    json globalGroups = json::array();
    for (int g = 0; g < groups; ++g) {
        const bool all = g == groups - 1;
        json members = json::array();
        const int count = all ? users : std::min(20, users);
        for (int m = 0; m < count; ++m)
            members.push_back(Numbered("user", all ? m : (g * 37 + m) % users));
        globalGroups.push_back(
            {{"name", all ? std::string("Everyone Group") : Numbered("group", g)},
             {"comment", "部署 " + Numbered("", g)},
             {"groupId", firstGroupId + g},
             {"members", std::move(members)}});
    }
    json localGroups = json::array();
    for (int l = 0; l < 2; ++l) {
        json members = json::array();
        for (int m = 0; m < std::min(5, groups); ++m)
            members.push_back("BIG\\" +
                              globalGroups[static_cast<std::size_t>(m)]["name"].get<std::string>());
        localGroups.push_back(
            {{"name", Numbered("local", l)}, {"comment", "ローカル"}, {"members", members}});
    }
    json description = {{"machine",
                         {{"computerName", "WS01"},
                          {"domainMember", true},
                          {"domainName", "BIG"},
                          {"dcName", "BIGDC"}}},
                        {"servers",
                         {{{"name", "BIGDC"},
                           {"domain", "BIG"},
                           {"domainSid", "S-1-5-21-1-2-3"},
                           {"users", std::move(userList)},
                           {"globalGroups", std::move(globalGroups)},
                           {"localGroups", std::move(localGroups)}},
                          {{"name", "WS01"}, {"domainSid", "S-1-5-21-9-9-9"}}}}};

    std::ofstream out(argv[1], std::ios::binary);
    out << description.dump(1) << '\n';
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
