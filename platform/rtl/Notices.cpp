/*
 * Keeps one process-wide state: the handler, the set of texts already handed to it and the list of
 * live collectors. Report gives each text to every collector, then to the handler only when the
 * set sees it for the first time. Collectors add themselves on construction and remove themselves
 * on destruction.
 */
#include "platform/rtl/Notices.h"

#include <algorithm>
#include <set>

namespace {

struct State {
    Notices::Handler handler;
    std::set<std::string> said;
    std::vector<TNoticeCollector*> collectors;
};

State& Current() {
    static State state;
    return state;
}

} // namespace

namespace Notices {

Handler SetHandler(Handler fn) {
    Handler previous = std::move(Current().handler);
    Current().handler = std::move(fn);
    return previous;
}

void Report(const std::string& Text) {
    State& state = Current();
    for (TNoticeCollector* collector : state.collectors)
        collector->Add(Text);
    // A repeated text fails the insert, so it stays unsaid even after SetHandler installs a new
    // handler.
    if (state.said.insert(Text).second && state.handler)
        state.handler(Text);
}

} // namespace Notices

TNoticeCollector::TNoticeCollector() {
    Current().collectors.push_back(this);
}

TNoticeCollector::~TNoticeCollector() {
    auto& collectors = Current().collectors;
    collectors.erase(std::remove(collectors.begin(), collectors.end(), this), collectors.end());
}

void TNoticeCollector::Add(const std::string& Text) {
    if (std::find(texts_.begin(), texts_.end(), Text) == texts_.end())
        texts_.push_back(Text);
}
