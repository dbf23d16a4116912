// The real program on a host description, with one press of "ユーザ情報取得" made for it:
// the same set-up as the program's entry, the real main window on the offscreen platform,
// and a click delivered through the application's event loop once the window is up. Prints
// the wall and CPU time of loading the description (parsing it and building the stores), of
// the fetch, and of both, the rows the fetch produced and the process's peak resident memory
// (getrusage). Usage: bench_program HOST.json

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

#include <sys/resource.h>

namespace {

// User and system time of the whole process so far, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST.json\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto loadStart = std::chrono::steady_clock::now();
    const double loadCpuStart = CpuSeconds();
    host::Host::install(host::LoadHostDescription(argv[1]));
    const std::chrono::duration<double> load = std::chrono::steady_clock::now() - loadStart;
    const double loadCpu = CpuSeconds() - loadCpuStart;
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
        double fetchCpu = 0;
        QTimer::singleShot(0, &form, [&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = CpuSeconds();
            form.UserListButton->click();
            fetch = std::chrono::steady_clock::now() - start;
            fetchCpu = CpuSeconds() - cpuStart;
            app.quit();
        });
        app.exec();
        const int users = form.FUserListFrame ? form.FUserListFrame->TreeList->RowCount() : -1;
        const int groups = form.FGroupListFrame ? form.FGroupListFrame->TreeList->RowCount() : -1;
        const int members = form.FGroupListFrame ? form.FGroupListFrame->UserList->RowCount() : -1;
        std::printf("host load: %.3f s (CPU %.3f s)\nfetch: %.3f s (CPU %.3f s)\n"
                    "load and fetch: %.3f s (CPU %.3f s)\npeak resident: %ld KiB\n"
                    "user rows: %d\ngroup rows: %d\nmember rows of the first group: %d\n"
                    "calls recorded: %zu\n",
                    load.count(), loadCpu, fetch.count(), fetchCpu, load.count() + fetch.count(),
                    loadCpu + fetchCpu, PeakResidentKiB(), users, groups, members,
                    host::Host::current().calls().size());
        if (!error.empty()) {
            std::printf("error: %s\n", error.c_str());
            status = 1;
        }
    }
    ReleaseSystemEntryPoints();
    return status;
}
