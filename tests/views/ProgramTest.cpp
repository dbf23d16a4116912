// The program run as a user or a scheduled job runs it: what it prints and the status it ends
// with.

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

Outcome RunProgram(const QStringList& args) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    program.setProcessEnvironment(env);
    program.start(UGL_PROGRAM, args);
    EXPECT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

TEST(Program, PrintsItsVersionWithoutADisplay) {
    const Outcome run = RunProgram({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("UserGroupList " UGL_VERSION)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith('\n'));
    // Built from a git checkout, it names the commit.
    if (QFileInfo::exists(QStringLiteral(UGL_SOURCE_DIR "/.git"))) {
        EXPECT_TRUE(run.out.contains(QStringLiteral(" (commit "))) << run.out.toStdString();
    }
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

} // namespace
