/*
 * Fills a pattern in one left-to-right scan; English applies it to a phrase's own pattern and
 * parts.
 */
#include "platform/rtl/Phrase.h"

std::string TPhrase::English() const {
    return FillPattern(pattern, parts);
}

std::string FillPattern(std::string_view pattern, const std::vector<std::string>& parts) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A number with no part stays as written: "%1 of %3" with one part "a" gives "a of
            // %3".
            if (index < parts.size()) {
                out += parts[index];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
