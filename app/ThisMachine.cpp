/*
 * Creating this computer's host always throws a runtime_error instead.
 */
#include "app/ThisMachine.h"

#include <stdexcept>

std::unique_ptr<host::Host> MakeThisMachine()
{
    throw std::runtime_error("reading this computer's accounts is not built yet; start with --demo or a host description");
}
