// The string lists as their callers and their subclasses see them.

#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the items through Count and operator[] so lists compare as vectors.
std::vector<AnsiString> Items(const TStrings& list)
{
    std::vector<AnsiString> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

// Builds an unsorted list in the given order, duplicates included.
TStringList ListOf(const std::vector<AnsiString>& items)
{
    TStringList list;
    for (const auto& item : items)
        list.Add(item);
    return list;
}

// A subclass in the way of the account lists: it overrides the content operations and
// records what reaches them.
class RecordingList : public TStringList {
  public:
    int Add(const AnsiString& S) override
    {
        // The suffix shows whether UpdateCount was above zero at the time of the call, so tests
        // can tell which calls ran inside an update.
        calls.push_back("Add " + S + (UpdateCount() > 0 ? " (updating)" : ""));
        return TStringList::Add(S);
    }
    void Delete(int Index) override
    {
        calls.push_back("Delete " + std::to_string(Index));
        TStringList::Delete(Index);
    }
    void Clear() override
    {
        calls.push_back(std::string("Clear") + (UpdateCount() > 0 ? " (updating)" : ""));
        TStringList::Clear();
    }

    std::vector<std::string> calls;
    std::vector<bool> updateStates;

  protected:
    // This name appears in EConvertError messages, as the Assign test with "RecordingList" shows.
    const char* ClassName() const override { return "RecordingList"; }
    // Only records each change; the tests expect true on the first BeginUpdate and false on the
    // last EndUpdate.
    void SetUpdateState(bool Updating) override { updateStates.push_back(Updating); }
};

// A subclass that refuses additions, as an account list does when the target says no.
class RefusingList : public TStringList {
  public:
    // Throws before adding "refused", so a copy stops with only the items before it added.
    int Add(const AnsiString& S) override
    {
        if (S == "refused")
            throw Exception("refused by the target");
        return TStringList::Add(S);
    }
};

// A list built on TStrings alone: only the operations that TStrings leaves open.
class VectorStrings : public TStrings {
  public:
    // Implements only Count, Get, Insert, Delete and Clear. Add, AddObject, Put, IndexOf,
    // CommaText and Text then come from TStrings through these five.
    int Count() const override { return static_cast<int>(items_.size()); }
    AnsiString Get(int Index) const override
    {
        // An out-of-range index goes to Error, which the test expects to raise EListError. Insert
        // and Delete here do no range check.
        if (Index < 0 || Index >= Count())
            Error("List index out of bounds (%d)", Index);
        return items_[static_cast<std::size_t>(Index)];
    }
    void Insert(int Index, const AnsiString& S) override
    {
        items_.insert(items_.begin() + Index, S);
    }
    void Delete(int Index) override { items_.erase(items_.begin() + Index); }
    void Clear() override { items_.clear(); }

  private:
    std::vector<AnsiString> items_;
};

// An object to attach to an item; the tests compare only its address.
struct Tag : TObject {
    explicit Tag(int v) : value(v) {}
    int value;
};

} // namespace

TEST(StringList, AddAppendsAndGivesTheNewIndex)
{
    TStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("b"), 2);  // unsorted lists keep duplicates
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"b", "a", "b"}));
    EXPECT_EQ(list.Strings(1), "a");
}

TEST(StringList, InsertPutAndDeleteChangeTheGivenPosition)
{
    TStringList list = ListOf({"a", "c"});
    list.Insert(1, "b");
    list.Insert(3, "d");  // at Count: appends
    list.Insert(0, "_");
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"_", "a", "b", "c", "d"}));
    Tag tag(7);
    // Put replaces only the text: the object attached at that index stays.
    list.PutObject(2, &tag);
    list.Put(2, "B");
    EXPECT_EQ(list[2], "B");
    EXPECT_EQ(list.GetObject(2), &tag);
    // Deleting index 0 of "_ a B c d" leaves "a B c d"; index 3 is then "d".
    list.Delete(0);
    list.Delete(3);
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "B", "c"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, AnIndexOutOfRangeRaisesAListErrorThatNamesIt)
{
    struct Case {
        const char* what;
        int index;
        void (*call)(TStringList&, int);
    };
    // Get, Put, GetObject, PutObject and Delete accept 0 to Count-1, while Insert accepts 0 to
    // Count. With three items, Insert(3) would append, but 4 and -1 fail. The message holds the
    // index, and the list stays unchanged.
    const Case cases[] = {
        {"Get", -1, [](TStringList& l, int i) { (void)l.Get(i); }},
        {"Get", 3, [](TStringList& l, int i) { (void)l[i]; }},
        {"Put", 3, [](TStringList& l, int i) { l.Put(i, "x"); }},
        {"GetObject", 3, [](TStringList& l, int i) { (void)l.GetObject(i); }},
        {"PutObject", -2, [](TStringList& l, int i) { l.PutObject(i, nullptr); }},
        {"Delete", 3, [](TStringList& l, int i) { l.Delete(i); }},
        {"Insert", 4, [](TStringList& l, int i) { l.Insert(i, "x"); }},
        {"Insert", -1, [](TStringList& l, int i) { l.Insert(i, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
        TStringList list = ListOf({"a", "b", "c"});
        try {
            c.call(list, c.index);
            ADD_FAILURE() << "no exception";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(c.index) + ")");
        }
        EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "b", "c"}));
    }
}

TEST(StringList, IndexOfIgnoresTheCaseOfAsciiLettersOnly)
{
    // IndexOf needs a whole-text match, so "Guest" does not find "DOMAIN\\Guest"; only ASCII
    // letters match regardless of case.
    TStringList list = ListOf({"Administrators", "DOMAIN\\Guest", "\x83\x41", "\x83\x61"});
    EXPECT_EQ(list.IndexOf("administrators"), 0);
    EXPECT_EQ(list.IndexOf("domain\\GUEST"), 1);
    EXPECT_EQ(list.IndexOf("Guest"), -1);
    // "\x83\x41" (katakana A) and "\x83\x61" (small katakana TSU) differ only in a second
    // byte that looks like 'A' and 'a': they are different characters.
    EXPECT_EQ(list.IndexOf("\x83\x41"), 2);
    EXPECT_EQ(list.IndexOf("\x83\x61"), 3);
    EXPECT_EQ(list.IndexOf("\x83\x81"), -1);
    // Full-width letters are not a to z.
    EXPECT_EQ(ListOf({"\x82\x81"}).IndexOf("\x82\x60"), -1);
}

TEST(StringList, AssignCopiesTextsAndObjectsOverTheOldContent)
{
    Tag one(1), two(2);
    TStringList source;
    source.AddObject("x", &one);
    source.AddObject("y", &two);
    source.Add("z");
    TStringList target = ListOf({"old1", "old2", "old3", "old4"});

    // The four old items are replaced by three. Object pointers are copied, the source stays as it
    // was, and the update count returns to 0.
    target.Assign(&source);

    EXPECT_EQ(Items(target), (std::vector<AnsiString>{"x", "y", "z"}));
    EXPECT_EQ(target.GetObject(0), &one);
    EXPECT_EQ(target.GetObject(1), &two);
    EXPECT_EQ(target.GetObject(2), nullptr);
    EXPECT_EQ(target.UpdateCount(), 0);
    EXPECT_EQ(Items(source), (std::vector<AnsiString>{"x", "y", "z"}));
}

TEST(StringList, AssignGoesThroughTheSubclassClearAndAddInsideOneUpdate)
{
    RecordingList target;
    target.Add("old");
    // Cleared so that only the calls made by Assign remain to be checked.
    target.calls.clear();

    TStringList source = ListOf({"a", "b"});
    target.Assign(&source);

    // Assign reaches the overridden Clear and Add, all with UpdateCount above zero, and
    // SetUpdateState is called once each way.
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"Clear (updating)", "Add a (updating)", "Add b (updating)"}));
    EXPECT_EQ(target.updateStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(Items(target), (std::vector<AnsiString>{"a", "b"}));
}

TEST(StringList, AssignFromASubclassReadsItThroughTheStringsInterface)
{
    // Add on this list goes through its Insert; Assign works in both directions between the two
    // kinds of list.
    VectorStrings source;
    source.Add("p");
    source.Add("q");
    TStringList target;
    target.Assign(&source);
    EXPECT_EQ(Items(target), (std::vector<AnsiString>{"p", "q"}));

    VectorStrings back;
    back.Assign(&target);
    EXPECT_EQ(Items(back), (std::vector<AnsiString>{"p", "q"}));
}

TEST(StringList, AssignCopiesTheDelimiterAndQuoteCharAsTheClassicLibraryDoes)
{
    TStringList source = ListOf({"a"});
    source.Delimiter = ';';
    source.QuoteChar = '\'';
    TStringList target;
    target.Assign(&source);
    EXPECT_EQ(target.Delimiter, ';');
    EXPECT_EQ(target.QuoteChar, '\'');
}

TEST(StringList, AssigningAListToItselfKeepsItsItems)
{
    RecordingList list;
    list.Add("a");
    list.Add("b");
    // The test expects "a" and "b" to survive assigning a list to itself, which clearing before
    // copying from the same list would lose.
    list.Assign(&list);
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "b"}));
}

TEST(StringList, AssignFromSomethingElseRaisesAConvertErrorNamingBothClasses)
{
    TComponent component(nullptr);
    TStringList list = ListOf({"kept"});
    try {
        // Messages use the class names of source and target, or "nil" for a null source; a failed
        // Assign leaves the target unchanged.
        list.Assign(&component);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TComponent to a TStringList");
    }
    try {
        list.Assign(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a nil to a TStringList");
    }
    RecordingList recording;
    try {
        component.Assign(&recording);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a RecordingList to a TComponent");
    }
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"kept"}));
}

TEST(StringList, AnAssignThatFailsHalfwayEndsTheUpdate)
{
    RefusingList target;
    TStringList source = ListOf({"a", "refused", "c"});
    // "a" is added before the throw, and "c" never is. Nothing is rolled back, but the update
    // count is back at 0.
    EXPECT_THROW(target.Assign(&source), Exception);
    EXPECT_EQ(target.UpdateCount(), 0);
    EXPECT_EQ(Items(target), (std::vector<AnsiString>{"a"}));
}

TEST(StringList, AddStringsAppendsThroughTheSubclassAdd)
{
    RecordingList target;
    target.Add("first");
    TStringList source = ListOf({"x", "y"});
    Tag tag(1);
    source.PutObject(1, &tag);

    // AddStrings does not clear. "Add first" ran outside any update, while x and y are added
    // inside one, and y's object ends up at index 2.
    target.AddStrings(source);

    EXPECT_EQ(target.calls, (std::vector<std::string>{"Add first", "Add x (updating)",
                                                      "Add y (updating)"}));
    EXPECT_EQ(Items(target), (std::vector<AnsiString>{"first", "x", "y"}));
    EXPECT_EQ(target.GetObject(2), &tag);
}

TEST(StringList, AddObjectGoesThroughTheSubclassAdd)
{
    RecordingList list;
    Tag tag(1);
    EXPECT_EQ(list.AddObject("a", &tag), 0);
    // AddObject goes through the overridden Add once, outside any update.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"Add a"}));
    EXPECT_EQ(list.GetObject(0), &tag);
}

TEST(StringList, SettingCommaTextOrTextClearsAndAddsThroughTheSubclass)
{
    RecordingList list;
    list.Add("old");
    list.calls.clear();
    // Setting comma text clears and then adds each item inside one update; the quoted "b c"
    // arrives as a single item.
    list.SetCommaText("a,\"b c\"");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"Clear (updating)", "Add a (updating)",
                                                    "Add b c (updating)"}));

    list.calls.clear();
    list.SetText("x\r\ny\r\n");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"Clear (updating)", "Add x (updating)",
                                                    "Add y (updating)"}));
    EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringList, NestedUpdatesReportTheStateOnceEachWay)
{
    RecordingList list;
    // Nested updates only count. The state is reported on 0 to 1 and on 1 to 0, and an EndUpdate
    // at zero is ignored.
    list.BeginUpdate();
    list.BeginUpdate();
    EXPECT_EQ(list.UpdateCount(), 2);
    list.EndUpdate();
    list.EndUpdate();
    list.EndUpdate();  // one too many: no effect
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(list.updateStates, (std::vector<bool>{true, false}));
}

TEST(StringList, AListBuiltOnStringsAloneGetsTheSharedOperations)
{
    VectorStrings list;
    // Add appends through Insert and returns the new index.
    EXPECT_EQ(list.Add("one"), 0);
    EXPECT_EQ(list.AddObject("two", nullptr), 1);
    list.Put(0, "ONE");
    EXPECT_EQ(list.IndexOf("one"), 0);
    EXPECT_EQ(list.IndexOf("three"), -1);
    EXPECT_EQ(list.GetObject(0), nullptr);
    EXPECT_EQ(list.CommaText(), "ONE,two");
    EXPECT_EQ(list.Text(), "ONE\r\ntwo\r\n");
    list.SetCommaText("\"a b\",c");
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a b", "c"}));
    // Index 2 is past the two items, so Get raises EListError through Error.
    EXPECT_THROW((void)list[2], EListError);
}

// ---- sorted lists ----

TEST(SortedStringList, SortingIsCaseInsensitiveAndKeepsEqualItemsInTheirOrder)
{
    // SetSorted(true) sorts the existing items, and equal items keep their input order: "b" comes
    // before "B", and "a" before "A".
    TStringList list = ListOf({"b", "B", "a", "c", "A", "\x83\x5C", "_x"});
    list.SetSorted(true);
    // Letters compare as upper case, so "_" (0x5F) comes after them; bytes above 0x7F last.
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "A", "b", "B", "c", "_x", "\x83\x5C"}));
    EXPECT_TRUE(list.Sorted());
}

TEST(SortedStringList, AddInsertsAtTheFindPosition)
{
    TStringList list;
    list.SetSorted(true);
    // Add returns the position where the item went in: "m" at 0, "Z" at 1, "a" at 0, then "N" at
    // 2, because "N" falls between "m" and "Z" once case is ignored.
    EXPECT_EQ(list.Add("m"), 0);
    EXPECT_EQ(list.Add("Z"), 1);
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("N"), 2);
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "m", "N", "Z"}));
    Tag tag(1);
    EXPECT_EQ(list.AddObject("b", &tag), 1);
    EXPECT_EQ(list.GetObject(1), &tag);
}

TEST(SortedStringList, DuplicatesDecideWhatAnEqualItemDoes)
{
    // dupIgnore: the existing item stays and its index comes back.
    {
        // Duplicates is left at its default here. "dom\\BOB" equals "DOM\\Bob" once case is
        // ignored, so index 1 comes back and the tag is not attached.
        TStringList list = ListOf({"DOM\\alice", "DOM\\Bob"});
        list.SetSorted(true);
        Tag tag(1);
        EXPECT_EQ(list.AddObject("dom\\BOB", &tag), 1);
        EXPECT_EQ(Items(list), (std::vector<AnsiString>{"DOM\\alice", "DOM\\Bob"}));
        EXPECT_EQ(list.GetObject(1), nullptr);
    }
    // dupError: EListError, the list unchanged.
    {
        TStringList list = ListOf({"a", "b"});
        list.Duplicates = TDuplicates::dupError;
        list.SetSorted(true);
        try {
            list.Add("B");
            ADD_FAILURE() << "no exception";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, "String list does not allow duplicates");
        }
        EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "b"}));
    }
    // dupAccept: inserted before the equal items.
    {
        TStringList list = ListOf({"a", "b", "c"});
        list.Duplicates = TDuplicates::dupAccept;
        list.SetSorted(true);
        // With dupAccept, "B" goes in at 1 before "b"; then "b" goes in at 1 before that "B",
        // giving a, b, B, b, c.
        EXPECT_EQ(list.Add("B"), 1);
        EXPECT_EQ(list.Add("b"), 1);
        EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "b", "B", "b", "c"}));
    }
}

TEST(SortedStringList, AssignIntoASortedListDropsDuplicatesLikeALocalGroupsMemberList)
{
    TStringList members;
    members.SetSorted(true);
    TStringList delivered = ListOf({"DOM\\Sato", "DOM\\ito", "dom\\SATO", "DOM\\\x83\x5C"});
    // Each item goes through the sorted Add. "dom\\SATO" is dropped as equal to "DOM\\Sato", "ito"
    // sorts before "Sato" because case is ignored, and the item with a byte above 0x7F after the
    // backslash goes last.
    members.Assign(&delivered);
    EXPECT_EQ(Items(members), (std::vector<AnsiString>{"DOM\\ito", "DOM\\Sato", "DOM\\\x83\x5C"}));
}

TEST(SortedStringList, InsertAndPutAreRefused)
{
    TStringList list = ListOf({"a", "b"});
    list.SetSorted(true);
    try {
        // Insert and Put would break the order, so a sorted list refuses both with EListError and
        // stays unchanged.
        list.Insert(0, "c");
        ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "Operation not allowed on sorted list");
    }
    EXPECT_THROW(list.Put(0, "c"), EListError);
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"a", "b"}));
}

TEST(SortedStringList, FindIgnoresCaseAndTellsWhereAMissingItemWouldGo)
{
    TStringList list = ListOf({"Apple", "banana", "Cherry", "\x83\x41", "\x83\x61"});
    list.SetSorted(true);
    int index = -1;
    // Find returns true with the index of the match, or false with the position where the item
    // would go. "b" would go at 1, before "banana". "zzz" would go at 3, ahead of the items with
    // bytes above 0x7F, and "" would go at 0.
    EXPECT_TRUE(list.Find("BANANA", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.Find("cherry", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("b", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("zzz", index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(list.Find("", index));
    EXPECT_EQ(index, 0);
    // The second bytes 0x41 and 0x61 belong to two different katakana; neither folds.
    EXPECT_TRUE(list.Find("\x83\x41", index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(list.Find("\x83\x61", index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf("APPLE"), 0);
    EXPECT_EQ(list.IndexOf("\x83\x81"), -1);
}

TEST(SortedStringList, FindInAnEmptyListGivesPositionZero)
{
    TStringList list;
    list.SetSorted(true);
    int index = -1;
    // With no items, the position where an item would go is 0.
    EXPECT_FALSE(list.Find("x", index));
    EXPECT_EQ(index, 0);
}

TEST(SortedStringList, UnsortingKeepsTheOrderAndAllowsInsertAgain)
{
    TStringList list = ListOf({"b", "a"});
    list.SetSorted(true);
    // Turning sorting off does not reorder the list: it stays "a", "b", and Insert is allowed
    // again.
    list.SetSorted(false);
    list.Insert(0, "z");
    EXPECT_EQ(Items(list), (std::vector<AnsiString>{"z", "a", "b"}));
}
