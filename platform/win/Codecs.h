#pragma once
// Conversions between UTF-16 and the two code pages the program serves (932 and UTF-8) whose
// cost is the same for every character, whether it converts or not. The C library's
// converter takes tens of microseconds for each character it cannot convert, so a long text
// of such characters (a server's 10 MB display name of broken UTF-8) would otherwise hold a
// fill for minutes. Code page 932 runs over tables taken from that converter once per
// process, so both agree on every character; UTF-8 needs no table.

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

namespace win::codec {

// True for the code pages converted here.
bool Serves(UINT codePage);

// Bytes of the code page to UTF-16. A byte that starts no valid character becomes Fallback
// and decoding goes on with the next byte.
std::u16string Decode(UINT codePage, std::string_view bytes, char16_t Fallback);

// UTF-16 to the code page. A character the code page lacks becomes Replacement; so does,
// with Exact, one whose bytes would read back as another character (the best fit of 932).
// A high surrogate followed by a low one is one character; a lone surrogate is one
// unconvertible unit. Replaced tells whether any replacement was made.
std::string Encode(UINT codePage, std::u16string_view text, bool Exact,
                   std::string_view Replacement, bool& Replaced);

} // namespace win::codec
