/*
 * Tests the comma text codec. ToCommaText quotes an item only when it holds a blank, a quote or a
 * comma, doubling any inner quote; FromCommaText splits on commas and on unquoted blanks, trims
 * the outer blanks and removes the quotes. Writing and then reading must give back the same items.
 */
#include "platform/CommaText.h"

#include <gtest/gtest.h>

using namespace varnello;
using Items = std::vector<std::string>;

TEST(CommaText, WritesQuotesOnlyWhereNeeded) {
    EXPECT_EQ(ToCommaText({"1", "メイン口座", "AB12CD34"}), "1,メイン口座,AB12CD34");
    // An empty item among others is written bare, which here leaves a trailing comma.
    EXPECT_EQ(ToCommaText({"a b", "x\"y", "c,d", ""}), "\"a b\",\"x\"\"y\",\"c,d\",");
    // A lone empty item is quoted, because an empty text would read back as no items at all.
    EXPECT_EQ(ToCommaText({""}), "\"\"");
}

TEST(CommaText, ReadsTheDelimitedForms) {
    struct Case {
        const char* text;
        Items items;
    } cases[] = {
        {"1,label,A,B,C,D", {"1", "label", "A", "B", "C", "D"}},
        {"\"a b\",\"x\"\"y\",\"c,d\"", {"a b", "x\"y", "c,d"}},
        {"a b,c", {"a", "b", "c"}}, // an unquoted item ends at a blank
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a , b ", {"a", "b"}},
        {"", {}},
        {"\"unterminated", {"unterminated"}},
    };
    // The text is streamed into the failure message so that a failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, RoundTripsAnyItems) {
    Items items = {"0", "ラベル 2", "\"q\"", "a,b", "tab\there", "x"};
    // The items mix blanks, quotes, commas and a tab, so each of the quoting rules is exercised in
    // one round trip.
    EXPECT_EQ(FromCommaText(ToCommaText(items)), items);
}
