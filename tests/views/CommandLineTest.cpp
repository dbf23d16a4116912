/*
 * Checks how ParseCommandLine turns an argument list into a CommandLine: where the accounts come
 * from, every choice of the headless export, which combinations it refuses with a
 * CommandLineError, and that UsageText names the options. Each test builds argument vectors
 * directly and reads the returned fields and Headless(), so no host or window is involved.
 * Refusals are checked only by the exception type and a non-empty message, never by its wording.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// No argument reads this machine, --demo the demo host, and one positional argument is a
// description file; after "--" even a name starting with a dash is taken as that path. None of
// these asks for an export, so Headless() stays false in every case.
TEST(CommandLine, ChoosesWhereTheAccountsComeFrom) {
    struct Case {
        Args args;
        HostSource source;
        std::string path;
    };
    const Case cases[] = {
        {{}, HostSource::ThisMachine, ""},
        {{"--demo"}, HostSource::Demo, ""},
        {{"hosts/example.json"}, HostSource::Description, "hosts/example.json"},
        {{"--", "-odd name.json"}, HostSource::Description, "-odd name.json"},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        // Printing the arguments names the failing row, since the loop runs every case under one
        // test.
        EXPECT_EQ(line.source, c.source) << testing::PrintToString(c.args);
        EXPECT_EQ(line.descriptionPath, c.path);
        EXPECT_FALSE(line.Headless());
    }
}

TEST(CommandLine, TakesEveryChoiceOfTheHeadlessExport) {
    // One line with every export option. The keyword keeps its leading blank, --no-local-groups
    // clears only localGroups, and repeated --group values collect in the order given, non-ASCII
    // names unchanged.
    const CommandLine line = ParseCommandLine(
        {"--demo", "--target", ".", "--keyword", " Users", "--no-local-groups", "--group",
         "Domain Users", "--group", "営業部", "--exclude-users", "--matrix", "m.csv", "--user-list",
         "u.txt", "--effective", "--memberships", "list.csv"});
    EXPECT_TRUE(line.Headless());
    EXPECT_EQ(line.source, HostSource::Demo);
    EXPECT_EQ(line.target, std::optional<std::string>("."));
    EXPECT_EQ(line.keyword, " Users");
    EXPECT_TRUE(line.globalGroups);
    EXPECT_FALSE(line.localGroups);
    EXPECT_EQ(line.onlyGroups, (Args{"Domain Users", "営業部"}));
    EXPECT_TRUE(line.excludeUsers);
    EXPECT_EQ(line.matrixFile, std::optional<std::string>("m.csv"));
    EXPECT_EQ(line.userListFile, std::optional<std::string>("u.txt"));
    EXPECT_TRUE(line.effective);
    EXPECT_EQ(line.membershipsFile, std::optional<std::string>("list.csv"));
    // The membership list alone is an export too, and takes the group view's choices.
    EXPECT_TRUE(ParseCommandLine({"--keyword", "x", "--memberships", "list.csv"}).Headless());

    // --include-disabled and --encoding are accepted once an export such as --user-list is asked
    // for.
    const CommandLine audit =
        ParseCommandLine({"--include-disabled", "--encoding", "utf-8-bom", "--user-list", "u.txt"});
    EXPECT_TRUE(audit.includeDisabled);
    EXPECT_EQ(audit.encoding, "utf-8-bom");

    // Defaults when only --matrix is given: no target, no group filter, both group kinds on,
    // disabled accounts left out, and an empty encoding.
    const CommandLine plain = ParseCommandLine({"--matrix", "m.csv"});
    EXPECT_FALSE(plain.target.has_value());
    EXPECT_FALSE(plain.onlyGroupsGiven);
    EXPECT_TRUE(plain.globalGroups && plain.localGroups);
    EXPECT_FALSE(plain.includeDisabled);
    EXPECT_EQ(plain.encoding, "");
}

// Each row must be refused: unknown or value-less options, two sources, view choices with no
// export, choices the user list cannot take, empty file names, and encodings other than utf-8-bom.
// --effective is refused beside only the user list or only the membership list, yet accepted above
// next to --matrix.
TEST(CommandLine, RefusesWhatItCannotMeanWithAMessage) {
    const Args bad[] = {
        {"--bogus"},
        {"--matrix"},
        {"--demo", "hosts/example.json"},
        {"a.json", "b.json"},
        {"--keyword", "x"},
        {"--group", "Users"},
        {"--keyword", "x", "--user-list", "u.txt"},
        {"--exclude-users", "--user-list", "u.txt"},
        {"--user-list", ""},
        {"--effective", "--user-list", "u.txt"},
        {"--effective", "--memberships", "list.csv"},
        {"--memberships", ""},
        {"--include-disabled"},
        {"--encoding", "utf-8"},
        {"--encoding", "shift_jis", "--user-list", "u.txt"},
        {"--encoding"},
    };
    // A return is a failure; an exception of any other type escapes the loop and fails the test as
    // well.
    for (const auto& args : bad) {
        try {
            ParseCommandLine(args);
            ADD_FAILURE() << "accepted " << testing::PrintToString(args);
        } catch (const CommandLineError& e) {
            EXPECT_FALSE(e.message.empty());
        }
    }
}

// Each option is looked for as a plain substring of the usage text.
TEST(CommandLine, HelpNamesEveryOption) {
    const std::string usage = UsageText("UserGroupList");
    for (const char* option :
         {"--demo", "--user-list", "--matrix", "--target", "--keyword", "--no-global-groups",
          "--no-local-groups", "--group", "--exclude-users", "--include-disabled", "--encoding",
          "--version", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

} // namespace
