/*
 * Checks that the host suits the fixtures, then gives a test a private mount namespace whose /etc
 * files are bind mounts of fixture files. Enter must come first: it refuses non-root runs, an
 * nsswitch.conf that puts another source before files, and a live nscd or sssd cache, then
 * unshares the mount namespace, makes / private and creates the temporary folder that dir_ names.
 * MountEtcFile writes a file into that folder and mounts it over /etc/<name>, recording the target
 * in mounted_. Leave undoes the mounts in reverse and removes the folder. Failures are gtest fatal
 * assertions that return from the method they occur in.
 */
#include "NamespaceFixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The databases the fixtures stand in for must be read from files first; another source
// answering first would hide the fixture.
std::string NsswitchProblem()
{
    // Reports, for each of passwd, group and shadow, a first source other than files; an empty
    // result means the fixtures will be read.
    std::ifstream in("/etc/nsswitch.conf");
    if (!in) return "cannot read /etc/nsswitch.conf";
    std::string problems;
    for (const char* database : {"passwd", "group", "shadow"}) {
        std::string line, first;
        bool found = false;
        // getline left the stream at end of file, so the flag has to be cleared before seekg can
        // rewind for the next database.
        in.clear();
        in.seekg(0);
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            // The key must be exactly "<database>:", so shadow does not match a line for another
            // database that merely starts the same way.
            if (key != std::string(database) + ":") continue;
            found = true;
            // The loop goes on after a match, so when a database is listed twice the last line is
            // the one checked.
            words >> first;
        }
        // A database with no line of its own is not reported.
        if (found && first != "files") {
            problems += std::string(" ") + database + " is read from \"" + first + "\" first;";
        }
    }
    return problems.empty() ? "" : "/etc/nsswitch.conf:" + problems + " the fixtures need files";
}

// A running name-service cache would answer from its cache instead of the mounted files.
std::string CacheProblem()
{
    // Only a successful connect counts; a socket file with nothing listening fails connect and is
    // not reported.
    for (const char* socketPath : {"/run/nscd/socket", "/var/run/nscd/socket"}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
        bool live = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (live) return std::string("nscd is running (") + socketPath + "): it would answer from its cache";
    }
    // The mere presence of a sssd memory-cache file is enough to refuse the run.
    for (const char* cache : {"/var/lib/sss/mc/passwd", "/var/lib/sss/mc/group"}) {
        if (access(cache, F_OK) == 0) {
            return std::string("sssd keeps a memory cache (") + cache + "): it would answer instead of the fixture files";
        }
    }
    return {};
}

} // namespace

void EtcMounts::Enter()
{
    // FAIL returns from Enter only; the caller has to check HasFatalFailure before mounting.
    if (geteuid() != 0) {
        FAIL() << "these tests mount fixture files over /etc in a private mount namespace and "
                  "need root: run them as root (sudo ctest -L nss)";
    }
    std::string problem = NsswitchProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    problem = CacheProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    // The new mount namespace belongs to this process alone and ends with it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0)
        << "unshare(CLONE_NEWNS) refused: " << std::strerror(errno)
        << " (a container without CAP_SYS_ADMIN cannot run these tests)";
    // Keep the fixture mounts out of the machine's own namespace.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << "making / private failed: " << std::strerror(errno);
    // mkdtemp replaces the X characters in place, so the name must be a writable array.
    char dir[] = "/tmp/ugl-nss-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr) << std::strerror(errno);
    // MountEtcFile writes into this folder, so it needs Enter to have succeeded.
    dir_ = dir;
}

void EtcMounts::Leave()
{
    // Unmounting in reverse takes off a later mount over the same target before an earlier one,
    // and MNT_DETACH does not wait for files still open.
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    // Clearing both members makes a second Leave, such as the destructor after TearDown, do
    // nothing.
    mounted_.clear();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
}

void EtcMounts::MountEtcFile(const std::string& name, const std::string& text, unsigned mode)
{
    const std::string source = dir_ + "/" + name;
    {
        // The binary stream writes the text's bytes exactly, and the inner scope closes the file
        // before chmod and mount.
        std::ofstream out(source, std::ios::binary);
        out << text;
        ASSERT_TRUE(out.good()) << "cannot write " << source;
    }
    // Applies the permission bits the caller chose, 0644 by default.
    ASSERT_EQ(chmod(source.c_str(), mode), 0) << std::strerror(errno);
    const std::string target = "/etc/" + name;
    // A bind mount needs an existing mount point, so /etc/<name> must already exist on the host.
    ASSERT_EQ(mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0)
        << "bind-mounting " << source << " over " << target << " failed: " << std::strerror(errno);
    // The target is recorded only after the mount succeeds, so Leave never unmounts a path that
    // was not mounted.
    mounted_.push_back(target);
}
