// The user view over this computer's own accounts, read through the real NSS functions from
// fixture files mounted over /etc.

#include "LocalHostViewTest.h"

#include "platform/rtl/Notices.h"
#include "views/TreeList.h"
#include "views/UserListFrameUnit.h"

#include <QApplication>
#include <QLabel>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <unistd.h>

using namespace viewtest;

namespace {

const char* kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                      "alice:x:2000:2000:Alice Example,Room 1,,:/home/alice:/bin/bash\n"
                      "bob:x:2001:100:\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E:/home/bob:/bin/bash\n"
                      "carol:x:2002:100:Carol:/home/carol:/bin/bash\n";
const char* kGroup = "root:x:0:\nusers:x:100:alice\nalice:x:2000:\n";
const char* kShadow = "carol:!$6$salt$hash:19000:0:99999:7:::\n";

class LocalUserList : public LocalHostViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(InstallLocalHost(kPasswd, kGroup, kShadow));
    }
};

} // namespace

TEST_F(LocalUserList, ShowsTheNormalEnabledUsersWithFullNamesAndUnixSids)
{
    TUserListFrame view;
    view.FillUserList(".", "", "");

    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(view.TreeList->RowCount(), 3);
    const std::vector<std::vector<std::string>> expected{
        {".", "root", "root", "", "S-1-22-1-0"},
        {".", "alice", "Alice Example", "", "S-1-22-1-2000"},
        {".", "bob", "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E", "", "S-1-22-1-2001"},
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(view.TreeList, i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(H().buffers().outstanding(), 0u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Without /etc/shadow (not root) no lock can be read: every account reads as enabled, so the
// locked carol is listed, and the status line says why; standard error hears it once however
// often the list is filled.
TEST_F(LocalUserList, SaysOnceThatLocksCannotBeReadWithoutShadow) {
    std::vector<std::string> said;
    const Notices::Handler previous =
        Notices::SetHandler([&](const std::string& text) { said.push_back(text); });
    TUserListFrame view;
    for (int fill = 0; fill < 2; ++fill) {
        const gid_t rootGroup = 0;
        ASSERT_EQ(setgroups(0, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(setegid(65534), 0) << std::strerror(errno);
        ASSERT_EQ(seteuid(65534), 0) << std::strerror(errno);
        host::BeginSnapshot(); // each fill is an action of its own, as a press makes it
        view.FillUserList(".", "", "");
        ASSERT_EQ(seteuid(0), 0) << std::strerror(errno);
        ASSERT_EQ(setegid(0), 0) << std::strerror(errno);
        ASSERT_EQ(setgroups(1, &rootGroup), 0) << std::strerror(errno);

        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(view.TreeList->RowCount(), 4);
        EXPECT_EQ(Row(view.TreeList, 3)[1], "carol");
        EXPECT_EQ(view.StatusLabel->text(), QStringLiteral("ドメイン(.)のユーザ一覧を取得中\n") +
                                                QString::fromUtf8(host::kShadowUnreadNotice));
    }
    EXPECT_EQ(said, std::vector<std::string>{host::kShadowUnreadNotice});

    // Read as root, carol's lock is known and nothing is said.
    host::BeginSnapshot();
    view.FillUserList(".", "", "");
    EXPECT_EQ(view.TreeList->RowCount(), 3);
    EXPECT_EQ(view.StatusLabel->text(), QStringLiteral("ドメイン(.)のユーザ一覧を取得中"));
    Notices::SetHandler(previous);
}
