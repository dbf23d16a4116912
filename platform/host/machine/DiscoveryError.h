#pragma once
// What goes wrong while finding out where this machine's accounts live. The message names
// what was read and what failed.

#include "platform/rtl/Phrase.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host::machine {

class DiscoveryError : public std::runtime_error {
  public:
    enum class Kind {
        NoDomain,           // neither smb.conf nor krb5.conf names a domain
        UnreadableConfig,   // a configuration file exists but cannot be read
        NoController,       // DNS has no (usable) SRV record for the domain's controllers
        ResolverFailed,     // the name servers did not answer in time, or failed
        UnsupportedCharset, // the locale's character set has no ANSI code page here
    };

    DiscoveryError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind), phrase_{"%1", {message}} {}
    // A controller that was found but could not be read gives the status its store reports.
    DiscoveryError(Kind kind, std::uint32_t status, const std::string& message)
        : std::runtime_error(message), kind_(kind), status_(status), phrase_{"%1", {message}} {}
    // The message as a phrase the program can show in the user's language.
    DiscoveryError(Kind kind, std::uint32_t status, TPhrase phrase)
        : std::runtime_error(phrase.English()), kind_(kind), status_(status),
          phrase_(std::move(phrase)) {}
    Kind kind() const { return kind_; }
    std::uint32_t status() const { return status_; }
    const TPhrase& phrase() const { return phrase_; }

  private:
    Kind kind_;
    std::uint32_t status_ = 0;
    TPhrase phrase_;
};

} // namespace host::machine
