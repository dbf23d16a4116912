#include "views/GroupListFrameUnit.h"

#include "CsvUtil/CsvUtil.h"
#include "accounts/NTCommon.h"
#include "platform/win/Narrow.h"
#include "platform/win/Shell32.h"
#include "views/AnsiText.h"
#include "views/EventHandler.h"
#include "views/FormResource.h"
#include "views/ListSnapshot.h"
#include "views/MatrixCells.h"
#include "views/Progress.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"
#include "views/WaitCursor.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Whether Keyword occurs in Name, compared byte for byte but only from character starts, so
// that the second byte of a double-byte character never begins a match.
bool ContainsKeyword(const AnsiString& Name, const AnsiString& Keyword) {
    // A byte below 0x40 is never the second byte of a character, so it and the byte after
    // it start characters; from the last such byte before a match, stepping over characters
    // tells whether the match starts one. The fast search finds the candidates.
    auto startsCharacter = [&](std::size_t pos) {
        std::size_t at = pos;
        while (at > 0 && static_cast<unsigned char>(Name[at - 1]) >= 0x40)
            --at;
        while (at < pos)
            at += IsLeadByte(static_cast<unsigned char>(Name[at])) ? 2 : 1;
        return at == pos;
    };
    // memmem rather than find: the member texts are long and full of the keyword's first
    // byte (the comma), which find would compare at every occurrence.
    const char* begin = Name.data();
    const char* end = begin + Name.size();
    for (const char* at = begin; at < end;) {
        const void* hit = memmem(at, static_cast<std::size_t>(end - at), Keyword.data(), Keyword.size());
        if (!hit)
            return false;
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
        if (startsCharacter(pos))
            return true;
        at = begin + pos + 1;
    }
    return false;
}

// A caption cell as the loaded text holds it: always quoted, so that a name with a comma, a
// quote or a line break stays in its one cell. The saved file encodes it by the field rule.
AnsiString CaptionCell(const AnsiString& Name) {
    AnsiString cell = "\"";
    for (const char c : Name) {
        if (c == '"')
            cell += '"';
        cell += c;
    }
    cell += '"';
    return cell;
}

// The description box takes the whole description; a CR LF line break shows as one break.
void ShowComment(QPlainTextEdit* memo, const AnsiString& comment) {
    memo->setPlainText(
        AnsiToQString(comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Re-attaches the focused-row handler however the rebuild of the group list ends.
class TReattachGuard {
  public:
    explicit TReattachGuard(std::function<void()> attach) : attach_(std::move(attach)) {}
    ~TReattachGuard() { attach_(); }
    TReattachGuard(const TReattachGuard&) = delete;
    TReattachGuard& operator=(const TReattachGuard&) = delete;

  private:
    std::function<void()> attach_;
};

} // namespace

TGroupListFrame::TGroupListFrame(QWidget* parent)
    : QWidget(parent), NTUserMan(std::make_unique<TNTUserMan>(nullptr)),
      UserMan2(std::make_unique<TNTUserMan>(nullptr)) {
    setObjectName("GroupListFrame");

    StatusLabel = new QLabel(QStringLiteral("ドメインのグループ情報を取得中"));
    StatusLabel->setObjectName("StatusLabel");

    GroupBox1 = new QGroupBox(QStringLiteral("絞込み条件"));
    GroupBox1->setObjectName("GroupBox1");
    Label1 = new QLabel(QStringLiteral("グループ名に次の文字列を含む："));
    KeywordEdit = new QLineEdit;
    KeywordEdit->setObjectName("KeywordEdit");
    ReQueryButton = new QPushButton(QStringLiteral("絞込み"));
    ReQueryButton->setObjectName("ReQueryButton");
    GlobalGroupCheckBox = new QCheckBox(QStringLiteral("グローバルグループ"));
    GlobalGroupCheckBox->setObjectName("GlobalGroupCheckBox");
    GlobalGroupCheckBox->setChecked(true);
    LocalGroupCheckBox = new QCheckBox(QStringLiteral("ローカルグループ"));
    LocalGroupCheckBox->setObjectName("LocalGroupCheckBox");
    LocalGroupCheckBox->setChecked(true);
    auto* filter = new QVBoxLayout(GroupBox1);
    auto* keywordRow = new QHBoxLayout;
    keywordRow->addWidget(Label1);
    keywordRow->addWidget(KeywordEdit, 1);
    keywordRow->addWidget(ReQueryButton);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(GlobalGroupCheckBox);
    kindRow->addWidget(LocalGroupCheckBox);
    kindRow->addStretch();
    filter->addLayout(keywordRow);
    filter->addLayout(kindRow);

    TreeList = new TTreeList({{QStringLiteral("タイプ"), 135}, {QStringLiteral("グループ"), 239}});
    TreeList->setObjectName("TreeList");

    auto* details = new QWidget;
    Label3 = new QLabel(QStringLiteral("グループ："));
    GroupNameLabel = new QLabel;
    GroupNameLabel->setObjectName("GroupNameLabel");
    Label2 = new QLabel(QStringLiteral("説明"));
    CommentMemo = new QPlainTextEdit;
    CommentMemo->setObjectName("CommentMemo");
    CommentMemo->setReadOnly(true);
    CommentMemo->setMaximumHeight(80);
    UserList =
        new TTreeList({{QStringLiteral("メンバ"), 157}, {QStringLiteral("フルネーム"), 217}});
    UserList->setObjectName("UserList");
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label3);
    nameRow->addWidget(GroupNameLabel, 1);
    detailsLayout->addLayout(nameRow);
    detailsLayout->addWidget(Label2);
    detailsLayout->addWidget(CommentMemo);
    detailsLayout->addWidget(UserList, 1);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(TreeList);
    Splitter1->addWidget(details);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({376, 380});

    MakeMatrixButton = new QPushButton(QStringLiteral("グループメンバ対応表作成"));
    MakeMatrixButton->setObjectName("MakeMatrixButton");
    OnlySelectedCheckBox = new QCheckBox(QStringLiteral("選択したグループのみ"));
    OnlySelectedCheckBox->setObjectName("OnlySelectedCheckBox");
    ExcludeUserCheckBox = new QCheckBox(QStringLiteral("ユーザを除外"));
    ExcludeUserCheckBox->setObjectName("ExcludeUserCheckBox");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(MakeMatrixButton);
    bottom->addWidget(OnlySelectedCheckBox);
    bottom->addWidget(ExcludeUserCheckBox);
    bottom->addStretch();

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(4, 4, 4, 4);
    frame->addWidget(StatusLabel);
    frame->addWidget(GroupBox1);
    frame->addWidget(Splitter1, 1);
    frame->addLayout(bottom);

    SaveDialog1.DefaultExt = QStringLiteral("csv");
    SaveDialog1.FileName = QStringLiteral("groupmember.csv");

    LoadUserManResource(*NTUserMan);
    LoadUserManResource(*UserMan2);

    ConnectEvent(ReQueryButton, &QPushButton::clicked, this, &TGroupListFrame::ReQueryButtonClick);
    ConnectEvent(KeywordEdit, &QLineEdit::returnPressed, this,
                 &TGroupListFrame::ReQueryButtonClick);
    ConnectEvent(MakeMatrixButton, &QPushButton::clicked, this,
                 &TGroupListFrame::MakeMatrixButtonClick);
    // The focused-row handler is attached by the first fill, not here.
}

TGroupListFrame::~TGroupListFrame() = default;

void TGroupListFrame::AttachFocusedNodeChanged() {
    if (FFocusedNodeChanged)
        return;  // attached once only
    FFocusedNodeChanged = ConnectEvent(TreeList, &QTreeWidget::currentItemChanged, this,
                                       &TGroupListFrame::TreeListFocusedNodeChanged);
}

void TGroupListFrame::DetachFocusedNodeChanged() {
    disconnect(FFocusedNodeChanged);
    FFocusedNodeChanged = QMetaObject::Connection();
}

void TGroupListFrame::FillGroupList(const AnsiString& Domain, const AnsiString& UserName,
                                    const AnsiString& Password, TUserListFrame* UserView) {
    TWaitCursor wait;
    FDomain = Domain;
    FUserName = UserName;
    FPassword = Password;
    FUserView = UserView;

    DetachFocusedNodeChanged();
    {
        TReattachGuard reattach([this] {
            // Nothing may stay focused from the rebuild, so that focusing the first row below
            // always raises the event.
            TreeList->setCurrentItem(nullptr);
            AttachFocusedNodeChanged();
        });
        TreeList->clear();
        StatusLabel->setText(
            AnsiToQString(Narrow("ドメイン(") + Domain + Narrow(")のグループ一覧")));

        // Credentials before the machine: changing the machine connects with them.
        if (!UserName.empty()) {
            for (TNTUserMan* man : {NTUserMan.get(), UserMan2.get()}) {
                man->LogonAs()->UserName = UserName;
                man->LogonAs()->Password = Password;
            }
        }
        NTUserMan->SetDomainName(Domain);
        UserMan2->SetDomainName(Domain);
        NTUserMan->SetMachineName(Domain == "." ? AnsiString() : GetPrimaryDCName());
        UserMan2->SetMachineName(NTUserMan->MachineName());

        if (GlobalGroupCheckBox->isChecked()) {
            TStrings* groups = NTUserMan->GlobalGroups();
            for (int i = 0; i < groups->Count(); ++i) {
                AddGroupRow(groups->Get(i), true);
                Progress::Report(TProgressList::GlobalGroups, i + 1, groups->Count());
            }
        }
        if (LocalGroupCheckBox->isChecked()) {
            TStrings* groups = NTUserMan->LocalGroups();
            for (int i = 0; i < groups->Count(); ++i) {
                AddGroupRow(groups->Get(i), false);
                Progress::Report(TProgressList::LocalGroups, i + 1, groups->Count());
            }
        }
    }
    if (TreeList->RowCount() > 0)
        TreeList->setCurrentItem(TreeList->Row(0));
}

void TGroupListFrame::ReQueryButtonClick() {
    FillGroupList(FDomain, FUserName, FPassword, FUserView);
}

void TGroupListFrame::AddGroupRow(const AnsiString& GroupName, bool IsGlobal) {
    const AnsiString keyword = QStringToAnsi(KeywordEdit->text());
    if (!keyword.empty() && !ContainsKeyword(GroupName, keyword))
        return;
    TreeList->AddRow({Narrow(IsGlobal ? "グローバル" : "ローカル"), GroupName});
}

void TGroupListFrame::TreeListFocusedNodeChanged(QTreeWidgetItem* AFocusedNode,
                                                 QTreeWidgetItem* /*APrevFocusedNode*/) {
    if (AFocusedNode == nullptr)
        return;
    TWaitCursor wait;
    const AnsiString group = TTreeList::CellText(AFocusedNode, TreeListGroupID);
    GroupNameLabel->setText(AnsiToQString(group));
    UserList->clear();

    // Anything but the global caption counts as local.
    const bool global =
        TTreeList::CellText(AFocusedNode, TreeListGroupType) == Narrow("グローバル");
    // The member list is read once and walked as a snapshot, so that a membership changing
    // meanwhile can neither skip nor repeat a member.
    std::vector<AnsiString> members;
    if (global) {
        UserMan2->SetGlobalGroupName(group);
        members = Snapshot(*UserMan2->GlobalGroupMembers());
        ShowComment(CommentMemo, UserMan2->GlobalGroupComment());
    } else {
        UserMan2->SetLocalGroupName(group);
        members = Snapshot(*UserMan2->LocalGroupMembers());
        ShowComment(CommentMemo, UserMan2->LocalGroupComment());
    }
    TTreeList::TRowBatch batch(*UserList);
    for (const AnsiString& member : members)
        AddMemberRow(member);
}

void TGroupListFrame::AddMemberRow(const AnsiString& MemberName) {
    UserMan2->SetUserName(MemberName);
    UserList->AddRow({MemberName, UserMan2->UserInfo()->FullName()});
}

void TGroupListFrame::MakeMatrixButtonClick() {
    if (!SaveDialog1.Execute(this))
        return;
    std::optional<TWaitCursor> wait;
    wait.emplace();
    // The file name goes to the file system and the shell as the file system's own bytes.
    const QByteArray encodedName = QFile::encodeName(SaveDialog1.FileName);
    const AnsiString fileName(encodedName.constData(),
                              static_cast<std::size_t>(encodedName.size()));

    auto groups = std::make_unique<TStringList>();
    auto kinds = std::make_unique<TStringList>();
    auto dataSet = std::make_unique<TCsvDataSet>(nullptr);

    const bool onlySelected = OnlySelectedCheckBox->isChecked();
    QList<QTreeWidgetItem*> rows;
    if (onlySelected) {
        rows = TreeList->selectedItems(); // in the order they were selected
    } else {
        for (int i = 0; i < TreeList->RowCount(); ++i)
            rows.append(TreeList->Row(i));
    }
    AnsiString caption;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AnsiString name = TTreeList::CellText(rows[i], TreeListGroupID);
        groups->Add(name);
        kinds->Add(TTreeList::CellText(rows[i], TreeListGroupType) == Narrow("グローバル") ? "T"
                                                                                           : "F");
        if (i == 0)
            caption = onlySelected ? "User,FullName," : "Member,FullName,";
        else
            caption += ",";
        caption += CaptionCell(SpreadsheetTextCell(name));
    }
    AnsiString header = "Member,FullName";
    for (int j = 0; j < groups->Count(); ++j)
        header += ",G" + IntToStr(j);

    dataSet->SetHeaderLine(true);
    dataSet->LoadFromCsvText(header + "\r\n" + caption + "\r\n");
    FillMatrixRows(groups.get(), kinds.get(), dataSet.get());
    dataSet->SaveToCsvFile(fileName, QStringToAnsi(SaveDialog1.FileName));
    if (!OpenAfterExport)
        return;
    const HINSTANCE opened = ShellExecuteA(reinterpret_cast<HWND>(effectiveWinId()), "open",
                                           fileName.c_str(), "", "", SW_HIDE);
    wait.reset();
    // Without a program for CSV files nothing would appear: say where the file is.
    if (opened <= 32)
        Dialogs::ShowMessage(
            this, QStringLiteral("グループメンバ対応表を保存しましたが、開けませんでした: ") +
                      QFile::decodeName(encodedName));
}

void TGroupListFrame::FillMatrixRows(TStrings* Groups, TStrings* Kinds, TCsvDataSet* DataSet) {
    const auto count = static_cast<std::size_t>(Groups->Count());
    const bool withUsers = !ExcludeUserCheckBox->isChecked();
    auto userIds = std::make_unique<TStringList>();
    auto fullNames = std::make_unique<TStringList>();
    if (withUsers && FUserView != nullptr) // no fill yet: no user view to read
        FUserView->GetUserRows(userIds.get(), fullNames.get());

    // Rows are the exported groups, then the users; a member list marks a row when it names
    // that very account.
    std::vector<AnsiString> rowNames;
    rowNames.reserve(count + static_cast<std::size_t>(userIds->Count()));
    for (std::size_t i = 0; i < count; ++i)
        rowNames.push_back(Groups->Get(static_cast<int>(i)));
    for (int k = 0; k < userIds->Count(); ++k)
        rowNames.push_back(userIds->Ref(k));
    TMatrixMarks marks(std::move(rowNames), count, count);

    // Local groups qualify members with the name of the domain that holds them; the target's
    // own is asked of its security authority once, when a qualified member first turns up.
    std::optional<AnsiString> accountDomain;
    const std::function<const AnsiString&()> targetDomain = [&]() -> const AnsiString& {
        if (!accountDomain)
            accountDomain = GetAccountDomainName(UserMan2->MachineName());
        return *accountDomain;
    };

    // Every member list is read before the first row, so that a refused read stops the
    // export before any row exists.
    for (std::size_t j = 0; j < count; ++j) {
        const int index = static_cast<int>(j);
        TStrings* members = nullptr;
        if (Kinds->Get(index) == "T") {
            UserMan2->SetGlobalGroupName(Groups->Get(index));
            members = UserMan2->GlobalGroupMembers();
        } else {
            UserMan2->SetLocalGroupName(Groups->Get(index));
            members = UserMan2->LocalGroupMembers();
        }
        marks.MarkMembers(j, *members, targetDomain);
        Progress::Report(TProgressList::MatrixMembers, index + 1, static_cast<int>(count));
    }

    TField& member = DataSet->FieldByName("Member");
    TField& fullName = DataSet->FieldByName("FullName");
    std::vector<TField*> columns;
    columns.reserve(count);
    for (std::size_t j = 0; j < count; ++j)
        columns.push_back(
            &DataSet->FieldByName(AnsiString("G").append(IntToStr(static_cast<int>(j)))));
    const AnsiString mark = Narrow("●");

    // Names are compared as the directory gives them; only the cells written are guarded.
    // Fields widen to the values put in them, so a long full name goes out whole.
    auto appendRow = [&](std::size_t row, const AnsiString& name, const AnsiString* full) {
        DataSet->Append();
        DataSet->SetFieldText(member, SpreadsheetTextCell(name));
        if (full != nullptr)
            DataSet->SetFieldText(fullName, SpreadsheetTextCell(*full));
        for (std::size_t j = 0; j < count; ++j)
            if (marks.Marked(row, j))
                DataSet->SetFieldText(*columns[j], mark);
        DataSet->Post();
    };
    for (std::size_t i = 0; i < count; ++i)
        appendRow(i, Groups->Get(static_cast<int>(i)), nullptr); // a group row has no full name
    if (!withUsers)
        return;
    for (int k = 0; k < userIds->Count(); ++k)
        appendRow(count + static_cast<std::size_t>(k), userIds->Ref(k), &fullNames->Ref(k));
}
