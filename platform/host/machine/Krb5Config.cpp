/*
 * Scans krb5.conf files line by line for default_realm at the top level of [libdefaults],
 * following include and includedir directives into other files. ReadFile and Include call each
 * other recursively. The depth they pass along makes an include loop end in UnreadableConfig. The
 * first realm found in reading order ends the whole search. DefaultKrb5ConfigFiles supplies the
 * file list that ReadDefaultRealm walks.
 */
#include "platform/host/machine/Krb5Config.h"

#include "platform/host/machine/ConfigFile.h"
#include "platform/host/machine/DiscoveryError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace host::machine {

namespace {

constexpr int kMaxIncludeDepth = 10;

std::string Unquote(std::string value)
{
    // Example: "\"EXAMPLE.COM\"" gives EXAMPLE.COM; a value that is a single '"' stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The Kerberos library reads only files of an included directory whose names are made of
// letters, digits, '-' and '_', or end in ".conf".
bool IncludedName(const std::string& name)
{
    // The length check keeps a file named just ".conf" from being read.
    if (name.size() > 5 && name.ends_with(".conf")) return true;
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Declared ahead because Include and ReadFile call each other.
std::optional<Krb5Realm> ReadFile(const std::string& path, int depth);

std::optional<Krb5Realm> Include(const std::string& from, const std::string& path, int depth)
{
    // The top file is depth 0, so at most ten levels of includes are followed below it.
    if (depth >= kMaxIncludeDepth) {
        throw DiscoveryError(DiscoveryError::Kind::UnreadableConfig,
                             "cannot read " + from + ": include of " + path + " nests deeper than " +
                                 std::to_string(kMaxIncludeDepth) + " files (an include loop?)");
    }
    return ReadFile(path, depth + 1);
}

std::optional<Krb5Realm> ReadFile(const std::string& path, int depth)
{
    auto text = ReadConfigFile(path);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    std::string section;
    int nesting = 0;  // depth inside "tag = {" subsections
    while (std::getline(in, line)) {
        std::string entry = TrimBlanks(line);
        if (entry.empty() || entry[0] == '#' || entry[0] == ';') continue;
        // includedir is tested before include because "include" is a prefix of it. The blank after
        // the keyword keeps names such as "includedirx" from matching. Directives are honoured
        // only outside subsections.
        if (nesting == 0 && entry.starts_with("includedir") && entry.size() > 10 &&
            std::isspace(static_cast<unsigned char>(entry[10]))) {
            std::string dir = TrimBlanks(entry.substr(10));
            std::error_code error;
            std::vector<std::string> names;
            // The error_code form turns a missing or unreadable directory into no entries instead
            // of an exception.
            for (const auto& file : std::filesystem::directory_iterator(dir, error)) {
                std::string name = file.path().filename().string();
                if (IncludedName(name)) names.push_back(file.path().string());
            }
            // Sorting by full path reads the files in name order.
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                // A realm found in an included file ends the search, and the lines after the
                // directive are not read.
                if (auto realm = Include(path, name, depth)) return realm;
            }
            continue;
        }
        if (nesting == 0 && entry.starts_with("include") && entry.size() > 7 &&
            std::isspace(static_cast<unsigned char>(entry[7]))) {
            if (auto realm = Include(path, TrimBlanks(entry.substr(7)), depth)) return realm;
            continue;
        }
        if (entry[0] == '[') {
            // Without a ']', find gives npos and the rest of the line becomes the section name. A
            // new section always leaves any subsection.
            section = TrimBlanks(entry.substr(1, entry.find(']') - 1));
            nesting = 0;
            continue;
        }
        // Surplus closing braces are ignored, so nesting never goes below zero.
        if (entry[0] == '}') {
            if (nesting > 0) --nesting;
            continue;
        }
        auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        std::string tag = TrimBlanks(entry.substr(0, equals));
        std::string value = TrimBlanks(entry.substr(equals + 1));
        // Relations inside a "tag = {" subsection never count as default_realm.
        if (value == "{") {
            ++nesting;
            continue;
        }
        // An empty default_realm is skipped, and scanning continues for a later one.
        if (nesting == 0 && section == "libdefaults" && tag == "default_realm" && !value.empty()) {
            return Krb5Realm{Unquote(value), path};
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> DefaultKrb5ConfigFiles()
{
    const char* env = std::getenv("KRB5_CONFIG");
    // An unset or empty KRB5_CONFIG falls back to the single default file.
    if (!env || !*env) return {"/etc/krb5.conf"};
    std::vector<std::string> files;
    std::istringstream list(env);
    std::string file;
    // Example: "/a::/b" gives {"/a", "/b"}; empty entries are dropped.
    while (std::getline(list, file, ':')) {
        if (!file.empty()) files.push_back(file);
    }
    return files;
}

std::optional<Krb5Realm> ReadDefaultRealm(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (auto realm = ReadFile(file, 0)) return realm;
    }
    return std::nullopt;
}

} // namespace host::machine
