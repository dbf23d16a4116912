// The membership matrix of this computer's own accounts, read through the real NSS functions
// from fixture files mounted over /etc, against the memberships NSS itself gives.

#include "LocalHostViewTest.h"
#include "support/MatrixCheck.h"


#include <grp.h>
#include <pwd.h>

using namespace viewtest;

namespace {

// Personal groups (alice, bob, kiosk, postgres, daemon) named like their users; bob's also lists
// alice; staff lists a locked user (postgres) and a system one (daemon); users lists a name that
// is no account (ghost) and is carol's primary group.
const char* kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                      "alice:x:2000:2000:Alice:/home/alice:/bin/bash\n"
                      "bob:x:2001:2001:Bob:/home/bob:/bin/bash\n"
                      "kiosk:x:2002:2002:Kiosk:/home/kiosk:/bin/bash\n"
                      "postgres:x:2003:2003:PostgreSQL:/var/lib/postgresql:/bin/bash\n"
                      "carol:x:2004:100:Carol:/home/carol:/bin/bash\n";
const char* kGroup = "root:x:0:\n"
                     "daemon:x:1:\n"
                     "adm:x:4:daemon,alice\n"
                     "staff:x:50:kiosk,postgres,daemon\n"
                     "users:x:100:alice,bob,ghost\n"
                     "alice:x:2000:\n"
                     "bob:x:2001:alice\n"
                     "kiosk:x:2002:\n"
                     "postgres:x:2003:\n";
const char* kShadow = "postgres:!$6$salt$hash:19000:0:99999:7:::\n";

class LocalMatrix : public LocalHostViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(InstallLocalHost(kPasswd, kGroup, kShadow));
    }
};

// What NSS says each group holds: the users it lists and those whose primary group it is. A
// Linux group holds users only.
matrixcheck::Memberships NssMemberships() {
    matrixcheck::Memberships members;
    setgrent();
    while (const group* gr = getgrent()) {
        auto& held = members[gr->gr_name];
        for (char** m = gr->gr_mem; *m; ++m)
            held.insert({*m, matrixcheck::Kind::User});
        setpwent();
        while (const passwd* pw = getpwent())
            if (pw->pw_gid == gr->gr_gid)
                held.insert({pw->pw_name, matrixcheck::Kind::User});
        endpwent();
    }
    endgrent();
    return members;
}

} // namespace

TEST_F(LocalMatrix, EveryMarkIsAMembershipOfTheRowsKindWithAndWithoutUsers) {
    TNTUserMan groupMan(nullptr), memberMan(nullptr), userMan(nullptr);
    const auto target = matrixcheck::ReadTarget(groupMan, memberMan, userMan, ".");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The traps are there: groups named like users with and without a row, and a name that is
    // no account.
    std::vector<std::string> shown;
    for (const TUserRow& user : target.users)
        shown.push_back(user.UserId);
    EXPECT_EQ(shown, (std::vector<std::string>{"root", "alice", "bob", "kiosk", "carol"}));
    ASSERT_EQ(target.groups.size(), 9u);

    const auto members = NssMemberships();
    ASSERT_TRUE(members.at("users").count({"carol", matrixcheck::Kind::User}));
    const auto [withUsers, withoutUsers] =
        matrixcheck::ExpectBothMatricesExplained(memberMan, target, members);
    RecordProperty("matrix", withUsers);
    RecordProperty("matrixWithoutUsers", withoutUsers);
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}
