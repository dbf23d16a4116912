#pragma once
// A small LDAP responder that answers as a test says, well or badly on purpose: just enough
// BER to read binds and searches and to write entries and results. It runs in child
// processes of the test, inside a network namespace of the test's own (loopback only), so
// nothing listens outside the test.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

// ---- BER, as far as the responder needs it ----
std::string Tlv(unsigned char tag, const std::string& value);
std::string Integer(unsigned char tag, long long value);
std::string Octets(const std::string& text);

using Attributes = std::vector<std::pair<std::string, std::vector<std::string>>>;
// A SearchResultEntry of message Id.
std::string Entry(int id, const std::string& dn, const Attributes& attributes);
std::string Entry(int id, const std::string& dn, const std::string& attribute,
                  const std::vector<std::string>& values);
// SearchResultDone with a result code, and a paged-results control when a cookie is given.
std::string Done(int id, const std::string* cookie = nullptr, int code = 0);

bool Send(int fd, const std::string& bytes);

// One request as the responder sees it: its message id, operation tag and raw contents.
struct Request {
    int id = 0;
    unsigned char op = 0;
    std::string body;
};

// What a search request asks: its filter as text ("(&(a=b)(c=*))", values unescaped).
struct Search {
    std::string base;
    int scope = 0; // 0 base, 1 one level, 2 subtree
    std::string filter;
    std::vector<std::string> attributes;
};
Search ParseSearch(const std::string& body);

// Answers one search request on the connection; false ends the connection. State starts at
// 0 for each connection.
using Answer = std::function<bool(int fd, const Request& request, int& state)>;

class Responder {
  public:
    Responder() = default;
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Moves the whole test process into a network namespace of its own, checking that it
    // did, brings its loopback up and listens on it. Fails the test (ASSERT) otherwise.
    void Listen();
    // Forks the responder, which answers binds itself and searches with Answer: the first
    // connection only, or every connection, each in a process of its own.
    void Start(Answer answer, bool everyConnection = false);

    int Port() const { return port_; }
    std::string Uri() const { return "ldap://127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    int port_ = 0;
    pid_t group_ = -1; // the responder's process group: it and its connections
};

} // namespace hostile
