// The export without a window, run as a scheduled job runs it, over a host description whose
// domain controller is the responder: a small directory that answers well until the scenario
// makes it misbehave. A server that never stops, or stops answering, ends the export within
// the description's deadline with status 6, a message naming the server and the bound, and
// no file; a member the server will not show is left out, and the export says so.

#include "directory/hostile/Responder.h"
#include "directory/hostile/SmallDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostile;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The secret member refused: the batch that names it, and its own base search, answered
// with Code.
Twist RefuseSecret(int code) {
    return [code](int fd, const Request& r, const Search& q, int&) -> std::optional<bool> {
        if ((IsMemberLookUp(q) && q.filter.find(kSecret) != std::string::npos) ||
            (q.base == kSecret && q.scope == 0))
            return Send(fd, Done(r.id, nullptr, code));
        return std::nullopt;
    };
}

// ---- The program ---------------------------------------------------------------------------

struct Outcome {
    int status = -1;
    std::string err;
    std::chrono::milliseconds took{0};
    long peakMiB = 0;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program in Folder as a scheduled job would: no display, the C locale in UTF-8.
Outcome RunProgram(const std::vector<std::string>& args, const fs::path& folder,
                   const fs::path& errFile) {
    std::vector<std::string> words{UGL_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string lang = "LANG=C.UTF-8";
    std::vector<char*> envp{path.data(), lang.data(), nullptr};
    const std::string dir = folder.string();
    const std::string err = errFile.string();

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (fd < 0 || null < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(fd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Outcome run;
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        if (Clock::now() - start > std::chrono::seconds(60)) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            ADD_FAILURE() << "the program did not end within 60 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakMiB = usage.ru_maxrss / 1024;
    run.err = ReadAll(errFile);
    return run;
}

class HostileExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(responder_.Listen());
        char pattern[] = "/tmp/ugl-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        out_ = root_ / "out";
        fs::create_directory(out_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Serves the directory, twisted by the scenario, on every connection.
    void Serve(Twist twist) { responder_.Start(SmallDirectory(std::move(twist)), true); }

    // Exports the user list and the matrix over the responder with these directory settings.
    Outcome Export(const std::string& settings) {
        const fs::path description = root_ / "host.json";
        std::ofstream(description) << DescriptionOf(responder_.Uri(), settings);
        return RunProgram({description.string(), "--user-list", "u.txt", "--matrix", "m.csv",
                           "--encoding", "utf-8"},
                          out_, root_ / "err.txt");
    }

    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    Responder responder_;
    fs::path root_;
    fs::path out_;
};

std::string Joined(const std::vector<std::string>& names) {
    std::ostringstream out;
    for (const auto& n : names)
        out << n << ' ';
    return out.str();
}

TEST_F(HostileExport, AWellBehavedDirectoryIsExported) {
    Serve([](int, const Request&, const Search&, int&) { return std::nullopt; });
    const Outcome run = Export("");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string users = ReadAll(out_ / "u.txt");
    EXPECT_NE(users.find("taro"), std::string::npos) << users;
    EXPECT_NE(users.find("hanako"), std::string::npos) << users;
    const std::string matrix = ReadAll(out_ / "m.csv");
    EXPECT_NE(matrix.find("Member,FullName,Staff\r\n"), std::string::npos) << matrix;
    EXPECT_NE(matrix.find("taro,,●\r\nhanako,,●"), std::string::npos) << matrix;
}

struct Endless {
    const char* name;
    const char* settings; // of the directory in the host description
    const char* bound;    // in the message, after "LDAP server URI: "
    Twist twist;
};
void PrintTo(const Endless& c, std::ostream* os) {
    *os << c.name;
}

// Stands still on the user listing until the test ends.
std::optional<bool> FreezeOnUsers(int, const Request&, const Search& q, int&) {
    if (!IsUserListing(q))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return false;
}

std::vector<Endless> EndlessCases() {
    return {
        {"entries_for_ever", R"(, "deadline": 3)",
         "the fill or export did not end within its deadline of 3 s",
         [](int fd, const Request& r, const Search& q, int&) -> std::optional<bool> {
             if (!IsUserListing(q))
                 return std::nullopt;
             for (int i = 0;; ++i)
                 if (!Send(fd, User(r.id, "u" + std::to_string(i), 5000 + i % 1000)))
                     return false;
         }},
        {"cookie_never_ends", R"(, "deadline": 3)",
         "the fill or export did not end within its deadline of 3 s",
         [](int fd, const Request& r, const Search& q, int& page) -> std::optional<bool> {
             if (!IsUserListing(q))
                 return std::nullopt;
             // The plain search is capped, as a large directory caps it; then page for ever.
             if (page++ == 0)
                 return Send(fd, Done(r.id, nullptr, 4));
             const std::string cookie = "c" + std::to_string(page);
             return Send(fd, User(r.id, "p" + std::to_string(page), 5000) + Done(r.id, &cookie));
         }},
        {"frozen", R"(, "deadline": 3)",
         "the fill or export did not end within its deadline of 3 s", FreezeOnUsers},
        // The first timeout drops the connection and asks once more on a new one.
        {"frozen_past_the_answer_timeout", R"(, "timeout": 1)", "no answer within 1000 ms",
         FreezeOnUsers},
    };
}

class HostileExportEndless : public HostileExport, public ::testing::WithParamInterface<Endless> {};

TEST_P(HostileExportEndless, StopsAtItsBoundWithStatus6TheServerNamedAndNoFile) {
    const Endless& c = GetParam();
    Serve(c.twist);
    const Outcome run = Export(c.settings);
    // One line per scenario for the table in docs/hostile-server.md.
    std::printf("| %s | %d | %lld ms | %ld MiB |\n", c.name, run.status,
                static_cast<long long>(run.took.count()), run.peakMiB);
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_NE(run.err.find("LDAP server " + responder_.Uri() + ": " + c.bound), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("No domain controller answers, or it stopped answering."),
              std::string::npos)
        << run.err;
    EXPECT_LT(run.took, std::chrono::seconds(10));
    EXPECT_TRUE(Written().empty()) << Joined(Written());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileExportEndless, ::testing::ValuesIn(EndlessCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The user listing starts over after part of it was read: the server caps the plain search
// (the client asks again in pages), or the connection drops in its middle (the store asks
// again on a new connection). Each user comes once, and none of the part read before.
struct Restarted {
    const char* name;
    std::function<Twist(const fs::path& scratch)> twist;
};
void PrintTo(const Restarted& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Restarted> RestartedCases() {
    return {
        {"size_limit_exceeded",
         [](const fs::path&) -> Twist {
             return
                 [](int fd, const Request& r, const Search& q, int& state) -> std::optional<bool> {
                     if (!IsUserListing(q))
                         return std::nullopt;
                     if (state++ == 0)
                         return Send(fd, User(r.id, "taro", 1001) + User(r.id, "ghost", 1003) +
                                             Done(r.id, nullptr, 4));
                     const std::string last;
                     return Send(fd, User(r.id, "taro", 1001) + User(r.id, "hanako", 1002) +
                                         Done(r.id, &last));
                 };
         }},
        {"connection_dropped",
         [](const fs::path& scratch) -> Twist {
             const fs::path dropped = scratch / "dropped";
             return
                 [dropped](int fd, const Request& r, const Search& q, int&) -> std::optional<bool> {
                     // Only the first connection drops; the responder serves each in a process
                     // of its own, so a file tells the next one.
                     if (!IsUserListing(q) || fs::exists(dropped))
                         return std::nullopt;
                     std::ofstream(dropped) << "1";
                     Send(fd, User(r.id, "taro", 1001) + User(r.id, "ghost", 1003));
                     return false;
                 };
         }},
    };
}

class HostileExportRestarted : public HostileExport,
                               public ::testing::WithParamInterface<Restarted> {};

TEST_P(HostileExportRestarted, ListsEachUserOnceAndNothingOfThePartReadBefore) {
    Serve(GetParam().twist(root_));
    const Outcome run = Export("");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string users = ReadAll(out_ / "u.txt");
    const auto count = [&](const std::string& name) {
        std::size_t n = 0;
        for (auto at = users.find(name); at != std::string::npos; at = users.find(name, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("taro"), 1u) << users;
    EXPECT_EQ(count("hanako"), 1u) << users;
    EXPECT_EQ(count("ghost"), 0u) << users;
    const std::string matrix = ReadAll(out_ / "m.csv");
    EXPECT_NE(matrix.find("taro,,●\r\nhanako,,●"), std::string::npos) << matrix;
    EXPECT_EQ(matrix.find("ghost"), std::string::npos) << matrix;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileExportRestarted, ::testing::ValuesIn(RestartedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    Twist twist;
    const char* why; // the notice's reason
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

const char* const kNotGiven =
    "件は、ディレクトリが読めるアカウントとして返さなかったため除外しました";

std::vector<Refused> RefusedCases() {
    return {
        {"left_out_of_the_look_up",
         [](int fd, const Request& r, const Search& q, int&) -> std::optional<bool> {
             if (!IsMemberLookUp(q))
                 return std::nullopt;
             return Send(fd, Done(r.id)); // the server shows nothing of it
         },
         kNotGiven},
        {"insufficient_access_rights", RefuseSecret(50),
         "件は、ディレクトリが読み取りを拒否したため除外しました (insufficientAccessRights)"},
        {"no_such_object", RefuseSecret(32), kNotGiven},
    };
}

class HostileExportRefused : public HostileExport, public ::testing::WithParamInterface<Refused> {};

TEST_P(HostileExportRefused, LeavesTheMemberOutAndSaysHowManyAndWhy) {
    const Refused& c = GetParam();
    Serve(c.twist);
    const Outcome run = Export("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(responder_.Uri() + ": グループ「Staff」のメンバー 1 " + c.why),
              std::string::npos)
        << run.err;
    // The members that could be read are marked as ever; the other one has no row.
    const std::string matrix = ReadAll(out_ / "m.csv");
    EXPECT_NE(matrix.find("taro,,●\r\nhanako,,●"), std::string::npos) << matrix;
    EXPECT_EQ(matrix.find("secret"), std::string::npos) << matrix;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileExportRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
