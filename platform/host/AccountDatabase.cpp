/*
 * Holds a fixed table of builtin alias names and their RIDs, builds SIDs from a base SID plus
 * RIDs, and keeps a process-wide snapshot number and start time that BeginSnapshot renews
 * together.
 */
#include "platform/host/AccountDatabase.h"

#include <atomic>
#include <utility>

namespace host {

namespace {

struct BuiltinAlias {
    const char16_t* name;
    std::uint32_t rid;
};
const BuiltinAlias kBuiltinAliases[] = {
    {u"Administrators", 544},       {u"Users", 545},
    {u"Guests", 546},               {u"Power Users", 547},
    {u"Account Operators", 548},    {u"Server Operators", 549},
    {u"Print Operators", 550},      {u"Backup Operators", 551},
    {u"Replicator", 552},           {u"Remote Desktop Users", 555},
    {u"Network Configuration Operators", 556},
};

// Starts at 1, and each BeginSnapshot adds one, so CurrentSnapshot changes with every snapshot
// begun.
std::atomic<std::uint64_t> snapshot{1};
// Held as a raw steady_clock tick count, from which SnapshotStart rebuilds a time_point. Before
// any BeginSnapshot it gives the time of static initialization.
std::atomic<std::chrono::steady_clock::rep> snapshotStart{
    std::chrono::steady_clock::now().time_since_epoch().count()};

} // namespace

void BeginSnapshot() {
    snapshotStart.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                        std::memory_order_relaxed);
    snapshot.fetch_add(1, std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point SnapshotStart() {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(snapshotStart.load(std::memory_order_relaxed)));
}

std::uint64_t CurrentSnapshot() {
    return snapshot.load(std::memory_order_relaxed);
}

// A linear scan that returns the first alias SameName matches, for example 545 for "Users", and
// nullopt for any name outside the table.
std::optional<std::uint32_t> BuiltinRid(const WString& groupName) {
    for (const auto& alias : kBuiltinAliases) {
        if (SameName(alias.name, groupName)) {
            return alias.rid;
        }
    }
    return std::nullopt;
}

Sid BuiltinDomainSid() { return Sid{1, {0, 0, 0, 0, 0, 5}, {32}}; }

// parent is taken by value, so the caller's Sid is left as it was and the result gets rid as its
// last subauthority.
Sid ChildSid(Sid parent, std::uint32_t rid) {
    parent.subAuthorities.push_back(rid);
    return parent;
}

} // namespace host
