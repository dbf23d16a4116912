#include "views/EventHandler.h"

#include "platform/rtl/SysUtils.h"

#include <exception>
#include <utility>

namespace {

DefaultErrorHandler& Installed() {
    static DefaultErrorHandler handler;
    return handler;
}

std::function<void()>& ActionStart() {
    static std::function<void()> handler;
    return handler;
}

// Handlers run inside handlers (a fill that selects a row): only the outermost is an action.
int depth = 0;

struct Nesting {
    Nesting() { ++depth; }
    ~Nesting() { --depth; }
};

} // namespace

std::function<void()> SetActionStartHandler(std::function<void()> handler) {
    std::swap(ActionStart(), handler);
    return handler;
}

DefaultErrorHandler SetDefaultErrorHandler(DefaultErrorHandler handler) {
    std::swap(Installed(), handler);
    return handler;
}

void RunEventHandler(const std::function<void()>& handler) {
    Nesting nesting;
    if (depth == 1 && ActionStart())
        ActionStart()();
    if (!Installed()) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const Exception& e) {
        Installed()(e.Message);
    } catch (const std::exception& e) {
        Installed()(e.what());
    } catch (...) {
        Installed()("Unknown exception");
    }
}
