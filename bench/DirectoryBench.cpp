// A whole fill against a real domain controller compared with the plainest way to read the
// same users: ldapsearch listing every normal user with the same attributes in one search
// without paging, from the same server with the same Kerberos ticket. The fill is one press
// of "ユーザ情報取得" in the real main window (users with their records and SIDs, the groups,
// the first group's details). Run inside the controller's namespace by
// scripts/bench-directory.sh; prints each round and the ratio of the medians.
// Usage: bench_directory [--rounds N] (three rounds unless told).

#include "app/Application.h"
#include "app/MainFormUnit.h"
#include "platform/host/HostDescription.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/SystemApi.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The attributes a user row and its record need, as the store asks for them.
const char* kAttributes =
    "sAMAccountName displayName description comment homeDirectory homeDrive scriptPath profilePath "
    "userWorkstations userAccountControl pwdLastSet lastLogon lastLogoff accountExpires badPwdCount "
    "logonCount countryCode codePage objectSid primaryGroupID logonHours adminCount";

}  // namespace

int main(int argc, char** argv)
{
    const std::string uri = Variable("UGL_DC_URI"), base = Variable("UGL_DC_BASE_DN");
    if (uri.empty() || base.empty()) {
        std::fprintf(stderr, "run through scripts/bench-directory.sh (UGL_DC_URI is not set)\n");
        return 2;
    }
    int rounds = 3;
    if (argc == 3 && std::string(argv[1]) == "--rounds") rounds = std::max(1, std::atoi(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string description = R"({"machine": {"computerName": "WS01", "domainName": "EXAMPLE",
        "dcName": "DC1"}, "servers": [{"name": "DC1", "directory": {"uri": ")" + uri + R"("}},
        {"name": "WS01", "domainSid": "S-1-5-21-7-8-9"}]})";
    const std::string search = "ldapsearch -N -Q -Y GSSAPI -o ldif-wrap=no -H '" + uri + "' -b '" + base +
                               "' '(sAMAccountType=805306368)' " + kAttributes + " > /dev/null";

    TApplication app(argc, argv);
    std::string error;
    app.SetErrorHandler([&](const std::string& message) { error = message; });
    std::vector<double> plain, fills;
    int users = 0, groups = 0, members = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (std::system(search.c_str()) != 0) {
            std::fprintf(stderr, "ldapsearch failed\n");
            return 1;
        }
        plain.push_back(Seconds(start));

        host::Host::install(host::ParseHostDescription(description, "bench"));
        SetLeadByteCodePage(host::Host::current().machine.ansiCodePage);
        BindSystemEntryPoints();
        {
            TForm1 form;
            form.FormCreate();
            start = Clock::now();
            form.UserListButton->click();
            fills.push_back(Seconds(start));
            users = form.FUserListFrame->TreeList->RowCount();
            groups = form.FGroupListFrame->TreeList->RowCount();
            members = form.FGroupListFrame->UserList->RowCount();
        }
        ReleaseSystemEntryPoints();
        if (!error.empty()) {
            std::fprintf(stderr, "the fill failed: %s\n", error.c_str());
            return 1;
        }
        std::printf("round %d: ldapsearch %.2f s, fill %.2f s (%d user rows, %d group rows, %d members)\n",
                    round + 1, plain.back(), fills.back(), users, groups, members);
    }
    std::printf("median: ldapsearch %.2f s, fill %.2f s, ratio %.2f\n", Median(plain), Median(fills),
                Median(fills) / Median(plain));
    return 0;
}
