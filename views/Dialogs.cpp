/*
 * Puts the program's modal dialogs behind two replaceable handlers held in this file's anonymous
 * namespace. AskSaveFileName and ShowMessage call an installed handler when there is one.
 * Otherwise they build the real dialog through MakeSaveFileDialog or MakeMessageBox. The real save
 * dialog is Qt's widget dialog, with a proxy model that shows file sizes and dates in Japanese.
 * ShowMessage writes every message to standard error first, then may skip the box when
 * UGL_NO_DIALOGS is set. TSaveDialog builds a request from its extension and proposed path, and
 * keeps the chosen path for its next call.
 */
#include "views/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

namespace {
// Empty until SetSaveFileHandler installs one; while it is empty, AskSaveFileName shows the real
// dialog, and messageHandler works the same way for ShowMessage.
Dialogs::SaveFileFn saveFileHandler;
Dialogs::MessageFn messageHandler;

// The file list's sizes and dates in the program's Japanese, whatever the desktop's locale:
// the file system model formats them with the system locale.
class JapaneseFileDetails : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // In a QFileSystemModel, columns 1 and 3 are size and date modified. Other columns, other
    // roles and a folder's size fall through to the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            // A source model of another type leaves the value to the base class.
            if (const auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QFileInfo info = files->fileInfo(mapToSource(index));
                const QLocale japanese(QLocale::Japanese, QLocale::Japan);
                if (index.column() == 3)
                    return japanese.toString(info.lastModified(), QLocale::ShortFormat);
                if (info.isFile())
                    return japanese.formattedDataSize(info.size());
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};
} // namespace

namespace Dialogs {

// The widget dialog is used here instead of the platform's own, because only it accepts a proxy
// model and has a tree view that findChild can reach.
std::unique_ptr<QFileDialog> MakeSaveFileDialog(QWidget* parent, const SaveDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setProxyModel(new JapaneseFileDetails(dialog.get()));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.defaultExtension);
    // No overwrite question is asked: an existing file that the user chooses is returned like any
    // other.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // Wide enough for the name, size, type and date of a file to show whole.
    dialog->resize(760, 460);
    // The first tree view is the detail list. Every column fits its content, and the name column
    // takes the remaining width.
    if (auto* files = dialog->findChild<QTreeView*>()) {
        files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // The proposed path is split: its folder opens and its name is preselected. A relative path
    // resolves against the current directory.
    const QFileInfo proposed(request.fileName);
    dialog->setDirectory(proposed.absolutePath());
    dialog->selectFile(proposed.fileName());
    return dialog;
}

std::optional<QString> AskSaveFileName(QWidget* parent, const SaveDialogRequest& request) {
    if (saveFileHandler)
        return saveFileHandler(parent, request);
    const std::unique_ptr<QFileDialog> dialog = MakeSaveFileDialog(parent, request);
    // Cancel, or an accept with no file selected, yields nothing; otherwise the result is the
    // first selected path.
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

bool DialogsUnseen() {
    // A variable that is set to the empty string counts as unset.
    const char* unseen = std::getenv("UGL_NO_DIALOGS");
    return unseen != nullptr && *unseen != '\0';
}

void ShowMessage(QWidget* parent, const QString& text, const QString& detail) {
    // Text and detail are joined by a newline, and one more newline ends the whole. For example,
    // text "Saved" with detail "a.csv" prints as two lines.
    const QString shown = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
    // This runs before the handler and before the UGL_NO_DIALOGS check, so standard error gets the
    // message in every case; the flush writes it out at once.
    std::fputs(shown.toUtf8().append('\n').constData(), stderr);
    std::fflush(stderr);
    if (messageHandler) {
        messageHandler(parent, text, detail);
        return;
    }
    if (DialogsUnseen())
        return;
    MakeMessageBox(parent, text, detail)->exec();
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            const QString& detail) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("User Group 一覧表"),
                                      text, QMessageBox::Ok, parent);
    box->setDetailedText(detail);
    // A detail names files and servers: room for a path on a line and a few lines at once.
    if (!detail.isEmpty())
        box->setStyleSheet(QStringLiteral("QTextEdit { min-width: 34em; min-height: 7em; }"));
    return box;
}

void SetSaveFileHandler(SaveFileFn fn) {
    saveFileHandler = std::move(fn);
}
void SetMessageHandler(MessageFn fn) {
    messageHandler = std::move(fn);
}

} // namespace Dialogs

// Example: FileName "groupmember.csv" becomes that name inside the documents folder, while an
// absolute path is proposed unchanged.
QString TSaveDialog::ProposedPath() const {
    // A name without a folder would land in whatever folder the program was started from.
    if (QFileInfo(FileName).isAbsolute())
        return FileName;
    return QDir(Dialogs::DefaultSaveFolder()).filePath(FileName);
}

bool TSaveDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen =
        Dialogs::AskSaveFileName(parent, {DefaultExt, ProposedPath()});
    if (!chosen)
        return false;
    // The chosen path replaces FileName, so the next proposal starts from its folder and name.
    FileName = *chosen;
    return true;
}
