#pragma once
// Hosts generated in code for the benchmarks: a member workstation of the domain BIG whose
// controller BIGDC holds `users` accounts and `globalGroups` global groups.

#include "platform/host/Host.h"

#include <memory>

struct LargeHostShape {
    int users = 1000;
    int globalGroups = 10;
    int localGroups = 2;
    int membersPerGroup = 20;     // ordinary groups draw this many users each
    bool oneGroupHoldsAll = true;  // the last group, "Everyone Group", holds every user
};

std::unique_ptr<host::Host> MakeLargeHost(const LargeHostShape& shape);
