#pragma once
// Seams for the modal dialogs, so that tests can answer them. The program's defaults show
// the real Qt dialogs.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

struct SaveDialogRequest {
    QString defaultExtension; // without the dot, e.g. "csv"
    QString fileName;         // proposed path: folder and name
};

namespace Dialogs {

// Returns the chosen file name, or nothing when the user cancels.
using SaveFileFn = std::function<std::optional<QString>(QWidget* parent, const SaveDialogRequest&)>;
// The detail is empty for a message without one.
using MessageFn = std::function<void(QWidget* parent, const QString& text, const QString& detail)>;

std::optional<QString> AskSaveFileName(QWidget* parent, const SaveDialogRequest& request);
// The real save dialog as AskSaveFileName shows it, not yet shown.
std::unique_ptr<QFileDialog> MakeSaveFileDialog(QWidget* parent, const SaveDialogRequest& request);
// Where a save dialog proposes a file the first time: the user's documents folder, or the
// home folder when there is none.
QString DefaultSaveFolder();
// Every message also goes to standard error, with the same text and its detail on the lines
// after it, so that a terminal or a log sees it. Where the display cannot be seen (the
// environment sets UGL_NO_DIALOGS, as scripts/run.sh does on a virtual display) it goes there
// only, so that nothing waits for a button nobody can press.
void ShowMessage(QWidget* parent, const QString& text, const QString& detail = {});
bool DialogsUnseen();
// The message box as ShowMessage shows it, not yet shown.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            const QString& detail);

void SetSaveFileHandler(SaveFileFn fn); // empty: the real dialog
void SetMessageHandler(MessageFn fn);   // empty: the real message box

} // namespace Dialogs

// A view's save-file dialog: no file-type filter, no overwrite question. A bare FileName is
// proposed in the default save folder; the path chosen last (folder and name) becomes the
// next proposal.
struct TSaveDialog {
    QString DefaultExt; // without the dot
    QString FileName;

    // The path the dialog proposes next.
    QString ProposedPath() const;

    // False when the user cancels; FileName then stays as it was.
    bool Execute(QWidget* parent);
};
