// Binding the entry points by name, the operating-system tests and the text marshalling.

#include "SystemApiFixture.h"

#include "accounts/NTCommon.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using host::OsFamily;
using testsupport::RaisedBy;
using testsupport::RemoveExport;
using testsupport::RemoveLibrary;
using Strings = std::vector<std::string>;

bool Contains(const Strings& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The fixture binds the entry points before each test on a host of the NT family, which is what
// the tests that never call UseDemoHost rely on; UseDemoHost rebinds against a host of another
// family or version.
class Binding : public testsupport::SystemApiTest {};

// One expected binding: loaded holds the first argument of each LoadLibraryA call, one call per
// entry-point group, with the six groups in the same order for every case.
struct FamilyCase {
    const char* name;
    OsFamily family;
    std::uint32_t major;
    Strings loaded; // LoadLibraryA in group order
};

TEST_F(Binding, ChoosesEachGroupsLibraryByFamilyAndVersion) {
    const FamilyCase cases[] = {
        {"NT 10",
         OsFamily::NT,
         10,
         {"advapi32.dll", "netapi32.dll", "advapi32.dll", "advapi32.dll", "advapi32.dll",
          "wtsapi32.dll"}},
        {"NT 5",
         OsFamily::NT,
         5,
         {"advapi32.dll", "netapi32.dll", "advapi32.dll", "advapi32.dll", "advapi32.dll",
          "wtsapi32.dll"}},
        {"NT 4",
         OsFamily::NT,
         4,
         {"advapi32.dll", "netapi32.dll", "advapi32.dll", "radmin32.dll", "advapi32.dll",
          "wtsapi32.dll"}},
        {"95 family",
         OsFamily::Windows95,
         4,
         {"radmin32.dll", "radmin32.dll", "radmin32.dll", "radmin32.dll", "radmin32.dll",
          "wtsapi32.dll"}},
    };
    // Only the fourth group changes library between NT 5 and NT 4, and the 95 family takes every
    // group but the last from radmin32; wtsapi32 is asked for on all four hosts, even where it is
    // absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison below expects exactly six loads, so each UseDemoHost must start the call
        // log afresh rather than add to the previous case's loads.
        UseDemoHost(c.family, c.major);
        // CallArgs gives argument 0 of every call to the named entry, in call order.
        EXPECT_EQ(CallArgs("LoadLibraryA", 0), c.loaded);
    }
}

TEST_F(Binding, LooksUpThePlainNamesOnTheNTFamily) {
    UseDemoHost(OsFamily::NT, 10);
    Strings net = LookedUp("netapi32.dll");
    // An exact count: adding or dropping one network entry point in the binding changes it.
    ASSERT_EQ(net.size(), 56u);
    EXPECT_EQ(net.front(), "NetJoinDomain");
    EXPECT_EQ(net.back(), "NetWkstaGetInfo");
    EXPECT_TRUE(Contains(net, "NetUserEnum"));
    EXPECT_TRUE(Contains(net, "NetApiBufferFree"));
    // On the NT family no network name gets an A suffix.
    EXPECT_FALSE(
        std::any_of(net.begin(), net.end(), [](const std::string& n) { return n.back() == 'A'; }));
    // Account look-up 18, security 46, Windows 2000 5, service and registry 31.
    Strings adv = LookedUp("advapi32.dll");
    // Four groups are bound from advapi32, and each one looks up its own names in it, so the sizes
    // add up.
    EXPECT_EQ(adv.size(), 18u + 46u + 5u + 31u);
    // Two of the groups each look up this name, so it appears twice.
    EXPECT_EQ(std::count(adv.begin(), adv.end(), "AllocateAndInitializeSid"), 2);
    EXPECT_TRUE(Contains(adv, "ConvertStringSidToSidW"));
    EXPECT_EQ(LookedUp("wtsapi32.dll").size(), 14u);
}

// On the 95 family, radmin32 stands in for the network, account and security libraries, and only
// the network names gain an A suffix, with NetApiBufferFree as the exception.
TEST_F(Binding, LooksUpTheAnsiNetworkNamesButPlainBufferFreeOnThe95Family) {
    UseDemoHost(OsFamily::Windows95, 4);
    Strings radmin = LookedUp("radmin32.dll");
    EXPECT_TRUE(Contains(radmin, "NetUserEnumA"));
    EXPECT_TRUE(Contains(radmin, "NetGetDCNameA"));
    EXPECT_TRUE(Contains(radmin, "NetApiBufferFree"));
    EXPECT_FALSE(Contains(radmin, "NetApiBufferFreeA"));
    EXPECT_FALSE(Contains(radmin, "NetUserEnum"));
    EXPECT_TRUE(Contains(radmin, "LookupAccountNameA"));
    // A name that already ends in A is looked up as it is; no second suffix is added.
    EXPECT_FALSE(Contains(radmin, "LookupAccountNameAA"));
    EXPECT_TRUE(Contains(radmin, "LsaOpenPolicy"));
    EXPECT_TRUE(Contains(radmin, "ConvertSidToStringSidW"));
    // 56 + 18 + 46 + 5 + 31 = 156: every group except terminal services looks up its names in this
    // one library.
    EXPECT_EQ(radmin.size(), 56u + 18u + 46u + 5u + 31u);
    // The terminal-services library is absent here: nothing is looked up in it.
    EXPECT_TRUE(LookedUp("wtsapi32.dll").empty());

    // A real call through the radmin32 binding still reaches the demo controller.
    EXPECT_EQ(GetPrimaryDCName(), "\\\\DC01");
}

// tweak edits the host before binding; call then invokes one entry of the group that has lost its
// library.
struct UnboundCase {
    const char* name;
    std::function<void(host::Host&)> tweak;
    std::function<void()> call;
    std::string message;
};

TEST_F(Binding, AnUnboundCallRaisesCodeZeroNamingTheLibraryNotTheEntry) {
    const UnboundCase cases[] = {
        {"network management without its library",
         [](host::Host& h) { RemoveLibrary(h, "netapi32.dll"); }, [] { NetApiBufferFree(nullptr); },
         "Cannot load library \"netapi32.dll\" or linked libraries"},
        {"security without its library", [](host::Host& h) { RemoveLibrary(h, "advapi32.dll"); },
         [] { LsaClose(nullptr); }, "Cannot load library \"advapi32.dll\" or linked libraries"},
        {"Windows 2000 on NT 4", [](host::Host& h) { h.machine.majorVersion = 4; },
         [] { ConvertSidToStringSidW(nullptr, nullptr); },
         "Cannot load library \"radmin32.dll\" or linked libraries. Not Windows 2000?"},
        {"terminal services without its library",
         [](host::Host& h) { RemoveLibrary(h, "wtsapi32.dll"); }, [] { WTSFreeMemory(nullptr); },
         "Cannot load library \"wtsapi32.dll\" or linked libraries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tweak runs before the entry points are bound, so the group finds its library missing
        // at bind time, and only the call reveals it.
        UseDemoHost(OsFamily::NT, 10, c.tweak);
        ENTException e = RaisedBy(c.call);
        EXPECT_EQ(e.Message, c.message);
        // Code 0 sets a binding failure apart from any status returned by the system.
        EXPECT_EQ(e.ErrorCode, 0);
    }
}

// One missing export must neither stop the look-up of the rest nor unbind its neighbours.
TEST_F(Binding, ALibraryLackingOneNameStillBindsTheOthers) {
    UseDemoHost(OsFamily::NT, 10,
                [](host::Host& h) { RemoveExport(h, "netapi32.dll", "NetUserGetInfo"); });
    // Every name after the missing one was still looked up.
    EXPECT_EQ(LookedUp("netapi32.dll").size(), 56u);

    LPBYTE buffer = nullptr;
    // The missing entry raises the same library message as a wholly absent library does.
    ENTException e = RaisedBy([&] { NetUserGetInfo(nullptr, u"tanaka", 10, &buffer); });
    EXPECT_EQ(e.Message, "Cannot load library \"netapi32.dll\" or linked libraries");
    EXPECT_EQ(e.ErrorCode, 0);
    // The failure is raised before the host is reached.
    EXPECT_EQ(H().countCalls("NetUserGetInfo"), 0u);

    EXPECT_EQ(GetPrimaryDCName(), "\\\\DC01");
}

// A bound call hands back the system's status without raising, and it leaves the output buffer as
// it was when the account is unknown.
TEST_F(Binding, AForwardedCallReturnsTheStatusUnchecked) {
    LPBYTE buffer = nullptr;
    EXPECT_EQ(NetUserGetInfo(u"\\\\DC01", u"nobody", 10, &buffer), NERR_UserNotFound);
    EXPECT_EQ(buffer, nullptr);
}

// The NT 4 loads run advapi32, netapi32, advapi32, radmin32 (fails), advapi32, wtsapi32 (fails).
// Only the four that succeeded are freed, last loaded first.
TEST_F(Binding, ReleaseFreesTheLoadedLibrariesInReverseOrder) {
    UseDemoHost(OsFamily::NT, 4);
    ReleaseSystemEntryPoints();
    // NT 4 has neither radmin32 for the Windows 2000 group nor wtsapi32.
    EXPECT_EQ(CallArgs("FreeLibrary", 0),
              (Strings{"advapi32.dll", "advapi32.dll", "netapi32.dll", "advapi32.dll"}));
    // Releasing also removes the process-wide SID store.
    EXPECT_EQ(GlobalSidStore(), nullptr);
}

// Binding creates the SID store, and it starts with no entries.
TEST_F(Binding, BindingCreatesTheSidStore) {
    ASSERT_NE(GlobalSidStore(), nullptr);
    EXPECT_EQ(GlobalSidStore()->BySid().Count(), 0);
}

// ---- Operating-system tests --------------------------------------------------------------

struct VersionCase {
    const char* name;
    OsFamily family;
    std::uint32_t major;
    // These are the expected answers of IsWinNT, IsNT5OrLater and IsNT5. Only major version 5 on
    // the NT family counts as NT5.
    bool winNT, nt5OrLater, nt5;
};

TEST_F(Binding, VersionTestsFollowFamilyAndMajorVersion) {
    const VersionCase cases[] = {
        {"NT 10", OsFamily::NT, 10, true, true, false},
        {"NT 6", OsFamily::NT, 6, true, true, false},
        {"NT 5", OsFamily::NT, 5, true, true, true},
        {"NT 4", OsFamily::NT, 4, true, false, false},
        {"95 family", OsFamily::Windows95, 4, false, false, false},
        {"95 family numbered 5", OsFamily::Windows95, 5, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine is changed without rebinding, so the version tests must read the host on
        // every call.
        H().machine.family = c.family;
        H().machine.majorVersion = c.major;
        EXPECT_EQ(IsWinNT(), c.winNT);
        EXPECT_EQ(IsNT5OrLater(), c.nt5OrLater);
        EXPECT_EQ(IsNT5(), c.nt5);
    }
    // After the loop the machine is still the last case, the 95 family numbered 5. GetWinVersion
    // reports that as it stands, with the new minor version.
    H().machine.minorVersion = 7;
    DWORD platform = 0, major = 0, minor = 0;
    GetWinVersion(platform, major, minor);
    EXPECT_EQ(platform, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 7u);
}

TEST_F(Binding, AFailingVersionQueryRaisesTheOperatingSystemError) {
    // Every GetVersionExA call now fails with access denied.
    H().faults.push_back(testsupport::FailEvery("GetVersionExA", ERROR_ACCESS_DENIED));
    try {
        IsWinNT();
        ADD_FAILURE() << "no EOSError";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, ERROR_ACCESS_DENIED);
        EXPECT_NE(e.Message.find("Access is denied."), std::string::npos) << e.Message;
    }
    // Both helpers below choose their behaviour by family, so they raise the same EOSError as
    // IsWinNT does.
    WCHAR buffer[4];
    EXPECT_THROW(StringToApiBuffer("x", buffer, 4), EOSError);
    EXPECT_THROW(ApiEntryName("NetUserEnum"), EOSError);
}

// ---- Text marshalling ----------------------------------------------------------------------

// ソフト開発 in code page 932; ソ ends in 0x5C.
const std::string kSoftDev = "\x83\x5C\x83\x74\x83\x67\x8A\x4A\x94\xAD";

TEST_F(Binding, StringToApiBufferWritesUtf16CutToTheLimitOnNT) {
    std::vector<WCHAR> buffer(8, u'#');
    // A limit of 7 counts the terminator: "KAISHA\" would need 8 units, so the backslash is cut
    // and the terminator lands at index 6. Unit 7 stays untouched.
    EXPECT_EQ(StringToApiBuffer("KAISHA\\" + kSoftDev, buffer.data(), 7), buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), u"KAISHA");
    EXPECT_EQ(buffer[7], u'#');

    std::fill(buffer.begin(), buffer.end(), u'#');
    // Seven characters plus the terminator fill all 8 units exactly.
    StringToApiBuffer("A\\" + kSoftDev, buffer.data(), 8);
    EXPECT_EQ(std::u16string(buffer.data()), u"A\\ソフト開発");

    // Fewer bytes than the buffer holds: the double-byte text takes fewer units still.
    std::vector<WCHAR> roomy(16, u'#');
    // The ten bytes convert to five units, so the terminator is at index 5. Nothing beyond it is
    // written, even though the limit allows 16.
    StringToApiBuffer(kSoftDev, roomy.data(), 16);
    EXPECT_EQ(std::u16string(roomy.data()), u"ソフト開発");
    EXPECT_EQ(roomy[6], u'#');

    std::fill(buffer.begin(), buffer.end(), u'#');
    // Empty text writes the terminator alone.
    StringToApiBuffer("", buffer.data(), 8);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'#');
}

TEST_F(Binding, StringToApiBufferCopiesAnsiBytesCutToTheLimitOnThe95Family) {
    UseDemoHost(OsFamily::Windows95, 4);
    // Four WCHARs give eight bytes to inspect one at a time.
    std::vector<WCHAR> buffer(4);
    auto bytes = reinterpret_cast<char*>(buffer.data());
    std::memset(bytes, '#', buffer.size() * sizeof(WCHAR));
    // With Size 4, four bytes are copied and a terminator is written at byte 4; byte 5 keeps its
    // fill.
    StringToApiBuffer("abcdefgh", buffer.data(), 4); // Size + 1 bytes are used
    EXPECT_EQ(std::string(bytes), "abcd");
    EXPECT_EQ(bytes[5], '#');

    // The cut is counted in bytes, not characters: six of the ten bytes are kept.
    StringToApiBuffer(kSoftDev, buffer.data(), 6);
    EXPECT_EQ(std::string(bytes), kSoftDev.substr(0, 6));
}

TEST_F(Binding, ApiBufferToStringConvertsByFamilyAndIgnoresNull) {
    // On NT the UTF-16 text comes back as bytes of the ANSI code page, here code page 932.
    EXPECT_EQ(ApiBufferToString(u"KAISHA\\ソフト開発"), "KAISHA\\" + kSoftDev);
    EXPECT_EQ(ApiBufferToString(u""), "");

    H().clearCalls();
    EXPECT_EQ(ApiBufferToString(nullptr), "");
    // A null buffer gives empty text without any call to the host.
    EXPECT_TRUE(H().calls().empty()) << "a null buffer asked the system";

    H().machine.family = OsFamily::Windows95;
    // On the 95 family the buffer already holds ANSI bytes and is returned unchanged.
    EXPECT_EQ(ApiBufferToString(kSoftDev.c_str()), kSoftDev);
}

TEST_F(Binding, ApiEntryNameAppendsAOffTheNTFamily) {
    EXPECT_EQ(ApiEntryName("NetUserEnum"), "NetUserEnum");
    H().machine.family = OsFamily::Windows95;
    // Off the NT family the A suffix is appended to every name passed in.
    EXPECT_EQ(ApiEntryName("NetUserEnum"), "NetUserEnumA");
}

TEST_F(Binding, StringToLsaStringCountsBytesOfTheConvertedText) {
    // Empty text gives zero lengths and no buffer at all.
    LSA_UNICODE_STRING empty = StringToLsaString("");
    EXPECT_EQ(empty.Length, 0);
    EXPECT_EQ(empty.MaximumLength, 0);
    EXPECT_EQ(empty.Buffer, nullptr);

    LSA_UNICODE_STRING dc = StringToLsaString("\\\\DC01");
    // Length counts bytes without the terminator: 6 characters × 2 = 12, while MaximumLength adds
    // the terminator's 2 to give 14.
    EXPECT_EQ(dc.Length, 12);
    EXPECT_EQ(dc.MaximumLength, 14);
    EXPECT_EQ(std::u16string(dc.Buffer, 7), std::u16string(u"\\\\DC01\0", 7));
    // The caller owns the buffer and frees it with delete[].
    delete[] dc.Buffer;

    // Ten bytes of double-byte text become five characters in a block of eleven.
    LSA_UNICODE_STRING wide = StringToLsaString(kSoftDev);
    EXPECT_EQ(wide.Length, 10);
    // The block is sized from the input's 10 bytes plus one, giving 11 units or 22 bytes, not from
    // the 5 converted units. The 6 units past the text are zero.
    EXPECT_EQ(wide.MaximumLength, 22);
    EXPECT_EQ(std::u16string(wide.Buffer, 11), std::u16string(u"ソフト開発\0\0\0\0\0\0", 11));
    delete[] wide.Buffer;
}

} // namespace
