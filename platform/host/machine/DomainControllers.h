#pragma once
// A domain's controllers from DNS: the SRV record _ldap._tcp.dc._msdcs.<dns domain>, in the
// order RFC 2782 asks clients to try them (lowest priority first, then by weighted chance).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::machine {

struct SrvRecord {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    std::string target;  // host name without the trailing dot

    bool operator==(const SrvRecord&) const = default;
};

struct ResolverSettings {
    int timeoutSeconds = 2;  // per name server and attempt
    int attempts = 2;
};

std::string DomainControllerRecord(const std::string& dnsDomain);

// The records of one SRV name, unordered. Throws DiscoveryError: NoController when the name has
// no SRV record, ResolverFailed when the name servers do not answer in time or fail.
std::vector<SrvRecord> QuerySrv(const std::string& name, const ResolverSettings& settings = {});

// The SRV records in the answer section of a DNS answer; other records are skipped. Throws
// DiscoveryError (ResolverFailed) when the message cannot be parsed; name is for its text.
std::vector<SrvRecord> ParseSrvAnswer(const unsigned char* answer, int length,
                                      const std::string& name);

// pick(n) returns a number in 0..n, uniformly; tests pass a fixed one.
using WeightPicker = std::function<std::uint32_t(std::uint32_t)>;
std::vector<SrvRecord> OrderSrv(std::vector<SrvRecord> records, const WeightPicker& pick);
std::vector<SrvRecord> OrderSrv(std::vector<SrvRecord> records);

// The ordered controllers of the domain. A lone target "." (the service is decidedly not
// offered) counts as no controller.
std::vector<SrvRecord> FindDomainControllers(const std::string& dnsDomain,
                                             const ResolverSettings& settings = {});

} // namespace host::machine
