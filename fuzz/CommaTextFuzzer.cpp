// Comma text: any text reads without fault, and any list written as comma text reads back as
// the same items. The first byte chooses the code page whose lead bytes the scans respect;
// the rest, cut at zero bytes, gives the items.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    SetLeadByteCodePage((data[0] & 1) ? 65001 : 932);
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    TStringList read;
    read.SetCommaText(AnsiString(rest));

    TStringList items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\0') {
            items.Add(AnsiString(rest.substr(start, i - start)));
            start = i + 1;
        }
    }
    const AnsiString written = items.CommaText();
    TStringList back;
    back.SetCommaText(written);
    if (back.Count() != items.Count())
        __builtin_trap();
    for (int i = 0; i < items.Count(); ++i)
        if (back.Get(i) != items.Get(i))
            __builtin_trap();
    return 0;
}
