#pragma once
// Account names as hash keys, compared without regard to the case of a to z (as SameName
// does) and without building an upper-cased copy of either name.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace host {

inline char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

struct FoldedNameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const {
        std::size_t hash = 14695981039346656037ull; // FNV-1a
        for (const char16_t c : name) {
            hash ^= FoldAscii(c);
            hash *= 1099511628211ull;
        }
        return hash;
    }
};

struct FoldedNameEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
    }
};

} // namespace host
