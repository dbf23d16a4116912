/*
 * Collects the [global] parameters of smb.conf into a map, reading included files in place as it
 * goes. ReadSambaGlobals reads the top file and starts ReadInto with lines before any section
 * counted as global. ReadInto joins continued lines, tracks the section through the shared
 * inGlobal flag and recurses for include. get folds its argument the same way, so a lookup need
 * not match the file's spelling.
 */
#include "platform/host/machine/SambaConfig.h"

#include "platform/host/machine/ConfigFile.h"
#include "platform/host/machine/DiscoveryError.h"

#include <sstream>

namespace host::machine {

namespace {

constexpr int kMaxIncludeDepth = 10;

// Example: "Server Role" and "server\trole" both fold to "serverrole".
std::string ParameterName(const std::string& name)
{
    std::string folded;
    for (char c : LowerAscii(name)) {
        if (c != ' ' && c != '\t') folded += c;
    }
    return folded;
}

// inGlobal carries the current section across include files, as Samba reads them in place.
void ReadInto(const std::string& path, const std::string& text, int depth, bool& inGlobal,
              SambaGlobals& globals)
{
    std::istringstream in(text);
    std::string line;
    std::string logical;
    while (std::getline(in, line)) {
        // The carriage return is stripped before the backslash test, so continuations also work
        // with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Example: "a = b\" followed by "c" gives the logical line "a = bc"; the joined pieces are
        // not trimmed.
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            logical += line;
            continue;
        }
        logical += line;
        std::string entry = TrimBlanks(logical);
        logical.clear();
        if (entry.empty() || entry[0] == '#' || entry[0] == ';') continue;
        if (entry[0] == '[') {
            auto close = entry.find(']');
            std::string section = ParameterName(entry.substr(1, close == std::string::npos
                                                                    ? std::string::npos
                                                                    : close - 1));
            inGlobal = section == "global" || section == "globals";
            continue;
        }
        auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        std::string name = ParameterName(entry.substr(0, equals));
        std::string value = TrimBlanks(entry.substr(equals + 1));
        // include is honoured in every section, not only in [global].
        if (name == "include") {
            // Registry configuration and names with substitutions cannot be read from here.
            if (value.empty() || LowerAscii(value) == "registry" ||
                value.find('%') != std::string::npos) {
                continue;
            }
            // The top file is depth 0, so at most ten levels of includes are followed.
            if (depth >= kMaxIncludeDepth) {
                throw DiscoveryError(DiscoveryError::Kind::UnreadableConfig,
                                     "cannot read " + path + ": include of " + value +
                                         " nests deeper than " + std::to_string(kMaxIncludeDepth) +
                                         " files (an include loop?)");
            }
            // A missing include gives nullopt and is skipped. A relative path is resolved against
            // the current directory.
            if (auto included = ReadConfigFile(value)) {
                // inGlobal is passed by reference, so a section opened inside the included file
                // stays current after it.
                ReadInto(value, *included, depth + 1, inGlobal, globals);
            }
            continue;
        }
        // A later assignment overwrites an earlier one, including one made in an included file.
        if (inGlobal) globals.values[name] = value;
    }
}

} // namespace

std::string SambaGlobals::get(const std::string& name) const
{
    auto it = values.find(ParameterName(name));
    return it == values.end() ? std::string() : it->second;
}

SambaGlobals ReadSambaGlobals(const std::string& path)
{
    SambaGlobals globals;
    auto text = ReadConfigFile(path);
    if (!text) return globals;
    globals.found = true;
    // Parameters before the first section are global.
    bool inGlobal = true;
    ReadInto(path, *text, 0, inGlobal, globals);
    return globals;
}

} // namespace host::machine
