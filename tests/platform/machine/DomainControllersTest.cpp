// The order in which a domain's controllers are tried, and how a look-up that finds no
// answer ends. Finding a real controller needs the test domain's DNS server (directory tests).

#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/DomainControllers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <random>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using host::machine::DiscoveryError;
using host::machine::OrderSrv;
using host::machine::SrvRecord;

// Reduces records to their target names so an ordering can be compared as a plain list.
std::vector<std::string> Targets(const std::vector<SrvRecord>& records)
{
    std::vector<std::string> out;
    for (const SrvRecord& r : records) out.push_back(r.target);
    return out;
}

TEST(SrvOrder, LowerPriorityComesFirstWhateverTheWeight)
{
    std::vector<SrvRecord> records = {
        {20, 100, 389, "backup1"}, {10, 0, 389, "main1"}, {30, 5, 389, "last"}, {10, 0, 389, "main2"}};
    // The draw always returns 0, so weights cannot matter; records of priority 10 come first, then
    // 20, then 30, and the two zero-weight records of priority 10 keep their input order.
    auto ordered = OrderSrv(records, [](std::uint32_t) { return 0u; });
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(Targets(ordered), (std::vector<std::string>{"main1", "main2", "backup1", "last"}));
    // Comparing a whole record checks that reordering carries priority, weight and port along with
    // the target.
    EXPECT_EQ(ordered[2], (SrvRecord{20, 100, 389, "backup1"}));
}

TEST(SrvOrder, WithinAPriorityTheDrawPicksByRunningWeightSums)
{
    // Running sums: zero-weight first (0), then a 10, b 40, c 100.
    const std::vector<SrvRecord> records = {
        {0, 10, 389, "a"}, {0, 30, 389, "b"}, {0, 60, 389, "c"}, {0, 0, 389, "z"}};
    struct Case {
        std::uint32_t firstDraw;
        const char* first;
    };
    // A draw picks the first record whose running sum reaches it: 0 gives the zero-weight z, 1 to
    // 10 give a, 11 to 40 give b and 41 to 100 give c, the edges of each band included.
    for (const Case& c : {Case{0, "z"}, Case{1, "a"}, Case{10, "a"}, Case{11, "b"}, Case{40, "b"},
                          Case{41, "c"}, Case{100, "c"}}) {
        std::vector<std::uint32_t> totals;
        bool firstCall = true;
        auto ordered = OrderSrv(records, [&](std::uint32_t total) {
            totals.push_back(total);
            // Only the first draw comes from the case; every later draw returns its own total,
            // which picks the last record still left.
            std::uint32_t draw = firstCall ? c.firstDraw : total;
            firstCall = false;
            return draw;
        });
        ASSERT_EQ(ordered.size(), 4u);
        EXPECT_EQ(ordered[0].target, c.first) << "draw " << c.firstDraw;
        // The first total is the sum of all weights in the priority, 10 + 30 + 60 + 0 = 100.
        EXPECT_EQ(totals.front(), 100u);
        // Each later draw is over the weights that are left.
        EXPECT_EQ(totals.size(), 4u);
    }
}

TEST(SrvOrder, HeavierControllersComeFirstInProportionToTheirWeight)
{
    const std::vector<SrvRecord> records = {{0, 90, 389, "heavy"}, {0, 10, 389, "light"}};
    // A fixed seed makes the 10000 runs repeatable.
    std::mt19937 engine(2782);
    std::map<std::string, int> first;
    for (int i = 0; i < 10000; ++i) {
        auto ordered = OrderSrv(records, [&](std::uint32_t total) {
            // The draw is uniform over 0..total with both ends included, so 101 values are
            // possible when the weights sum to 100.
            return std::uniform_int_distribution<std::uint32_t>(0, total)(engine);
        });
        ++first[ordered[0].target];
    }
    // 90 of every 101 draws (0..100) land on "heavy".
    EXPECT_NEAR(first["heavy"], 10000 * 91 / 101, 300);
    // Each run puts exactly one of the two records first.
    EXPECT_EQ(first["heavy"] + first["light"], 10000);
}

// A DNS answer as it comes off the wire, names compressed against the question.
std::vector<unsigned char> SrvAnswer()
{
    // The twelve bytes ahead of the labels are the message header.
    std::vector<unsigned char> m = {0x12, 0x34, 0x85, 0x80, 0, 1, 0, 3, 0, 0, 0, 0};
    // Appends one length-prefixed name label.
    auto label = [&](const std::string& text) {
        m.push_back(static_cast<unsigned char>(text.size()));
        m.insert(m.end(), text.begin(), text.end());
    };
    // Appends a 16-bit value most significant byte first.
    auto u16 = [&](unsigned v) {
        m.push_back(static_cast<unsigned char>(v >> 8));
        m.push_back(static_cast<unsigned char>(v & 0xFF));
    };
    // The question name, one label per part and then a zero-length label.
    for (const char* part : {"_ldap", "_tcp", "dc", "_msdcs", "example", "test"}) label(part);
    m.push_back(0);
    u16(33);  // SRV
    u16(1);   // IN
    // The example.test suffix of the question starts at offset 12 + 6 + 5 + 3 + 7.
    const unsigned suffix = 12 + 6 + 5 + 3 + 7;
    // Appends one answer whose name is a compression pointer to the question name at offset 12,
    // right after the header.
    auto answer = [&](unsigned type, std::vector<unsigned char> rdata) {
        u16(0xC00C);  // the question's name
        u16(type);
        u16(1);
        u16(0), u16(600);  // TTL
        u16(static_cast<unsigned>(rdata.size()));
        m.insert(m.end(), rdata.begin(), rdata.end());
    };
    // This target is "dc1" followed by a pointer to the example.test suffix at offset 33 (12 + 6 +
    // 5 + 3 + 7), so the parser must follow a pointer into the question.
    answer(33, {0, 0, 0, 100, 0x01, 0x85, 3, 'd', 'c', '1', 0xC0, static_cast<unsigned char>(suffix)});
    // An answer of another type sits between the two SRV answers, so the parser must skip it and
    // carry on.
    answer(16, {4, 't', 'e', 'x', 't'});  // TXT: not a controller
    // This target is spelled out in full with no pointer, so both ways of ending a name are
    // exercised.
    answer(33, {0, 10, 0, 0, 0x02, 0x7C, 3, 'd', 'c', '2', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 4,
                't', 'e', 's', 't', 0});
    return m;
}

TEST(SrvAnswer, RecordsComeWithPriorityWeightPortAndTheExpandedTarget)
{
    std::vector<unsigned char> message = SrvAnswer();
    // The record name given here is not checked against the message.
    auto records = host::machine::ParseSrvAnswer(message.data(), static_cast<int>(message.size()), "x");
    // Two records come back from three answers: the TXT answer is dropped.
    EXPECT_EQ(records, (std::vector<SrvRecord>{{0, 100, 389, "dc1.example.test"},
                                               {10, 0, 636, "dc2.example.test"}}));
}

TEST(SrvAnswer, TruncatedMessageIsAnErrorNamingTheRecord)
{
    std::vector<unsigned char> message = SrvAnswer();
    // A cut at 5 ends inside the 12-byte header; a cut of three bytes from the end ends inside the
    // last target name.
    for (std::size_t cut : {std::size_t{5}, message.size() - 3}) {
        try {
            host::machine::ParseSrvAnswer(message.data(), static_cast<int>(cut), "_ldap._tcp.dc._msdcs.example.test");
            ADD_FAILURE() << "a message cut at " << cut << " parsed";
        } catch (const DiscoveryError& e) {
            EXPECT_EQ(e.kind(), DiscoveryError::Kind::ResolverFailed);
            // The error names the record that was asked for, passed as the third argument.
            EXPECT_NE(std::string(e.what()).find("_ldap._tcp.dc._msdcs.example.test"), std::string::npos);
        }
    }
}

TEST(SrvOrder, RecordNameIsTheDomainControllerLdapService)
{
    // A trailing dot on the domain does not produce a doubled dot in the record name.
    EXPECT_EQ(host::machine::DomainControllerRecord("example.test"), "_ldap._tcp.dc._msdcs.example.test");
    EXPECT_EQ(host::machine::DomainControllerRecord("example.test."), "_ldap._tcp.dc._msdcs.example.test");
}

// A network namespace with only loopback, and /etc/resolv.conf naming 127.0.0.1: nothing
// leaves the machine, and the test decides what listens on the DNS port.
class LoopbackResolver : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            // A fatal failure in SetUp keeps gtest from running the test body.
            FAIL() << "these tests make a private network namespace and need root: run them as root";
        }
        ASSERT_EQ(unshare(CLONE_NEWNET | CLONE_NEWNS), 0)
            << "unshare(CLONE_NEWNET | CLONE_NEWNS) refused: " << std::strerror(errno);
        // Making every mount private keeps the resolv.conf bind mount from reaching the machine's
        // own namespace.
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // Loopback starts down in a fresh network namespace, so it has to be brought up before
        // anything can listen on 127.0.0.1.
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        int rc = ioctl(fd, SIOCSIFFLAGS, &request);
        close(fd);
        ASSERT_EQ(rc, 0) << "bringing up lo failed: " << std::strerror(errno);
        // The process id in the name keeps test processes running side by side from sharing a
        // file.
        resolvConf_ = ::testing::TempDir() + "ugl-resolv.conf." + std::to_string(getpid());
        std::ofstream(resolvConf_) << "nameserver 127.0.0.1\n";
        ASSERT_EQ(mount(resolvConf_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
    }
    // MNT_DETACH removes the mount even while something still holds it; resolvConf_ stays empty
    // when SetUp failed before naming the file.
    void TearDown() override
    {
        umount2("/etc/resolv.conf", MNT_DETACH);
        if (!resolvConf_.empty()) std::remove(resolvConf_.c_str());
    }

    // The error that the look-up ends with, and how long it took.
    static std::pair<DiscoveryError, double> LookUpError(const host::machine::ResolverSettings& settings)
    {
        auto start = std::chrono::steady_clock::now();
        try {
            host::machine::FindDomainControllers("example.test", settings);
        } catch (const DiscoveryError& e) {
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            return {e, took.count()};
        }
        ADD_FAILURE() << "the look-up found controllers where no DNS server exists";
        // A look-up that succeeds is recorded as a failure; the error returned has empty text and
        // zero time.
        return {DiscoveryError(DiscoveryError::Kind::NoDomain, ""), 0};
    }

    std::string resolvConf_;
};

TEST_F(LoopbackResolver, NoNameServerListeningFailsAtOnceNamingTheRecord)
{
    // Per the message checked in the next test, {1, 2} is a one-second timeout and two attempts,
    // so these settings are two seconds and two attempts.
    auto [error, seconds] = LookUpError({2, 2});
    EXPECT_EQ(error.kind(), DiscoveryError::Kind::ResolverFailed) << error.what();
    EXPECT_NE(std::string(error.what()).find("_ldap._tcp.dc._msdcs.example.test"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("no domain controller found for example.test"), std::string::npos)
        << error.what();
    // Staying under one attempt's 2-second timeout shows the look-up ended when nothing answered
    // on port 53 rather than after waiting.
    EXPECT_LT(seconds, 2.0);
}

TEST_F(LoopbackResolver, SilentNameServerEndsAfterTheSetTimeoutAndAttempts)
{
    // Takes queries and never answers.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The socket is bound but never read, so queries sit unanswered and each attempt runs out its
    // timeout.
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    auto [error, seconds] = LookUpError({1, 2});
    // The socket stays bound for the whole look-up and closes only after it.
    close(fd);
    EXPECT_EQ(error.kind(), DiscoveryError::Kind::ResolverFailed) << error.what();
    EXPECT_NE(std::string(error.what()).find("within 1 s and 2 attempts"), std::string::npos) << error.what();
    // At least the one-second timeout has to pass before the look-up gives up.
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 5.0) << "the resolver's own defaults (5 s, 2 attempts) would take 10 s";
}

} // namespace
