#pragma once
// The program's command line: where the accounts come from (this machine, the built-in demo
// or a host description) and, for audits without a desktop, which files to write.

#include <optional>
#include <string>
#include <vector>

enum class HostSource { ThisMachine, Demo, Description };

struct CommandLine {
    HostSource source = HostSource::ThisMachine;
    std::string descriptionPath;

    // Headless export: set when a file to write is named.
    std::optional<std::string> target; // the target field's text; none: the discovered domain
    std::string keyword;
    bool globalGroups = true;
    bool localGroups = true;
    std::vector<std::string> onlyGroups; // in place of the selection; empty: all shown groups
    bool onlyGroupsGiven = false;
    bool excludeUsers = false;
    bool includeDisabled = false; // disabled accounts listed too, and marked in the user list
    std::string encoding;         // of both files: cp932, utf-8, utf-8-bom; empty: the system's
    std::optional<std::string> userListFile;
    std::optional<std::string> matrixFile;
    std::optional<std::string> membershipsFile;
    bool effective = false; // members of nested groups too

    bool help = false;
    bool version = false;

    bool Headless() const { return userListFile || matrixFile || membershipsFile; }
};

// Exit statuses, one per kind of failure, so a scheduled audit can tell them apart.
enum ExitStatus {
    kExitOk = 0,
    kExitFailed = 1, // the host could not be set up, or another failure
    kExitBadOptions = 2,
    kExitNotDomainMember = 3, // only this: no domain found, none named by the command line
    kExitSystemCall = 4,
    kExitFileWrite = 5,
    kExitDirectory = 6, // the domain's directory cannot be read (see DirectoryCause)
};

struct CommandLineError {
    std::string message;
};

// Throws CommandLineError for an unknown option, a missing value, a second host, or
// headless-only options without a file to write. Texts are UTF-8, as the terminal gives them.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText(const std::string& program);
