/*
 * Builds the group view's widgets and routes its events through ConnectEvent. FillGroupList keeps
 * the target and detaches the focus handler while it reads groups through a TGroupListModel,
 * adding only those whose name holds the keyword. It then focuses the first row, which loads that
 * group's description and members. With nested members ticked, each member that yields a group
 * opens into child rows, walked by a TMembershipWalker along a path that stops cycles. The matrix
 * button asks for a file, collects the chosen groups, fills a CSV data set from them and the user
 * view's rows, saves it and may open it.
 */
#include "views/GroupListFrameUnit.h"
#include "views/StatusLine.h"

#include "CsvUtil/CsvUtil.h"
#include "membership/Effective.h"
#include "membership/GroupRows.h"
#include "membership/Matrix.h"
#include "platform/win/Narrow.h"
#include "platform/win/Shell32.h"
#include "views/AnsiText.h"
#include "views/EventHandler.h"
#include "views/FileEncodingBox.h"
#include "views/FormResource.h"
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

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

// The description box takes the whole description; a CR LF line break shows as one break.
void ShowComment(QPlainTextEdit* memo, const AnsiString& comment) {
    // Each CR LF pair becomes one LF before the text reaches the box; a lone CR or LF passes
    // through unchanged.
    memo->setPlainText(
        AnsiToQString(comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Re-attaches the focused-row handler however the rebuild of the group list ends.
class TReattachGuard {
  public:
    // The function runs once, in the destructor, and this holds even when the scope is left by an
    // exception. Copying is deleted so it cannot run twice.
    explicit TReattachGuard(std::function<void()> attach) : attach_(std::move(attach)) {}
    ~TReattachGuard() { attach_(); }
    TReattachGuard(const TReattachGuard&) = delete;
    TReattachGuard& operator=(const TReattachGuard&) = delete;

  private:
    std::function<void()> attach_;
};

} // namespace

// Group models take both account managers, while the nested walk and the matrix use UserMan2
// alone.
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
    UserList = new TTreeList({{QStringLiteral("メンバ"), 157},
                              {QStringLiteral("フルネーム"), 217},
                              {QStringLiteral("所属"), 140}});
    UserList->setObjectName("UserList");
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    MemberCountLabel = new QLabel;
    MemberCountLabel->setObjectName("MemberCountLabel");
    // The member count is recomputed on every RowsChanged of the member list.
    connect(UserList, &TTreeList::RowsChanged, this, [this] {
        MemberCountLabel->setText(QStringLiteral("メンバ %1 件").arg(UserList->RowCount()));
    });
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label3);
    nameRow->addWidget(GroupNameLabel, 1);
    nameRow->addWidget(MemberCountLabel);
    detailsLayout->addLayout(nameRow);
    detailsLayout->addWidget(Label2);
    detailsLayout->addWidget(CommentMemo);
    detailsLayout->addWidget(UserList, 1);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    // Neither pane can be dragged shut, and the stretch factor below gives any extra width to the
    // details pane.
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
    GroupCountLabel = new QLabel;
    GroupCountLabel->setObjectName("GroupCountLabel");
    // The group count is redrawn whenever the group list's rows change; FGroupsRead, set by the
    // fill, supplies the total.
    connect(TreeList, &TTreeList::RowsChanged, this, &TGroupListFrame::ShowGroupCount);
    NestedMembersCheckBox = new QCheckBox(QStringLiteral("入れ子のメンバーも含める"));
    NestedMembersCheckBox->setObjectName("NestedMembersCheckBox");
    EncodingLabel = new QLabel(QStringLiteral("文字コード："));
    // This settings key keeps the matrix file's encoding between runs.
    EncodingComboBox = new TFileEncodingBox(QStringLiteral("GroupMatrix/Encoding"));
    EncodingComboBox->setObjectName("EncodingComboBox");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(MakeMatrixButton);
    bottom->addWidget(OnlySelectedCheckBox);
    bottom->addWidget(ExcludeUserCheckBox);
    bottom->addWidget(NestedMembersCheckBox);
    bottom->addWidget(EncodingLabel);
    bottom->addWidget(EncodingComboBox);
    bottom->addStretch();
    bottom->addWidget(GroupCountLabel);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(4, 4, 4, 4);
    frame->addWidget(StatusLabel);
    frame->addWidget(GroupBox1);
    frame->addWidget(Splitter1, 1);
    frame->addLayout(bottom);

    SaveDialog1.DefaultExt = QStringLiteral("csv");
    SaveDialog1.FileName = QStringLiteral("groupmember.csv");

    // Both managers get the same stored values, which the first fill replaces.
    LoadUserManResource(*NTUserMan);
    LoadUserManResource(*UserMan2);

    ConnectEvent(ReQueryButton, &QPushButton::clicked, this, &TGroupListFrame::ReQueryButtonClick);
    ConnectEvent(KeywordEdit, &QLineEdit::returnPressed, this,
                 &TGroupListFrame::ReQueryButtonClick);
    ConnectEvent(MakeMatrixButton, &QPushButton::clicked, this,
                 &TGroupListFrame::MakeMatrixButtonClick);
    // Ticking the box shows the focused group's nested members at once.
    ConnectEvent(NestedMembersCheckBox, &QCheckBox::toggled, this,
                 &TGroupListFrame::NestedMembersCheckBoxClick);
    // The via column and the tree branches stay hidden until nested members are asked for.
    ShowNestedColumn(false);
    // The focused-row handler is attached by the first fill, not here.
}

TGroupListFrame::~TGroupListFrame() = default;

// A second connection would make each focus change load the members twice.
void TGroupListFrame::AttachFocusedNodeChanged() {
    if (FFocusedNodeChanged)
        return; // attached once only
    FFocusedNodeChanged = ConnectEvent(TreeList, &QTreeWidget::currentItemChanged, this,
                                       &TGroupListFrame::TreeListFocusedNodeChanged);
}

// A default Connection marks the handler as detached; AttachFocusedNodeChanged and
// NestedMembersCheckBoxClick both test for it.
void TGroupListFrame::DetachFocusedNodeChanged() {
    disconnect(FFocusedNodeChanged);
    FFocusedNodeChanged = QMetaObject::Connection();
}

void TGroupListFrame::ShowGroupCount() {
    const int shown = TreeList->RowCount();
    // Example: 40 groups read and 12 shown after the keyword give the "12 of all 40" form; 12
    // shown of 12 read gives the single count.
    GroupCountLabel->setText(
        shown < FGroupsRead
            ? QStringLiteral("グループ 全 %1 件中 %2 件").arg(FGroupsRead).arg(shown)
            : QStringLiteral("グループ %1 件").arg(shown));
}

// The target, credentials and user view are kept so that ReQueryButtonClick can fill again with
// the same values.
void TGroupListFrame::FillGroupList(const AnsiString& Domain, const AnsiString& UserName,
                                    const AnsiString& Password, TUserListFrame* UserView) {
    TWaitCursor wait;
    FDomain = Domain;
    FUserName = UserName;
    FPassword = Password;
    FUserView = UserView;

    // The handler is detached while rows are cleared and added, so no focus change along the way
    // reads a group's members.
    DetachFocusedNodeChanged();
    {
        // The guard's scope closes before the first row is focused, so the handler is attached
        // again by then. This also holds when reading the groups throws and the exception passes
        // on.
        TReattachGuard reattach([this] {
            // Nothing may stay focused from the rebuild, so that focusing the first row below
            // always raises the event.
            TreeList->setCurrentItem(nullptr);
            AttachFocusedNodeChanged();
            ShowGroupCount(); // the total may have grown by groups that the keyword hides
        });
        // FGroupsRead is reset before the read; the callback below counts every group read,
        // whether it is shown or not.
        FGroupsRead = 0;
        TreeList->clear();
        StatusLabel->setText(
            AnsiToQString(Narrow("ドメイン(") + Domain + Narrow(")のグループ一覧")));

        TGroupListModel model(*NTUserMan, *UserMan2);
        model.SetTarget(Domain, UserName, Password);
        // Only the ticked kinds are read. Each group arrives through the callback, and AddGroupRow
        // decides whether the keyword lets it show.
        model.ReadGroups(GlobalGroupCheckBox->isChecked(), LocalGroupCheckBox->isChecked(),
                         [this](const TGroupRow& row) {
                             ++FGroupsRead;
                             AddGroupRow(row.Name, row.Global);
                         });
    }
    // The guard cleared the focus, so this always changes the current item and loads the first
    // group's details. An empty list leaves the details as they were.
    if (TreeList->RowCount() > 0)
        TreeList->setCurrentItem(TreeList->Row(0));
}

void TGroupListFrame::ReQueryButtonClick() {
    FillGroupList(FDomain, FUserName, FPassword, FUserView);
}

void TGroupListFrame::AddGroupRow(const AnsiString& GroupName, bool IsGlobal) {
    // The keyword is taken from the edit for each row, so it is the text as it stands during the
    // fill.
    const AnsiString keyword = QStringToAnsi(KeywordEdit->text());
    if (!NameHasKeyword(GroupName, keyword))
        return;
    // The type column holds the global or local caption; the focus handler and the matrix compare
    // against it to recover the kind.
    TreeList->AddRow({Narrow(IsGlobal ? "グローバル" : "ローカル"), GroupName});
}

void TGroupListFrame::TreeListFocusedNodeChanged(QTreeWidgetItem* AFocusedNode,
                                                 QTreeWidgetItem* /*APrevFocusedNode*/) {
    // A null item arrives when the current item is cleared, and the details are then left
    // unchanged.
    if (AFocusedNode == nullptr)
        return;
    TWaitCursor wait;
    const AnsiString group = TTreeList::CellText(AFocusedNode, TreeListGroupID);
    GroupNameLabel->setText(AnsiToQString(group));
    // Old members are removed before the new ones are read, so a read that throws leaves an empty
    // list under the new group name.
    UserList->clear();

    // Anything but the global caption counts as local.
    const bool global =
        TTreeList::CellText(AFocusedNode, TreeListGroupType) == Narrow("グローバル");
    // The member list is read once and walked as a snapshot, so that a membership changing
    // meanwhile can neither skip nor repeat a member.
    TGroupListModel model(*NTUserMan, *UserMan2);
    // The name and the kind taken from the row are used together to read the members, the comment
    // and the nested groups.
    const TGroupRow row{group, global};
    const TMemberList members = model.ReadMembers(row);
    ShowComment(CommentMemo, model.ReadComment(row));
    const bool nested = NestedMembersCheckBox->isChecked();
    ShowNestedColumn(nested);
    {
        // Member rows are added inside one batch scope of the member list.
        TTreeList::TRowBatch batch(*UserList);
        for (const TMember& member : members)
            AddMemberRow(member.Name);
    }
    if (!nested)
        return;
    // The rows may stand in the list's sort order: each is found again by its member.
    std::map<AnsiString, const TMember*> byName;
    // When two members share a name, emplace keeps the first.
    for (const TMember& member : members)
        byName.emplace(member.Name, &member);
    TMembershipWalker walker(*UserMan2);
    // The path starts at the focused group, so a nested group that leads back to it is not opened.
    std::vector<TGroupRow> path{row};
    for (int i = 0; i < UserList->RowCount(); ++i) {
        QTreeWidgetItem* item = UserList->Row(i);
        // Only top-level rows get the direct mark; rows below them name their group in
        // AddNestedMemberRows.
        TTreeList::SetCellText(item, UserListVia, Narrow("直接"));
        const auto found = byName.find(TTreeList::CellText(item, UserListUser));
        if (found == byName.end())
            continue;
        // When NestedGroup yields a group for this member, that group's members become child rows
        // of this row.
        if (const auto group = walker.NestedGroup(*found->second, global))
            AddNestedMemberRows(item, *group, walker, path);
    }
}

void TGroupListFrame::AddMemberRow(const AnsiString& MemberName) {
    TGroupListModel model(*NTUserMan, *UserMan2);
    // A fresh model looks up each full name; the via column is left empty here and is filled only
    // by the nested pass.
    UserList->AddRow({MemberName, model.MemberFullName(MemberName)});
}

void TGroupListFrame::NestedMembersCheckBoxClick() {
    // Details are reread only for a focused group while the handler is attached. A toggle during a
    // fill, or before the first one, only shows or hides the column.
    if (QTreeWidgetItem* focused = TreeList->currentItem(); focused && FFocusedNodeChanged)
        TreeListFocusedNodeChanged(focused, nullptr);
    else
        ShowNestedColumn(NestedMembersCheckBox->isChecked());
}

// The via column, the branch marks and row expansion all follow the same flag.
void TGroupListFrame::ShowNestedColumn(bool Show) {
    UserList->ShowColumn(UserListVia, Show);
    UserList->setRootIsDecorated(Show);
    UserList->setItemsExpandable(Show);
}

void TGroupListFrame::AddNestedMemberRows(QTreeWidgetItem* Parent, const TGroupRow& Group,
                                          TMembershipWalker& Walker, std::vector<TGroupRow>& Path) {
    // Both kind and name must match, so a global group and a local group with the same name count
    // as different.
    for (const TGroupRow& above : Path)
        if (above.Global == Group.Global && above.Name == Group.Name)
            return; // a cycle: the group is already open above
    // Push and pop keep Path to the groups above this row only, so a group may open again in a
    // sibling branch. Example: if A holds B and B holds A, B's members show under A, but A is not
    // opened inside B.
    Path.push_back(Group);
    const AnsiString via = Group.Name + Narrow("経由");
    for (const TMember& member : Walker.Members(Group)) {
        TGroupListModel model(*NTUserMan, *UserMan2);
        // Each child row holds the member's name, its full name and the nested group it came
        // through.
        QTreeWidgetItem* child =
            TTreeList::AddChildRow(Parent, {member.Name, model.MemberFullName(member.Name), via});
        if (const auto nested = Walker.NestedGroup(member, Group.Global))
            AddNestedMemberRows(child, *nested, Walker, Path);
    }
    Path.pop_back();
}

void TGroupListFrame::MakeMatrixButtonClick() {
    // Cancel leaves the file name unchanged and does nothing more.
    if (!SaveDialog1.Execute(this))
        return;
    // The wait cursor is held in an optional so it can end before a message box opens.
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
        // Without the option, every row is taken in the list's current order, which covers only
        // the groups the keyword let through.
        for (int i = 0; i < TreeList->RowCount(); ++i)
            rows.append(TreeList->Row(i));
    }
    std::vector<TGroupRow> chosen;
    chosen.reserve(static_cast<std::size_t>(rows.size()));
    for (const QTreeWidgetItem* row : rows) {
        chosen.push_back(
            TGroupRow{TTreeList::CellText(row, TreeListGroupID),
                      TTreeList::CellText(row, TreeListGroupType) == Narrow("グローバル")});
        // groups and kinds stay parallel: index j holds a group and its kind, "T" for global and
        // "F" for local, which is the form FillMatrixRows reads.
        groups->Add(chosen.back().Name);
        kinds->Add(chosen.back().Global ? "T" : "F");
    }
    // The header is built from the same chosen rows, so its columns line up with the rows filled
    // next.
    LoadMatrixHead(*dataSet, chosen, onlySelected);
    // The collector is created before the rows are filled and is shown in the status label
    // afterwards.
    TNoticeCollector notices; // members the directory would not give, for one
    FillMatrixRows(groups.get(), kinds.get(), dataSet.get());
    ShowNotices(StatusLabel, notices);
    // The path goes as file-system bytes for writing, together with the ANSI form of the same
    // path.
    SaveMatrixFile(*dataSet, EncodingComboBox->Encoding(), fileName,
                   QStringToAnsi(SaveDialog1.FileName));
    // Exports with OpenAfterExport off end here, after the file is saved.
    if (!OpenAfterExport)
        return;
    // ShellExecuteA opens the file with the program registered for its type; a result of 32 or
    // less means it failed.
    const HINSTANCE opened = ShellExecuteA(reinterpret_cast<HWND>(effectiveWinId()), "open",
                                           fileName.c_str(), "", "", SW_HIDE);
    // The wait cursor ends before any message box appears.
    wait.reset();
    // Without a program for CSV files nothing would appear: say where the file is.
    if (opened <= 32)
        Dialogs::ShowMessage(
            this, QStringLiteral("グループメンバ対応表を保存しましたが、開けませんでした: ") +
                      QFile::decodeName(encodedName));
}

void TGroupListFrame::FillMatrixRows(TStrings* Groups, TStrings* Kinds, TCsvDataSet* DataSet) {
    std::vector<TGroupRow> groups;
    groups.reserve(static_cast<std::size_t>(Groups->Count()));
    // Kinds needs at least as many entries as Groups, and only an exact "T" means global.
    for (int j = 0; j < Groups->Count(); ++j)
        groups.push_back(TGroupRow{Groups->Get(j), Kinds->Get(j) == "T"});
    // The leading :: calls the free FillMatrixRows; without it, the name would resolve to this
    // member function. The nested box switches the matrix to effective membership.
    TMatrixOptions options;
    options.OnlySelected = OnlySelectedCheckBox->isChecked();
    options.ExcludeUsers = ExcludeUserCheckBox->isChecked();
    options.Effective = NestedMembersCheckBox->isChecked();
    // Before the first fill there is no user view to read.
    const std::vector<TUserRow> users =
        FUserView != nullptr ? FUserView->UserRows() : std::vector<TUserRow>{};
    ::FillMatrixRows(*UserMan2, groups, users, options, *DataSet);
}
