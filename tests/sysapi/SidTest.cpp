// SID text forms, account-name splitting and look-up, and the process-wide SID store.

#include "SystemApiFixture.h"

#include "accounts/NTCommon.h"
#include "support/MemoryStore.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::OsFamily;
using Bytes = std::vector<BYTE>;

// ソフト開発 and 表 in code page 932: ソ and 表 end in 0x5C, a backslash.
const std::string kSoftDev = "\x83\x5C\x83\x74\x83\x67\x8A\x4A\x94\xAD";
// A single double-byte character whose trail byte is 0x5C.
const std::string kHyou = "\x95\x5C";

Bytes MakeSid(std::array<BYTE, 6> authority, std::vector<DWORD> subs, BYTE revision = 1) {
    // A SID is laid out as revision, sub-authority count, a 6-byte big-endian authority, then each
    // sub-authority as 4 little-endian bytes. NtSid({32, 544}) is therefore 8 + 2 × 4 = 16 bytes.
    Bytes sid = {revision, static_cast<BYTE>(subs.size())};
    sid.insert(sid.end(), authority.begin(), authority.end());
    for (DWORD s : subs) {
        for (int i = 0; i < 4; ++i)
            sid.push_back(static_cast<BYTE>(s >> (8 * i)));
    }
    return sid;
}

Bytes NtSid(std::vector<DWORD> subs) {
    return MakeSid({0, 0, 0, 0, 0, 5}, std::move(subs));
}

// The bytes of a SID copy, which is then released.
Bytes TakeCopy(PSID sid) {
    auto bytes = static_cast<const BYTE*>(sid);
    // The length comes from the count byte: 8 + 4 × count.
    Bytes result(bytes, bytes + 8 + 4 * bytes[1]);
    // Freed here so that ExpectBuffersBalanced holds after each look-up.
    FreeSidCopy(sid);
    return result;
}

class Sids : public testsupport::SystemApiTest {};

// The SID of the store's only entry, as its SID-ordered list holds it.
Bytes Holder0SidOf(const TSidStore& store) {
    // Meant only for a store that holds a single entry.
    const auto& holder = *static_cast<const TSidHolder*>(store.BySid().Items(0));
    auto bytes = static_cast<const BYTE*>(holder.Sid());
    return Bytes(bytes, bytes + holder.SidLength());
}

// ---- Words and account names --------------------------------------------------------------

TEST_F(Sids, WordsAreRunsBetweenBackslashes) {
    // Runs of separators count as one, and leading or trailing separators make no empty word.
    EXPECT_EQ(CountWords("DOMAIN\\user", "\\"), 2);
    EXPECT_EQ(CountWords("user", "\\"), 1);
    EXPECT_EQ(CountWords("\\\\", "\\"), 0);
    EXPECT_EQ(CountWords("", "\\"), 0);
    EXPECT_EQ(NthWord(2, "DOMAIN\\user", "\\"), "user");
    // A word number of zero or past the last word gives empty text.
    EXPECT_EQ(NthWord(3, "DOMAIN\\user", "\\"), "");
    EXPECT_EQ(NthWord(0, "DOMAIN\\user", "\\"), "");
    EXPECT_EQ(WordStartPos(2, "\\\\a\\\\bc\\", "\\"), 6);
    EXPECT_EQ(NthWord(2, "\\\\a\\\\bc\\", "\\"), "bc");
    // A word number of zero or below gives position 0.
    EXPECT_EQ(WordStartPos(0, "a", "\\"), 0);
    EXPECT_EQ(WordStartPos(-1, "a", "\\"), 0);
    EXPECT_EQ(CountWords("S-1--5-", "-"), 3);
}

TEST_F(Sids, WordsNeverEndInsideADoubleByteCharacter) {
    // The trail byte 0x5C inside ソ is not taken as a separator, so the name stays one word.
    EXPECT_EQ(CountWords("KAISHA\\" + kSoftDev, "\\"), 2);
    EXPECT_EQ(NthWord(2, "KAISHA\\" + kSoftDev, "\\"), kSoftDev);
    EXPECT_EQ(CountWords(kHyou + kSoftDev, "\\"), 1);
    EXPECT_EQ(NthWord(2, kHyou + "\\" + kHyou, "\\"), kHyou);
    // A lead byte at the very end is a character of its own.
    EXPECT_EQ(NthWord(1, "ab\x83", "\\"), "ab\x83");
    // So is one before a byte that cannot follow it: the separator after it still separates.
    EXPECT_EQ(CountWords("S-1-5-\x83-7", "-"), 5);
    // The words are S, 1, 5, the lone lead byte, and 7.
    EXPECT_EQ(NthWord(5, "S-1-5-\x83-7", "-"), "7");
}

// With two or more words the domain and name are the first two, and later words are dropped. With
// fewer, the domain is empty and the name is the whole text, separators included.
TEST_F(Sids, SplitAccountNameTakesTheFirstTwoWords) {
    struct Case {
        std::string text, domain, name;
    };
    const Case cases[] = {
        {"DOMAIN\\user", "DOMAIN", "user"},
        {"user", "", "user"},
        {"a\\b\\c", "a", "b"},
        {"\\user", "", "\\user"},
        {"\\\\DC01\\", "", "\\\\DC01\\"},
        {"KAISHA\\" + kSoftDev, "KAISHA", kSoftDev},
        {kSoftDev, "", kSoftDev},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from "old" shows that both outputs are always overwritten.
        AnsiString domain = "old", name = "old";
        SplitAccountName(c.text, domain, name);
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(name, c.name);
    }
}

// ---- SID to text ----------------------------------------------------------------------------

struct TextCase {
    const char* name;
    Bytes sid;
    std::string text;
};

// The text is built without the system on NT 10, NT 4 and the 95 family alike.
TEST_F(Sids, SidToTextBuildsTheTextItselfOffNT5) {
    const TextCase cases[] = {
        {"administrators", NtSid({32, 544}), "S-1-5-32-544"},
        {"NT authority alone", NtSid({}), "S-1-5"},
        {"largest sub-authority", NtSid({4294967295u}), "S-1-5-4294967295"},
        {"authority above 255", MakeSid({0, 0, 0, 0, 1, 5}, {18}), "S-1-5-18"},
        {"world", MakeSid({0, 0, 0, 0, 0, 1}, {0}), "S-1-1-0"},
    };
    for (auto [family, major] :
         {std::pair{OsFamily::NT, 10u}, {OsFamily::NT, 4u}, {OsFamily::Windows95, 4u}}) {
        UseDemoHost(family, major);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes sid = c.sid;
            AnsiString text = "old";
            EXPECT_TRUE(SidToText(sid.data(), text));
            EXPECT_EQ(text, c.text);
        }
        // Revision 2 is refused, and the text is cleared rather than left as "old".
        Bytes invalid = MakeSid({0, 0, 0, 0, 0, 5}, {18}, 2);
        AnsiString text = "old";
        EXPECT_FALSE(SidToText(invalid.data(), text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(H().countCalls("ConvertSidToStringSidW"), 0u);
    }
}

// Only NT 5 asks the system for the text.
TEST_F(Sids, SidToTextUsesTheSystemOnNT5) {
    UseDemoHost(OsFamily::NT, 5);
    Bytes admins = NtSid({32, 544});
    AnsiString text;
    EXPECT_TRUE(SidToText(admins.data(), text));
    EXPECT_EQ(text, "S-1-5-32-544");
    // The system shows the whole authority.
    Bytes wide = MakeSid({0, 0, 0, 0, 1, 5}, {18});
    EXPECT_TRUE(SidToText(wide.data(), text));
    // Here the system prints the whole 6-byte authority: 1 × 256 + 5 = 261.
    EXPECT_EQ(text, "S-1-261-18");
    EXPECT_EQ(H().countCalls("ConvertSidToStringSidW"), 2u);

    Bytes invalid = MakeSid({0, 0, 0, 0, 0, 5}, {18}, 2);
    EXPECT_FALSE(SidToText(invalid.data(), text));
    EXPECT_EQ(text, "");
}

// ---- Text to SID ----------------------------------------------------------------------------

struct SidCase {
    std::string text;
    bool ok;
    Bytes sid;
};

// The hand parser needs an upper-case "S-", an authority of 255 or less, and 1 to 8
// sub-authorities, each no greater than 2147483647. The revision word is skipped.
TEST_F(Sids, TextToSidReadsTheWordsItselfBeforeNT5) {
    const SidCase cases[] = {
        {"S-1-5-32-544", true, NtSid({32, 544})},
        {"S-1-5-18", true, NtSid({18})},
        {"S-1-5--18-", true, NtSid({18})},
        {"S-9-5-18", true, NtSid({18})}, // the revision word is not read
        {"S-1-0-0", true, MakeSid({0, 0, 0, 0, 0, 0}, {0})},
        {"S-1-5-2147483647", true, NtSid({2147483647u})},
        {"S-1-5-1-2-3-4-5-6-7-8", true, NtSid({1, 2, 3, 4, 5, 6, 7, 8})},
        {"S-1-5", false, {}},
        {"s-1-5-18", false, {}},
        {"1-5-18-19", false, {}},
        {"S-1-256-18", false, {}},
        {"S-1--1-18", true, MakeSid({0, 0, 0, 0, 0, 1}, {18})}, // runs of "-" are one
        {"S-1-5-2147483648", false, {}},
        {"S-1-5-4294967295", false, {}},
        {"S-1-5-1-2-3-4-5-6-7-8-9", false, {}},
        {"S-1-5-x", false, {}},
        {"S-1-5-18x", false, {}},
        {"", false, {}},
    };
    for (auto [family, major] : {std::pair{OsFamily::NT, 4u}, {OsFamily::Windows95, 4u}}) {
        UseDemoHost(family, major);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            // Starting from a non-null value proves that a failure sets the pointer to null.
            PSID sid = reinterpret_cast<PSID>(1);
            bool ok = TextToSid(c.text, sid);
            EXPECT_EQ(ok, c.ok);
            if (!ok) {
                EXPECT_EQ(sid, nullptr);
                continue;
            }
            ASSERT_NE(sid, nullptr);
            // A success hands back a copy that the caller must free; TakeCopy frees it.
            EXPECT_EQ(TakeCopy(sid), c.sid);
        }
        EXPECT_EQ(H().countCalls("ConvertStringSidToSidW"), 0u);
        ExpectBuffersBalanced();
    }
}

// On NT 10 the system's conversion accepts ten sub-authorities, beyond the hand parser's eight,
// while SidToText builds its text without a system call.
TEST_F(Sids, TextToSidUsesTheSystemFromNT5OnWhileSidToTextDoesNotOnNT6AndLater) {
    UseDemoHost(OsFamily::NT, 10);
    PSID sid = nullptr;
    ASSERT_TRUE(TextToSid("S-1-5-21-1-2-3-4-5-6-7-8-9", sid));
    Bytes expected = NtSid({21, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bytes copy = TakeCopy(sid);
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(H().countCalls("ConvertStringSidToSidW"), 1u);

    AnsiString text;
    EXPECT_TRUE(SidToText(copy.data(), text));
    EXPECT_EQ(text, "S-1-5-21-1-2-3-4-5-6-7-8-9");
    EXPECT_EQ(H().countCalls("ConvertSidToStringSidW"), 0u);

    // A failure from the system path also nulls the pointer.
    EXPECT_FALSE(TextToSid("S-1-5-x", sid));
    EXPECT_EQ(sid, nullptr);
    // An account name is not SID text.
    EXPECT_FALSE(TextToSid("KAISHA\\tanaka", sid));
}

// ---- The SID store --------------------------------------------------------------------------

std::string HolderText(const TObject* item) {
    auto& holder = *static_cast<const TSidHolder*>(item);
    return holder.DomainName() + "\\" + holder.AccountName();
}

// BySid orders a null SID first, then by length (8, 12, 16 bytes), then by unsigned bytes, so
// sub-authority 0x80 follows 0x7F.
TEST_F(Sids, TheStoreKeepsSidOrderShortestFirstThenUnsignedBytes) {
    TSidStore store;
    Bytes longer = NtSid({1, 2});
    Bytes high = NtSid({0x80});
    Bytes low = NtSid({0x7F});
    Bytes shortest = NtSid({});
    store.Add(longer.data(), static_cast<DWORD>(longer.size()), "longer", "");
    store.Add(high.data(), static_cast<DWORD>(high.size()), "high", "");
    store.Add(low.data(), static_cast<DWORD>(low.size()), "low", "");
    store.Add(shortest.data(), static_cast<DWORD>(shortest.size()), "shortest", "");
    store.Add(nullptr, 0, "none", "");
    std::vector<std::string> order;
    for (int i = 0; i < store.BySid().Count(); ++i)
        order.push_back(HolderText(store.BySid().Items(i)));
    EXPECT_EQ(order,
              (std::vector<std::string>{"\\none", "\\shortest", "\\low", "\\high", "\\longer"}));
}

// Domains "a" and "A" sort as one. The order matches a byte-by-byte comparison of the capitalised
// text "domain\name", so an empty domain starts with 0x5C and follows every capital letter.
TEST_F(Sids, TheStoreKeepsNameOrderByCapitalisedDomainAndName) {
    TSidStore store;
    Bytes sid = NtSid({18});
    for (auto [domain, name] : {std::pair<std::string, std::string>{"b", "x"},
                                {"A", "bc"},
                                {"a", "B"},
                                {"A", kSoftDev},
                                {"A", "Z"},
                                {"", "zz"}}) {
        // The same SID is added under every name; only the name order is checked here.
        store.Add(sid.data(), static_cast<DWORD>(sid.size()), name, domain);
    }
    std::vector<std::string> order;
    for (int i = 0; i < store.ByName().Count(); ++i)
        order.push_back(HolderText(store.ByName().Items(i)));
    // Bytes compare unsigned: capitals, then "\\" (0x5C), then the double-byte lead 0x83.
    EXPECT_EQ(order, (std::vector<std::string>{"a\\B", "A\\bc", "A\\Z", "A\\" + kSoftDev, "b\\x",
                                               "\\zz"}));
}

// Equal names with different case are all kept. FindByName returns the most recently added of
// them, matching only ASCII letters without regard to case.
TEST_F(Sids, TheNewestEntryWinsAndOnlyAToZIgnoreCase) {
    TSidStore store;
    Bytes first = NtSid({1});
    Bytes second = NtSid({2});
    Bytes other = NtSid({3});
    // 12 is the size of a SID with one sub-authority: 8 + 4.
    store.Add(first.data(), 12, "tanaka", "KAISHA");
    store.Add(other.data(), 12, "tanakb", "KAISHA");
    store.Add(second.data(), 12, "TANAKA", "kaisha");
    EXPECT_EQ(store.BySid().Count(), 3);

    PSID found = store.FindByName("Tanaka", "Kaisha");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(static_cast<BYTE*>(found), static_cast<BYTE*>(found) + 12), second);
    // The domain must match as well; an empty domain does not match any stored domain.
    EXPECT_EQ(store.FindByName("tanaka", ""), nullptr);
    // A prefix of the name does not match.
    EXPECT_EQ(store.FindByName("tanak", "KAISHA"), nullptr);

    // Full-width ａ and Ａ, and a second byte that looks like "a", keep their case.
    const std::string fullSmallA = "\x82\x81", fullCapitalA = "\x82\x60";
    store.Add(first.data(), 12, fullSmallA, "KAISHA");
    store.Add(first.data(), 12, "\x83\x61", "KAISHA");
    EXPECT_NE(store.FindByName(fullSmallA, "kaisha"), nullptr);
    EXPECT_EQ(store.FindByName(fullCapitalA, "KAISHA"), nullptr);
    EXPECT_EQ(store.FindByName("\x83\x41", "KAISHA"), nullptr);
}

// Thousands of entries, added out of order with repeated names, stay in both orders and the
// newest of equal names is found: the store is filled in pieces that split as they grow.
TEST_F(Sids, AStoreOfManyEntriesKeepsBothOrdersAndFindsTheNewest) {
    TSidStore store;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // Since 7919 shares no factor with 1000, each block of 1000 indices covers every key once,
        // and i and i + 1000 share a key. The newest holder of key 0 is therefore index 2000.
        const int key = (i * 7919) % 1000; // every name three times, in scattered order
        Bytes sid = NtSid({21, static_cast<DWORD>(key), static_cast<DWORD>(i)});
        store.Add(sid.data(), static_cast<DWORD>(sid.size()), "user" + std::to_string(key), "D");
    }
    ASSERT_EQ(store.ByName().Count(), n);
    ASSERT_EQ(store.BySid().Count(), n);
    for (int i = 1; i < n; ++i) {
        // Name order allows equal neighbours, but no two SIDs are equal because each holds its own
        // index, so SID order is strict.
        EXPECT_LE(CompareNameOrder(store.ByName().Items(i - 1), store.ByName().Items(i)), 0) << i;
        EXPECT_LT(CompareSidOrder(store.BySid().Items(i - 1), store.BySid().Items(i)), 0) << i;
    }
    for (int key : {0, 1, 512, 999}) {
        int newest = -1;
        for (int i = 0; i < n; ++i)
            if ((i * 7919) % 1000 == key)
                newest = i;
        const PSID found = store.FindByName("USER" + std::to_string(key), "d");
        ASSERT_NE(found, nullptr) << key;
        const auto* bytes = static_cast<const BYTE*>(found);
        EXPECT_EQ(Bytes(bytes, bytes + 8 + 4 * bytes[1]),
                  NtSid({21, static_cast<DWORD>(key), static_cast<DWORD>(newest)}));
    }
    // Keys run from 0 to 999, so this name was never added.
    EXPECT_EQ(store.FindByName("user1000", "D"), nullptr);
}

TEST_F(Sids, AnObjectListInsertsAndDeletesAnywhereAcrossThousandsOfItems) {
    TObjectList list;
    std::vector<std::string> model;
    const auto add = [&](int index, const std::string& name) {
        auto holder = std::make_unique<TSidHolder>();
        holder->SetData(nullptr, 0, name, "");
        // The unique_ptr gives up the holder, and the list receives the raw pointer.
        list.Insert(index, holder.release());
        model.insert(model.begin() + index, name);
    };
    for (int i = 0; i < 2000; ++i)
        add(i % 3 == 0 ? 0 : (i % 3 == 1 ? list.Count() : list.Count() / 2), std::to_string(i));
    // Deleting every second item from the end keeps the indices not yet visited valid.
    for (int i = list.Count() - 1; i >= 0; i -= 2) {
        list.Delete(i);
        model.erase(model.begin() + i);
    }
    list.Delete(0);
    model.erase(model.begin());
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (int i = 0; i < list.Count(); ++i)
        ASSERT_EQ(static_cast<const TSidHolder*>(list.Items(i))->AccountName(), model[static_cast<std::size_t>(i)]) << i;
    // Reading at Count is out of range; inserting at Count appends, but Count + 1 raises.
    EXPECT_THROW(list.Items(list.Count()), EListError);
    EXPECT_THROW(list.Insert(list.Count() + 1, nullptr), EListError);
}

// ---- Account names to SIDs ------------------------------------------------------------------

// A SID of the demo domain KAISHA.
Bytes KaishaSid(DWORD rid) {
    // A SID in the demo domain: the fixed domain sub-authorities followed by rid.
    return NtSid({21, 1004336348u, 1177238915u, 682003330u, rid});
}

TEST_F(Sids, AccountNameToSidAsksTheSystemOnceForADomainQualifiedName) {
    AnsiString domain = "old";
    // An empty server name is passed to the look-up as it is.
    PSID sid = AccountNameToSid("", "KAISHA\\tanaka", domain);
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(TakeCopy(sid), KaishaSid(1105));
    EXPECT_EQ(domain, "KAISHA");
    // The qualified name goes to the system whole, as argument 1.
    EXPECT_EQ(CallArgs("LookupAccountNameA", 1), (std::vector<std::string>{"KAISHA\\tanaka"}));

    // From the store: no call, and the domain stays as the caller passed it.
    domain = "untouched";
    // The store matches without regard to case, so the second look-up makes no call.
    sid = AccountNameToSid("", "kaisha\\TANAKA", domain);
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(TakeCopy(sid), KaishaSid(1105));
    EXPECT_EQ(domain, "untouched");
    EXPECT_EQ(H().countCalls("LookupAccountNameA"), 1u);
    EXPECT_EQ(GlobalSidStore()->ByName().Count(), 1);
}

TEST_F(Sids, AccountNameToSidSplitsDoubleByteNamesWhole) {
    AnsiString domain;
    // If the name were split at ソ's trail byte it would be cut short; the stored name shows it was
    // kept whole.
    PSID sid = AccountNameToSid("", "KAISHA\\" + kSoftDev, domain);
    ASSERT_NE(sid, nullptr);
    FreeSidCopy(sid);
    auto& holder = *static_cast<const TSidHolder*>(GlobalSidStore()->ByName().Items(0));
    EXPECT_EQ(holder.AccountName(), kSoftDev);
    EXPECT_EQ(holder.DomainName(), "KAISHA");

    sid = AccountNameToSid("", "KAISHA\\" + kSoftDev, domain);
    EXPECT_NE(sid, nullptr);
    FreeSidCopy(sid);
    EXPECT_EQ(H().countCalls("LookupAccountNameA"), 1u);
}

// A bare name misses the store and is asked of the system every time, but its answer is kept
// once: a fill repeated for hours must not grow the store by every account each time.
TEST_F(Sids, ABareNameMissesTheStoreEveryTimeWithoutGrowingIt) {
    for (int round = 1; round <= 2; ++round) {
        AnsiString domain;
        PSID sid = AccountNameToSid("\\\\DC01", "tanaka", domain);
        ASSERT_NE(sid, nullptr);
        EXPECT_EQ(TakeCopy(sid), KaishaSid(1105));
        EXPECT_EQ(domain, "KAISHA");
        // Each bare-name answer replaces the stored one instead of adding another, so the count
        // stays at 1.
        EXPECT_EQ(GlobalSidStore()->ByName().Count(), 1);
    }
    // Both rounds asked the system, each passing the server as argument 0.
    EXPECT_EQ(CallArgs("LookupAccountNameA", 0), std::vector<std::string>(2, "\\\\DC01"));

    // The answer is kept under the domain the system reported: the qualified name finds it.
    AnsiString domain = "unchanged";
    PSID sid = AccountNameToSid("\\\\DC01", "kaisha\\TANAKA", domain);
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(TakeCopy(sid), KaishaSid(1105));
    // The answer came from the store, so the domain is left untouched.
    EXPECT_EQ(domain, "unchanged");
    EXPECT_EQ(H().countCalls("LookupAccountNameA"), 2u);
}

// An account deleted and created again under its name has a new SID. The bare name finds it
// from the system; the store then holds that answer alone, so the qualified name finds it too.
TEST_F(Sids, TheNewestAnswerForANameReplacesTheStoredOne) {
    const auto lookUp = [](const AnsiString& name) {
        AnsiString domain;
        PSID sid = AccountNameToSid("\\\\DC01", name, domain);
        return sid ? TakeCopy(sid) : Bytes();
    };
    EXPECT_EQ(lookUp("tanaka"), KaishaSid(1105));
    EXPECT_EQ(lookUp("KAISHA\\tanaka"), KaishaSid(1105));

    // The demo controller's accounts are edited directly. The re-created account's userId becomes
    // the last sub-authority of its SID.
    auto& dc = MemoryStore(H().findServer(u"DC01"));
    host::User again = *dc.findUser(u"tanaka");
    ASSERT_TRUE(dc.deleteUser(u"tanaka"));
    again.userId = 1999;
    ASSERT_TRUE(dc.addUser(again));

    // The system's new answer replaces the old entry in both orders, so the qualified name now
    // finds the new SID as well.
    EXPECT_EQ(lookUp("tanaka"), KaishaSid(1999));
    EXPECT_EQ(lookUp("KAISHA\\tanaka"), KaishaSid(1999));
    EXPECT_EQ(GlobalSidStore()->ByName().Count(), 1);
    EXPECT_EQ(GlobalSidStore()->BySid().Count(), 1);
    EXPECT_EQ(Holder0SidOf(*GlobalSidStore()), KaishaSid(1999));
}

TEST_F(Sids, AnUnknownAccountGivesNullWithTheLookUpError) {
    AnsiString domain = "old";
    // An unmapped name returns null, clears the domain and stores nothing.
    EXPECT_EQ(AccountNameToSid("", "KAISHA\\nobody", domain), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
    EXPECT_EQ(domain, "");
    EXPECT_EQ(GlobalSidStore()->ByName().Count(), 0);

    H().faults.push_back(testsupport::FailEvery("LookupAccountNameA", RPC_S_SERVER_UNAVAILABLE));
    H().clearCalls();
    // An error other than an unmapped name is returned as it is, without trying the text as a SID.
    EXPECT_EQ(AccountNameToSid("", "S-1-5-32-544", domain), nullptr);
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    // Only an unmapped name is tried as a SID text.
    EXPECT_EQ(H().countCalls("ConvertStringSidToSidW"), 0u);
}

TEST_F(Sids, AnAccountNameThatIsASidTextGivesThatSid) {
    AnsiString domain = "old";
    // The look-up fails to map the name, so the text is read as a SID. That SID is stored, and the
    // domain stays empty.
    PSID sid = AccountNameToSid("", "S-1-5-21-7-8-9", domain);
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(TakeCopy(sid), NtSid({21, 7, 8, 9}));
    EXPECT_EQ(domain, "");
    EXPECT_EQ(GlobalSidStore()->ByName().Count(), 1);

    // Not a SID text either: the look-up's error stays.
    EXPECT_EQ(AccountNameToSid("", "S-1-5-x", domain), nullptr);
    // When the text is not a SID either, the look-up's own error is left as the last error.
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

} // namespace
