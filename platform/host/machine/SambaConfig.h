#pragma once
// The [global] parameters of smb.conf, read with Samba's syntax: sections, case-insensitive
// names in which blanks do not count, comment lines starting with ';' or '#', lines continued
// by a trailing backslash, and include = FILE read in place. A later value wins.

#include <map>
#include <string>

namespace host::machine {

struct SambaGlobals {
    bool found = false;  // the file exists
    // Names folded to lower case without blanks ("serverrole"), values trimmed.
    std::map<std::string, std::string> values;

    std::string get(const std::string& name) const;
};

// Throws DiscoveryError (UnreadableConfig) when the file or an include exists but cannot be
// read, or includes nest too deep. A missing include is skipped, as Samba does.
SambaGlobals ReadSambaGlobals(const std::string& path);

} // namespace host::machine
