#pragma once
// A text the program writes for people, kept as its English pattern and the parts it names
// (%1, %2, ...), so that the layer that shows it can give it in the user's language. Patterns
// are marked QT_TRANSLATE_NOOP("Terminal", ...) where they are written, for the translation
// file; the parts (paths, names, a library's own words) are shown as they are.

#include <string>
#include <string_view>
#include <vector>

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

struct TPhrase {
    const char* pattern = "";
    std::vector<std::string> parts; // UTF-8

    bool empty() const { return *pattern == '\0'; }
    std::string English() const;
};

// The pattern with each %1 to %9 replaced by its part, in one pass, so that a part's own
// per-cent signs stay as they are.
std::string FillPattern(std::string_view pattern, const std::vector<std::string>& parts);
