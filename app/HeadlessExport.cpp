#include "app/HeadlessExport.h"

#include "accounts/NTCommon.h"
#include "app/FailureCause.h"
#include "app/TerminalText.h"
#include "membership/GroupRows.h"
#include "membership/Matrix.h"
#include "membership/Progress.h"
#include "membership/UserRows.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Notices.h"
#include "platform/rtl/SysUtils.h"
#include "sysapi/NTException.h"
#include "views/AnsiText.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// Texts reach the terminal in the locale's encoding.
void Say(std::FILE* err, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

std::string ProgressLine(TProgressList list, int done, int total) {
    const char* text = QT_TRANSLATE_NOOP("Terminal", "reading users %1/%2");
    switch (list) {
    case TProgressList::Users:
        break;
    case TProgressList::GlobalGroups:
        text = QT_TRANSLATE_NOOP("Terminal", "reading global groups %1/%2");
        break;
    case TProgressList::LocalGroups:
        text = QT_TRANSLATE_NOOP("Terminal", "reading local groups %1/%2");
        break;
    case TProgressList::MatrixMembers:
        text = QT_TRANSLATE_NOOP("Terminal", "reading member lists %1/%2");
        break;
    }
    return Tr(text).arg(done).arg(total).toStdString();
}

// One line of progress on the terminal, rewritten in place; a fast read would otherwise
// spend its time writing, so a line is written at most every 50 ms, a list's first and
// last report always.
class TerminalProgress {
  public:
    TerminalProgress(std::FILE* err, bool enabled) : err_(err) {
        if (enabled)
            Progress::SetHandler(
                [this](TProgressList list, int done, int total) { Show(list, done, total); });
    }
    ~TerminalProgress() {
        Progress::SetHandler({});
        End();
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Ends the line, so that what follows starts on its own.
    void End() {
        if (width_ == 0)
            return;
        std::fputc('\n', err_);
        std::fflush(err_);
        width_ = 0;
    }

  private:
    void Show(TProgressList list, int done, int total) {
        const auto now = std::chrono::steady_clock::now();
        const bool edge = !list_ || *list_ != list || done == total;
        if (!edge && now - last_ < std::chrono::milliseconds(50))
            return;
        list_ = list;
        last_ = now;
        std::string text = ProgressLine(list, done, total);
        const std::size_t width = text.size();
        if (width < width_)
            text.append(width_ - width, ' '); // blank out the longer line before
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

// The rows showing each name, in the order the names are given, as a user would pick them
// (a row picked twice counts once). False, naming it, for a name the list does not show, or
// one that the system code page cannot hold exactly (it would otherwise be looked up as
// another name).
bool ChooseGroups(const std::vector<TGroupRow>& rows, const std::vector<std::string>& names,
                  std::vector<TGroupRow>* chosen, QString* missing) {
    std::vector<bool> taken(rows.size(), false);
    for (const std::string& name : names) {
        const QString given = QString::fromStdString(name);
        const AnsiString wanted = QStringToAnsi(given);
        bool found = false;
        if (!wanted.empty() && AnsiToQString(wanted) == given) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].Name != wanted)
                    continue;
                found = true;
                if (taken[i])
                    continue;
                taken[i] = true;
                chosen->push_back(rows[i]);
            }
        }
        if (!found) {
            *missing = given;
            return false;
        }
    }
    return true;
}

// A file name as the file system takes it (its own bytes, as the window passes a chosen
// name on), and as messages show it (in the system code page).
AnsiString FileSystemName(const std::string& path) {
    const QByteArray bytes = QFile::encodeName(QString::fromStdString(path));
    return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
AnsiString ShownName(const std::string& path) {
    return QStringToAnsi(QString::fromStdString(path));
}

// Notices go to the export's standard error, on a line of their own, while it runs.
class TSayNotices {
  public:
    explicit TSayNotices(Notices::Handler handler)
        : previous_(Notices::SetHandler(std::move(handler))) {}
    ~TSayNotices() { Notices::SetHandler(std::move(previous_)); }
    TSayNotices(const TSayNotices&) = delete;
    TSayNotices& operator=(const TSayNotices&) = delete;

  private:
    Notices::Handler previous_;
};

} // namespace

int RunHeadlessExport(const CommandLine& line, std::FILE* err, bool showProgress) {
    AnsiString target;
    // "." names this computer's own accounts, which need no domain.
    const bool localOnly = line.target && *line.target == ".";
    if (!localOnly) {
        const auto found = FindStartDomain();
        if (const auto* failure = std::get_if<TStartFailure>(&found)) {
            Say(err, failure->detail.isEmpty()
                         ? failure->text
                         : failure->text + QLatin1Char('\n') + failure->detail);
            return failure->status;
        }
        target = std::get<AnsiString>(found);
    }
    if (line.target)
        target = QStringToAnsi(QString::fromStdString(*line.target));

    TerminalProgress progress(err, showProgress);
    const auto fail = [&](const QString& text, int status) {
        progress.End();
        Say(err, text);
        return status;
    };
    TSayNotices notices([&](const std::string& text) {
        progress.End();
        Say(err, QString::fromUtf8(text));
    });
    try {
        // Every list is read, and the chosen groups checked, before the first file is written,
        // so that a failed read or a wrong name writes nothing.
        // No file holds a user's SID, so none is looked up: it would cost a look-up per row.
        TNTUserMan userMan(nullptr);
        const std::vector<TUserRow> users =
            TUserListModel(userMan).ReadRows(target, "", "", !line.includeDisabled, false);
        const TFileEncoding encoding =
            FileEncodingFromName(line.encoding).value_or(TFileEncoding::System);
        if (line.matrixFile || line.membershipsFile) {
            TNTUserMan groupMan(nullptr);
            TNTUserMan memberMan(nullptr);
            TGroupListModel groups(groupMan, memberMan);
            const std::vector<TGroupRow> rows =
                groups.ReadRows(target, "", "", line.globalGroups, line.localGroups,
                                QStringToAnsi(QString::fromStdString(line.keyword)));
            std::vector<TGroupRow> chosen;
            QString missing;
            if (!line.onlyGroupsGiven)
                chosen = rows;
            else if (!ChooseGroups(rows, line.onlyGroups, &chosen, &missing))
                return fail(Tr(QT_TRANSLATE_NOOP(
                                   "Terminal",
                                   "UserGroupList: the group list does not show the group \"%1\""))
                                .arg(missing),
                            kExitBadOptions);
            // The member lists are read before anything is written, each once for both files;
            // the user list reads nothing more.
            TMembershipWalker walker(memberMan);
            std::optional<AnsiString> memberships;
            if (line.membershipsFile)
                memberships = EncodeFileText(MembershipListText(walker, chosen, users), encoding,
                                             ShownName(*line.membershipsFile));
            if (line.matrixFile) {
                TMatrixOptions options;
                options.OnlySelected = line.onlyGroupsGiven;
                options.ExcludeUsers = line.excludeUsers;
                options.Effective = line.effective;
                options.Encoding = encoding;
                WriteMatrix(walker, chosen, users, options, FileSystemName(*line.matrixFile),
                            ShownName(*line.matrixFile));
            }
            if (memberships)
                WriteFileAtomically(FileSystemName(*line.membershipsFile), *memberships,
                                    ShownName(*line.membershipsFile));
        }
        if (line.userListFile) {
            TUserListOptions options;
            options.WithDisabled = line.includeDisabled;
            options.Encoding = encoding;
            WriteUserList(users, options, FileSystemName(*line.userListFile),
                          ShownName(*line.userListFile));
        }
    } catch (const ENTException& e) {
        if (const auto cause = DirectoryCause(static_cast<std::uint32_t>(e.ErrorCode)))
            return fail(*cause + QLatin1Char('\n') + AnsiToQString(e.Message).trimmed(),
                        kExitDirectory);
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
