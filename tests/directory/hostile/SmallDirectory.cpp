/*
 * Serves searches from the small directory. Each search body is parsed once and offered first to
 * the scenario's twist. Only when the twist returns no value does AnswerWell answer, matching
 * base, scope and filter in a fixed order and writing its entries followed by a SearchResultDone.
 * Sid builds the binary SIDs the entries carry, and DescriptionOf writes the host description that
 * points the program at the responder.
 */
#include "directory/hostile/SmallDirectory.h"

#include <vector>

namespace hostile {

namespace {

// S-1-5-21-1-2-3, with a relative identifier when one is given.
std::string Sid(std::optional<unsigned> rid = std::nullopt) {
    std::vector<unsigned> subs{21, 1, 2, 3};
    if (rid)
        subs.push_back(*rid);
    // Binary SID layout: revision 1, the count of sub-authorities, then the six-byte authority
    // ending in 5, then each sub-authority in four little-endian bytes. Sid() is 8 + 4*4 = 24
    // bytes and Sid(1100) is 8 + 5*4 = 28.
    std::string bytes = {1, static_cast<char>(subs.size()), 0, 0, 0, 0, 0, 5};
    for (unsigned sub : subs)
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((sub >> (8 * i)) & 0xFF);
    return bytes;
}

bool AnswerWell(int fd, const Request& r, const Search& q) {
    // An empty base at base scope is the root entry read. It gives kBase and the configuration
    // context that the Partitions search below is made under.
    if (q.base.empty() && q.scope == 0)
        return Send(fd, Entry(r.id, "",
                              {{"defaultNamingContext", {kBase}},
                               {"configurationNamingContext", {"CN=Configuration," + kBase}},
                               {"dnsHostName", {"dc1.hostile.test"}}}) +
                            Done(r.id));
    if (q.base == kBase && q.scope == 0)
        return Send(fd, Entry(r.id, kBase, "objectSid", {Sid()}) + Done(r.id));
    if (q.base.starts_with("CN=Partitions,"))
        return Send(fd, Entry(r.id, "CN=HOSTILE,CN=Partitions,CN=Configuration," + kBase,
                              "nETBIOSName", {"HOSTILE"}) +
                            Done(r.id));
    // Both users share the message id of the one request, and a single Done closes the listing.
    if (IsUserListing(q))
        return Send(fd, User(r.id, "taro", 1001) + User(r.id, "hanako", 1002) + Done(r.id));
    if (q.filter == "(sAMAccountType=268435456)")
        return Send(fd, Entry(r.id, kStaff,
                              {{"sAMAccountName", {"Staff"}},
                               {"objectSid", {Sid(1100)}},
                               {"groupType", {"-2147483646"}}}) +
                            Done(r.id));
    // Only a ranged member read of Staff gets its members, all in a single range ending in *.
    // kSecret is among them, though the users listing never returns it.
    if (q.base == kStaff && !q.attributes.empty() && q.attributes[0].starts_with("member;range="))
        return Send(fd, Entry(r.id, kStaff, "member;range=0-*",
                              {"CN=taro," + kUsers, "CN=hanako," + kUsers, kSecret}) +
                            Done(r.id));
    // Anything else (local groups, primary group members, the third DN) finds nothing.
    return Send(fd, Done(r.id));
}

} // namespace

std::string User(int id, const std::string& name, unsigned rid) {
    return Entry(id, "CN=" + name + "," + kUsers,
                 {{"sAMAccountName", {name}},
                  {"objectSid", {Sid(rid)}},
                  {"userAccountControl", {"512"}},
                  {"primaryGroupID", {"513"}}});
}

bool IsUserListing(const Search& q) {
    return q.filter == "(sAMAccountType=805306368)";
}

bool IsMemberLookUp(const Search& q) {
    return q.filter.starts_with("(|(distinguishedName=");
}

Answer SmallDirectory(Twist twist) {
    return [twist](int fd, const Request& r, int& state) {
        const Search q = ParseSearch(r.body);
        // A twist that returns a value has already written whatever it answers. Its bool becomes
        // the connection's verdict, and the well-formed answer is not sent as well.
        if (auto answered = twist(fd, r, q, state))
            return *answered;
        return AnswerWell(fd, r, q);
    };
}

// uri and settings are spliced in as raw text, so settings must begin with a comma and keep the
// JSON valid.
std::string DescriptionOf(const std::string& uri, const std::string& settings) {
    return R"({
  "machine": {"computerName": "WS01", "domainName": "HOSTILE", "dcName": "DC1"},
  "servers": [
    {"name": "DC1", "directory": {"uri": ")" +
           uri + R"(", "bind": "anonymous")" + settings + R"(}},
    {"name": "WS01", "domainSid": "S-1-5-21-7-8-9"}
  ]
})";
}

} // namespace hostile
