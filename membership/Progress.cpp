/*
 * Keeps one process-wide handler, which SetHandler replaces. Report calls it only while it is
 * non-empty.
 */
#include "membership/Progress.h"

#include <utility>

namespace {

Progress::Handler& CurrentHandler() {
    static Progress::Handler handler;
    return handler;
}

} // namespace

namespace Progress {

void SetHandler(Handler fn) {
    CurrentHandler() = std::move(fn);
}

void Report(TProgressList List, int Done, int Total) {
    const Handler& handler = CurrentHandler();
    if (handler)
        handler(List, Done, Total);
}

} // namespace Progress
