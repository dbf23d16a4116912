/*
 * Serves LDAP badly on purpose for tests. Listen moves the whole test process into a new network
 * namespace, brings loopback up and binds a port on 127.0.0.1. Start then forks a child in its own
 * process group that accepts connections on that port. Each connection reads BER-framed requests
 * and answers bind itself. It hands each search to the scenario's Answer with a counter that lives
 * as long as the connection, and ends on unbind, a failed read or a false Answer. Tlv, Integer,
 * Octets, Entry and Done build replies, and ParseSearch and FilterText take a search apart. Listen
 * must come before Start, and the destructor kills the whole group.
 */
#include "directory/hostile/Responder.h"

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

#include <cerrno>
#include <csignal>
#include <cstring>

namespace hostile {

namespace {

// BER definite length: one byte below 128; otherwise 0x80 plus the count of bytes, then the bytes,
// most significant first. For example, 300 gives 82 01 2C.
std::string Length(std::size_t n) {
    if (n < 0x80)
        return std::string(1, static_cast<char>(n));
    std::string bytes;
    for (; n > 0; n >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
    return static_cast<char>(0x80 | bytes.size()) + bytes;
}

// Loops because read may return fewer bytes than asked. End of file or an error gives false, so
// half a message ends the connection.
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

// The same two length forms as Length, read from the socket one byte at a time.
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

// Reads a TLV header from a buffer; false at its end or where it runs past it.
bool Header(const std::string& in, std::size_t& at, unsigned char& tag, std::size_t& length) {
    // Needs at least a tag and a first length byte. A long length cut off by the end of the buffer
    // is built from what is there, and the last check rejects it if its content would run past the
    // end.
    if (at + 2 > in.size())
        return false;
    tag = static_cast<unsigned char>(in[at++]);
    const auto first = static_cast<unsigned char>(in[at++]);
    length = first;
    if (first >= 0x80) {
        length = 0;
        for (int i = 0; i < (first & 0x7F) && at < in.size(); ++i)
            length = length << 8 | static_cast<unsigned char>(in[at++]);
    }
    return at + length <= in.size();
}

bool NextRequest(int fd, Request& request) {
    unsigned char tag = 0;
    std::size_t length = 0;
    if (!ReadExactly(fd, reinterpret_cast<char*>(&tag), 1) || !ReadLength(fd, length))
        return false;
    // The whole message is read before any of it is parsed.
    std::string message(length, '\0');
    if (!ReadExactly(fd, message.data(), length))
        return false;
    std::size_t at = 0;
    std::size_t n = 0;
    // The message id, an INTEGER whose content bytes are put together most significant first.
    if (!Header(message, at, tag, n)) // message id
        return false;
    request.id = 0;
    for (std::size_t i = 0; i < n; ++i)
        request.id = request.id << 8 | static_cast<unsigned char>(message[at + i]);
    at += n;
    // The protocol op: its tag becomes op and its content becomes body.
    if (!Header(message, at, request.op, n))
        return false;
    request.body = message.substr(at, n);
    return true;
}

// The filter at At as RFC 4515 text, values as they are.
std::string FilterText(const std::string& in, std::size_t& at) {
    unsigned char tag = 0;
    std::size_t n = 0;
    if (!Header(in, at, tag, n))
        return {};
    const std::string inner = in.substr(at, n);
    at += n;
    std::size_t i = 0;
    // Renders the two parts of an attribute-value assertion, e.g. (cn=a). A part that does not
    // parse is left out, but the separator stays.
    const auto two = [&](const char* between) {
        unsigned char t = 0;
        std::size_t k = 0;
        std::string text = "(";
        if (Header(inner, i, t, k))
            text += inner.substr(i, k);
        i += k;
        text += between;
        if (Header(inner, i, t, k))
            text += inner.substr(i, k);
        return text + ")";
    };
    // Filter tags from RFC 4511: 0xA0 and, 0xA1 or, 0xA2 not, 0xA3 equality, 0xA5
    // greater-or-equal, 0xA6 less-or-equal, 0x87 present. Any other kind, such as substrings,
    // becomes (?).
    switch (tag) {
    case 0xA0:
    case 0xA1:
    case 0xA2: {
        std::string text = tag == 0xA0 ? "(&" : tag == 0xA1 ? "(|" : "(!";
        // Recurses over each nested filter until the inner bytes are used up.
        while (i < inner.size())
            text += FilterText(inner, i);
        return text + ")";
    }
    case 0xA3:
        return two("=");
    case 0xA5:
        return two(">=");
    case 0xA6:
        return two("<=");
    case 0x87:
        return "(" + inner + "=*)";
    default:
        return "(?)";
    }
}

void ServeConnection(int fd, const Answer& answer) {
    // Starts at 0 on each connection and is passed to every search on it, which lets a scenario
    // count pages.
    int state = 0;
    Request request;
    while (NextRequest(fd, request)) {
        // Every bind gets result code 0 with an empty DN and message. Ops other than bind, search
        // and unbind are read and go unanswered.
        if (request.op == 0x60) { // bind: anyone may
            const std::string done = Integer(0x0A, 0) + Octets("") + Octets("");
            if (!Send(fd, Tlv(0x30, Integer(0x02, request.id) + Tlv(0x61, done))))
                break;
        } else if (request.op == 0x63 && !answer(fd, request, state)) {
            break;
        } else if (request.op == 0x42) { // unbind
            break;
        }
    }
    ::close(fd);
}

// The inode of the namespace link identifies the namespace; empty when stat fails.
std::string NetNamespace() {
    struct stat st {};
    return ::stat("/proc/self/ns/net", &st) == 0 ? std::to_string(st.st_ino) : std::string();
}

} // namespace

std::string Tlv(unsigned char tag, const std::string& value) {
    return static_cast<char>(tag) + Length(value.size()) + value;
}

// Two's complement, most significant byte first, in the shortest form. For values of 0 and up, a
// leading 0 byte keeps a set top bit from reading as negative, e.g. 200 gives 00 C8.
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

// A SearchResultEntry (tag 0x64) inside an LDAPMessage: the DN, then a SEQUENCE of attributes,
// each a name and a SET of values.
std::string Entry(int id, const std::string& dn, const Attributes& attributes) {
    std::string list;
    for (const auto& [name, values] : attributes) {
        std::string set;
        for (const auto& v : values)
            set += Octets(v);
        list += Tlv(0x30, Octets(name) + Tlv(0x31, set));
    }
    return Tlv(0x30, Integer(0x02, id) + Tlv(0x64, Octets(dn) + Tlv(0x30, list)));
}

std::string Entry(int id, const std::string& dn, const std::string& attribute,
                  const std::vector<std::string>& values) {
    return Entry(id, dn, Attributes{{attribute, values}});
}

// A SearchResultDone with the given result code. With a cookie, controls element [0] carries
// control 1.2.840.113556.1.4.319, whose value is a SEQUENCE of size 0 and the cookie. A null
// cookie sends no control, and an empty cookie ends paging.
std::string Done(int id, const std::string* cookie, int code) {
    std::string message =
        Integer(0x02, id) + Tlv(0x65, Integer(0x0A, code) + Octets("") + Octets(""));
    if (cookie) {
        const std::string value = Tlv(0x30, Integer(0x02, 0) + Octets(*cookie));
        message += Tlv(0xA0, Tlv(0x30, Octets("1.2.840.113556.1.4.319") + Octets(value)));
    }
    return Tlv(0x30, message);
}

// A single send, so a partial write counts as failure. MSG_NOSIGNAL turns a closed peer into a
// false return instead of SIGPIPE.
bool Send(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

Search ParseSearch(const std::string& body) {
    Search search;
    std::size_t at = 0;
    unsigned char tag = 0;
    std::size_t n = 0;
    if (!Header(body, at, tag, n))
        return search;
    search.base = body.substr(at, n);
    at += n;
    if (!Header(body, at, tag, n))
        return search;
    // The first content byte of the scope ENUMERATED: 0 base, 1 one level, 2 subtree.
    search.scope = n > 0 ? body[at] : 0;
    at += n;
    for (int skip = 0; skip < 4 && Header(body, at, tag, n); ++skip) // deref, limits, typesOnly
        at += n;
    search.filter = FilterText(body, at);
    if (!Header(body, at, tag, n))
        return search;
    const std::string list = body.substr(at, n);
    // Each attribute description in the list, e.g. member;range=0-*.
    for (std::size_t i = 0; Header(list, i, tag, n); i += n)
        search.attributes.push_back(list.substr(i, n));
    return search;
}

Responder::~Responder() {
    // The acceptor and the children it forks for connections share one process group, so this
    // kills them all.
    if (group_ > 0) {
        ::kill(-group_, SIGKILL);
        ::waitpid(group_, nullptr, 0);
    }
    if (listener_ >= 0)
        ::close(listener_);
}

void Responder::Listen() {
    const std::string before = NetNamespace();
    // The whole test process moves into the new namespace, and so does any program it forks later.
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

    // The address's port stays 0, so the kernel picks one, and getsockname reads it back.
    // SOCK_CLOEXEC keeps the listener out of programs started with exec.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 16), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

void Responder::Start(Answer answer, bool everyConnection) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, setpgid(0, 0) makes it the leader of its own group, which the destructor
    // kills.
    if (child == 0) {
        ::setpgid(0, 0);
        // Serves only the first connection, then exits.
        if (!everyConnection) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0)
                ServeConnection(fd, answer);
            ::_exit(0);
        }
        std::signal(SIGCHLD, SIG_IGN); // connections end without being waited for
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Each connection runs in its own process, so a frozen answer holds up no other
            // connection, and each one's counter starts again.
            if (::fork() == 0) {
                ServeConnection(fd, answer);
                ::_exit(0);
            }
            ::close(fd);
        }
    }
    ::setpgid(child, child); // also here, so that no kill can come before the child's own
    group_ = child;
}

} // namespace hostile
