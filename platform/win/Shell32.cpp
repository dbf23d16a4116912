#include "platform/win/Shell32.h"

#include "platform/win/HostAccess.h"

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr HINSTANCE kStarted = 42;     // any value above 32 means success
constexpr HINSTANCE SE_ERR_NOASSOC = 31;

// The program's full path, looked up in PATH beforehand: between fork and exec only
// async-signal-safe calls may be made.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Starts the program in a grandchild so that nothing is left to wait for: the child exits at
// once and is reaped here; the grandchild belongs to init.
bool LaunchDetached(const std::vector<std::string>& argv)
{
    if (argv.empty()) return false;
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execv(program.c_str(), args.data());
            _exit(127);
        }
        if (grandchild < 0) _exit(1);
        // The opener says within moments whether anything handles the file (a desktop
        // without a program for it ends with a failure); one still running is opening it.
        for (int waited = 0; waited < 100; ++waited) {
            int status = 0;
            const pid_t done = waitpid(grandchild, &status, WNOHANG);
            if (done == grandchild) _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
            if (done < 0 && errno != EINTR) _exit(0);
            const timespec pause{0, 20 * 1000 * 1000};  // only async-signal-safe calls after fork
            nanosleep(&pause, nullptr);
        }
        _exit(0);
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
