// The real program on a host description, with one press of "ユーザ情報取得" made for it:
// the same set-up as the program's entry, the real main window on the offscreen platform,
// and a click delivered through the application's event loop once the window is up. Prints
// the time of the fetch and the rows it produced; run it under /usr/bin/time -v for the
// peak memory of the whole process. Usage: bench_program HOST.json

#include "app/Application.h"
#include "app/MainFormUnit.h"
#include "platform/host/HostDescription.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/SystemApi.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST.json\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto loadStart = std::chrono::steady_clock::now();
    host::Host::install(host::LoadHostDescription(argv[1]));
    const std::chrono::duration<double> load = std::chrono::steady_clock::now() - loadStart;
    SetLeadByteCodePage(host::Host::current().machine.ansiCodePage);
    BindSystemEntryPoints();
    int status = 0;
    {
        TApplication app(argc, argv);
        std::string error;
        app.SetErrorHandler([&](const std::string& message) { error = message; });
        TForm1 form;
        form.FormCreate();
        if (app.Terminated()) {
            std::fprintf(stderr, "start-up ended the program\n");
            return 1;
        }
        form.show();
        std::chrono::duration<double> fetch{};
        QTimer::singleShot(0, &form, [&] {
            const auto start = std::chrono::steady_clock::now();
            form.UserListButton->click();
            fetch = std::chrono::steady_clock::now() - start;
            app.quit();
        });
        app.exec();
        const int users = form.FUserListFrame ? form.FUserListFrame->TreeList->RowCount() : -1;
        const int groups = form.FGroupListFrame ? form.FGroupListFrame->TreeList->RowCount() : -1;
        const int members = form.FGroupListFrame ? form.FGroupListFrame->UserList->RowCount() : -1;
        std::printf("host load: %.3f s\nfetch: %.3f s\nuser rows: %d\ngroup rows: %d\n"
                    "member rows of the first group: %d\ncalls recorded: %zu\n",
                    load.count(), fetch.count(), users, groups, members, host::Host::current().calls().size());
        if (!error.empty()) {
            std::printf("error: %s\n", error.c_str());
            status = 1;
        }
    }
    ReleaseSystemEntryPoints();
    return status;
}
