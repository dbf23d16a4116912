// Comma text, delimited text and line text of the string lists.

#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using Items = std::vector<AnsiString>;

// Copies every item of any TStrings into a vector through Count and operator[], so whole lists
// compare with EXPECT_EQ and a failure prints every item.
Items ItemsOf(const TStrings& list)
{
    Items items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

// Builds an unsorted list by adding the items in order, so duplicates and order stay as given; an
// empty vector gives an empty list.
TStringList ListOf(const Items& items)
{
    TStringList list;
    for (const auto& item : items)
        list.Add(item);
    return list;
}

// Printable form of a byte text for failure messages.
std::string Shown(const AnsiString& text)
{
    std::string shown;
    for (unsigned char c : text) {
        // Bytes below 0x20 and from 0x7F up print as \xNN, so control characters and each byte of
        // a double-byte character stay visible in gtest output; a byte 0x83, for example, prints
        // as the four characters \x83.
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// A case must hold both ways: the items give exactly this text, and parsing the text gives exactly
// these items back.
struct CommaCase {
    const char* name;
    Items items;
    AnsiString text;
};

} // namespace

// Each item list gives this comma text, and the comma text gives the item list back.
TEST(CommaText, QuotesExactlyTheItemsThatNeedItAndRoundTrips)
{
    // Quoting happens only for a blank, a double quote, a comma or a byte below 0x20; DEL, a
    // backslash and every double-byte character are written bare. Empty items among others stay
    // bare: {"", ""} gives ",". A single empty item is quoted as "\"\"", because a bare empty text
    // reads back as no items at all.
    const CommaCase cases[] = {
        {"plain items", {"Administrators", "Users"}, "Administrators,Users"},
        {"a blank", {"Domain Users", "x"}, "\"Domain Users\",x"},
        {"leading and trailing blanks", {" a", "b "}, "\" a\",\"b \""},
        {"a double quote", {"say \"hi\"", "q\""}, "\"say \"\"hi\"\"\",\"q\"\"\""},
        {"a comma", {"a,b"}, "\"a,b\""},
        {"a tab", {"a\tb"}, "\"a\tb\""},
        {"a line break", {"a\r\nb"}, "\"a\r\nb\""},
        {"control character 1", {"\x01"}, "\"\x01\""},
        {"control character 31", {"x\x1F"}, "\"x\x1F\""},
        {"DEL is not a control character", {"\x7F"}, "\x7F"},
        {"a backslash", {"DOM\\user"}, "DOM\\user"},
        {"so (second byte 0x5C)", {"\x83\x5C", "\x83\x5C\x83\x74\x83\x67"},
         "\x83\x5C,\x83\x5C\x83\x74\x83\x67"},
        {"hyo (second byte 0x5C) next to a quote", {"\x95\x5C\"", "\x95\x5C"},
         "\"\x95\x5C\"\"\",\x95\x5C"},
        {"Japanese name with a blank", {"\x8D\xB2\x93\xA1 \x91\xBE\x98\x59"},
         "\"\x8D\xB2\x93\xA1 \x91\xBE\x98\x59\""},
        {"full-width blank is no blank", {"\x81\x40"}, "\x81\x40"},
        {"second bytes that look like letters", {"\x83\x41\x83\x61"}, "\x83\x41\x83\x61"},
        {"half-width katakana", {"\xB1\xB2"}, "\xB1\xB2"},
        {"an empty item among others", {"", "a", ""}, ",a,"},
        {"two empty items", {"", ""}, ","},
        {"a single empty item", {""}, "\"\""},
        {"no items", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list = ListOf(c.items);
        EXPECT_EQ(Shown(list.CommaText()), Shown(c.text));

        // A separate, fresh list is parsed so the reading check does not depend on the list built
        // for the writing check.
        TStringList parsed;
        parsed.SetCommaText(c.text);
        EXPECT_EQ(ItemsOf(parsed), c.items);
    }
}

TEST(CommaText, ReadsUnquotedItemsUpToABlankOrControlCharacter)
{
    struct Case {
        const char* name;
        AnsiString text;
        Items items;
    };
    // These texts read into items but are never written this way. "a b,c" gives three items
    // because an unquoted item ends at a blank. "a," gives a trailing empty item, while "a, "
    // gives none because only blanks follow the last comma.
    const Case cases[] = {
        {"blanks around items", "  a ,  b  ", {"a", "b"}},
        {"a blank splits an unquoted item", "a b,c", {"a", "b", "c"}},
        {"a tab splits too", "a\tb", {"a", "b"}},
        {"line breaks between items", "a,\r\nb\r\n", {"a", "b"}},
        {"a quoted item then more text", "\"a\"b,c", {"a", "b", "c"}},
        {"doubled quotes inside", "\"\"\"\",\"a\"\"\"", {"\"", "a\""}},
        {"a quote inside an unquoted item stays", "a\"b", {"a\"b"}},
        {"an unterminated quote runs to the end", "x,\"a, b", {"x", "a, b"}},
        {"a comma at the end", "a,", {"a", ""}},
        {"a comma at the start", ",a", {"", "a"}},
        {"a lone comma", ",", {"", ""}},
        {"only blanks", "   ", {}},
        {"a blank after the last comma ends nothing", "a, ", {"a"}},
        {"so (0x5C) before a comma", "\x83\x5C,\x83\x5C", {"\x83\x5C", "\x83\x5C"}},
        {"so (0x5C) before a closing quote", "\"\x83\x5C\",x", {"\x83\x5C", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        // The list starts with "old", so every case also shows that SetCommaText clears the old
        // content first; "only blanks" expecting {} would fail otherwise.
        list.Add("old");
        list.SetCommaText(c.text);
        EXPECT_EQ(ItemsOf(list), c.items);
    }
}

// A lead byte without a valid second byte (at the end, or before a comma, a blank or a quote)
// is a character of its own: the byte after it keeps its meaning in the writer and the reader.
TEST(CommaText, ALeadByteWithoutItsSecondByteNeverSwallowsTheByteAfterIt)
{
    // A lone lead byte is one character on its own. In "\x83 b" the blank is still seen and forces
    // quotes; in "\x83\"" the quote is still doubled.
    const CommaCase cases[] = {
        {"before the delimiter", {"\x83", "b"}, "\x83,b"},
        {"at the end of the text", {"a", "\x83"}, "a,\x83"},
        {"before a blank", {"\x83 b"}, "\"\x83 b\""},
        {"before a quote character", {"\x83\"", "c"}, "\"\x83\"\"\",c"},
        {"before a control character", {"\x81\x01"}, "\"\x81\x01\""},
        {"next to a real double-byte character", {"\x83\x5C\x83", "d"}, "\x83\x5C\x83,d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shown(ListOf(c.items).CommaText()), Shown(c.text));
        TStringList parsed;
        parsed.SetCommaText(c.text);
        EXPECT_EQ(ItemsOf(parsed), c.items);
    }
    // Inside quotes the closing quote character after a lone lead byte still closes.
    TStringList parsed;
    parsed.SetCommaText("\"\x83\",x");
    EXPECT_EQ(ItemsOf(parsed), (Items{"\x83", "x"}));
}

TEST(CommaText, AnEmptyListGivesAnEmptyTextAndANameWithABlankIsQuoted)
{
    EXPECT_EQ(ListOf({}).CommaText(), "");
    EXPECT_EQ(ListOf({"sato", "ito"}).CommaText(), "sato,ito");
    EXPECT_EQ(ListOf({"Domain Users"}).CommaText(), "\"Domain Users\"");
}

TEST(CommaText, UsesCommaAndDoubleQuoteWhateverTheDelimiterIs)
{
    // Comma text always uses comma and double quote, whatever Delimiter and QuoteChar say. So
    // "a;b" is bare in comma text, but in delimited text it is quoted with ', and the ' inside
    // "c'd" is doubled to 'c''d'.
    TStringList list = ListOf({"a;b", "c'd", "e f"});
    list.Delimiter = ';';
    list.QuoteChar = '\'';
    EXPECT_EQ(list.CommaText(), "a;b,c'd,\"e f\"");
    EXPECT_EQ(list.DelimitedText(), "'a;b';'c''d';'e f'");
    // Setting comma text reads with comma and double quote and leaves Delimiter and QuoteChar as
    // they were.
    list.SetCommaText("\"x;y\",z");
    EXPECT_EQ(ItemsOf(list), (Items{"x;y", "z"}));
    EXPECT_EQ(list.Delimiter, ';');
    EXPECT_EQ(list.QuoteChar, '\'');
}

TEST(DelimitedText, ABackslashDelimiterIsNotFoundInsideADoubleByteCharacter)
{
    TStringList list;
    list.Delimiter = '\\';
    // With a backslash delimiter, the 0x5C second byte of a double-byte character is not a
    // delimiter. The name stays one item and is written back unchanged.
    list.SetDelimitedText("DOM\\\x83\x5C\x83\x74\x83\x67\\x");
    EXPECT_EQ(ItemsOf(list), (Items{"DOM", "\x83\x5C\x83\x74\x83\x67", "x"}));
    EXPECT_EQ(list.DelimitedText(), "DOM\\\x83\x5C\x83\x74\x83\x67\\x");

    list.Clear();
    list.Add("a\\b");
    list.Add("\x83\x5C");
    // "a\\b" holds the delimiter and is quoted with the default double quote; the double-byte item
    // ending in 0x5C is written bare.
    EXPECT_EQ(list.DelimitedText(), "\"a\\b\"\\\x83\x5C");
}

TEST(DelimitedText, ATruncatedDoubleByteCharacterAtTheEndIsKept)
{
    TStringList list;
    // The final \x83 has no second byte, so it is kept as a one-byte item and written back
    // unchanged.
    list.SetCommaText("a,\x83");
    EXPECT_EQ(ItemsOf(list), (Items{"a", "\x83"}));
    EXPECT_EQ(list.CommaText(), "a,\x83");
}

TEST(StringListText, EachItemIsFollowedByCrLf)
{
    // Every item, including an empty or final one, is followed by CR LF. So {""} gives just CR LF,
    // and no items give an empty text.
    EXPECT_EQ(ListOf({"a", "", "\x83\x5C"}).Text(), "a\r\n\r\n\x83\x5C\r\n");
    EXPECT_EQ(ListOf({}).Text(), "");
    EXPECT_EQ(ListOf({""}).Text(), "\r\n");
}

TEST(StringListText, SettingSplitsAtCrLfLfOrCr)
{
    struct Case {
        const char* name;
        AnsiString text;
        Items items;
    };
    // CR LF, LF and CR each end a line, so LF then CR is two breaks with an empty line between
    // them. A final break adds no empty item, and nothing trims blanks or tabs.
    const Case cases[] = {
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"CR", "a\rb", {"a", "b"}},
        {"a final break adds nothing", "a\r\nb\r\n", {"a", "b"}},
        {"empty lines stay", "a\n\nb\n", {"a", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"a lone break", "\r\n", {""}},
        {"nothing", "", {}},
        {"blanks stay", " a \t", {" a \t"}},
        {"double-byte texts stay", "\x83\x5C\r\n\x95\x5C", {"\x83\x5C", "\x95\x5C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        // Starting from "old" shows that SetText replaces the content rather than appending to it.
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(ItemsOf(list), c.items);
    }
}
