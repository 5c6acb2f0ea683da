#include "platform/Cp932.h"

#include <gtest/gtest.h>

using namespace varnello;

TEST(Cp932, RoundTripsJapaneseAndCircledNumbers) {
    const std::string utf8 = "日刊コンピ指数①⑱ｱ";
    const std::string cp = Utf8ToCp932(utf8);
    EXPECT_EQ(cp.substr(10, 2), "\x87\x40");
    EXPECT_EQ(Cp932ToUtf8(cp), utf8);
}
