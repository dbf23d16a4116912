// Host descriptions come from files the user names. Whatever the text, the loader gives a
// host or its own error naming the file; any other exception escaping is a fault.

#include "platform/host/HostDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto host = host::ParseHostDescription(text, "fuzz.json");
    } catch (const host::HostDescriptionError& e) {
        if (std::string(e.what()).rfind("fuzz.json", 0) != 0)
            __builtin_trap(); // an error that does not name the file
    }
    return 0;
}
