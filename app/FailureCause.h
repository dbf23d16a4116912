#pragma once
// One message and one exit status for each way the domain's directory fails (no Kerberos
// ticket, no controller answering, a refused logon, an untrusted certificate), whether the
// controller came from this computer's configuration or from a host description.

#include <QString>

#include <cstdint>
#include <optional>

// The cause's headline in the user's language, or nothing for a status that is not one of
// the directory's failures.
// An LSA status (as the entry points' exceptions carry it) is taken as the error it stands for.
std::optional<QString> DirectoryCause(std::uint32_t status);

// What the program says when no domain is found: the window's own text, then what was read.
QString NotDomainMemberText(const QString& detail);

// The locale asked for by the environment (LC_ALL, LC_CTYPE, then LANG), and the message for
// one that is not installed, with how to install it.
QString AskedLocale();
QString LocaleNotInstalledText(const QString& locale);
