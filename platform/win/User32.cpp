/*
 * Keeps one process-wide message-box handler in a function-local static; MessageBoxA logs every
 * call, turns null texts into empty strings and asks the handler, answering IDOK when none is
 * installed.
 */
#include "platform/win/User32.h"

#include "platform/win/HostAccess.h"

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "";
    win::H().logCall("MessageBoxA", {text, caption, std::to_string(uType)});
    return Handler() ? Handler()(text, caption, uType) : IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::swap(Handler(), handler);
    return handler;
}
