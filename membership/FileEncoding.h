#pragma once
// The encoding the user list and the matrix are written in. Their texts are built in the
// system's ANSI code page; a spreadsheet on a Japanese desktop reads code page 932, or UTF-8
// only when the file starts with a byte-order mark, so the user may choose.

#include "platform/rtl/SysUtils.h"

#include <optional>
#include <string_view>

enum class TFileEncoding {
    System, // the ANSI code page's bytes as they are, no byte-order mark
    Cp932,
    Utf8,
    Utf8Bom, // UTF-8 after a byte-order mark
};

// "cp932", "utf-8", "utf-8-bom"; nothing for another name.
std::optional<TFileEncoding> FileEncodingFromName(std::string_view Name);
const char* FileEncodingName(TFileEncoding Encoding); // "system" for System

// What System writes on this host: Cp932 under code page 932, Utf8 under UTF-8.
TFileEncoding SystemFileEncoding();

// Text (in the ANSI code page) in Encoding. A character that code page 932 cannot hold raises
// EWriteError naming it and the file (ShownName), so that nothing is written in its place.
AnsiString EncodeFileText(const AnsiString& Text, TFileEncoding Encoding,
                          const AnsiString& ShownName);
