// The directory client against a small LDAP responder that answers badly on purpose: each
// scenario must end within its bound, with a message that names the server and what it
// exceeded. The responder runs in a child process, both in a network namespace of their own
// (loopback only), so nothing listens outside the test.

#include "platform/host/ldap/LdapClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// ---- BER, as far as the responder needs it --------------------------------------------------

std::string Length(std::size_t n) {
    if (n < 0x80)
        return std::string(1, static_cast<char>(n));
    std::string bytes;
    for (; n > 0; n >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
    return static_cast<char>(0x80 | bytes.size()) + bytes;
}
std::string Tlv(unsigned char tag, const std::string& value) {
    return static_cast<char>(tag) + Length(value.size()) + value;
}
std::string Integer(unsigned char tag, long long value) {
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0 && value != -1);
    if ((bytes.front() & 0x80) != 0)
        bytes.insert(bytes.begin(), '\0');
    return Tlv(tag, bytes);
}
std::string Octets(const std::string& text) {
    return Tlv(0x04, text);
}

std::string Entry(int id, const std::string& dn, const std::string& attribute,
                  const std::vector<std::string>& values) {
    std::string set;
    for (const auto& v : values)
        set += Octets(v);
    const std::string attributes = Tlv(0x30, Tlv(0x30, Octets(attribute) + Tlv(0x31, set)));
    return Tlv(0x30, Integer(0x02, id) + Tlv(0x64, Octets(dn) + attributes));
}
// SearchResultDone, with a paged-results control when a cookie is given.
std::string Done(int id, const std::string* cookie = nullptr) {
    std::string message = Integer(0x02, id) + Tlv(0x65, Integer(0x0A, 0) + Octets("") + Octets(""));
    if (cookie) {
        const std::string value = Tlv(0x30, Integer(0x02, 0) + Octets(*cookie));
        message += Tlv(0xA0, Tlv(0x30, Octets("1.2.840.113556.1.4.319") + Octets(value)));
    }
    return Tlv(0x30, message);
}

// One request as the responder sees it: its message id, operation tag and raw contents.
struct Request {
    int id = 0;
    unsigned char op = 0;
    std::string body;
};

bool ReadExactly(int fd, char* to, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, to, n);
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadLength(int fd, std::size_t& length) {
    unsigned char first = 0;
    if (!ReadExactly(fd, reinterpret_cast<char*>(&first), 1))
        return false;
    if (first < 0x80) {
        length = first;
        return true;
    }
    length = 0;
    for (int i = 0; i < (first & 0x7F); ++i) {
        unsigned char b = 0;
        if (!ReadExactly(fd, reinterpret_cast<char*>(&b), 1))
            return false;
        length = length << 8 | b;
    }
    return true;
}

// Reads a TLV header from a buffer; false at its end.
bool Header(const std::string& in, std::size_t& at, unsigned char& tag, std::size_t& length) {
    if (at >= in.size())
        return false;
    tag = static_cast<unsigned char>(in[at++]);
    const auto first = static_cast<unsigned char>(in[at++]);
    length = first;
    if (first >= 0x80) {
        length = 0;
        for (int i = 0; i < (first & 0x7F); ++i)
            length = length << 8 | static_cast<unsigned char>(in[at++]);
    }
    return true;
}

bool NextRequest(int fd, Request& request) {
    unsigned char tag = 0;
    std::size_t length = 0;
    if (!ReadExactly(fd, reinterpret_cast<char*>(&tag), 1) || !ReadLength(fd, length))
        return false;
    std::string message(length, '\0');
    if (!ReadExactly(fd, message.data(), length))
        return false;
    std::size_t at = 0;
    std::size_t n = 0;
    Header(message, at, tag, n); // message id
    request.id = 0;
    for (std::size_t i = 0; i < n; ++i)
        request.id = request.id << 8 | static_cast<unsigned char>(message[at + i]);
    at += n;
    Header(message, at, request.op, n);
    request.body = message.substr(at, n);
    return true;
}

// The attribute names a search request asks for (its last element).
std::vector<std::string> AskedAttributes(const std::string& body) {
    std::size_t at = 0;
    unsigned char tag = 0;
    std::size_t n = 0;
    std::size_t last = 0;
    std::size_t lastLength = 0;
    while (Header(body, at, tag, n)) {
        last = at;
        lastLength = n;
        at += n;
    }
    std::vector<std::string> names;
    const std::string list = body.substr(last, lastLength);
    for (at = 0; Header(list, at, tag, n); at += n)
        names.push_back(list.substr(at, n));
    return names;
}

bool Send(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// ---- Scenarios --------------------------------------------------------------------------------

// Answers one search request on the connection; false ends the connection.
using Answer = std::function<bool(int fd, const Request& request, int& state)>;

struct Scenario {
    const char* name;
    const char* item; // what the server does
    bool ranged;      // the client reads member of one entry in ranges, else searches paged
    host::LdapLimits limits;
    std::chrono::milliseconds operationTimeout;
    const char* expected; // part of the message
    std::chrono::milliseconds within;
    Answer answer;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

host::LdapLimits Limits(std::function<void(host::LdapLimits&)> change) {
    host::LdapLimits limits;
    change(limits);
    return limits;
}

std::vector<Scenario> Scenarios() {
    const std::string big(1024, 'x');
    return {
        {"endless_entries", "sends entries for ever to one search", false,
         Limits([](auto& l) { l.maxSearchBytes = 64 * 1024 * 1024; }), std::chrono::seconds(5),
         "bytes in one search", std::chrono::seconds(30),
         [big](int fd, const Request& r, int&) {
             for (int i = 0;; ++i)
                 if (!Send(fd, Entry(r.id, "CN=u" + std::to_string(i) + ",DC=x", "cn", {big})))
                     return false;
         }},
        {"endless_entry_count", "sends small entries for ever", false,
         Limits([](auto& l) { l.maxSearchEntries = 100'000; }), std::chrono::seconds(5),
         "more than 100000 entries in one search", std::chrono::seconds(30),
         [](int fd, const Request& r, int&) {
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
             const std::string cookie = "c";
             return Send(fd, Entry(r.id, "CN=same,DC=x", "cn", {"a"}) + Done(r.id, &cookie));
         }},
        {"endless_pages", "a cookie that never ends, new entries on every page", false,
         Limits([](auto& l) { l.maxPages = 2000; }), std::chrono::seconds(5),
         "more than 2000 pages in one search", std::chrono::seconds(30),
         [](int fd, const Request& r, int& page) {
             const std::string cookie = "c" + std::to_string(++page);
             return Send(fd, Entry(r.id, "CN=p" + std::to_string(page) + ",DC=x", "cn", {"a"}) +
                                 Done(r.id, &cookie));
         }},
        {"slow_endless_pages", "a new page every 50 ms for ever", false,
         Limits([](auto& l) { l.wholeOperationTimeouts = 4; }), std::chrono::milliseconds(500),
         "the operation did not end within 2000 ms", std::chrono::seconds(5),
         [](int fd, const Request& r, int& page) {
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
             Send(fd, std::string("\x30\x84\x7F\xFF\xFF\xFF\x02\x01\x01", 9));
             std::this_thread::sleep_for(std::chrono::seconds(30));
             return false;
         }},
        {"range_never_ends", "ranges that advance but never reach \"*\"", true,
         Limits([](auto& l) { l.maxRangedValues = 200'000; }), std::chrono::seconds(5),
         "more than 200000 values", std::chrono::seconds(60),
         [](int fd, const Request& r, int&) {
             const std::string asked = AskedAttributes(r.body).at(0); // member;range=L-H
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
             return Send(fd,
                         Entry(r.id, "CN=g,DC=x", "member;range=0-10", {"CN=a", "CN=b", "CN=c"}) +
                             Done(r.id));
         }},
    };
}

// Serves one connection with the scenario's answers until the client goes.
[[noreturn]] void Serve(int listener, const Answer& answer) {
    const int fd = ::accept(listener, nullptr, nullptr);
    int state = 0;
    Request request;
    while (fd >= 0 && NextRequest(fd, request)) {
        if (request.op == 0x63 && !answer(fd, request, state))
            break;
        if (request.op == 0x42) // unbind
            break;
    }
    ::_exit(0);
}

// Peak resident memory of this process since the last reset, in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string NetNamespace() {
    struct stat st {};
    return ::stat("/proc/self/ns/net", &st) == 0 ? std::to_string(st.st_ino) : std::string();
}

class HostileServer : public ::testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        const std::string before = NetNamespace();
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0)
            << "a network namespace of its own needs root: " << std::strerror(errno);
        ASSERT_NE(NetNamespace(), before) << "not inside a new network namespace";
        // Loopback comes down in a new namespace.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo{};
        std::strcpy(lo.ifr_name, "lo");
        ASSERT_EQ(::ioctl(s, SIOCGIFFLAGS, &lo), 0);
        lo.ifr_flags |= IFF_UP;
        ASSERT_EQ(::ioctl(s, SIOCSIFFLAGS, &lo), 0);
        ::close(s);

        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    void TearDown() override {
        if (server_ > 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
        if (listener_ >= 0)
            ::close(listener_);
    }

    int listener_ = -1;
    int port_ = 0;
    pid_t server_ = -1;
};

TEST_P(HostileServer, EndsWithinItsBoundNamingTheServerAndWhatItExceeded) {
    const Scenario& s = GetParam();
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0)
        Serve(listener_, s.answer);

    host::LdapConnectOptions options("ldap://127.0.0.1:" + std::to_string(port_));
    options.operationTimeout = s.operationTimeout;
    options.limits = s.limits;
    ResetPeak();
    const long before = PeakKiB();
    const auto start = Clock::now();
    std::string message = "(no error)";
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
    EXPECT_NE(message.find("LDAP server ldap://127.0.0.1:" + std::to_string(port_)),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(s.expected), std::string::npos) << message;
    EXPECT_LT(took, s.within);
    EXPECT_LT(peak, 1024 * 1024) << "KiB at the peak"; // well below what an unbounded client takes
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileServer, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
