#pragma once
// The machine's ANSI code page follows the locale's character set. Only character sets that
// hold the program's Japanese texts and that a Windows code page matches byte for byte are
// served: UTF-8 (65001) and Shift-JIS in its Windows form (932).

#include <cstdint>
#include <optional>
#include <string>

namespace host::machine {

// nullopt when the character set (as nl_langinfo(CODESET) names it) is not served.
std::optional<std::uint32_t> CodePageOfCharset(const std::string& charset);

// The code page of a named locale ("" is the one the environment selects), without changing the
// process's locale. Throws DiscoveryError (UnsupportedCharset) naming the locale when it does
// not exist or its character set is not served.
std::uint32_t AnsiCodePageOfLocale(const std::string& localeName);

// The code page of the process's current LC_CTYPE locale (after setlocale).
std::uint32_t CurrentAnsiCodePage();

} // namespace host::machine
