// The UID range of normal users from login.defs, and the SIDs of Unix accounts: no NSS here.

#include "platform/host/nss/NssAccounts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A missing file, commented lines, malformed numbers and unknown keys all leave the default range
// of 1000 to 60000 in place for the affected bound.
TEST(UidRange, DefaultsStandForAMissingFileOrBadValues)
{
    struct Case {
        const char* text;  // nullptr: no file
        std::uint32_t min, max;
    };
    const std::string path = ::testing::TempDir() + "ugl-login.defs";
    for (const Case& c : {
             // Case three reads UID_MAX in hexadecimal after a tab and a space (0x7530 is 30000),
             // while its commented UID_MIN leaves the minimum at 1000.
             Case{nullptr, 1000, 60000},
             Case{"UID_MIN 500\n", 500, 60000},
             Case{"#UID_MIN 500\nUID_MAX\t 0x7530\n", 1000, 30000},
             Case{"UID_MIN 12abc\nUID_MAX -1\n", 1000, 60000},
             Case{"UID_MIN_X 5\nUID_MIN 1500 # note\n", 1500, 60000},
         }) {
        // Removing the file first lets the nullptr case see no file at all.
        std::remove(path.c_str());
        if (c.text) std::ofstream(path) << c.text;
        host::nss::UidRange range = host::nss::ReadUidRange(path);
        EXPECT_EQ(range.min, c.min) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(range.max, c.max) << (c.text ? c.text : "(no file)");
    }
    std::remove(path.c_str());
}

TEST(UnixSid, UsersAndGroupsTakeTheUnixAuthorityForms)
{
    // Users take the S-1-22-1 prefix and groups S-1-22-2, with the id appended in decimal; uid 0
    // works like any other.
    EXPECT_EQ(host::nss::UserSidText(1000), "S-1-22-1-1000");
    EXPECT_EQ(host::nss::GroupSidText(100), "S-1-22-2-100");
    EXPECT_EQ(host::nss::UserSidText(0), "S-1-22-1-0");
}

} // namespace
