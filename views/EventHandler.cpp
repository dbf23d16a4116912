#include "views/EventHandler.h"

#include "platform/rtl/SysUtils.h"

#include <exception>
#include <utility>

namespace {

DefaultErrorHandler& Installed() {
    static DefaultErrorHandler handler;
    return handler;
}

} // namespace

DefaultErrorHandler SetDefaultErrorHandler(DefaultErrorHandler handler) {
    std::swap(Installed(), handler);
    return handler;
}

void RunEventHandler(const std::function<void()>& handler) {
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
