/*
 * Pins how address text is read: leadingNumber() takes the digits at the front of a text, and
 * splitAddressText() cuts a text into four optional fields at its dots. Both tests run tables of
 * edge cases, where malformed text still gives a result.
 */
#include "nestrel/addresstext.h"

#include <gtest/gtest.h>

using namespace nestrel;

TEST(LeadingNumber, DigitsAfterBlanksOnly)
{
    struct Case {
        const char16_t *text;
        int16_t want;
    };
    // Values are not limited to 255: 999 passes through, and only the int16_t maximum of 32767
    // caps the result.
    const Case cases[] = {
        {u"", 0},
        {u"0", 0},
        {u"010", 10},
        {u"255", 255},
        {u"  7", 7},
        {u"\t12", 12},
        {u"1a", 1},
        {u"a1", 0},
        {u"-5", 0},
        {u"+5", 0},
        {u"1 2", 1},
        {u"999", 999},
        {u"32767", 32767},
        // Saturates instead of wrapping.
        {u"32768", 32767},
        {u"99999999999999999999", 32767},
        // Only ASCII digits count.
        {u"\u0661\u0662", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(leadingNumber(QStringView(c.text)), c.want) << QString::fromUtf16(c.text).toStdString();
}

TEST(SplitAddressText, FollowsTheDotSearch)
{
    // "-" marks a field that keeps its text.
    struct Case {
        const char *text;
        const char *f[4];
    };
    // A piece with no dot after it makes the next field start over at the beginning: "1.2" gives 1
    // and 2, then 1 and 2 again. Non-empty text without any dot leaves the first field alone, and
    // empty text gives four zeros.
    const Case cases[] = {
        {"192.168.1.10", {"192", "168", "1", "10"}},
        {"", {"0", "0", "0", "0"}},
        {"1.2.3.4.5", {"1", "2", "3", "4"}},
        {"010..7.255", {"010", "", "7", "255"}},
        {"10.0.0", {"10", "0", "0", "10"}},
        {"1.2", {"1", "2", "1", "2"}},
        {"192", {"-", "192", "192", "192"}},
        {"1.2.3.", {"1", "2", "3", ""}},
        {".", {"", "", "", ""}},
        {"....", {"", "", "", ""}},
        {"a.b.c.d", {"a", "b", "c", "d"}},
    };
    for (const auto &c : cases) {
        const auto got = splitAddressText(QString::fromUtf8(c.text));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(i));
            if (std::string(c.f[i]) == "-")
                EXPECT_FALSE(got[i].has_value());
            else {
                ASSERT_TRUE(got[i].has_value());
                EXPECT_EQ(got[i]->toStdString(), c.f[i]);
            }
        }
    }
}
