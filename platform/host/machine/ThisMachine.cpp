/*
 * Builds the Host for the machine the program runs on: always the local account store, plus the
 * store of the first domain controller that answers when the machine is in a domain. The code page
 * and computer name come from the current locale. FindDomain then decides membership, and the
 * controllers from FindDomainControllers are probed in order until one gives its domain name. A
 * machine with no configured domain is returned as a non-member with the reason kept; other
 * discovery failures propagate.
 */
#include "platform/host/machine/ThisMachine.h"

#include "platform/host/ldap/LdapAccountDatabase.h"
#include "platform/host/machine/CodePage.h"
#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/nss/LocaleText.h"
#include "platform/host/nss/NssAccountDatabase.h"
#include "platform/host/nss/NssAccounts.h"

#include <algorithm>
#include <cctype>

namespace host::machine {

namespace {

std::string UriOf(const SrvRecord& record) {
    // Appended piece by piece: "ldap://" + target trips a false -Wrestrict in GCC 12's
    // optimised builds.
    std::string uri = "ldap://";
    uri += record.target;
    if (record.port != 0 && record.port != 389) {
        uri += ':';
        uri += std::to_string(record.port);
    }
    return uri;
}

// A server's short name, as NetGetDCName gives it: the first label of its DNS name.
WString ShortName(const std::string& target) {
    // Example: "dc1.example.com" gives "DC1"; a name without a dot is used whole.
    std::string label = target.substr(0, target.find('.'));
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return FromUtf8(label);
}

} // namespace

std::unique_ptr<Host> MakeThisMachineHost(const ThisMachineOptions& options) {
    auto host = std::make_unique<Host>();
    const std::string charset = nss::CurrentCharset();
    host->machine.ansiCodePage = CurrentAnsiCodePage();
    host->machine.computerName = nss::LocalComputerName(charset);
    host->machine.domainMember = false;
    host->addStandardLibraries();
    // The local server is added before the domain lookup, so a non-member host still has it.
    host->addServer(host->machine.computerName, MakeLocalAccountStore(charset));

    DomainConfig domain;
    try {
        domain = FindDomain(options.config);
    } catch (const DiscoveryError& e) {
        // Only NoDomain makes the machine a non-member; every other discovery error is rethrown.
        if (e.kind() == DiscoveryError::Kind::NoDomain) {
            host->machine.notMemberDetail = e.phrase();
            return host;
        }
        throw;
    }

    std::string failures;
    std::uint32_t lastStatus = 0;
    for (const SrvRecord& record : FindDomainControllers(domain.dnsDomain, options.resolver)) {
        DirectoryOptions directory;
        directory.uri = UriOf(record);
        directory.networkTimeout = options.networkTimeout;
        directory.operationTimeout = options.operationTimeout;
        try {
            // A controller counts once its root entry answers.
            LdapConnectOptions probe;
            probe.uri = directory.uri;
            probe.networkTimeout = options.networkTimeout;
            // The probe uses the network timeout for its operations too, while the store built
            // below gets operationTimeout.
            probe.operationTimeout = options.networkTimeout;
            LdapClient(probe).ReadRootDse();
        } catch (const LdapError& e) {
            failures += "\n  " + directory.uri + ": " + e.what();
            // The status of the last failing controller goes into the final error.
            lastStatus = StatusOfLdapError(e);
            continue;
        }
        auto store = std::make_unique<LdapAccountDatabase>(directory);
        try {
            host->machine.domainName = store->domainName();
        } catch (const StoreError& e) {
            // A status of 1244 stops the search at once with the kinit message instead of trying
            // the next controller.
            if (e.status() == 1244) {
                throw DiscoveryError(
                    DiscoveryError::Kind::NoController, e.status(),
                    TPhrase{QT_TRANSLATE_NOOP("Terminal",
                                              "the domain %1 (from %2) needs a Kerberos ticket to "
                                              "be read, and there is none: log on with kinit "
                                              "first (%3)"),
                            {domain.realm, domain.source, e.what()}});
            }
            failures += "\n  " + directory.uri + ": " + e.what();
            lastStatus = e.status();
            continue;
        }
        // The fallback is the workgroup, which is empty when only krb5.conf named the domain.
        if (host->machine.domainName.empty())
            host->machine.domainName = FromUtf8(domain.workgroup);
        host->machine.domainMember = true;
        host->machine.dcName = ShortName(record.target);
        host->addServer(host->machine.dcName, std::move(store));
        return host;
    }
    // Reached only when every controller failed; failures lists each URI with its error on its own
    // line.
    throw DiscoveryError(
        DiscoveryError::Kind::NoController, lastStatus,
        TPhrase{QT_TRANSLATE_NOOP("Terminal", "no domain controller of %1 (from %2) answers:%3"),
                {domain.dnsDomain, domain.source, failures}});
}

} // namespace host::machine
