/*
 * Tests the CSV-backed data set: loading text with and without a header line, how fields are named
 * and sized, the 300-field limit, load failures, and writing text and files back. The helpers read
 * field names and every record through the data set's First/Eof/Next cursor. They also build
 * numbered lines and turn readable UTF-8 literals into code page 932 bytes, so expectations match
 * the data set's own texts. The file tests use a fixture that gives each test its own temporary
 * directory and removes it afterwards.
 */
#include "CsvUtil/CsvUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include <iconv.h>

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<AnsiString>;

// The system's texts are code page 932 bytes; write them here as readable text.
AnsiString Sjis(const std::string& utf8) {
    // iconv_open reports failure as (iconv_t)-1, which is why the result is compared with that
    // cast.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no CP932 converter");
    std::string in = utf8;
    // A character never takes more bytes in code page 932 than in UTF-8, where ASCII stays one
    // byte and anything else has at least two, so this buffer always has room.
    std::string out(in.size() * 2 + 1, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const auto rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // The converter is closed before the result is checked, so the throw below leaves no
    // descriptor open.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1))
        throw std::runtime_error("not convertible to CP932");
    // outLeft is the unused room, so the output is cut to what was written: two kanji take 6 UTF-8
    // bytes, the buffer is 13, outLeft ends at 9 and the result keeps 4 bytes.
    out.resize(out.size() - outLeft);
    return out;
}

Texts FieldNames(TCsvDataSet& ds) {
    Texts names;
    for (int k = 0; k < ds.FieldCount(); ++k)
        names.push_back(ds.Fields(k).FieldName());
    return names;
}

std::vector<Texts> Records(TCsvDataSet& ds) {
    std::vector<Texts> rows;
    // This walks the cursor to the end, so a test calling Records leaves the data set at Eof.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Texts row;
        for (int k = 0; k < ds.FieldCount(); ++k)
            row.push_back(ds.Fields(k).AsString());
        rows.push_back(row);
    }
    return rows;
}

AnsiString CsvLine(int fields) {
    AnsiString line;
    for (int k = 0; k < fields; ++k)
        line += (k ? "," : "") + std::to_string(k);
    return line;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CsvFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's directories, and remove_all first clears whatever was left at that path.
        dir_ = fs::temp_directory_path() /
               ("csvds-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(CsvDataSet, WithoutHeaderLineEveryLineIsARecordAndFieldsAreNamedByPosition) {
    TCsvDataSet ds(nullptr);
    ds.LoadFromCsvText("a,b\r\nc,d\r\ne,f");
    // With no header, each generated name carries the field's 1-based position.
    EXPECT_EQ(FieldNames(ds), (Texts{Sjis("フィールド1"), Sjis("フィールド2")}));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(Records(ds), (std::vector<Texts>{{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(CsvDataSet, HeaderLineNamesTheFieldsAndIsNoRecord) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    // The empty second header name gets a positional name, and the quoted third name keeps its
    // comma. In the data line the doubled quote becomes one quote, the trailing comma gives an
    // empty third value, and the final CR LF adds no record.
    ds.LoadFromCsvText("Member,,\"G,0\"\r\nx,\"y\"\"z\",\r\n");
    EXPECT_EQ(FieldNames(ds), (Texts{"Member", Sjis("フィールド2"), "G,0"}));
    EXPECT_EQ(Records(ds), (std::vector<Texts>{{"x", "y\"z", ""}}));
    // Field lookup by name ignores letter case.
    EXPECT_EQ(ds.FieldByName("member").FieldName(), "Member");
}

// The matrix export loads a header and a caption row, then appends rows by name.
TEST(CsvDataSet, EmptyDataLineGivesARecordOfEmptyValues) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    // The blank line after the header becomes one record whose values are all empty, and it is
    // written back as a lone ",".
    ds.LoadFromCsvText("Member,FullName\r\n\r\n");
    ASSERT_EQ(ds.RecordCount(), 1);
    ds.Append();
    ds.FieldByName("Member").SetAsString("u1");
    ds.Post();
    AnsiString text;
    ds.GetCsvText(text);
    EXPECT_EQ(text, "Member,FullName\r\n,\r\nu1,");
}

TEST(CsvDataSet, AcceptsThreeHundredFieldsAndRefusesMoreBeforeDefiningAny) {
    {
        TCsvDataSet ds(nullptr);
        // Exactly 300 fields is still accepted.
        ds.LoadFromCsvText(CsvLine(300));
        EXPECT_EQ(ds.FieldCount(), 300);
        EXPECT_EQ(ds.Fields(299).AsString(), "299");
    }
    const AnsiString limit = Sjis("フィールド数は300個まで対応しています");
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "after a header line" : "first line");
        TCsvDataSet ds(nullptr);
        ds.SetHeaderLine(header);
        try {
            // The 301-field line comes second, so the limit is checked while every line is
            // measured. The refusal must leave no field definitions, an inactive set and controls
            // enabled.
            ds.LoadFromCsvText("a,b\r\n" + CsvLine(301));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Comparing typeid requires exactly Exception, not any subclass of it.
            EXPECT_TRUE(typeid(e) == typeid(Exception)) << "a plain Exception";
            EXPECT_EQ(e.Message, limit);
        }
        EXPECT_FALSE(ds.Active());
        EXPECT_EQ(ds.FieldDefs().Count(), 0);
        EXPECT_FALSE(ds.ControlsDisabled());
    }
}

TEST(CsvDataSet, UnmeasuredHeaderLineOfMoreThanThreeHundredFieldsIsAnAssertionFailure) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    try {
        // When the header line itself holds more than 300 fields, the failure is a different type
        // with a generic message.
        ds.LoadFromCsvText(CsvLine(301) + "\r\na");
        ADD_FAILURE() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message, "Assertion failure");
    }
    EXPECT_FALSE(ds.Active());
}

TEST(CsvDataSet, LoadWithoutFieldsFails) {
    TCsvDataSet ds(nullptr);
    // Empty text fails with EListError, while a text whose first line is empty fails with the
    // plain no-fields message.
    EXPECT_THROW(ds.LoadFromCsvText(""), EListError);
    EXPECT_FALSE(ds.Active());
    try {
        ds.LoadFromCsvText("\r\nx,y");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, Sjis("フィールドが定義されていません"));
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.ControlsDisabled());
}

// The expectations show the sizing rule: a longest value of up to 2000 gives size 2000, and a
// longer one gives its length plus 100. Here B is 2050 → 2150, C is 2200 → 2300, and D is 1999 + 1
// = 2000 → 2000.
TEST(CsvDataSet, FieldSizeFollowsTheLongestValuePlusSlack) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    const AnsiString v2050(2050, 'x');
    const AnsiString v2100(2100, 'y');
    const AnsiString v2200(2200, 'z');
    // A quoted value is measured without its quotes; doubled quotes count once.
    const AnsiString quoted = "\"" + AnsiString(1999, 'q') + "\"\"\"";
    ds.LoadFromCsvText("A,B,C,D\r\n" + AnsiString(2000, 'a') + "," + v2050 + "," + v2050 + "," +
                       quoted + "\r\n" + "a,b," + v2100 + "\r\n" + "a,b," + v2200);
    EXPECT_EQ(ds.FieldByName("A").Size(), 2000);
    EXPECT_EQ(ds.FieldByName("B").Size(), 2150);
    EXPECT_EQ(ds.FieldByName("C").Size(), 2300);
    EXPECT_EQ(ds.FieldByName("D").Size(), 2000);
    ds.First();
    EXPECT_EQ(ds.FieldByName("B").AsString(), v2050);
    EXPECT_EQ(ds.FieldByName("D").AsString(), AnsiString(1999, 'q') + "\"");
}

TEST(CsvDataSet, AValueSetAfterTheLoadWidensItsFieldAndIsWrittenWhole) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    ds.LoadFromCsvText("A,B\r\nx,y");
    const AnsiString v2200(2200, 'z');
    ds.Append();
    ds.SetFieldText(ds.FieldByName("A"), "short");
    ds.SetFieldText(ds.FieldByName("B"), v2200);
    ds.Post();
    // "short" leaves A at its 2000 floor, while the 2200-byte value widens B to 2200 + 100 = 2300.
    EXPECT_EQ(ds.FieldByName("A").Size(), 2000);
    EXPECT_EQ(ds.FieldByName("B").Size(), 2300);
    // A shorter value later leaves the size as it is.
    ds.Append();
    ds.SetFieldText(ds.FieldByName("B"), AnsiString(2250, 'w'));
    ds.Post();
    // 2250 fits within 2300, so the size stays, and GetCsvText below still writes that value in
    // full.
    EXPECT_EQ(ds.FieldByName("B").Size(), 2300);

    AnsiString text;
    ds.GetCsvText(text);
    // A appended row that never set A writes an empty first field before the comma.
    EXPECT_EQ(text, "A,B\r\nx,y\r\nshort," + v2200 + "\r\n," + AnsiString(2250, 'w'));
}

TEST(CsvDataSet, ShortLinesLeaveFieldsEmptyAndLongLinesDropTheRest) {
    TCsvDataSet ds(nullptr);
    // The first line fixes the field count at 3; later lines are padded with empty values or cut
    // to fit.
    ds.LoadFromCsvText("a,b,c\r\nd\r\ne,f,g,h");
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(Records(ds), (std::vector<Texts>{{"a", "b", "c"}, {"d", "", ""}, {"e", "f", "g"}}));
}

TEST(CsvDataSet, LoadingAgainReplacesFieldsAndRecords) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    ds.LoadFromCsvText("A,B\r\n1,2\r\n3,4");
    ds.LoadFromCsvText("C\r\n5");
    EXPECT_EQ(FieldNames(ds), (Texts{"C"}));
    EXPECT_EQ(Records(ds), (std::vector<Texts>{{"5"}}));

    // Refused while measuring: the table stays as it was.
    EXPECT_THROW(ds.LoadFromCsvText("D\r\n" + CsvLine(301)), Exception);
    EXPECT_EQ(FieldNames(ds), (Texts{"C"}));
    EXPECT_EQ(Records(ds), (std::vector<Texts>{{"5"}}));
}

TEST(CsvDataSet, WrittenValuesReadBackUnchanged) {
    // The values cover a separator, quotes, a line feed, edge blanks, the empty value, a lone
    // quote, and code page 932 text, including a 0x5C second byte and quoted separators.
    const Texts values = {
        "a,b",
        "say \"hi\"",
        "two\nlines",
        " blanks ",
        "",
        "\"",
        Sjis("表示"), // 0x5C as a second byte
        Sjis("ソフト開発部,\"営業\""),
        Sjis("●"),
    };
    TCsvDataSet source(nullptr);
    source.SetHeaderLine(true);
    source.LoadFromCsvText("Value,\"Na,me\"\r\n");
    for (const auto& v : values) {
        source.Append();
        source.Fields(0).SetAsString(v);
        source.Fields(1).SetAsString(v + "\r\n" + v);
        source.Post();
    }
    AnsiString text;
    source.GetCsvText(text);

    TCsvDataSet copy(nullptr);
    copy.SetHeaderLine(true);
    copy.LoadFromCsvText(text);
    EXPECT_EQ(FieldNames(copy), (Texts{"Value", "Na,me"}));
    std::vector<Texts> expected;
    for (const auto& v : values)
        expected.push_back({v, v + "\n" + v});
    EXPECT_EQ(Records(copy), expected);
}

TEST(CsvDataSet, EmptyFieldsOfASparseRecordKeepTheirPlaces) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    ds.LoadFromCsvText("A,B,C,D\r\n,,x,\r\ny,,,\r\n,,,z\r\n,,,");
    // Set out of field order, one field emptied and filled again.
    ds.Append();
    ds.Fields(3).SetAsString("4");
    ds.Fields(1).SetAsString("2");
    ds.Fields(1).SetAsString("");
    ds.Fields(1).SetAsString("2");
    ds.Fields(0).SetAsString("1");
    ds.Post();
    AnsiString text;
    ds.GetCsvText(text);
    // The new record is "1,2,,4": the unset third field stays empty, and the field emptied and set
    // again keeps its place.
    EXPECT_EQ(text, "A,B,C,D\r\n,,x,\r\ny,,,\r\n,,,z\r\n,,,\r\n1,2,,4");
}

TEST(CsvDataSet, GetCsvTextEndsWithoutALineBreak) {
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    ds.LoadFromCsvText("Member,FullName\r\nx,y");
    // GetCsvText appends to the string it is given rather than replacing it, and it leaves the
    // cursor at Eof.
    AnsiString text = "kept:";
    ds.GetCsvText(text);
    EXPECT_EQ(text, "kept:Member,FullName\r\nx,y");
    EXPECT_TRUE(ds.Eof());

    // A header with no records writes just the header line, with no break after it.
    ds.LoadFromCsvText("Member,FullName");
    text.clear();
    ds.GetCsvText(text);
    EXPECT_EQ(text, "Member,FullName");

    ds.SetHeaderLine(false);
    ds.LoadFromCsvText("a,b");
    ds.First();
    text = "kept";
    // Without a header line only the record is appended, so "kept" becomes "kepta,b".
    ds.GetCsvText(text);
    EXPECT_EQ(text, "kepta,b");
}

TEST_F(CsvFileTest, SavedFileHoldsTheTextBytesWithCrLfBetweenLinesOnly) {
    const fs::path file = dir_ / "groupmember.csv";
    {
        std::ofstream old(file, std::ios::binary);
        // The old file is longer than the new content, so the exact byte comparison below also
        // shows that saving truncates.
        old << std::string(500, '#');
    }
    TCsvDataSet ds(nullptr);
    ds.SetHeaderLine(true);
    ds.LoadFromCsvText("Member,FullName,G0\r\nUser,FullName," + Sjis("表示") + "\r\n");
    ds.Append();
    ds.FieldByName("Member").SetAsString(Sjis("山田"));
    ds.FieldByName("FullName").SetAsString("Yamada, Taro");
    ds.FieldByName("G0").SetAsString(Sjis("●"));
    ds.Post();
    ds.SaveToCsvFile(file.string());

    const std::string expected = "Member,FullName,G0\r\nUser,FullName," + Sjis("表示") + "\r\n" +
                                 Sjis("山田") + ",\"Yamada, Taro\"," + Sjis("●");
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST_F(CsvFileTest, FileThatCannotBeCreatedIsAFileErrorAndNothingIsWritten) {
    TCsvDataSet ds(nullptr);
    ds.LoadFromCsvText("a");
    const fs::path missingDir = dir_ / "missing" / "out.csv";
    try {
        ds.SaveToCsvFile(missingDir.string());
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& e) {
        // rfind with position 0 tests only whether the message begins with this prefix.
        EXPECT_EQ(e.Message.rfind("Cannot create file \"" + missingDir.string() + "\". ", 0), 0u)
            << e.Message;
    }
    // A failed create leaves no file behind.
    EXPECT_FALSE(fs::exists(missingDir));

    // A directory of that name stays as it is.
    const fs::path taken = dir_ / "taken.csv";
    fs::create_directory(taken);
    EXPECT_THROW(ds.SaveToCsvFile(taken.string()), EFCreateError);
    EXPECT_TRUE(fs::is_directory(taken));
    // Saving over a directory of that name fails and leaves the directory in place and empty.
    EXPECT_TRUE(fs::is_empty(taken));
}

TEST(CsvDataSetFile, FailedWriteIsAWriteError) {
    // On Linux, /dev/full opens but every write fails for lack of space, so the save must report a
    // write error; hosts without it skip this test.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TCsvDataSet ds(nullptr);
    ds.LoadFromCsvText("a");
    EXPECT_THROW(ds.SaveToCsvFile("/dev/full"), EWriteError);
}

} // namespace
