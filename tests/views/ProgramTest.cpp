// The program run as a user or a scheduled job runs it: what it prints, in which language,
// and the status it ends with; a failure writes no file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/DomainMembership.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Exits 0 and prints one line that starts with the program name and its version; it needs no
// display, because nothing is opened before the version is printed.
TEST(Program, PrintsItsVersionWithoutADisplay) {
    const Outcome run = RunProgram({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("UserGroupList " UGL_VERSION)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith('\n'));
    // Built from a git checkout, it names the commit.
    if (QFileInfo::exists(QStringLiteral(UGL_SOURCE_DIR "/.git"))) {
        // A checkout's build adds the commit, so this is only checked when the source folder holds
        // a .git entry; a build from a plain source tree does not need it.
        EXPECT_TRUE(run.out.contains(QStringLiteral(" (commit "))) << run.out.toStdString();
    }
    // Standard error must stay empty, so a toolkit warning printed at start would fail this test.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(Program, SpeaksTheLocalesLanguageOnTheTerminal) {
    // Kept in a variable because the same Japanese setting is used again for the unknown option
    // below.
    const std::map<QString, QString> japanese{{"LANG", "ja_JP.UTF-8"}};
    Outcome run = RunProgram({"--help"}, japanese);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("使用法: UserGroupList")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("6  ドメインのディレクトリを読めない")));
    // With no language variables, the help falls back to English.
    run = RunProgram({"--help"});
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: UserGroupList")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("3  not a domain member")));

    // LC_ALL wins over LANG, as for every program.
    run = RunProgram({"--bogus"}, {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}});
    // Status 2 is kept for a bad command line, apart from the 1, 3 and 6 of the failure cases
    // below.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("UserGroupList: unknown option --bogus\n")))
        << run.err.toStdString();
    run = RunProgram({"--bogus"}, japanese);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("UserGroupList: 不明なオプション --bogus\n")))
        << run.err.toStdString();
}

class ProgramFailure : public ::testing::Test {
  protected:
    // Every test below writes its descriptions into this folder and runs the program there, so it
    // has to exist.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the JSON under the given name and returns its full path, to pass as the program's
    // argument; the QFile closes when it goes out of scope, so the data is on disk before the
    // program reads it.
    QString Describe(const QString& name, const QByteArray& json) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return file.fileName();
    }
    // Lists the files in the folder whose names contain .txt or .csv, that is, the exports; the
    // .json descriptions and krb5.conf do not count.
    QStringList Written() const {
        return QDir(dir.path())
                   .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)
                   .filter(".txt") +
               QDir(dir.path())
                   .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)
                   .filter(".csv");
    }

    // Each test gets a new, empty folder, which is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// A workstation whose controller is a directory nobody answers on (a closed port).
const QByteArray kUnreachableDirectory = R"({
  "machine": {"computerName": "WS01", "domainName": "EXAMPLE", "dcName": "DC1"},
  "servers": [
    {"name": "DC1", "directory": {"uri": "ldap://127.0.0.1:1"}},
    {"name": "WS01", "domainSid": "S-1-5-21-7-8-9"}
  ]
})";
// A computer outside any domain with one local user, taro; it fails without --target and succeeds
// with it.
const QByteArray kStandAlone = R"({
  "machine": {"computerName": "PC01", "domainMember": false},
  "servers": [{"name": "PC01", "domainSid": "S-1-5-21-1-2-3", "users": [{"name": "taro"}]}]
})";

TEST_F(ProgramFailure, EachCauseHasOneStatusAndItsMessageOnStandardError) {
    const QString unreachable = Describe("unreachable.json", kUnreachableDirectory);
    const QString standAlone = Describe("standalone.json", kStandAlone);
    // The window cases run on the offscreen platform, so they get past the display check that the
    // first case fails on, and reach the domain check.
    const std::map<QString, QString> window{{"QT_QPA_PLATFORM", "offscreen"},
                                            {"UGL_NO_DIALOGS", "1"}};
    struct Case {
        const char* what;
        QStringList args;
        std::map<QString, QString> env;
        int status;
        QString message; // a line of standard error
    };
    const QString noDomainController =
        QStringLiteral("No domain controller answers, or it stopped answering.");
    const Case cases[] = {
        {"the window without a display",
         {"--demo"},
         {},
         1,
         "UserGroupList: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not "
         "set); "
         "--user-list and --matrix write the lists without one."},
        {"an unreachable directory, exported",
         {unreachable, "--user-list", "u.txt", "--matrix", "m.csv"},
         {},
         6,
         noDomainController},
        {"an unreachable directory, in the window", {unreachable}, window, 6, noDomainController},
        {"an unreachable directory, in Japanese",
         {unreachable, "--user-list", "u.txt"},
         {{"LANG", "ja_JP.UTF-8"}},
         6,
         QStringLiteral("ドメインコントローラが応答しないか、応答しなくなりました。")},
        {"not a domain member, exported",
         {standAlone, "--user-list", "u.txt"},
         {},
         3,
         QStringLiteral("ドメイン環境でしか動きません")},
        {"not a domain member, in the window",
         {standAlone},
         window,
         3,
         QStringLiteral("ドメイン環境でしか動きません")},
        {"a locale that is not installed",
         {"--user-list", "u.txt"},
         {{"LANG", "xx_YY.UTF-8"}},
         1,
         "UserGroupList: the locale \"xx_YY.UTF-8\" is not installed on this computer. Install the "
         "locales "
         "package (sudo apt-get install locales), then choose xx_YY.UTF-8 in \"sudo "
         "dpkg-reconfigure locales\", "
         "or make it with \"sudo localedef -i xx_YY -f UTF-8 xx_YY.UTF-8\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run in the temporary folder, so that a u.txt or m.csv given as a relative path would
        // land where Written() looks.
        const Outcome run = RunProgram(c.args, c.env, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        // The toolkit may note things of its own before it, in the window.
        EXPECT_TRUE(run.err.split('\n').contains(c.message)) << run.err.toStdString();
        // Each failure, even one that happens after the lists are asked for, must leave no export
        // behind.
        EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
    }
}

// This computer in no domain says what it read, in the user's language; the paths stay as
// they are.
TEST_F(ProgramFailure, ThisComputerInNoDomainSaysWhatItReadInTheLocalesLanguage) {
    const QString krb5 = Describe("krb5.conf", "[libdefaults]\n");
    // Goes on only if this computer's real smb.conf, read with an empty krb5.conf, gives NoDomain;
    // a domain found, or any other discovery error, skips the test.
    try {
        host::machine::FindDomain({"/etc/samba/smb.conf", {krb5.toStdString()}});
        GTEST_SKIP() << "this computer's smb.conf names a domain";
    } catch (const host::machine::DiscoveryError& e) {
        if (e.kind() != host::machine::DiscoveryError::Kind::NoDomain)
            GTEST_SKIP() << e.what();
    }
    const QString locales = QStringLiteral(UGL_LOCALE_DIR);
    // LOCPATH below points at the build's own locales, so the Japanese case does not depend on the
    // locales installed on the computer.
    if (!QFileInfo::exists(locales + "/ja_JP.UTF-8/LC_CTYPE"))
        GTEST_SKIP() << "the build made no Japanese locale in " << locales.toStdString();
    struct Case {
        const char* lang;
        QString said; // what the detail says of krb5.conf
    };
    // The paths stay the same in both languages; only the words around them are translated.
    const Case cases[] = {
        {"C.UTF-8", krb5 + " sets no default_realm in [libdefaults]"},
        {"ja_JP.UTF-8", krb5 + QStringLiteral(" の [libdefaults] に default_realm がありません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // glibc keeps a few bytes of a locale loaded from LOCPATH until exit, which a sanitizer
        // build's leak check would turn into a failed run.
        const Outcome run = RunProgram({"--user-list", "u.txt"},
                                       {{"LANG", c.lang},
                                        {"LOCPATH", locales},
                                        {"KRB5_CONFIG", krb5},
                                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                                       dir.path());
        EXPECT_EQ(run.status, 3) << run.err.toStdString();
        const QStringList lines = run.err.split('\n');
        ASSERT_GE(lines.size(), 2) << run.err.toStdString();
        // The first line is the same in both cases, even under C.UTF-8; only the detail on the
        // second line follows LANG.
        EXPECT_EQ(lines[0], QStringLiteral("ドメイン環境でしか動きません"));
        EXPECT_TRUE(lines[1].endsWith(c.said)) << run.err.toStdString();
        // The detail names smb.conf as well as krb5.conf, because both were read.
        EXPECT_TRUE(lines[1].contains("/etc/samba/smb.conf")) << run.err.toStdString();
        EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
    }
}

TEST_F(ProgramFailure, ThisComputersOwnAccountsNeedNoDomain) {
    const QString standAlone = Describe("standalone.json", kStandAlone);
    // The same description that gives status 3 in the failure test succeeds here with --target
    // ".", which asks for this computer's own accounts.
    const Outcome run =
        RunProgram({standAlone, "--target", ".", "--user-list", "u.txt"}, {}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QFile list(dir.filePath("u.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The local user from the description reaches the written list.
    EXPECT_TRUE(list.readAll().contains("taro"));
}

} // namespace
