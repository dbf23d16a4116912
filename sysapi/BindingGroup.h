#pragma once
// One library and the entry points looked up in it at start-up. Internal to sysapi: the
// modules keep one group each and reach their slots through Entry.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// Position of Name in a group's name list, for compile-time slot numbers.
template <std::size_t N>
consteval std::size_t SlotOf(const char* const (&Names)[N], std::string_view Name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (std::string_view(Names[i]) == Name)
            return i;
    }
    throw "entry point is not in the group's name list";
}

class TBindingGroup {
  public:
    // Gives the unbound-call message of the group from its stored library name.
    using TUnboundMessage = AnsiString (*)(const AnsiString& LibraryName);
    // Gives the name to look up for Names[Index].
    using TLookupName = AnsiString (*)(std::span<const char* const> Names, std::size_t Index);

    TBindingGroup(std::span<const char* const> Names, TUnboundMessage Message,
                  TLookupName Lookup = nullptr);

    // Loads Library and looks up every name; a missing library or name leaves slots empty.
    // StoreName false keeps the stored library name empty (its message names a fixed library).
    void Bind(const AnsiString& Library, bool StoreName = true);
    // Frees the library when it was loaded and clears the stored name; slots stay.
    void Release();

    // The bound entry point, or the group's unbound-call ENTException with code 0.
    FARPROC Entry(std::size_t Slot) const;

    const AnsiString& LibraryName() const { return libraryName_; }
    HMODULE Handle() const { return handle_; }

  private:
    std::span<const char* const> names_;
    TUnboundMessage message_;
    TLookupName lookup_;
    AnsiString libraryName_;
    HMODULE handle_ = 0;
    std::vector<FARPROC> slots_;
};

// "Cannot load library "<name>" or linked libraries"
AnsiString CannotLoadLibraryMessage(const AnsiString& LibraryName);

// Start-up and exit of each module's groups, in the order BindSystemEntryPoints needs them.
void BindAccountLookupGroup();
void BindSecurityGroup();
void BindServiceGroup();
void BindWindows2000Group();
void BindTerminalServicesGroup();
void BindNetworkGroup();
void ReleaseAccountLookupGroup();
void ReleaseSecurityGroup();
void ReleaseServiceGroup();
void ReleaseWindows2000Group();
void ReleaseTerminalServicesGroup();
void ReleaseNetworkGroup();
