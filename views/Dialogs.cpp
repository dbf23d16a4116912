#include "views/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
Dialogs::SaveFileFn saveFileHandler;
Dialogs::MessageFn messageHandler;
}  // namespace

namespace Dialogs {

std::optional<QString> AskSaveFileName(QWidget* parent, const SaveDialogRequest& request) {
    if (saveFileHandler) return saveFileHandler(parent, request);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultExtension);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void ShowMessage(QWidget* parent, const QString& text) {
    if (messageHandler) {
        messageHandler(parent, text);
        return;
    }
    QMessageBox::information(parent, QStringLiteral("User Group 一覧表"), text, QMessageBox::Ok);
}

void SetSaveFileHandler(SaveFileFn fn) { saveFileHandler = std::move(fn); }
void SetMessageHandler(MessageFn fn) { messageHandler = std::move(fn); }

}  // namespace Dialogs

bool TSaveDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen = Dialogs::AskSaveFileName(parent, {DefaultExt, FileName});
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}
