/*
 * Builds and drives the domain user list view: a top panel with the status line and the
 * disabled-account option, the shared TTreeList, and a bottom panel with the row count, the file
 * encoding and the export button. FillUserList reads the domain's account names through
 * TUserListModel, then adds one row per account inside a row batch while reporting progress. The
 * list's cells are the only store of the fetched data: UserRows and GetUserRows read them back by
 * column index. The export therefore writes what the list holds, in its current order.
 */
#include "views/UserListFrameUnit.h"

#include "membership/Progress.h"
#include "membership/UserRows.h"
#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/EventHandler.h"
#include "views/FileEncodingBox.h"
#include "views/FormResource.h"
#include "views/StatusLine.h"
#include "views/TreeList.h"
#include "views/WaitCursor.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TUserListFrame::TUserListFrame(QWidget* parent)
    : QWidget(parent), NTUserMan(std::make_unique<TNTUserMan>(nullptr)) {
    setObjectName("UserListFrame");

    Panel1 = new QFrame;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(65);
    StatusLabel = new QLabel(QStringLiteral("ドメインのユーザ情報を取得中"));
    StatusLabel->setObjectName("StatusLabel");
    EnabledUserOnlyCheckBox = new QCheckBox(QStringLiteral("ログイン無効アカウントを含めない"));
    EnabledUserOnlyCheckBox->setObjectName("EnabledUserOnlyCheckBox");
    // Ticked: the list and the files are the enabled accounts. Cleared, the next fill lists
    // the disabled ones too, which an audit looks for first.
    EnabledUserOnlyCheckBox->setChecked(true);
    auto* top = new QVBoxLayout(Panel1);
    top->addWidget(StatusLabel);
    top->addWidget(EnabledUserOnlyCheckBox);

    // AddUserRow builds its cells in this column order, and UserRows and GetUserRows read them
    // back by column index, so the three must stay in step.
    TreeList =
        new TTreeList({{QStringLiteral("ドメイン"), 138},
                       {QStringLiteral("ユーザID"), 126},
                       {QStringLiteral("フルネーム"), 139},
                       {QStringLiteral("説明"), 186},
                       // The widest SID of a domain account, so that the RID that
                       // tells accounts apart is never cut.
                       {QStringLiteral("SID"), 170,
                        QStringLiteral("S-1-5-21-4294967295-4294967295-4294967295-4294967295"),
                        TTreeList::TSortKind::Sid},
                       {QStringLiteral("状態"), 60}});
    TreeList->setObjectName("TreeList");
    // Starts hidden to match the ticked checkbox; FillUserList sets it again from the checkbox at
    // every fill.
    TreeList->ShowColumn(TreeListDisabled, false);

    Panel2 = new QFrame;
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(29);
    UserCountLabel = new QLabel;
    UserCountLabel->setObjectName("UserCountLabel");
    // During a batch the count updates once, when the batch closes, and RowCount also counts rows
    // still pending.
    connect(TreeList, &TTreeList::RowsChanged, this, [this] {
        UserCountLabel->setText(QStringLiteral("ユーザ %1 件").arg(TreeList->RowCount()));
    });
    XlsExportButton = new QPushButton(QStringLiteral("TXT出力"));
    XlsExportButton->setObjectName("XlsExportButton");
    EncodingLabel = new QLabel(QStringLiteral("文字コード："));
    EncodingComboBox = new TFileEncodingBox(QStringLiteral("UserList/Encoding"));
    EncodingComboBox->setObjectName("EncodingComboBox");
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addWidget(UserCountLabel);
    bottom->addStretch();
    bottom->addWidget(EncodingLabel);
    bottom->addWidget(EncodingComboBox);
    bottom->addWidget(XlsExportButton);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(Panel1);
    frame->addWidget(TreeList, 1);
    frame->addWidget(Panel2);

    SaveDialog1.DefaultExt = QStringLiteral("txt");
    SaveDialog1.FileName = QStringLiteral("userlist.txt");

    LoadUserManResource(*NTUserMan);

    ConnectEvent(XlsExportButton, &QPushButton::clicked, this,
                 &TUserListFrame::XlsExportButtonClick);
}

TUserListFrame::~TUserListFrame() = default;

void TUserListFrame::FillUserList(const AnsiString& Domain, const AnsiString& UserName,
                                  const AnsiString& Password) {
    TWaitCursor wait;
    TreeList->clear();
    // The export takes WithDisabled from this column's visibility, so the checkbox state at the
    // last fill decides it, not the state at export time.
    TreeList->ShowColumn(TreeListDisabled, !EnabledUserOnlyCheckBox->isChecked());
    StatusLabel->setText(
        AnsiToQString(Narrow("ドメイン(") + Domain + Narrow(")のユーザ一覧を取得中")));

    // Shown on the status line on both the success path and the failure path.
    TNoticeCollector notices;
    try {
        TUserListModel model(*NTUserMan);
        model.SetTarget(Domain, UserName, Password);
        const std::vector<AnsiString> names = model.ReadNames();
        // Opened only after the names are read, so a failure in ReadNames adds no rows. The
        // batch's destructor still hands over the rows added so far when an exception leaves the
        // loop.
        TTreeList::TRowBatch batch(*TreeList);
        const int total = static_cast<int>(names.size());
        for (int i = 0; i < total; ++i) {
            const bool skipDisabled = EnabledUserOnlyCheckBox->isChecked();
            AddUserRow(names[static_cast<std::size_t>(i)], Domain, skipDisabled);
            // Counts from one: three names report 1/3, 2/3, then 3/3.
            Progress::Report(TProgressList::Users, i + 1, total);
        }
    } catch (...) {
        // The error box says why; the status line must not go on claiming a fetch is running.
        StatusLabel->setText(AnsiToQString(Narrow("ドメイン(") + Domain +
                                           Narrow(")のユーザ一覧を取得できませんでした")));
        ShowNotices(StatusLabel, notices);
        // Rethrown so the caller can show the error box; the partial list stays in place.
        throw;
    }
    ShowNotices(StatusLabel, notices);
}

void TUserListFrame::AddUserRow(const AnsiString& Name, const AnsiString& Domain,
                                bool SkipDisabled) {
    auto row = TUserListModel(*NTUserMan).ReadRow(Name, Domain, SkipDisabled);
    // ReadRow may yield no row for a name; that account is then left out.
    if (!row)
        return;
    // The row's texts move into the list's cells: no copy per cell.
    std::vector<AnsiString> cells;
    cells.reserve(6);
    for (AnsiString* text : {&row->Domain, &row->UserId, &row->FullName, &row->Comment, &row->Sid})
        cells.push_back(std::move(*text));
    // UserRows turns a row back into Disabled by comparing this cell with the same text, so the
    // two must match.
    cells.push_back(row->Disabled ? Narrow("無効") : AnsiString());
    QTreeWidgetItem* item = TreeList->AddRow(std::move(cells));
    if (row->Disabled) {
        // Only the foreground role changes; TCellRow hands every role other than the text and byte
        // roles to the base item.
        const QBrush grey = TreeList->palette().brush(QPalette::Disabled, QPalette::Text);
        for (int column = 0; column < TreeList->columnCount(); ++column)
            item->setForeground(column, grey);
    }
}

// Appends to the caller's lists without clearing them, including rows still pending in an open
// batch.
void TUserListFrame::GetUserRows(TStrings* UserIds, TStrings* FullNames) const {
    for (int i = 0; i < TreeList->RowCount(); ++i) {
        const QTreeWidgetItem* row = TreeList->Row(i);
        UserIds->Add(TTreeList::CellText(row, TreeListUserID));
        FullNames->Add(TTreeList::CellText(row, TreeListFullName));
    }
}

std::vector<TUserRow> TUserListFrame::UserRows() const {
    std::vector<TUserRow> rows;
    rows.reserve(static_cast<std::size_t>(TreeList->RowCount()));
    const AnsiString disabled = Narrow("無効");
    for (int i = 0; i < TreeList->RowCount(); ++i) {
        // Row(i) follows the shown order, so the file keeps the user's current sort.
        const QTreeWidgetItem* row = TreeList->Row(i);
        rows.push_back(
            {TTreeList::CellText(row, TreeListDomain), TTreeList::CellText(row, TreeListUserID),
             TTreeList::CellText(row, TreeListFullName), TTreeList::CellText(row, TreeListDesc),
             TTreeList::CellText(row, TreeListSID),
             TTreeList::CellText(row, TreeListDisabled) == disabled});
    }
    return rows;
}

void TUserListFrame::XlsExportButtonClick() {
    if (!SaveDialog1.Execute(this))
        return;

    // The dialog's name is passed twice: as file-system bytes to open the file and as narrow text
    // for display.
    const QByteArray path = QFile::encodeName(SaveDialog1.FileName);
    TUserListOptions options;
    options.WithDisabled = !TreeList->isColumnHidden(TreeListDisabled);
    options.Encoding = EncodingComboBox->Encoding();
    WriteUserList(UserRows(), options,
                  AnsiString(path.constData(), static_cast<std::size_t>(path.size())),
                  QStringToAnsi(SaveDialog1.FileName));
}
