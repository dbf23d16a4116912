#pragma once
// A view test over this computer's own accounts: fixture passwd, group and shadow mounted over
// /etc in the test's own mount namespace, with UIDs 2000 to 2999 counted as people, behind the
// local account store in UTF-8.

#include "platform/nss/NamespaceFixture.h"
#include "views/ViewTestSupport.h"

#include "platform/host/nss/NssAccountDatabase.h"
#include "platform/host/nss/NssAccounts.h"

#include <memory>

class LocalHostViewTest : public viewtest::ViewTest {
  protected:
    // Call from SetUp, after ViewTest::SetUp, under ASSERT_NO_FATAL_FAILURE.
    void InstallLocalHost(const char* passwd, const char* group, const char* shadow) {
        ASSERT_NO_FATAL_FAILURE(mounts.Enter());
        ASSERT_NO_FATAL_FAILURE(mounts.MountEtcFile("passwd", passwd));
        ASSERT_NO_FATAL_FAILURE(mounts.MountEtcFile("group", group));
        ASSERT_NO_FATAL_FAILURE(mounts.MountEtcFile("shadow", shadow, 0640));
        ASSERT_NO_FATAL_FAILURE(mounts.MountEtcFile("login.defs", "UID_MIN 2000\nUID_MAX 2999\n"));

        auto h = std::make_unique<host::Host>();
        h->machine.computerName = host::nss::LocalComputerName("UTF-8");
        h->machine.ansiCodePage = 65001;
        h->addStandardLibraries();
        h->addServer(h->machine.computerName, host::MakeLocalAccountStore("UTF-8"));
        Install(std::move(h));
    }
    void TearDown() override {
        ViewTest::TearDown();
        mounts.Leave();
    }

    EtcMounts mounts;
};
