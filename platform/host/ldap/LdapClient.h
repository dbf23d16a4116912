#pragma once
// A small LDAP client over OpenLDAP's libldap for reading a directory such as an Active
// Directory or Samba domain controller: connection with timeouts, TLS with the server's
// certificate checked, simple and Kerberos (SASL GSSAPI) binds, paged searches, ranged reads of
// large multi-valued attributes and filter escaping. It knows nothing of Windows types; the
// account store translates between it and the host's account database.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ldap;
struct ldapmsg;
struct ldapcontrol;

namespace host {
struct SearchBudget;
struct OperationEnd;
} // namespace host

namespace host {

enum class LdapErrorKind {
    LogonFailure,     // wrong name or password, or another logon restriction (see WindowsCode)
    AccountDisabled,  // the account exists but is disabled
    AccessDenied,     // the server refused the operation to this identity (or to none)
    Unreachable,      // no connection, or the server stopped answering within the timeouts
    NoKerberosTicket, // a Kerberos bind without a usable ticket in the credential cache
    TlsFailure,       // TLS could not be set up, or the server's certificate was not trusted
    Refused,          // the client refused to send the request (clear-text or empty password)
    Other,
};

class LdapError : public std::runtime_error {
  public:
    LdapError(LdapErrorKind kind, int ldapCode, std::uint32_t windowsCode,
              std::string serverMessage, const std::string& what);

    LdapErrorKind Kind() const { return kind_; }
    // libldap's result code (negative for client-side failures), 0 when none applies.
    int LdapCode() const { return ldapCode_; }
    // The Windows error code behind the failure: from the bind diagnostic ("data 52e" gives
    // 1326), 1326 for a refused bind without one, 5 for an access refusal, else 0.
    std::uint32_t WindowsCode() const { return windowsCode_; }
    // The server's (or TLS or SASL layer's) own diagnostic text, possibly empty.
    const std::string& ServerMessage() const { return serverMessage_; }

  private:
    LdapErrorKind kind_;
    int ldapCode_;
    std::uint32_t windowsCode_;
    std::string serverMessage_;
};

// The Windows error code in an Active Directory bind diagnostic such as
// "80090308: LdapErr: DSID-0C09041C, comment: AcceptSecurityContext error, data 52e, v4563"
// (hexadecimal after "data "), or 0 when the text carries none.
std::uint32_t WindowsCodeOfDiagnostic(std::string_view message);

// A value for an RFC 4515 search filter: the filter's special characters, NUL and every byte
// outside printable ASCII become \xx, so text (UTF-8) and binary values (a SID) alike can
// never change the filter's structure.
std::string EscapeFilterValue(std::string_view bytes);

// Attribute names (ASCII) compared without regard to letter case, without allocating.
bool SameAttributeName(std::string_view a, std::string_view b);

// One entry of a search result. Values are bytes: UTF-8 for text attributes, the raw octets
// for binary ones (objectSid, objectGUID).
struct LdapEntry {
    std::string dn;
    // Attribute names as the server spells them, with their options ("member;range=0-1499").
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;

    // The values of an attribute, its name compared without regard to letter case; nullptr
    // when the entry does not carry it.
    const std::vector<std::string>* Values(std::string_view name) const;
    // The first value, or the empty text.
    std::string First(std::string_view name) const;
};

// One entry as its message is read: the DN, names and values point into that message and stay
// valid only while the entry is being handed over.
struct LdapAttributeView {
    std::string_view name;
    std::span<const std::string_view> values;
};
struct LdapEntryView {
    std::string_view dn;
    std::span<const LdapAttributeView> attributes;
};

// One attribute of a search entry as the server encodes it: the contents of its SEQUENCE, the
// type, then the SET of its values. Gives the name and appends the values, both pointing into
// Contents; false (Values as they were) for anything not well formed: a length that runs past
// its element, an indefinite or over-long length, or a missing part. Bytes after the SET are
// left unread.
bool DecodeAttribute(std::string_view contents, std::string_view& name,
                     std::vector<std::string_view>& values);

// What takes the entries of one search, one at a time as they arrive. A search the client
// starts over (a plain search the server capped, asked again in pages) first calls startOver:
// every entry handed over before it is to be dropped.
struct LdapEntryVisitor {
    std::function<void(const LdapEntryView&)> entry;
    std::function<void()> startOver;
};

// The range option of an attribute name in a ranged read: "member;range=1500-2999" is 1500 to
// 2999, "member;range=1500-*" is 1500 to the last value (high -1). None for a name without a
// range, or one whose numbers are not plain decimals of at most 15 digits with high >= low.
struct AttributeRange {
    long long low = 0;
    long long high = -1;
};
std::optional<AttributeRange> RangeOfAttribute(std::string_view name);

enum class LdapScope { Base, OneLevel, Subtree };

// Bounds on what a server can make one operation do. Active Directory's own limits lie far
// below them (MaxReceiveBuffer 10 MB, MaxPageSize 1,000, MaxValRange 1,500), so only a broken
// or hostile server reaches one; each ends the operation with an LdapError that names the
// server and the bound. Tests lower them to reach them quickly.
struct LdapLimits {
    // One LDAP message: liblber would otherwise allocate whatever length a header announces.
    std::size_t maxIncomingMessage = 64 * 1024 * 1024;
    // Entries and bytes (DNs, names and values) one search, all its pages together, may
    // return: ten times what the largest directory the program is measured on (20,000 users)
    // sends for its user listing.
    std::size_t maxSearchEntries = 2'000'000;
    std::size_t maxSearchBytes = 512 * 1024 * 1024;
    // Pages of one paged search: a server whose cookie never ends is not followed for ever.
    int maxPages = 100'000;
    // Values one ranged read collects: more members than any group a directory allows.
    long long maxRangedValues = 10'000'000;
    // One search (all its pages) or ranged read (all its ranges) ends within this many times
    // the time one answer may take, however steadily the server keeps answering.
    int wholeOperationTimeouts = 10;
};

struct LdapConnectOptions {
    LdapConnectOptions() = default;
    LdapConnectOptions(std::string uri) : uri(std::move(uri)) {}

    std::string uri;       // ldap://host[:port] or ldaps://host[:port]
    bool startTls = false; // for ldap://: upgrade the connection before anything else
    // CA certificates (PEM) that must have signed the server's certificate; empty leaves
    // libldap's configuration (ldap.conf) in charge.
    std::string caFile;
    std::chrono::milliseconds networkTimeout{5000};    // connecting
    std::chrono::milliseconds operationTimeout{60000}; // waiting for any one answer
    LdapLimits limits;
};

struct LdapSearchOptions {
    // > 0: page from the start with this page size. 0: one plain search, started over in
    // pages of 1000 when the server answers sizeLimitExceeded (Active Directory caps plain
    // searches at its MaxPageSize; Samba never does).
    int pageSize = 0;
};

struct RootDse {
    std::string defaultNamingContext;
    std::string configurationNamingContext;
    std::string dnsHostName;
};

class LdapClient {
  public:
    // Connects (and with startTls or ldaps:// sets up TLS, checking the server's certificate
    // and name). Throws LdapError: Unreachable, TlsFailure or Other.
    explicit LdapClient(const LdapConnectOptions& options);
    ~LdapClient();
    LdapClient(const LdapClient&) = delete;
    LdapClient& operator=(const LdapClient&) = delete;

    bool UsesTls() const;

    // A simple bind (name as DN, user@domain or DOMAIN\user). Refused without sending
    // anything when the connection is not protected by TLS or the password is empty: the
    // first would show the password to the network, the second is an anonymous bind.
    void SimpleBind(const std::string& name, const std::string& password);
    // SASL GSSAPI with the Kerberos ticket of the current credential cache (KRB5CCNAME),
    // using the host name of the URI as given, never a canonicalised one.
    void KerberosBind();
    // A simple bind without name or password: it sends no secret, so it needs no TLS.
    void AnonymousBind();

    // Every operation from now on also ends by At: the deadline of the whole action (a fill
    // or an export) that the operation belongs to, whose Length its message names.
    void SetActionDeadline(std::chrono::steady_clock::time_point at,
                           std::chrono::milliseconds length);

    RootDse ReadRootDse();

    // Entries only; continuation references (other partitions) are left out.
    std::vector<LdapEntry> Search(const std::string& base, LdapScope scope,
                                  const std::string& filter,
                                  const std::vector<std::string>& attributes,
                                  const LdapSearchOptions& options = {});
    // The same search, each entry handed to the visitor as soon as its message is read, so
    // that the caller converts it while the server is still sending; nothing is collected.
    // Every bound of Search holds the same way.
    void SearchEach(const std::string& base, LdapScope scope, const std::string& filter,
                    const std::vector<std::string>& attributes, const LdapEntryVisitor& visitor,
                    const LdapSearchOptions& options = {});

    // Every value of a multi-valued attribute of one entry, read in ranges of `step` values
    // ("member;range=0-1499", "member;range=1500-2999", ...) until the server says "*".
    std::vector<std::string> ReadRanged(const std::string& dn, const std::string& attribute,
                                        int step = 1500);

    // Search requests sent so far: each page and each range counts.
    std::size_t Searches() const { return searches_; }

  private:
    // When an operation starting now must end: the whole-operation bound or the action's
    // deadline, whichever comes first, with the text that says which.
    OperationEnd EndOfOperation() const;
    using EntryFn = std::function<void(const LdapEntryView&)>;
    void SearchPaged(const std::string& base, int scope, const std::string& filter, char** attrs,
                     int pageSize, const OperationEnd& end, const EntryFn& take);
    // Sends one search and hands its entries to Take as they come, within the bounds of the
    // source file and End; gives the final result message (the caller frees it).
    ldapmsg* SearchOnce(const std::string& base, int scope, const std::string& filter, char** attrs,
                        ldapcontrol** serverControls, const EntryFn& take, SearchBudget& budget,
                        const OperationEnd& end, const std::string& what);
    [[noreturn]] void Fail(int rc, const std::string& operation) const;

    struct ldap* ld_ = nullptr;
    std::string uri_;
    std::chrono::milliseconds operationTimeout_;
    std::size_t searches_ = 0;
    LdapLimits limits_;
    std::optional<std::chrono::steady_clock::time_point> actionDeadline_;
    std::chrono::milliseconds actionLength_{0};
};

} // namespace host
