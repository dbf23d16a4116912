/*
 * Wraps libldap behind LdapClient: the constructor sets up and connects one handle (protocol,
 * timeouts, TLS, a cap on incoming messages), and one of the three bind methods then authenticates
 * it. Every request goes through SearchOnce, which sends one search and takes the answer a message
 * at a time. It enforces the entry and byte bounds of limits_ and the end time that EndOfOperation
 * derives from the operation timeout and any action deadline. SearchEach chooses a plain or paged
 * search; SearchPaged and ReadRanged loop over SearchOnce and check that each page or range
 * advances. Entries are decoded in place into views that live only as long as their message, and
 * every failure leaves as an LdapError whose kind and Windows code ErrorOf derives.
 */
#include "platform/host/ldap/LdapClient.h"

// Must come before ldap.h, which reads it when deciding what to declare; everything here uses the
// _ext and sasl calls.
#define LDAP_DEPRECATED 0
#include <ldap.h>
#include <sasl/sasl.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace host {

// What one search has been given so far, against the bounds below.
struct SearchBudget {
    // SearchPaged keeps one budget across all its pages, so the bounds apply to the whole search,
    // not to each page.
    std::size_t entries = 0;
    std::size_t bytes = 0;
};

// When one operation must end, and what its message says when it does not.
struct OperationEnd {
    // The earlier of now plus the whole-operation allowance and the action deadline; bound is the
    // text the error carries once that time has passed.
    std::chrono::steady_clock::time_point at;
    std::string bound;
};

namespace {

// Owners of libldap's buffers, each released with its own routine.
struct MessageFree {
    void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
struct MemFree {
    void operator()(char* p) const { ldap_memfree(p); }
};
struct BerFree {
    // The 0 leaves the underlying buffer alone: the element from ldap_get_dn_ber reads the
    // message's own buffer, which the message frees.
    void operator()(BerElement* b) const { ber_free(b, 0); }
};
struct ControlFree {
    void operator()(LDAPControl* c) const { ldap_control_free(c); }
};
struct ControlsFree {
    void operator()(LDAPControl** c) const { ldap_controls_free(c); }
};
using MessagePtr = std::unique_ptr<LDAPMessage, MessageFree>;
using MemPtr = std::unique_ptr<char, MemFree>;
using BerPtr = std::unique_ptr<BerElement, BerFree>;
using ControlPtr = std::unique_ptr<LDAPControl, ControlFree>;
using ControlsPtr = std::unique_ptr<LDAPControl*, ControlsFree>;

// The paged-results cookie is allocated by liblber.
struct Cookie {
    // Empty asks for the first page; ldap_parse_pageresponse_control allocates a new value here
    // for each page, and Clear releases the previous one before that happens.
    berval value{0, nullptr};
    ~Cookie() { Clear(); }
    void Clear() {
        ber_memfree(value.bv_val);
        value = {0, nullptr};
    }
};

// Used only when a plain search hits the server's size limit and SearchEach starts over in pages.
constexpr int kServerPageSize = 1000;

// Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// "3 s", or "2500 ms" where seconds would round.
std::string DurationText(std::chrono::milliseconds length) {
    // 1800000 ms gives "1800 s"; 2500 ms gives "2500 ms".
    if (length.count() % 1000 == 0)
        return std::to_string(length.count() / 1000) + " s";
    return std::to_string(length.count()) + " ms";
}

// The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A case-insensitive substring test, used to recognise the server's and SASL's diagnostic texts.
bool Contains(std::string_view text, std::string_view part) {
    return Lower(text).find(Lower(part)) != std::string::npos;
}

// Empty when there is no handle, no message or the option cannot be read; the string the option
// hands back must be released with ldap_memfree, which MemPtr does.
std::string Diagnostic(LDAP* ld) {
    char* raw = nullptr;
    if (ld == nullptr || ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &raw) != LDAP_OPT_SUCCESS)
        return {};
    MemPtr owned(raw);
    return raw != nullptr ? std::string(raw) : std::string();
}

// What a failed call means to the caller. Logon failures carry the Windows code the server
// put into its diagnostic; a refusal without one is a plain logon failure.
LdapError ErrorOf(int rc, std::string message, const std::string& operation) {
    // Kind Other with Windows code 0 unless one of the cases below sets them.
    LdapErrorKind kind = LdapErrorKind::Other;
    std::uint32_t windowsCode = 0;
    switch (rc) {
    case LDAP_INVALID_CREDENTIALS:
        // A diagnostic containing "data 52e," yields 0x52e = 1326 and so LogonFailure; without any
        // such code, 1326 is assumed.
        windowsCode = WindowsCodeOfDiagnostic(message);
        if (windowsCode == 0)
            windowsCode = 1326;
        kind = windowsCode == 1331 ? LdapErrorKind::AccountDisabled : LdapErrorKind::LogonFailure;
        break;
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_CONFIDENTIALITY_REQUIRED:
    case LDAP_INAPPROPRIATE_AUTH:
        kind = LdapErrorKind::AccessDenied;
        windowsCode = 5;
        break;
    // Without those texts an operations error stays Other with code 0.
    case LDAP_OPERATIONS_ERROR:
        // How the DC answers a search on a connection that never bound.
        if (Contains(message, "without authentication") ||
            Contains(message, "successful bind must be completed")) {
            kind = LdapErrorKind::AccessDenied;
            windowsCode = 5;
        }
        break;
    // Unreachable carries no Windows code; its caller decides what a lost server means.
    case LDAP_SERVER_DOWN:
    case LDAP_TIMEOUT:
    case LDAP_CONNECT_ERROR:
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE:
        kind = LdapErrorKind::Unreachable;
        break;
    case LDAP_LOCAL_ERROR:
    case LDAP_AUTH_UNKNOWN:
        // SASL's GSSAPI layer reports a missing or expired ticket only in its text.
        if (Contains(message, "No Kerberos credentials") ||
            Contains(message, "No credentials cache") ||
            Contains(message, "No credentials were supplied") ||
            Contains(message, "Credentials cache file") || Contains(message, "Ticket expired"))
            kind = LdapErrorKind::NoKerberosTicket;
        break;
    default:
        break;
    }
    // The text is the operation, the library's wording for rc and, when there is one, the server's
    // message in parentheses.
    std::string what = operation + ": " + ldap_err2string(rc);
    if (!message.empty())
        what += " (" + message + ")";
    return LdapError(kind, rc, windowsCode, std::move(message), what);
}

// Worded for TLS failure messages: either the CA file that was given or ldap.conf's trust.
std::string CaText(const std::string& caFile) {
    return caFile.empty() ? std::string("a CA that ldap.conf trusts") : "the CA in " + caFile;
}

// Subtree, and any value outside the enumeration, fall through to a subtree search.
int ScopeOf(LdapScope scope) {
    switch (scope) {
    case LdapScope::Base:
        return LDAP_SCOPE_BASE;
    case LdapScope::OneLevel:
        return LDAP_SCOPE_ONELEVEL;
    case LdapScope::Subtree:
        break;
    }
    return LDAP_SCOPE_SUBTREE;
}

// libldap wants a NULL-terminated char* array.
std::vector<char*> AttributeArray(const std::vector<std::string>& attributes) {
    std::vector<char*> out;
    for (const auto& a : attributes)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// One BER element at the front of Rest: its contents, and Rest moved past it. Tags of any
// number are skipped over without looking at them, as the library's own reading does.
bool TakeElement(std::string_view& rest, std::string_view& contents) {
    std::size_t at = 0;
    if (rest.empty())
        return false;
    // A first tag byte whose low five bits are all set introduces the multi-byte tag form.
    if ((static_cast<unsigned char>(rest[at++]) & 0x1F) == 0x1F) {
        // A high tag number: more bytes while their top bit is set.
        for (;;) {
            // At most four tag bytes may follow the first; a fifth with its top bit set fails.
            if (at >= rest.size() || at > 4)
                return false;
            if ((static_cast<unsigned char>(rest[at++]) & 0x80) == 0)
                break;
        }
    }
    // The length octet must be present after the tag.
    if (at >= rest.size())
        return false;
    const auto first = static_cast<unsigned char>(rest[at++]);
    std::size_t length = first;
    // Long form: the low seven bits count the length bytes that follow, so 0x82 0x01 0x00 gives a
    // length of 256.
    if (first & 0x80) {
        const std::size_t bytes = first & 0x7F;
        // No indefinite lengths in LDAP, and none beyond four bytes.
        if (bytes == 0 || bytes > 4 || rest.size() - at < bytes)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(rest[at++]);
    }
    // Compared against what remains rather than adding to at, so a length near the size_t maximum
    // cannot wrap.
    if (length > rest.size() - at)
        return false;
    // For the bytes 04 03 61 62 63 the contents are "abc", and Rest begins right after the c.
    contents = rest.substr(at, length);
    rest.remove_prefix(at + length);
    return true;
}

// Reads entry messages into views, keeping its buffers from one entry to the next. Each view
// points into the message, which must outlive it.
class EntryReader {
  public:
    // Reads the entry E of its message; false when its DN cannot be read. Each attribute is
    // decoded where it lies, without a copy or an allocation of the library's.
    bool Read(LDAP* ld, LDAPMessage* e) {
        // The reader is reused for every entry of a search, so clearing keeps the vectors'
        // capacity and avoids allocating per entry.
        values_.clear();
        spans_.clear();
        attributes_.clear();
        bytes_ = 0;
        BerElement* rawBer = nullptr;
        berval dn{0, nullptr};
        // Gives the DN, pointing into the message, and a BER element positioned at the start of
        // the attribute list.
        const int rc = ldap_get_dn_ber(ld, e, &rawBer, &dn);
        BerPtr ber(rawBer);
        if (rc != LDAP_SUCCESS)
            return false;
        view_.dn = std::string_view(dn.bv_val, dn.bv_len);
        bytes_ = dn.bv_len;
        // The attribute list's SEQUENCE is open: each of its elements is one attribute.
        // Controls after it carry another tag and end the list.
        ber_len_t length = 0;
        // Attributes that follow one DecodeAttribute cannot read are dropped, yet the entry is
        // still returned as read.
        while (ber_peek_tag(ber.get(), &length) == LBER_SEQUENCE) {
            berval element{0, nullptr};
            if (ber_skip_element(ber.get(), &element) == LBER_DEFAULT)
                break;
            std::string_view name;
            const std::size_t first = values_.size();
            if (!DecodeAttribute(std::string_view(element.bv_val, element.bv_len), name, values_))
                break; // as the library stops at an attribute it cannot read
            // Bytes counts the DN, every attribute name and every value, which the byte bound in
            // SearchOnce adds up across the whole search.
            for (std::size_t i = first; i < values_.size(); ++i)
                bytes_ += values_[i].size();
            bytes_ += name.size();
            // Indices rather than pointers: the next attribute's values may reallocate values_.
            spans_.push_back({name, first, values_.size()});
        }
        // The values have stopped moving only now.
        for (const Span& s : spans_)
            attributes_.push_back({s.name, std::span<const std::string_view>(
                                               values_.data() + s.from, s.to - s.from)});
        // The view's attributes point into values_ and their strings into the message, so it holds
        // only until the next Read or until the message is freed.
        view_.attributes = attributes_;
        return true;
    }
    const LdapEntryView& View() const { return view_; }
    // The DN, names and values together, as the search's byte bound counts them.
    std::size_t Bytes() const { return bytes_; }

  private:
    struct Span {
        std::string_view name;
        std::size_t from, to;
    };
    std::vector<std::string_view> values_;
    std::vector<Span> spans_;
    std::vector<LdapAttributeView> attributes_;
    LdapEntryView view_;
    std::size_t bytes_ = 0;
};

// A copy of the entry, for the searches whose entries are kept.
LdapEntry Copied(const LdapEntryView& view) {
    LdapEntry entry;
    entry.dn.assign(view.dn);
    entry.attributes.reserve(view.attributes.size());
    for (const auto& attribute : view.attributes)
        entry.attributes.emplace_back(
            std::string(attribute.name),
            std::vector<std::string>(attribute.values.begin(), attribute.values.end()));
    return entry;
}

// Called by ldap_sasl_interactive_bind_s; the prompt list ends at SASL_CB_LIST_END, and each
// prompt takes its default, or an empty answer when it has none.
int SaslInteract(LDAP*, unsigned, void*, void* prompts) {
    // GSSAPI needs no answers; anything asked gets its default.
    for (auto* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
        const char* answer = p->defresult != nullptr ? p->defresult : "";
        p->result = answer;
        p->len = static_cast<unsigned>(std::strlen(answer));
    }
    return LDAP_SUCCESS;
}

} // namespace

LdapError::LdapError(LdapErrorKind kind, int ldapCode, std::uint32_t windowsCode,
                     std::string serverMessage, const std::string& what)
    : std::runtime_error(what), kind_(kind), ldapCode_(ldapCode), windowsCode_(windowsCode),
      serverMessage_(std::move(serverMessage)) {}

// Finds "data " starting a word and followed by one to eight hex digits that end the text or are
// followed by a comma or space, and returns them as a number; "data 52e, v1" gives 0x52e = 1326.
// Nine or more digits fail the ending test, as does "data 12z". Returns 0 when no match is found,
// which ErrorOf takes as no code.
std::uint32_t WindowsCodeOfDiagnostic(std::string_view message) {
    const std::string lower = Lower(message);
    for (auto at = lower.find("data "); at != std::string::npos; at = lower.find("data ", at + 1)) {
        // "data" must start a word: "metadata 5" is no code.
        if (at > 0 && std::isalnum(static_cast<unsigned char>(lower[at - 1])))
            continue;
        std::size_t i = at + 5;
        std::uint32_t code = 0;
        std::size_t digits = 0;
        while (i < lower.size() && std::isxdigit(static_cast<unsigned char>(lower[i])) &&
               digits < 8) {
            const char c = lower[i];
            code = code * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++i;
            ++digits;
        }
        const bool ends = i == lower.size() || lower[i] == ',' || lower[i] == ' ';
        if (digits > 0 && ends)
            return code;
    }
    return 0;
}

// Escapes the filter's special characters, together with every byte outside printable ASCII, as a
// backslash and two lowercase hex digits, so binary values can go into a filter: "a*b" becomes
// "a\2ab" and a zero byte becomes "\00".
std::string EscapeFilterValue(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e || c == '*' || c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

// Folds only A to Z, independently of the locale that Lower depends on.
bool SameAttributeName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The first attribute with that name, or null; "member;range=0-1499" does not match "member",
// which is why ReadRanged compares names itself.
const std::vector<std::string>* LdapEntry::Values(std::string_view name) const {
    for (const auto& [attribute, values] : attributes) {
        if (SameAttributeName(attribute, name))
            return &values;
    }
    return nullptr;
}

// An attribute that is absent, that has no values or whose first value is empty all give the same
// empty string.
std::string LdapEntry::First(std::string_view name) const {
    const auto* values = Values(name);
    return values != nullptr && !values->empty() ? values->front() : std::string();
}

// Reads the attribute's type element, then splits its value set into one view per element; tags
// are not checked. On failure the values taken so far are removed and Name is left as it was.
bool DecodeAttribute(std::string_view contents, std::string_view& name,
                     std::vector<std::string_view>& values) {
    std::string_view rest = contents, set;
    std::string_view type;
    if (!TakeElement(rest, type) || !TakeElement(rest, set))
        return false;
    const std::size_t before = values.size();
    while (!set.empty()) {
        std::string_view value;
        if (!TakeElement(set, value)) {
            values.resize(before);
            return false;
        }
        values.push_back(value);
    }
    name = type;
    return true;
}

// "member;range=0-1499" gives {0, 1499}, and "member;range=1500-*" gives {1500, -1}, where -1
// marks the last range. The name is lowered first, so ";Range=" is found as well.
std::optional<AttributeRange> RangeOfAttribute(std::string_view name) {
    const std::string lower = Lower(name);
    const auto at = lower.find(";range=");
    if (at == std::string::npos)
        return std::nullopt;
    const std::string_view range = std::string_view(lower).substr(at + 7);
    const auto dash = range.find('-');
    // Digits only, and few enough that no sum of two can overflow.
    const auto number = [](std::string_view digits) -> std::optional<long long> {
        // At most 15 digits keeps every value below 10^15, so low + step and high - low + 1 in
        // ReadRanged cannot overflow.
        if (digits.empty() || digits.size() > 15)
            return std::nullopt;
        long long value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto low = number(range.substr(0, dash));
    const std::string_view rest = range.substr(dash + 1);
    if (!low)
        return std::nullopt;
    if (rest == "*")
        return AttributeRange{*low, -1};
    const auto high = number(rest);
    // A high value below the low one is refused; equal values name exactly one value.
    if (!high || *high < *low)
        return std::nullopt;
    return AttributeRange{*low, *high};
}

LdapClient::LdapClient(const LdapConnectOptions& options)
    : uri_(options.uri), operationTimeout_(options.operationTimeout), limits_(options.limits) {
    const bool ldaps = Lower(options.uri).rfind("ldaps://", 0) == 0;
    if (!ldaps && Lower(options.uri).rfind("ldap://", 0) != 0)
        throw LdapError(LdapErrorKind::Other, LDAP_PARAM_ERROR, 0, {},
                        "LDAP: not an ldap:// or ldaps:// URI: " + options.uri);
    // ldap_initialize only parses the URI; the server is first contacted by ldap_connect below.
    int rc = ldap_initialize(&ld_, options.uri.c_str());
    if (rc != LDAP_SUCCESS)
        throw ErrorOf(rc, {}, "LDAP initialize " + options.uri);

    // From here on the destructor does not run if we throw, so every failure unbinds.
    try {
        const int version = LDAP_VERSION3;
        const timeval network = ToTimeval(options.networkTimeout);
        const timeval operation = ToTimeval(options.operationTimeout);
        ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
        // Referrals are never chased, so every answer comes from this one server; continuation
        // references are also dropped in SearchOnce.
        ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        // The network timeout bounds connecting; LDAP_OPT_TIMEOUT bounds the synchronous calls,
        // such as StartTLS and the binds.
        ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &network);
        ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &operation);
        // Kerberos must ask for a ticket for the name as written: a reverse look-up of a
        // loopback or NAT address gives some other host's name.
        ldap_set_option(ld_, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);

        if (ldaps || options.startTls) {
            // Demand: a certificate that fails verification ends the handshake instead of being
            // accepted.
            const int demand = LDAP_OPT_X_TLS_DEMAND;
            ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
            if (!options.caFile.empty())
                ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTFILE, options.caFile.c_str());
            const int isServer = 0;
            // A new context must be created after the CA option is set, or the handle keeps using
            // a context built without it.
            rc = ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &isServer);
            if (rc != LDAP_OPT_SUCCESS)
                throw LdapError(LdapErrorKind::TlsFailure, rc, 0, Diagnostic(ld_),
                                "LDAP: no TLS context (CA file " + options.caFile + ")");
        }

        rc = ldap_connect(ld_);
        if (rc != LDAP_SUCCESS) {
            // For ldaps:// the handshake is part of connecting; libldap then leaves the TLS
            // layer's text as the diagnostic, while a refused or timed-out TCP leaves none.
            std::string message = Diagnostic(ld_);
            if (ldaps && !message.empty())
                throw LdapError(LdapErrorKind::TlsFailure, rc, 0, message,
                                "LDAP TLS with " + uri_ +
                                    " failed; is the server's certificate "
                                    "signed by " +
                                    CaText(options.caFile) + "? (" + message + ")");
            throw ErrorOf(rc, std::move(message), "LDAP connect " + uri_);
        }
        // Past this cap ldap_result fails with ERANGE, which SearchOnce reports as an oversized
        // message.
        Sockbuf* sb = nullptr;
        if (ldap_get_option(ld_, LDAP_OPT_SOCKBUF, &sb) == LDAP_OPT_SUCCESS && sb != nullptr) {
            ber_len_t max = limits_.maxIncomingMessage;
            ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max);
        }
        // StartTLS runs after connecting and before any bind, so a simple bind's password never
        // travels in the clear.
        if (options.startTls && !ldaps) {
            rc = ldap_start_tls_s(ld_, nullptr, nullptr);
            if (rc != LDAP_SUCCESS) {
                std::string message = Diagnostic(ld_);
                // A lost or silent server keeps the kind ErrorOf gives it (Unreachable) instead of
                // being reported as a certificate problem.
                if (rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT)
                    throw ErrorOf(rc, std::move(message), "LDAP StartTLS " + uri_);
                throw LdapError(LdapErrorKind::TlsFailure, rc, 0, message,
                                "LDAP StartTLS with " + uri_ +
                                    " failed; is the server's "
                                    "certificate signed by " +
                                    CaText(options.caFile) + "? (" + ldap_err2string(rc) +
                                    (message.empty() ? "" : ", " + message) + ")");
            }
        }
    } catch (...) {
        // Frees the handle and clears ld_, since the destructor of a half-built object never runs.
        ldap_unbind_ext_s(ld_, nullptr, nullptr);
        ld_ = nullptr;
        throw;
    }
}

LdapClient::~LdapClient() {
    if (ld_ != nullptr)
        ldap_unbind_ext_s(ld_, nullptr, nullptr);
}

bool LdapClient::UsesTls() const {
    return ldap_tls_inplace(ld_) != 0;
}

void LdapClient::Fail(int rc, const std::string& operation) const {
    throw ErrorOf(rc, Diagnostic(ld_), operation);
}

// Both refusals below are raised before anything is sent to the server.
void LdapClient::SimpleBind(const std::string& name, const std::string& password) {
    if (!UsesTls())
        throw LdapError(LdapErrorKind::Refused, 0, 0, {},
                        "LDAP: a simple bind is sent only over TLS (StartTLS or ldaps://)");
    if (password.empty())
        throw LdapError(LdapErrorKind::Refused, 0, 0, {},
                        "LDAP: a simple bind with an empty password would be anonymous");
    berval credentials{};
    credentials.bv_val = const_cast<char*>(password.data());
    credentials.bv_len = password.size();
    const int rc = ldap_sasl_bind_s(ld_, name.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                                    nullptr, nullptr);
    if (rc != LDAP_SUCCESS)
        Fail(rc, "LDAP bind as " + name);
}

void LdapClient::KerberosBind() {
    // Over TLS the connection is protected already; Active Directory refuses GSSAPI's own
    // signing and sealing on top of it.
    if (UsesTls())
        ldap_set_option(ld_, LDAP_OPT_X_SASL_SECPROPS, "maxssf=0");
    // No identity is passed, so the identity is the one in the Kerberos ticket cache;
    // LDAP_SASL_QUIET together with SaslInteract keeps the bind from prompting.
    const int rc = ldap_sasl_interactive_bind_s(ld_, nullptr, "GSSAPI", nullptr, nullptr,
                                                LDAP_SASL_QUIET, SaslInteract, nullptr);
    if (rc != LDAP_SUCCESS)
        Fail(rc, "LDAP Kerberos bind to " + uri_);
}

// An empty DN with empty credentials is a simple anonymous bind.
void LdapClient::AnonymousBind() {
    berval none{0, nullptr};
    const int rc = ldap_sasl_bind_s(ld_, "", LDAP_SASL_SIMPLE, &none, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS)
        Fail(rc, "LDAP anonymous bind to " + uri_);
}

// Length serves only to word the deadline's error message; EndOfOperation compares the time point
// against its own bound.
void LdapClient::SetActionDeadline(std::chrono::steady_clock::time_point at,
                                   std::chrono::milliseconds length) {
    actionDeadline_ = at;
    actionLength_ = length;
}

// With, say, an allowance of 4 operation timeouts of 30000 ms, the end is 120000 ms from now; when
// the action deadline is only 60 s away it wins and the message names its whole length. Each
// search or ranged read computes this once, so all its pages or ranges share one end.
OperationEnd LdapClient::EndOfOperation() const {
    const auto whole = limits_.wholeOperationTimeouts * operationTimeout_;
    OperationEnd end{std::chrono::steady_clock::now() + whole,
                     "the operation did not end within " + std::to_string(whole.count()) + " ms"};
    if (actionDeadline_ && *actionDeadline_ < end.at)
        end = {*actionDeadline_, "the fill or export did not end within its deadline of " +
                                     DurationText(actionLength_)};
    return end;
}

// A base search of the empty DN; when no entry or no attribute comes back, the fields stay empty.
RootDse LdapClient::ReadRootDse() {
    const auto entries =
        Search("", LdapScope::Base, "(objectClass=*)",
               {"defaultNamingContext", "configurationNamingContext", "dnsHostName"});
    RootDse dse;
    if (!entries.empty()) {
        dse.defaultNamingContext = entries.front().First("defaultNamingContext");
        dse.configurationNamingContext = entries.front().First("configurationNamingContext");
        dse.dnsHostName = entries.front().First("dnsHostName");
    }
    return dse;
}

// The second callback clears the copies when SearchEach restarts in pages, so entries the plain
// search already gave are not kept twice.
std::vector<LdapEntry> LdapClient::Search(const std::string& base, LdapScope scope,
                                          const std::string& filter,
                                          const std::vector<std::string>& attributes,
                                          const LdapSearchOptions& options) {
    std::vector<LdapEntry> out;
    SearchEach(
        base, scope, filter, attributes,
        {[&](const LdapEntryView& entry) { out.push_back(Copied(entry)); }, [&] { out.clear(); }},
        options);
    return out;
}

void LdapClient::SearchEach(const std::string& base, LdapScope scope, const std::string& filter,
                            const std::vector<std::string>& attributes,
                            const LdapEntryVisitor& visitor, const LdapSearchOptions& options) {
    auto attrs = AttributeArray(attributes);
    // Computed once, so a fallback to pages still ends when the plain attempt would have.
    const OperationEnd end = EndOfOperation();
    if (options.pageSize > 0)
        return SearchPaged(base, ScopeOf(scope), filter, attrs.data(), options.pageSize, end,
                           visitor.entry);

    SearchBudget budget;
    const std::string what = "LDAP search " + filter + " under " + base;
    MessagePtr result(SearchOnce(base, ScopeOf(scope), filter, attrs.data(), nullptr, visitor.entry,
                                 budget, end, what));
    int rc = LDAP_SUCCESS;
    const int parsed =
        ldap_parse_result(ld_, result.get(), &rc, nullptr, nullptr, nullptr, nullptr, 0);
    if (parsed != LDAP_SUCCESS)
        Fail(parsed, what);
    // The size limit arrives after the server has sent some entries, so the visitor's startOver
    // must drop them before the pages repeat them.
    if (rc == LDAP_SIZELIMIT_EXCEEDED) {
        // The server caps plain searches; start over in pages, which it serves whole.
        visitor.startOver();
        return SearchPaged(base, ScopeOf(scope), filter, attrs.data(), kServerPageSize, end,
                           visitor.entry);
    }
    if (rc != LDAP_SUCCESS)
        Fail(rc, what);
}

// Returns the final result message, which the caller owns and must parse for the result code;
// entries go to Take along the way and are never kept here.
LDAPMessage* LdapClient::SearchOnce(const std::string& base, int scope, const std::string& filter,
                                    char** attrs, LDAPControl** serverControls, const EntryFn& take,
                                    SearchBudget& budget, const OperationEnd& end,
                                    const std::string& what) {
    // Nothing more is asked once the time is up.
    if (std::chrono::steady_clock::now() >= end.at)
        throw LdapError(LdapErrorKind::Other, LDAP_ADMINLIMIT_EXCEEDED, 0, {},
                        "LDAP server " + uri_ + ": " + end.bound + " (" + what + ")");
    int msgid = 0;
    // Counted before the request is sent, so every page and every range counts as one search.
    ++searches_;
    int rc = ldap_search_ext(ld_, base.c_str(), scope, filter.c_str(), attrs, 0, serverControls,
                             nullptr, nullptr, 0, &msgid);
    if (rc != LDAP_SUCCESS)
        Fail(rc, what);
    // Entries are taken one message at a time, so that a server that never stops sending is
    // stopped at a bound instead of filling the memory.
    EntryReader reader;
    const auto stop = [&](const std::string& why) {
        ldap_abandon_ext(ld_, msgid, nullptr, nullptr);
        throw LdapError(LdapErrorKind::Other, LDAP_ADMINLIMIT_EXCEEDED, 0, {},
                        "LDAP server " + uri_ + ": " + why + " (" + what + ")");
    };
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end.at - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            stop(end.bound);
        // Waits one millisecond past the end, so that after a timeout the next pass finds no time
        // left; the wait is also capped at one operation timeout.
        timeval wait = ToTimeval(std::min(left + std::chrono::milliseconds(1), operationTimeout_));
        LDAPMessage* raw = nullptr;
        errno = 0;
        rc = ldap_result(ld_, msgid, LDAP_MSG_ONE, &wait, &raw);
        MessagePtr message(raw);
        // A timeout after a full operation timeout means the server was silent that long. A
        // shorter wait was cut by the end time: with 12000 ms left and a 30000 ms timeout, the
        // wait of 12001 ms expires, the loop goes round and stop reports end.bound.
        if (rc == 0 && left >= operationTimeout_) {
            ldap_abandon_ext(ld_, msgid, nullptr, nullptr);
            throw LdapError(LdapErrorKind::Unreachable, LDAP_TIMEOUT, 0, {},
                            "LDAP server " + uri_ + ": no answer within " +
                                std::to_string(operationTimeout_.count()) + " ms (" + what + ")");
        }
        if (rc == 0)
            continue; // the deadline is checked above
        if (rc < 0) {
            if (errno == ERANGE)
                throw LdapError(LdapErrorKind::Other, LDAP_ADMINLIMIT_EXCEEDED, 0, {},
                                "LDAP server " + uri_ + ": a message larger than " +
                                    std::to_string(limits_.maxIncomingMessage) + " bytes (" + what +
                                    ")");
            // Lost server is the fallback when the handle cannot tell what failed.
            int code = LDAP_SERVER_DOWN;
            ldap_get_option(ld_, LDAP_OPT_RESULT_CODE, &code);
            Fail(code, what);
        }
        // LDAP_MSG_ONE returns one message at a time, yet all entries in it are still walked.
        if (rc == LDAP_RES_SEARCH_ENTRY) {
            for (LDAPMessage* e = ldap_first_entry(ld_, message.get()); e != nullptr;
                 e = ldap_next_entry(ld_, e)) {
                // An entry whose DN cannot be read is skipped and counts against no bound.
                if (!reader.Read(ld_, e))
                    continue;
                // An entry past a bound is never handed over.
                budget.bytes += reader.Bytes();
                if (++budget.entries > limits_.maxSearchEntries)
                    stop("more than " + std::to_string(limits_.maxSearchEntries) +
                         " entries in one search");
                if (budget.bytes > limits_.maxSearchBytes)
                    stop("more than " + std::to_string(limits_.maxSearchBytes) +
                         " bytes in one search");
                take(reader.View());
            }
            continue;
        }
        // Ownership passes to the caller.
        if (rc == LDAP_RES_SEARCH_RESULT)
            return message.release();
        // Continuation references (other partitions) are left out.
    }
}

// All pages share one budget, one end and one cookie; Take sees entries in the order the pages
// bring them.
void LdapClient::SearchPaged(const std::string& base, int scope, const std::string& filter,
                             char** attrs, int pageSize, const OperationEnd& end,
                             const EntryFn& take) {
    SearchBudget budget;
    const std::string what = "LDAP paged search " + filter + " under " + base;
    Cookie cookie;
    std::string first, previous;
    std::size_t onPage = 0;
    // Records the DN of the first entry on each page, for the repeat check below.
    const EntryFn counted = [&](const LdapEntryView& entry) {
        if (onPage++ == 0)
            first.assign(entry.dn);
        take(entry);
    };
    // Counts empty pages over the whole search, not only consecutive ones.
    int emptyPages = 0;
    for (int pages = 1;; ++pages) {
        LDAPControl* rawControl = nullptr;
        int rc = ldap_create_page_control(
            ld_, pageSize, cookie.value.bv_val ? &cookie.value : nullptr, 1, &rawControl);
        if (rc != LDAP_SUCCESS)
            Fail(rc, "LDAP paged-results control");
        ControlPtr control(rawControl);
        LDAPControl* serverControls[] = {control.get(), nullptr};

        onPage = 0;
        MessagePtr result(
            SearchOnce(base, scope, filter, attrs, serverControls, counted, budget, end, what));
        // A server that keeps handing out a cookie with empty pages would page for ever.
        if (onPage == 0 && ++emptyPages > 2)
            Fail(LDAP_PROTOCOL_ERROR, what + " (the server keeps sending empty pages)");

        LDAPControl** rawResponse = nullptr;
        int err = LDAP_SUCCESS;
        rc = ldap_parse_result(ld_, result.get(), &err, nullptr, nullptr, nullptr, &rawResponse, 0);
        ControlsPtr response(rawResponse);
        if (rc != LDAP_SUCCESS)
            Fail(rc, "LDAP paged search result");
        if (err != LDAP_SUCCESS)
            Fail(err, what);
        // The cookie just used has already been sent; it is released here before the response's
        // cookie replaces it.
        cookie.Clear();
        LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, response.get(), nullptr);
        if (page == nullptr)
            break; // the server answered in one go
        ber_int_t estimate = 0;
        rc = ldap_parse_pageresponse_control(ld_, page, &estimate, &cookie.value);
        if (rc != LDAP_SUCCESS)
            Fail(rc, "LDAP paged-results response");
        // A page that begins with the entry the page before began with is the same page
        // again: the search would never end. (Samba hands out one cookie for every page of a
        // search, so the cookie itself tells nothing.)
        if (onPage > 0) {
            if (first == previous)
                throw LdapError(
                    LdapErrorKind::Other, LDAP_PROTOCOL_ERROR, 0, {},
                    "LDAP server " + uri_ + ": the paged search does not advance (page " +
                        std::to_string(pages) + " repeats the page before) (" + what + ")");
            // Empty pages leave previous unchanged, so the comparison is always with the last page
            // that had entries.
            previous = first;
        }
        // An empty cookie is the server's sign that the last page has been sent.
        if (cookie.value.bv_len == 0)
            break;
        // Pages count from 1, so a search makes at most maxPages requests.
        if (pages >= limits_.maxPages)
            throw LdapError(LdapErrorKind::Other, LDAP_ADMINLIMIT_EXCEEDED, 0, {},
                            "LDAP server " + uri_ + ": more than " +
                                std::to_string(limits_.maxPages) + " pages in one search (" + what +
                                ")");
    }
}

// Reads a multi-valued attribute in slices of Step values. Each request asks for the next range,
// and the server answers with the range it actually sent, or with the plain name when everything
// fit. All slices share one end time, but each has its own byte and entry budget.
std::vector<std::string> LdapClient::ReadRanged(const std::string& dn, const std::string& attribute,
                                                int step) {
    // A step of zero or less falls back to 1500 values per request.
    if (step <= 0)
        step = 1500;
    const OperationEnd end = EndOfOperation();
    const std::string what = "LDAP ranged read of " + attribute + " of " + dn;
    const auto broken = [&](const std::string& why) {
        return LdapError(LdapErrorKind::Other, LDAP_PROTOCOL_ERROR, 0, {},
                         "LDAP server " + uri_ + ": " + why + " (" + what + ")");
    };
    std::vector<std::string> values;
    long long low = 0;
    for (;;) {
        // For member with low 0 and step 1500 this asks for "member;range=0-1499"; an answer of
        // 0-1499 moves low to 1500.
        const std::string wanted =
            attribute + ";range=" + std::to_string(low) + "-" + std::to_string(low + step - 1);
        const std::vector<std::string> names{wanted};
        auto attrs = AttributeArray(names);
        std::vector<LdapEntry> entries;
        SearchBudget budget;
        MessagePtr result(SearchOnce(
            dn, LDAP_SCOPE_BASE, "(objectClass=*)", attrs.data(), nullptr,
            [&](const LdapEntryView& entry) { entries.push_back(Copied(entry)); }, budget, end,
            what));
        int rc = LDAP_SUCCESS;
        const int parsed =
            ldap_parse_result(ld_, result.get(), &rc, nullptr, nullptr, nullptr, nullptr, 0);
        if (parsed != LDAP_SUCCESS)
            Fail(parsed, what);
        if (rc != LDAP_SUCCESS)
            Fail(rc, what);
        // A base search that returns no entry ends the reading with the values gathered so far.
        if (entries.empty())
            break;
        const std::string plain = Lower(attribute);
        bool more = false;
        for (auto& [name, got] : entries.front().attributes) {
            const std::string lower = Lower(name);
            // Keeps the plain name and its ;-qualified forms, skipping any other attribute the
            // server adds.
            if (lower != plain && lower.rfind(plain + ";", 0) != 0)
                continue;
            values.insert(values.end(), std::make_move_iterator(got.begin()),
                          std::make_move_iterator(got.end()));
            const auto range = RangeOfAttribute(name);
            if (!range && lower.find(";range=") != std::string::npos)
                throw broken("a range that cannot be read (" + name.substr(0, 80) + ")");
            if (!range)
                continue; // a name without a range is the whole attribute
            // Each range must begin where it was asked to, hold the values it names and
            // advance; otherwise the reading would never end.
            if (range->low != low)
                throw broken("a range from " + std::to_string(range->low) + " where " +
                             std::to_string(low) + " was asked for");
            // A high of -1 ("*") is the last range: more stays false and the loop ends after this
            // request.
            if (range->high >= 0) {
                // A range of 1500-2999 must hold exactly 1500 values, or low would drift from what
                // the server actually sent.
                if (range->high - range->low + 1 != static_cast<long long>(got.size()))
                    throw broken("the range " + std::to_string(range->low) + "-" +
                                 std::to_string(range->high) + " holds " +
                                 std::to_string(got.size()) + " values");
                low = range->high + 1;
                more = true;
            }
        }
        // Checked after each range, so an overlong attribute stops at the first range that crosses
        // the limit.
        if (static_cast<long long>(values.size()) > limits_.maxRangedValues)
            throw broken("more than " + std::to_string(limits_.maxRangedValues) + " values");
        if (!more)
            break;
    }
    return values;
}

} // namespace host
