// What a directory server sends that the program reads as values: ranged attribute names
// ("member;range=1500-2999"), binary SIDs (objectSid), the DNs of foreign security principals
// ("CN=S-1-5-11,CN=ForeignSecurityPrincipals,...") and the encoded attributes of an entry. The
// first byte chooses which; the rest is the server's bytes. Besides "no crash": a range that
// is read has 0 <= low and high -1 or at least low, with no room to overflow; a SID that is
// read has at most 15 sub-authorities and reads back from its own binary form (and, from text,
// its own text); an attribute's name and values lie within its bytes, apart from each other.

#include "platform/host/ldap/LdapAccountDatabase.h"
#include "platform/host/ldap/LdapClient.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string TextOf(const host::Sid& sid) {
    std::uint64_t authority = 0;
    for (const std::uint8_t byte : sid.authority)
        authority = (authority << 8) | byte;
    std::string text = "S-" + std::to_string(sid.revision) + "-" + std::to_string(authority);
    for (const std::uint32_t sub : sid.subAuthorities)
        text += "-" + std::to_string(sub);
    return text;
}

void CheckSid(const host::Sid& sid) {
    if (sid.subAuthorities.size() > host::kMaxSubAuthorities)
        __builtin_trap();
    if (host::SidFromBinary(host::SidToBinary(sid)) != sid)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0:
        if (const auto range = host::RangeOfAttribute(bytes)) {
            if (range->low < 0 || (range->high != -1 && range->high < range->low) ||
                range->high >= 1'000'000'000'000'000LL)
                __builtin_trap();
        }
        break;
    case 1:
        if (const auto sid = host::SidFromBinary(bytes)) {
            CheckSid(*sid);
            if (host::SidToBinary(*sid) != bytes)
                __builtin_trap();
        }
        break;
    case 2:
        if (const auto sid = host::SidOfText(bytes)) {
            CheckSid(*sid);
            if (host::SidOfText(TextOf(*sid)) != sid)
                __builtin_trap();
        }
        break;
    case 3:
        if (const auto sid = host::SidOfForeignDn(bytes))
            CheckSid(*sid);
        break;
    default: {
        std::string_view name;
        std::vector<std::string_view> values;
        if (host::DecodeAttribute(bytes, name, values)) {
            const char* end = bytes.data() + bytes.size();
            const char* at = name.data() + name.size();
            if (name.data() < bytes.data() || at > end)
                __builtin_trap();
            for (const std::string_view value : values) {
                if (value.data() < at || value.data() + value.size() > end)
                    __builtin_trap();
                at = value.data() + value.size();
            }
        } else if (!values.empty()) {
            __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
