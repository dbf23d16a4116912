#include "app/HeadlessExport.h"

#include "app/Application.h"

#include "accounts/NTCommon.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/NTException.h"
#include "views/AnsiText.h"
#include "views/Dialogs.h"
#include "views/GroupListFrameUnit.h"
#include "views/Progress.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// Texts reach the terminal in the locale's encoding.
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
    AnswerSaveDialogs(const AnswerSaveDialogs&) = delete;
    AnswerSaveDialogs& operator=(const AnswerSaveDialogs&) = delete;
};

std::string ProgressLine(TProgressList list, int done, int total)
{
    const char* name = "users";
    switch (list) {
    case TProgressList::Users: name = "users"; break;
    case TProgressList::GlobalGroups: name = "global groups"; break;
    case TProgressList::LocalGroups: name = "local groups"; break;
    case TProgressList::MatrixMembers: name = "member lists"; break;
    }
    return std::string("reading ") + name + " " + std::to_string(done) + "/" + std::to_string(total);
}

// Errors that reach the application's default handler are recorded instead of shown in a
// message box nobody could close; the handler is restored however the export ends.
class RecordHandledErrors {
  public:
    explicit RecordHandledErrors(std::vector<std::string>* messages)
    {
        if (TApplication* app = TApplication::Instance())
            app->SetErrorHandler([messages](const std::string& message) { messages->push_back(message); });
    }
    ~RecordHandledErrors()
    {
        if (TApplication* app = TApplication::Instance()) app->SetErrorHandler({});
    }
};

// One line of progress on the terminal, rewritten in place; a fast read would otherwise
// spend its time writing, so a line is written at most every 50 ms, a list's first and
// last report always.
class TerminalProgress {
  public:
    TerminalProgress(std::FILE* err, bool enabled) : err_(err)
    {
        if (enabled)
            Progress::SetHandler([this](TProgressList list, int done, int total) { Show(list, done, total); });
    }
    ~TerminalProgress()
    {
        Progress::SetHandler({});
        End();
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Ends the line, so that what follows starts on its own.
    void End()
    {
        if (width_ == 0) return;
        std::fputc('\n', err_);
        std::fflush(err_);
        width_ = 0;
    }

  private:
    void Show(TProgressList list, int done, int total)
    {
        const auto now = std::chrono::steady_clock::now();
        const bool edge = !list_ || *list_ != list || done == total;
        if (!edge && now - last_ < std::chrono::milliseconds(50)) return;
        list_ = list;
        last_ = now;
        std::string text = ProgressLine(list, done, total);
        const std::size_t width = text.size();
        if (width < width_) text.append(width_ - width, ' ');  // blank out the longer line before
        std::fputc('\r', err_);
        std::fputs(text.c_str(), err_);
        std::fflush(err_);
        width_ = width;
    }

    std::FILE* err_;
    std::optional<TProgressList> list_;
    std::chrono::steady_clock::time_point last_;
    std::size_t width_ = 0;
};

// Selects the rows showing each name, in the order the names are given, as a user would pick
// them. False, naming it, for a name the list does not show, or one that the system code page
// cannot hold exactly (it would otherwise be looked up as another name).
bool SelectGroups(TGroupListFrame& view, const std::vector<std::string>& names, QString* missing)
{
    view.TreeList->clearSelection();
    for (const std::string& name : names) {
        const QString given = QString::fromStdString(name);
        const AnsiString wanted = QStringToAnsi(given);
        bool found = false;
        if (!wanted.empty() && AnsiToQString(wanted) == given) {
            for (int i = 0; i < view.TreeList->RowCount(); ++i) {
                QTreeWidgetItem* row = view.TreeList->Row(i);
                if (TTreeList::CellText(row, TGroupListFrame::TreeListGroupID) != wanted) continue;
                row->setSelected(true);
                found = true;
            }
        }
        if (!found) {
            *missing = given;
            return false;
        }
    }
    return true;
}

}  // namespace

int RunHeadlessExport(const CommandLine& line, std::FILE* err, bool showProgress)
{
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
    std::vector<std::string> handled;
    RecordHandledErrors record(&handled);
    TerminalProgress progress(err, showProgress);
    const auto fail = [&](const QString& text, int status) {
        progress.End();
        Say(err, text);
        return status;
    };
    try {
        // Every list is read, and the chosen groups checked, before the first file is written,
        // so that a failed read or a wrong name writes nothing.
        TUserListFrame users;
        users.FillUserList(target, "", "");
        std::unique_ptr<TGroupListFrame> groups;
        if (line.matrixFile) {
            groups = std::make_unique<TGroupListFrame>();
            groups->OpenAfterExport = false;
            groups->KeywordEdit->setText(QString::fromStdString(line.keyword));
            groups->GlobalGroupCheckBox->setChecked(line.globalGroups);
            groups->LocalGroupCheckBox->setChecked(line.localGroups);
            groups->FillGroupList(target, "", "", &users);
            // Focusing the first group reads its details as an event, whose failure the
            // window would show in a message box; here it ends the export.
            if (!handled.empty()) return fail(AnsiToQString(handled.front()), kExitSystemCall);
            groups->OnlySelectedCheckBox->setChecked(line.onlyGroupsGiven);
            groups->ExcludeUserCheckBox->setChecked(line.excludeUsers);
            QString missing;
            if (line.onlyGroupsGiven && !SelectGroups(*groups, line.onlyGroups, &missing))
                return fail(QStringLiteral("UserGroupList: the group list does not show the group \"%1\"").arg(missing),
                            kExitBadOptions);
        }
        // The matrix reads the member lists before it writes; the user list reads nothing more.
        if (groups) {
            path = QString::fromStdString(*line.matrixFile);
            groups->MakeMatrixButtonClick();
        }
        if (line.userListFile) {
            path = QString::fromStdString(*line.userListFile);
            users.XlsExportButtonClick();
        }
    } catch (const ENTException& e) {
        return fail(AnsiToQString(e.Message), kExitSystemCall);
    } catch (const EStreamError& e) {
        return fail(AnsiToQString(e.Message), kExitFileWrite);
    } catch (const EInOutError& e) {
        return fail(AnsiToQString(e.Message), kExitFileWrite);
    } catch (const Exception& e) {
        return fail(AnsiToQString(e.Message), kExitFailed);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()), kExitFailed);
    }
    return kExitOk;
}
