// The export without a window, run as the program itself: the files it writes are the bytes
// the window writes for the same choices, its errors are the window's texts, and each kind of
// failure has its own exit status.

#include "ViewTestSupport.h"

#include "app/CommandLine.h"
#include "app/MainFormUnit.h"
#include "platform/host/DemoHost.h"
#include "platform/host/HostDescription.h"
#include "views/AnsiText.h"
#include "views/FileEncodingBox.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

using namespace viewtest;

namespace {

// What a user chooses in the window, and the same as options of the program.
struct Choices {
    std::optional<std::string> target;
    std::string keyword;
    bool globalGroups = true;
    bool localGroups = true;
    std::vector<std::string> groups; // selected, in this order; none: every row
    bool excludeUsers = false;
    bool effective = false; // 入れ子のメンバーも含める
    bool includeDisabled = false;
    std::optional<TFileEncoding> encoding = std::nullopt; // none: as the window starts
};

QStringList Options(const Choices& c) {
    QStringList args;
    if (c.target)
        args << "--target" << QString::fromStdString(*c.target);
    if (!c.keyword.empty())
        args << "--keyword" << QString::fromStdString(c.keyword);
    if (!c.globalGroups)
        args << "--no-global-groups";
    if (!c.localGroups)
        args << "--no-local-groups";
    for (const std::string& g : c.groups)
        args << "--group" << QString::fromStdString(g);
    if (c.excludeUsers)
        args << "--exclude-users";
    if (c.effective)
        args << "--effective";
    if (c.includeDisabled)
        args << "--include-disabled";
    if (c.encoding)
        args << "--encoding" << FileEncodingName(*c.encoding);
    return args;
}

// The domain SHAIN with Japanese account and group names: 251 global groups and 47 local
// ones, so that exporting every row reaches the matrix's limit of 298 groups. Member names
// hold ソ, whose second byte is a backslash in code page 932.
QJsonObject JapaneseDomain(bool domainMember = true, const QJsonArray& faults = {}) {
    QJsonArray users;
    for (int i = 0; i < 30; ++i) {
        QJsonObject user{{"name", QString("社員%1").arg(i, 2, 10, QChar('0'))},
                         {"fullName", QString("山田 ソ太郎%1").arg(i)},
                         {"comment", QString("営業部, \"第%1課\"").arg(i % 4)}};
        if (i == 7)
            user["flags"] = "0x0203"; // disabled: no row
        users.append(user);
    }
    users.append(QJsonObject{{"name", "ソフト 担当"}, {"fullName", "表 示"}});
    QJsonArray globals;
    QJsonArray everyone;
    for (const QJsonValue& u : users)
        everyone.append(u.toObject()["name"]);
    globals.append(QJsonObject{{"name", "Domain Users"}, {"groupId", 513}, {"members", everyone}});
    for (int g = 0; g < 250; ++g) {
        QJsonArray members;
        for (int i = g % 5; i < 30; i += 5)
            members.append(QString("社員%1").arg(i, 2, 10, QChar('0')));
        if (g % 50 == 0)
            members.append("ソフト 担当");
        // 部署? is what a name outside the code page, such as 部署€, would be turned into.
        const QString name =
            g == 249 ? QString("部署?") : QString("部署%1").arg(g, 3, 10, QChar('0'));
        globals.append(QJsonObject{{"name", name}, {"members", members}});
    }
    QJsonArray locals;
    for (int l = 0; l < 47; ++l) {
        QJsonArray members{QString("SHAIN\\部署%1").arg(l * 3, 3, 10, QChar('0')),
                           QString("SHAIN\\社員%1").arg(l % 30, 2, 10, QChar('0'))};
        locals.append(QJsonObject{{"name", QString("ローカル%1").arg(l, 2, 10, QChar('0'))},
                                  {"members", members}});
    }
    QJsonObject dc{{"name", "DC1"},  {"domain", "SHAIN"},       {"domainSid", "S-1-5-21-10-20-30"},
                   {"users", users}, {"globalGroups", globals}, {"localGroups", locals}};
    QJsonObject pc{
        {"name", "PC01"},
        {"domainSid", "S-1-5-21-40-50-60"},
        {"users", QJsonArray{QJsonObject{
                      {"name", "管理者"}, {"userId", 500}, {"fullName", "ローカル 管理"}}}},
        {"localGroups",
         QJsonArray{QJsonObject{{"name", "Administrators"},
                                {"members", QJsonArray{"PC01\\管理者", "SHAIN\\部署001"}}}}}};
    QJsonObject machine{{"computerName", "PC01"},
                        {"domainMember", domainMember},
                        {"domainName", "SHAIN"},
                        {"dcName", "DC1"}};
    return QJsonObject{{"machine", machine}, {"servers", QJsonArray{dc, pc}}, {"faults", faults}};
}

struct Outcome {
    int status = -1;
    QByteArray err;
};

class HeadlessExport : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes a host description into the temporary folder and gives its path.
    QString Describe(const QJsonObject& description, const QString& name = "host.json") {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(description).toJson());
        return file.fileName();
    }

    // The environment of a scheduled job on a machine without a desktop.
    static QProcessEnvironment NoDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        return env;
    }

    Outcome Run(const QStringList& args) {
        QProcess program;
        program.setProcessEnvironment(NoDisplay());
        program.setWorkingDirectory(dir.path());
        program.start(UGL_PROGRAM, args);
        EXPECT_TRUE(program.waitForFinished(120000)) << program.errorString().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        return {program.exitCode(), program.readAllStandardError()};
    }

    // The window after "ユーザ情報取得" on the given host, its group view set to the choices
    // as a user would: filter, 絞込み, pick rows, tick the boxes.
    std::unique_ptr<TForm1> Window(std::unique_ptr<host::Host> h, const Choices& c) {
        Install(std::move(h));
        auto form = std::make_unique<TForm1>();
        form->FormCreate();
        if (c.target)
            form->DomainNameEdit->setText(QString::fromStdString(*c.target));
        Press(form->UserListButton);
        TGroupListFrame* groups = form->FGroupListFrame;
        if (groups == nullptr)
            return form;
        if (c.includeDisabled) { // the box exists from the first fetch on
            form->FUserListFrame->EnabledUserOnlyCheckBox->setChecked(false);
            Press(form->UserListButton);
        }
        if (c.encoding) {
            form->FUserListFrame->EncodingComboBox->SetEncoding(*c.encoding);
            groups->EncodingComboBox->SetEncoding(*c.encoding);
        }
        groups->OpenAfterExport = false;
        groups->KeywordEdit->setText(QString::fromStdString(c.keyword));
        groups->GlobalGroupCheckBox->setChecked(c.globalGroups);
        groups->LocalGroupCheckBox->setChecked(c.localGroups);
        Press(groups->ReQueryButton);
        groups->TreeList->clearSelection();
        for (const std::string& name : c.groups)
            for (int i = 0; i < groups->TreeList->RowCount(); ++i)
                if (TTreeList::CellText(groups->TreeList->Row(i),
                                        TGroupListFrame::TreeListGroupID) ==
                    QStringToAnsi(QString::fromStdString(name)))
                    groups->TreeList->Row(i)->setSelected(true);
        groups->OnlySelectedCheckBox->setChecked(!c.groups.empty());
        groups->ExcludeUserCheckBox->setChecked(c.excludeUsers);
        groups->NestedMembersCheckBox->setChecked(c.effective);
        return form;
    }

    // The window's two files for the choices, written into the temporary folder.
    std::pair<std::string, std::string> WindowFiles(std::unique_ptr<host::Host> h,
                                                    const Choices& c) {
        auto form = Window(std::move(h), c);
        EXPECT_TRUE(errors.empty()) << errors.front();
        saveAnswer = Path("window.txt");
        Press(form->FUserListFrame->XlsExportButton);
        saveAnswer = Path("window.csv");
        Press(form->FGroupListFrame->MakeMatrixButton);
        EXPECT_TRUE(errors.empty()) << errors.front();
        return {ReadFile(Path("window.txt")), ReadFile(Path("window.csv"))};
    }

    // What the window's default error handler shows, as the terminal gets it.
    QByteArray WindowError(size_t index = 0) const {
        if (errors.size() <= index)
            return "<no error>";
        return AnsiToQString(errors[index]).toUtf8() + "\n";
    }

    QTemporaryDir dir;
};

TEST_F(HeadlessExport, WritesTheWindowsBytesForTheSameChoicesWithoutADisplay) {
    const QString japanese = Describe(JapaneseDomain());
    struct Case {
        const char* what;
        QString host; // the program's host option
        Choices choices;
    };
    const Case cases[] = {
        {"demo, every group", "--demo", {}},
        {"demo, keyword and kinds", "--demo", {std::nullopt, " Users", true, true, {}, false}},
        {"demo, chosen groups in their order",
         "--demo",
         {std::nullopt, "", true, true, {"Users", "Domain Admins", "営業部"}, false}},
        {"demo, this computer, without users", "--demo", {".", "", true, true, {}, true}},
        {"demo, nested members", "--demo", {std::nullopt, "", true, true, {}, false, true}},
        {"demo, chosen groups, nested members",
         "--demo",
         {std::nullopt, "", true, true, {"Users", "Administrators"}, true, true}},
        {"298 groups, every one", japanese, {}},
        {"298 groups, keyword, no local groups",
         japanese,
         {std::nullopt, "部署1", true, false, {}, false}},
        {"298 groups, chosen groups in their order",
         japanese,
         {std::string("会社"), "", true, true, {"ローカル03", "部署010", "Domain Users"}, false}},
        {"298 groups, without users", japanese, {std::nullopt, "", true, true, {}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run =
            Run(QStringList{c.host} << Options(c.choices) << "--user-list" << Path("program.txt")
                                    << "--matrix" << Path("program.csv"));
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QByteArray()); // no progress: standard error is not a terminal
        const auto [text, matrix] =
            WindowFiles(c.host == "--demo" ? host::MakeDemoHost()
                                           : host::LoadHostDescription(c.host.toStdString()),
                        c.choices);
        EXPECT_GT(text.size(), std::string("User\tFullName\tComment\r\n").size());
        EXPECT_GT(matrix.size(), 0u);
        EXPECT_EQ(ReadFile(Path("program.txt")), text);
        EXPECT_EQ(ReadFile(Path("program.csv")), matrix);
        errors.clear();
    }
    // Exporting every row of the description reaches the limit exactly.
    EXPECT_NE(ReadFile(Path("program.csv")).find("G297"), std::string::npos);
}

// Disabled accounts and the encodings: the program's files are the window's bytes for the
// same choices, and say what they should.
TEST_F(HeadlessExport, IncludeDisabledAndEncodingWriteWhatTheWindowWrites) {
    const QString japanese = Describe(JapaneseDomain());
    struct Case {
        const char* what;
        QString host;
        Choices choices;
    };
    Choices disabled;
    disabled.includeDisabled = true;
    Choices bom;
    bom.encoding = TFileEncoding::Utf8Bom;
    Choices both = disabled;
    both.encoding = TFileEncoding::Utf8;
    Choices cp932;
    cp932.encoding = TFileEncoding::Cp932;
    const Case cases[] = {{"demo, disabled accounts", "--demo", disabled},
                          {"demo, UTF-8 with a byte-order mark", "--demo", bom},
                          {"298 groups, disabled accounts in UTF-8", japanese, both},
                          {"298 groups, code page 932 named", japanese, cp932}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run =
            Run(QStringList{c.host} << Options(c.choices) << "--user-list" << Path("program.txt")
                                    << "--matrix" << Path("program.csv"));
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const auto [text, matrix] =
            WindowFiles(c.host == "--demo" ? host::MakeDemoHost()
                                           : host::LoadHostDescription(c.host.toStdString()),
                        c.choices);
        EXPECT_EQ(ReadFile(Path("program.txt")), text);
        EXPECT_EQ(ReadFile(Path("program.csv")), matrix);
        errors.clear();
    }

    // What they say: the retired account of the demo, marked, in the user list and the matrix.
    ASSERT_EQ(Run({"--demo", "--include-disabled", "--encoding", "utf-8-bom", "--user-list",
                   Path("all.txt"), "--matrix", Path("all.csv")})
                  .status,
              0);
    const std::string all = ReadFile(Path("all.txt"));
    EXPECT_EQ(all.rfind("\xEF\xBB\xBFUser\tFullName\tComment\tDisabled\r\n", 0), 0u) << all;
    EXPECT_NE(all.find("\r\nsakamoto\t坂本 光\t退職者 (旧 総務部)\t無効\r\n"), std::string::npos);
    EXPECT_NE(all.find("\r\ntanaka\t田中 健一\t営業部 部長\t\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(Path("all.csv")).find("\r\nsakamoto,坂本 光,"), std::string::npos);
    ASSERT_EQ(Run({"--demo", "--user-list", Path("enabled.txt")}).status, 0);
    const std::string enabled = ReadFile(Path("enabled.txt"));
    EXPECT_EQ(enabled.rfind("User\tFullName\tComment\r\n", 0), 0u);
    EXPECT_EQ(enabled.find("sakamoto"), std::string::npos);
}

// Under a UTF-8 code page the files are UTF-8 unless told otherwise; code page 932 refuses a
// name it cannot hold, naming it, with the status of a file that cannot be written.
TEST_F(HeadlessExport, AUtf8ComputerWritesUtf8AndCp932RefusesWhatItCannotHold) {
    QJsonObject description = JapaneseDomain();
    QJsonObject machine = description["machine"].toObject();
    machine["ansiCodePage"] = 65001;
    description["machine"] = machine;
    QJsonArray servers = description["servers"].toArray();
    QJsonObject dc = servers[0].toObject();
    QJsonArray users = dc["users"].toArray();
    users.append(QJsonObject{{"name", "yoshino"}, {"fullName", "𠮷野 家"}});
    dc["users"] = users;
    servers[0] = dc;
    description["servers"] = servers;
    const QString host = Describe(description);

    ASSERT_EQ(Run({host, "--user-list", Path("utf8.txt")}).status, 0);
    const std::string utf8 = ReadFile(Path("utf8.txt"));
    EXPECT_NE(utf8.find("\r\nyoshino\t𠮷野 家\t\r\n"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("\r\n社員00\t山田 ソ太郎0\t"), std::string::npos);

    const Outcome refused = Run({host, "--encoding", "cp932", "--user-list", Path("cp932.txt")});
    EXPECT_EQ(refused.status, kExitFileWrite);
    EXPECT_NE(refused.err.indexOf("「𠮷」は CP932 で表せないため"), -1)
        << refused.err.toStdString();
    EXPECT_EQ(ReadFile(Path("cp932.txt")), "<missing>");

    const Outcome bad = Run({"--demo", "--encoding", "latin1", "--user-list", Path("x.txt")});
    EXPECT_EQ(bad.status, kExitBadOptions);
    EXPECT_NE(bad.err.indexOf("latin1"), -1);
}

TEST_F(HeadlessExport, WritesOnlyTheFileAskedFor) {
    EXPECT_EQ(Run({"--demo", "--user-list", Path("only.txt")}).status, 0);
    EXPECT_EQ(Run({"--demo", "--keyword", "部", "--matrix", Path("only.csv")}).status, 0);
    const auto [text, matrix] =
        WindowFiles(host::MakeDemoHost(), {std::nullopt, "部", true, true, {}, false});
    EXPECT_EQ(ReadFile(Path("only.txt")), text);
    EXPECT_EQ(ReadFile(Path("only.csv")), matrix);
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::vector<std::string>{"only.csv", "only.txt", "window.csv", "window.txt"}));
}

TEST_F(HeadlessExport, TellsEachKindOfFailureByItsStatusAndTheWindowsText) {
    const QString outside = Describe(JapaneseDomain(false), "outside.json");
    const QString refused = Describe(
        JapaneseDomain(true, QJsonArray{QJsonObject{{"entry", "NetUserEnum"}, {"status", 5}}}),
        "refused.json");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QString files[] = {"--user-list", Path("u.txt"), "--matrix", Path("m.csv")};
    const QStringList both(std::begin(files), std::end(files));

    // Not a domain member: the start-up message.
    Outcome run = Run(QStringList{outside} << both);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(QString::fromUtf8(run.err), QStringLiteral("ドメイン環境でしか動きません\n"));

    // A refused enumeration: the window shows the same message.
    run = Run(QStringList{refused} << both);
    EXPECT_EQ(run.status, 4);
    Window(host::LoadHostDescription(refused.toStdString()), {});
    EXPECT_EQ(run.err, WindowError());
    EXPECT_NE(run.err.indexOf("5"), -1);
    errors.clear();

    // The first group's details cannot be read: the export ends with the message and writes
    // nothing, instead of waiting on a message box that nobody can close.
    const QString details = Describe(
        JapaneseDomain(true, QJsonArray{QJsonObject{{"entry", "NetGroupGetUsers"}, {"status", 5}}}),
        "details.json");
    run = Run(QStringList{details} << both);
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.indexOf("5: "), -1) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("u.txt")));
    EXPECT_FALSE(QFile::exists(Path("m.csv")));

    // A file that cannot be written: in a folder that does not exist, or a folder itself.
    for (const QString& bad : {Path("missing/u.txt"), Path("folder")}) {
        SCOPED_TRACE(bad.toStdString());
        run = Run({"--demo", "--user-list", bad});
        EXPECT_EQ(run.status, 5);
        auto form = Window(host::MakeDemoHost(), {});
        saveAnswer = bad;
        Press(form->FUserListFrame->XlsExportButton);
        EXPECT_EQ(run.err, WindowError());
        errors.clear();
        run = Run({"--demo", "--matrix", bad});
        EXPECT_EQ(run.status, 5);
        Press(form->FGroupListFrame->MakeMatrixButton);
        EXPECT_EQ(run.err, WindowError());
        errors.clear();
    }

    // Bad options: nothing is read and nothing written.
    for (const QStringList& args :
         {QStringList{"--demo", "--frobnicate", "--matrix", Path("m.csv")},
          QStringList{"--demo", "--keyword", "x"}, QStringList{"--demo", "--matrix"}}) {
        run = Run(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("UserGroupList: ")) << run.err.toStdString();
    }
    // A group the list does not show (filtered out, unknown, or not expressible in the code
    // page) is a bad option too, found before either file is written.
    const QString japanese = Describe(JapaneseDomain(), "japanese.json");
    struct Wrong {
        QString host;
        const char* shown; // a group the list does show, given first
        const char* group;
    };
    for (const Wrong& w :
         {Wrong{"--demo", "営業部", "Administrators"}, Wrong{"--demo", "営業部", "経理課"},
          Wrong{japanese, "部署001", "部署€"}}) {
        const char* group = w.group;
        run = Run(QStringList{w.host, "--no-local-groups", "--group", QString::fromUtf8(w.shown),
                              "--group", QString::fromUtf8(group)}
                  << both);
        EXPECT_EQ(run.status, 2) << group;
        EXPECT_NE(run.err.indexOf(group), -1) << run.err.toStdString();
    }
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::vector<std::string>{"details.json", "folder", "japanese.json", "outside.json",
                                        "refused.json"}));
}

// A file size limit (ulimit -f) ends a process that writes beyond it unless it ignores
// SIGXFSZ; the export takes it as a write error instead, with the window's message.
TEST_F(HeadlessExport, AFileSizeLimitIsAWriteErrorThatLeavesNoFile) {
    for (const char* option : {"--user-list", "--matrix"}) {
        SCOPED_TRACE(option);
        QProcess program;
        program.setProcessEnvironment(NoDisplay());
        program.setWorkingDirectory(dir.path());
        program.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL); // as a shell starts it
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        program.start(UGL_PROGRAM, {"--demo", option, "out.file"});
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 5);
        EXPECT_EQ(program.readAllStandardError(),
                  QByteArray("Cannot write file \"out.file\". File too large\n"));
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});
    }
}

// Reads everything the child writes to the terminal until it ends.
QByteArray RunOnTerminal(const QStringList& args, const QString& folder, int* status) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "<no terminal>";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder);
    program.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    program.start(UGL_PROGRAM, args);
    ::close(slave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QByteArray seen;
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, n);
    };
    while (!program.waitForFinished(20))
        drain();
    drain();
    ::close(master);
    *status = program.exitCode();
    return seen;
}

TEST_F(HeadlessExport, ShowsWhichListItReadsOnOneTerminalLine) {
    int status = -1;
    const QByteArray seen = RunOnTerminal(
        {Describe(JapaneseDomain()), "--user-list", Path("u.txt"), "--matrix", Path("m.csv")},
        dir.path(), &status);
    EXPECT_EQ(status, 0);
    // Each list's last count is always shown; the terminal turns the final line feed into CR LF.
    for (const char* line : {"\rreading users 31/31", "\rreading global groups 251/251",
                             "\rreading local groups 47/47", "\rreading member lists 298/298"})
        EXPECT_NE(seen.indexOf(line), -1) << line << " in " << seen.toStdString();
    EXPECT_TRUE(seen.endsWith("\n")) << seen.toStdString();
    EXPECT_EQ(seen.count('\n'), 1) << seen.toStdString();

    // An error begins a line of its own.
    const QByteArray failed =
        RunOnTerminal({"--demo", "--matrix", Path("missing/m.csv")}, dir.path(), &status);
    EXPECT_EQ(status, 5);
    EXPECT_NE(failed.indexOf("reading member lists"), -1) << failed.toStdString();
    EXPECT_NE(failed.indexOf("\nCannot create file"), -1) << failed.toStdString();
}

} // namespace
