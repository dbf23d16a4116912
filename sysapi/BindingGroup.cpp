/*
 * Loads one library per group, fills one slot per name with GetProcAddress, and turns an empty
 * slot into an ENTException when it is asked for.
 */
#include "sysapi/BindingGroup.h"

#include "platform/win/Kernel32.h"
#include "sysapi/NTException.h"

namespace {

// LoadLibraryA reports failure with a handle of 32 or less.
constexpr HMODULE kLastFailedHandle = 32;

} // namespace

TBindingGroup::TBindingGroup(std::span<const char* const> Names, TUnboundMessage Message,
                             TLookupName Lookup)
    : names_(Names), message_(Message), lookup_(Lookup) {}

void TBindingGroup::Bind(const AnsiString& Library, bool StoreName) {
    libraryName_ = StoreName ? Library : AnsiString();
    // Slots are reset to null before loading, so a failed load leaves every slot empty and Entry
    // raises for each of them.
    slots_.assign(names_.size(), nullptr);
    handle_ = LoadLibraryA(Library.c_str());
    if (handle_ <= kLastFailedHandle)
        return;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // A group built with a lookup function may look up a different name than the list holds;
        // the slot index stays that of the list.
        AnsiString name = lookup_ ? lookup_(names_, i) : AnsiString(names_[i]);
        slots_[i] = GetProcAddress(handle_, name.c_str());
    }
}

void TBindingGroup::Release() {
    if (handle_ > kLastFailedHandle)
        FreeLibrary(handle_);
    handle_ = 0;
    libraryName_.clear();
}

FARPROC TBindingGroup::Entry(std::size_t Slot) const {
    // An index past the slots, as before any Bind, counts as unbound.
    FARPROC proc = Slot < slots_.size() ? slots_[Slot] : nullptr;
    if (!proc)
        RaiseNTError(message_(libraryName_), 0);
    return proc;
}

AnsiString CannotLoadLibraryMessage(const AnsiString& LibraryName) {
    return "Cannot load library \"" + LibraryName + "\" or linked libraries";
}
