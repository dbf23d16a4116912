#pragma once
// Which domain this machine belongs to, from its own configuration: smb.conf saying
// security = ads (or that the machine is an AD domain controller itself), else the default
// realm of krb5.conf.

#include <string>
#include <vector>

namespace host::machine {

struct ConfigPaths {
    std::string smbConf = "/etc/samba/smb.conf";
    std::vector<std::string> krb5Conf;  // empty: KRB5_CONFIG, else /etc/krb5.conf
};

struct DomainConfig {
    std::string realm;      // upper case, as Kerberos names it
    std::string dnsDomain;  // the realm in lower case: where DNS registers its controllers
    std::string workgroup;  // the NetBIOS domain name; empty when only krb5.conf names the domain
    std::string source;     // the file the domain was read from
};

// Throws DiscoveryError: NoDomain when neither file names a domain (the message says what was
// read), UnreadableConfig when a file exists but cannot be read.
DomainConfig FindDomain(const ConfigPaths& paths = {});

} // namespace host::machine
