#pragma once
// default_realm in [libdefaults] of krb5.conf, read with the Kerberos profile syntax:
// sections, "tag = value" relations, "tag = { ... }" subsections, comment lines starting
// with '#' or ';', and the include FILE / includedir DIR directives.

#include <optional>
#include <string>
#include <vector>

namespace host::machine {

// KRB5_CONFIG (a colon-separated list of files) when set, else /etc/krb5.conf.
std::vector<std::string> DefaultKrb5ConfigFiles();

struct Krb5Realm {
    std::string realm;
    std::string source;  // the file that set it
};

// The first file that sets default_realm wins, as in the Kerberos library. Missing files are
// skipped; an existing file that cannot be read throws DiscoveryError (UnreadableConfig).
std::optional<Krb5Realm> ReadDefaultRealm(const std::vector<std::string>& files);

} // namespace host::machine
