// The directory client against a small LDAP responder that answers badly on purpose: each
// scenario must end within its bound, with a message that names the server and what it
// exceeded. The responder runs in a child process, both in a network namespace of their own
// (loopback only), so nothing listens outside the test.

#include "directory/hostile/Responder.h"
#include "platform/host/ldap/LdapClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostile;
using Clock = std::chrono::steady_clock;

// ---- Scenarios --------------------------------------------------------------------------------

struct Scenario {
    // One hostile server: what it does, how the client is set up, the text its error must contain,
    // the time the call must stay under, and the responder's answer to each search.
    const char* name;
    const char* item; // what the server does
    bool ranged;      // the client reads member of one entry in ranges, else searches paged
    // Replaces the client's limits; an empty brace list leaves a default-constructed LdapLimits.
    host::LdapLimits limits;
    // The client's wait for each answer. In slow_endless_pages, 500 ms together with
    // wholeOperationTimeouts 4 is what the expected 2000 ms matches.
    std::chrono::milliseconds operationTimeout;
    const char* expected; // part of the message
    // Measured from before the client is built, so connecting counts against it too.
    std::chrono::milliseconds within;
    // Called for each search request with the socket, the request and a counter that lives as long
    // as the connection; returning false makes the responder close that connection.
    Answer answer;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Starts from a default LdapLimits and lets the lambda change only the field a scenario is about.
host::LdapLimits Limits(std::function<void(host::LdapLimits&)> change) {
    host::LdapLimits limits;
    change(limits);
    return limits;
}

std::vector<Scenario> Scenarios() {
    // 1 KiB per value, so endless_entries passes its 64 MiB bound after roughly 65536 entries.
    const std::string big(1024, 'x');
    return {
        {"endless_entries", "sends entries for ever to one search", false,
         Limits([](auto& l) { l.maxSearchBytes = 64 * 1024 * 1024; }), std::chrono::seconds(5),
         "bytes in one search", std::chrono::seconds(30),
         [big](int fd, const Request& r, int&) {
             // Sends until a send fails, which happens once the client has given up and closed the
             // socket. The false return only tells the responder to stop.
             for (int i = 0;; ++i)
                 if (!Send(fd, Entry(r.id, "CN=u" + std::to_string(i) + ",DC=x", "cn", {big})))
                     return false;
         }},
        {"endless_entry_count", "sends small entries for ever", false,
         Limits([](auto& l) { l.maxSearchEntries = 100'000; }), std::chrono::seconds(5),
         "more than 100000 entries in one search", std::chrono::seconds(30),
         [](int fd, const Request& r, int&) {
             // One-character values keep each entry small, so it is the count of 100000 that the
             // message names.
             for (int i = 0;; ++i)
                 if (!Send(fd, Entry(r.id, "CN=u" + std::to_string(i) + ",DC=x", "cn", {"a"})))
                     return false;
         }},
        {"repeated_page",
         "hands out the same page and cookie again and again",
         false,
         {},
         std::chrono::seconds(5),
         "the paged search does not advance (page 2 repeats the page before)",
         std::chrono::seconds(5),
         [](int fd, const Request& r, int&) {
             // The same entry and the same cookie on every page; the expected message has the
             // client notice by page 2.
             const std::string cookie = "c";
             return Send(fd, Entry(r.id, "CN=same,DC=x", "cn", {"a"}) + Done(r.id, &cookie));
         }},
        {"endless_pages", "a cookie that never ends, new entries on every page", false,
         Limits([](auto& l) { l.maxPages = 2000; }), std::chrono::seconds(5),
         "more than 2000 pages in one search", std::chrono::seconds(30),
         [](int fd, const Request& r, int& page) {
             // The counter outlives each request, so every page gets a new cookie and a new DN.
             // Nothing repeats, and only the page count can end the search.
             const std::string cookie = "c" + std::to_string(++page);
             return Send(fd, Entry(r.id, "CN=p" + std::to_string(page) + ",DC=x", "cn", {"a"}) +
                                 Done(r.id, &cookie));
         }},
        {"slow_endless_pages", "a new page every 50 ms for ever", false,
         Limits([](auto& l) { l.wholeOperationTimeouts = 4; }), std::chrono::milliseconds(500),
         "the operation did not end within 2000 ms", std::chrono::seconds(5),
         [](int fd, const Request& r, int& page) {
             // Each page comes well inside the 500 ms answer timeout, so no single wait runs out;
             // only the whole-operation bound can end the search.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             const std::string cookie = "c" + std::to_string(++page);
             return Send(fd, Entry(r.id, "CN=p" + std::to_string(page) + ",DC=x", "cn", {"a"}) +
                                 Done(r.id, &cookie));
         }},
        {"frozen",
         "accepts the search and never answers",
         false,
         {},
         std::chrono::milliseconds(500),
         "no answer within 500 ms",
         std::chrono::seconds(3),
         [](int, const Request&, int&) {
             // Sends nothing and sleeps past the 3 s bound, so only the client's 500 ms timeout
             // can end the call in time. The Responder's destructor kills this process.
             std::this_thread::sleep_for(std::chrono::seconds(30));
             return false;
         }},
        {"huge_header",
         "announces a message of 2 GB",
         false,
         {},
         std::chrono::seconds(5),
         "a message larger than 67108864 bytes",
         std::chrono::seconds(5),
         [](int fd, const Request&, int&) {
             // Only a message header goes out, then silence. The expected message has the client
             // reject the announced size instead of waiting for a body.
             Send(fd, std::string("\x30\x84\x7F\xFF\xFF\xFF\x02\x01\x01", 9));
             std::this_thread::sleep_for(std::chrono::seconds(30));
             return false;
         }},
        {"range_never_ends", "ranges that advance but never reach \"*\"", true,
         Limits([](auto& l) { l.maxRangedValues = 200'000; }), std::chrono::seconds(5),
         "more than 200000 values", std::chrono::seconds(60),
         [](int fd, const Request& r, int&) {
             // The requested attribute, e.g. member;range=1500-*; stoll reads 1500 after '=' and
             // stops at '-'. The answer is then 1500-2999 with 1500 values, so the client keeps
             // asking and reaches 200000 values after about 134 rounds.
             const std::string asked = ParseSearch(r.body).attributes.at(0); // member;range=L-H
             const long long low = std::stoll(asked.substr(asked.find('=') + 1));
             std::vector<std::string> values;
             for (int i = 0; i < 1500; ++i)
                 values.push_back("CN=m" + std::to_string(low + i) + ",DC=x");
             const std::string name =
                 "member;range=" + std::to_string(low) + "-" + std::to_string(low + 1499);
             return Send(fd, Entry(r.id, "CN=g,DC=x", name, values) + Done(r.id));
         }},
        {"range_not_advancing",
         "answers every range with the first one",
         true,
         {},
         std::chrono::seconds(5),
         "a range from 0 where 2 was asked for",
         std::chrono::seconds(5),
         [](int fd, const Request& r, int&) {
             // Always 0-1 with two values, so the client's next request, from 2, is answered from
             // 0 again.
             return Send(fd, Entry(r.id, "CN=g,DC=x", "member;range=0-1", {"CN=a", "CN=b"}) +
                                 Done(r.id));
         }},
        {"range_end_past_64_bits",
         "a range ending at 9223372036854775807",
         true,
         {},
         std::chrono::seconds(5),
         "a range that cannot be read",
         std::chrono::seconds(5),
         [](int fd, const Request& r, int&) {
             // The end is the largest signed 64-bit value, so the next start, one past it, would
             // not fit.
             return Send(fd,
                         Entry(r.id, "CN=g,DC=x", "member;range=0-9223372036854775807", {"CN=a"}) +
                             Done(r.id));
         }},
        {"range_end_beyond_values",
         "a range 0-10 holding 3 values",
         true,
         {},
         std::chrono::seconds(5),
         "the range 0-10 holds 3 values",
         std::chrono::seconds(5),
         [](int fd, const Request& r, int&) {
             // The range claims 11 values but carries 3.
             return Send(fd,
                         Entry(r.id, "CN=g,DC=x", "member;range=0-10", {"CN=a", "CN=b", "CN=c"}) +
                             Done(r.id));
         }},
    };
}

// Peak resident memory of this process since the last reset, in KiB.
long PeakKiB() {
    // VmHWM is the peak resident size in kB. substr(6) drops the label, and stol skips the spaces
    // and stops at " kB".
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    // -1 when no VmHWM line is found, which lets the peak check pass.
    return -1;
}
void ResetPeak() {
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size, so each
    // scenario measures its own peak.
    std::ofstream("/proc/self/clear_refs") << "5";
}

class HostileServer : public ::testing::TestWithParam<Scenario> {
  protected:
    // Each test gets its own listener in a fresh network namespace; a failure there ends the test.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(responder_.Listen()); }

    hostile::Responder responder_;
};

TEST_P(HostileServer, EndsWithinItsBoundNamingTheServerAndWhatItExceeded) {
    const Scenario& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(responder_.Start(s.answer));

    host::LdapConnectOptions options(responder_.Uri());
    options.operationTimeout = s.operationTimeout;
    options.limits = s.limits;
    // The reset comes before the client is built, so the client's allocations count toward this
    // scenario's peak.
    ResetPeak();
    const long before = PeakKiB();
    const auto start = Clock::now();
    std::string message = "(no error)";
    // An LdapError is caught and its text kept. A call that returns normally leaves "(no error)",
    // which fails both message checks.
    try {
        host::LdapClient client(options);
        if (s.ranged)
            client.ReadRanged("CN=g,DC=x", "member");
        else
            client.Search("DC=x", host::LdapScope::Subtree, "(objectClass=*)", {"cn"}, {1000});
    } catch (const host::LdapError& e) {
        message = e.what();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const long peak = PeakKiB();
    // One line per scenario for the table in docs/hostile-server.md.
    std::printf("| %s | %s | %s | %lld ms | %ld MiB (%ld before) |\n", s.name, s.item,
                message.c_str(), static_cast<long long>(took.count()), peak / 1024, before / 1024);
    EXPECT_NE(message.find("LDAP server " + responder_.Uri()), std::string::npos) << message;
    EXPECT_NE(message.find(s.expected), std::string::npos) << message;
    EXPECT_LT(took, s.within);
    // 1024 * 1024 KiB is 1 GiB, for the whole test process.
    EXPECT_LT(peak, 1024 * 1024) << "KiB at the peak"; // well below what an unbounded client takes
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileServer, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain search that the server caps after part of its answer is asked again in pages: the
// visitor hears to start over before the first paged entry, and the collecting search keeps
// no entry of the capped answer.
TEST(HostileServerRestart, ACappedSearchStartsOverInPagesAndDropsWhatItHadHandedOver) {
    Responder responder;
    ASSERT_NO_FATAL_FAILURE(responder.Listen());
    // With true, every connection gets its own process and so its own counter, starting at 0. The
    // visited and collected clients therefore each see the same three answers.
    ASSERT_NO_FATAL_FAILURE(responder.Start(
        [](int fd, const Request& r, int& state) {
            const std::string more = "c", last;
            // Counts searches on this connection: 0 is the plain search, capped with result code
            // 4; 1 is the first page, with cookie "c"; after that, one page with an empty cookie
            // ends the paging.
            switch (state++) {
            case 0: // the plain search, capped
                return Send(fd, Entry(r.id, "CN=a,DC=x", "cn", {"a"}) +
                                    Entry(r.id, "CN=ghost,DC=x", "cn", {"ghost"}) +
                                    Done(r.id, nullptr, 4));
            case 1:
                return Send(fd, Entry(r.id, "CN=a,DC=x", "cn", {"a"}) + Done(r.id, &more));
            default:
                return Send(fd, Entry(r.id, "CN=b,DC=x", "cn", {"b", "b2"}) + Done(r.id, &last));
            }
        },
        true));
    host::LdapConnectOptions options(responder.Uri());

    std::vector<std::string> heard;
    // SearchEach hands entries over as they arrive, so the two entries of the capped answer are
    // heard before the start-over call.
    host::LdapClient visited(options);
    visited.SearchEach("DC=x", host::LdapScope::Subtree, "(objectClass=*)", {"cn"},
                       {[&](const host::LdapEntryView& e) {
                            std::string line(e.dn);
                            for (const auto& a : e.attributes)
                                for (const auto v : a.values)
                                    line += " " + std::string(a.name) + "=" + std::string(v);
                            heard.push_back(line);
                        },
                        [&] { heard.push_back("start over"); }});
    EXPECT_EQ(heard,
              (std::vector<std::string>{"CN=a,DC=x cn=a", "CN=ghost,DC=x cn=ghost", "start over",
                                        "CN=a,DC=x cn=a", "CN=b,DC=x cn=b cn=b2"}));
    // The capped plain search and two pages.
    EXPECT_EQ(visited.Searches(), 3u);

    // A new client opens a new connection, whose counter starts again at 0.
    host::LdapClient collected(options);
    const auto entries =
        collected.Search("DC=x", host::LdapScope::Subtree, "(objectClass=*)", {"cn"});
    // Search drops what the capped answer held, so ghost is gone and a appears only once.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dn, "CN=a,DC=x");
    EXPECT_EQ(entries[1].dn, "CN=b,DC=x");
    // The name is looked up as "CN" while the server sent "cn"; the test expects names to match
    // regardless of case.
    EXPECT_EQ(entries[1].Values("CN")->size(), 2u);
}

} // namespace
