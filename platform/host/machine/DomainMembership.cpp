/*
 * Decides the machine's domain from smb.conf first and krb5.conf second, returning the realm, its
 * DNS domain, the workgroup and the file that named it. When neither file names a domain, it
 * throws NoDomain with a translatable phrase that says which files were read and what smb.conf
 * said.
 */
#include "platform/host/machine/DomainMembership.h"

#include "platform/host/machine/ConfigFile.h"
#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/Krb5Config.h"
#include "platform/host/machine/SambaConfig.h"

namespace host::machine {

namespace {

// Example: {"/a", "/b"} gives "/a, /b", and an empty list gives "".
std::string JoinFiles(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& file : files)
        joined += (joined.empty() ? "" : ", ") + file;
    return joined;
}

} // namespace

DomainConfig FindDomain(const ConfigPaths& paths) {
    const SambaGlobals samba = ReadSambaGlobals(paths.smbConf);
    const std::string security = LowerAscii(samba.get("security"));
    const std::string role = LowerAscii(samba.get("server role"));
    // Both values were lower-cased, so "ADS" or "Active Directory Domain Controller" also count.
    const bool ads = security == "ads" || role == "active directory domain controller";
    const std::vector<std::string> krb5Files =
        paths.krb5Conf.empty() ? DefaultKrb5ConfigFiles() : paths.krb5Conf;

    DomainConfig config;
    // A realm in smb.conf is used only when the machine is ads. Otherwise, for example with
    // security = user, the realm comes from krb5.conf.
    if (ads && !samba.get("realm").empty()) {
        config.realm = UpperAscii(samba.get("realm"));
        config.workgroup = UpperAscii(samba.get("workgroup"));
        config.source = paths.smbConf;
    } else if (auto realm = ReadDefaultRealm(krb5Files)) {
        config.realm = UpperAscii(realm->realm);
        // A member whose smb.conf leaves the realm to Kerberos still names its workgroup.
        if (ads)
            config.workgroup = UpperAscii(samba.get("workgroup"));
        config.source = realm->source;
    } else {
        // The pattern is chosen in this order: smb.conf is missing, ads without a realm, no
        // security set, or another security value shown through %3. Every pattern receives all
        // three arguments.
        const char* pattern =
            !samba.found ? QT_TRANSLATE_NOOP("Terminal",
                                             "no domain configured: %1 does not exist, and %2 "
                                             "sets no default_realm in [libdefaults]")
            : ads        ? QT_TRANSLATE_NOOP("Terminal",
                                             "no domain configured: %1 says security = ads but "
                                             "names no realm, and %2 sets no default_realm in "
                                             "[libdefaults]")
            : security.empty()
                ? QT_TRANSLATE_NOOP("Terminal",
                                    "no domain configured: %1 sets no security (a member says "
                                    "security = ads), and %2 sets no default_realm in "
                                    "[libdefaults]")
                : QT_TRANSLATE_NOOP("Terminal",
                                    "no domain configured: %1 says security = %3 (a member says "
                                    "security = ads), and %2 sets no default_realm in "
                                    "[libdefaults]");
        throw DiscoveryError(DiscoveryError::Kind::NoDomain, 0,
                             TPhrase{pattern, {paths.smbConf, JoinFiles(krb5Files), security}});
    }
    // Example: realm EXAMPLE.COM gives the DNS domain example.com.
    config.dnsDomain = LowerAscii(config.realm);
    return config;
}

} // namespace host::machine
