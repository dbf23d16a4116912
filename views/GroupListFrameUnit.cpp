#include "views/GroupListFrameUnit.h"

#include "accounts/NTCommon.h"
#include "platform/win/Narrow.h"
#include "views/AnsiText.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"
#include "views/WaitCursor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>

namespace {

// The values the frame's resource stores for an account manager. They name no credentials,
// so loading them reaches no server; the first fill replaces them.
void LoadUserManResource(TNTUserMan& man) {
    man.BeginLoading();
    man.SetDomainName("DEVDOMAIN");
    man.SetMachineName("\\\\DEVSERVER");
    man.SetUserName("Administrator");
    man.SetGlobalGroupName("Domain Users");
    man.Loaded();
}

// Whether Keyword occurs in Name, compared byte for byte but only from character starts, so
// that the second byte of a double-byte character never begins a match.
bool ContainsKeyword(const AnsiString& Name, const AnsiString& Keyword) {
    std::size_t pos = 0;
    while (pos + Keyword.size() <= Name.size()) {
        if (Name.compare(pos, Keyword.size(), Keyword) == 0)
            return true;
        pos += (IsLeadByte(static_cast<unsigned char>(Name[pos])) && pos + 1 < Name.size()) ? 2 : 1;
    }
    return false;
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

    connect(ReQueryButton, &QPushButton::clicked, this, &TGroupListFrame::ReQueryButtonClick);
    connect(MakeMatrixButton, &QPushButton::clicked, this, &TGroupListFrame::MakeMatrixButtonClick);
    // The focused-row handler is attached by the first fill, not here.
}

TGroupListFrame::~TGroupListFrame() = default;

void TGroupListFrame::AttachFocusedNodeChanged() {
    FFocusedNodeChanged =
        connect(TreeList, &QTreeWidget::currentItemChanged, this,
                &TGroupListFrame::TreeListFocusedNodeChanged, Qt::UniqueConnection);
}

void TGroupListFrame::DetachFocusedNodeChanged() {
    disconnect(FFocusedNodeChanged);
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
            for (int i = 0; i < groups->Count(); ++i)
                AddGroupRow(groups->Get(i), true);
        }
        if (LocalGroupCheckBox->isChecked()) {
            TStrings* groups = NTUserMan->LocalGroups();
            for (int i = 0; i < groups->Count(); ++i)
                AddGroupRow(groups->Get(i), false);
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
    int count = 0;
    if (global) {
        UserMan2->SetGlobalGroupName(group);
        count = UserMan2->GlobalGroupMembers()->Count();
        ShowComment(CommentMemo, UserMan2->GlobalGroupComment());
    } else {
        UserMan2->SetLocalGroupName(group);
        count = UserMan2->LocalGroupMembers()->Count();
        ShowComment(CommentMemo, UserMan2->LocalGroupComment());
    }
    for (int i = 0; i < count; ++i) {
        TStrings* members = global ? UserMan2->GlobalGroupMembers() : UserMan2->LocalGroupMembers();
        AddMemberRow(members->Get(i));
    }
}

void TGroupListFrame::AddMemberRow(const AnsiString& MemberName) {
    UserMan2->SetUserName(MemberName);
    UserList->AddRow({MemberName, UserMan2->UserInfo()->FullName()});
}

void TGroupListFrame::MakeMatrixButtonClick() {}
