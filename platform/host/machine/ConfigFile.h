#pragma once
// Reading the machine's configuration files: a missing file is no configuration, any other
// failure is an error that names the file.

#include <optional>
#include <string>

namespace host::machine {

// nullopt when the file does not exist; throws DiscoveryError (UnreadableConfig) otherwise.
std::optional<std::string> ReadConfigFile(const std::string& path);

std::string TrimBlanks(const std::string& text);
std::string LowerAscii(std::string text);
std::string UpperAscii(std::string text);

} // namespace host::machine
