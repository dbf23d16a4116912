#pragma once
// The simulated machine that the Windows entry points of platform/win act on: the local
// computer, the servers it can reach with their account databases, the libraries that
// exist, IPC$ connections, injected faults, a call log and the accounting of every buffer
// handed out. Tests build one in code or load a description; the program installs one at
// start.

#include "platform/host/AccountDatabase.h"
#include "platform/rtl/Phrase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

enum class OsFamily { Windows95, NT };

WString StripBackslashes(const WString& name);

struct Machine {
    WString computerName = u"WORKSTATION";
    OsFamily family = OsFamily::NT;
    std::uint32_t majorVersion = 10;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 19045;
    std::uint32_t ansiCodePage = 932;
    bool domainMember = true;
    // What was read to find this computer's domain, when none was found.
    TPhrase notMemberDetail;
    WString domainName; // NetBIOS name of the domain it belongs to
    WString dcName;     // its primary domain controller, without backslashes
};

// One server the machine can reach (the local computer is one too).
struct Server {
    WString name; // without backslashes
    std::unique_ptr<AccountDatabase> accounts;
    bool reachable = true;
    // Accounts that may open IPC$ with explicit credentials: user name -> password.
    std::map<WString, WString> ipcCredentials;
    // Paging misbehaviour: report this many entries more in the total than exist.
    std::uint32_t overstateTotalBy = 0;
};

// A library the machine can load, with the names it exports.
struct Library {
    std::string name; // e.g. "netapi32.dll", compared without regard to case
    std::set<std::string> exports;
};

// Make a named entry point fail with a status, optionally only for one server, group or
// user. times < 0: every matching call; otherwise that many calls. Functions that report
// through a BOOL and the last error take status as the last error; for those, status 0 means
// "succeed without returning anything" (a query that hands back no buffer).
struct Fault {
    std::string entry;
    std::uint32_t status = 0;
    std::optional<WString> server; // without backslashes
    std::optional<WString> group;
    std::optional<WString> user;
    int times = -1;
};

struct CallRecord {
    std::string entry;
    std::vector<std::string> args; // main arguments, as UTF-8 text
};

// Release routines the host tracks buffers for.
enum class Releaser { NetApiBufferFree, LsaFreeMemory, WTSFreeMemory, LocalFree, FreeSid };

class BufferLedger {
  public:
    void handedOut(const void* block, Releaser releaser);
    // Records the release; false when the block is unknown or needs another routine.
    bool released(const void* block, Releaser releaser);
    bool isLive(const void* block) const;
    std::size_t outstanding() const { return live_.size(); }
    std::size_t wrongReleases() const { return wrong_; }
    std::size_t unknownReleases() const { return unknown_; }
    void reset();

  private:
    std::unordered_map<const void*, Releaser> live_; // looked up on every release
    std::size_t wrong_ = 0;
    std::size_t unknown_ = 0;
};

class Host {
  public:
    Host();
    ~Host();

    Machine machine;
    std::vector<Library> libraries;    // what LoadLibraryA can find
    std::map<WString, Server> servers; // key: upper-cased server name
    std::vector<Fault> faults;
    // Runs at the start of every network-management call, before the server is resolved, with
    // the entry point's plain name: lets a test change the accounts between two calls, as
    // another administrator would.
    std::function<void(Host&, const std::string& entry)> beforeNetCall;

    static Host& current(); // the installed host; a default one when none was installed
    static void install(std::unique_ptr<Host> host);

    // Adds the standard libraries of the machine's OS family with every export the
    // program looks up (netapi32/advapi32/wtsapi32 on NT; radmin32 on the 95 family).
    void addStandardLibraries();
    Server& addServer(const WString& name, std::unique_ptr<AccountDatabase> accounts);
    // "" or null is the local computer; leading backslashes are ignored. Null: unknown.
    Server* findServer(const WString& nameOrUnc);
    Server* localServer();

    // Returns the injected status for this call, if any fault matches (and counts it down).
    std::optional<std::uint32_t> faultFor(const std::string& entry, const WString& server = {},
                                          const WString& group = {}, const WString& user = {});

    // The log is for tests, which switch it on; the program records nothing.
    void logCall(std::string entry, std::vector<std::string> args = {});
    bool recordCalls = false;
    const std::vector<CallRecord>& calls() const { return calls_; }
    std::size_t countCalls(const std::string& entry) const;
    void clearCalls() { calls_.clear(); }

    BufferLedger& buffers() { return buffers_; }

    // IPC$ connections currently open: upper-cased remote name -> user name.
    std::map<WString, WString> connections;
    // Policy handles of the local security authority that are open, with the server each
    // names. A handle is an opaque number the host hands out.
    std::map<const void*, WString> openPolicies;
    std::uintptr_t nextPolicyHandle = 0x1000;

    std::uint32_t lastError = 0; // the thread's last error

  private:
    std::vector<CallRecord> calls_;
    BufferLedger buffers_;
};

} // namespace host
