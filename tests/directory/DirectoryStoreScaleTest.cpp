// The directory store against the throw-away domain controller: the order it lists accounts
// in, whatever order the directory's index gives, and how many searches one export's reads
// cost (scripts/dc/with-dc.sh ctest --preset default -L directory).

#include "platform/host/ldap/LdapAccountDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::LdapAccountDatabase;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class DirectoryStore : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"UGL_DC_URI", "KRB5CCNAME"}) {
            if (Variable(name).empty())
                FAIL() << name << " is not set: run 'scripts/dc/with-dc.sh ctest --preset default "
                       << "-L directory'.";
        }
    }

    static std::unique_ptr<LdapAccountDatabase> Store() {
        host::DirectoryOptions options;
        options.uri = Variable("UGL_DC_URI");
        return std::make_unique<LdapAccountDatabase>(options);
    }

    static std::vector<std::uint32_t> UserRids(const LdapAccountDatabase& store) {
        store.beginUserListing();
        std::vector<std::uint32_t> rids;
        for (std::size_t i = 0; i < store.userCount(); ++i)
            rids.push_back(store.userAt(i)->userId);
        return rids;
    }
};

TEST_F(DirectoryStore, ListsUsersAndGroupsByRidWhateverOrderTheIndexGives) {
    auto store = Store();
    // The directory's own order, for comparison: a search as the store makes it.
    host::LdapClient client(host::LdapConnectOptions{Variable("UGL_DC_URI")});
    client.KerberosBind();
    std::vector<std::uint32_t> indexOrder;
    for (const auto& entry :
         client.Search(store->options().baseDn.empty() ? client.ReadRootDse().defaultNamingContext
                                                       : store->options().baseDn,
                       host::LdapScope::Subtree, "(sAMAccountType=805306368)", {"objectSid"})) {
        indexOrder.push_back(host::SidFromBinary(entry.First("objectSid"))->subAuthorities.back());
    }
    ASSERT_FALSE(std::is_sorted(indexOrder.begin(), indexOrder.end()))
        << "the test domain's index order happens to be RID order; the test shows nothing";

    const auto rids = UserRids(*store);
    EXPECT_TRUE(std::is_sorted(rids.begin(), rids.end()));
    std::sort(indexOrder.begin(), indexOrder.end());
    EXPECT_EQ(rids, indexOrder);

    std::vector<std::uint32_t> global;
    for (const auto& group : store->globalGroups())
        global.push_back(group.groupId);
    EXPECT_TRUE(std::is_sorted(global.begin(), global.end()));
    EXPECT_GT(global.size(), 40u);

    // Built-in groups first, then the domain's own, each by RID.
    std::vector<std::pair<bool, std::uint32_t>> local;
    for (const auto& group : store->localGroups())
        local.emplace_back(store->findName(group.name)->domain != u"BUILTIN", group.rid);
    EXPECT_TRUE(std::is_sorted(local.begin(), local.end()));
    ASSERT_FALSE(local.empty());
    EXPECT_FALSE(local.front().first);
    EXPECT_TRUE(local.back().first);

    // A second connection, as another press or another program would make, lists the same.
    auto again = Store();
    EXPECT_EQ(UserRids(*again), rids);
}

// One export reads the users once, each kind of group once and every group's members once:
// a fixed number of searches, however many users and groups the domain holds.
TEST_F(DirectoryStore, OneExportCostsAFixedNumberOfSearches) {
    auto store = Store();
    store->domainSid(); // the domain's own entries, read once for the store's life
    host::BeginSnapshot();
    const std::size_t before = store->searches();
    std::size_t users = 0, globalGroups = 0, localGroups = 0, members = 0;
    auto exportReads = [&] {
        store->beginUserListing();
        users = store->userCount();
        for (std::size_t i = 0; i < users; ++i)
            ASSERT_TRUE(store->user(store->userAt(i)->name)); // the user list's records
        const auto global = store->globalGroups();
        const auto local = store->localGroups();
        globalGroups = global.size();
        localGroups = local.size();
        members = 0;
        for (const auto& group : global)
            members += store->globalGroupMembers(group.name)->size();
        for (const auto& group : local)
            members += store->localGroupMembers(group.name)->size();
    };
    exportReads();
    const std::size_t oneExport = store->searches() - before;
    ASSERT_GT(users, 1600u);
    ASSERT_GT(members, 1600u);
    ASSERT_GT(globalGroups + localGroups, 80u);
    // Users 1, group listings 2, the computers (for their primary groups) 1; of each kind the
    // first group's member list alone, then every group's list in one search 2 + 2; the 1,600
    // members of one group, given in part there, in two ranges 2. None of it grows with the
    // number of users or of groups.
    EXPECT_EQ(oneExport, 1u + 2 + 1 + 2 + 2 + 2);

    // The rest of the same action asks nothing again; the next action reads anew.
    exportReads();
    EXPECT_EQ(store->searches() - before, oneExport);
    host::BeginSnapshot();
    exportReads();
    EXPECT_EQ(store->searches() - before, 2 * oneExport);
}

// Members by primary group (the controller's own computer account in Domain Controllers,
// watanabe in 開発部, nearly everybody in Domain Users) come from the user listing and one
// listing of the computers once the action has read the users, and from a search of the
// group otherwise: the same names in the same order either way.
TEST_F(DirectoryStore, PrimaryMembersAreTheSameWithAndWithoutAUserListing) {
    for (const std::u16string group : {u"Domain Controllers", u"開発部", u"Domain Users"}) {
        auto alone = Store();
        host::BeginSnapshot();
        ASSERT_TRUE(alone->globalGroupMembers(group));
        const std::vector<std::u16string> searched = *alone->globalGroupMembers(group);

        auto listed = Store();
        host::BeginSnapshot();
        listed->beginUserListing();
        const std::size_t before = listed->searches();
        ASSERT_TRUE(listed->globalGroupMembers(group));
        const std::vector<std::u16string> fromListings = *listed->globalGroupMembers(group);
        EXPECT_EQ(fromListings, searched);
        // Both group listings, the member list and the computers; the users are not read again.
        EXPECT_EQ(listed->searches() - before, 4u);
    }
    auto store = Store();
    host::BeginSnapshot();
    store->beginUserListing();
    const auto* controllers = store->globalGroupMembers(u"Domain Controllers");
    ASSERT_TRUE(controllers);
    ASSERT_EQ(controllers->size(), 1u);
    EXPECT_EQ(controllers->front().back(), u'$');
}

} // namespace
