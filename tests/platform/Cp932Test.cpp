/*
 * Tests conversion between UTF-8 and CP932 bytes and between UTF-8 and UTF-16. It covers round
 * trips, replacement of bytes or characters that cannot be converted, and fitting CP932 text to a
 * byte width without ever cutting a double-byte character.
 */
#include "platform/Cp932.h"

#include <gtest/gtest.h>

using namespace varnello;

TEST(Cp932, RoundTripsJapaneseCircledNumbersAndHalfWidthKana) {
    const std::string utf8 = "日刊コンピ指数①⑱ｱ～";
    const std::string cp = Utf8ToCp932(utf8);
    // The seven characters before the circled numbers are two bytes each in CP932, so ① starts at
    // byte 14.
    EXPECT_EQ(cp.substr(14, 2), "\x87\x40"); // ① is 0x8740
    EXPECT_EQ(cp.substr(16, 2), "\x87\x51"); // ⑱ is 0x8751
    EXPECT_EQ(Cp932ToUtf8(cp), utf8);
}

TEST(Cp932, GarbageNeverThrowsAndIsReplaced) {
    // A lone lead byte at the end and an undefined byte.
    const std::string bad = std::string("A\xA0\x81", 3);
    std::string out;
    // ConvertText reports failure but still fills out. The good leading byte is kept and U+FFFD
    // (EF BF BD in UTF-8) stands where the input could not be decoded.
    EXPECT_FALSE(ConvertText(bad, "CP932", "UTF-8", out));
    EXPECT_EQ(out.substr(0, 1), "A");
    EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos);
    // Characters CP932 cannot hold become "?".
    EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");
}

TEST(Cp932, FitNeverSplitsADoubleByteCharacter) {
    const std::string cp = Utf8ToCp932("東京優駿"); // 8 bytes
    // Fitting 8 bytes to 5 keeps two whole characters, 4 bytes, and pads with one blank rather
    // than taking half of the third. Fitting to 10 pads with two blanks. Truncating to 3 drops to
    // 2 bytes with no padding.
    EXPECT_EQ(Cp932Fit(cp, 5), cp.substr(0, 4) + " ");
    EXPECT_EQ(Cp932Fit(cp, 10), cp + "  ");
    EXPECT_EQ(Cp932Truncate(cp, 3), cp.substr(0, 2));
}

TEST(Cp932, Utf16ForTheBettingLibraryInterface) {
    const std::u16string wide = u"投票😀OK";
    EXPECT_EQ(Utf16ToUtf8(wide), "投票😀OK");
    EXPECT_EQ(Utf8ToUtf16("投票😀OK"), wide);
    // A lone high surrogate with no partner must not stop the conversion; it becomes U+FFFD.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split so that the hex escape cannot take the following b as another hex
    // digit.
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b");
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
}
