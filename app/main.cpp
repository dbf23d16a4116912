// The program entry: installs the simulated host (the built-in demo, or the host
// description given as the one argument), binds the system entry points, then runs the
// main window.

#include "app/Application.h"
#include "app/MainFormUnit.h"
#include "platform/host/DemoHost.h"
#include "platform/host/HostDescription.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/SystemApi.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [host-description.json]\n", argv[0]);
        return 2;
    }
    try {
        host::Host::install(argc == 2 ? host::LoadHostDescription(argv[1]) : host::MakeDemoHost());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "UserGroupList: %s\n", e.what());
        return 1;
    }

    SetLeadByteCodePage(host::Host::current().machine.ansiCodePage);

    BindSystemEntryPoints();
    int status = 0;
    {
        TApplication app(argc, argv);
        status = RunMainForm(app);
    }
    ReleaseSystemEntryPoints();
    return status;
}
