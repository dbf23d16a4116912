/*
 * Answers account questions for a host from an LDAP directory: users, global and local groups,
 * their members, and look-ups by name and SID. Every question to the server goes through ask. ask
 * gets the connection from client(), which opens and binds it lazily under the current identity,
 * sets the action deadline and turns LdapError into StoreError with a status from
 * StatusOfLdapError. Results are cached in mutable members, each stamped with the snapshot it was
 * read in and reused only while the stamp equals CurrentSnapshot(); forget() clears the stamps
 * when logOn or logOff changes identity. Group members pass through memberDns, resolveDns and
 * lookUpDns, which turn member DNs into names and SIDs.
 */
#include "platform/host/ldap/LdapAccountDatabase.h"

#include "platform/rtl/Notices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>

namespace host {

namespace {

// Member DNs that no listing of the snapshot holds are looked up this many to a search; past
// kResolveByListing of them in one snapshot, listing every user once is the cheaper way.
constexpr std::size_t kDnBatch = 100;
// resolveDns compares this with the DNs already resolved plus those still unknown. For example,
// 950 resolved and 60 new make 1010, past the limit, so every user is listed once instead of
// another batched search.
constexpr std::size_t kResolveByListing = 1000;
// Member values asked for at once: Active Directory's MaxValRange.
constexpr int kMemberRange = 1500;

// Answers that refuse one question about an entry, not the connection: noSuchObject and
// insufficientAccessRights.
constexpr int kNoSuchObject = 32;
constexpr int kInsufficientAccess = 50;

// lookUpDns catches only these two and goes on with the next DN. Any other code is rethrown and
// reaches ask, which reports it for the whole question.
bool RefusesTheEntry(const LdapError& e) {
    return e.LdapCode() == kNoSuchObject || e.LdapCode() == kInsufficientAccess;
}

// sAMAccountType values.
constexpr std::uint32_t kNormalUser = 0x30000000;    // 805306368
constexpr std::uint32_t kMachine = 0x30000001;       // 805306369: computers (Domain Computers, Controllers)
constexpr std::uint32_t kSecurityGroup = 0x10000000;  // 268435456: global and universal
constexpr std::uint32_t kAlias = 0x20000000;          // 536870912: built-in and domain-local

// userOf ORs this bit into every user's flags, both with and without a userAccountControl value.
constexpr std::uint32_t UF_SCRIPT = 0x0001;
// Stands for no limit in acctExpires and maxStorage; UnixTime caps real times one below it, so no
// date reads as no limit.
constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// FieldOf turns a position in this list straight into a UserField, so this order and that of the
// enumerators must match. An attribute added here needs its enumerator at the same place.
const std::vector<std::string> kUserAttributes = {
    "sAMAccountName", "displayName",  "description", "comment",      "homeDirectory", "homeDrive",
    "scriptPath",     "profilePath",  "userWorkstations", "userAccountControl", "pwdLastSet",
    "lastLogon",      "lastLogoff",   "accountExpires", "badPwdCount", "logonCount",   "countryCode",
    "codePage",       "objectSid",    "primaryGroupID", "logonHours",  "adminCount",
};
const std::vector<std::string> kGroupAttributes = {"sAMAccountName", "description", "objectSid", "groupType"};
// Enough to name an entry and tell its kind: lookUpDns, findName and findSid read its use from
// sAMAccountType through UseOfType.
const std::vector<std::string> kEntryAttributes = {"sAMAccountName", "objectSid", "sAMAccountType"};

// The value goes through EscapeFilterValue first. findSid and dnOfSid pass raw SID bytes here, as
// well as names.
std::string Filter(const char* attribute, std::string_view value)
{
    return std::string("(") + attribute + "=" + EscapeFilterValue(value) + ")";
}

// TypeFilter(kNormalUser) gives "(sAMAccountType=805306368)", the decimal form used in every
// search for one kind of account.
std::string TypeFilter(std::uint32_t type) { return "(sAMAccountType=" + std::to_string(type) + ")"; }

// Lowers each byte with std::tolower; used so DN parts and memberOf values compare without case.
std::string Lower(std::string text)
{
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads the first value in base 10 with strtoll, so trailing text is ignored ("42x" gives 42). A
// missing value, or one without leading digits, gives otherwise, and a negative number is cast to
// unsigned.
std::uint64_t Number(const LdapEntry& entry, const char* attribute, std::uint64_t otherwise = 0)
{
    const std::string text = entry.First(attribute);
    if (text.empty()) return otherwise;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return otherwise;
    return static_cast<std::uint64_t>(value);
}

// A FILETIME (100 ns since 1601) as seconds since 1970; 0 stays 0.
std::uint32_t UnixTime(std::uint64_t filetime)
{
    // Example: 116444736000000000 + 35000000 gives 3 seconds after 1970. Anything at or before
    // that instant, 0 included, gives 0.
    constexpr std::uint64_t k1970 = 116444736000000000ull;
    if (filetime <= k1970) return 0;
    const std::uint64_t seconds = (filetime - k1970) / 10000000ull;
    // Times at or past kNever would read as no limit or not fit in 32 bits, so they are held at
    // kNever - 1.
    return seconds >= kNever ? kNever - 1 : static_cast<std::uint32_t>(seconds);
}

// Only the top four bits decide, so kMachine (0x30000001) maps to User just as kNormalUser does. A
// top nibble that is none of the three gives Unknown.
SidUse UseOfType(std::uint32_t type)
{
    switch (type & 0xF0000000u) {
    case 0x30000000: return SidUse::User;
    case 0x10000000: return SidUse::Group;
    case 0x20000000: return SidUse::Alias;
    default: return SidUse::Unknown;
    }
}

// Gives 0 for a SID without sub-authorities, which is what value_or(Sid{}) leaves when
// SidFromBinary rejects the bytes.
std::uint32_t Rid(const Sid& sid) { return sid.subAuthorities.empty() ? 0 : sid.subAuthorities.back(); }

// True only for a direct child: S-1-5-32-544 is under S-1-5-32, but neither S-1-5-32 itself nor a
// grandchild of it is.
bool Under(const Sid& sid, const Sid& parent)
{
    return sid.subAuthorities.size() == parent.subAuthorities.size() + 1 && sid.revision == parent.revision &&
           sid.authority == parent.authority &&
           std::equal(parent.subAuthorities.begin(), parent.subAuthorities.end(), sid.subAuthorities.begin());
}

// Joins the values of the DC= parts with dots, in order, and skips all others:
// "CN=Users,DC=ad,DC=test" gives "ad.test", and a DN with no DC= part gives an empty string. The
// prefix test lowers the first three bytes, so "dc=" counts too.
std::string DnsDomainOfDn(const std::string& dn)
{
    std::string domain;
    std::size_t at = 0;
    while (at < dn.size()) {
        const std::size_t comma = std::min(dn.find(',', at), dn.size());
        const std::string part = dn.substr(at, comma - at);
        // Appended piece by piece: a "." + string temporary trips a false -Wrestrict in GCC 12.
        if (Lower(part.substr(0, 3)) == "dc=") {
            if (!domain.empty()) domain += '.';
            domain.append(part, 3);
        }
        at = comma + 1;
    }
    return domain;
}

}  // namespace

// Maps the kind of LDAP failure to the status that StoreError carries and logOn returns. A logon
// failure keeps the Windows code the server gave, when nonzero, and Other falls through to the
// code after the switch.
std::uint32_t StatusOfLdapError(const LdapError& error)
{
    switch (error.Kind()) {
    case LdapErrorKind::LogonFailure: return error.WindowsCode() ? error.WindowsCode() : 1326;
    case LdapErrorKind::AccountDisabled: return 1331;
    case LdapErrorKind::AccessDenied: return 5;
    case LdapErrorKind::Unreachable: return 1722;         // RPC_S_SERVER_UNAVAILABLE
    case LdapErrorKind::NoKerberosTicket: return 1244;    // ERROR_NOT_AUTHENTICATED
    case LdapErrorKind::TlsFailure: return 0x80090325u;  // SEC_E_UNTRUSTED_ROOT
    case LdapErrorKind::Refused: return 1326;             // an empty password is no logon
    case LdapErrorKind::Other: break;
    }
    return 58;  // ERROR_BAD_NET_RESP
}

// Writes the revision, the count of sub-authorities, the six authority bytes as stored, then each
// sub-authority little-endian. For example, S-1-5-32 becomes 01 01 00 00 00 00 00 05 20 00 00 00,
// twelve bytes.
std::string SidToBinary(const Sid& sid)
{
    std::string bytes;
    bytes += static_cast<char>(sid.revision);
    bytes += static_cast<char>(sid.subAuthorities.size());
    for (auto b : sid.authority) bytes += static_cast<char>(b);
    for (std::uint32_t sub : sid.subAuthorities) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((sub >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Inverse of SidToBinary. The length must match the count byte exactly: twelve bytes with count 1
// parse, while twelve with count 2, thirteen with count 1, or a count above kMaxSubAuthorities
// give nullopt.
std::optional<Sid> SidFromBinary(std::string_view bytes)
{
    if (bytes.size() < 8) return std::nullopt;
    const auto count = static_cast<unsigned char>(bytes[1]);
    if (count > kMaxSubAuthorities || bytes.size() != 8 + 4u * count)
        return std::nullopt;
    Sid sid;
    sid.revision = static_cast<std::uint8_t>(bytes[0]);
    for (int i = 0; i < 6; ++i) sid.authority[i] = static_cast<std::uint8_t>(bytes[2 + i]);
    for (unsigned k = 0; k < count; ++k) {
        std::uint32_t sub = 0;
        for (int i = 0; i < 4; ++i) sub |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[8 + 4 * k + i])) << (8 * i);
        sid.subAuthorities.push_back(sub);
    }
    return sid;
}

// Example: "S-1-5-32-544" splits after "S-1-" into 5, 32 and 544. 5 becomes the authority, written
// big-endian into six bytes, and 32 and 544 become the sub-authorities. An empty part from a
// doubled or trailing dash, a non-digit, or a value over its limit gives nullopt.
std::optional<Sid> SidOfText(std::string_view text) {
    if (!text.starts_with("S-1-"))
        return std::nullopt;
    std::vector<std::uint64_t> parts;
    std::size_t at = 4;
    while (at <= text.size()) {
        const std::size_t dash = std::min(text.find('-', at), text.size());
        const std::string_view part = text.substr(at, dash - at);
        // The authority takes six bytes, a sub-authority four, and a SID holds at most 15.
        const std::uint64_t limit = parts.empty() ? kMaxSidAuthority : 0xFFFFFFFFull;
        // Fifteen decimal digits cannot overflow 64 bits, so this length test lets the digit loop
        // run unchecked before the limit test. The size test stops a text with more parts than a
        // SID holds.
        if (part.empty() || part.size() > 15 || parts.size() > kMaxSubAuthorities)
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (value > limit)
            return std::nullopt;
        parts.push_back(value);
        at = dash + 1;
    }
    // An authority alone, as in "S-1-5", is no SID here; at least one sub-authority must follow.
    if (parts.size() < 2)
        return std::nullopt;
    Sid sid;
    const std::uint64_t authority = parts.front();
    for (int i = 0; i < 6; ++i)
        sid.authority[5 - i] = static_cast<std::uint8_t>(authority >> (8 * i));
    for (std::size_t i = 1; i < parts.size(); ++i)
        sid.subAuthorities.push_back(static_cast<std::uint32_t>(parts[i]));
    return sid;
}

// Takes the first RDN of a DN in the ForeignSecurityPrincipals container:
// "CN=S-1-5-11,CN=ForeignSecurityPrincipals,DC=ad,DC=test" gives S-1-5-11. The container test is
// made on a lowered copy, the CN= test on the DN as given.
std::optional<Sid> SidOfForeignDn(const std::string& dn) {
    if (Lower(dn).find(",cn=foreignsecurityprincipals,") == std::string::npos ||
        !dn.starts_with("CN=")) {
        return std::nullopt;
    }
    return SidOfText(std::string_view(dn).substr(3, dn.find(',') - 3));
}

// Each call parses the table's texts anew and compares them in turn. A match comes back with
// SidUse::WellKnownGroup and the table's domain, which is empty for Everyone.
std::optional<Account> WellKnownAccount(const Sid& sid)
{
    struct Known {
        const char* sid;
        const char16_t* domain;
        const char16_t* name;
    };
    static const Known kKnown[] = {
        {"S-1-1-0", u"", u"Everyone"},
        {"S-1-5-2", u"NT AUTHORITY", u"NETWORK"},
        {"S-1-5-4", u"NT AUTHORITY", u"INTERACTIVE"},
        {"S-1-5-6", u"NT AUTHORITY", u"SERVICE"},
        {"S-1-5-7", u"NT AUTHORITY", u"ANONYMOUS LOGON"},
        {"S-1-5-9", u"NT AUTHORITY", u"ENTERPRISE DOMAIN CONTROLLERS"},
        {"S-1-5-11", u"NT AUTHORITY", u"Authenticated Users"},
        {"S-1-5-17", u"NT AUTHORITY", u"IUSR"},
        {"S-1-5-18", u"NT AUTHORITY", u"SYSTEM"},
        {"S-1-5-19", u"NT AUTHORITY", u"LOCAL SERVICE"},
        {"S-1-5-20", u"NT AUTHORITY", u"NETWORK SERVICE"},
    };
    for (const auto& known : kKnown) {
        if (SidOfText(known.sid) == sid) return Account{known.domain, known.name, sid, SidUse::WellKnownGroup};
    }
    return std::nullopt;
}

LdapAccountDatabase::LdapAccountDatabase(DirectoryOptions options) : options_(std::move(options)) {}

LdapAccountDatabase::~LdapAccountDatabase() = default;

// Connects on first use under the current identity. With no bind user, the anonymous option gives
// an anonymous bind and otherwise a Kerberos bind; a bind user gets a simple bind. client_ is set
// only after the bind returns, so a bind that throws leaves no connection behind and the next call
// tries afresh.
LdapClient& LdapAccountDatabase::client() const
{
    if (!client_) {
        LdapConnectOptions connect;
        connect.uri = options_.uri;
        connect.caFile = options_.caFile;
        // A password never travels in clear text: simple binds go over TLS.
        connect.startTls = !bindUser_.empty() && options_.uri.starts_with("ldap://");
        connect.networkTimeout = options_.networkTimeout;
        connect.operationTimeout = options_.operationTimeout;
        auto fresh = std::make_unique<LdapClient>(connect);
        if (bindUser_.empty() && options_.anonymous) {
            fresh->AnonymousBind();
        } else if (bindUser_.empty()) {
            fresh->KerberosBind();
        } else {
            fresh->SimpleBind(bindUser_, bindPassword_);
        }
        client_ = std::move(fresh);
    }
    return *client_;
}

// The closing connection's search count is added to searchesBefore_, so searches() keeps counting
// across reconnects.
void LdapAccountDatabase::dropClient() const {
    if (client_)
        searchesBefore_ += client_->Searches();
    client_.reset();
}

std::size_t LdapAccountDatabase::searches() const {
    return searchesBefore_ + (client_ ? client_->Searches() : 0);
}

// Another identity may see other accounts: nothing read under the last one is answered again.
void LdapAccountDatabase::forget() const {
    // Each cache is used only while its stamp equals CurrentSnapshot(), so zeroed stamps make
    // every cache be read again under the new identity. The domain facts from readDomain are kept.
    usersSnapshot_ = 0;
    global_.snapshot = local_.snapshot = 0;
    resolvedSnapshot_ = globalMembers_.snapshot = localMembers_.snapshot = 0;
    machinesSnapshot_ = globalDns_.snapshot = localDns_.snapshot = 0;
}

// Runs fn against the connection and returns what fn returns. fn may run twice, so each caller's
// fn clears what it gathers before it starts.
template <typename Fn>
auto LdapAccountDatabase::ask(Fn&& fn) const -> decltype(fn(std::declval<LdapClient&>()))
{
    // A connection kept from earlier may just have been closed by the server for idling:
    // then the question is asked once more on a new one.
    for (bool retry = client_ != nullptr;; retry = false) {
        // retry is true only on the first pass, and only if a connection existed before this call.
        // An unreachable failure then drops that connection and loops once more with a new one;
        // any other failure, or a second one, becomes a StoreError at once.
        try {
            LdapClient& ldap = client();
            // The end time passed is SnapshotStart() plus actionDeadline, so it is the same for
            // every question in one snapshot.
            ldap.SetActionDeadline(SnapshotStart() + options_.actionDeadline,
                                   options_.actionDeadline);
            return fn(ldap);
        } catch (const LdapError& e) {
            const bool unreachable = e.Kind() == LdapErrorKind::Unreachable;
            if (unreachable)
                dropClient(); // a failed connection is not used again
            if (!unreachable || !retry) {
                // A bound's message names the server already.
                const std::string text = e.what();
                // The URI is prefixed only when the message does not already contain it, so it
                // never appears twice.
                throw StoreError(StatusOfLdapError(e), text.find(options_.uri) != std::string::npos
                                                           ? text
                                                           : options_.uri + ": " + text);
            }
        }
    }
}

void LdapAccountDatabase::readDomain() const
{
    // domainRead_ is set only after ask returns, so a failed read is tried again on the next call.
    // Once it is set, nothing here reads the domain again, logOn and logOff included.
    if (domainRead_) return;
    ask([&](LdapClient& ldap) {
        const RootDse root = ldap.ReadRootDse();
        // The base may be an organizational unit; the domain itself is the naming context.
        const std::string& naming = root.defaultNamingContext;
        baseDn_ = options_.baseDn.empty() ? naming : options_.baseDn;
        const auto domain = ldap.Search(naming, LdapScope::Base, "(objectClass=*)", {"objectSid"});
        if (domain.empty()) throw LdapError(LdapErrorKind::Other, 32, 0, "", "no entry at " + naming);
        // An objectSid that does not parse leaves Sid{} as the domain SID.
        domainSid_ = SidFromBinary(domain.front().First("objectSid")).value_or(Sid{});
        const auto crossRef = ldap.Search("CN=Partitions," + root.configurationNamingContext, LdapScope::OneLevel,
                                          "(&(objectClass=crossRef)" + Filter("nCName", naming) + ")",
                                          {"nETBIOSName"});
        // The NetBIOS name comes from the crossRef whose nCName is the naming context. Without
        // one, the first DNS label, uppercased, is used: DC=ad,DC=test gives "AD".
        const std::string netbios = crossRef.empty() ? std::string() : crossRef.front().First("nETBIOSName");
        std::string fallback = DnsDomainOfDn(naming);
        fallback = fallback.substr(0, fallback.find('.'));
        std::transform(fallback.begin(), fallback.end(), fallback.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        netbiosName_ = FromUtf8(netbios.empty() ? fallback : netbios);
        // ask returns what fn returns, so the lambda returns a value nothing reads.
        return 0;
    });
    domainRead_ = true;
}

std::string LdapAccountDatabase::baseDn() const
{
    readDomain();
    return baseDn_;
}

WString LdapAccountDatabase::domainName() const
{
    readDomain();
    return netbiosName_;
}

Sid LdapAccountDatabase::domainSid() const
{
    readDomain();
    return domainSid_;
}

// Gives BUILTIN for children of the built-in domain SID, the table's domain for well-known SIDs,
// and the directory's NetBIOS name for every other SID, whether or not it lies under this domain.
WString LdapAccountDatabase::domainOf(const Sid& sid) const
{
    if (Under(sid, BuiltinDomainSid())) return u"BUILTIN";
    if (auto known = WellKnownAccount(sid)) return known->domain;
    return domainName();
}

std::string LdapAccountDatabase::bindName(const WString& user) const
{
    const std::string name = ToUtf8(user);
    // DOMAIN\user, user@realm and distinguished names are understood as they are; a bare
    // name is taken in the controller's own domain, known before any bind.
    if (name.find_first_of("\\@=") != std::string::npos) return name;
    if (domainRead_) return name + "@" + DnsDomainOfDn(baseDn_);
    // The root entry names the domain to anyone, before a bind.
    try {
        // Before the domain is known, an unbound probe connection, separate from client_, reads
        // the root entry. Its operation timeout is the network timeout.
        LdapConnectOptions probe;
        probe.uri = options_.uri;
        probe.caFile = options_.caFile;
        probe.networkTimeout = options_.networkTimeout;
        probe.operationTimeout = options_.networkTimeout;
        return name + "@" + DnsDomainOfDn(LdapClient(probe).ReadRootDse().defaultNamingContext);
    } catch (const LdapError&) {
        // The bind that follows reports what is wrong with the server.
        std::string host = options_.uri.substr(options_.uri.find("://") + 3);
        host = host.substr(0, host.find_first_of(":/"));
        return name + "@" + host.substr(host.find('.') + 1);
    }
}

std::optional<std::uint32_t> LdapAccountDatabase::logOn(const WString& user, const WString& password)
{
    const std::string name = bindName(user);
    const std::string oldUser = std::exchange(bindUser_, name);
    const std::string oldPassword = std::exchange(bindPassword_, ToUtf8(password));
    // The new identity is in place and the old connection moved aside before client() runs, so
    // client() binds anew with the new credentials. On failure the old identity and connection
    // come back and the status is returned. On success the old connection's searches are counted
    // and the caches forgotten.
    auto oldClient = std::move(client_);
    try {
        client();
        if (oldClient)
            searchesBefore_ += oldClient->Searches();
        forget();
        return 0u;
    } catch (const LdapError& e) {
        bindUser_ = oldUser;
        bindPassword_ = oldPassword;
        client_ = std::move(oldClient);
        return StatusOfLdapError(e);
    }
}

void LdapAccountDatabase::logOff()
{
    // With no bind user there is nothing to log off, and the caches stay. Otherwise the next
    // question binds anew, by Kerberos or anonymously.
    if (bindUser_.empty()) return;
    bindUser_.clear();
    bindPassword_.clear();
    dropClient();
    forget();
}

// --- users ---

namespace {

// One enumerator per entry of kUserAttributes, at the same position, then Other for any attribute
// not in that list.
enum class UserField {
    Name,
    FullName,
    Comment,
    UserComment,
    HomeDir,
    HomeDrive,
    ScriptPath,
    Profile,
    Workstations,
    Control,
    PwdLastSet,
    LastLogon,
    LastLogoff,
    Expires,
    BadPwd,
    Logons,
    Country,
    CodePage,
    Sid,
    PrimaryGroup,
    LogonHours,
    AdminCount,
    Other,
};

// kUserAttributes in the order of UserField. Every attribute of every user comes through here:
// the length and first letter rule out most names, and a server that spells the name as it was
// asked for needs no comparison without regard to case.
UserField FieldOf(std::string_view attribute) {
    if (attribute.empty())
        return UserField::Other;
    const auto folded = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    const char first = folded(attribute.front());
    for (std::size_t i = 0; i < kUserAttributes.size(); ++i) {
        const std::string& name = kUserAttributes[i];
        // Example: "objectsid" has the length of "objectSid" and the same folded first letter, so
        // SameAttributeName decides; names of other lengths are passed over without it.
        if (name.size() == attribute.size() && folded(name.front()) == first &&
            (attribute == name || SameAttributeName(attribute, name)))
            return static_cast<UserField>(i);
    }
    return UserField::Other;
}

// Example: "805306368" fits the 32-byte buffer; only a text of 32 bytes or more is copied into a
// std::string. A text without leading digits gives otherwise.
std::uint64_t NumberOf(std::string_view text, std::uint64_t otherwise = 0) {
    if (text.empty())
        return otherwise;
    // strtoll wants a terminated text; the values read here are short.
    char small[32];
    std::string large;
    const char* terminated = small;
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
    } else {
        large.assign(text);
        terminated = large.c_str();
    }
    char* end = nullptr;
    const long long value = std::strtoll(terminated, &end, 10);
    return end == terminated ? otherwise : static_cast<std::uint64_t>(value);
}

} // namespace

// One pass over the entry's attributes, each value going straight to its field.
User LdapAccountDatabase::userOf(const LdapEntryView& entry) const
{
    User u;
    // Defaults for attributes the entry lacks; a value read below replaces each one.
    u.flags = 0x200 | UF_SCRIPT;
    u.primaryGroupId = 513;
    std::uint64_t pwdLastSet = 0, expires = 0;
    for (const auto& [attribute, values] : entry.attributes) {
        if (values.empty())
            continue;
        const std::string_view v = values.front();
        switch (FieldOf(attribute)) {
        case UserField::Name:
            u.name = FromUtf8(v);
            break;
        case UserField::FullName:
            u.fullName = FromUtf8(v);
            break;
        case UserField::Comment:
            u.comment = FromUtf8(v);
            break;
        case UserField::UserComment:
            u.userComment = FromUtf8(v);
            break;
        case UserField::HomeDir:
            u.homeDir = FromUtf8(v);
            break;
        case UserField::HomeDrive:
            u.homeDirDrive = FromUtf8(v);
            break;
        case UserField::ScriptPath:
            u.scriptPath = FromUtf8(v);
            break;
        case UserField::Profile:
            u.profile = FromUtf8(v);
            break;
        case UserField::Workstations:
            u.workstations = FromUtf8(v);
            break;
        // The account-control bits are the flags' own values; the system adds the script bit.
        case UserField::Control:
            // A value that does not parse gives 0x200 before the script bit is added, the same as
            // no value at all.
            u.flags = static_cast<std::uint32_t>(NumberOf(v, 0x200)) | UF_SCRIPT;
            break;
        case UserField::PwdLastSet:
            pwdLastSet = NumberOf(v);
            break;
        case UserField::LastLogon:
            u.lastLogon = UnixTime(NumberOf(v));
            break;
        case UserField::LastLogoff:
            u.lastLogoff = UnixTime(NumberOf(v));
            break;
        case UserField::Expires:
            expires = NumberOf(v);
            break;
        case UserField::BadPwd:
            u.badPwCount = static_cast<std::uint32_t>(NumberOf(v));
            break;
        case UserField::Logons:
            u.numLogons = static_cast<std::uint32_t>(NumberOf(v));
            break;
        case UserField::Country:
            u.countryCode = static_cast<std::uint32_t>(NumberOf(v));
            break;
        case UserField::CodePage:
            u.codePage = static_cast<std::uint32_t>(NumberOf(v));
            break;
        case UserField::Sid:
            // Only the RID is kept; a SID that does not parse gives 0.
            u.userId = Rid(SidFromBinary(v).value_or(Sid{}));
            break;
        case UserField::PrimaryGroup:
            u.primaryGroupId = static_cast<std::uint32_t>(NumberOf(v, 513));
            break;
        case UserField::LogonHours:
            // Only a value of exactly 21 bytes is copied; any other length keeps the default
            // hours.
            if (v.size() == 21)
                std::copy(v.begin(), v.end(), u.logonHours->begin());
            break;
        case UserField::AdminCount:
            // An adminCount of 1 gives priv 2; any other value present gives 1.
            u.priv = NumberOf(v) == 1 ? 2 : 1;
            break;
        case UserField::Other:
            break;
        }
    }
    // Password age is now minus the set time, and 0 when the password was never set or the set
    // time lies ahead of the clock. A pwdLastSet of 0 marks the password as expired.
    const std::uint32_t setAt = UnixTime(pwdLastSet);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    u.passwordAge = setAt && now > setAt ? now - setAt : 0;
    u.passwordExpired = pwdLastSet == 0 ? 1 : 0;
    // An accountExpires of 0, or of 0x7FFFFFFFFFFFFFFF or more, means no expiry, kNever; any other
    // value is converted with UnixTime.
    u.acctExpires = expires == 0 || expires >= 0x7FFFFFFFFFFFFFFFull ? kNever : UnixTime(expires);
    u.maxStorage = kNever;
    return u;
}

bool LdapAccountDatabase::usersCurrent() const {
    return usersSnapshot_ == CurrentSnapshot();
}

// Every normal user in one search, handed out in the order of their relative identifiers: the
// directory's own order belongs to one controller's database. Each entry becomes its record as
// it arrives, while the server is still sending the rest; the records stay where they were
// read and only an index is sorted.
void LdapAccountDatabase::listUsers() const
{
    // Whatever happens below, nothing of an earlier listing is answered from a part-read one.
    const auto startOver = [&] {
        usersSnapshot_ = 0;
        users_.clear();
        byRid_.clear();
        userByName_.clear();
        userByDn_.clear();
    };
    // startOver runs at the start of every attempt and is handed to SearchEach as its second
    // callback, so each attempt begins from empty vectors and maps.
    ask([&](LdapClient& ldap) {
        startOver();
        ldap.SearchEach(baseDn(), LdapScope::Subtree, TypeFilter(kNormalUser), kUserAttributes,
                        {[&](const LdapEntryView& entry) {
                             // A record's position in users_ is fixed once pushed; both maps store
                             // that position, and byRid_ orders the positions afterwards.
                             users_.push_back(userOf(entry));
                             userByName_.emplace(UpperAscii(users_.back().name), users_.size() - 1);
                             userByDn_.emplace(std::string(entry.dn), users_.size() - 1);
                         },
                         startOver});
        return 0;
    });
    // Reached only when ask returned. stable_sort keeps arrival order among equal RIDs, such as
    // the 0 of users whose objectSid did not parse.
    byRid_.resize(users_.size());
    for (std::size_t i = 0; i < byRid_.size(); ++i)
        byRid_[i] = i;
    std::stable_sort(byRid_.begin(), byRid_.end(), [&](std::size_t a, std::size_t b) {
        return users_[a].userId < users_[b].userId;
    });
    // Stamped last, so if ask throws the stamp stays 0 and usersCurrent() is false.
    usersSnapshot_ = CurrentSnapshot();
}

void LdapAccountDatabase::beginUserListing() const {
    if (!usersCurrent())
        listUsers();
}

// Lists only when the stamp is 0: never listed, or forgotten. A listing from an earlier snapshot
// is counted as it stands, whereas beginUserListing lists again.
std::size_t LdapAccountDatabase::userCount() const
{
    if (usersSnapshot_ == 0)
        listUsers();
    return users_.size();
}

const User* LdapAccountDatabase::userAt(std::size_t index) const
{
    // index runs over byRid_, so index 0 is the user with the lowest RID; an index past the end
    // gives nullptr.
    return index < byRid_.size() ? &users_[byRid_[index]] : nullptr;
}

std::optional<User> LdapAccountDatabase::readUser(const WString& name) const
{
    // Keeps only the first matching entry. The second callback clears it, as does the start of
    // each attempt.
    std::optional<User> found;
    ask([&](LdapClient& ldap) {
        found.reset();
        const auto first = [&](const LdapEntryView& entry) {
            if (!found)
                found = userOf(entry);
        };
        ldap.SearchEach(baseDn(), LdapScope::Subtree,
                        "(&" + TypeFilter(kNormalUser) + Filter("sAMAccountName", ToUtf8(name)) + ")",
                        kUserAttributes, {first, [&] { found.reset(); }});
        return 0;
    });
    return found;
}

std::optional<User> LdapAccountDatabase::user(const WString& name) const
{
    // With a current listing, a name it lacks is answered as absent without asking the server.
    if (usersCurrent()) {
        auto at = userByName_.find(UpperAscii(name));
        if (at == userByName_.end())
            return std::nullopt;
        return users_[at->second];
    }
    return readUser(name);
}

// --- groups ---

// Global groups, or built-in and domain-local ones, read once per snapshot: built-in groups
// first, then the domain's, each by relative identifier, as the system lists them.
const LdapAccountDatabase::GroupListing& LdapAccountDatabase::groups(bool global) const
{
    // global_ and local_ each hold one kind; a listing already read in this snapshot is returned
    // as it is.
    GroupListing& listing = global ? global_ : local_;
    if (listing.snapshot == CurrentSnapshot())
        return listing;
    auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, TypeFilter(global ? kSecurityGroup : kAlias),
                           kGroupAttributes);
    });
    struct Read {
        Entry group;
        std::string dn;
        WString comment;
    };
    std::vector<Read> read;
    read.reserve(entries.size());
    for (auto& entry : entries) {
        Entry group;
        group.name = FromUtf8(entry.First("sAMAccountName"));
        // An objectSid that does not parse gives an empty SID, which sorts as not built-in with
        // RID 0.
        group.sid = SidFromBinary(entry.First("objectSid")).value_or(Sid{});
        group.use = global ? SidUse::Group : SidUse::Alias;
        read.push_back(
            Read{std::move(group), std::move(entry.dn), FromUtf8(entry.First("description"))});
    }
    const Sid builtin = BuiltinDomainSid();
    // Built-in groups come first, then the order is by RID; the sort is stable, so equal RIDs keep
    // the server's order.
    std::stable_sort(read.begin(), read.end(), [&](const Read& a, const Read& b) {
        const bool aBuiltin = Under(a.group.sid, builtin), bBuiltin = Under(b.group.sid, builtin);
        if (aBuiltin != bBuiltin)
            return aBuiltin;
        return Rid(a.group.sid) < Rid(b.group.sid);
    });
    // The old listing is replaced whole. entries, comments and dns are parallel vectors, and
    // byName and byDn give positions in them; for two names that fold alike, emplace keeps the
    // first.
    listing = GroupListing{};
    for (auto& r : read) {
        listing.byName.emplace(UpperAscii(r.group.name), listing.entries.size());
        listing.byDn.emplace(r.dn, listing.entries.size());
        listing.dns.push_back(std::move(r.dn));
        listing.entries.push_back(std::move(r.group));
        listing.comments.push_back(std::move(r.comment));
    }
    listing.snapshot = CurrentSnapshot();
    return listing;
}

std::optional<std::size_t> LdapAccountDatabase::findGroup(const GroupListing& listing, const WString& name) const
{
    // Case is ignored as far as UpperAscii folds it.
    auto at = listing.byName.find(UpperAscii(name));
    if (at == listing.byName.end()) return std::nullopt;
    return at->second;
}

std::vector<GlobalGroup> LdapAccountDatabase::globalGroups() const
{
    const GroupListing& listing = groups(true);
    std::vector<GlobalGroup> out;
    out.reserve(listing.entries.size());
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        GlobalGroup g;
        g.name = listing.entries[i].name;
        g.comment = listing.comments[i];
        g.groupId = Rid(listing.entries[i].sid);
        out.push_back(std::move(g));
    }
    return out;
}

std::optional<GlobalGroup> LdapAccountDatabase::globalGroup(const WString& name) const
{
    const GroupListing& listing = groups(true);
    auto at = findGroup(listing, name);
    if (!at) return std::nullopt;
    GlobalGroup g;
    g.name = listing.entries[*at].name;
    g.comment = listing.comments[*at];
    g.groupId = Rid(listing.entries[*at].sid);
    return g;
}

std::vector<LocalGroup> LdapAccountDatabase::localGroups() const
{
    const GroupListing& listing = groups(false);
    std::vector<LocalGroup> out;
    out.reserve(listing.entries.size());
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        // Members stay empty here; localGroupMembers reads them separately.
        out.push_back(LocalGroup{listing.entries[i].name, listing.comments[i], {}, Rid(listing.entries[i].sid)});
    }
    return out;
}

std::optional<LocalGroup> LdapAccountDatabase::localGroup(const WString& name) const
{
    const GroupListing& listing = groups(false);
    auto at = findGroup(listing, name);
    if (!at) return std::nullopt;
    return LocalGroup{listing.entries[*at].name, listing.comments[*at], {}, Rid(listing.entries[*at].sid)};
}

std::size_t LdapAccountDatabase::DnHash::operator()(const std::string& dn) const {
    // DnEqual compares through SameAttributeName. The hash folds A-Z, so DNs that differ only in
    // ASCII case hash alike, as a map that treats them as equal requires.
    std::size_t hash = 14695981039346656037ull; // FNV-1a over the DN with a-z folded
    for (char c : dn) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool LdapAccountDatabase::DnEqual::operator()(const std::string& a, const std::string& b) const {
    return SameAttributeName(a, b);
}

// Looks up, a batch to a search, the DNs that no listing of this snapshot holds.
void LdapAccountDatabase::lookUpDns(const std::vector<std::string>& dns) const {
    // Example: 250 DNs go out as three searches, for 100, 100 and 50 DNs, each an OR of
    // distinguishedName filters.
    for (std::size_t from = 0; from < dns.size(); from += kDnBatch) {
        const std::size_t to = std::min(dns.size(), from + kDnBatch);
        std::string filter = "(|";
        for (std::size_t i = from; i < to; ++i)
            filter += Filter("distinguishedName", dns[i]);
        filter += ")";
        // A server may refuse the whole batch for one DN it will not show: then each DN is
        // asked for on its own, and only those refused are left out.
        std::vector<LdapEntry> entries;
        std::vector<std::string> refused;
        ask([&](LdapClient& ldap) {
            entries.clear();
            refused.clear();
            try {
                // When the batch search succeeds its entries are all there is; the per-DN pass
                // runs only after a refusal.
                entries = ldap.Search(baseDn(), LdapScope::Subtree, filter, kEntryAttributes);
                return 0;
            } catch (const LdapError& e) {
                if (!RefusesTheEntry(e))
                    throw;
            }
            for (std::size_t i = from; i < to; ++i) {
                try {
                    for (auto& entry :
                         ldap.Search(dns[i], LdapScope::Base, "(objectClass=*)", kEntryAttributes))
                        entries.push_back(std::move(entry));
                } catch (const LdapError& e) {
                    if (!RefusesTheEntry(e))
                        throw;
                    // noSuchObject leaves the DN out silently. Only insufficientAccessRights is
                    // recorded, for the count that resolveDns reports.
                    if (e.LdapCode() == kInsufficientAccess)
                        refused.push_back(dns[i]);
                }
            }
            return 0;
        });
        // A DN not given back is gone since the member list was read, or held by another domain.
        for (std::size_t i = from; i < to; ++i)
            resolved_.emplace(dns[i], Entry{});
        // Each DN of the batch has just got an empty placeholder, with emplace keeping any entry
        // already there, so a DN the server did not return is not asked for again this snapshot.
        // Refused DNs are then marked.
        for (const std::string& dn : refused)
            resolved_[dn].refused = true;
        for (const auto& entry : entries) {
            const auto sid = SidFromBinary(entry.First("objectSid"));
            if (!sid)
                continue; // a contact or another object that is no security principal
            // A returned entry replaces the placeholder. It is keyed by the DN as the server
            // spells it, which DnHash and DnEqual match against the asked DN without ASCII case.
            resolved_[entry.dn] =
                Entry{FromUtf8(entry.First("sAMAccountName")), *sid,
                      UseOfType(static_cast<std::uint32_t>(Number(entry, "sAMAccountType")))};
        }
    }
}

// What each member DN stands for: from the listings of this snapshot where they hold it,
// otherwise from batched searches, or from one listing of every user when many are unknown.
// A DN that names nothing readable is left out.
std::vector<LdapAccountDatabase::Entry>
LdapAccountDatabase::resolveDns(const std::vector<std::string>& dns, const WString& group) const {
    const GroupListing& global = groups(true);
    const GroupListing& local = groups(false);
    // resolved_ holds the answers of one snapshot; a new snapshot starts it empty.
    if (resolvedSnapshot_ != CurrentSnapshot()) {
        resolved_.clear();
        resolvedSnapshot_ = CurrentSnapshot();
    }
    // Sources are tried in order: the group listings, the user listing when current, earlier
    // look-ups, and a SID spelled in a foreign-principal DN.
    auto known = [&](const std::string& dn) -> std::optional<Entry> {
        if (auto g = global.byDn.find(dn); g != global.byDn.end())
            return global.entries[g->second];
        if (auto g = local.byDn.find(dn); g != local.byDn.end())
            return local.entries[g->second];
        if (usersCurrent()) {
            if (auto u = userByDn_.find(dn); u != userByDn_.end()) {
                const User& user = users_[u->second];
                return Entry{user.name, ChildSid(domainSid(), user.userId), SidUse::User};
            }
        }
        if (auto r = resolved_.find(dn); r != resolved_.end())
            return r->second;
        if (auto foreign = SidOfForeignDn(dn)) {
            // A foreign SID the table does not know takes its RDN text, the SID itself, as its
            // name, with an empty domain and Unknown use.
            Account account = WellKnownAccount(*foreign).value_or(
                Account{u"", FromUtf8(dn.substr(3, dn.find(',') - 3)), *foreign, SidUse::Unknown});
            return Entry{account.name, *foreign, account.use};
        }
        return std::nullopt;
    };
    std::vector<std::string> unknown;
    for (const std::string& dn : dns) {
        if (!known(dn))
            unknown.push_back(dn);
    }
    // Example: with 900 DNs resolved and 150 unknown, 1050 exceeds kResolveByListing. One user
    // listing then replaces two batched searches, and the DNs it holds drop out of unknown.
    if (!unknown.empty() && !usersCurrent() &&
        resolved_.size() + unknown.size() > kResolveByListing) {
        listUsers();
        std::erase_if(unknown, [&](const std::string& dn) { return userByDn_.count(dn) > 0; });
    }
    // A DN may appear in dns more than once; sorting and unique make sure each is asked for once.
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    lookUpDns(unknown);
    std::vector<Entry> out;
    out.reserve(dns.size());
    std::size_t leftOut = 0;
    std::size_t refused = 0;
    for (const std::string& dn : dns) {
        auto entry = known(dn);
        // An entry with no name, Unknown use and no sub-authorities is a placeholder from
        // lookUpDns: the DN named nothing readable.
        if (entry && (!entry->name.empty() || entry->use != SidUse::Unknown ||
                      !entry->sid.subAuthorities.empty())) {
            out.push_back(std::move(*entry));
        } else if (entry && entry->refused) {
            ++refused;
        } else {
            ++leftOut;
        }
    }
    // Both notices name the server URI and the group, then give how many members were left out for
    // that reason.
    const std::string members = options_.uri + ": グループ「" + ToUtf8(group) + "」のメンバー ";
    // Gone since the member list was read, held by another domain, no security principal (a
    // contact), or not given to this identity: the directory named no account for them.
    if (leftOut > 0) {
        Notices::Report(members + std::to_string(leftOut) +
                        " 件は、ディレクトリが読めるアカウントとして返さなかったため除外しました");
    }
    if (refused > 0) {
        Notices::Report(members + std::to_string(refused) +
                        " 件は、ディレクトリが読み取りを拒否したため除外しました"
                        " (insufficientAccessRights)");
    }
    return out;
}

// Users and computers whose primary group this is: members too, though the group does not
// list them. With a user listing in this snapshot, from it and from one listing of the
// computers, both read once for every group; otherwise one search for this group. In RID order
// either way.
std::vector<WString> LdapAccountDatabase::primaryMembers(std::uint32_t rid) const {
    // Pairs of RID and name, so both sources can be sorted by RID and then reduced to names.
    std::vector<std::pair<std::uint32_t, WString>> found;
    if (usersCurrent()) {
        for (const User& u : users_) {
            if (u.primaryGroupId == rid)
                found.emplace_back(u.userId, u.name);
        }
        // machines() is read once per snapshot and shared by the calls for every group.
        for (const Machine& m : machines()) {
            if (m.primaryGroupId == rid)
                found.emplace_back(m.rid, m.name);
        }
    } else {
        // Without a current listing, one search finds the users and computers whose primaryGroupID
        // is rid.
        const auto entries = ask([&](LdapClient& ldap) {
            return ldap.Search(baseDn(), LdapScope::Subtree,
                               "(&(|" + TypeFilter(kNormalUser) + TypeFilter(kMachine) +
                                   ")(primaryGroupID=" + std::to_string(rid) + "))",
                               {"sAMAccountName", "objectSid"});
        });
        for (const auto& entry : entries) {
            found.emplace_back(Rid(SidFromBinary(entry.First("objectSid")).value_or(Sid{})),
                               FromUtf8(entry.First("sAMAccountName")));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WString> names;
    names.reserve(found.size());
    for (auto& [id, name] : found)
        names.push_back(std::move(name));
    return names;
}

const std::vector<LdapAccountDatabase::Machine>& LdapAccountDatabase::machines() const {
    // One listing of all computers per snapshot; a missing primaryGroupID gives 515.
    if (machinesSnapshot_ == CurrentSnapshot())
        return machines_;
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, TypeFilter(kMachine),
                           {"sAMAccountName", "objectSid", "primaryGroupID"});
    });
    machines_.clear();
    machines_.reserve(entries.size());
    for (const auto& entry : entries) {
        machines_.push_back(
            Machine{FromUtf8(entry.First("sAMAccountName")),
                    Rid(SidFromBinary(entry.First("objectSid")).value_or(Sid{})),
                    static_cast<std::uint32_t>(Number(entry, "primaryGroupID", 515))});
    }
    machinesSnapshot_ = CurrentSnapshot();
    return machines_;
}

// A group's member DNs. The first list asked for in a snapshot is read alone (a look at one
// group); from the second on, the lists of every group of that kind come from one search, as
// an export or a walk through nested groups asks for many. A list that search gives only in
// part (more values than the server hands out at once) is read by ranges.
std::vector<std::string> LdapAccountDatabase::memberDns(const std::string& dn, bool global) const {
    AllMembers& all = global ? globalDns_ : localDns_;
    // AllMembers holds its snapshot, the count of lists asked for, whether the bulk search ran,
    // and the complete lists by DN.
    if (all.snapshot != CurrentSnapshot())
        all = AllMembers{CurrentSnapshot(), 0, false, {}};
    // Example: the first call in a snapshot sets asked to 1 and reads that one group by ranges.
    // The second sets it to 2 and reads every group of the kind in one search. After that, read is
    // true and asked no longer counts.
    if (!all.read && ++all.asked > 1) {
        auto entries = ask([&](LdapClient& ldap) {
            return ldap.Search(baseDn(), LdapScope::Subtree,
                               TypeFilter(global ? kSecurityGroup : kAlias),
                               {"member;range=0-" + std::to_string(kMemberRange - 1)});
        });
        for (auto& entry : entries) {
            std::vector<std::string> members;
            bool whole = true;
            for (auto& [name, values] : entry.attributes) {
                const std::string_view attribute(name);
                const std::size_t option = attribute.find(';');
                // Only attributes whose name before any ';' option is member count, and the values
                // of the last such attribute are kept.
                if (!SameAttributeName(attribute.substr(0, option), "member"))
                    continue;
                // "member" or "member;range=0-*" holds them all; "member;range=0-1499" a part.
                if (option != std::string_view::npos) {
                    const auto range = RangeOfAttribute(attribute);
                    // A range ending in * comes back with high -1, so only 0-* is whole. A plain
                    // member attribute leaves whole true.
                    whole = range && range->low == 0 && range->high == -1;
                }
                members = std::move(values);
            }
            // A group with no member attribute keeps whole true and an empty list, so it is stored
            // as having no members. A partial list is not stored and falls to ReadRanged.
            if (whole)
                all.complete.emplace(std::move(entry.dn), std::move(members));
        }
        all.read = true;
    }
    // The stored list is extracted, so it is handed out once; asking for the same group again in
    // this snapshot reads it by ranges.
    if (auto at = all.complete.find(dn); at != all.complete.end())
        return std::move(all.complete.extract(at).mapped());
    return ask([&](LdapClient& ldap) { return ldap.ReadRanged(dn, "member", kMemberRange); });
}

const std::vector<WString>* LdapAccountDatabase::globalGroupMembers(const WString& group) const
{
    // One map per snapshot, keyed by the uppercased group name. The returned pointer points into
    // it and stays valid until a new snapshot replaces the map.
    if (globalMembers_.snapshot != CurrentSnapshot())
        globalMembers_ = {CurrentSnapshot(), {}};
    const WString key = UpperAscii(group);
    if (auto cached = globalMembers_.byGroup.find(key); cached != globalMembers_.byGroup.end())
        return &cached->second;
    const GroupListing& listing = groups(true);
    auto at = findGroup(listing, group);
    if (!at) return nullptr;
    const std::string dn = listing.dns[*at];
    const std::uint32_t rid = Rid(listing.entries[*at].sid);
    const auto memberDns = this->memberDns(dn, true);
    std::vector<WString> members;
    std::set<WString> seen;
    // Listed members come first, in member-DN order, skipping empty names and names already seen
    // without regard to case. Primary-group members follow in RID order, if not yet listed.
    for (const Entry& entry : resolveDns(memberDns, group)) {
        if (entry.name.empty() || !seen.insert(UpperAscii(entry.name)).second) continue;
        members.push_back(entry.name);
    }
    for (WString& name : primaryMembers(rid)) {
        if (seen.insert(UpperAscii(name)).second) members.push_back(std::move(name));
    }
    return &globalMembers_.byGroup.emplace(key, std::move(members)).first->second;
}

const std::vector<LocalGroupMember>* LdapAccountDatabase::localGroupMembers(const WString& group) const
{
    if (localMembers_.snapshot != CurrentSnapshot())
        localMembers_ = {CurrentSnapshot(), {}};
    const WString key = UpperAscii(group);
    if (auto cached = localMembers_.byGroup.find(key); cached != localMembers_.byGroup.end())
        return &cached->second;
    const GroupListing& listing = groups(false);
    auto at = findGroup(listing, group);
    if (!at) return nullptr;
    const std::string dn = listing.dns[*at];
    const auto memberDns = this->memberDns(dn, false);
    std::vector<LocalGroupMember> members;
    for (const Entry& entry : resolveDns(memberDns, group)) {
        // Well-known members take the table's domain. Unknown ones take none, giving "\" plus the
        // SID text. The rest take domainOf's answer, as in "AD\ann".
        WString domain = entry.use == SidUse::WellKnownGroup ? WellKnownAccount(entry.sid)->domain
                         : entry.use == SidUse::Unknown      ? WString()
                                                             : domainOf(entry.sid);
        members.push_back(LocalGroupMember{entry.sid, entry.use, domain + u"\\" + entry.name});
    }
    return &localMembers_.byGroup.emplace(key, std::move(members)).first->second;
}

// --- look-ups ---

std::optional<Account> LdapAccountDatabase::findName(const WString& name) const
{
    // The listing is consulted only when current and only for users; a group name, or a name it
    // lacks, goes to a search over every kind.
    if (auto at = userByName_.find(UpperAscii(name)); usersCurrent() && at != userByName_.end()) {
        const User& u = users_[at->second];
        return Account{domainName(), u.name, ChildSid(domainSid(), u.userId), SidUse::User};
    }
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, Filter("sAMAccountName", ToUtf8(name)), kEntryAttributes);
    });
    // The first entry whose sAMAccountType maps to a known use wins, and its domain comes from its
    // SID.
    for (const auto& entry : entries) {
        const SidUse use = UseOfType(static_cast<std::uint32_t>(Number(entry, "sAMAccountType")));
        if (use == SidUse::Unknown) continue;
        Sid sid = SidFromBinary(entry.First("objectSid")).value_or(Sid{});
        WString domain = domainOf(sid);
        return Account{std::move(domain), FromUtf8(entry.First("sAMAccountName")), std::move(sid), use};
    }
    return std::nullopt;
}

std::optional<Account> LdapAccountDatabase::findSid(const Sid& sid) const
{
    if (auto known = WellKnownAccount(sid)) return known;
    // Only SIDs one level under the domain SID or the built-in SID are searched for; any other SID
    // that is not well known gives nullopt without a search.
    if (!Under(sid, domainSid()) && !Under(sid, BuiltinDomainSid())) return std::nullopt;
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, Filter("objectSid", SidToBinary(sid)), kEntryAttributes);
    });
    for (const auto& entry : entries) {
        const SidUse use = UseOfType(static_cast<std::uint32_t>(Number(entry, "sAMAccountType")));
        if (use == SidUse::Unknown) continue;
        return Account{domainOf(sid), FromUtf8(entry.First("sAMAccountName")), sid, use};
    }
    return std::nullopt;
}

std::optional<std::vector<WString>> LdapAccountDatabase::groupsOfUser(const WString& user) const
{
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree,
                           "(&" + TypeFilter(kNormalUser) + Filter("sAMAccountName", ToUtf8(user)) + ")",
                           {"memberOf", "primaryGroupID"});
    });
    // No such user gives nullopt, while an existing user in no group gets an empty list.
    if (entries.empty()) return std::nullopt;
    std::set<std::string> memberOf;
    if (const auto* values = entries.front().Values("memberOf")) {
        for (const auto& dn : *values) memberOf.insert(Lower(dn));
    }
    const auto primary = static_cast<std::uint32_t>(Number(entries.front(), "primaryGroupID", 513));
    const GroupListing& listing = groups(true);
    std::vector<WString> out;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        // DNs are compared lowered, since memberOf may spell a DN differently from the listing;
        // the group whose RID is the user's primaryGroupID counts as well.
        if (memberOf.count(Lower(listing.dns[i])) || Rid(listing.entries[i].sid) == primary) {
            out.push_back(listing.entries[i].name);
        }
    }
    return out;
}

std::optional<std::string> LdapAccountDatabase::dnOfSid(const Sid& sid) const
{
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, Filter("objectSid", SidToBinary(sid)), {"objectSid"});
    });
    if (entries.empty()) return std::nullopt;
    return entries.front().dn;
}

std::vector<WString> LdapAccountDatabase::localGroupsOf(const std::vector<Sid>& sids) const
{
    // Makes one dnOfSid search per SID, then one search for alias groups holding any of those DNs.
    // SIDs without an entry add nothing, and with none found no group search is made.
    std::string any;
    for (const Sid& sid : sids) {
        if (auto dn = dnOfSid(sid)) any += Filter("member", *dn);
    }
    if (any.empty()) return {};
    const auto entries = ask([&](LdapClient& ldap) {
        return ldap.Search(baseDn(), LdapScope::Subtree, "(&" + TypeFilter(kAlias) + "(|" + any + "))",
                           {"sAMAccountName"});
    });
    std::set<WString> holding;
    for (const auto& entry : entries) holding.insert(UpperAscii(FromUtf8(entry.First("sAMAccountName"))));
    // In the order the group listing gives.
    std::vector<WString> out;
    // The result follows the order of groups(false): built-in groups first, then by RID.
    for (const Entry& group : groups(false).entries) {
        if (holding.count(UpperAscii(group.name))) out.push_back(group.name);
    }
    return out;
}

std::optional<TerminalConfig> LdapAccountDatabase::terminalConfig(const WString& userName) const
{
    // The directory keeps these settings in a blob this store does not read; an existing
    // user has the defaults.
    if (!user(userName)) return std::nullopt;
    return TerminalConfig{};
}

}  // namespace host
