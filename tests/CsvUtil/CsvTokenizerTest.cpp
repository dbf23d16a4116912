/*
 * Tests the line-level and field-level CSV helpers. It covers cutting a line into fields with TCsv
 * (Tokenize, then StripQuotes, then UndoubleQuotes), splitting text into lines with SplitCsvLines,
 * and quoting one value onto a line with AppendCsvField. The table-driven tests run each case
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "CsvUtil/CsvUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<AnsiString>;

Texts ItemsOf(const TStrings& list) {
    Texts result;
    for (int k = 0; k < list.Count(); ++k)
        result.push_back(list.Get(k));
    return result;
}

struct TokenCase {
    const char* name;
    AnsiString line;
    Texts expected;
    // These defaults match the TCsv defaults asserted in
    // TokenizeKeepsQuotesAndReplacesTheLastResult, so most cases override nothing.
    bool strflg = true;
    bool blockflg = false;
    AnsiString tokns = ",";
    AnsiString stokns = "\"";
};

// Tokenize, StripQuotes and UndoubleQuotes in the order a CSV line is read.
TEST(CsvTokenizer, CutsLinesIntoUnquotedFields) {
    // Some cases to note. With blockflg, a run of separators in the middle collapses, yet a run at
    // either end still leaves one empty field. In "three quotes keep two", the first pair
    // undoubles and the third quote stays. With strflg clear, quotes no longer shield the comma,
    // but StripQuotes still removes them from each end.
    const std::vector<TokenCase> cases = {
        {"empty line", "", {}},
        {"blank comma blank", " , ", {" ", " "}},
        {"lone comma", ",", {"", ""}},
        {"empty middle field", "a,,b", {"a", "", "b"}},
        {"empty middle field, block", "a,,b", {"a", "b"}, true, true},
        {"trailing comma", "a,", {"a", ""}},
        {"trailing comma, block", "a,", {"a", ""}, true, true},
        {"trailing run, block", "a,,,", {"a", ""}, true, true},
        {"leading run, block", ",,a", {"", "a"}, true, true},
        {"quoted separator", "\"a,b\"", {"a,b"}},
        {"doubled quote inside", "\"x\"\"y\"", {"x\"y"}},
        {"three quotes keep two", "\"a\"\"\"b\"", {"a\"\"b"}},
        {"two quotes alone", "\"\"", {""}},
        {"quoted and plain", "\"a,b\",c,\"\"", {"a,b", "c", ""}},
        {"unclosed quotation", "\"a,b", {"a,b"}},
        {"quotes inside a field", "a\"b,c\"d", {"a\"b,c\"d"}},
        {"strflg clear", "\"a,b\"", {"a", "b"}, false},
        {"line breaks and blanks kept", "a\r\nb, c ", {"a\r\nb", " c "}},
        // 0x5C and 0x7C as second bytes of double-byte characters.
        {"shift-jis text",
         "\x95\x5c\x8e\xa6,\x83\x5c\x83\x74\x83\x67,\x83\x7c",
         {"\x95\x5c\x8e\xa6", "\x83\x5c\x83\x74\x83\x67", "\x83\x7c"}},
        {"several separators", "a;b,c", {"a", "b", "c"}, true, false, ",;"},
        {"several quote characters are not undoubled",
         "'x''y',\"z\"",
         {"x''y", "z"},
         true,
         false,
         ",",
         "\"'"},
        {"a character in both sets is a quote", "a|b", {"a|b"}, true, false, ",|", "|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCsv csv(nullptr);
        csv.text = c.line;
        csv.strflg = c.strflg;
        csv.blockflg = c.blockflg;
        csv.tokns = c.tokns;
        csv.stokns = c.stokns;
        // Tokenize keeps quotes in the items, so StripQuotes and UndoubleQuotes must follow in
        // this order.
        csv.Tokenize();
        csv.StripQuotes();
        csv.UndoubleQuotes();
        EXPECT_EQ(ItemsOf(csv.items), c.expected);
    }
}

TEST(CsvTokenizer, TokenizeKeepsQuotesAndReplacesTheLastResult) {
    TCsv csv(nullptr);
    EXPECT_EQ(csv.tokns, ",");
    EXPECT_EQ(csv.stokns, "\"");
    EXPECT_TRUE(csv.strflg);
    EXPECT_FALSE(csv.blockflg);

    csv.text = "\"a,b\",\"c\"\"d\"";
    csv.Tokenize();
    EXPECT_EQ(ItemsOf(csv.items), (Texts{"\"a,b\"", "\"c\"\"d\""}));

    csv.text = "x";
    // Assigning text does not cut it; the old items remain until Tokenize replaces them.
    EXPECT_EQ(csv.items.Count(), 2) << "setting text must not cut it";
    csv.Tokenize();
    EXPECT_EQ(ItemsOf(csv.items), (Texts{"x"}));
}

TEST(CsvTokenizer, StripQuotesHandlesEachEndOnItsOwn) {
    TCsv csv(nullptr);
    // Each end is stripped on its own, so a single quote gives one empty item and so do two
    // quotes.
    for (const char* item : {"\"open", "close\"", "\"", "\"\"", "plain"})
        csv.items.Add(item);
    csv.StripQuotes();
    EXPECT_EQ(ItemsOf(csv.items), (Texts{"open", "close", "", "", "plain"}));
}

struct SplitCase {
    const char* name;
    AnsiString text;
    Texts expected;
    char quote = '"';
};

TEST(SplitCsvLines, EndsLinesAtLineBreaksOutsideQuotes) {
    // CR LF counts as one break, while LF followed by CR counts as two. A final break adds no
    // line, breaks inside quotes stay in the line, and only the list's QuoteChar shields them.
    const std::vector<SplitCase> cases = {
        {"empty text", "", {}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"lone LF", "a\nb", {"a", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"blank line in the middle", "a\r\n\r\nb", {"a", "", "b"}},
        {"break at the end adds no line", "a\r\n", {"a"}},
        {"only a break", "\r\n", {""}},
        {"quoted line break", "\"x\r\ny\",z\r\nw", {"\"x\r\ny\",z", "w"}},
        {"unclosed quotation runs to the end",
         "a,\"open\r\nrest\nmore",
         {"a,\"open\r\nrest\nmore"}},
        {"closed quotation then break", "\"a\"\"\nb\"\nc", {"\"a\"\"\nb\"", "c"}},
        {"list quote character", "'a\nb'\n\"c\nd\"", {"'a\nb'", "\"c", "d\""}, '\''},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList lines;
        lines.QuoteChar = c.quote;
        // The stale line shows that SplitCsvLines replaces the list rather than appending to it.
        lines.Add("old content");
        SplitCsvLines(lines, c.text);
        EXPECT_EQ(ItemsOf(lines), c.expected);
    }
}

// Observers of the list must see the whole replacement as one change.
class UpdateWatchingList : public TStringList {
  public:
    int Add(const AnsiString& S) override {
        // This counts only changes made while no update is open (UpdateCount is zero).
        changesOutsideUpdate += UpdateCount() == 0;
        return TStringList::Add(S);
    }
    void Clear() override {
        changesOutsideUpdate += UpdateCount() == 0;
        TStringList::Clear();
    }
    int changesOutsideUpdate = 0;
};

TEST(SplitCsvLines, ReplacesTheLinesInsideOneUpdate) {
    UpdateWatchingList lines;
    // Calling the base directly skips the override, so loading this line is not counted.
    lines.TStringList::Add("old");
    SplitCsvLines(lines, "a\r\nb\r\nc");
    EXPECT_EQ(ItemsOf(lines), (Texts{"a", "b", "c"}));
    EXPECT_EQ(lines.changesOutsideUpdate, 0);
    // Back to zero means the update that SplitCsvLines opened was closed again.
    EXPECT_EQ(lines.UpdateCount(), 0);
}

struct FieldCase {
    const char* name;
    AnsiString value;
    AnsiString expected; // appended to "x,"
    char quote = '"';
    char separator = ',';
};

TEST(AppendCsvField, QuotesOnlyValuesThatNeedIt) {
    // Quoting is triggered by the separator, the quote, CR or LF, and not by blanks. CR LF is
    // written as LF, so "\r\r\n" becomes "\r\n" inside quotes. With ';' as the separator, "a,b"
    // needs no quotes.
    const std::vector<FieldCase> cases = {
        {"blanks stay unquoted", " a b ", "x, a b ,"},
        {"empty value adds the separator", "", "x,,"},
        {"separator", "a,b", "x,\"a,b\","},
        {"quote doubled", "say \"hi\"", "x,\"say \"\"hi\"\"\","},
        {"line feed", "a\nb", "x,\"a\nb\","},
        {"CR LF becomes LF", "a\r\nb\r\n", "x,\"a\nb\n\","},
        {"lone CR is quoted, or readers would end the record", "a\rb", "x,\"a\rb\","},
        {"CR before CR LF", "\r\r\n", "x,\"\r\n\","},
        {"shift-jis with 0x5C second byte", "\x95\x5c\x8e\xa6", "x,\x95\x5c\x8e\xa6,"},
        {"other separator", "a,b", "x,a,b;", '"', ';'},
        {"other quote", "it's;", "x,'it''s;';", '\'', ';'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString line = "x,";
        AppendCsvField(line, c.value, c.quote, c.separator);
        EXPECT_EQ(line, c.expected);
    }
}

} // namespace
