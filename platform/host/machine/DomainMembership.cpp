#include "platform/host/machine/DomainMembership.h"

#include "platform/host/machine/ConfigFile.h"
#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/Krb5Config.h"
#include "platform/host/machine/SambaConfig.h"

namespace host::machine {

namespace {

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
    const bool ads = security == "ads" || role == "active directory domain controller";
    const std::vector<std::string> krb5Files =
        paths.krb5Conf.empty() ? DefaultKrb5ConfigFiles() : paths.krb5Conf;

    DomainConfig config;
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
        std::string smbState =
            !samba.found       ? "does not exist"
            : ads              ? "says security = ads but names no realm"
            : security.empty() ? "sets no security (a member says security = ads)"
                               : "says security = " + security + " (a member says security = ads)";
        throw DiscoveryError(DiscoveryError::Kind::NoDomain,
                             "no domain configured: " + paths.smbConf + " " + smbState + ", and " +
                                 JoinFiles(krb5Files) + " sets no default_realm in [libdefaults]");
    }
    config.dnsDomain = LowerAscii(config.realm);
    return config;
}

} // namespace host::machine
