#pragma once
// A copy of the lines of an account manager's list, read once and then walked, while the
// manager's own list object may be refilled by later reads.

#include "platform/rtl/Classes.h"

#include <vector>

inline std::vector<AnsiString> Snapshot(const TStrings& List) {
    std::vector<AnsiString> lines;
    lines.reserve(static_cast<std::size_t>(List.Count()));
    for (int i = 0; i < List.Count(); ++i)
        lines.push_back(List.Get(i));
    return lines;
}
