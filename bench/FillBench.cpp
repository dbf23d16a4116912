// The views' fills on generated hosts, each beside the floor of one enumeration of the same
// names through the account manager.

#include "BenchHosts.h"
#include "BenchSupport.h"
#include "accounts/UserMan.h"
#include "sysapi/SystemApi.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

namespace {

// Installs a generated host and binds the system entry points to it for one benchmark.
class BoundHost {
  public:
    // Installs the generated host before binding the system entry points; the destructor undoes
    // both in reverse order, releasing the entry points before uninstalling the host.
    explicit BoundHost(const LargeHostShape& shape)
    {
        host::Host::install(MakeLargeHost(shape));
        BindSystemEntryPoints();
    }
    ~BoundHost()
    {
        ReleaseSystemEntryPoints();
        host::Host::install(nullptr);
    }
};

// A shape with n as its first field and 10 as its second, which the group benchmarks below vary as
// their group count.
LargeHostShape Users(int n) { return LargeHostShape{n, 10, 2, 20, true}; }

void BM_UserViewFill(benchmark::State& state)
{
    BoundHost bound(Users(static_cast<int>(state.range(0))));
    TUserListFrame view;
    // Every iteration refills the same view, so the "rows" counter read after the loop holds the
    // row count of the last fill.
    for (auto _ : state) {
        view.FillUserList("BIG", "", "");
    }
    state.counters["rows"] = view.TreeList->RowCount();
    ReportPeakMemory(state);
}
BENCHMARK(BM_UserViewFill)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The floor: one enumeration of the same accounts.
void BM_UserEnumerationBaseline(benchmark::State& state)
{
    BoundHost bound(Users(static_cast<int>(state.range(0))));
    TNTUserMan man(nullptr);
    // "\\\\BIGDC" in source is the two-backslash server name \\BIGDC, naming the controller whose
    // accounts the view's "BIG" fill lists.
    man.SetMachineName("\\\\BIGDC");
    for (auto _ : state) {
        // DoNotOptimize keeps the count, so the enumeration is not dropped as unused work.
        benchmark::DoNotOptimize(man.Users()->Count());
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_UserEnumerationBaseline)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_GroupViewFill(benchmark::State& state)
{
    // 1000 users with the argument as the second field, so 2000 in the registration below.
    BoundHost bound(LargeHostShape{1000, static_cast<int>(state.range(0)), 20, 20, false});
    TGroupListFrame view;
    for (auto _ : state) {
        view.FillGroupList("BIG", "", "", nullptr);
    }
    state.counters["rows"] = view.TreeList->RowCount();
    ReportPeakMemory(state);
}
// Iterations(1) runs exactly one fill instead of letting the library choose the count.
BENCHMARK(BM_GroupViewFill)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GroupEnumerationBaseline(benchmark::State& state)
{
    BoundHost bound(LargeHostShape{1000, static_cast<int>(state.range(0)), 20, 20, false});
    TNTUserMan man(nullptr);
    man.SetMachineName("\\\\BIGDC");
    for (auto _ : state) {
        benchmark::DoNotOptimize(man.GlobalGroups()->Count() + man.LocalGroups()->Count());
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_GroupEnumerationBaseline)->Arg(2000)->Unit(benchmark::kMillisecond);

// Details of "Everyone Group", which holds every one of the users.
void BM_GroupDetails(benchmark::State& state)
{
    BoundHost bound(Users(static_cast<int>(state.range(0))));
    TGroupListFrame view;
    // One fill outside the timed loop; only the focus change is measured.
    view.FillGroupList("BIG", "", "", nullptr);
    QTreeWidgetItem* big = nullptr;
    // If several rows match, the last wins; if none does, big stays null and the loop passes null.
    for (int i = 0; i < view.TreeList->RowCount(); ++i) {
        if (TTreeList::CellText(view.TreeList->Row(i), TGroupListFrame::TreeListGroupID) == "Everyone Group")
            big = view.TreeList->Row(i);
    }
    for (auto _ : state) {
        view.TreeListFocusedNodeChanged(big, nullptr);
    }
    state.counters["members"] = view.UserList->RowCount();
    ReportPeakMemory(state);
}
BENCHMARK(BM_GroupDetails)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_GroupMembersBaseline(benchmark::State& state)
{
    BoundHost bound(Users(static_cast<int>(state.range(0))));
    TNTUserMan man(nullptr);
    man.SetMachineName("\\\\BIGDC");
    // The group is named once before the loop, so each iteration only enumerates its members.
    man.SetGlobalGroupName("Everyone Group");
    for (auto _ : state) {
        benchmark::DoNotOptimize(man.GlobalGroupMembers()->Count());
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_GroupMembersBaseline)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
