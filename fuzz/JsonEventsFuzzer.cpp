// The quick JSON reader of host descriptions either declines a text or gives exactly the
// events of the library's parser for it; what it accepts is valid UTF-8, nested no deeper
// than its limit.

#include "platform/host/AccountDatabase.h"
#include "platform/host/JsonEvents.h"
#include "tests/platform/win/JsonEventLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t kLimit = 8;
    JsonEventLog quick;
    if (!host::ReadJsonEvents(text, quick, kLimit)) {
        return 0;
    }
    JsonEventLog library;
    std::size_t bad = 0;
    if (!LibraryEvents(text, library) || library.events != quick.events ||
        !host::CheckUtf8(text, bad) || DepthOf(quick) > kLimit) {
        __builtin_trap();
    }
    return 0;
}
