#include "views/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTreeView>

namespace {
Dialogs::SaveFileFn saveFileHandler;
Dialogs::MessageFn messageHandler;
}  // namespace

namespace Dialogs {

std::unique_ptr<QFileDialog> MakeSaveFileDialog(QWidget* parent, const SaveDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.defaultExtension);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // Wide enough for the name, size, type and date of a file to show whole.
    dialog->resize(760, 460);
    if (auto* files = dialog->findChild<QTreeView*>()) {
        files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    const QFileInfo proposed(request.fileName);
    dialog->setDirectory(proposed.absolutePath());
    dialog->selectFile(proposed.fileName());
    return dialog;
}

std::optional<QString> AskSaveFileName(QWidget* parent, const SaveDialogRequest& request) {
    if (saveFileHandler) return saveFileHandler(parent, request);
    const std::unique_ptr<QFileDialog> dialog = MakeSaveFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

QString DefaultSaveFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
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

QString TSaveDialog::ProposedPath() const {
    // A name without a folder would land in whatever folder the program was started from.
    if (QFileInfo(FileName).isAbsolute())
        return FileName;
    return QDir(Dialogs::DefaultSaveFolder()).filePath(FileName);
}

bool TSaveDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen =
        Dialogs::AskSaveFileName(parent, {DefaultExt, ProposedPath()});
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}
