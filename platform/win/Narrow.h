#pragma once
// The program's own Japanese texts are written in UTF-8 in the sources; where they meet
// narrow texts (messages, field names, file contents) they must be in the system's ANSI code
// page, which is only known once the host is set up. So they are converted where used.

#include <string>
#include <string_view>

std::string Narrow(std::string_view utf8);
