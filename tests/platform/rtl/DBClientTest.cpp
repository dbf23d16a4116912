/*
 * Tests for TClientDataSet covering the whole life of a data set. Columns are described through
 * FieldDefs, and CreateDataSet then opens the set with one field per definition. A record is
 * started with Append, filled through Fields or FieldByName, and ended by Post or Cancel; a move
 * such as First also posts a record still being appended. First, Eof and Next walk the stored
 * records. Close drops the fields and records but keeps the definitions, and DisableControls and
 * EnableControls keep a counter that the last test checks.
 */
#include "platform/rtl/DBClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Name has a size of 4, which the length test relies on; Note has a size of 10.
void DefineTable(TClientDataSet& ds) {
    ds.FieldDefs().Add("Name", TFieldType::ftString, 4);
    ds.FieldDefs().Add("Note", TFieldType::ftString, 10);
    ds.CreateDataSet();
}

// Walks from First to Eof and reads the named field of each record. Calling First posts any record
// still being appended, and the cursor ends at Eof.
std::vector<std::string> Column(TClientDataSet& ds, const char* name) {
    std::vector<std::string> values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values.push_back(ds.FieldByName(name).AsString());
    return values;
}

TEST(ClientDataSet, AppendedRecordsAreVisitedInOrder) {
    TClientDataSet ds(nullptr);
    EXPECT_FALSE(ds.Active());
    DefineTable(ds);
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.Eof());
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Fields(1).FieldName(), "Note");
    EXPECT_EQ(ds.Fields(1).Size(), 10);

    for (const char* name : {"a", "b", "c"}) {
        ds.Append();
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        // FieldByName ignores case here: "name" finds the field "Name".
        EXPECT_EQ(ds.FieldByName("name").AsString(), "") << "a new record starts empty";
        ds.FieldByName("Name").SetAsString(name);
        ds.Post();
    }
    // A record still being appended is posted by the next move.
    ds.Append();
    ds.FieldByName("Name").SetAsString("d");
    // The pending "d" record is not counted yet; the First inside Column posts it, so four names
    // come back.
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(Column(ds, "Name"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Column(ds, "Note"), (std::vector<std::string>{"", "", "", ""}));

    ds.Append();
    ds.Fields(0).SetAsString("e");
    // Cancel drops the appended "e", so the count stays at 4.
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST(ClientDataSet, ARecordHoldsTheLastValueSetInEachFieldWhateverTheOrder) {
    TClientDataSet ds(nullptr);
    for (const char* name : {"A", "B", "C", "D"})
        ds.FieldDefs().Add(name, TFieldType::ftString, 8);
    ds.CreateDataSet();

    ds.Append();
    // Fields are set out of order and overwritten. The record keeps the last value of each field,
    // and setting "" empties a field again.
    ds.Fields(3).SetAsString("d");
    ds.Fields(1).SetAsString("b");
    ds.Fields(0).SetAsString("a");
    ds.Fields(0).SetAsString("a2");
    ds.Fields(1).SetAsString(""); // emptied again
    ds.Post();

    ds.Append();
    ds.Fields(2).SetAsString("dropped");
    ds.Cancel();
    ds.Append(); // starts empty after a cancel
    ds.Fields(2).SetAsString("c");
    ds.Post();

    std::vector<std::vector<std::string>> records;
    for (ds.First(); !ds.Eof(); ds.Next())
        records.push_back({ds.Fields(0).AsString(), ds.Fields(1).AsString(),
                           ds.Fields(2).AsString(), ds.Fields(3).AsString()});
    EXPECT_EQ(records,
              (std::vector<std::vector<std::string>>{{"a2", "", "", "d"}, {"", "", "c", ""}}));
}

TEST(ClientDataSet, ValueLongerThanTheFieldIsRefusedWhole) {
    TClientDataSet ds(nullptr);
    DefineTable(ds);
    ds.Append();
    // "abcd" fills the 4-byte field exactly.
    ds.FieldByName("Name").SetAsString("abcd");
    // Cutting "ab" + a double-byte character at 4 bytes would split the character.
    EXPECT_THROW(ds.FieldByName("Name").SetAsString("ab\x95\x5c\x8e\xa6"), EDatabaseError);
    // A refused value leaves the previous value in place and never stores a shortened copy.
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "abcd");
    ds.Post();
    EXPECT_EQ(Column(ds, "Name"), (std::vector<std::string>{"abcd"}));
}

TEST(ClientDataSet, MisuseRaisesDatabaseErrors) {
    TClientDataSet ds(nullptr);
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError) << "no definitions";
    EXPECT_THROW(ds.Append(), EDatabaseError) << "closed";
    ds.FieldDefs().Add("A", TFieldType::ftString, 5);
    // The duplicate-name check ignores case: "a" clashes with "A".
    EXPECT_THROW(ds.FieldDefs().Add("a", TFieldType::ftString, 5), EDatabaseError);
    ds.CreateDataSet();
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError) << "already open";
    // A field index outside the opened fields throws EListError, not EDatabaseError.
    EXPECT_THROW(ds.Fields(1), EListError);
    EXPECT_THROW(ds.Post(), EDatabaseError) << "nothing being appended";
    EXPECT_THROW(ds.Fields(0).SetAsString("x"), EDatabaseError) << "not appending";
    try {
        ds.FieldByName("Missing");
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Field 'Missing' not found");
    }

    // Posting a record with no field set still stores one record, which Close then drops.
    ds.Append();
    ds.Post();
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldDefs().Count(), 1) << "closing keeps the definitions";
}

TEST(ClientDataSet, ControlsStayDisabledUntilEveryDisableIsUndone) {
    TClientDataSet ds(nullptr);
    // Disables are counted: two disables need two enables. An enable at zero does nothing, so one
    // later disable is enough to disable again.
    ds.DisableControls();
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.EnableControls();
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled()) << "an extra enable must not bank a disable";
}

} // namespace
