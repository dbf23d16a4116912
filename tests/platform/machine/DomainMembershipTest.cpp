// Which domain this machine belongs to, from fixture smb.conf and krb5.conf files.

#include "platform/host/machine/DomainMembership.h"
#include "platform/host/machine/DiscoveryError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using host::machine::ConfigPaths;
using host::machine::DiscoveryError;
using host::machine::DomainConfig;
using host::machine::FindDomain;

// Builds fixture smb.conf and krb5.conf files in a folder of their own and points FindDomain at
// them through paths_.
class DomainMembershipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes apart, and remove_all clears what
        // an earlier run left behind.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("ugl-domain-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        paths_.smbConf = Path("smb.conf");
        // krb5Conf is a list of files; one test clears it to make FindDomain read the files named
        // by KRB5_CONFIG.
        paths_.krb5Conf = {Path("krb5.conf")};
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Creates the parent folders first, so names such as conf.d/member.conf can be written
    // directly.
    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name) << text;
    }
    DomainConfig Find() const { return FindDomain(paths_); }
    // The error's kind and text, or empty text when no error was raised.
    std::pair<DiscoveryError::Kind, std::string> FindError() const {
        try {
            FindDomain(paths_);
        } catch (const DiscoveryError& e) {
            return {e.kind(), e.what()};
        }
        // When nothing is thrown the kind is NoDomain with empty text, so checks on the message
        // fail.
        return {DiscoveryError::Kind::NoDomain, ""};
    }

    std::filesystem::path dir_;
    ConfigPaths paths_;
};

TEST_F(DomainMembershipTest, AdsMemberTakesRealmAndWorkgroupFromGlobalSection) {
    // Keys and section names match regardless of case, a line starting with ";" is a comment even
    // when it holds brackets, a trailing backslash joins the next line to the value, and values in
    // [homes] do not count.
    Write("smb.conf", "# a member server\n"
                      "; comment = [homes]\n"
                      "Realm = wrong.example\n"
                      "[Global]\n"
                      "   WorkGroup = example\n"
                      "   Security = ADS\n"
                      "   realm = \\\n"
                      "       example.test\n"
                      "[homes]\n"
                      "   realm = OTHER.TEST\n"
                      "   workgroup = OTHER\n");
    Write("krb5.conf", "[libdefaults]\n default_realm = KRB.TEST\n");
    DomainConfig config = Find();
    // The realm comes back in upper case, the DNS domain in lower case and the workgroup in upper
    // case, whatever case the file used.
    EXPECT_EQ(config.realm, "EXAMPLE.TEST");
    EXPECT_EQ(config.dnsDomain, "example.test");
    EXPECT_EQ(config.workgroup, "EXAMPLE");
    // With security = ADS, smb.conf wins over krb5.conf's default_realm and is named as the
    // source.
    EXPECT_EQ(config.source, Path("smb.conf"));
}

TEST_F(DomainMembershipTest, IncludedFilesAreReadInPlaceAndLaterValuesWin) {
    // The second include names a file that is never written, and the look-up goes on without an
    // error.
    Write("smb.conf", "[global]\n"
                      "workgroup = FIRST\n"
                      "include = " +
                          Path("conf.d/member.conf") +
                          "\n"
                          "include = " +
                          Path("missing.conf") +
                          "\n"
                          "server string = %h server\n");
    Write("conf.d/member.conf", "security = ads\n"
                                "realm = corp.example.test\n"
                                "workgroup = CORP\n");
    DomainConfig config = Find();
    // The included file's values replace the workgroup set above the include, as if its lines
    // stood at that point.
    EXPECT_EQ(config.realm, "CORP.EXAMPLE.TEST");
    EXPECT_EQ(config.workgroup, "CORP");
}

TEST_F(DomainMembershipTest, DomainControllerRoleCountsAsMembership) {
    // There is no security line here: the domain controller server role alone makes the realm
    // count.
    Write("smb.conf", "[global]\n"
                      "  netbios name = DC1\n"
                      "  realm = EXAMPLE.TEST\n"
                      "  server role = active directory domain controller\n"
                      "  workgroup = EXAMPLE\n");
    DomainConfig config = Find();
    EXPECT_EQ(config.realm, "EXAMPLE.TEST");
    EXPECT_EQ(config.workgroup, "EXAMPLE");
}

TEST_F(DomainMembershipTest, WithoutAdsTheDefaultRealmOfKrb5ConfNamesTheDomain) {
    struct Case {
        const char* smbConf; // nullptr: no file
        const char* krb5Conf;
        const char* realm;
    };
    for (const Case& c : {
             // Without smb.conf, the lower-case default_realm of krb5.conf is taken and
             // upper-cased.
             Case{nullptr, "[libdefaults]\n\tdefault_realm = example.test\n", "EXAMPLE.TEST"},
             Case{"[global]\nsecurity = user\nrealm = SMB.TEST\n",
                  "[realms]\n EXAMPLE.TEST = {\n  default_realm = DECOY.TEST\n }\n"
                  "[libdefaults]\n ; default_realm = COMMENT.TEST\n default_realm = "
                  "\"EXAMPLE.TEST\"\n",
                  "EXAMPLE.TEST"},
         }) {
        // Removing the file before each case gives the first case no smb.conf at all.
        std::filesystem::remove(Path("smb.conf"));
        if (c.smbConf)
            Write("smb.conf", c.smbConf);
        Write("krb5.conf", c.krb5Conf);
        DomainConfig config = Find();
        EXPECT_EQ(config.realm, c.realm) << c.krb5Conf;
        // Every realm found through krb5.conf comes with an empty workgroup.
        EXPECT_EQ(config.workgroup, "") << "krb5.conf does not name the NetBIOS domain";
        EXPECT_EQ(config.source, Path("krb5.conf"));
    }
}

TEST_F(DomainMembershipTest, Krb5IncludesAndTheKrb5ConfigListAreFollowed) {
    // Files in an includedir folder are read; a name ending in "~" is skipped, so the backup's
    // realm never wins.
    Write("krb5.conf", "includedir " + Path("krb5.conf.d") + "\n[libdefaults]\n rdns = false\n");
    Write("krb5.conf.d/realm.conf", "[libdefaults]\n default_realm = INCLUDED.TEST\n");
    Write("krb5.conf.d/ignored~", "[libdefaults]\n default_realm = BACKUP.TEST\n");
    EXPECT_EQ(Find().realm, "INCLUDED.TEST");
    // The source is the included file that set default_realm, not the krb5.conf that included it.
    EXPECT_EQ(Find().source, Path("krb5.conf.d/realm.conf"));

    Write("first.conf", "[libdefaults]\n dns_lookup_kdc = true\n");
    Write("second.conf", "include " + Path("third.conf") + "\n");
    Write("third.conf", "[libdefaults]\n default_realm = ENV.TEST\n");
    ::setenv("KRB5_CONFIG",
             (Path("none.conf") + ":" + Path("first.conf") + ":" + Path("second.conf")).c_str(), 1);
    // With no krb5.conf paths given, the colon-separated KRB5_CONFIG list is read; its missing
    // first file is passed over and the realm comes from third.conf through second.conf's include.
    paths_.krb5Conf.clear();
    DomainConfig config = Find();
    ::unsetenv("KRB5_CONFIG");
    // KRB5_CONFIG is unset right after the look-up so later tests do not see it.
    EXPECT_EQ(config.realm, "ENV.TEST");
}

TEST_F(DomainMembershipTest, NoDomainAnywhereNamesWhatWasRead) {
    Write("smb.conf", "[global]\nsecurity = user\nworkgroup = WORKGROUP\n");
    Write("krb5.conf", "[libdefaults]\n rdns = false\n");
    auto [kind, message] = FindError();
    EXPECT_EQ(kind, DiscoveryError::Kind::NoDomain);
    // The message names each file that was read and what it lacked: the security mode of smb.conf
    // and the missing default_realm of krb5.conf.
    EXPECT_NE(message.find(Path("smb.conf") + " says security = user"), std::string::npos)
        << message;
    EXPECT_NE(message.find(Path("krb5.conf") + " sets no default_realm"), std::string::npos)
        << message;

    std::filesystem::remove(Path("smb.conf"));
    std::filesystem::remove(Path("krb5.conf"));
    std::tie(kind, message) = FindError();
    EXPECT_EQ(kind, DiscoveryError::Kind::NoDomain);
    // With both files gone, the message says smb.conf does not exist.
    EXPECT_NE(message.find(Path("smb.conf") + " does not exist"), std::string::npos) << message;
}

TEST_F(DomainMembershipTest, UnreadableConfigurationIsAnErrorNamingTheFile) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string named;
    };
    const std::string loop = Path("loop.conf");
    // Each case asserts that the message contains the text given as the case's named field.
    for (const Case& c : {
             Case{"smb.conf is a folder",
                  [&] { std::filesystem::create_directories(Path("smb.conf")); },
                  Path("smb.conf") + ": Is a directory"},
             Case{"an included file is a folder",
                  [&] {
                      Write("smb.conf", "[global]\ninclude = " + Path("inc") + "\n");
                      std::filesystem::create_directories(Path("inc"));
                  },
                  Path("inc") + ": Is a directory"},
             Case{"includes loop",
                  [&] {
                      // A file that includes itself is reported as an error naming that include,
                      // not followed without end.
                      Write("smb.conf", "include = " + loop + "\n");
                      Write("loop.conf", "include = " + loop + "\n");
                  },
                  "include of " + loop},
             Case{"krb5.conf is a folder",
                  [&] {
                      // security = user sends the look-up on to krb5.conf, where the folder is
                      // met.
                      Write("smb.conf", "[global]\nsecurity = user\n");
                      std::filesystem::create_directories(Path("krb5.conf"));
                  },
                  Path("krb5.conf") + ": Is a directory"},
         }) {
        // The fixture folder is rebuilt from empty for each case, so one case's files cannot reach
        // the next.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        c.arrange();
        auto [kind, message] = FindError();
        EXPECT_EQ(kind, DiscoveryError::Kind::UnreadableConfig) << c.what << ": " << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
    }
}

} // namespace
