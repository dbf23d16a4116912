#pragma once
// Every user-interface event handler runs through RunEventHandler: an exception that leaves
// the handler goes to the program's default error handler (installed by the application
// object) and never unwinds through the toolkit's own frames, which do not expect it. Its
// message is followed by a line for each notice reported during the action (which server
// failed, which bound it reached), in the system code page.

#include <QObject>

#include <functional>
#include <string>

using DefaultErrorHandler = std::function<void(const std::string& message)>;

// Returns the previous handler. Without one, exceptions pass on to the caller.
DefaultErrorHandler SetDefaultErrorHandler(DefaultErrorHandler handler);
void RunEventHandler(const std::function<void()>& handler);

// Called as each outermost event handler starts, that is at each action of the user (the
// program begins a new snapshot of the accounts there). Returns the previous one.
std::function<void()> SetActionStartHandler(std::function<void()> handler);

// Connects a signal to an event handler of Receiver through RunEventHandler; the handler
// takes the first of the signal's arguments, or none.
template <typename Sender, typename Signal, typename Receiver, typename... Args>
QMetaObject::Connection ConnectEvent(Sender* sender, Signal signal, Receiver* receiver,
                                     void (Receiver::*handler)(Args...)) {
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        RunEventHandler([&] { (receiver->*handler)(args...); });
    });
}
