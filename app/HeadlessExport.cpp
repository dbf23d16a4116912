#include "app/HeadlessExport.h"

#include "accounts/NTCommon.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/NTException.h"
#include "views/AnsiText.h"
#include "views/Dialogs.h"
#include "views/GroupListFrameUnit.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <memory>
#include <string>

namespace {

// The window's texts are narrow text of the system code page; a terminal takes the locale's.
void Say(std::FILE* err, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

// Restores the dialog seam however the export ends.
class AnswerSaveDialogs {
  public:
    explicit AnswerSaveDialogs(QString* path)
    {
        Dialogs::SetSaveFileHandler([path](QWidget*, const SaveDialogRequest&) { return std::optional(*path); });
    }
    ~AnswerSaveDialogs() { Dialogs::SetSaveFileHandler({}); }
};

// Selects the named groups in the order given, as a user would pick them; a name the list
// does not show is an error of the options.
bool SelectGroups(TGroupListFrame& view, const std::vector<std::string>& names, std::FILE* err)
{
    view.TreeList->clearSelection();
    for (const std::string& name : names) {
        const AnsiString wanted = QStringToAnsi(QString::fromStdString(name));
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < view.TreeList->RowCount() && !found; ++i) {
            QTreeWidgetItem* row = view.TreeList->Row(i);
            if (TTreeList::CellText(row, TGroupListFrame::TreeListGroupID) == wanted) found = row;
        }
        if (!found) {
            Say(err, QStringLiteral("UserGroupList: the group list does not show the group \"%1\"")
                         .arg(QString::fromStdString(name)));
            return false;
        }
        found->setSelected(true);
    }
    return true;
}

}  // namespace

int RunHeadlessExport(const CommandLine& line, std::FILE* err, bool showProgress)
{
    (void)showProgress;
    AnsiString target;
    try {
        target = GetCurrentDomainName();
    } catch (...) {
        // As at the window's start: any failure of the discovery means the same to the user.
        Say(err, QStringLiteral("ドメイン環境でしか動きません"));
        return kExitNotDomainMember;
    }
    if (line.target) target = QStringToAnsi(QString::fromStdString(*line.target));

    QString path;
    AnswerSaveDialogs answer(&path);
    try {
        TUserListFrame users;
        users.FillUserList(target, "", "");
        if (line.userListFile) {
            path = QString::fromStdString(*line.userListFile);
            users.XlsExportButtonClick();
        }
        if (line.matrixFile) {
            TGroupListFrame groups;
            groups.OpenAfterExport = false;
            groups.KeywordEdit->setText(QString::fromStdString(line.keyword));
            groups.GlobalGroupCheckBox->setChecked(line.globalGroups);
            groups.LocalGroupCheckBox->setChecked(line.localGroups);
            groups.FillGroupList(target, "", "", &users);
            groups.OnlySelectedCheckBox->setChecked(line.onlyGroupsGiven);
            if (line.onlyGroupsGiven && !SelectGroups(groups, line.onlyGroups, err)) return kExitBadOptions;
            groups.ExcludeUserCheckBox->setChecked(line.excludeUsers);
            path = QString::fromStdString(*line.matrixFile);
            groups.MakeMatrixButtonClick();
        }
    } catch (const ENTException& e) {
        Say(err, AnsiToQString(e.Message));
        return kExitSystemCall;
    } catch (const EStreamError& e) {
        Say(err, AnsiToQString(e.Message));
        return kExitFileWrite;
    } catch (const EInOutError& e) {
        Say(err, AnsiToQString(e.Message));
        return kExitFileWrite;
    } catch (const Exception& e) {
        Say(err, AnsiToQString(e.Message));
        return kExitFailed;
    }
    return kExitOk;
}
