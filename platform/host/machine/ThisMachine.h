#pragma once
// The host of the computer the program runs on: its local accounts through NSS, its domain
// from its configuration, the domain's controllers from DNS (each confirmed by a read of its
// root entry) and the domain's accounts from the first controller that answers.

#include "platform/host/Host.h"
#include "platform/host/machine/DomainMembership.h"
#include "platform/host/machine/DomainControllers.h"

#include <chrono>
#include <memory>
#include <string>

namespace host::machine {

struct ThisMachineOptions {
    ConfigPaths config;
    ResolverSettings resolver;
    std::chrono::milliseconds networkTimeout{5000};
    std::chrono::milliseconds operationTimeout{30000};
};

// Throws DiscoveryError naming what was read and what failed: a locale the program cannot
// serve, an unreadable configuration, a domain without controllers in DNS, controllers that
// do not answer, no Kerberos ticket. A computer that belongs to no domain is no error: its
// host says so and start-up tells the user.
std::unique_ptr<Host> MakeThisMachineHost(const ThisMachineOptions& options = {});

}  // namespace host::machine
