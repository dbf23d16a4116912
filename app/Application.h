#pragma once
// The application object: every exception that leaves an event handler ends up in one
// default error handler, which shows the message and lets the program go on.

#include <QApplication>
#include <QTranslator>

#include <functional>
#include <string>

class TApplication : public QApplication {
  public:
    using ErrorHandler = std::function<void(const std::string& message)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception's message (narrow text in the system code page).
    void HandleException(const std::string& message);
    // Tests answer here instead of a message box.
    void SetErrorHandler(ErrorHandler handler) { handler_ = std::move(handler); }

    // Asks the message loop to end as its first message (see Terminate in the main window);
    // the program then ends with the given exit status.
    void Terminate(int status = 0);
    bool Terminated() const { return terminated_; }
    int TerminateStatus() const { return terminateStatus_; }
    // Tests start several main windows in one process; each starts from a loop that may run.
    void ResetTerminated() { terminated_ = false; }

    static TApplication* Instance();

    // Whether Qt's own Japanese texts (standard dialogs and buttons) were found and loaded.
    bool QtTranslationLoaded() const { return qtTranslationLoaded_; }

  private:
    ErrorHandler handler_;
    QTranslator qtTranslator_;
    bool qtTranslationLoaded_ = false;
    bool terminated_ = false;
    int terminateStatus_ = 0;
};
