// The program's headless exports against a real domain controller, each beside the plainest
// way to read the same data with ldapsearch, from the same server with the same Kerberos ticket:
//   - the user list (--user-list) beside one search of the normal users with the attributes
//     the store reads;
//   - the matrix of 298 groups (--matrix with 298 --group) beside that search plus one search
//     of the security groups with their members;
//   - the same matrix with --effective beside the direct one.
// Every command is a child process; its wall time and its CPU time (user + system, from
// wait4) are taken, after one untimed pass of every command that warms the controller's caches.
// Program and anchor alternate their order from round to round. Run inside
// the controller's namespace by scripts/bench-directory.sh; prints each round and the medians,
// and with --summary writes the medians as "key value" lines.
// Usage: bench_directory --program PATH [--rounds N] [--work DIR] [--summary FILE]

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double wall = 0; // seconds
    double cpu = 0;  // user + system seconds of the child
    long maxRssKiB = 0;

    Cost& operator+=(const Cost& other) {
        wall += other.wall;
        cpu += other.cpu;
        maxRssKiB = std::max(maxRssKiB, other.maxRssKiB);
        return *this;
    }
};

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv with its standard output in `output` (standard error stays ours) and returns what
// it cost; a failed command ends the benchmark.
Cost Run(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4: " + std::string(std::strerror(errno)));
    }
    Cost cost;
    cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
    cost.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    cost.maxRssKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
    return cost;
}

std::size_t Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t lines = 0;
    std::string line;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// The number of first-level entries ("dn: " lines) of an LDIF file.
std::size_t Entries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t entries = 0;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("dn: ", 0) == 0 || line.rfind("dn:: ", 0) == 0)
            ++entries;
    return entries;
}

// How often `bytes` occurs in a file (a cell "○" in code page 932 is 81 9B after a comma;
// a comma is never the second byte of a character there).
std::size_t Occurrences(const std::string& path, const std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (auto at = text.find(bytes); at != std::string::npos;
         at = text.find(bytes, at + bytes.size()))
        ++count;
    return count;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The attributes the directory store asks for with each user.
const char* const kUserAttributes[] = {
    "sAMAccountName", "displayName", "description", "comment",          "homeDirectory",
    "homeDrive",      "scriptPath",  "profilePath", "userWorkstations", "userAccountControl",
    "pwdLastSet",     "lastLogon",   "lastLogoff",  "accountExpires",   "badPwdCount",
    "logonCount",     "countryCode", "codePage",    "objectSid",        "primaryGroupID",
    "logonHours",     "adminCount",
};

// The 298 columns: every generated user's primary group and the group that lists them all
// (20,000 or more members each); the built-in groups that hold groups (Users holds Domain
// Users, Administrators Domain Admins), the fixture's own groups and built-in groups with
// members, some of them nested, so that the effective matrix has indirect members to find; then
// generated groups up to 298 (fewer on a smaller domain such as the test domain of a smoke run).
std::vector<std::string> MatrixGroups(const nlohmann::json& domain) {
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        if (names.size() < 298 && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const char* name : {"Domain Users", "Users", "Administrators"})
        add(name);
    add(domain["generatedUsers"]["memberOf"].get<std::string>());
    for (const auto& group : domain["groups"])
        add(group["name"].get<std::string>());
    for (const auto& [builtin, members] : domain["builtinMembers"].items())
        add(builtin);
    const auto& generated = domain["generatedGroups"];
    const std::string prefix = generated["prefix"];
    const int digits = generated["digits"];
    for (int i = 1; i <= generated["count"].get<int>(); ++i) {
        std::string number = std::to_string(i);
        add(prefix +
            std::string(static_cast<std::size_t>(std::max(0, digits - int(number.size()))), '0') +
            number);
    }
    return names;
}

struct Series {
    std::vector<double> wall, cpu;
    long maxRssKiB = 0;
    void Add(const Cost& c) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
        maxRssKiB = std::max(maxRssKiB, c.maxRssKiB);
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string uri = Variable("UGL_DC_URI"), base = Variable("UGL_DC_BASE_DN"),
                      fixture = Variable("UGL_TEST_DOMAIN");
    if (uri.empty() || base.empty() || fixture.empty()) {
        std::fprintf(stderr, "run through scripts/bench-directory.sh (UGL_DC_URI is not set)\n");
        return 2;
    }
    std::string program, work = "/tmp", summary;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--program")
            program = value;
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--work")
            work = value;
        else if (option == "--summary")
            summary = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (program.empty() || argc % 2 == 0) {
        std::fprintf(
            stderr,
            "usage: bench_directory --program PATH [--rounds N] [--work DIR] [--summary FILE]\n");
        return 2;
    }

    try {
        const nlohmann::json domain = nlohmann::json::parse(std::ifstream(fixture));
        const std::string host = work + "/bench-host.json";
        std::ofstream(host) << nlohmann::json{{"machine",
                                               {{"computerName", "WS01"},
                                                {"domainName", domain["netbiosName"]},
                                                {"dcName", "DC1"}}},
                                              {"servers",
                                               {{{"name", "DC1"}, {"directory", {{"uri", uri}}}},
                                                {{"name", "WS01"},
                                                 {"domainSid", "S-1-5-21-7-8-9"}}}}}
                                   .dump(2);

        const std::vector<std::string> ldapsearch = {"ldapsearch", "-LLL",   "-N", "-Q",
                                                     "-Y",         "GSSAPI", "-o", "ldif-wrap=no",
                                                     "-H",         uri,      "-b", base};
        auto userSearch = ldapsearch;
        userSearch.push_back("(sAMAccountType=805306368)");
        userSearch.insert(userSearch.end(), std::begin(kUserAttributes), std::end(kUserAttributes));
        auto groupSearch = ldapsearch;
        for (const char* a : {"(|(sAMAccountType=268435456)(sAMAccountType=536870912))",
                              "sAMAccountName", "objectSid", "groupType", "description", "member"})
            groupSearch.push_back(a);

        const std::string userList = work + "/users.txt", matrix = work + "/matrix.csv",
                          effective = work + "/effective.csv", anchorUsers = work + "/users.ldif",
                          anchorGroups = work + "/groups.ldif", devNull = "/dev/null";
        const std::vector<std::string> userExport = {program, host, "--user-list", userList};
        std::vector<std::string> matrixExport = {program, host, "--matrix", matrix};
        const auto columns = MatrixGroups(domain);
        for (const auto& name : columns) {
            matrixExport.push_back("--group");
            matrixExport.push_back(name);
        }
        auto effectiveExport = matrixExport;
        effectiveExport[3] = effective;
        effectiveExport.push_back("--effective");

        std::map<std::string, Series> series;
        const auto users = [&] { series["users.ldapsearch"].Add(Run(userSearch, anchorUsers)); };
        const auto both = [&] {
            Cost c = Run(userSearch, anchorUsers);
            c += Run(groupSearch, anchorGroups);
            series["matrix.ldapsearch"].Add(c);
        };
        const auto userProgram = [&] { series["users.program"].Add(Run(userExport, devNull)); };
        const auto matrixProgram = [&] {
            series["matrix.program"].Add(Run(matrixExport, devNull));
        };
        const auto effectiveProgram = [&] {
            series["effective.program"].Add(Run(effectiveExport, devNull));
        };

        std::printf("%zu users and %zu matrix columns in the fixture\n",
                    domain["users"].size() + domain["generatedUsers"]["count"].get<std::size_t>(),
                    columns.size());
        // A controller that has just loaded its data answers its first searches from cold
        // caches, two to three times slower than later ones; one untimed pass of every command
        // warms them for program and anchor alike.
        const auto warmStart = Clock::now();
        Run(userSearch, anchorUsers);
        Run(groupSearch, anchorGroups);
        Run(userExport, devNull);
        Run(matrixExport, devNull);
        Run(effectiveExport, devNull);
        std::printf("untimed warm-up pass: %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - warmStart).count());
        std::printf("%-6s %-28s %-28s %-28s %-28s %-28s\n", "round", "user list: ldapsearch",
                    "program", "matrix: ldapsearch u+g", "program (direct)", "program (effective)");
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                users(), userProgram();
                both(), matrixProgram(), effectiveProgram();
            } else {
                userProgram(), users();
                effectiveProgram(), matrixProgram(), both();
            }
            std::printf("%-6d", round + 1);
            for (const char* key : {"users.ldapsearch", "users.program", "matrix.ldapsearch",
                                    "matrix.program", "effective.program"}) {
                const auto& s = series[key];
                std::printf(" %6.2f s wall %6.2f s CPU     ", s.wall.back(), s.cpu.back());
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf(
            "user list %zu lines (ldapsearch %zu users); matrix %zu lines, effective %zu lines "
            "with %zu indirect marks, ldapsearch %zu groups\n",
            Lines(userList), Entries(anchorUsers), Lines(matrix), Lines(effective),
            Occurrences(effective, ",\x81\x9b"), Entries(anchorGroups));

        std::map<std::string, double> medians;
        for (const auto& [key, s] : series) {
            medians[key + ".wall"] = Median(s.wall);
            medians[key + ".cpu"] = Median(s.cpu);
            medians[key + ".maxrss_mib"] = static_cast<double>(s.maxRssKiB) / 1024;
        }
        std::printf("\nmedians of %d rounds (wall / client CPU, s; ratio wall / ratio CPU):\n",
                    rounds);
        const auto line = [&](const char* what, const std::string& programKey,
                              const std::string& anchorKey, double target) {
            const double pw = medians[programKey + ".wall"], pc = medians[programKey + ".cpu"],
                         aw = medians[anchorKey + ".wall"], ac = medians[anchorKey + ".cpu"];
            // Each round's pair ran back to back against the same server state.
            std::vector<double> perRound;
            const auto &p = series[programKey].wall, &a = series[anchorKey].wall;
            for (std::size_t i = 0; i < p.size() && i < a.size(); ++i)
                perRound.push_back(p[i] / a[i]);
            const double roundRatio = Median(perRound);
            medians[programKey + ".round_ratio"] = roundRatio;
            std::printf("  %-34s program %6.2f / %6.2f  anchor %6.2f / %6.2f  ratio %5.2f / %5.2f  "
                        "(target %.1f: %s)  per-round wall ratio median %.2f (%.2f-%.2f)  "
                        "peak %.0f MiB\n",
                        what, pw, pc, aw, ac, pw / aw, pc / ac, target,
                        pw / aw <= target ? "met" : "missed", roundRatio,
                        *std::min_element(perRound.begin(), perRound.end()),
                        *std::max_element(perRound.begin(), perRound.end()),
                        medians[programKey + ".maxrss_mib"]);
        };
        line("user list vs ldapsearch users", "users.program", "users.ldapsearch", 1.5);
        line("matrix vs ldapsearch users+groups", "matrix.program", "matrix.ldapsearch", 2.0);
        line("effective vs direct matrix", "effective.program", "matrix.program", 1.5);
        if (!summary.empty()) {
            std::ofstream out(summary);
            for (const auto& [key, value] : medians)
                out << key << ' ' << value << '\n';
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_directory: %s\n", e.what());
        return 1;
    }
    return 0;
}
