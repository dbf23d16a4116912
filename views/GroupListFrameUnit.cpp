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
#include <string_view>
#include <unordered_map>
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

// Whether the joined member text of a matrix column holds Entry. Searched from character
// starts only: the second byte of a double-byte character may be 0x5C, and taking it for the
// backslash of a qualified name would mark a group whose name is the tail of a member's name.
bool Lists(const AnsiString& Joined, const AnsiString& Entry) {
    return ContainsKeyword(Joined, Entry);
}

// Text between two others; built by appending (GCC 12 warns falsely on "x" + std::string).
AnsiString Between(const char* before, const AnsiString& text, const char* after) {
    AnsiString result(before);
    result.append(text).append(after);
    return result;
}

// Which user rows each column marks: row k, column j is marked when Lists finds "," + id +
// "," in the joined text of column j. When no comma of that text follows a lead byte (always
// so in well-formed text), every comma starts a character, and an id without a comma is found
// exactly when it is one of the pieces between two commas; such ids are looked up in an index
// instead of searching every column's text for every user. Other ids and other texts are
// searched as written. The result is one flag per row and column, row by row.
std::vector<char> UserMarks(const TStringList& Ids, const std::vector<AnsiString>& Joined) {
    const std::size_t columns = Joined.size();
    const auto rows = static_cast<std::size_t>(Ids.Count());
    std::vector<char> marks(rows * columns, 0);
    auto searchAll = [&](std::size_t k, std::size_t j) {
        if (Lists(Joined[j], Between(",", Ids.Ref(static_cast<int>(k)), ",")))
            marks[k * columns + j] = 1;
    };
    std::unordered_map<std::string_view, std::vector<std::size_t>> rowsOf;
    std::vector<std::size_t> withComma;
    for (std::size_t k = 0; k < rows; ++k) {
        const AnsiString& id = Ids.Ref(static_cast<int>(k));
        if (id.find(',') == AnsiString::npos)
            rowsOf[id].push_back(k);
        else
            withComma.push_back(k);
    }
    for (std::size_t j = 0; j < columns; ++j) {
        const std::string_view text = Joined[j];
        for (std::size_t k : withComma)
            searchAll(k, j);
        bool wellFormed = true;
        for (std::size_t c = text.find(','); c != std::string_view::npos && wellFormed;
             c = text.find(',', c + 1))
            wellFormed = c == 0 || !IsLeadByte(static_cast<unsigned char>(text[c - 1]));
        if (!wellFormed) {
            for (const auto& [id, ks] : rowsOf)
                for (std::size_t k : ks)
                    searchAll(k, j);
            continue;
        }
        std::size_t previous = std::string_view::npos;
        for (std::size_t c = text.find(','); c != std::string_view::npos; c = text.find(',', c + 1)) {
            if (previous != std::string_view::npos) {  // the piece between two commas, maybe empty
                auto found = rowsOf.find(text.substr(previous + 1, c - previous - 1));
                if (found != rowsOf.end())
                    for (std::size_t k : found->second)
                        marks[k * columns + j] = 1;
            }
            previous = c;
        }
    }
    return marks;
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
    TWaitCursor wait;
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
    dataSet->SaveToCsvFile(fileName);
    ShellExecuteA(reinterpret_cast<HWND>(effectiveWinId()), "open", fileName.c_str(), "", "",
                  SW_HIDE);
}

void TGroupListFrame::FillMatrixRows(TStrings* Groups, TStrings* Kinds, TCsvDataSet* DataSet) {
    const int count = Groups->Count();
    // Every member list is read before the first row, so that a refused read stops the
    // export before any row exists.
    std::vector<AnsiString> joined;
    joined.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        TStrings* members = nullptr;
        if (Kinds->Get(j) == "T") {
            UserMan2->SetGlobalGroupName(Groups->Get(j));
            members = UserMan2->GlobalGroupMembers();
        } else {
            UserMan2->SetLocalGroupName(Groups->Get(j));
            members = UserMan2->LocalGroupMembers();
        }
        joined.push_back(Between(",", members->CommaText(), ","));
    }

    TField& member = DataSet->FieldByName("Member");
    TField& fullName = DataSet->FieldByName("FullName");
    std::vector<TField*> columns;
    columns.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
        columns.push_back(&DataSet->FieldByName(AnsiString("G").append(IntToStr(j))));
    const AnsiString mark = Narrow("●");

    // Names are compared as the directory gives them; only the cells written are guarded.
    for (int i = 0; i < count; ++i) {
        const AnsiString name = Groups->Get(i);
        DataSet->Append();
        member.SetAsString(SpreadsheetTextCell(name));
        for (int j = 0; j < count; ++j) {
            const AnsiString& text = joined[static_cast<std::size_t>(j)];
            // Global groups list plain names; local groups list DOMAIN\name.
            if (Lists(text, Between(",", name, ",")) || Lists(text, Between("\\", name, ",")))
                columns[static_cast<std::size_t>(j)]->SetAsString(mark);
        }
        DataSet->Post();
    }

    if (ExcludeUserCheckBox->isChecked())
        return;
    auto userIds = std::make_unique<TStringList>();
    auto fullNames = std::make_unique<TStringList>();
    if (FUserView != nullptr) // no fill yet: no user view to read
        FUserView->GetUserRows(userIds.get(), fullNames.get());
    const std::vector<char> marks = UserMarks(*userIds, joined);
    for (int k = 0; k < userIds->Count(); ++k) {
        DataSet->Append();
        member.SetAsString(SpreadsheetTextCell(userIds->Ref(k)));
        fullName.SetAsString(SpreadsheetTextCell(fullNames->Ref(k)));
        for (int j = 0; j < count; ++j)
            if (marks[static_cast<std::size_t>(k) * static_cast<std::size_t>(count) + static_cast<std::size_t>(j)])
                columns[static_cast<std::size_t>(j)]->SetAsString(mark);
        DataSet->Post();
    }
}
