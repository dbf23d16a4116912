#pragma once
// Reads a CSV text back into its cells, as a spreadsheet would, so that tests and benchmarks can
// compare what a file says instead of its bytes.

#include <string>
#include <vector>

// The cells of a CSV text: quoted fields keep commas, line breaks and doubled quotes; records
// end at CR LF; a line break after the last record starts no record.
inline std::vector<std::vector<std::string>> CsvCells(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& cell = rows.back().back();
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"')
            cell += text[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (quoted)
            cell += c;
        else if (c == ',')
            rows.back().emplace_back();
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' && ++i)
            rows.emplace_back(1);
        else
            cell += c;
    }
    if (rows.back() == std::vector<std::string>(1))
        rows.pop_back(); // after the last line break
    return rows;
}
