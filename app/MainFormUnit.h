#pragma once
// The main window: the target-domain field, the fetch button and the three tabs.

#include <QWidget>

class QLabel;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QTabWidget;
class QFrame;
class TApplication;
class TUserListFrame;
class TGroupListFrame;

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);

    // The creation event: puts the local computer's domain name into the target field, or
    // shows the start-up message and asks the application to end.
    void FormCreate();

    QTabWidget* PageControl = nullptr;
    QWidget* ElTabSheet1 = nullptr;
    QWidget* UserListTabSheet = nullptr;
    QWidget* GroupListTabSheet = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* DomainNameEdit = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* DomainUserNameLabel = nullptr;
    QLineEdit* DomainUserNameEdit = nullptr;
    QLabel* DomainUserPasswordLabel = nullptr;
    QLineEdit* DomainUserPasswordEdit = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* UserListButton = nullptr;

    // Created by the first press of UserListButton; owned through their tabs.
    TUserListFrame* FUserListFrame = nullptr;
    TGroupListFrame* FGroupListFrame = nullptr;

  public slots:
    void UserListButtonClick();

  private:
    void BuildDomainPage();
    // Makes Sheet's tab available and lets View fill the sheet.
    void DockIntoTab(QWidget* View, QWidget* Sheet);
};

// The program after its system set-up: creates Form1, runs its creation event and then the
// message loop, unless start-up already asked the application to end.
int RunMainForm(TApplication& App);
