// The exception of failed system calls, its message forms and the network error texts.

#include "SystemApiFixture.h"

#include <map>
#include <set>
#include <string>

namespace {

using host::OsFamily;
using testsupport::RaisedBy;
using testsupport::RemoveExport;
using testsupport::RemoveLibrary;

// Runs each case on a freshly bound demo host, so the unbound-entry cases can lose a library or an
// export first.
class Errors : public testsupport::SystemApiTest {};

struct FormCase {
    const char* name;
    OsFamily family;
    std::function<void(host::Host&)> tweak;
    std::function<void()> call;
    // code is the expected ErrorCode; message is the exact expected text.
    int code;
    std::string message;
};

// The message takes one of these forms: the table text after "code: " (the table texts start with
// their own space), "code: Unknown error" for 2137, the system text with its CRLF, or "code: "
// when neither has a text. An unbound entry gives code 0 and names its library.
TEST_F(Errors, EveryFailureHasOneOfTheMessageForms) {
    const FormCase cases[] = {
        {"network status in the table",
         OsFamily::NT,
         {},
         [] { CheckNetStatus(2221); },
         2221,
         "2221:  The user name could not be found."},
        {"network status 2137",
         OsFamily::NT,
         {},
         [] { CheckNetStatus(2137); },
         2137,
         "2137: Unknown error"},
        {"other status with a system text",
         OsFamily::NT,
         {},
         [] { CheckNetStatus(ERROR_ACCESS_DENIED); },
         5,
         "5: Access is denied.\r\n"},
        {"status without any text", OsFamily::NT, {}, [] { CheckNetStatus(2120); }, 2120, "2120: "},
        {"last error",
         OsFamily::NT,
         {},
         [] {
             // Here the failure is carried by the thread's last error, not by a returned status.
             SetLastError(ERROR_NONE_MAPPED);
             CheckLastError();
         },
         1332,
         "1332: No mapping between account names and security IDs was done.\r\n"},
        {"LSA status on the NT family",
         OsFamily::NT,
         {},
         [] { CheckNTStatus(STATUS_ACCESS_DENIED); },
         STATUS_ACCESS_DENIED,
         "5: Access is denied.\r\n"},
        {"LSA status on the 95 family",
         OsFamily::Windows95,
         {},
         [] { CheckNTStatus(STATUS_ACCESS_DENIED); },
         STATUS_ACCESS_DENIED,
         "-1073741790: "},
        {"unbound entry point", OsFamily::NT,
         [](host::Host& h) { RemoveLibrary(h, "netapi32.dll"); },
         [] { NetGetDCName(nullptr, nullptr, nullptr); }, 0,
         "Cannot load library \"netapi32.dll\" or linked libraries"},
        {"LSA status whose translation is unbound", OsFamily::NT,
         [](host::Host& h) { RemoveExport(h, "advapi32.dll", "LsaNtStatusToWinError"); },
         [] { CheckNTStatus(STATUS_ACCESS_DENIED); }, 0,
         "Cannot load library \"advapi32.dll\" or linked libraries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is bound on NT 10 or on the 95 family with major version 4.
        UseDemoHost(c.family, c.family == OsFamily::NT ? 10 : 4, c.tweak);
        ENTException e = RaisedBy(c.call);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(e.ErrorCode, c.code);
        // Raising the exception must not leave any system buffer allocated.
        ExpectBuffersBalanced();
    }
}

TEST_F(Errors, ChecksOfZeroDoNothing) {
    SetLastError(0);
    host::Host::current().clearCalls();
    EXPECT_NO_THROW(CheckNetStatus(0));
    EXPECT_NO_THROW(CheckNTStatus(0));
    // A zero code returns at once.
    EXPECT_NO_THROW(CheckLastError());
    // Not even a message text or a translation is asked for.
    EXPECT_TRUE(host::Host::current().calls().empty());
}

TEST_F(Errors, NetErrorTextKeepsTheTableTextsAsTheyAre) {
    // Table texts are kept verbatim, including the " @W " marker, the unfilled %1 insert and the
    // texts that have no leading space.
    const std::pair<int, std::string> cases[] = {
        {2102, "2102:  The workstation driver is not installed."},
        {2204, "2204:  @W The logon processor did not add the message alias."},
        {2377, "2377:  Log file %1 is full."},
        {2453, "2453:  Could not find domain controller for this domain."},
        {2550, "2550:  The browser service was configured with MaintainServerList=No."},
        {2610, "2610: Service failed to start since none of the network adapters started with "
               "this service."},
        {2137, "2137: Unknown error"},
        {2690, "2690: Dfs internal error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(NetErrorText(code), text);
}

TEST_F(Errors, NetErrorTextFallsBackToTheSystemOutsideTheTable) {
    EXPECT_EQ(NetErrorText(5), "5: Access is denied.\r\n");
    EXPECT_EQ(NetErrorText(1332), "1332: No mapping between account names and security IDs was done.\r\n");
    // 2250 is in the table, and the table wins over the system's own text.
    EXPECT_EQ(NetErrorText(2250), "2250:  The network connection could not be found.");
    EXPECT_EQ(SystemErrorText(2250), "2250: This network connection does not exist.\r\n");
    // Codes inside and outside the network range that have no text anywhere, and a negative code,
    // all end at "code: ".
    for (int code : {2100, 2101, 2120, 2551, 2609, 2691, 3000, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NetErrorText(code), IntToStr(code) + ": ");
    }
}

// The table's own texts: every code from 2100 to 2700 whose text differs from the system's.
std::map<int, std::string> TableTexts() {
    std::map<int, std::string> texts;
    for (int code = 2100; code <= 2700; ++code) {
        std::string text = NetErrorText(code);
        // Where no table text exists, NetErrorText equals the system text, so only table entries
        // differ. The cut removes the digits, the colon and one space, which leaves each table
        // text's own leading space in place.
        if (text != SystemErrorText(code))
            texts[code] = text.substr(IntToStr(code).size() + 2);
    }
    return texts;
}

TEST_F(Errors, TheNetworkTableHas285TextsOfTwoShapes) {
    auto texts = TableTexts();
    // The exact size of the network table. Adding or removing one text, or making a text equal to
    // the system's, changes it.
    EXPECT_EQ(texts.size(), 285u);
    std::set<int> withoutPeriod, withMarker, withInsert;
    int lowRange = 0, highRange = 0;
    for (const auto& [code, text] : texts) {
        SCOPED_TRACE(code);
        ASSERT_FALSE(text.empty());
        // Codes up to 2550 form the low block, whose texts start with a space; 2137 is the
        // exception.
        if (code <= 2550) {
            ++lowRange;
            if (code != 2137) {
                EXPECT_EQ(text[0], ' ');
            }
        } else {
            ++highRange;
            // The high block uses only these sub-ranges, and its texts start without a space.
            EXPECT_TRUE((code >= 2610 && code <= 2641) || (code >= 2660 && code <= 2672) ||
                        code == 2690);
            EXPECT_NE(text[0], ' ');
        }
        // 2137 is left out because "Unknown error" never ends in a period.
        if (code != 2137 && text.back() != '.')
            withoutPeriod.insert(code);
        if (text.rfind(" @W ", 0) == 0)
            withMarker.insert(code);
        if (text.find("%1") != std::string::npos)
            withInsert.insert(code);
        // No table text carries the CRLF that system texts end with.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
    // 239 + 46 = 285, so every table text falls into one of the two blocks.
    EXPECT_EQ(lowRange, 239);
    EXPECT_EQ(highRange, 46);
    std::set<int> expectedWithoutPeriod = {2500, 2501, 2502, 2690};
    for (int code = 2660; code <= 2672; ++code)
        expectedWithoutPeriod.insert(code);
    EXPECT_EQ(withoutPeriod, expectedWithoutPeriod);
    EXPECT_EQ(withMarker, (std::set<int>{2204, 2206, 2298, 2375}));
    EXPECT_EQ(withInsert, (std::set<int>{2377, 2379}));
}

TEST_F(Errors, CheckNetStatusKeepsTheCodeAsSignedNumber) {
    // 0x80000001 read as a signed 32-bit int is -2147483647, and the message prints that signed
    // value.
    ENTException e = RaisedBy([] { CheckNetStatus(0x80000001u); });
    EXPECT_EQ(e.ErrorCode, static_cast<int>(0x80000001u));
    EXPECT_EQ(e.Message, "-2147483647: ");
}

} // namespace
