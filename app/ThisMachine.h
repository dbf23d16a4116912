#pragma once
// The host of the computer the program runs on.

#include "platform/host/Host.h"

#include <memory>

// Throws std::exception with a message naming what was read and what failed.
std::unique_ptr<host::Host> MakeThisMachine();
