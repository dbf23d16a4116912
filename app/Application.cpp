#include "app/Application.h"

#include "platform/rtl/SysUtils.h"
#include "views/AnsiText.h"
#include "views/Dialogs.h"
#include "views/EventHandler.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program speaks Japanese whatever the desktop's language, so Qt's own dialogs and
    // buttons must too, and their dates, sizes and file types follow.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    qtTranslationLoaded_ =
        qtTranslator_.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtTranslationLoaded_)
        installTranslator(&qtTranslator_);
    SetDefaultErrorHandler([this](const std::string& message) { HandleException(message); });
}

TApplication::~TApplication() {
    SetDefaultErrorHandler(nullptr);
}

TApplication* TApplication::Instance() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

// Handlers connected through ConnectEvent never get here with an exception; this catches
// what other event code may still raise.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        HandleException(e.Message);
    } catch (const std::exception& e) {
        HandleException(e.what());
    } catch (...) {
        HandleException("Unknown exception");
    }
    return true;
}

void TApplication::HandleException(const std::string& message) {
    if (handler_) {
        handler_(message);
        return;
    }
    const QString text = AnsiToQString(message);
    std::fputs(text.toUtf8().append('\n').constData(), stderr);
    std::fflush(stderr);
    if (!Dialogs::DialogsUnseen())
        QMessageBox::critical(activeWindow(), applicationName(), text);
}

void TApplication::Terminate(int status) {
    terminated_ = true;
    terminateStatus_ = status;
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}
