#pragma once
// The user view: the enabled user accounts of the target, one row each, and their export as a
// tab-separated text file.

#include "accounts/UserMan.h"
#include "membership/UserRows.h"
#include "views/Dialogs.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TFileEncodingBox;
class TTreeList;

class TUserListFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TUserListFrame(QWidget* parent = nullptr);
    ~TUserListFrame() override;

    // Clears the list and lists the accounts of the target that Domain names ("." is the
    // local computer, anything else the domain controller of this computer's domain).
    void FillUserList(const AnsiString& Domain, const AnsiString& UserName,
                      const AnsiString& Password);
    void AddUserRow(const AnsiString& Name, const AnsiString& Domain, bool SkipDisabled);
    // Appends every row's user id and full name, top to bottom; the lists are not cleared.
    void GetUserRows(TStrings* UserIds, TStrings* FullNames) const;
    // The rows as the list shows them, top to bottom.
    std::vector<TUserRow> UserRows() const;

    // Columns of TreeList. The last one, "無効" for a disabled account, is shown only after
    // a fill that included disabled accounts.
    enum {
        TreeListDomain,
        TreeListUserID,
        TreeListFullName,
        TreeListDesc,
        TreeListSID,
        TreeListDisabled
    };

    QFrame* Panel1 = nullptr;
    QLabel* StatusLabel = nullptr;
    QCheckBox* EnabledUserOnlyCheckBox = nullptr;
    TTreeList* TreeList = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* UserCountLabel = nullptr; // how many rows the list holds
    QLabel* EncodingLabel = nullptr;
    TFileEncodingBox* EncodingComboBox = nullptr; // the encoding of the text file
    QPushButton* XlsExportButton = nullptr;
    std::unique_ptr<TNTUserMan> NTUserMan;
    TSaveDialog SaveDialog1;

  public slots:
    void XlsExportButtonClick();
};
