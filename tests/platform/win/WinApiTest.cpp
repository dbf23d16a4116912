// What a caller of the stand-in Windows interfaces may rely on: the entry points are reached
// as the program reaches them, through LoadLibraryA and GetProcAddress.

#include "platform/host/AccountDatabase.h"
#include "support/Bind.h"
#include "support/MemoryStore.h"
#include "platform/host/memory/MemoryAccountDatabase.h"
#include "platform/host/DemoHost.h"
#include "platform/host/Host.h"
#include "platform/win/EntryPoints.h"
#include "platform/win/Kernel32.h"
#include "platform/win/Mpr.h"
#include "platform/win/Security.h"
#include "platform/win/Shell32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The domain's SID: revision 1, authority {0,0,0,0,0,5} and four sub-authorities. An account under
// it appends its relative id as a fifth sub-authority, so its SID takes 8 + 4 * 5 = 28 bytes, the
// size LookupAccountNameA and GetLengthSid are expected to report below.
const host::Sid kDomainSid{1, {0, 0, 0, 0, 0, 5}, {21, 111, 222, 333}};

// A member workstation WS01 of the domain CORP, whose controller DC1 holds `users` users.
std::unique_ptr<host::Host> MakeHost(int users = 3, host::OsFamily family = host::OsFamily::NT)
{
    // Each call builds a whole new host that a test then installs; both account databases are
    // handed to addServer through moved unique_ptrs, so the host holds them from then on.
    auto h = std::make_unique<host::Host>();
    h->recordCalls = true;  // these tests read the call log
    h->machine.computerName = u"WS01";
    h->machine.family = family;
    h->machine.domainName = u"CORP";
    h->machine.dcName = u"DC1";
    // Fills the library list that LoadLibraryA and GetProcAddress consult, as the loader tests
    // show by editing the exports of its first entry.
    h->addStandardLibraries();
    auto dc = std::make_unique<host::MemoryAccountDatabase>(u"CORP", kDomainSid);
    // Users are named user0 to user{users-1} with ids 1000 + i. With the default of three, user1
    // has id 1001, the relative id that NetUserGetInfo and LookupAccountNameA return, and the
    // thousand-user test expects user0 through user999.
    for (int i = 0; i < users; ++i) {
        host::User u;
        std::string name = "user" + std::to_string(i);
        // Widens each byte to one char16_t, which is enough because the generated names are plain
        // ASCII.
        u.name = host::WString(name.begin(), name.end());
        u.userId = 1000 + static_cast<std::uint32_t>(i);
        dc->addUser(u);
    }
    // Staff has user0 and user1 as members; its 1200 reappears as the last sub-authority of the
    // Administrators member below, tying that member's SID to this group.
    host::GlobalGroup staff{u"Staff", u"everyone", 1200, 7, {u"user0", u"user1"}};
    dc->addGlobalGroup(staff);
    h->addServer(u"DC1", std::move(dc));
    // The workstation's own database has another domain SID (21, 9, 8, 7), so its local accounts
    // get SIDs distinct from CORP's.
    auto ws = std::make_unique<host::MemoryAccountDatabase>(
        u"WS01", host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 9, 8, 7}});
    host::User admin;
    admin.name = u"Administrator";
    admin.userId = 500;
    ws->addUser(admin);
    // Administrators starts with exactly one member: the Staff group by SID, use Group and the
    // name "CORP\\Staff". The member-listing tests count on it coming first, before anything they
    // add.
    host::LocalGroup admins{u"Administrators", u"", {}};
    admins.members.push_back({host::Sid{1, {0, 0, 0, 0, 0, 5}, {21, 111, 222, 333, 1200}}, host::SidUse::Group,
                              u"CORP\\Staff"});
    ws->addLocalGroup(admins);
    h->addServer(u"WS01", std::move(ws));
    return h;
}

// Every test gets a freshly installed three-user host, and TearDown installs nullptr so no host,
// not even one a test installed itself, carries over to the next test.
class WinApi : public ::testing::Test {
  protected:
    void SetUp() override { host::Host::install(MakeHost()); }
    void TearDown() override { host::Host::install(nullptr); }
    host::Host& H() { return host::Host::current(); }
    // Reads the buffer ledger: no block still outstanding, none released with the wrong routine,
    // none released that the ledger did not know, as in a second release. Tests call it last,
    // after every block has been freed.
    void ExpectAllReleased()
    {
        EXPECT_EQ(H().buffers().outstanding(), 0u);
        EXPECT_EQ(H().buffers().wrongReleases(), 0u);
        EXPECT_EQ(H().buffers().unknownReleases(), 0u);
    }
};

// Widens each byte to one char16_t, so it gives the right text only for ASCII input such as the
// generated user names.
std::u16string Narrow16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

TEST_F(WinApi, PagingAThousandUsersInSmallPagesYieldsEveryNameOnce)
{
    // Replaces the fixture's three-user host with one of a thousand users.
    host::Host::install(MakeHost(1000));
    auto enumUsers = Bind<PFN_NetUserEnum>("netapi32.dll", "NetUserEnum");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    std::multiset<std::u16string> seen;
    DWORD resume = 0, firstTotal = 0;
    int calls = 0;
    NET_API_STATUS status;
    do {
        LPBYTE buf = nullptr;
        DWORD read = 0, total = 0;
        // A preferred maximum of 300 bytes holds only a few entries, so most calls end with
        // ERROR_MORE_DATA; resume is handed back unchanged so each call continues where the last
        // one stopped.
        status = enumUsers(u"\\\\DC1", 0, FILTER_NORMAL_ACCOUNT, &buf, 300, &read, &total, &resume);
        ASSERT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
        // The total is checked only on the first call, where it must already count all 1000
        // accounts.
        if (calls++ == 0) firstTotal = total;
        auto entries = reinterpret_cast<USER_INFO_0*>(buf);
        for (DWORD i = 0; i < read; ++i) seen.insert(entries[i].usri0_name);
        // Every page is freed, the last one included, so ExpectAllReleased finds nothing
        // outstanding.
        freeBuffer(buf);
    } while (status == ERROR_MORE_DATA);
    EXPECT_EQ(firstTotal, 1000u);
    // More than ten calls shows the 300-byte limit really split the list into pages.
    EXPECT_GT(calls, 10);
    // A multiset keeps repeats: a name returned on two pages would push the size past 1000 or a
    // count above 1, and a skipped name would leave its count at 0.
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen.count(Narrow16(("user" + std::to_string(i)).c_str())), 1u) << i;
    ExpectAllReleased();
}

TEST_F(WinApi, UnknownUserGroupAndServerGiveTheirStatuses)
{
    auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
    auto groupUsers = Bind<PFN_NetGroupGetUsers>("netapi32.dll", "NetGroupGetUsers");
    auto localInfo = Bind<PFN_NetLocalGroupGetInfo>("netapi32.dll", "NetLocalGroupGetInfo");
    LPBYTE buf = nullptr;
    DWORD read, total, resume = 0;
    EXPECT_EQ(getInfo(u"\\\\DC1", u"nobody", 10, &buf), NERR_UserNotFound);
    EXPECT_EQ(groupUsers(u"\\\\DC1", u"NoGroup", 0, &buf, 8192, &read, &total, &resume), NERR_GroupNotFound);
    // An empty server name means the workstation, WS01, the same target the local-group tests
    // reach with u"".
    EXPECT_EQ(localInfo(u"", u"NoGroup", 1, &buf), NERR_GroupNotFound);
    // An unknown server gives ERROR_BAD_NETPATH; a known but unreachable one, tried next, gives a
    // different status.
    EXPECT_EQ(getInfo(u"\\\\NOWHERE", u"user0", 10, &buf), ERROR_BAD_NETPATH);
    // Clearing reachable keeps DC1 known to the host but silent, so the same lookup now fails with
    // RPC_S_SERVER_UNAVAILABLE.
    H().findServer(u"DC1")->reachable = false;
    EXPECT_EQ(getInfo(u"\\\\DC1", u"user0", 10, &buf), RPC_S_SERVER_UNAVAILABLE);
    // Failed calls leave the output pointer null, so the caller has nothing to free and the ledger
    // shows no block allocated by them.
    EXPECT_EQ(buf, nullptr);
    ExpectAllReleased();
}

TEST_F(WinApi, UserRecordsCarryTheirFieldsAndNamesIgnoreLetterCase)
{
    // MemoryStore gives direct access to DC1's records; the fields are changed in place and then
    // read back through NetUserGetInfo, so the API must serve the stored record itself.
    host::User* u = MemoryStore(H().findServer(u"DC1")).findUser(u"user1");
    u->fullName = u"山田 太郎";
    u->comment = u"営業部";
    u->flags = UF_NORMAL_ACCOUNT | UF_ACCOUNTDISABLE;
    auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    LPBYTE buf = nullptr;
    // A lower-case server name and an upper-case user name still find the account, and the name
    // comes back as it is stored, "user1".
    ASSERT_EQ(getInfo(u"\\\\dc1", u"USER1", 3, &buf), NERR_Success);
    auto info = reinterpret_cast<USER_INFO_3*>(buf);
    EXPECT_EQ(std::u16string(info->usri3_name), u"user1");
    EXPECT_EQ(std::u16string(info->usri3_full_name), u"山田 太郎");
    EXPECT_EQ(std::u16string(info->usri3_comment), u"営業部");
    EXPECT_EQ(info->usri3_flags, UF_NORMAL_ACCOUNT | UF_ACCOUNTDISABLE);
    EXPECT_EQ(info->usri3_user_id, 1001u);
    // An account with no expiry set reports TIMEQ_FOREVER.
    EXPECT_EQ(info->usri3_acct_expires, TIMEQ_FOREVER);
    ASSERT_NE(info->usri3_logon_hours, nullptr);
    // The logon-hours bitmap covers the 168 hours of a week in 21 bytes; checking index 20 at 0xFF
    // shows the block is allocated and filled to its last byte.
    EXPECT_EQ(info->usri3_logon_hours[20], 0xFF);
    EXPECT_EQ(freeBuffer(buf), NERR_Success);
    ExpectAllReleased();
}

TEST_F(WinApi, GetDCNameNamesTheControllerOnlyOnADomainMember)
{
    auto getDC = Bind<PFN_NetGetDCName>("netapi32.dll", "NetGetDCName");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    LPBYTE buf = nullptr;
    // With both names null the call names the local machine's controller, with the leading
    // backslashes added to machine.dcName.
    ASSERT_EQ(getDC(nullptr, nullptr, &buf), NERR_Success);
    EXPECT_EQ(std::u16string(reinterpret_cast<LPWSTR>(buf)), u"\\\\DC1");
    freeBuffer(buf);

    // Only the domainMember flag changes; dcName is still set, yet the call must now fail with
    // NERR_DCNotFound and allocate nothing.
    H().machine.domainMember = false;
    buf = nullptr;
    EXPECT_EQ(getDC(nullptr, nullptr, &buf), NERR_DCNotFound);
    EXPECT_EQ(buf, nullptr);
    ExpectAllReleased();
}

// A directory that cannot answer: asked anything, its store fails with one status.
class UnanswerableStore : public host::MemoryAccountDatabase {
  public:
    // Keeps the status to throw; everything except domainName behaves as the plain
    // MemoryAccountDatabase it derives from.
    explicit UnanswerableStore(DWORD status) : MemoryAccountDatabase(u"CORP", kDomainSid), status_(status) {}
    // Every call of domainName throws a StoreError carrying status_; the policy query in the next
    // test reaches it and must pass that status back to the caller.
    host::WString domainName() const override { throw host::StoreError(status_, "ldap://dc1: no answer"); }

  private:
    DWORD status_;
};

TEST_F(WinApi, AStoresFailureComesBackWholeFromTheSecurityAuthoritysStatus)
{
    auto open = Bind<PFN_LsaOpenPolicy>("advapi32.dll", "LsaOpenPolicy");
    auto query = Bind<PFN_LsaQueryInformationPolicy>("advapi32.dll", "LsaQueryInformationPolicy");
    auto close = Bind<PFN_LsaClose>("advapi32.dll", "LsaClose");
    auto toWin = Bind<PFN_LsaNtStatusToWinError>("advapi32.dll", "LsaNtStatusToWinError");
    // No ticket, no answer, a bad answer, a refused logon, a disabled account, an untrusted
    // certificate, no right to read.
    for (const DWORD status : {DWORD{1244}, RPC_S_SERVER_UNAVAILABLE, DWORD{58}, ERROR_LOGON_FAILURE,
                               ERROR_ACCOUNT_DISABLED, SEC_E_UNTRUSTED_ROOT, ERROR_ACCESS_DENIED}) {
        // Labels every failure in this round with the status being tried.
        SCOPED_TRACE(status);
        // Swaps DC1's account database for a failing one on each round; the unique_ptr assignment
        // releases the store of the round before.
        H().findServer(u"DC1")->accounts = std::make_unique<UnanswerableStore>(status);
        std::u16string dc1 = u"DC1";
        // LSA string lengths count bytes, not characters: "DC1" is three char16_t, so both lengths
        // are 6 and no terminator is counted.
        LSA_UNICODE_STRING server{6, 6, dc1.data()};
        LSA_OBJECT_ATTRIBUTES attributes{};
        LSA_HANDLE policy = nullptr;
        // Opening the policy still succeeds; the failing store is first consulted by the query
        // that follows.
        ASSERT_EQ(open(&server, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy), STATUS_SUCCESS);
        PVOID info = nullptr;
        const NTSTATUS failed = query(policy, PolicyPrimaryDomainInformation, &info);
        EXPECT_NE(failed, STATUS_SUCCESS);
        EXPECT_EQ(info, nullptr);
        // Converting the query's NTSTATUS back must give exactly the Win32 status that was thrown,
        // so the status must reach the caller unchanged.
        EXPECT_EQ(toWin(failed), status);
        EXPECT_EQ(close(policy), STATUS_SUCCESS);
    }
    ExpectAllReleased();
}

TEST_F(WinApi, LookupAccountNameFirstReportsTheSizesThenFills)
{
    auto lookup = Bind<PFN_LookupAccountNameA>("advapi32.dll", "LookupAccountNameA");
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use;
    // With null buffers and zero sizes the call fails with ERROR_INSUFFICIENT_BUFFER and writes
    // the sizes it needs.
    EXPECT_FALSE(lookup(nullptr, "CORP\\user1", nullptr, &sidSize, nullptr, &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Header of 8 bytes plus five 4-byte sub-authorities: the domain's 21, 111, 222, 333 and
    // user1's relative id 1001, giving 28.
    EXPECT_EQ(sidSize, 8u + 4 * 5);
    EXPECT_EQ(domainSize, 5u);  // "CORP" and its terminator

    std::vector<BYTE> sid(sidSize);
    std::vector<char> domain(domainSize);
    // The second call, with buffers of the reported sizes, succeeds; domainSize now holds the
    // name's length without its terminator.
    ASSERT_TRUE(lookup(nullptr, "CORP\\user1", sid.data(), &sidSize, domain.data(), &domainSize, &use));
    EXPECT_STREQ(domain.data(), "CORP");
    EXPECT_EQ(domainSize, 4u);
    EXPECT_EQ(use, SidTypeUser);
    DWORD rid;
    // The relative id is the fifth sub-authority at offset 8 + 4 * 4 = 24; memcpy reads it without
    // assuming the byte buffer is aligned for a DWORD.
    std::memcpy(&rid, &sid[8 + 4 * 4], 4);
    EXPECT_EQ(rid, 1001u);

    // Buffers of 64 bytes are ample, so the failure for "nobody" can only come from the name, and
    // the status is ERROR_NONE_MAPPED rather than a size error.
    sidSize = 64;
    domainSize = 64;
    std::vector<BYTE> big(64);
    std::vector<char> dom(64);
    EXPECT_FALSE(lookup(nullptr, "nobody", big.data(), &sidSize, dom.data(), &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

TEST_F(WinApi, LocalGroupMembersComeAsDomainAndName)
{
    auto members = Bind<PFN_NetLocalGroupGetMembers>("netapi32.dll", "NetLocalGroupGetMembers");
    auto addMembers = Bind<PFN_NetLocalGroupAddMembers>("netapi32.dll", "NetLocalGroupAddMembers");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    LOCALGROUP_MEMBERS_INFO_3 add{const_cast<LPWSTR>(u"CORP\\user2")};
    // The group name matches regardless of case; adding the same member again under
    // "Administrators" then gives ERROR_MEMBER_IN_ALIAS.
    ASSERT_EQ(addMembers(u"", u"administrators", 3, reinterpret_cast<LPBYTE>(&add), 1), NERR_Success);
    EXPECT_EQ(addMembers(u"", u"Administrators", 3, reinterpret_cast<LPBYTE>(&add), 1), ERROR_MEMBER_IN_ALIAS);
    LOCALGROUP_MEMBERS_INFO_3 unknown{const_cast<LPWSTR>(u"CORP\\ghost")};
    // An account no database knows gives ERROR_NO_SUCH_MEMBER and is not added, as the count of
    // two members below confirms.
    EXPECT_EQ(addMembers(u"", u"Administrators", 3, reinterpret_cast<LPBYTE>(&unknown), 1), ERROR_NO_SUCH_MEMBER);

    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // A null server, like an empty one, targets the workstation; level 2 returns each member's
    // SID, its use and its domain-and-name.
    ASSERT_EQ(members(nullptr, u"Administrators", 2, &buf, 8192, &read, &total, &resume), NERR_Success);
    // The members come in the order they joined: Staff from MakeHost, then user2 added above.
    ASSERT_EQ(read, 2u);
    auto entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_2*>(buf);
    EXPECT_EQ(std::u16string(entries[0].lgrmi2_domainandname), u"CORP\\Staff");
    EXPECT_EQ(entries[0].lgrmi2_sidusage, SidTypeGroup);
    EXPECT_EQ(std::u16string(entries[1].lgrmi2_domainandname), u"CORP\\user2");
    EXPECT_EQ(entries[1].lgrmi2_sidusage, SidTypeUser);
    auto getLength = Bind<PFN_GetLengthSid>("advapi32.dll", "GetLengthSid");
    // user2's SID is the domain SID plus relative id 1002, again 8 + 4 * 5 bytes.
    EXPECT_EQ(getLength(entries[1].lgrmi2_sid), 8u + 4 * 5);
    freeBuffer(buf);
    ExpectAllReleased();
}

TEST_F(WinApi, ALocalGroupKeepsItsSidWhenAnotherIsDeleted)
{
    auto addGroup = Bind<PFN_NetLocalGroupAdd>("netapi32.dll", "NetLocalGroupAdd");
    auto delGroup = Bind<PFN_NetLocalGroupDel>("netapi32.dll", "NetLocalGroupDel");
    auto lookup = Bind<PFN_LookupAccountNameA>("advapi32.dll", "LookupAccountNameA");
    for (const char16_t* name : {u"first", u"second"}) {
        LOCALGROUP_INFO_0 info{const_cast<LPWSTR>(name)};
        ASSERT_EQ(addGroup(u"", 0, reinterpret_cast<LPBYTE>(&info), nullptr), NERR_Success);
    }
    // Looks a name up into 64-byte buffers and trims the result to the returned size, so only the
    // SID's own bytes are compared.
    auto sidOf = [&](const char* name) {
        std::vector<BYTE> sid(64);
        std::vector<char> domain(64);
        DWORD sidSize = 64, domainSize = 64;
        SID_NAME_USE use;
        EXPECT_TRUE(lookup(nullptr, name, sid.data(), &sidSize, domain.data(), &domainSize, &use)) << name;
        sid.resize(sidSize);
        return sid;
    };
    std::vector<BYTE> before = sidOf("second");
    // The SID of "second" is read before and after "first" is deleted and must match byte for
    // byte.
    ASSERT_EQ(delGroup(u"", u"first"), NERR_Success);
    EXPECT_EQ(sidOf("second"), before);
}

TEST_F(WinApi, MembersThatNoDatabaseResolvesCanStillBeRemovedBySid)
{
    auto members = Bind<PFN_NetLocalGroupGetMembers>("netapi32.dll", "NetLocalGroupGetMembers");
    auto addMembers = Bind<PFN_NetLocalGroupAddMembers>("netapi32.dll", "NetLocalGroupAddMembers");
    auto delMembers = Bind<PFN_NetLocalGroupDelMembers>("netapi32.dll", "NetLocalGroupDelMembers");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    // Everyone (S-1-1-0) is a member no account database knows.
    host::LocalGroup* admins = MemoryStore(H().findServer(u"WS01")).findLocalGroup(u"Administrators");
    // Added straight to the record, past the API: revision 1, authority {0,0,0,0,0,1}, one
    // sub-authority 0, with use WellKnownGroup.
    admins->members.push_back({host::Sid{1, {0, 0, 0, 0, 0, 1}, {0}}, host::SidUse::WellKnownGroup, u"\\Everyone"});

    // Both entries name the same account in different letter case; the batch fails with
    // ERROR_MEMBER_IN_ALIAS and adds nothing, since only the two earlier members are listed next.
    LOCALGROUP_MEMBERS_INFO_3 twice[2] = {{const_cast<LPWSTR>(u"CORP\\user2")}, {const_cast<LPWSTR>(u"corp\\USER2")}};
    EXPECT_EQ(addMembers(u"", u"Administrators", 3, reinterpret_cast<LPBYTE>(twice), 2), ERROR_MEMBER_IN_ALIAS);

    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // Level 0 returns only SIDs, and MAX_PREFERRED_LENGTH lets one call return every member.
    ASSERT_EQ(members(u"", u"Administrators", 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, &resume), NERR_Success);
    ASSERT_EQ(read, 2u);
    auto entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0*>(buf);
    // entries[1] is Everyone, handed back by SID at level 0; removal must succeed even though no
    // account database can resolve that SID.
    EXPECT_EQ(delMembers(u"", u"Administrators", 0, reinterpret_cast<LPBYTE>(&entries[1]), 1), NERR_Success);
    freeBuffer(buf);
    // Checked on the record itself: only Staff remains.
    ASSERT_EQ(admins->members.size(), 1u);
    EXPECT_EQ(admins->members[0].domainAndName, u"CORP\\Staff");
    ExpectAllReleased();
}

TEST_F(WinApi, OneServerTakesOneSetOfCredentialsWhateverTheShare)
{
    // DC1 accepts the IPC connection for user "admin" with password "secret".
    H().findServer(u"DC1")->ipcCredentials[u"admin"] = u"secret";
    // An empty local name asks for a connection with no local device attached.
    char local[] = "";
    char ipc[] = "\\\\DC1\\IPC$";
    char share[] = "\\\\DC1\\C$";
    NETRESOURCEA resource{};
    resource.lpLocalName = local;
    resource.lpRemoteName = ipc;
    ASSERT_EQ(WNetAddConnection2A(&resource, "secret", "admin", 0), NO_ERROR);
    // Open already, and still the password counts.
    EXPECT_EQ(WNetAddConnection2A(&resource, "wrong", "admin", 0), ERROR_LOGON_FAILURE);
    resource.lpRemoteName = share;
    // Another share on the same server with other, here empty, credentials conflicts with the
    // session already open for IPC$.
    EXPECT_EQ(WNetAddConnection2A(&resource, "", "", 0), ERROR_SESSION_CREDENTIAL_CONFLICT);
}

TEST_F(WinApi, AFaultMayNameTheAnsiVariantOfAnEntryPoint)
{
    host::Host::install(MakeHost(3, host::OsFamily::Windows95));
    // The fault names the ANSI entry point "NetUserGetInfoA", the name under which the 95-family
    // host exports it, and leaves its three optional filters empty.
    H().faults.push_back({"NetUserGetInfoA", ERROR_ACCESS_DENIED, std::nullopt, std::nullopt, std::nullopt, -1});
    HMODULE radmin = LoadLibraryA("radmin32.dll");
    // EntryAs casts the address to the wide prototype; the ANSI entry takes char strings in the
    // same slots, so the arguments are reinterpret_cast narrow literals.
    auto getInfo = EntryAs<PFN_NetUserGetInfo>(GetProcAddress(radmin, "NetUserGetInfoA"));
    ASSERT_NE(getInfo, nullptr);
    LPBYTE buf = nullptr;
    EXPECT_EQ(getInfo(reinterpret_cast<LPCWSTR>("\\\\DC1"), reinterpret_cast<LPCWSTR>("user1"), 0, &buf),
              ERROR_ACCESS_DENIED);
    // The injected fault allocates nothing, so there is no buffer to free.
    EXPECT_EQ(buf, nullptr);
}

TEST_F(WinApi, BufferAccountingCatchesAMissingAndAWrongRelease)
{
    auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
    LPBYTE first = nullptr, second = nullptr;
    // Two separate blocks come from two identical calls, and the ledger counts both.
    ASSERT_EQ(getInfo(u"\\\\DC1", u"user0", 10, &first), NERR_Success);
    ASSERT_EQ(getInfo(u"\\\\DC1", u"user0", 10, &second), NERR_Success);
    EXPECT_EQ(H().buffers().outstanding(), 2u);

    EXPECT_EQ(LocalFree(first), nullptr);  // released, but with the wrong routine
    EXPECT_EQ(H().buffers().wrongReleases(), 1u);
    EXPECT_EQ(H().buffers().outstanding(), 1u);  // `second` was never released

    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    // The correct release of the remaining block succeeds.
    EXPECT_EQ(freeBuffer(second), NERR_Success);
    EXPECT_NE(freeBuffer(second), NERR_Success);  // a second release of the same block
    EXPECT_EQ(H().buffers().unknownReleases(), 1u);
    // The final counts are one wrong and one unknown release, so ExpectAllReleased, which expects
    // both to be zero, is not called here.
    EXPECT_EQ(H().buffers().outstanding(), 0u);
}

TEST_F(WinApi, AnInjectedFaultHitsOnlyTheNamedCallAndTarget)
{
    // The fault is limited to server DC1 and user user1, and to one call; its fourth field is left
    // empty.
    H().faults.push_back({"NetUserGetInfo", ERROR_ACCESS_DENIED, u"DC1", std::nullopt, u"user1", 1});
    auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
    auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
    LPBYTE buf = nullptr;
    // A call for another user on the same server passes untouched.
    EXPECT_EQ(getInfo(u"\\\\DC1", u"user0", 10, &buf), NERR_Success);
    freeBuffer(buf);
    EXPECT_EQ(getInfo(u"\\\\DC1", u"user1", 10, &buf), ERROR_ACCESS_DENIED);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(getInfo(u"\\\\DC1", u"user1", 10, &buf), NERR_Success);  // it was for one call only
    freeBuffer(buf);
    // The count includes the faulted call, so all three calls were logged.
    EXPECT_EQ(H().countCalls("NetUserGetInfo"), 3u);
    ExpectAllReleased();
}

TEST_F(WinApi, AMissingLibraryOrNameIsReportedByTheLoader)
{
    // Removes NetUserEnum from the first registered library; the test relies on that being the
    // library LoadLibraryA returns for netapi32.dll.
    H().libraries[0].exports.erase("NetUserEnum");
    // The upper-case file name loads the same library; a handle above 32 means success.
    HMODULE net = LoadLibraryA("NETAPI32.DLL");
    ASSERT_GT(net, 32u);
    EXPECT_EQ(GetProcAddress(net, "NetUserEnum"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Only the erased name is gone; the other exports of the same library still resolve.
    EXPECT_NE(GetProcAddress(net, "NetGroupEnum"), nullptr);
    EXPECT_NE(GetProcAddress(net, "NetShareEnum"), nullptr);  // exported, never called
    // radmin32.dll is not offered on an NT-family host, so loading it fails with
    // ERROR_MOD_NOT_FOUND.
    EXPECT_LE(LoadLibraryA("radmin32.dll"), 32u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(WinApi, TheNinetyFiveFamilyOffersAnsiNetworkFunctions)
{
    // A host of the 95 family: netapi32.dll is absent and the network calls come from
    // radmin32.dll.
    host::Host::install(MakeHost(3, host::OsFamily::Windows95));
    EXPECT_LE(LoadLibraryA("netapi32.dll"), 32u);
    HMODULE radmin = LoadLibraryA("radmin32.dll");
    ASSERT_GT(radmin, 32u);
    // radmin32.dll exports the user calls only under their ANSI names, while NetApiBufferFree
    // keeps its plain name.
    EXPECT_EQ(GetProcAddress(radmin, "NetUserEnum"), nullptr);
    EXPECT_NE(GetProcAddress(radmin, "NetApiBufferFree"), nullptr);
    auto getInfo = EntryAs<PFN_NetUserGetInfo>(GetProcAddress(radmin, "NetUserGetInfoA"));
    auto freeBuffer = EntryAs<PFN_NetApiBufferFree>(GetProcAddress(radmin, "NetApiBufferFree"));
    ASSERT_NE(getInfo, nullptr);
    LPBYTE buf = nullptr;
    ASSERT_EQ(getInfo(reinterpret_cast<LPCWSTR>("\\\\DC1"), reinterpret_cast<LPCWSTR>("user2"), 0, &buf),
              NERR_Success);
    // At level 0 the name pointer holds a char string here, so it is read back through a const
    // char* cast.
    EXPECT_STREQ(reinterpret_cast<const char*>(reinterpret_cast<USER_INFO_0*>(buf)->usri0_name), "user2");
    freeBuffer(buf);
    // The call log records the ANSI name under which the entry was reached.
    EXPECT_EQ(H().countCalls("NetUserGetInfoA"), 1u);
    ExpectAllReleased();
}

TEST_F(WinApi, IpcConnectionsCheckCredentialsAndReportAConflict)
{
    H().findServer(u"DC1")->ipcCredentials[u"admin"] = u"secret";
    NETRESOURCEA resource{};
    resource.dwType = RESOURCETYPE_ANY;
    char local[] = "";
    char remote[] = "\\\\DC1\\IPC$";
    resource.lpLocalName = local;
    resource.lpRemoteName = remote;
    EXPECT_EQ(WNetAddConnection2A(&resource, "wrong", "admin", 0), ERROR_LOGON_FAILURE);
    // A domain-qualified user name, "CORP\\admin", matches the stored "admin".
    EXPECT_EQ(WNetAddConnection2A(&resource, "secret", "CORP\\admin", 0), NO_ERROR);
    // While that session is open, a request with other credentials, here empty, conflicts.
    EXPECT_EQ(WNetAddConnection2A(&resource, "", "", 0), ERROR_SESSION_CREDENTIAL_CONFLICT);
    EXPECT_EQ(WNetCancelConnection2A("\\\\DC1\\IPC$", 0, FALSE), NO_ERROR);
    // Cancelling twice shows the first cancel ended the session; the second finds nothing to end.
    EXPECT_EQ(WNetCancelConnection2A("\\\\DC1\\IPC$", 0, FALSE), ERROR_NOT_CONNECTED);
    // With no session open, the same empty credentials are accepted.
    EXPECT_EQ(WNetAddConnection2A(&resource, "", "", 0), NO_ERROR);
    char unknown[] = "\\\\NOWHERE\\IPC$";
    resource.lpRemoteName = unknown;
    // An unknown server gives ERROR_BAD_NETPATH, as the network-management calls do.
    EXPECT_EQ(WNetAddConnection2A(&resource, "", "", 0), ERROR_BAD_NETPATH);
}

TEST_F(WinApi, SidsAreBuiltConvertedAndReleasedByTheirOwnRoutines)
{
    auto allocate = Bind<PFN_AllocateAndInitializeSid>("advapi32.dll", "AllocateAndInitializeSid");
    auto freeSid = Bind<PFN_FreeSid>("advapi32.dll", "FreeSid");
    auto toText = Bind<PFN_ConvertSidToStringSidW>("advapi32.dll", "ConvertSidToStringSidW");
    auto fromText = Bind<PFN_ConvertStringSidToSidW>("advapi32.dll", "ConvertStringSidToSidW");
    SID_IDENTIFIER_AUTHORITY nt{{0, 0, 0, 0, 0, 5}};
    PSID refused = nullptr;
    // Nine sub-authorities are more than the eight the call has parameters for; it fails and
    // leaves the output pointer null.
    EXPECT_FALSE(allocate(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &refused));
    EXPECT_EQ(refused, nullptr);
    PSID sid = nullptr;
    LPWSTR text = nullptr;
    // Two sub-authorities, 32 and 544, under authority 5 give the text "S-1-5-32-544".
    ASSERT_TRUE(allocate(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &sid));
    ASSERT_TRUE(toText(sid, &text));
    EXPECT_EQ(std::u16string(text), u"S-1-5-32-544");
    // The SID string is freed with LocalFree, the routine the ledger expects for it.
    LocalFree(text);

    PSID parsed = nullptr;
    // 4294967295 is the largest 32-bit value, so a sub-authority at the limit parses without
    // overflow.
    ASSERT_TRUE(fromText(u"S-1-5-21-4294967295-2", &parsed));
    std::vector<BYTE> copy(16);
    // The parsed SID has three sub-authorities (21, 4294967295, 2) and needs 8 + 4 * 3 = 20 bytes;
    // 8 bytes is too small and the copy fails.
    EXPECT_FALSE(CopySid(8, copy.data(), parsed));
    std::vector<BYTE> big(8 + 4 * 3);
    // A buffer of exactly 20 bytes is enough.
    EXPECT_TRUE(CopySid(static_cast<DWORD>(big.size()), big.data(), parsed));
    LocalFree(parsed);
    EXPECT_FALSE(fromText(u"S-1-5-x", &parsed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    // FreeSid returns null on success, and the ledger must then show the block released.
    EXPECT_EQ(freeSid(sid), nullptr);
    ExpectAllReleased();
}

TEST_F(WinApi, TerminalSettingsAreQueriedWrittenAndFreedByTheirRoutine)
{
    auto query = Bind<PFN_WTSQueryUserConfigW>("wtsapi32.dll", "WTSQueryUserConfigW");
    auto set = Bind<PFN_WTSSetUserConfigW>("wtsapi32.dll", "WTSSetUserConfigW");
    auto freeMemory = Bind<PFN_WTSFreeMemory>("wtsapi32.dll", "WTSFreeMemory");
    char16_t server[] = u"DC1", user[] = u"user0", dir[] = u"H:";
    // sizeof dir is 6 bytes, "H:" and its terminator.
    ASSERT_TRUE(set(server, user, WTSUserConfigTerminalServerHomeDirDrive, dir, sizeof dir));
    DWORD one = 1;
    // A numeric setting travels as a 4-byte DWORD through the same LPWSTR parameter.
    ASSERT_TRUE(set(server, user, WTSUserConfigfAllowLogonTerminalServer, reinterpret_cast<LPWSTR>(&one), 4));
    LPWSTR buf = nullptr;
    DWORD bytes = 0;
    ASSERT_TRUE(query(server, user, WTSUserConfigTerminalServerHomeDirDrive, &buf, &bytes));
    EXPECT_EQ(std::u16string(buf), u"H:");
    // The reported size counts the terminator, matching the 6 bytes written.
    EXPECT_EQ(bytes, 6u);
    freeMemory(buf);
    ASSERT_TRUE(query(server, user, WTSUserConfigfAllowLogonTerminalServer, &buf, &bytes));
    EXPECT_EQ(*reinterpret_cast<DWORD*>(buf), 1u);
    freeMemory(buf);
    char16_t nobody[] = u"nobody";
    EXPECT_FALSE(query(server, nobody, WTSUserConfigInitialProgram, &buf, &bytes));
    // Only a nonzero error is required for an unknown user.
    EXPECT_NE(GetLastError(), 0u);
    ExpectAllReleased();
}

// A store that refuses writes (a directory, the local accounts) answers every write entry
// point with ERROR_ACCESS_DENIED and changes nothing, whether or not the account exists.
TEST_F(WinApi, EveryWriteToAReadOnlyStoreIsRefusedAndChangesNothing)
{
    auto& dc = MemoryStore(H().findServer(u"DC1"));
    // From here DC1's store refuses every write.
    dc.setReadOnly(true);
    // Copies taken before the writes, to compare with afterwards.
    const host::GlobalGroup staffBefore = *dc.findGlobalGroup(u"Staff");
    const host::User userBefore = *dc.findUser(u"user0");
    const std::size_t usersBefore = dc.userCount();

    LPWSTR server = const_cast<LPWSTR>(u"\\DC1");
    LPWSTR user0 = const_cast<LPWSTR>(u"user0");
    LPWSTR staff = const_cast<LPWSTR>(u"Staff");
    USER_INFO_1 newUser{};
    newUser.usri1_name = const_cast<LPWSTR>(u"newbie");
    newUser.usri1_password = const_cast<LPWSTR>(u"pw");
    newUser.usri1_priv = USER_PRIV_USER;
    USER_INFO_1007 comment{const_cast<LPWSTR>(u"changed")};
    GROUP_INFO_1 newGroup{const_cast<LPWSTR>(u"Newcomers"), const_cast<LPWSTR>(u"")};
    GROUP_INFO_1002 groupComment{const_cast<LPWSTR>(u"changed")};
    GROUP_USERS_INFO_0 oneUser{user0};
    LOCALGROUP_INFO_1 newLocal{const_cast<LPWSTR>(u"Locals"), const_cast<LPWSTR>(u"")};
    LOCALGROUP_MEMBERS_INFO_3 member{const_cast<LPWSTR>(u"CORP\\user0")};
    // Gives a record's address as the LPBYTE the write entries take.
    auto bytes = [](auto& record) { return reinterpret_cast<LPBYTE>(&record); };

    // Pairs each call with its entry name so a failed expectation names the entry.
    struct Write {
        const char* entry;
        std::function<DWORD()> call;
    };
    // Each lambda binds its entry afresh; some aim at existing records and some, such as the local
    // group "Nobody", at missing ones, and all must give ERROR_ACCESS_DENIED rather than a
    // not-found status.
    const std::vector<Write> writes = {
        {"NetUserAdd", [&] { return Bind<PFN_NetUserAdd>("netapi32.dll", "NetUserAdd")(server, 1, bytes(newUser), nullptr); }},
        {"NetUserSetInfo", [&] { return Bind<PFN_NetUserSetInfo>("netapi32.dll", "NetUserSetInfo")(server, user0, 1007, bytes(comment), nullptr); }},
        {"NetUserDel", [&] { return Bind<PFN_NetUserDel>("netapi32.dll", "NetUserDel")(server, user0); }},
        {"NetGroupAdd", [&] { return Bind<PFN_NetGroupAdd>("netapi32.dll", "NetGroupAdd")(server, 1, bytes(newGroup), nullptr); }},
        {"NetGroupSetInfo", [&] { return Bind<PFN_NetGroupSetInfo>("netapi32.dll", "NetGroupSetInfo")(server, staff, 1002, bytes(groupComment), nullptr); }},
        {"NetGroupDel", [&] { return Bind<PFN_NetGroupDel>("netapi32.dll", "NetGroupDel")(server, staff); }},
        {"NetGroupAddUser", [&] { return Bind<PFN_NetGroupAddUser>("netapi32.dll", "NetGroupAddUser")(server, staff, const_cast<LPWSTR>(u"user2")); }},
        {"NetGroupDelUser", [&] { return Bind<PFN_NetGroupDelUser>("netapi32.dll", "NetGroupDelUser")(server, staff, user0); }},
        {"NetGroupSetUsers", [&] { return Bind<PFN_NetGroupSetUsers>("netapi32.dll", "NetGroupSetUsers")(server, staff, 0, bytes(oneUser), 1); }},
        {"NetLocalGroupAdd", [&] { return Bind<PFN_NetLocalGroupAdd>("netapi32.dll", "NetLocalGroupAdd")(server, 1, bytes(newLocal), nullptr); }},
        {"NetLocalGroupAddMembers", [&] { return Bind<PFN_NetLocalGroupAddMembers>("netapi32.dll", "NetLocalGroupAddMembers")(server, const_cast<LPWSTR>(u"Nobody"), 3, bytes(member), 1); }},
        {"NetLocalGroupDel", [&] { return Bind<PFN_NetLocalGroupDel>("netapi32.dll", "NetLocalGroupDel")(server, const_cast<LPWSTR>(u"Nobody")); }},
        {"WTSSetUserConfigW", [&] {
             DWORD one = 1;
             char16_t dc1[] = u"DC1";
             BOOL ok = Bind<PFN_WTSSetUserConfigW>("wtsapi32.dll", "WTSSetUserConfigW")(
                 dc1, user0, WTSUserConfigfAllowLogonTerminalServer, reinterpret_cast<LPWSTR>(&one), 4);
             // WTSSetUserConfigW returns a BOOL, so failure is turned into GetLastError's status
             // to compare like the other entries.
             return ok ? DWORD{0} : GetLastError();
         }},
    };
    for (const auto& write : writes) EXPECT_EQ(write.call(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << write.entry;

    // The checks cover each kind of change the writes tried: a new user, a changed comment, group
    // membership and comment, new groups and the terminal setting.
    EXPECT_EQ(dc.userCount(), usersBefore);
    EXPECT_EQ(dc.findUser(u"newbie"), nullptr);
    EXPECT_EQ(dc.findUser(u"user0")->comment, userBefore.comment);
    EXPECT_EQ(dc.findGlobalGroup(u"Staff")->members, staffBefore.members);
    EXPECT_EQ(dc.findGlobalGroup(u"Staff")->comment, staffBefore.comment);
    EXPECT_EQ(dc.findGlobalGroup(u"Newcomers"), nullptr);
    EXPECT_EQ(dc.findLocalGroup(u"Locals"), nullptr);
    // The terminal setting is still 0 for user0 after the refused write.
    EXPECT_EQ(dc.terminalConfig(u"user0")->number[WTSUserConfigfAllowLogonTerminalServer], 0u);
    ExpectAllReleased();
}

// One round-trip case: its name, used as the test name's suffix, the code page, the bytes and the
// expected UTF-16 text.
struct Conversion {
    const char* name;
    UINT codePage;
    std::string narrow;
    std::u16string wide;
};

// Derives from WinApi so each parameterized case also runs with a freshly installed host.
class CodePages : public WinApi, public ::testing::WithParamInterface<Conversion> {};

TEST_P(CodePages, ConvertBothWaysExactly)
{
    const auto& c = GetParam();
    // The first call passes no output and returns the number of UTF-16 units needed; the second
    // fills a string of exactly that size.
    int n = MultiByteToWideChar(c.codePage, 0, c.narrow.data(), static_cast<int>(c.narrow.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(c.codePage, 0, c.narrow.data(), static_cast<int>(c.narrow.size()), wide.data(), n);
    EXPECT_EQ(wide, c.wide);
    // The same two-step sizing, then filling, in the other direction; the bytes must come back
    // identical.
    int m = WideCharToMultiByte(c.codePage, 0, c.wide.data(), static_cast<int>(c.wide.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string narrow(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(c.codePage, 0, c.wide.data(), static_cast<int>(c.wide.size()), narrow.data(), m, nullptr,
                        nullptr);
    EXPECT_EQ(narrow, c.narrow);
}

// Several two-byte sequences here end in 0x5C, the byte of an ASCII backslash, and the mixed case
// puts a real backslash beside them, so each byte must be read as part of the character it belongs
// to.
INSTANTIATE_TEST_SUITE_P(
    WinApi, CodePages,
    ::testing::Values(Conversion{"so", 932, "\x83\x5C", u"ソ"},
                      Conversion{"hyou", 932, "\x95\x5C\x8E\xA6", u"表示"},
                      Conversion{"mixed", 932, "KAISHA\\\x83\x5C\x83\x74\x83\x67\x8A\x4A\x94\xAD", u"KAISHA\\ソフト開発"},
                      Conversion{"ansi", CP_ACP, "User Group \x88\xEA\x97\x97\x95\x5C", u"User Group 一覧表"},
                      Conversion{"utf8", CP_UTF8, "\xE8\xA1\xA8", u"表"},
                      Conversion{"ascii", 932, "abc", u"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinApi, ConversionsReportSizesAndReplaceWhatCannotBeEncoded)
{
    // A length of -1 includes the terminator, so one character gives two units.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x83\x5C", -1, nullptr, 0), 2);  // with the terminator
    char16_t small[1];
    // A one-unit buffer cannot hold two characters; the call returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "ab", 2, small, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char out[8] = {};
    BOOL usedDefault = FALSE;
    // The accented letter is not in code page 932, so it becomes '?', usedDefault is set and the
    // count is still 2 bytes.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u00E9", 2, out, sizeof out, nullptr, &usedDefault), 2);
    EXPECT_STREQ(out, "a?");
    EXPECT_TRUE(usedDefault);
}

// Each byte that starts no character becomes one default character (U+FFFD in UTF-8, U+30FB
// in code page 932) and decoding goes on with the next byte, so what follows a broken
// sequence is kept.
TEST_F(WinApi, EachByteThatStartsNoCharacterBecomesOneDefaultCharacter) {
    // One decoding case: its name for the trace, the code page, the bytes and the expected UTF-16
    // text.
    struct Case {
        const char* name;
        UINT codePage;
        std::string narrow;
        std::u16string wide;
    };
    // The zero-bytes case builds both strings with explicit lengths, since a literal would end at
    // its first zero.
    const Case cases[] = {
        {"four bytes", CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"overlong slash", CP_UTF8, "\xC0\xAF/", u"\uFFFD\uFFFD/"},
        {"overlong three bytes", CP_UTF8, "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short before a letter", CP_UTF8,
         "\xE3\x81"
         "A",
         u"\uFFFD\uFFFDA"},
        {"cut short at the end", CP_UTF8, "A\xE3\x81", u"A\uFFFD\uFFFD"},
        {"not a lead byte", CP_UTF8, "\xFF\x80", u"\uFFFD\uFFFD"},
        {"lead byte at the end", 932, "A\x81", u"A\u30FB"},
        {"lead byte before a blank", 932, "\x81 ", u"\u30FB "},
        {"unused single bytes", 932, "\x80\xA0\xFD\xFF", u"\u30FB\u30FB\u30FB\u30FB"},
        {"half-width katakana and an extension", 932, "\xA5\xFA\x40", u"\uFF65\u2170"},
        {"zero bytes", 932, std::string("a\0\x83\x5C", 4), std::u16string(u"a\0\u30BD", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = static_cast<int>(c.narrow.size());
        const int n = MultiByteToWideChar(c.codePage, 0, c.narrow.data(), size, nullptr, 0);
        // std::max keeps a negative count from becoming a huge size; the filling call must still
        // return the count the sizing call gave.
        std::u16string wide(static_cast<std::size_t>(std::max(n, 0)), u'\0');
        EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.narrow.data(), size, wide.data(), n), n);
        EXPECT_EQ(wide, c.wide);
    }
}

// Only a high surrogate followed by a low one is one character; a lone surrogate is one
// unconvertible unit and what follows it is converted as usual.
TEST_F(WinApi, ALoneSurrogateBecomesTheDefaultCharacterAndTheNextOneIsKept)
{
    struct Case {
        const char* name;
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {"high then a letter", u"\xD800" u"A", "?A"},
        {"low then a letter", u"\xDC00" u"A", "?A"},
        {"high at the end", u"A\xD800", "A?"},
        {"two highs", u"\xD800\xD800" u"A", "??A"},
        {"a real pair outside the code page", u"\U00020BB7" u"A", "?A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs with and without WC_NO_BEST_FIT_CHARS, and both must give the same
        // bytes.
        for (DWORD flags : {DWORD{0}, WC_NO_BEST_FIT_CHARS}) {
            char out[16] = {};
            BOOL usedDefault = FALSE;
            const int n = WideCharToMultiByte(932, flags, c.wide.data(), static_cast<int>(c.wide.size()), out,
                                              sizeof out, nullptr, &usedDefault);
            // Only the n bytes reported are compared, so the zeroed rest of the buffer plays no
            // part.
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(std::max(n, 0))), c.narrow);
            // usedDefault must be set in every case, the valid pair outside the code page
            // included.
            EXPECT_TRUE(usedDefault);
        }
    }
}

// Without the flag code page 932 takes the yen sign for a backslash, as the system does; with
// it, a character that would come back as another one becomes the default character instead,
// and the caller learns so.
TEST_F(WinApi, NoBestFitConvertsOnlyWhatComesBackAsTheSameCharacter)
{
    struct Case {
        const char* name;
        DWORD flags;
        std::u16string wide;
        std::string narrow;
        bool usedDefault;
    };
    const Case cases[] = {
        {"yen, best fit", 0, u"CORP\u00A5Administrator", "CORP\\Administrator", false},
        {"yen, no best fit", WC_NO_BEST_FIT_CHARS, u"CORP\u00A5Administrator", "CORP?Administrator", true},
        {"overline, no best fit", WC_NO_BEST_FIT_CHARS, u"a\u203E", "a?", true},
        {"exact text, no best fit", WC_NO_BEST_FIT_CHARS, u"KAISHA\\\u8868\u793A", "KAISHA\\\x95\x5C\x8E\xA6",
         false},
        {"plain ASCII, no best fit", WC_NO_BEST_FIT_CHARS, u"a\\b~", "a\\b~", false},
        {"outside the code page", WC_NO_BEST_FIT_CHARS, u"a\u00E9\u8868", "a?\x95\x5C", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = static_cast<int>(c.wide.size());
        // usedDefault starts as the opposite of the expected answer, so a pass shows the call
        // wrote it instead of leaving it alone.
        BOOL usedDefault = !c.usedDefault;
        // The sizing call, with no output, must report the same size and the same usedDefault as
        // the filling call.
        const int needed = WideCharToMultiByte(932, c.flags, c.wide.data(), size, nullptr, 0, nullptr, &usedDefault);
        EXPECT_EQ(needed, static_cast<int>(c.narrow.size()));
        std::string out(c.narrow.size(), '\0');
        usedDefault = !c.usedDefault;
        EXPECT_EQ(WideCharToMultiByte(932, c.flags, c.wide.data(), size, out.data(), static_cast<int>(out.size()),
                                      nullptr, &usedDefault),
                  needed);
        EXPECT_EQ(out, c.narrow);
        EXPECT_EQ(usedDefault != FALSE, c.usedDefault);
    }
    // UTF-8 takes neither the flag nor a default character.
    char out[8];
    // For UTF-8 the flag alone makes the call fail with ERROR_INVALID_FLAGS.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, out, sizeof out, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    BOOL usedDefault = FALSE;
    // For UTF-8 a non-null usedDefault pointer makes even plain "a" fail with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, sizeof out, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Restores the shell's launcher and the working folder on every way out of a test.
class ShellScope {
  public:
    // SetProgramLauncher installs the new launcher and returns the one it replaced, which is kept
    // together with the current folder.
    explicit ShellScope(ProgramLauncher launcher)
        : previous_(SetProgramLauncher(std::move(launcher))), folder_(std::filesystem::current_path())
    {
    }
    // Runs also when an ASSERT ends the test early, so later tests find the launcher and folder as
    // they were.
    ~ShellScope()
    {
        SetProgramLauncher(previous_);
        std::filesystem::current_path(folder_);
    }

  private:
    ProgramLauncher previous_;
    std::filesystem::path folder_;
};

TEST_F(WinApi, ShellOpensAnExistingFileWithAnArgumentVector)
{
    std::vector<std::string> launched;
    // The launcher only records its argument vector and reports success, so nothing is started.
    ShellScope scope([&](const std::vector<std::string>& argv) {
        launched = argv;
        return true;
    });
    std::string dir = ::testing::TempDir() + "ugl-shell";
    std::filesystem::create_directories(dir);
    // The name holds a space, a semicolon and shell words; the expected argument vector keeps it
    // as one unchanged element.
    std::string path = dir + "/shell test; rm -rf x.csv";
    std::ofstream(path) << "a";
    EXPECT_GT(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_HIDE), 32u);
    EXPECT_EQ(launched, (std::vector<std::string>{"xdg-open", path}));
    // A missing file fails with ERROR_FILE_NOT_FOUND before any launch, leaving the recorded
    // vector from the previous call.
    EXPECT_EQ(ShellExecuteA(nullptr, "open", (path + ".missing").c_str(), nullptr, nullptr, SW_HIDE),
              ERROR_FILE_NOT_FOUND);
    // Relative names that look like an option are made plain paths.
    std::filesystem::current_path(dir);
    std::ofstream("-dashed.csv") << "a";
    EXPECT_GT(ShellExecuteA(nullptr, "open", "-dashed.csv", nullptr, nullptr, SW_HIDE), 32u);
    // The "./" prefix keeps the opener from reading "-dashed.csv" as an option.
    EXPECT_EQ(launched, (std::vector<std::string>{"xdg-open", "./-dashed.csv"}));
    std::filesystem::remove_all(dir);
}

TEST_F(WinApi, TheDefaultLauncherStartsTheDesktopOpenerDetachedWithTheFileAsOneArgument)
{
    // A stand-in for the desktop's opener, found through PATH, records its arguments.
    std::string dir = ::testing::TempDir() + "ugl-opener";
    std::filesystem::create_directories(dir);
    std::string record = dir + "/args.txt";
    std::filesystem::remove(record);
    {
        std::ofstream opener(dir + "/xdg-open");
        opener << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << record << ".tmp\"\nmv \"" << record << ".tmp\" \""
               << record << "\"\n";
    }
    // owner_all makes the script executable so it can be found and run through PATH.
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    // A name with spaces, a semicolon and $(id); the record must show it arrived as one argument,
    // with nothing expanded.
    std::string file = dir + "/a b; echo x $(id).csv";
    std::ofstream(file) << "a";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // No ShellScope here, so the launcher in force is the default one.
    EXPECT_GT(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_HIDE), 32u);
    setenv("PATH", oldPath.c_str(), 1);
    // The opener runs detached, so the test polls for the record up to 100 times at 50 ms, five
    // seconds in all.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) usleep(50 * 1000);
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, file + "|");
    std::filesystem::remove_all(dir);
}

// An opener that finds no program for the file ends with a failure, which the caller learns.
TEST_F(WinApi, TheDefaultLauncherReportsAnOpenerThatFails)
{
    std::string dir = ::testing::TempDir() + "ugl-failing-opener";
    std::filesystem::create_directories(dir);
    {
        std::ofstream opener(dir + "/xdg-open");
        opener << "#!/bin/sh\nexit 3\n";
    }
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    std::string file = dir + "/m.csv";
    std::ofstream(file) << "a";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // A result of 32 or below tells the caller the opener failed.
    EXPECT_LE(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_HIDE), 32u);
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace

// The hosts the program installs record nothing, so a long session does not grow with every
// call; a test switches the log on where it reads it.
TEST(CallLog, StaysEmptyOnTheProgramsHostsUntilATestSwitchesItOn)
{
    // MakeDemoHost builds a host the program itself installs, with call recording left as that
    // host sets it.
    host::Host::install(host::MakeDemoHost());
    host::Host& h = host::Host::current();
    // One round of calls: the computer name and one user lookup on the demo host's DC01, with the
    // buffer freed.
    const auto ask = [] {
        char name[64];
        DWORD size = sizeof name;
        EXPECT_TRUE(GetComputerNameA(name, &size));
        auto getInfo = Bind<PFN_NetUserGetInfo>("netapi32.dll", "NetUserGetInfo");
        auto freeBuffer = Bind<PFN_NetApiBufferFree>("netapi32.dll", "NetApiBufferFree");
        LPBYTE buf = nullptr;
        EXPECT_EQ(getInfo(u"\\\\DC01", u"tanaka", 10, &buf), NERR_Success);
        freeBuffer(buf);
    };
    ask();
    // With recording left as the program's host sets it, the first round leaves the log empty.
    EXPECT_TRUE(h.calls().empty());

    // Once recording is switched on, each entry point of the second round is counted exactly once,
    // so nothing from the first round was kept.
    h.recordCalls = true;
    ask();
    EXPECT_EQ(h.countCalls("GetComputerNameA"), 1u);
    EXPECT_EQ(h.countCalls("NetUserGetInfo"), 1u);
    EXPECT_EQ(h.buffers().outstanding(), 0u);
    // This test has no fixture TearDown, so it uninstalls the host itself.
    host::Host::install(nullptr);
}
