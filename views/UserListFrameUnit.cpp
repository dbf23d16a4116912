#include "views/UserListFrameUnit.h"

#include "CsvUtil/CsvUtil.h"
#include "accounts/NTCommon.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/EventHandler.h"
#include "views/FormResource.h"
#include "views/ListSnapshot.h"
#include "views/MatrixCells.h"
#include "views/Progress.h"
#include "views/TreeList.h"
#include "views/WaitCursor.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Spreadsheets import this file: a value that would start a formula is written as text, and
// one holding a tab, a line break or a double quote is quoted as one cell (CR LF inside it
// becomes LF, as in the matrix). The bytes that cause either all lie below 0x40, so no
// second byte of a double-byte character is taken for one of them. Other values keep their
// bytes.
void AppendUserListField(AnsiString& Line, const AnsiString& Value) {
    AppendCsvField(Line, SpreadsheetTextCell(Value), '"', '\t');
}

} // namespace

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
    EnabledUserOnlyCheckBox->setChecked(true);
    EnabledUserOnlyCheckBox->setEnabled(false);
    auto* top = new QVBoxLayout(Panel1);
    top->addWidget(StatusLabel);
    top->addWidget(EnabledUserOnlyCheckBox);

    TreeList =
        new TTreeList({{QStringLiteral("ドメイン"), 138},
                       {QStringLiteral("ユーザID"), 126},
                       {QStringLiteral("フルネーム"), 139},
                       {QStringLiteral("説明"), 186},
                       // The widest SID of a domain account, so that the RID that
                       // tells accounts apart is never cut.
                       {QStringLiteral("SID"), 170,
                        QStringLiteral("S-1-5-21-4294967295-4294967295-4294967295-4294967295")}});
    TreeList->setObjectName("TreeList");

    Panel2 = new QFrame;
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(29);
    XlsExportButton = new QPushButton(QStringLiteral("TXT出力"));
    XlsExportButton->setObjectName("XlsExportButton");
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addStretch();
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

    ConnectEvent(XlsExportButton, &QPushButton::clicked, this, &TUserListFrame::XlsExportButtonClick);
}

TUserListFrame::~TUserListFrame() = default;

void TUserListFrame::FillUserList(const AnsiString& Domain, const AnsiString& UserName,
                                  const AnsiString& Password) {
    TWaitCursor wait;
    TreeList->clear();
    StatusLabel->setText(
        AnsiToQString(Narrow("ドメイン(") + Domain + Narrow(")のユーザ一覧を取得中")));

    // Credentials first: changing the machine below connects with them.
    NTUserMan->LogonAs()->UserName = UserName;
    NTUserMan->LogonAs()->Password = Password;
    NTUserMan->SetDomainName(Domain);
    NTUserMan->SetMachineName(Domain == "." ? AnsiString() : GetPrimaryDCName());

    // One enumeration, walked as a snapshot: re-reading the list for every row would cost an
    // enumeration per row and skip or repeat accounts when the directory changes meanwhile.
    const std::vector<AnsiString> names = Snapshot(*NTUserMan->Users());
    TTreeList::TRowBatch batch(*TreeList);
    const int total = static_cast<int>(names.size());
    Progress::Report(TProgressList::Users, 0, total);
    for (int i = 0; i < total; ++i) {
        const bool skipDisabled = EnabledUserOnlyCheckBox->isChecked();
        AddUserRow(names[static_cast<std::size_t>(i)], Domain, skipDisabled);
        Progress::Report(TProgressList::Users, i + 1, total);
    }
}

void TUserListFrame::AddUserRow(const AnsiString& Name, const AnsiString& Domain,
                                bool SkipDisabled) {
    NTUserMan->SetUserName(Name);
    TUserInfo* info = NTUserMan->UserInfo();
    if (SkipDisabled && info->Options().Contains(F_ACCOUNTDISABLE))
        return;
    TreeList->AddRow({Domain, Name, info->FullName(), info->Comment(), UserSidText(info)});
}

void TUserListFrame::GetUserRows(TStrings* UserIds, TStrings* FullNames) const {
    for (int i = 0; i < TreeList->RowCount(); ++i) {
        const QTreeWidgetItem* row = TreeList->Row(i);
        UserIds->Add(TTreeList::CellText(row, TreeListUserID));
        FullNames->Add(TTreeList::CellText(row, TreeListFullName));
    }
}

void TUserListFrame::XlsExportButtonClick() {
    if (!SaveDialog1.Execute(this))
        return;

    AnsiString text = "User\tFullName\tComment\r\n";
    for (int i = 0; i < TreeList->RowCount(); ++i) {
        const QTreeWidgetItem* row = TreeList->Row(i);
        for (const int column : {TreeListUserID, TreeListFullName, TreeListDesc})
            AppendUserListField(text, TTreeList::CellText(row, column));
        text.back() = '\r'; // the separator after the last field
        text += '\n';
    }
    const QByteArray path = QFile::encodeName(SaveDialog1.FileName);
    WriteFileAtomically(AnsiString(path.constData(), static_cast<std::size_t>(path.size())), text,
                        QStringToAnsi(SaveDialog1.FileName));
}
