#pragma once
// Narrow texts are bytes in the system's ANSI code page; widgets take QString. These are
// the only crossings between the two.

#include <QString>

#include <string>

QString AnsiToQString(const std::string& text);
std::string QStringToAnsi(const QString& text);
