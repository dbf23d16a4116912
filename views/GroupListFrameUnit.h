#pragma once
// The group view: the global and local groups of the target, narrowed by a piece of the name
// and by kind, with the focused group's description and members, and the membership matrix.

#include "accounts/UserMan.h"
#include "membership/GroupRows.h"
#include "views/Dialogs.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class TCsvDataSet;
class TFileEncodingBox;
class TTreeList;
class TUserListFrame;

class TGroupListFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TGroupListFrame(QWidget* parent = nullptr);
    ~TGroupListFrame() override;

    // Rebuilds the group list for the target that Domain names ("." is the local computer,
    // anything else the domain controller of this computer's domain) and focuses its first
    // row. UserView is kept for the matrix.
    void FillGroupList(const AnsiString& Domain, const AnsiString& UserName,
                       const AnsiString& Password, TUserListFrame* UserView);
    void AddGroupRow(const AnsiString& GroupName, bool IsGlobal);
    void AddMemberRow(const AnsiString& MemberName);
    // Reads the member list of every exported group (Kinds: "T" global, else local), then
    // appends one row per group and, unless users are excluded, one per user of the stored
    // user view, each marking the columns whose member list names its account: the same
    // name, plain or qualified by the domain that holds the target's accounts.
    void FillMatrixRows(TStrings* Groups, TStrings* Kinds, TCsvDataSet* DataSet);

    // Columns of TreeList and of UserList.
    enum { TreeListGroupType, TreeListGroupID };
    enum { UserListUser, UserListFullName, UserListVia };

    QLabel* StatusLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* KeywordEdit = nullptr;
    QPushButton* ReQueryButton = nullptr;
    QCheckBox* GlobalGroupCheckBox = nullptr;
    QCheckBox* LocalGroupCheckBox = nullptr;
    QSplitter* Splitter1 = nullptr;
    TTreeList* TreeList = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* GroupNameLabel = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* CommentMemo = nullptr;
    TTreeList* UserList = nullptr;
    QLabel* MemberCountLabel = nullptr; // how many members the focused group lists
    QLabel* GroupCountLabel = nullptr;  // how many groups are shown, of how many read
    QPushButton* MakeMatrixButton = nullptr;
    QCheckBox* OnlySelectedCheckBox = nullptr;
    QCheckBox* ExcludeUserCheckBox = nullptr;
    // Members of nested groups: in the matrix (indirect mark) and as child rows of the details.
    QCheckBox* NestedMembersCheckBox = nullptr;
    QLabel* EncodingLabel = nullptr;
    TFileEncodingBox* EncodingComboBox = nullptr; // the encoding of the matrix file
    TSaveDialog SaveDialog1;
    // The window hands a written matrix to the desktop; an export without a window does not.
    bool OpenAfterExport = true;
    std::unique_ptr<TNTUserMan> NTUserMan;
    std::unique_ptr<TNTUserMan> UserMan2;

  public slots:
    void ReQueryButtonClick();
    void TreeListFocusedNodeChanged(QTreeWidgetItem* AFocusedNode,
                                    QTreeWidgetItem* APrevFocusedNode);
    void MakeMatrixButtonClick();
    // Shows the focused group's details again, with or without nested members.
    void NestedMembersCheckBoxClick();

  private:
    void AttachFocusedNodeChanged();
    // The members of a nested group as child rows of Parent, and theirs under them; a group
    // already on the way down (a cycle) is not opened again.
    void AddNestedMemberRows(QTreeWidgetItem* Parent, const TGroupRow& Group,
                             class TMembershipWalker& Walker, std::vector<TGroupRow>& Path);
    void ShowNestedColumn(bool Show);
    void DetachFocusedNodeChanged();
    void ShowGroupCount();

    AnsiString FDomain;
    AnsiString FUserName;
    AnsiString FPassword;
    TUserListFrame* FUserView = nullptr; // not owned
    QMetaObject::Connection FFocusedNodeChanged;
    int FGroupsRead = 0; // groups of the ticked kinds that the last fill read
};
