// Writes the account files of a Linux computer with many local users, for the benchmark of
// this computer's accounts read through NSS (scripts/bench-local.sh mounts them over /etc):
// passwd, group, shadow and a login.defs whose UID range holds every generated user.
// Users user000000 ... have UIDs from 100000 and full names in Japanese; each has a personal
// group of its own name and ID, as useradd makes by default, and belongs to two of the
// team groups; the group "staff" lists every user. Every hundredth account is locked.
// Usage: bench_make_local_accounts DIR USERS

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Above nobody (65534), so that the generated users are the only ones in the range.
constexpr int kFirstUid = 100000;
constexpr int kTeams = 300;
constexpr int kTeamGid = 9000000;
constexpr int kStaffGid = 50;

std::string Numbered(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%06d", prefix, n);
    return text;
}

class File {
  public:
    explicit File(const std::filesystem::path& path) : f_(std::fopen(path.c_str(), "w")) {
        if (!f_)
            throw std::runtime_error("cannot write " + path.string());
    }
    ~File() { std::fclose(f_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return f_; }

  private:
    std::FILE* f_;
};

void WritePasswd(const std::filesystem::path& dir, int users) {
    File f(dir / "passwd");
    std::fputs("root:x:0:0:root:/root:/bin/bash\n"
               "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
               "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
               f.get());
    for (int i = 0; i < users; ++i) {
        const std::string name = Numbered("user", i);
        std::fprintf(f.get(), "%s:x:%d:%d:利用者 %06d,,,:/home/%s:/bin/bash\n", name.c_str(),
                     kFirstUid + i, kFirstUid + i, i, name.c_str());
    }
}

void WriteShadow(const std::filesystem::path& dir, int users) {
    File f(dir / "shadow");
    std::fputs("root:*:20000:0:99999:7:::\ndaemon:*:20000:0:99999:7:::\n"
               "nobody:*:20000:0:99999:7:::\n",
               f.get());
    for (int i = 0; i < users; ++i) {
        const char* password = i % 100 == 99 ? "!$y$j9T$locked" : "$y$j9T$hash";
        std::fprintf(f.get(), "%s:%s:20000:0:99999:7:::\n", Numbered("user", i).c_str(), password);
    }
}

void WriteGroup(const std::filesystem::path& dir, int users) {
    File f(dir / "group");
    std::fputs("root:x:0:\ndaemon:x:1:\nnogroup:x:65534:\n", f.get());
    std::fprintf(f.get(), "staff:x:%d:", kStaffGid);
    for (int i = 0; i < users; ++i)
        std::fprintf(f.get(), "%s%s", i ? "," : "", Numbered("user", i).c_str());
    std::fputc('\n', f.get());
    for (int i = 0; i < users; ++i)
        std::fprintf(f.get(), "%s:x:%d:\n", Numbered("user", i).c_str(), kFirstUid + i);
    // User i belongs to teams i % kTeams and (i / kTeams) % kTeams.
    std::vector<std::string> members(kTeams);
    for (int i = 0; i < users; ++i) {
        const std::string name = Numbered("user", i);
        for (const int team : {i % kTeams, (i / kTeams) % kTeams}) {
            std::string& list = members[static_cast<std::size_t>(team)];
            if (list.empty() || list.compare(list.size() - name.size(), name.size(), name) != 0)
                list += (list.empty() ? "" : ",") + name;
        }
    }
    for (int t = 0; t < kTeams; ++t)
        std::fprintf(f.get(), "%s:x:%d:%s\n", Numbered("team", t).c_str(), kTeamGid + t,
                     members[static_cast<std::size_t>(t)].c_str());
}

void WriteLoginDefs(const std::filesystem::path& dir, int users) {
    File f(dir / "login.defs");
    std::fprintf(f.get(), "UID_MIN %d\nUID_MAX %d\n", kFirstUid, kFirstUid + users + 1000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR USERS\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const int users = std::stoi(argv[2]);
        std::filesystem::create_directories(dir);
        WritePasswd(dir, users);
        WriteShadow(dir, users);
        WriteGroup(dir, users);
        WriteLoginDefs(dir, users);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
