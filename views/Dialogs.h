#pragma once
// Seams for the modal dialogs, so that tests can answer them. The program's defaults show
// the real Qt dialogs.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct SaveDialogRequest {
    QString defaultExtension;  // without the dot, e.g. "csv"
    QString fileName;          // proposed name
};

namespace Dialogs {

// Returns the chosen file name, or nothing when the user cancels.
using SaveFileFn = std::function<std::optional<QString>(QWidget* parent, const SaveDialogRequest&)>;
using MessageFn = std::function<void(QWidget* parent, const QString& text)>;

std::optional<QString> AskSaveFileName(QWidget* parent, const SaveDialogRequest& request);
void ShowMessage(QWidget* parent, const QString& text);

void SetSaveFileHandler(SaveFileFn fn);  // empty: the real dialog
void SetMessageHandler(MessageFn fn);    // empty: the real message box

}  // namespace Dialogs
