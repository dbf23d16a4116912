#include "platform/win/Shell32.h"

#include "platform/win/HostAccess.h"

#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr HINSTANCE kStarted = 42;     // any value above 32 means success
constexpr HINSTANCE SE_ERR_NOASSOC = 31;

// Starts the program in a grandchild so that nothing is left to wait for: the child exits
// at once and is reaped here; the grandchild belongs to init.
bool LaunchDetached(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild;
        int rc = posix_spawnp(&grandchild, args[0], nullptr, nullptr, args.data(), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramLauncher& Launcher()
{
    static ProgramLauncher launcher = LaunchDetached;
    return launcher;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        int nShowCmd)
{
    std::string operation = lpOperation ? lpOperation : "";
    std::string file = lpFile ? lpFile : "";
    win::H().logCall("ShellExecuteA", {operation, file, lpParameters ? lpParameters : "",
                                       lpDirectory ? lpDirectory : "", std::to_string(nShowCmd)});
    if (!operation.empty() && operation != "open") return SE_ERR_NOASSOC;
    struct stat info {};
    if (file.empty() || stat(file.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
    // A name starting with "-" would be read as an option.
    if (file[0] == '-') file = "./" + file;
    return Launcher()({"xdg-open", file}) ? kStarted : SE_ERR_NOASSOC;
}

ProgramLauncher SetProgramLauncher(ProgramLauncher launcher)
{
    std::swap(Launcher(), launcher);
    return launcher;
}
