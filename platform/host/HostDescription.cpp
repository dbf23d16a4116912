/*
 * Turns a JSON host description into a Host. LoadHostDescription reads the file into one string,
 * and ParseHostDescription runs a Reader on it, turning any library exception into a
 * HostDescriptionError. Reader::read first feeds the text to ReadJsonEvents with a
 * DescriptionParser. That parser builds the document but reads each server's "users" elements
 * straight into UserEntry records, leaving an empty array in their place. If that pass fails, the
 * text is checked for bad UTF-8, then for excess depth, then parsed again by the library so the
 * error can be named. Servers are then read in two passes: first users and global groups, then
 * local groups, so a member may name an account of any server. Each database's relative
 * identifiers are tracked in a ServerDraft.
 */
#include "platform/host/HostDescription.h"
#include "platform/host/JsonEvents.h"
#include "platform/host/ldap/LdapAccountDatabase.h"
#include "platform/host/memory/MemoryAccountDatabase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

namespace host {

namespace {

using nlohmann::json;

// --- UTF-8 -> UTF-16 ---

// Line and column (in characters) of a byte offset, both from 1.
std::string positionOf(std::string_view text, std::size_t offset) {
    // Both counts start at 1, and the loop moves the column once per character, not once per byte.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0u) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Writes "0x" and two upper-case hex digits. The eight-byte buffer holds those four characters and
// the terminator.
std::string hexByte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
    return buffer;
}

// The library's message carries its own "[json.exception...] parse error at" prefix; keep
// the position and the reason only.
std::string syntaxMessage(const json::parse_error& error) {
    const std::string what = error.what();
    const std::string marker = "parse error at ";
    const auto at = what.find(marker);
    if (at != std::string::npos) {
        const std::string rest = what.substr(at + marker.size());
        const auto colon = rest.find(": ");
        if (rest.starts_with("line ") && colon != std::string::npos) {
            std::string reason = rest.substr(colon + 2);
            if (reason.starts_with("syntax error ")) {
                reason.erase(0, std::strlen("syntax error "));
            }
            return rest.substr(0, colon) + ": JSON syntax error: " + reason;
        }
    }
    // With no "parse error at " marker or no position after it, everything up to the first "] " is
    // dropped. If there is no such bracket, the whole text is kept.
    const auto bracket = what.find("] ");
    return "JSON syntax error: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
}

// The deepest nesting of arrays and objects a description may use. Real descriptions need
// six levels; the limit keeps every recursive walk of the value (copies, dumps) far from the
// end of the stack.
constexpr std::size_t kMaxDepth = 64;

// The byte offset of the bracket that opens level kMaxDepth + 1, if any. Strings are skipped,
// so brackets inside them count for nothing.
std::optional<std::size_t> tooDeepAt(std::string_view text) {
    // A plain scan, not a parse. A backslash inside a string skips the next character, so an
    // escaped quote does not end the string, and a closer at depth 0 is ignored so malformed text
    // cannot make the count wrap. With 65 '[' in a row it returns 64, the offset of the 65th.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) {
                return i;
            }
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// Accepts "S-", then decimal fields joined by dashes: revision, authority, then the
// sub-authorities. For example, "S-1-5-21-7-8-9" gives revision 1, authority 5 and sub-authorities
// 21, 7, 8 and 9.
std::optional<Sid> parseSid(const std::string& text) {
    if (!text.starts_with("S-")) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> parts;
    std::size_t pos = 2;
    while (true) {
        // When no dash follows, find gives npos and the field runs to the end of the text.
        const std::size_t end = std::min(text.find('-', pos), text.size());
        // An empty field, as in "S-1--5" or with a trailing dash, is refused. At most 15 digits
        // keeps the value below 10^15, so the running sum cannot overflow 64 bits.
        if (end == pos || end - pos > 15) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
        parts.push_back(value);
        if (end == text.size()) {
            break;
        }
        pos = end + 1;
    }
    // At least a revision and an authority, and at most 15 sub-authorities. The revision must fit
    // a byte, and the authority the 48 bits of its six bytes.
    if (parts.size() < 2 || parts.size() > 17 || parts[0] > 255 || parts[1] >= (1ull << 48)) {
        return std::nullopt;
    }
    Sid sid;
    sid.revision = static_cast<std::uint8_t>(parts[0]);
    // The authority is stored most significant byte first: for 5, bytes 0 to 4 are zero and byte 5
    // is 5.
    for (int i = 0; i < 6; ++i) {
        sid.authority[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(parts[1] >> (8 * (5 - i)));
    }
    for (std::size_t i = 2; i < parts.size(); ++i) {
        // Each sub-authority must fit 32 bits; a larger one refuses the whole SID rather than
        // being cut down.
        if (parts[i] > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        sid.subAuthorities.push_back(static_cast<std::uint32_t>(parts[i]));
    }
    return sid;
}

// Only the last authority byte is set, so the authority is at most 255. The revision is not set
// here and keeps Sid's own default.
Sid makeSid(std::uint8_t authority, std::initializer_list<std::uint32_t> subAuthorities) {
    Sid sid;
    sid.authority = {0, 0, 0, 0, 0, authority};
    sid.subAuthorities = subAuthorities;
    return sid;
}

// One entry of the fixed table: the domain and name a description writes, the SID the member
// receives and the use it is given.
struct WellKnown {
    const char16_t* domain;
    const char16_t* name;
    Sid sid;
    SidUse use;
};

// The well-known accounts a description may name without a SID.
const std::vector<WellKnown>& wellKnownAccounts() {
    // Built once, on the first call, as a function-local static. Everyone has an empty domain, so
    // resolveMember matches it only when nothing stands before the backslash, or when there is no
    // backslash at all.
    static const std::vector<WellKnown> table = [] {
        std::vector<WellKnown> t;
        const std::pair<const char16_t*, std::uint32_t> builtin[] = {
            {u"Administrators", 544},
            {u"Users", 545},
            {u"Guests", 546},
            {u"Power Users", 547},
            {u"Account Operators", 548},
            {u"Server Operators", 549},
            {u"Print Operators", 550},
            {u"Backup Operators", 551},
            {u"Replicator", 552},
            {u"Remote Desktop Users", 555},
        };
        // Each of these becomes an alias in the BUILTIN domain, with the two sub-authorities 32
        // and the number beside its name.
        for (const auto& [name, rid] : builtin) {
            t.push_back({u"BUILTIN", name, makeSid(5, {32, rid}), SidUse::Alias});
        }
        t.push_back({u"", u"Everyone", makeSid(1, {0}), SidUse::WellKnownGroup});
        t.push_back({u"NT AUTHORITY", u"NETWORK", makeSid(5, {2}), SidUse::WellKnownGroup});
        t.push_back({u"NT AUTHORITY", u"INTERACTIVE", makeSid(5, {4}), SidUse::WellKnownGroup});
        t.push_back({u"NT AUTHORITY", u"SERVICE", makeSid(5, {6}), SidUse::WellKnownGroup});
        t.push_back(
            {u"NT AUTHORITY", u"Authenticated Users", makeSid(5, {11}), SidUse::WellKnownGroup});
        t.push_back({u"NT AUTHORITY", u"SYSTEM", makeSid(5, {18}), SidUse::WellKnownGroup});
        return t;
    }();
    return table;
}

// The words a member's "use" may take. readMember searches them in this order, and its error
// message lists the same words.
const std::pair<std::string_view, SidUse> kUseNames[] = {
    {"User", SidUse::User},
    {"Group", SidUse::Group},
    {"Domain", SidUse::Domain},
    {"Alias", SidUse::Alias},
    {"WellKnownGroup", SidUse::WellKnownGroup},
    {"DeletedAccount", SidUse::DeletedAccount},
    {"Invalid", SidUse::Invalid},
    {"Unknown", SidUse::Unknown},
};

// Terminal-services settings by their configuration class; the others are numbers.
const std::pair<std::string_view, int> kTerminalFields[] = {
    {"initialProgram", 0},
    {"workingDirectory", 1},
    {"inheritInitialProgram", 2},
    {"allowLogonTerminalServer", 3},
    {"timeoutSettingsConnections", 4},
    {"timeoutSettingsDisconnections", 5},
    {"timeoutSettingsIdle", 6},
    {"deviceClientDrives", 7},
    {"deviceClientPrinters", 8},
    {"deviceClientDefaultPrinter", 9},
    {"brokenTimeoutSettings", 10},
    {"reconnectSettings", 11},
    {"modemCallbackSettings", 12},
    {"modemCallbackPhoneNumber", 13},
    {"shadowingSettings", 14},
    {"terminalServerProfilePath", 15},
    {"terminalServerHomeDir", 16},
    {"terminalServerHomeDirDrive", 17},
};

// Classes 0, 1, 13 and 15 and up are text; the rest are numbers. So "modemCallbackPhoneNumber"
// (13) takes a string and "shadowingSettings" (14) a number.
bool isTextClass(int configClass) {
    return configClass == 0 || configClass == 1 || configClass == 13 || configClass >= 15;
}

// Numbers are shown as themselves, so a message reads "not -1" or "not 2.5" rather than naming a
// type.
std::string describe(const json& value) {
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::null:
        return "null";
    default:
        return value.dump();
    }
}

// item("servers[1]", "users", 4) gives "servers[1].users[4]"; with an empty where, the result is
// just "servers[4]".
std::string item(const std::string& where, const char* list, std::size_t index) {
    return (where.empty() ? "" : where + ".") + list + "[" + std::to_string(index) + "]";
}

// A user's texts and numbers by field name. In the table of places, the texts come first,
// then the numbers, then "name" and "userId", which are read apart from the others.
const std::pair<const char*, WString User::*> kUserTexts[] = {
    {"fullName", &User::fullName},         {"comment", &User::comment},
    {"userComment", &User::userComment},   {"homeDir", &User::homeDir},
    {"homeDirDrive", &User::homeDirDrive}, {"scriptPath", &User::scriptPath},
    {"profile", &User::profile},           {"workstations", &User::workstations},
    {"logonServer", &User::logonServer},   {"params", &User::params},
    {"password", &User::password},
};
const std::pair<const char*, std::uint32_t User::*> kUserNumbers[] = {
    {"flags", &User::flags},
    {"priv", &User::priv},
    {"authFlags", &User::authFlags},
    {"passwordAge", &User::passwordAge},
    {"lastLogon", &User::lastLogon},
    {"lastLogoff", &User::lastLogoff},
    {"acctExpires", &User::acctExpires},
    {"maxStorage", &User::maxStorage},
    {"badPwCount", &User::badPwCount},
    {"numLogons", &User::numLogons},
    {"countryCode", &User::countryCode},
    {"codePage", &User::codePage},
    {"primaryGroupId", &User::primaryGroupId},
    {"passwordExpired", &User::passwordExpired},
    {"unitsPerWeek", &User::unitsPerWeek},
};
// There are 11 texts and 15 numbers, so texts take places 0 to 10, numbers 11 to 25, the name 26
// and the user id 27.
constexpr std::size_t kUserName = std::size(kUserTexts) + std::size(kUserNumbers);
constexpr std::size_t kUserId = kUserName + 1;

// One past the highest bit of UserEntry::taken, so it is never a real place. It marks keys that
// are not user fields, both in lookups and as the parser's current field.
constexpr std::size_t kNoUserField = 32;

// A field's place, or kNoUserField. Names are grouped by length, so a key is compared only
// with the few of its own length.
std::size_t userFieldPlace(std::string_view key) {
    struct Named {
        std::string_view name;
        std::size_t place;
    };
    // Built once. The longest name, "passwordExpired", has 15 characters, so 16 buckets suffice;
    // table.at would throw while building if a longer name were added.
    static const auto byLength = [] {
        std::array<std::vector<Named>, 16> table;
        const auto add = [&](std::string_view name, std::size_t place) {
            table.at(name.size()).push_back({name, place});
        };
        for (std::size_t i = 0; i < std::size(kUserTexts); ++i)
            add(kUserTexts[i].first, i);
        for (std::size_t i = 0; i < std::size(kUserNumbers); ++i)
            add(kUserNumbers[i].first, std::size(kUserTexts) + i);
        add("name", kUserName);
        add("userId", kUserId);
        return table;
    }();
    // Longer keys match nothing and must not index past the table.
    if (key.size() >= byLength.size()) {
        return kNoUserField;
    }
    // For example, "comment" (7 characters) is compared only with "comment", "homeDir" and
    // "profile", and gets place 1.
    for (const Named& named : byLength[key.size()]) {
        if (named.name == key) {
            return named.place;
        }
    }
    return kNoUserField;
}

// "0x" and one to eight hex digits, the form flags and statuses may take.
std::optional<std::uint32_t> hexNumber(std::string_view s) {
    // Between 3 and 10 characters: "0x" alone or nine digits fail. Eight hex digits fill exactly
    // 32 bits, so the shift never drops a set bit. No sign or space is allowed.
    if (s.size() <= 2 || s.size() > 10 || !(s.starts_with("0x") || s.starts_with("0X"))) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : s.substr(2)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isxdigit(byte) == 0) {
            return std::nullopt;
        }
        // OR-ing with 0x20 lower-cases a letter. For "0x1F", '1' gives 1 and 'F' becomes 'f', 15,
        // so the value is 31.
        const unsigned digit = std::isdigit(byte) != 0 ? byte - '0' : (byte | 0x20u) - 'a' + 10;
        value = value << 4 | digit;
    }
    return value;
}

// One element of a server's "users" as the parser met it. The values of the fields that were
// plainly right are kept by their places (marked in `taken`; the others' values are never read);
// whatever it could not take as it came stays in `rest`, for the checks that name what is wrong
// with it. An element that is no object is kept whole in `rest`.
struct UserEntry {
    // The name and the first two texts (the full name and the comment, which most users give)
    // in place; the others apart, for the few users that give them.
    WString name;
    // Places 0 and 1.
    std::array<WString, 2> commonTexts;
    // Places 2 to 10. text() allocates this on the first such field, so a user with only a name,
    // full name and comment carries no array.
    std::unique_ptr<std::array<WString, std::size(kUserTexts) - 2>> otherTexts;
    // Number places 11 to 25 map to slots 0 to 14, and the user id to slot 15.
    std::array<std::uint32_t, std::size(kUserNumbers) + 1> numbers{}; // the user id last
    // Bit n set means the field of place n was taken, and its value in this record is the one to
    // use.
    std::uint32_t taken = 0;
    // False when the element of "users" was not an object. Its value then sits whole in rest, and
    // readUser reports its type.
    bool isObject = true;
    // Stays null until something is left over. It then holds either an object of field name to
    // value, or the whole non-object element.
    json rest;

    bool has(std::size_t place) const { return (taken & (1u << place)) != 0; }
    // place: a text's or kUserName.
    WString& text(std::size_t place) {
        if (place == kUserName) {
            return name;
        }
        if (place < commonTexts.size()) {
            return commonTexts[place];
        }
        if (!otherTexts) {
            otherTexts = std::make_unique<std::array<WString, std::size(kUserTexts) - 2>>();
        }
        // For example, place 5 (scriptPath) lands in slot 3 of otherTexts.
        return (*otherTexts)[place - commonTexts.size()];
    }
    // place: a number's or kUserId.
    std::uint32_t& number(std::size_t place) {
        // Place 11 (flags) is slot 0, place 25 (unitsPerWeek) is slot 14, and kUserId is slot 15.
        return numbers[place == kUserId ? std::size(kUserNumbers) : place - std::size(kUserTexts)];
    }
};
static_assert(kUserId < 32, "a field's place is a bit of UserEntry::taken");

// The users of one server in the order given, in blocks that never move: a vector of them
// would copy every record each time it grew, which cost more than parsing them.
class UserEntries {
  public:
    UserEntry& emplace_back() {
        // A new block is opened only when the last one is full, and it is reserved to kBlock at
        // once. It therefore never reallocates, and a reference from emplace_back or back() stays
        // valid while the parser fills that entry.
        if (blocks_.empty() || blocks_.back().size() == kBlock) {
            blocks_.emplace_back().reserve(kBlock);
        }
        ++size_;
        return blocks_.back().emplace_back();
    }
    UserEntry& back() { return blocks_.back().back(); }
    // Entry 2500 lives in block 2, slot 452.
    UserEntry& operator[](std::size_t index) { return blocks_[index / kBlock][index % kBlock]; }
    std::size_t size() const { return size_; }
    // Frees the block of the entry at index once that is its last: the records have moved on.
    void doneWith(std::size_t index) {
        // A block is freed when its slot 1023 or the very last entry is done. Callers must walk
        // the indices upward and never return to an earlier one, since the entries of a freed
        // block are gone.
        if (index % kBlock == kBlock - 1 || index + 1 == size_) {
            std::vector<UserEntry>().swap(blocks_[index / kBlock]);
        }
    }
    void clear() {
        // Drops the now-empty blocks and resets the count, so the same object could be filled
        // again.
        blocks_.clear();
        size_ = 0;
    }

  private:
    static constexpr std::size_t kBlock = 1024;
    std::vector<std::vector<UserEntry>> blocks_;
    std::size_t size_ = 0;
};

// Parses the description into a document, except the elements of each server's "users": those,
// by far the bulk of a large description, are read straight into user records as they come.
// Keeps the first error with its position instead of throwing, whatever kind of error the
// library reports.
class DescriptionParser {
  public:
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // The builder is made with exceptions off, so a syntax error reaches parse_error and ends the
    // parse by returning false instead of throwing. result is filled in place.
    explicit DescriptionParser(json& result) : document_(result, false) {}

    // The users of servers[index], when its "users" was an array.
    UserEntries* streamedUsers(std::size_t index) {
        // Null when no "users" array was read for that element of the server list, for instance
        // when "users" was not an array.
        const auto found = users_.find(index);
        return found == users_.end() ? nullptr : &found->second;
    }

    bool null() {
        // Every scalar event follows the same pattern. route() gives a slot outside the document
        // when the value belongs to a user field or to a non-object element of "users"; otherwise
        // the active builder takes it, which is the part if one is open and the document if not.
        if (json* slot = route()) {
            return put(*slot, nullptr);
        }
        return target().null();
    }
    bool boolean(bool v) {
        if (json* slot = route()) {
            return put(*slot, v);
        }
        return target().boolean(v);
    }
    bool number_integer(json::number_integer_t v) {
        if (json* slot = route()) {
            return put(*slot, v);
        }
        return target().number_integer(v);
    }
    bool number_float(json::number_float_t v, const string_t& text) {
        if (json* slot = route()) {
            return put(*slot, v);
        }
        return target().number_float(v, text);
    }
    bool binary(binary_t& v) {
        if (json* slot = route()) {
            return put(*slot, json::binary(std::move(v)));
        }
        return target().binary(v);
    }
    bool number_unsigned(json::number_unsigned_t v) {
        // Inside a user, a non-negative integer that fits 32 bits is first offered to the current
        // field. A text field or an unknown key refuses it, and it falls through to rest for
        // readUser to report. Negative integers arrive through number_integer and always reach
        // rest.
        if (!part_ && mode_ == Mode::User && v <= 0xFFFFFFFFull &&
            takeNumber(static_cast<std::uint32_t>(v))) {
            return true;
        }
        if (json* slot = route()) {
            return put(*slot, v);
        }
        return target().number_unsigned(v);
    }
    bool string(string_t& v) {
        // A string is kept directly when it fits the field: valid UTF-8 for a text or the name, or
        // a hex number for a numeric field.
        if (!part_ && mode_ == Mode::User && takeString(v)) {
            return true;
        }
        if (json* slot = route()) {
            return put(*slot, v);
        }
        return target().string(v);
    }

    bool start_object(std::size_t size) {
        // In Users mode an object is a new user. Only a record is made and the document gets
        // nothing, which is how the bulk of the users stays out of the document.
        if (!part_ && mode_ == Mode::Users) {
            entries_->emplace_back();
            mode_ = Mode::User;
            return true;
        }
        // route() is called even in the document, because it also counts an element of the server
        // list and sets index_ before the Frame below records it.
        if (json* slot = route()) {
            // A nested value of a user, or an object or array element that is not a user, is built
            // as a separate document directly in its slot.
            part_.emplace(*slot, false);
        }
        if (part_) {
            // partDepth_ counts the open containers of that part, so endOfPart knows when the
            // value is complete.
            ++partDepth_;
            return part_->start_object(size);
        }
        frames_.push_back(Frame{objectKind(), false, index_});
        return document_.start_object(size);
    }

    bool end_object() {
        if (part_) {
            return endOfPart(part_->end_object());
        }
        // Nested objects of a user went to part_, so an object that ends here in User mode is the
        // user itself.
        if (mode_ == Mode::User) {
            mode_ = Mode::Users;
            return true;
        }
        frames_.pop_back();
        return document_.end_object();
    }

    bool start_array(std::size_t size) {
        // A "users" array of a server: its elements go to users_ under the server's index, and the
        // document gets an empty array, opened and closed at once, which readServer expects to
        // find.
        if (!part_ && mode_ == Mode::Document && !frames_.empty() &&
            frames_.back().kind == Kind::Server && frames_.back().named) {
            // The document keeps an empty array in its place.
            entries_ = &users_[frames_.back().index];
            mode_ = Mode::Users;
            return document_.start_array(size) && document_.end_array();
        }
        // An array directly after the root's "servers" key becomes the ServerList frame, whose
        // elements route() counts.
        const bool serverList =
            !frames_.empty() && frames_.back().kind == Kind::Root && frames_.back().named;
        if (json* slot = route()) {
            part_.emplace(*slot, false);
        }
        if (part_) {
            ++partDepth_;
            return part_->start_array(size);
        }
        frames_.push_back(Frame{serverList ? Kind::ServerList : Kind::Other, false, 0});
        return document_.start_array(size);
    }

    bool end_array() {
        if (part_) {
            return endOfPart(part_->end_array());
        }
        // With no part open, the array that ends in Users mode is the users array itself; its
        // placeholder in the document was already closed in start_array.
        if (mode_ == Mode::Users) {
            mode_ = Mode::Document;
            return true;
        }
        frames_.pop_back();
        return document_.end_array();
    }

    bool key(string_t& name) {
        // Keys inside a part go to that part, and a user's keys are only remembered. In the
        // document, every key resets named, so only the value directly after "servers" or "users"
        // is treated specially.
        if (part_) {
            return part_->key(name);
        }
        if (mode_ == Mode::User) {
            keyOfUser(name);
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.kind == Kind::Root) {
            frame.named = name == "servers";
            if (frame.named) {
                users_.clear(); // a later "servers" replaces an earlier one
            }
        } else if (frame.kind == Kind::Server) {
            frame.named = name == "users";
            if (frame.named) {
                users_.erase(frame.index); // so does a later "users"
            }
        }
        return document_.key(name);
    }

    // Returning false stops the parse, so only the first error is kept. A library syntax error
    // carries its own position in its message. For an out-of-range number, position lies just past
    // the token, so "1e400" ending at 20 points at 15.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        if constexpr (std::is_same_v<Exception, json::parse_error>) {
            message_ = syntaxMessage(error);
        } else {
            // A number beyond the range of a double: point at its first character.
            offset_ = position >= token.size() ? position - token.size() : 0;
            message_ = "JSON number out of range: " + token;
        }
        return false;
    }

    const std::string& message() const { return message_; }
    std::optional<std::size_t> offset() const { return offset_; }

  private:
    // Document means events build the document; Users means between the elements of a server's
    // "users"; User means inside one user object.
    enum class Mode { Document, Users, User };
    // Root: the description's object, whose "servers" is a ServerList; Server: an object in
    // that list, whose "users" is read into records.
    enum class Kind { Root, ServerList, Server, Other };
    struct Frame {
        Kind kind;
        bool named;        // the last key of this object was "servers" (Root) or "users" (Server)
        std::size_t index; // a Server's place in the list; the elements so far of a ServerList
    };
    using Builder = nlohmann::detail::json_sax_dom_parser<json>;

    // Where a value that begins here goes outside the document and its builders: the slot of a
    // user's field or of an element that is no object; null for the builder's (target()).
    // In the document, counts the elements of the server list.
    json* route() {
        // Inside a part, the part's builder takes every value.
        if (part_) {
            return nullptr;
        }
        switch (mode_) {
        // Objects in Users mode were handled by start_object, so a value that begins here is an
        // element of some other type. It gets its own entry, marked as not an object.
        case Mode::Users: {
            UserEntry& entry = entries_->emplace_back();
            entry.isObject = false;
            return &entry.rest;
        }
        case Mode::User: {
            // A field value the parser did not take. rest becomes an object on first use, and the
            // value is stored under the current key; keyOfUser has already erased any earlier
            // value under that key.
            json& rest = entries_->back().rest;
            if (rest.is_null()) {
                rest = json::object();
            }
            return &rest[key_];
        }
        case Mode::Document:
            break;
        }
        // Every element of the server list is counted, object or not, so index_ matches the i of
        // servers[i] in Reader::read.
        if (!frames_.empty() && frames_.back().kind == Kind::ServerList) {
            index_ = frames_.back().index++;
        }
        return nullptr;
    }

    Builder& target() { return part_ ? *part_ : document_; }

    template <class Value> static bool put(json& slot, Value&& v) {
        // The value is assigned into its slot, and returning true lets the parse go on.
        slot = std::forward<Value>(v);
        return true;
    }

    // The kind of an object that begins in the document (after route() has counted it).
    Kind objectKind() const {
        // The first object of all is the root; an element of the server list is a Server; any
        // other object is Other, whose keys mean nothing special.
        if (frames_.empty()) {
            return Kind::Root;
        }
        return frames_.back().kind == Kind::ServerList ? Kind::Server : Kind::Other;
    }

    bool endOfPart(bool ok) {
        // The part's builder wrote straight into its slot, so once the outermost container closes
        // only the builder is dropped.
        if (--partDepth_ == 0) {
            part_.reset();
        }
        return ok;
    }

    // A key of a user: a field given twice counts with its last value, as in the document.
    void keyOfUser(const string_t& name) {
        // For {"flags": "x", "flags": 5}: "x" is not hex and goes to rest, then the second key
        // erases it and 5 is taken. For {"flags": 5, "flags": "x"}: the taken bit is cleared, so
        // "x" lands in rest and is reported.
        key_ = name;
        UserEntry& entry = entries_->back();
        field_ = userFieldPlace(key_);
        if (field_ != kNoUserField && entry.has(field_)) {
            entry.taken &= ~(1u << field_);
        } else if (entry.rest.is_object()) {
            entry.rest.erase(key_);
        }
    }

    // Takes a string that is plainly right for the field; false leaves it to the checks.
    bool takeString(const string_t& v) {
        // Unknown keys are never taken; their values go to rest so expectObject can name them.
        if (field_ == kNoUserField) {
            return false;
        }
        UserEntry& entry = entries_->back();
        if (field_ < std::size(kUserTexts) || field_ == kUserName) {
            if (field_ == kUserName && v.empty()) {
                return false; // refused by the name's own check, in its turn
            }
            // If decoding fails, the taken bit stays clear, so whatever was written into the text
            // slot is never read; textValue then reports the invalid UTF-8.
            std::size_t bad = 0;
            if (!DecodeUtf8(v, entry.text(field_), bad)) {
                return false;
            }
            entry.taken |= 1u << field_;
            return true;
        }
        // A numeric field or userId given as a string is taken only as valid hex; any other string
        // goes to rest for numberValue's message.
        const auto number = hexNumber(v);
        return number && takeNumber(*number);
    }

    bool takeNumber(std::uint32_t v) {
        UserEntry& entry = entries_->back();
        // Text fields and the name refuse numbers, so a number given to "fullName" reaches rest
        // and textValue reports it.
        if (field_ == kUserId || (field_ >= std::size(kUserTexts) && field_ < kUserName)) {
            entry.number(field_) = v;
        } else {
            return false;
        }
        entry.taken |= 1u << field_;
        return true;
    }

    // The builder of the document itself, which receives everything that is neither a user nor
    // inside a part.
    Builder document_;
    // The document's open containers, innermost last. Frames are pushed only outside parts and
    // outside the users arrays.
    std::vector<Frame> frames_;
    std::size_t index_ = 0; // of the last element of the server list to begin
    // Keyed by the index in the server list. A std::map keeps each UserEntries where it is while
    // others are added, which entries_ depends on.
    std::map<std::size_t, UserEntries> users_;
    // The UserEntries of the "users" array being read, or null before the first one.
    UserEntries* entries_ = nullptr;
    Mode mode_ = Mode::Document;
    // The current key of the user being read; rest keeps untaken values under it.
    string_t key_;
    // The place of key_, or kNoUserField, decided once per key so each value needs no further
    // lookup.
    std::size_t field_ = kNoUserField;
    // The value of a user's field that was not taken, or an element that is no object, while
    // it is an object or array being built as a document of its own.
    std::optional<Builder> part_;
    std::size_t partDepth_ = 0;
    std::string message_;
    std::optional<std::size_t> offset_;
};

// The relative identifiers taken in one database. They mostly come in ascending order, kept
// in a sorted vector; the others go to a set.
class RidSet {
  public:
    // False when the identifier is already taken.
    bool insert(std::uint32_t rid) {
        // Inserting 1000, 1001, 500 and then 1001 gives ascending_ [1000, 1001] and others_ {500},
        // and the last insert returns false.
        if (ascending_.empty() || rid > ascending_.back()) {
            ascending_.push_back(rid);
            return true;
        }
        // Anything above the greatest was handled above, so a repeat is either in ascending_ or in
        // others_, and the set's insert reports the latter.
        if (std::binary_search(ascending_.begin(), ascending_.end(), rid)) {
            return false;
        }
        return others_.insert(rid).second;
    }

  private:
    std::vector<std::uint32_t> ascending_;
    std::set<std::uint32_t> others_; // each below the greatest of ascending_
};

// One database being filled, with what the description said about it.
struct ServerDraft {
    // The path used in messages, such as "servers[2]".
    std::string where;
    // The server's object in the parsed document. Reader::read keeps the document alive until
    // every draft is done.
    const json* node = nullptr;
    // Points into Host::servers, a std::map, so adding more servers leaves it valid.
    Server* server = nullptr;
    RidSet rids;
    // Identifiers that are not given are assigned from here, always past the greatest taken so
    // far.
    std::uint32_t nextRid = 1000;
};

// Checks the parsed description and fills a Host. Every check throws through fail, so the first
// problem ends the load. source_ is the name that begins every message.
class Reader {
  public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    std::unique_ptr<Host> read(const std::string& text);

  private:
    [[noreturn]] void fail(const std::string& where, const std::string& problem) const {
        // For example "host.json: servers[0].users[3]: \"name\" is missing"; with an empty where,
        // the middle part is left out.
        throw HostDescriptionError(source_ + ": " + (where.empty() ? "" : where + ": ") + problem);
    }

    void expectObject(const json& node, const std::string& where,
                      std::initializer_list<std::string_view> known) const;
    const json& expectArray(const json& node, const std::string& where, const char* key) const;

    std::optional<WString> text(const json& node, const std::string& where, const char* key) const;
    WString name(const json& node, const std::string& where) const;
    std::optional<std::string> ascii(const json& node, const std::string& where,
                                     const char* key) const;
    std::uint32_t numberValue(const json& value, const std::string& where, const char* key) const;
    WString textValue(const json& value, const std::string& where, const char* key) const;
    std::optional<std::uint32_t> number(const json& node, const std::string& where,
                                        const char* key) const;
    std::optional<bool> flag(const json& node, const std::string& where, const char* key) const;
    WString wide(const std::string& utf8, const std::string& where, const char* key) const;

    void readMachine(const json& node, Machine& machine) const;
    DirectoryOptions readDirectory(const json& node, const std::string& where) const;
    void readServer(const json& node, const std::string& where, Host& host,
                    std::set<WString>& serverNames, std::vector<ServerDraft>& drafts,
                    UserEntries* streamedUsers) const;
    void readUser(UserEntry& entry, const std::string& server, std::size_t index,
                  ServerDraft& draft) const;
    void readGlobalGroup(const json& node, const std::string& where, ServerDraft& draft) const;
    void readLocalGroup(const json& node, const std::string& where, ServerDraft& draft,
                        const std::vector<ServerDraft>& drafts) const;
    LocalGroupMember readMember(const json& node, const std::string& where,
                                const std::vector<ServerDraft>& drafts) const;
    LocalGroupMember resolveMember(const WString& written, std::optional<SidUse> use,
                                   const std::string& where,
                                   const std::vector<ServerDraft>& drafts) const;
    // where() names the account in the message, made only when there is one to give.
    template <class Where>
    std::uint32_t takeRid(std::optional<std::uint32_t> given, const Where& where, const char* key,
                          ServerDraft& draft) const;
    void readTerminal(const json& node, const std::string& where, TerminalConfig& config) const;
    Library readLibrary(const json& node, const std::string& where) const;
    Fault readFault(const json& node, const std::string& where) const;

    std::string source_;
};

void Reader::expectObject(const json& node, const std::string& where,
                          std::initializer_list<std::string_view> known) const {
    // Keys are checked in the object's own iteration order, which for the library's default object
    // is sorted by name, so the first unknown key in that order is the one named.
    if (!node.is_object()) {
        fail(where, "expected an object, found " + describe(node));
    }
    for (const auto& [key, value] : node.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            fail(where, "unknown field \"" + key + "\"");
        }
    }
}

const json& Reader::expectArray(const json& node, const std::string& where, const char* key) const {
    // at() throws when the key is absent, so every caller checks contains first.
    const json& value = node.at(key);
    if (!value.is_array()) {
        fail(where, std::string("\"") + key + "\" must be an array, not " + describe(value));
    }
    return value;
}

WString Reader::wide(const std::string& utf8, const std::string& where, const char* key) const {
    WString out;
    std::size_t bad = 0;
    // Invalid UTF-8 fails, naming only the field, not the byte.
    if (!DecodeUtf8(utf8, out, bad)) {
        fail(where, std::string("\"") + key + "\" is not valid UTF-8");
    }
    return out;
}

std::optional<WString> Reader::text(const json& node, const std::string& where,
                                    const char* key) const {
    // An absent key gives nullopt; a present value that is not a string, or not valid UTF-8,
    // fails.
    const auto found = node.find(key);
    if (found == node.end()) {
        return std::nullopt;
    }
    return textValue(*found, where, key);
}

WString Reader::textValue(const json& value, const std::string& where, const char* key) const {
    if (!value.is_string()) {
        fail(where, std::string("\"") + key + "\" must be a string, not " + describe(value));
    }
    return wide(value.get_ref<const std::string&>(), where, key);
}

WString Reader::name(const json& node, const std::string& where) const {
    // The name is required and must not be empty.
    const auto value = text(node, where, "name");
    if (!value) {
        fail(where, "\"name\" is missing");
    }
    if (value->empty()) {
        fail(where, "\"name\" is empty");
    }
    return std::move(*value);
}

std::optional<std::string> Reader::ascii(const json& node, const std::string& where,
                                         const char* key) const {
    // The string is returned as its raw bytes, without decoding; callers use it for fields
    // compared with fixed words, or kept as bytes.
    if (!node.contains(key)) {
        return std::nullopt;
    }
    const json& value = node.at(key);
    if (!value.is_string()) {
        fail(where, std::string("\"") + key + "\" must be a string, not " + describe(value));
    }
    return value.get<std::string>();
}

// Numbers are decimal, or a string "0x..." for flags and statuses, which read better in hex.
std::optional<std::uint32_t> Reader::number(const json& node, const std::string& where,
                                            const char* key) const {
    const auto found = node.find(key);
    if (found == node.end()) {
        return std::nullopt;
    }
    return numberValue(*found, where, key);
}

std::uint32_t Reader::numberValue(const json& value, const std::string& where,
                                  const char* key) const {
    // The library stores a non-negative JSON integer as unsigned, so this one test accepts every
    // valid decimal.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFull) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    const std::string problem =
        std::string("\"") + key + "\" must be a whole number from 0 to 4294967295";
    if (value.is_number_unsigned()) {
        fail(where, problem + ", not " + value.dump());
    }
    // A string is accepted only in hex form, as in "0x80000000".
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        const auto hex = hexNumber(s);
        if (!hex) {
            fail(where, problem + " (or \"0x\" and up to 8 hex digits), not \"" + s + "\"");
        }
        return *hex;
    }
    // Negative integers and fractions are shown as written (-1, 2.5), anything else by its type.
    // fail never returns, so no value follows.
    fail(where, problem + ", not " + (value.is_number() ? value.dump() : describe(value)));
}

std::optional<bool> Reader::flag(const json& node, const std::string& where,
                                 const char* key) const {
    // Absent gives nullopt; only true or false are accepted, not 0, 1 or strings.
    if (!node.contains(key)) {
        return std::nullopt;
    }
    const json& value = node.at(key);
    if (!value.is_boolean()) {
        fail(where, std::string("\"") + key + "\" must be true or false, not " + describe(value));
    }
    return value.get<bool>();
}

// The first byte of the text that is not valid UTF-8, if any; nothing is decoded.
std::optional<std::size_t> FirstBadUtf8(const std::string& text) {
    // CheckUtf8 reports the offset of the first bad byte through bad.
    std::size_t bad = 0;
    if (!CheckUtf8(text, bad))
        return bad;
    return std::nullopt;
}

std::unique_ptr<Host> Reader::read(const std::string& text) {
    // parser lives in an optional so that a second, fresh one can be made. It must outlive the
    // parse, because the streamed users stay in it until readServer takes them.
    json doc;
    std::optional<DescriptionParser> parser;
    parser.emplace(doc);
    // On success the fast pass has already filled doc and the parser's streamed users; nothing
    // below re-reads the text.
    if (!ReadJsonEvents(text, *parser, kMaxDepth)) {
        // Something the quick reader does not read itself, most likely an error: the text is
        // read again from the start, checked in this order, and the library's parser names
        // any error in the JSON.
        parser.reset();
        doc = json();
        // Bad UTF-8 is checked first, so a bad byte is named by its position and value. Depth
        // comes second, so the library's parser never meets nesting deeper than kMaxDepth.
        if (const auto bad = FirstBadUtf8(text)) {
            fail("", positionOf(text, *bad) + ": the text is not valid UTF-8 (byte " +
                         hexByte(static_cast<unsigned char>(text[*bad])) + ")");
        }
        if (const auto at = tooDeepAt(text)) {
            fail("", positionOf(text, *at) + ": JSON nested deeper than " +
                         std::to_string(kMaxDepth) + " levels");
        }
        // A new parser, because the first one's frames and streamed users are stale.
        parser.emplace(doc);
        if (!json::sax_parse(text, &*parser)) {
            // Only an out-of-range number sets an offset; syntax messages already carry their line
            // and column.
            fail("", parser->offset()
                         ? positionOf(text, *parser->offset()) + ": " + parser->message()
                         : parser->message());
        }
    }
    // A top-level "[]" fails here with "not an array", before any field is looked at.
    if (!doc.is_object()) {
        fail("", "the description must be a JSON object, not " + describe(doc));
    }
    expectObject(doc, "", {"machine", "servers", "libraries", "faults"});

    // Starts from Machine's defaults; readMachine overrides only the fields that are given.
    auto host = std::make_unique<Host>();
    if (doc.contains("machine")) {
        readMachine(doc.at("machine"), host->machine);
    }

    // Users and global groups of every server first, so that local-group members may name
    // accounts of any server, whatever the order.
    std::vector<ServerDraft> drafts;
    if (doc.contains("servers")) {
        const json& servers = expectArray(doc, "", "servers");
        // Upper-cased names, shared across all servers so duplicates are caught whatever their
        // case.
        std::set<WString> serverNames;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            // Index i matches the parser's count, because the parser counted every element of the
            // list.
            readServer(servers[i], item("", "servers", i), *host, serverNames, drafts,
                       parser->streamedUsers(i));
        }
    }
    // doc is still alive, so each draft's node pointer is valid. drafts does not grow here, so the
    // references handed to readLocalGroup stay valid.
    for (ServerDraft& draft : drafts) {
        if (draft.node->contains("localGroups")) {
            const json& groups = expectArray(*draft.node, draft.where, "localGroups");
            for (std::size_t i = 0; i < groups.size(); ++i) {
                readLocalGroup(groups[i], item(draft.where, "localGroups", i), draft, drafts);
            }
        }
    }

    // A given list replaces the standard libraries entirely, and an empty list leaves the machine
    // with none. Without one, the standard set follows the family readMachine has already set,
    // which is why the machine is read first.
    if (doc.contains("libraries")) {
        const json& libraries = expectArray(doc, "", "libraries");
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            host->libraries.push_back(readLibrary(libraries[i], item("", "libraries", i)));
        }
    } else {
        host->addStandardLibraries();
    }
    if (doc.contains("faults")) {
        const json& faults = expectArray(doc, "", "faults");
        // Faults keep the order in which they are written.
        for (std::size_t i = 0; i < faults.size(); ++i) {
            host->faults.push_back(readFault(faults[i], item("", "faults", i)));
        }
    }
    return host;
}

void Reader::readMachine(const json& node, Machine& machine) const {
    // Every field is optional and an absent one keeps the Machine default; notMemberDetail is
    // never read from a description.
    const std::string where = "machine";
    expectObject(node, where,
                 {"computerName", "family", "major", "minor", "build", "ansiCodePage",
                  "domainMember", "domainName", "dcName"});
    machine.computerName = text(node, where, "computerName").value_or(machine.computerName);
    if (const auto family = ascii(node, where, "family")) {
        // Compared exactly, so "nt" fails.
        if (*family == "NT") {
            machine.family = OsFamily::NT;
        } else if (*family == "Windows95") {
            machine.family = OsFamily::Windows95;
        } else {
            fail(where, "\"family\" must be \"NT\" or \"Windows95\", not \"" + *family + "\"");
        }
    }
    machine.majorVersion = number(node, where, "major").value_or(machine.majorVersion);
    machine.minorVersion = number(node, where, "minor").value_or(machine.minorVersion);
    machine.buildNumber = number(node, where, "build").value_or(machine.buildNumber);
    machine.ansiCodePage = number(node, where, "ansiCodePage").value_or(machine.ansiCodePage);
    machine.domainMember = flag(node, where, "domainMember").value_or(machine.domainMember);
    machine.domainName = text(node, where, "domainName").value_or(machine.domainName);
    machine.dcName = text(node, where, "dcName").value_or(machine.dcName);
}

DirectoryOptions Reader::readDirectory(const json& node, const std::string& where) const {
    expectObject(node, where, {"uri", "baseDn", "caFile", "bind", "timeout", "deadline"});
    DirectoryOptions options;
    const auto uri = text(node, where, "uri");
    // uri is required; the other directory fields are optional.
    if (!uri) {
        fail(where, "\"uri\" is missing");
    }
    options.uri = ToUtf8(*uri);
    if (!options.uri.starts_with("ldap://") && !options.uri.starts_with("ldaps://")) {
        fail(where, "\"uri\" must begin with ldap:// or ldaps://, not \"" + options.uri + "\"");
    }
    options.baseDn = ToUtf8(text(node, where, "baseDn").value_or(WString{}));
    options.caFile = ToUtf8(text(node, where, "caFile").value_or(WString{}));
    if (const auto bind = ascii(node, where, "bind")) {
        // A password is never written here: IPC$ credentials bind over TLS, or nothing is sent.
        if (*bind != "kerberos" && *bind != "anonymous") {
            fail(where, "\"bind\" must be \"kerberos\" or \"anonymous\", not \"" + *bind + "\"");
        }
        // "kerberos" sets anonymous to false; with no "bind", DirectoryOptions keeps its own
        // default.
        options.anonymous = *bind == "anonymous";
    }
    // Values outside 1 to 86400 fail: 0 and 86401 are refused, and 30 gives 30 seconds. An absent
    // key leaves the option's default.
    const auto seconds = [&](const char* key) -> std::optional<std::chrono::seconds> {
        const auto value = number(node, where, key);
        if (value && (*value < 1 || *value > 86400)) {
            fail(where, std::string("\"") + key + "\" must be from 1 to 86400 seconds, not " +
                            std::to_string(*value));
        }
        return value ? std::optional(std::chrono::seconds(*value)) : std::nullopt;
    };
    if (const auto timeout = seconds("timeout")) {
        options.operationTimeout = *timeout;
    }
    if (const auto deadline = seconds("deadline")) {
        options.actionDeadline = *deadline;
    }
    // A relative CA file lies beside the description.
    if (!options.caFile.empty() && std::filesystem::path(options.caFile).is_relative()) {
        // For a source "conf/host.json" and a caFile "ca.pem", the result is "conf/ca.pem"; a
        // source with no directory part leaves the name as written.
        options.caFile = (std::filesystem::path(source_).parent_path() / options.caFile).string();
    }
    return options;
}

void Reader::readServer(const json& node, const std::string& where, Host& host,
                        std::set<WString>& serverNames, std::vector<ServerDraft>& drafts,
                        UserEntries* streamedUsers) const {
    expectObject(node, where,
                 {"name", "domain", "domainSid", "reachable", "ipcCredentials", "overstateTotalBy",
                  "users", "globalGroups", "localGroups", "directory"});
    const WString serverName = name(node, where);
    // Server names are stored bare, as Server::name holds them.
    if (serverName.find(u'\\') != WString::npos) {
        fail(where, "\"name\" must be given without backslashes");
    }
    // ASCII case is ignored here, so "dc1" and "DC1" are the same server.
    if (!serverNames.insert(UpperAscii(serverName)).second) {
        fail(where, "a server named \"" + ToUtf8(serverName) + "\" is described twice");
    }
    if (node.contains("directory")) {
        // The directory holds the accounts, the domain's name and its SID.
        for (const char* key : {"domain", "domainSid", "ipcCredentials", "overstateTotalBy",
                                "users", "globalGroups", "localGroups"}) {
            if (node.contains(key)) {
                fail(where, std::string("a server whose accounts are a directory's takes no \"") +
                                key + "\"");
            }
        }
        Server& server =
            host.addServer(serverName, std::make_unique<LdapAccountDatabase>(readDirectory(
                                           node.at("directory"), where + ".directory")));
        // A server is reachable unless the description says false.
        server.reachable = flag(node, where, "reachable").value_or(true);
        return;
    }
    // A server that keeps its accounts in memory must give its domain SID, from which every
    // account's SID is derived.
    const auto sidText = ascii(node, where, "domainSid");
    if (!sidText) {
        fail(where, "\"domainSid\" is missing");
    }
    const auto sid = parseSid(*sidText);
    if (!sid) {
        fail(where, "\"domainSid\" is not a SID in text form (S-1-5-21-...): \"" + *sidText + "\"");
    }
    // The domain defaults to the server's own name, which resolveMember then compares with the
    // DOMAIN part of "DOMAIN\\name".
    const WString domain = text(node, where, "domain").value_or(serverName);

    Server& server =
        host.addServer(serverName, std::make_unique<MemoryAccountDatabase>(domain, *sid));
    server.reachable = flag(node, where, "reachable").value_or(true);
    server.overstateTotalBy = number(node, where, "overstateTotalBy").value_or(0);
    if (node.contains("ipcCredentials")) {
        const json& credentials = node.at("ipcCredentials");
        if (!credentials.is_object()) {
            fail(where, "\"ipcCredentials\" must be an object of user name: password, not " +
                            describe(credentials));
        }
        for (const auto& [user, password] : credentials.items()) {
            if (!password.is_string()) {
                fail(where + ".ipcCredentials", "the password of \"" + user +
                                                    "\" must be a string, not " +
                                                    describe(password));
            }
            // Both the user name and the password are decoded as UTF-8; a failure in either names
            // "ipcCredentials".
            server.ipcCredentials[wide(user, where, "ipcCredentials")] =
                wide(password.get<std::string>(), where, "ipcCredentials");
        }
    }

    // draft is a reference into drafts and stays valid only until the next server adds one;
    // nothing keeps it past this call.
    ServerDraft& draft = drafts.emplace_back();
    draft.where = where;
    draft.node = &node;
    draft.server = &server;
    if (node.contains("users")) {
        const json& users = expectArray(node, where, "users");
        // Raised as a std::logic_error, not as a json::exception, so ParseHostDescription passes
        // it on unchanged.
        if (streamedUsers == nullptr || !users.empty()) {
            // The parser reads every server's users array and leaves it empty in the document.
            throw std::logic_error("the users of " + where + " were not read");
        }
        UserEntries& entries = *streamedUsers;
        // The cast holds because only servers without a directory reach this point, and each of
        // those gets a MemoryAccountDatabase.
        static_cast<MemoryAccountDatabase&>(*server.accounts).reserveUsers(entries.size());
        // Users are stored in the order written, so identifiers assigned by takeRid follow that
        // order; each block is freed once it is passed.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            readUser(entries[i], where, i, draft);
            entries.doneWith(i);
        }
        entries.clear();
    }
    // Global groups come after users, because their members must name users already stored.
    if (node.contains("globalGroups")) {
        const json& groups = expectArray(node, where, "globalGroups");
        for (std::size_t i = 0; i < groups.size(); ++i) {
            readGlobalGroup(groups[i], item(where, "globalGroups", i), draft);
        }
    }
}

template <class Where>
std::uint32_t Reader::takeRid(std::optional<std::uint32_t> given, const Where& where,
                              const char* key, ServerDraft& draft) const {
    // If nothing is given, the next free identifier is used; a given one must not be taken
    // already.
    const std::uint32_t rid = given.value_or(draft.nextRid);
    if (!draft.rids.insert(rid)) {
        fail(where(), std::string("\"") + key + "\" " + std::to_string(rid) +
                          " is already used in this server's database");
    }
    // Ids assigned to two users without one are 1000 and 1001. A groupId of 1500 then moves the
    // next to 1501, and a later explicit 1001 fails as already used.
    draft.nextRid = std::max(draft.nextRid, rid + 1);
    return rid;
}

void Reader::readUser(UserEntry& entry, const std::string& server, std::size_t index,
                      ServerDraft& draft) const {
    // Named only when something is wrong with the user: a server may have many.
    std::string named;
    // The path is built on the first call and then reused.
    const auto where = [&]() -> const std::string& {
        if (named.empty()) {
            named = item(server, "users", index);
        }
        return named;
    };
    // A static empty object; finding its address means the parser took every field, so nothing
    // remains to check.
    static const json noMoreFields = json::object();
    // The fields the parser took were right as given; the rest are checked here, in the order
    // of their names, as if the parser had taken none.
    const json& node = entry.rest.is_null() && entry.isObject ? noMoreFields : entry.rest;
    // An element that was not an object also reaches expectObject, which fails by naming its type.
    if (&node != &noMoreFields) {
        expectObject(
            node, where(),
            {"name",           "fullName",        "comment",      "userComment",  "homeDir",
             "homeDirDrive",   "scriptPath",      "profile",      "workstations", "logonServer",
             "params",         "password",        "flags",        "priv",         "authFlags",
             "passwordAge",    "lastLogon",       "lastLogoff",   "acctExpires",  "maxStorage",
             "badPwCount",     "numLogons",       "countryCode",  "codePage",     "userId",
             "primaryGroupId", "passwordExpired", "unitsPerWeek", "logonHours",   "terminal"});
    }
    User user;
    // A name the parser did not take is read from rest, which fails when it is missing, empty or
    // not valid UTF-8.
    user.name = entry.has(kUserName) ? std::move(entry.name) : name(node, where());
    for (std::size_t i = 0; i < std::size(kUserTexts); ++i) {
        if (entry.has(i)) {
            user.*(kUserTexts[i].second) = std::move(entry.text(i));
        }
    }
    for (std::size_t i = 0; i < std::size(kUserNumbers); ++i) {
        if (entry.has(std::size(kUserTexts) + i)) {
            user.*(kUserNumbers[i].second) = entry.number(std::size(kUserTexts) + i);
        }
    }
    // One pass over the fields the user has, rather than a search for every field it might.
    for (const auto& item : node.items()) {
        const std::size_t place = userFieldPlace(item.key());
        // The name and userId (26 and 27) are read apart; unknown keys (32) were refused by
        // expectObject; and logonHours and terminal have no place, so they are skipped too.
        if (place >= kUserName) {
            continue;
        }
        const json& value = item.value();
        // Only values the parser refused are here, so textValue and numberValue give the message
        // for what is wrong with them.
        if (place < std::size(kUserTexts)) {
            const auto& text = kUserTexts[place];
            user.*(text.second) = textValue(value, where(), text.first);
        } else {
            const auto& number = kUserNumbers[place - std::size(kUserTexts)];
            user.*(number.second) = numberValue(value, where(), number.first);
        }
    }
    if (node.contains("logonHours")) {
        const json& hours = node.at("logonHours");
        // null clears any hours the user held. Otherwise exactly 21 values, each from 0 to 255,
        // become the bytes in order.
        if (hours.is_null()) {
            user.logonHours.reset();
        } else {
            const std::string problem = "\"logonHours\" must be null or an array of 21 numbers "
                                        "from 0 to 255";
            if (!hours.is_array() || hours.size() != 21) {
                fail(where(), problem);
            }
            std::array<std::uint8_t, 21> bytes{};
            for (std::size_t i = 0; i < 21; ++i) {
                if (!hours[i].is_number_unsigned() || hours[i].get<std::uint64_t>() > 255) {
                    fail(where(), problem);
                }
                bytes[i] = static_cast<std::uint8_t>(hours[i].get<std::uint64_t>());
            }
            user.logonHours = bytes;
        }
    }
    // A userId the parser took is used as given; otherwise number() reads it from rest, and when
    // it is absent one is assigned.
    user.userId = takeRid(entry.has(kUserId) ? std::optional(entry.number(kUserId))
                                             : number(node, where(), "userId"),
                          where, "userId", draft);

    // The same cast as in readServer holds, for the same reason.
    auto& accounts = static_cast<MemoryAccountDatabase&>(*draft.server->accounts);
    const bool hasTerminal = node.contains("terminal");
    // The name is copied before user is moved into the store, because the terminal settings are
    // then found by that name; without a "terminal" no copy is made.
    const WString userName = hasTerminal ? user.name : WString{};
    if (!accounts.addUser(std::move(user))) {
        // A user the store refuses is left as it was.
        fail(where(), "a user named \"" + ToUtf8(user.name) + "\" is already in this database");
    }
    if (hasTerminal) {
        readTerminal(node.at("terminal"), where() + ".terminal", *accounts.terminal(userName));
    }
}

void Reader::readTerminal(const json& node, const std::string& where,
                          TerminalConfig& config) const {
    // Only a JSON object may give terminal settings.
    if (!node.is_object()) {
        fail(where, "expected an object, found " + describe(node));
    }
    for (const auto& item : node.items()) {
        // Named, not bound: clang 14 (the fuzz build) cannot capture a structured binding.
        const std::string& key = item.key();
        const json& value = item.value();
        const auto* found = std::find_if(std::begin(kTerminalFields), std::end(kTerminalFields),
                                         [&](const auto& field) { return field.first == key; });
        if (found == std::end(kTerminalFields)) {
            fail(where, "unknown field \"" + key + "\"");
        }
        const auto configClass = static_cast<std::size_t>(found->second);
        // text() finds the key again, so its result is never empty and the dereference holds; it
        // fails on a value that is not a string.
        if (isTextClass(found->second)) {
            config.text[configClass] = *text(node, where, key.c_str());
        } else if (value.is_boolean()) {
            config.number[configClass] = value.get<bool>() ? 1 : 0;
        } else {
            config.number[configClass] = *number(node, where, key.c_str());
        }
    }
}

void Reader::readGlobalGroup(const json& node, const std::string& where, ServerDraft& draft) const {
    expectObject(node, where, {"name", "comment", "groupId", "attributes", "members"});
    GlobalGroup group;
    group.name = name(node, where);
    group.comment = text(node, where, "comment").value_or(WString{});
    // Absent attributes keep GlobalGroup's own default.
    group.attributes = number(node, where, "attributes").value_or(group.attributes);
    // Users and global groups draw from the same RidSet, so a groupId equal to any user's id
    // fails.
    group.groupId = takeRid(
        number(node, where, "groupId"), [&] { return where; }, "groupId", draft);
    auto& accounts = static_cast<MemoryAccountDatabase&>(*draft.server->accounts);
    if (node.contains("members")) {
        const json& members = expectArray(node, where, "members");
        group.members.reserve(members.size());
        WString member; // one buffer for all of them
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Named only when something is wrong with the member: a group may list many.
            const auto at = [&] { return item(where, "members", i); };
            if (!members[i].is_string()) {
                fail(at(), "a member must be a user name, not " + describe(members[i]));
            }
            std::size_t bad = 0;
            if (!DecodeUtf8(members[i].get_ref<const std::string&>(), member, bad)) {
                fail(at(), "\"members\" is not valid UTF-8");
            }
            // Members must already be stored users, which is why readServer reads users first; the
            // database's spelling of the name is kept, not the one written.
            const User* user = accounts.findUser(member);
            if (user == nullptr) {
                fail(at(), "no user named \"" + ToUtf8(member) + "\" in this server's database");
            }
            group.members.push_back(user->name);
        }
    }
    if (!accounts.addGlobalGroup(std::move(group))) {
        // A group the store refuses is left as it was.
        fail(where,
             "a global group named \"" + ToUtf8(group.name) + "\" is already in this database");
    }
}

void Reader::readLocalGroup(const json& node, const std::string& where, ServerDraft& draft,
                            const std::vector<ServerDraft>& drafts) const {
    // This runs only after every server's users and global groups exist, so members may name
    // accounts of servers described later.
    expectObject(node, where, {"name", "comment", "members"});
    LocalGroup group;
    group.name = name(node, where);
    group.comment = text(node, where, "comment").value_or(WString{});
    if (node.contains("members")) {
        const json& members = expectArray(node, where, "members");
        for (std::size_t i = 0; i < members.size(); ++i) {
            group.members.push_back(readMember(members[i], item(where, "members", i), drafts));
        }
    }
    // It goes through the AccountDatabase interface, so no cast is needed; a duplicate name fails
    // the load.
    if (!draft.server->accounts->addLocalGroup(group)) {
        fail(where,
             "a local group named \"" + ToUtf8(group.name) + "\" is already in this database");
    }
}

// A member is "DOMAIN\\name" or {"name", "use", "sid"}. Without a SID the name is resolved:
// well-known names from the fixed table, others from the database of a described server
// whose domain matches (a user, else a global group).
LocalGroupMember Reader::readMember(const json& node, const std::string& where,
                                    const std::vector<ServerDraft>& drafts) const {
    // A string is taken as "DOMAIN\\name" and resolved with no use given.
    if (!node.is_string() && !node.is_object()) {
        fail(where, "a member must be a name (DOMAIN\\name) or an object, not " + describe(node));
    }
    if (node.is_string()) {
        const WString written = wide(node.get<std::string>(), where, "name");
        if (written.empty()) {
            fail(where, "\"name\" is empty");
        }
        return resolveMember(written, std::nullopt, where, drafts);
    }
    expectObject(node, where, {"name", "use", "sid"});

    std::optional<SidUse> use;
    if (const auto useName = ascii(node, where, "use")) {
        const auto* found =
            std::find_if(std::begin(kUseNames), std::end(kUseNames),
                         [&](const auto& entry) { return entry.first == *useName; });
        if (found == std::end(kUseNames)) {
            fail(where, "\"use\" must be one of User, Group, Domain, Alias, WellKnownGroup, "
                        "DeletedAccount, Invalid, Unknown, not \"" +
                            *useName + "\"");
        }
        use = found->second;
    }

    // With a SID nothing is resolved: use defaults to User, and the optional name is kept as
    // written, never checked against a database.
    if (const auto sidText = ascii(node, where, "sid")) {
        const auto sid = parseSid(*sidText);
        if (!sid) {
            fail(where, "\"sid\" is not a SID in text form (S-1-...): \"" + *sidText + "\"");
        }
        LocalGroupMember member;
        member.sid = *sid;
        member.use = use.value_or(SidUse::User);
        member.domainAndName = text(node, where, "name").value_or(WString{});
        return member;
    }
    // Without a SID, a name is required and is resolved against the table and the described
    // servers.
    return resolveMember(name(node, where), use, where, drafts);
}

LocalGroupMember Reader::resolveMember(const WString& written, std::optional<SidUse> use,
                                       const std::string& where,
                                       const std::vector<ServerDraft>& drafts) const {
    LocalGroupMember member;
    // The text is split at the first backslash: "CORP\\alice" gives "CORP" and "alice", while
    // "Everyone" gives an empty domain and "Everyone".
    const auto slash = written.find(u'\\');
    const WString domain = slash == WString::npos ? WString{} : written.substr(0, slash);
    const WString account = slash == WString::npos ? written : written.substr(slash + 1);
    const std::string unresolved = "cannot resolve the member \"" + ToUtf8(written) + "\": ";

    for (const WellKnown& known : wellKnownAccounts()) {
        // Well-known names are tried first, ignoring ASCII case on both parts, so
        // "builtin\\administrators" matches; the member then takes the table's spelling.
        if (UpperAscii(known.domain) == UpperAscii(domain) &&
            UpperAscii(known.name) == UpperAscii(account)) {
            if (use && *use != known.use) {
                fail(where, unresolved + "it is a well-known account of another use");
            }
            member.sid = known.sid;
            member.use = known.use;
            member.domainAndName =
                domain.empty() ? WString(known.name) : WString(known.domain) + u"\\" + known.name;
            return member;
        }
    }
    // Outside the table, a name must say which domain holds it.
    if (domain.empty()) {
        fail(where, unresolved + "give it as DOMAIN\\name");
    }
    // Aliases, domains and the other uses cannot be found by name in a database.
    if (use && *use != SidUse::User && *use != SidUse::Group) {
        fail(where, unresolved + "only users and global groups are resolved by name; give its "
                                 "\"sid\"");
    }
    const ServerDraft* holder = nullptr;
    // The first draft whose domain name matches, ignoring ASCII case, holds the account; servers
    // with a directory have no draft and are never found.
    for (const ServerDraft& draft : drafts) {
        if (UpperAscii(draft.server->accounts->domainName()) == UpperAscii(domain)) {
            holder = &draft;
            break;
        }
    }
    if (holder == nullptr) {
        fail(where, unresolved + "no described server holds the domain \"" + ToUtf8(domain) + "\"");
    }
    const auto& accounts = static_cast<const MemoryAccountDatabase&>(*holder->server->accounts);
    // The member's SID is the domain SID with the account's id appended: domain S-1-5-21-1-2-3 and
    // user id 1000 give S-1-5-21-1-2-3-1000.
    Sid sid = accounts.domainSid();
    // A user wins over a global group of the same name unless use says Group, and a use of User
    // rules out groups. An absent use matches neither test, so both are tried.
    if (const User* user = use == SidUse::Group ? nullptr : accounts.findUser(account)) {
        sid.subAuthorities.push_back(user->userId);
        member.use = SidUse::User;
        member.domainAndName = accounts.domainName() + u"\\" + user->name;
    } else if (const GlobalGroup* group =
                   use == SidUse::User ? nullptr : accounts.findGlobalGroup(account)) {
        sid.subAuthorities.push_back(group->groupId);
        member.use = SidUse::Group;
        member.domainAndName = accounts.domainName() + u"\\" + group->name;
    } else {
        fail(where, unresolved + ToUtf8(accounts.domainName()) + " has no " +
                        (use == SidUse::User    ? "user"
                         : use == SidUse::Group ? "global group"
                                                : "user or global group") +
                        " of that name");
    }
    member.sid = std::move(sid);
    return member;
}

Library Reader::readLibrary(const json& node, const std::string& where) const {
    expectObject(node, where, {"name", "exports"});
    Library library;
    const auto libraryName = ascii(node, where, "name");
    // The library name is required and is kept as raw bytes.
    if (!libraryName || libraryName->empty()) {
        fail(where, "\"name\" is missing");
    }
    library.name = *libraryName;
    if (node.contains("exports")) {
        const json& exports = expectArray(node, where, "exports");
        for (std::size_t i = 0; i < exports.size(); ++i) {
            if (!exports[i].is_string()) {
                fail(item(where, "exports", i),
                     "an export must be a string, not " + describe(exports[i]));
            }
            // exports is a set, so a name listed twice is kept once; with no "exports", the
            // library exports nothing.
            library.exports.insert(exports[i].get<std::string>());
        }
    }
    return library;
}

Fault Reader::readFault(const json& node, const std::string& where) const {
    expectObject(node, where, {"entry", "status", "server", "group", "user", "times"});
    Fault fault;
    const auto entry = ascii(node, where, "entry");
    // The entry and the status are required; the status may be decimal or "0x" hex.
    if (!entry || entry->empty()) {
        fail(where, "\"entry\" is missing");
    }
    fault.entry = *entry;
    const auto status = number(node, where, "status");
    if (!status) {
        fail(where, "\"status\" is missing");
    }
    fault.status = *status;
    // Each filter that is absent stays empty in the Fault.
    fault.server = text(node, where, "server");
    fault.group = text(node, where, "group");
    fault.user = text(node, where, "user");
    if (node.contains("times")) {
        const json& times = node.at("times");
        // Unsigned values are compared as such: read as signed, 2^64 - 1 would become -1.
        const bool inRange =
            times.is_number_unsigned()
                ? times.get<std::uint64_t>() <=
                      static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                : times.is_number_integer() &&
                      times.get<std::int64_t>() <= std::numeric_limits<int>::max() &&
                      times.get<std::int64_t>() >= std::numeric_limits<int>::min();
        // 3 and -1 pass; 2147483648, 1.5 and "3" fail.
        if (!inRange) {
            fail(where, "\"times\" must be a whole number from " +
                            std::to_string(std::numeric_limits<int>::min()) + " to " +
                            std::to_string(std::numeric_limits<int>::max()) +
                            " (negative: every call), not " +
                            (times.is_number() ? times.dump() : describe(times)));
        }
        // After the check, every accepted value fits an int, so the conversion is exact. Without
        // "times", the Fault keeps its default of -1: every matching call.
        fault.times = static_cast<int>(times.get<std::int64_t>());
    }
    return fault;
}

} // namespace

std::unique_ptr<Host> LoadHostDescription(const std::string& path) {
    std::error_code ignored;
    // A directory is reported with EISDIR's text before any attempt to read it. If the check
    // itself fails, it counts as not a directory and the open decides.
    if (std::filesystem::is_directory(path, ignored)) {
        throw HostDescriptionError(path + ": cannot open the file (" + std::strerror(EISDIR) + ")");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno is the one left by the failed open.
        throw HostDescriptionError(path + ": cannot open the file (" + std::strerror(errno) + ")");
    }
    // In blocks: reading a character at a time was a sixteenth of the whole load.
    std::string text;
    // Room for the whole file at once: growing as it is read copied it several times over.
    if (const auto size = std::filesystem::file_size(path, ignored); !ignored) {
        text.reserve(static_cast<std::size_t>(size));
        // The reserved storage is passed to AdviseLargePages before anything is written into it.
        AdviseLargePages(text.data(), text.capacity());
    }
    // Reads go through a 64 KiB buffer.
    std::string block(std::size_t{1} << 16, '\0');
    while (file) {
        // The last read sets end-of-file and fail with a short count; gcount adds exactly the
        // bytes read, including that partial block.
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        text.append(block.data(), static_cast<std::size_t>(file.gcount()));
    }
    // bad() marks a read error, as opposed to the end of file that ends the loop.
    if (file.bad()) {
        throw HostDescriptionError(path + ": cannot read the file (" + std::strerror(errno) + ")");
    }
    return ParseHostDescription(text, path);
}

std::unique_ptr<Host> ParseHostDescription(const std::string& jsonText,
                                           const std::string& sourceName) {
    try {
        // A fresh Reader per call. A HostDescriptionError from fail passes through unchanged,
        // while a json::exception, such as one from at() on a missing key, is rewrapped with the
        // source name.
        return Reader(sourceName).read(jsonText);
    } catch (const json::exception& error) {
        // Every check comes before the value is used; should one be missing, the library's
        // own error still reaches the caller as the loader's, with the file's name.
        throw HostDescriptionError(sourceName + ": JSON error: " + error.what());
    }
}

} // namespace host
