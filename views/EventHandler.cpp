#include "views/EventHandler.h"

#include "platform/rtl/Notices.h"
#include "platform/rtl/SysUtils.h"
#include "views/AnsiText.h"

#include <QString>

#include <exception>
#include <optional>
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

// What the stores learnt during the action (the outermost handler): a failure's code alone
// does not say which server failed or which bound it reached, so the message shown carries
// these lines too.
TNoticeCollector* actionNotices = nullptr;

class ActionNotices {
  public:
    ActionNotices() {
        if (depth == 1) {
            collector_.emplace();
            actionNotices = &*collector_;
        }
    }
    ~ActionNotices() {
        if (collector_)
            actionNotices = nullptr;
    }
    ActionNotices(const ActionNotices&) = delete;
    ActionNotices& operator=(const ActionNotices&) = delete;

  private:
    std::optional<TNoticeCollector> collector_;
};

std::string WithNotices(std::string message) {
    if (actionNotices == nullptr)
        return message;
    for (const std::string& text : actionNotices->Texts())
        message += '\n' + QStringToAnsi(QString::fromUtf8(text));
    return message;
}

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
    ActionNotices notices;
    if (depth == 1 && ActionStart())
        ActionStart()();
    if (!Installed()) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const Exception& e) {
        Installed()(WithNotices(e.Message));
    } catch (const std::exception& e) {
        Installed()(WithNotices(e.what()));
    } catch (...) {
        Installed()(WithNotices("Unknown exception"));
    }
}
