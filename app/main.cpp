// The program entry: reads the command line, installs the host (this computer, the built-in
// demo or a host description), binds the system entry points, then runs the main window or,
// when files to write are named, the export without a window.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FailureCause.h"
#include "app/HeadlessExport.h"
#include "app/MainFormUnit.h"
#include "app/TerminalText.h"
#include "app/Version.h"
#include "platform/host/DemoHost.h"
#include "platform/host/HostDescription.h"
#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/ThisMachine.h"
#include "platform/rtl/Notices.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/SystemApi.h"
#include "views/Dialogs.h"
#include "views/EventHandler.h"

#include <QString>
#include <QtGlobal>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::unique_ptr<host::Host> MakeHost(const CommandLine& line) {
    switch (line.source) {
    case HostSource::Demo:
        return host::MakeDemoHost();
    case HostSource::Description:
        return host::LoadHostDescription(line.descriptionPath);
    case HostSource::ThisMachine:
        break;
    }
    return host::machine::MakeThisMachineHost();
}

// Whether a window can be opened: a display, or a platform plugin chosen that needs none.
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    // Under a file size limit (ulimit -f) a write beyond it then fails with EFBIG instead of
    // ending the process: the export reports it as any other write error and removes its
    // temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    LoadTerminalLanguage();
    CommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const CommandLineError& e) {
        SayOnTerminal(stderr,
                      QStringLiteral("UserGroupList: ") + QString::fromStdString(e.message));
        SayOnTerminal(stderr, Tr(QT_TRANSLATE_NOOP("Terminal", "Try \"UserGroupList --help\".")));
        return kExitBadOptions;
    }
    if (line.help) {
        std::fputs(UsageText("UserGroupList").c_str(), stdout);
        return kExitOk;
    }
    if (line.version) {
        std::printf("UserGroupList %s\n", ProgramVersion());
        return kExitOk;
    }
    // This computer's code page follows the locale; an export needs no display.
    const bool localeInstalled = std::setlocale(LC_ALL, "") != nullptr;
    if (line.Headless()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Standard error carries the export's own messages only, not the toolkit's notes.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
    } else if (!HasDisplay()) {
        SayOnTerminal(
            stderr, Tr(QT_TRANSLATE_NOOP(
                        "Terminal", "UserGroupList: no display to open the window on (DISPLAY and "
                                    "WAYLAND_DISPLAY are not set); --user-list and --matrix write "
                                    "the lists without one.")));
        return kExitFailed;
    }

    TApplication app(argc, argv);
    // What a store learnt but did not fail on reaches standard error once; the window also
    // shows it in the status line of the list it concerns.
    Notices::SetHandler([](const std::string& text) {
        std::fprintf(stderr, "%s\n", QString::fromUtf8(text).toLocal8Bit().constData());
    });
    // Says why the host cannot be set up: on standard error, and in a dialog for the window.
    const auto refuse = [&](const QString& text, const QString& detail, int status) {
        if (line.Headless())
            SayOnTerminal(stderr, detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
        else
            Dialogs::ShowMessage(nullptr, text, detail);
        return status;
    };
    try {
        host::Host::install(MakeHost(line));
    } catch (const host::machine::DiscoveryError& e) {
        using Kind = host::machine::DiscoveryError::Kind;
        const QString detail = Tr(e.phrase());
        if (e.kind() == Kind::UnsupportedCharset && !localeInstalled)
            return refuse(LocaleNotInstalledText(AskedLocale()), {}, kExitFailed);
        if (e.kind() == Kind::NoController || e.kind() == Kind::ResolverFailed)
            return refuse(DirectoryCause(e.status()).value_or(*DirectoryCause(1722)), detail,
                          kExitDirectory);
        return refuse(QStringLiteral("UserGroupList: ") + detail, {}, kExitFailed);
    } catch (const std::exception& e) {
        return refuse(QStringLiteral("UserGroupList: ") + QString::fromLocal8Bit(e.what()), {},
                      kExitFailed);
    }
    SetLeadByteCodePage(host::Host::current().machine.ansiCodePage);

    // Each action of the user reads the accounts anew, once; the export without a window is
    // one action, the process's first snapshot.
    SetActionStartHandler([] { host::BeginSnapshot(); });
    BindSystemEntryPoints();
    const int status = line.Headless() ? RunHeadlessExport(line, stderr, isatty(STDERR_FILENO) == 1)
                                       : RunMainForm(app);
    ReleaseSystemEntryPoints();
    return status;
}
