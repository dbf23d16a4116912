#pragma once
// Test hosts are built on in-memory stores; tests shape and read their records directly.

#include "platform/host/Host.h"
#include "platform/host/memory/MemoryAccountDatabase.h"

inline host::MemoryAccountDatabase& MemoryStore(host::Server* server)
{
    return static_cast<host::MemoryAccountDatabase&>(*server->accounts);
}
