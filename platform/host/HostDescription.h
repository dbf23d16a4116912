#pragma once
// Loading a simulated host from a JSON host description (docs/host-description.md).

#include "platform/host/Host.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace host {

// what() names the file and, where it applies, the place in it: "hosts/x.json: line 3,
// column 5: JSON syntax error: ..." or "hosts/x.json: servers[0].users[2]: \"name\" is missing".
class HostDescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::unique_ptr<Host> LoadHostDescription(const std::string& path);
// sourceName stands for the file in error messages.
std::unique_ptr<Host> ParseHostDescription(const std::string& jsonText,
                                           const std::string& sourceName);

} // namespace host
