/*
 * Tests the odds filter. AcceptOdds matches an odds text against a lower bound and, only when
 * range is set, an upper bound. CheckOdds warns through the prompter and returns -900 when a range
 * is impossible. OddsFieldValid checks a single bound field.
 */
#include "betting/OddsCondition.h"

#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace varnello;

namespace {

TEST(OddsCondition, AcceptOdds) {
    struct Case {
        OddsCondition cond;
        const char* odds;
        bool accepted;
    } cases[] = {
        {{"5.0", "", false}, "5.0", true},       {{"5.0", "", false}, "4.9", false},
        {{"5.0", "", false}, "", false},         {{"", "", false}, "0.0", false}, // 0 is never accepted
        {{"", "", false}, "1.1", true},          {{"5", "", false}, "x", false},
        {{"5.0", "3.0", false}, "7.0", true}, // the upper bound counts only with the range
        {{"3.0", "10.0", true}, "10.0", true},   {{"3.0", "10.0", true}, "10.1", false},
        {{"3.0", "10.0", true}, "2.9", false},   {{"3.0", "", true}, "999999.0", true},
        {{"3.0", "", true}, "1000000.0", false}, {{"3", "10", true}, "10.0000", true},
        {{"3", "10", true}, "10.00001", true}, // four decimals
        {{"3", "10", true}, "10.00005", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptOdds(c.cond, c.odds), c.accepted)
            << c.cond.lower << "~" << c.cond.upper << (c.cond.range ? " range " : " ") << c.odds;
}

TEST(OddsCondition, CheckOdds) {
    test::ScriptedPrompter prompter;
    EXPECT_EQ(CheckOdds({"10", "3", false}, &prompter), 0); // only with the range
    EXPECT_EQ(CheckOdds({"3", "10", true}, &prompter), 0);
    // Equal bounds written differently form a valid range.
    EXPECT_EQ(CheckOdds({"10", "10.0", true}, &prompter), 0);
    EXPECT_EQ(CheckOdds({"", "", true}, &prompter), 0);
    EXPECT_TRUE(prompter.ShownTexts().empty());
    EXPECT_EQ(CheckOdds({"10", "3", true}, &prompter), -900);
    EXPECT_EQ(CheckOdds({"1000000", "", true}, &prompter), -900); // empty upper = 999,999
    ASSERT_EQ(prompter.ShownTexts().size(), 2u);
    EXPECT_EQ(prompter.ShownTexts()[0].text, "オッズの範囲指定が不正です");
    EXPECT_EQ(prompter.ShownTexts()[0].kind, MessageKind::Warning);
    // Without a prompter the range is still refused with -900.
    EXPECT_EQ(CheckOdds({"10", "3", true}, nullptr), -900);
}

TEST(OddsCondition, FieldCheck) {
    EXPECT_TRUE(OddsFieldValid(""));
    EXPECT_TRUE(OddsFieldValid("1"));
    EXPECT_TRUE(OddsFieldValid("1.0"));
    // Empty, "1" and "1.0" pass as a field, while "0.5" and "1.2.3" are refused.
    EXPECT_FALSE(OddsFieldValid("0.5"));
    EXPECT_FALSE(OddsFieldValid("1.2.3"));
}

} // namespace
