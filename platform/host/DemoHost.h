#pragma once
// The built-in demo host: a workstation of a small Japanese company domain.

#include "platform/host/Host.h"

#include <memory>

namespace host {

// PC-SOUMU01 (NT 10.0, code page 932), member of the domain KAISHA whose controller is DC01.
std::unique_ptr<Host> MakeDemoHost();

} // namespace host
