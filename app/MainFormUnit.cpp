/*
 * Builds the main window and drives a fetch from it. The constructor lays out three tabs and hides
 * the two list tabs until they have content. FormCreate either puts the start domain into
 * DomainNameEdit or shows the start-up failure and asks the application to end. The button handler
 * creates the user-list and group-list frames on first use, docks each into its tab and fills both
 * for the domain in the field. RunMainForm runs the creation event before the window is shown, so
 * a start-up failure never opens the window.
 */
#include "app/MainFormUnit.h"

#include "app/Application.h"
#include "app/FailureCause.h"
#include "views/AnsiText.h"
#include "views/Dialogs.h"
#include "views/EventHandler.h"
#include "views/GroupListFrameUnit.h"
#include "views/UserListFrameUnit.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <variant>

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("User Group 一覧表"));
    setGeometry(332, 180, 760, 479);
    // The form's face is a Japanese proportional Gothic; where it is missing, a CJK font
    // installed on the machine stands in for it.
    QFont face = font();
    face.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    face.setPixelSize(12);
    setFont(face);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);

    ElTabSheet1 = new QWidget;
    UserListTabSheet = new QWidget;
    GroupListTabSheet = new QWidget;
    ElTabSheet1->setObjectName("ElTabSheet1");
    UserListTabSheet->setObjectName("UserListTabSheet");
    GroupListTabSheet->setObjectName("GroupListTabSheet");
    PageControl->addTab(ElTabSheet1, QStringLiteral("ドメイン情報入力"));
    PageControl->addTab(UserListTabSheet, QStringLiteral("ユーザ一覧"));
    PageControl->addTab(GroupListTabSheet, QStringLiteral("グループ一覧"));
    // Indices 1 and 2 are the user and group tabs, in the order addTab added them; they stay
    // hidden and disabled until DockIntoTab first shows them.
    for (int i = 1; i <= 2; ++i) {
        PageControl->setTabVisible(i, false);
        PageControl->setTabEnabled(i, false);
    }
    PageControl->setCurrentIndex(0);

    BuildDomainPage();
}

void TForm1::BuildDomainPage() {
    auto* page = new QVBoxLayout(ElTabSheet1);

    auto* domainRow = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("対象ドメイン："));
    DomainNameEdit = new QLineEdit(QStringLiteral("."));
    DomainNameEdit->setObjectName("DomainNameEdit");
    DomainNameEdit->setFixedWidth(160);
    Label1 = new QLabel(
        QStringLiteral("「.」を入力すると、ローカルマシンのユーザ・グループを表示します"));
    domainRow->addWidget(Label3);
    domainRow->addWidget(DomainNameEdit);
    domainRow->addWidget(Label1);
    domainRow->addStretch();
    page->addLayout(domainRow);

    // The credentials box is part of the form but never shown, so the credentials handed to
    // the views are always empty.
    GroupBox1 = new QGroupBox(QStringLiteral("ドメインにアクセスできるユーザ"));
    auto* credentials = new QHBoxLayout(GroupBox1);
    DomainUserNameLabel = new QLabel(QStringLiteral("ユーザ名："));
    DomainUserNameEdit = new QLineEdit;
    DomainUserPasswordLabel = new QLabel(QStringLiteral("パスワード："));
    DomainUserPasswordEdit = new QLineEdit;
    DomainUserPasswordEdit->setEchoMode(QLineEdit::Password);
    credentials->addWidget(DomainUserNameLabel);
    credentials->addWidget(DomainUserNameEdit);
    credentials->addWidget(DomainUserPasswordLabel);
    credentials->addWidget(DomainUserPasswordEdit);
    GroupBox1->setVisible(false);
    page->addWidget(GroupBox1);
    page->addStretch();

    Panel1 = new QFrame;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(41);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(Panel1);
    UserListButton = new QPushButton(QStringLiteral("ユーザ情報取得"));
    UserListButton->setObjectName("UserListButton");
    bar->addWidget(UserListButton);
    bar->addStretch();
    page->addWidget(Panel1);

    ConnectEvent(UserListButton, &QPushButton::clicked, this, &TForm1::UserListButtonClick);
}

void TForm1::FormCreate() {
    const auto found = FindStartDomain();
    // FindStartDomain yields either a domain name or a TStartFailure; on success the application
    // is left running.
    if (const auto* domain = std::get_if<AnsiString>(&found)) {
        DomainNameEdit->setText(AnsiToQString(*domain));
        return;
    }
    const auto& failure = std::get<TStartFailure>(found);
    Dialogs::ShowMessage(this, failure.text, failure.detail);
    // Without an application instance, only the message is shown; otherwise RunMainForm sees
    // Terminated() and returns this status.
    if (auto* app = TApplication::Instance())
        app->Terminate(failure.status);
}

void TForm1::DockIntoTab(QWidget* View, QWidget* Sheet) {
    // Sheet must already be one of PageControl's pages; the caller docks each sheet only once,
    // because a second layout would not be installed on a widget that already has one.
    const int tab = PageControl->indexOf(Sheet);
    PageControl->setTabVisible(tab, true);
    PageControl->setTabEnabled(tab, true);
    auto* layout = new QVBoxLayout(Sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
}

void TForm1::UserListButtonClick() {
    // Later presses reuse the frame and only refill it.
    if (FUserListFrame == nullptr) {
        FUserListFrame = new TUserListFrame(UserListTabSheet);
        DockIntoTab(FUserListFrame, UserListTabSheet);
    }
    PageControl->setCurrentWidget(UserListTabSheet);
    FUserListFrame->FillUserList(QStringToAnsi(DomainNameEdit->text()),
                                 QStringToAnsi(DomainUserNameEdit->text()),
                                 QStringToAnsi(DomainUserPasswordEdit->text()));

    // The group frame is given the user frame, which by this point has been filled for the same
    // domain and credentials.
    if (FGroupListFrame == nullptr) {
        FGroupListFrame = new TGroupListFrame(GroupListTabSheet);
        DockIntoTab(FGroupListFrame, GroupListTabSheet);
    }
    FGroupListFrame->FillGroupList(QStringToAnsi(DomainNameEdit->text()),
                                   QStringToAnsi(DomainUserNameEdit->text()),
                                   QStringToAnsi(DomainUserPasswordEdit->text()), FUserListFrame);
}

int RunMainForm(TApplication& App) {
    TForm1 Form1;
    Form1.FormCreate();
    // FormCreate may already have asked to end; then neither the window nor the event loop runs.
    if (App.Terminated())
        return App.TerminateStatus();
    Form1.show();
    return App.exec();
}
