// The quick JSON reader of host descriptions beside the library's parser.

#include "platform/host/JsonEvents.h"
#include "JsonEventLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonEvents, WhatItReadsGivesTheLibrarysEvents) {
    const std::string accepted[] = {
        R"({"servers": [{"name": "DC", "users": [{"name": "a", "userId": 7}]}]})",
        " \t\r\n{ } \n",
        "[[], {}, [[]], {\"\": {}}]",
        R"({"k": "v", "k": null})", // a key given twice is the handler's affair
        "[0, -0, 1, -1, 18446744073709551615, -9223372036854775808, 9223372036854775808]",
        "[true, false, null]",
        R"(["\" \\ \/ \b \f \n \r \t", "\u0000", "\u00E9\u00e9", "\ud83d\ude00", "DOM\\name"])",
        "[\"利用者 \xf0\xa0\xae\xb7 \xc3\xa9 \x7f\"]",
        // Long runs are skipped eight bytes at a time up to what ends them.
        R"(["abcdefghijklmnop\"q", "abcdefg\\hijklmnop", "abcdefghijklmnopé", "1234567é"])",
        "\"top\"",
        "42",
    };
    for (const std::string& text : accepted) {
        JsonEventLog quick;
        JsonEventLog library;
        ASSERT_TRUE(host::ReadJsonEvents(text, quick, 64)) << text;
        ASSERT_TRUE(LibraryEvents(text, library)) << text;
        EXPECT_EQ(quick.events, library.events) << text;
    }
}

// Errors, and what is valid but left to the library (fractions, exponents, integers beyond
// 64 bits, a byte order mark): the reader gives up on them and its caller parses again.
TEST(JsonEvents, ItDeclinesErrorsAndWhatItLeavesToTheLibrary) {
    const std::string declined[] = {
        "",
        " ",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "{\"a\": 1,}",
        "{a: 1}",
        "[1 2]",
        "[01]",
        "[-]",
        "[+1]",
        "[1.5]",
        "[1e3]",
        "[18446744073709551616]",
        "[-9223372036854775809]",
        "[tru]",
        "[nul]",
        "{} {}",
        "{}x",
        "[\"a\x01\"]",
        "[\"a",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\\ud800\"]",
        "[\"\\ud800\\u0041\"]",
        "[\"\\udc00\"]",
        "[\"\xff\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xe6\x97\"]",
        "[\"abcdefghijklmno\x1f\"]",
        "[\"abcdefghijklmnopqrstuvw\xff\"]",
        "[\xc3\xa9]",
        "\xef\xbb\xbf{}",
    };
    for (const std::string& text : declined) {
        JsonEventLog quick;
        EXPECT_FALSE(host::ReadJsonEvents(text, quick, 64)) << text;
    }
}

TEST(JsonEvents, NestingIsReadUpToTheLimit) {
    JsonEventLog log;
    EXPECT_TRUE(host::ReadJsonEvents("[{\"a\": [1]}]", log, 3));
    EXPECT_EQ(DepthOf(log), 3u);
    EXPECT_FALSE(host::ReadJsonEvents("[{\"a\": [[]]}]", log, 3));
    EXPECT_FALSE(host::ReadJsonEvents("[{\"a\": {}}, [[[]]]]", log, 3));
}

} // namespace
