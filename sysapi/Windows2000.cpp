/*
 * Binds the five Windows 2000 entry points by name as one group and forwards the SID string
 * conversions through it, picking each function by its slot in the name table.
 */
#include "sysapi/Windows2000.h"

#include "platform/win/EntryPoints.h"
#include "sysapi/BindingGroup.h"
#include "sysapi/NetApi32.h"

namespace {

constexpr const char* kWindows2000Names[] = {
    "FileEncryptionStatusW",  "EncryptFileW",           "DecryptFileW",
    "ConvertSidToStringSidW", "ConvertStringSidToSidW",
};

AnsiString Windows2000Message(const AnsiString& LibraryName) {
    return CannotLoadLibraryMessage(LibraryName) + ". Not Windows 2000?";
}

TBindingGroup& Windows2000Group() {
    static TBindingGroup group(kWindows2000Names, &Windows2000Message);
    return group;
}

// Being consteval, each slot is fixed at compile time from SlotOf over kWindows2000Names.
consteval std::size_t Slot(std::string_view Name) {
    return SlotOf(kWindows2000Names, Name);
}

} // namespace

void BindWindows2000Group() {
    // NT 5 or later takes the functions from advapi32.dll, other systems from radmin32.dll.
    Windows2000Group().Bind(IsNT5OrLater() ? "advapi32.dll" : "radmin32.dll");
}

void ReleaseWindows2000Group() {
    Windows2000Group().Release();
}

BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
    return EntryAs<PFN_ConvertSidToStringSidW>(
        Windows2000Group().Entry(Slot("ConvertSidToStringSidW")))(Sid, StringSid);
}

BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
    return EntryAs<PFN_ConvertStringSidToSidW>(
        Windows2000Group().Entry(Slot("ConvertStringSidToSidW")))(StringSid, Sid);
}
