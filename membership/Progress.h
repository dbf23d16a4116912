#pragma once
// How far the long reads of the views have got, for whoever wants to show it (the export
// without a window shows it on a terminal). Without a handler a report costs one test.

#include <functional>

enum class TProgressList { Users, GlobalGroups, LocalGroups, MatrixMembers };

namespace Progress {

// Done of Total items of List have been read.
using Handler = std::function<void(TProgressList List, int Done, int Total)>;

void SetHandler(Handler fn); // empty: nothing is reported
void Report(TProgressList List, int Done, int Total);

} // namespace Progress
