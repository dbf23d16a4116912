#pragma once
// One message and one exit status for each way the domain's directory fails (no Kerberos
// ticket, no controller answering, a refused logon, an untrusted certificate), whether the
// controller came from this computer's configuration or from a host description.

#include "platform/rtl/SysUtils.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// The cause's headline in the user's language, or nothing for a status that is not one of
// the directory's failures.
// An LSA status (as the entry points' exceptions carry it) is taken as the error it stands for.
std::optional<QString> DirectoryCause(std::uint32_t status);

// Why the program cannot start on a domain: the headline, what lies behind it, the exit status.
struct TStartFailure {
    QString text;
    QString detail;
    int status = 0;
};

// The domain the window and the export start on, or why there is none: the directory cannot
// be read (its cause, with what the store said as the detail), or no domain at all (with what
// was read). One answer for both, whichever source the host came from.
std::variant<AnsiString, TStartFailure> FindStartDomain();

// The locale asked for by the environment (LC_ALL, LC_CTYPE, then LANG), and the message for
// one that is not installed, with how to install it.
QString AskedLocale();
QString LocaleNotInstalledText(const QString& locale);
