// Starting on this computer when it is joined to the test domain: its configuration names the
// domain, the DNS of the throw-away domain controller serves the SRV record, and the window
// shows the domain's NetBIOS name. Run inside the controller's namespace by
// scripts/dc/with-dc.sh.

#include "views/ViewTestSupport.h"

#include "app/MainFormUnit.h"
#include "platform/host/machine/DiscoveryError.h"
#include "platform/host/machine/ThisMachine.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace viewtest;

namespace {

class ThisMachine : public ViewTest {
  protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        if (!std::getenv("UGL_DC_URI")) {
            GTEST_FAIL() << "UGL_DC_URI is not set: run through scripts/dc/with-dc.sh";
        }
        // This computer's code page follows its locale, as at the program's start.
        previousLocale = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, previousLocale.c_str());
        ViewTest::TearDown();
    }

    host::machine::ThisMachineOptions WithSmbConf(const std::string& text)
    {
        const QString path = folder.filePath("smb.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        file.close();
        host::machine::ThisMachineOptions options;
        options.config.smbConf = path.toStdString();
        options.config.krb5Conf = {folder.filePath("no-krb5.conf").toStdString()};
        options.resolver.timeoutSeconds = 1;
        options.resolver.attempts = 1;
        return options;
    }

    std::string previousLocale;
    QTemporaryDir folder;
};

TEST_F(ThisMachine, AJoinedComputerFindsItsControllerAndTheWindowShowsTheDomainsName)
{
    auto h = host::machine::MakeThisMachineHost(
        WithSmbConf("[global]\n  workgroup = EXAMPLE\n  realm = EXAMPLE.TEST\n  security = ads\n"));
    ASSERT_TRUE(h->machine.domainMember);
    EXPECT_EQ(h->machine.domainName, u"EXAMPLE");
    EXPECT_EQ(h->machine.dcName, u"DC1");
    EXPECT_EQ(h->machine.ansiCodePage, 65001u);
    Install(std::move(h));

    TForm1 form;
    form.FormCreate();
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(form.DomainNameEdit->text(), QStringLiteral("EXAMPLE"));
    // UGL_SCREENSHOT_DIR: the window as it starts and both lists filled from the controller.
    const char* dir = std::getenv("UGL_SCREENSHOT_DIR");
    auto shoot = [&](const char* name) {
        if (!dir) return;
        form.resize(860, 520);
        form.show();
        QApplication::processEvents();
        form.grab().save(QDir(dir).filePath(name));
    };
    shoot("screenshot-directory-start.png");
    Press(form.UserListButton);
    EXPECT_TRUE(errors.empty()) << errors.front();
    shoot("screenshot-directory-users.png");
    form.PageControl->setCurrentWidget(form.GroupListTabSheet);
    shoot("screenshot-directory-groups.png");
}

TEST_F(ThisMachine, EachKindOfBadConfigurationIsNamedWithWhatFailed)
{
    struct Case {
        const char* what;
        std::string smbConf;
        const char* expected;
    };
    const Case cases[] = {
        {"a realm without controllers in DNS", "[global]\nrealm = NOWHERE.TEST\nsecurity = ads\n",
         "nowhere.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            host::machine::MakeThisMachineHost(WithSmbConf(c.smbConf));
            ADD_FAILURE() << "no error";
        } catch (const host::machine::DiscoveryError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A computer that belongs to no domain is no error: start-up says so itself.
    auto h = host::machine::MakeThisMachineHost(WithSmbConf("[global]\nworkgroup = HOME\n"));
    EXPECT_FALSE(h->machine.domainMember);
    Install(std::move(h));
    TForm1 form;
    form.FormCreate();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), QStringLiteral("ドメイン環境でしか動きません"));
}

}  // namespace
