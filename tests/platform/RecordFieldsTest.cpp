/*
 * Checks the record helpers. FieldAt, FieldInt and FieldNumber read a fixed-width field by 1-based
 * byte position and clip at the record's end, and ParseInt accepts only a whole signed decimal
 * with surrounding spaces. SetField and ZeroPad write fixed-width text.
 */
#include "platform/RecordFields.h"

#include <gtest/gtest.h>

using namespace varnello;

TEST(RecordFields, ReadsByOneBasedBytePosition) {
    const std::string rec = "20240309"
                            "06"
                            "11"
                            "\x93\x8C\x8B\x9E"; // 東京 in CP932
    EXPECT_EQ(FieldAt(rec, 1, 8), "20240309");
    EXPECT_EQ(FieldInt(rec, 9, 2), 6);
    EXPECT_EQ(FieldAt(rec, 13, 4), "\x93\x8C\x8B\x9E");
    // Short records: what exists, never a throw.
    EXPECT_EQ(FieldAt(rec, 15, 10), "\x8B\x9E");
    EXPECT_EQ(FieldAt(rec, 40, 2), "");
    EXPECT_EQ(FieldAt(rec, 0, 2), "");
    EXPECT_FALSE(FieldNumber(rec, 40, 2));
    // Bytes 13 and 14 are text, not digits, so the given default -1 comes back.
    EXPECT_EQ(FieldInt(rec, 13, 2, -1), -1);
}

TEST(RecordFields, ParsesNumbersStrictly) {
    EXPECT_EQ(ParseInt(" 42 "), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("+7"), 7);
    EXPECT_FALSE(ParseInt("4 2"));
    EXPECT_FALSE(ParseInt("0x10"));
    EXPECT_FALSE(ParseInt(""));
    EXPECT_FALSE(ParseInt("99999999999999999999"));
    EXPECT_EQ(ToIntDef("abc", 0), 0);
}

TEST(RecordFields, WritesPaddedFields) {
    std::string rec = "ABCDEFGH";
    SetField(rec, 3, 2, "x");
    EXPECT_EQ(rec, "ABx EFGH");
    // Writing past the end first pads the record with spaces up to position 10, then cuts the
    // value to its width of 3.
    SetField(rec, 10, 3, "12345");
    EXPECT_EQ(rec, "ABx EFGH 123");
    EXPECT_EQ(ZeroPad(7, 2), "07");
    // A number too wide keeps its last digits, so 1234 in a width of 3 gives "234"; a minus sign
    // counts toward the width.
    EXPECT_EQ(ZeroPad(1234, 3), "234");
    EXPECT_EQ(ZeroPad(-5, 4), "-005");
    EXPECT_TRUE(FieldIsBlank("ab   cd", 3, 3));
    EXPECT_FALSE(FieldIsBlank("ab   cd", 3, 4));
}
