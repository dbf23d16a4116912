#pragma once
// Runs the built program (UGL_PROGRAM, defined by the test target) as a child process the way a
// terminal would: no display, English unless told otherwise.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program in `folder` without a display and in English unless `env` says otherwise
// (an empty value removes the variable).
inline Outcome RunProgram(const QStringList& args, const std::map<QString, QString>& env = {},
                          const QString& folder = QDir::tempPath()) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL",
                             "LC_MESSAGES", "LANGUAGE", "UGL_NO_DIALOGS"})
        environment.remove(name);
    environment.insert("LANG", "C.UTF-8");
    for (const auto& [name, value] : env) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(UGL_PROGRAM, args);
    // Generous: a directory the program must give up on takes its own timeouts first.
    EXPECT_TRUE(program.waitForFinished(120000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}
