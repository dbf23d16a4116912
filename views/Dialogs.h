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

// A view's save-file dialog: no file-type filter, no overwrite question; the name chosen last
// becomes the next proposal.
struct TSaveDialog {
    QString DefaultExt;  // without the dot
    QString FileName;

    // False when the user cancels; FileName then stays as it was.
    bool Execute(QWidget* parent);
};
