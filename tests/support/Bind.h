#pragma once
// An entry point of the stand-in libraries, bound by name as the program binds it.

#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"

#include <gtest/gtest.h>

template <typename Fn>
Fn Bind(const char* library, const char* name)
{
    HMODULE module = LoadLibraryA(library);
    EXPECT_GT(module, 32u) << library;
    FARPROC proc = GetProcAddress(module, name);
    EXPECT_NE(proc, nullptr) << name;
    return EntryAs<Fn>(proc);
}
