// The primary domain controller and the primary domain of the local computer.

#include "SystemApiFixture.h"

#include "accounts/NTCommon.h"

#include <string>
#include <vector>

namespace {

using host::OsFamily;
using testsupport::RaisedBy;

class Domain : public testsupport::SystemApiTest {};

// Both NT versions and the 95 family must reach the same controller and domain through their
// different bindings.
TEST_F(Domain, AMemberFindsItsControllerAndTheDomainsNetBiosName) {
    for (auto [family, major] :
         {std::pair{OsFamily::NT, 10u}, {OsFamily::NT, 4u}, {OsFamily::Windows95, 4u}}) {
        SCOPED_TRACE(major);
        UseDemoHost(family, major);
        EXPECT_EQ(GetPrimaryDCName(), "\\\\DC01");
        EXPECT_EQ(GetCurrentDomainName(), "KAISHA");
        // The controller's own authority is asked.
        EXPECT_EQ(CallArgs("LsaOpenPolicy", 0), std::vector<std::string>{"\\\\DC01"});
        // These pin the exact access argument and information class passed to the authority.
        EXPECT_EQ(CallArgs("LsaOpenPolicy", 1), std::vector<std::string>{"1"});
        EXPECT_EQ(CallArgs("LsaQueryInformationPolicy", 0), std::vector<std::string>{"3"});
        // Every opened policy is closed and every returned buffer is freed on the success path.
        EXPECT_TRUE(H().openPolicies.empty());
        ExpectBuffersBalanced();
    }
}

// An empty server name is passed through as it is, which opens the local authority.
TEST_F(Domain, AnEmptyServerAsksTheLocalAuthority) {
    EXPECT_EQ(GetPrimaryDomainName(""), "KAISHA");
    EXPECT_EQ(CallArgs("LsaOpenPolicy", 0), std::vector<std::string>{""});
    EXPECT_TRUE(H().openPolicies.empty());
}

// A computer outside a domain fails at the controller look-up with code 2453 and its table text.
// No policy is opened afterwards.
TEST_F(Domain, AComputerOutsideADomainGetsTheControllerNotFoundError) {
    UseDemoHost(OsFamily::NT, 10, [](host::Host& h) { h.machine.domainMember = false; });
    const std::string message = "2453:  Could not find domain controller for this domain.";
    ENTException e = RaisedBy([] { GetPrimaryDCName(); });
    EXPECT_EQ(e.ErrorCode, 2453);
    EXPECT_EQ(e.Message, message);
    e = RaisedBy([] { GetCurrentDomainName(); });
    EXPECT_EQ(e.ErrorCode, 2453);
    EXPECT_EQ(e.Message, message);
    EXPECT_EQ(H().countCalls("LsaOpenPolicy"), 0u);
}

// Asking the controller gives the domain; asking the local authority with an empty server gives
// the computer's own name. Both use the same information class.
TEST_F(Domain, TheAccountDomainIsTheControllersDomainOrTheComputersOwnName) {
    EXPECT_EQ(GetAccountDomainName("\\\\DC01"), "KAISHA");
    EXPECT_EQ(GetAccountDomainName(""), "PC-SOUMU01");
    EXPECT_EQ(CallArgs("LsaOpenPolicy", 0), (std::vector<std::string>{"\\\\DC01", ""}));
    EXPECT_EQ(CallArgs("LsaQueryInformationPolicy", 0), (std::vector<std::string>{"5", "5"}));
    EXPECT_TRUE(H().openPolicies.empty());
    ExpectBuffersBalanced();

    // Here the open succeeds but the query fails, so the open policy must still be closed.
    H().faults.push_back(testsupport::FailEvery("LsaQueryInformationPolicy",
                                                static_cast<std::uint32_t>(STATUS_ACCESS_DENIED)));
    ENTException e = RaisedBy([] { GetAccountDomainName(""); });
    EXPECT_EQ(e.ErrorCode, STATUS_ACCESS_DENIED);
    EXPECT_TRUE(H().openPolicies.empty());
    ExpectBuffersBalanced();
}

struct LsaFailure {
    const char* entry;
    NTSTATUS status;
    std::string message;
};

// ErrorCode keeps the raw NTSTATUS, while the message holds the system text of its translated
// Windows error, here 5 or 1722. Each failure point must still close the policy and free what it
// got.
TEST_F(Domain, AFailingAuthorityRaisesItsStatusAndReleasesWhatItGot) {
    const LsaFailure cases[] = {
        {"LsaOpenPolicy", STATUS_ACCESS_DENIED, "5: Access is denied.\r\n"},
        {"LsaQueryInformationPolicy", STATUS_ACCESS_DENIED, "5: Access is denied.\r\n"},
        {"LsaQueryInformationPolicy", RPC_NT_SERVER_UNAVAILABLE,
         "1722: The RPC server is unavailable.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        UseDemoHost(OsFamily::NT, 10, [&](host::Host& h) {
            h.faults.push_back(
                testsupport::FailEvery(c.entry, static_cast<std::uint32_t>(c.status)));
        });
        ENTException e = RaisedBy([] { GetCurrentDomainName(); });
        EXPECT_EQ(e.ErrorCode, c.status);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_TRUE(H().openPolicies.empty());
        ExpectBuffersBalanced();
    }
}

// The network call's own error is raised directly, with the system's text for it.
TEST_F(Domain, AnUnreachableControllerRaisesFromTheNetworkCall) {
    UseDemoHost(OsFamily::NT, 10, [](host::Host& h) {
        h.faults.push_back(testsupport::FailEvery("NetGetDCName", ERROR_BAD_NETPATH));
    });
    ENTException e = RaisedBy([] { GetPrimaryDCName(); });
    EXPECT_EQ(e.ErrorCode, 53);
    EXPECT_EQ(e.Message, "53: The network path was not found.\r\n");
}

} // namespace
