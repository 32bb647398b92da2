// Number conversion: the accepted forms, the range limits and the error text.
#include "convert.h"

#include <gtest/gtest.h>

#include <optional>

using plat::EConvertError;
using plat::StrToInt;
using plat::StrToIntDef;
using plat::TryStrToInt;

namespace {

struct Case {
    const char16_t* text;
    std::optional<int32_t> value;   // nullopt: the text does not convert
};

// Decimal text must fit the signed 32-bit range, while prefixed text may fill 32 unsigned bits,
// which are then taken as a signed number: $80000000 gives INT32_MIN and $FFFFFFFF gives -1. The
// sign is applied after that, so -$FFFFFFFF gives 1. The limit is on the value, not on the digit
// count, so leading zeros never overflow.
const Case kCases[] = {
    // decimal
    {u"0", 0},
    {u"12", 12},
    {u"+5", 5},
    {u"-7", -7},
    {u"007", 7},
    {u"-0", 0},
    {u"38400", 38400},
    {u"2147483647", 2147483647},
    {u"-2147483648", INT32_MIN},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999", std::nullopt},
    {u"00000000002147483647", 2147483647},
    // leading blanks only
    {u" 12", 12},
    {u"   -3", -3},
    {u"12 ", std::nullopt},
    {u" 12 ", std::nullopt},
    {u"\t12", std::nullopt},
    {u"- 5", std::nullopt},
    // hexadecimal prefixes
    {u"0x9600", 38400},
    {u"0X9600", 38400},
    {u"x1F", 31},
    {u"X1f", 31},
    {u"$10", 16},
    {u"$ff", 255},
    {u"0x12AB", 0x12AB},
    {u"$7FFFFFFF", 2147483647},
    {u"$80000000", INT32_MIN},
    {u"$FFFFFFFF", -1},
    {u"0xFFFFFFFE", -2},
    {u"0x00000000FFFFFFFF", -1},
    {u"0x100000000", std::nullopt},
    {u"$123456789", std::nullopt},
    {u"-$10", -16},
    {u"+0x10", 16},
    {u"-0x1", -1},
    {u"-$FFFFFFFF", 1},
    {u" $A", 10},
    // incomplete or foreign text
    {u"", std::nullopt},
    {u" ", std::nullopt},
    {u"+", std::nullopt},
    {u"-", std::nullopt},
    {u"$", std::nullopt},
    {u"0x", std::nullopt},
    {u"x", std::nullopt},
    {u"-$", std::nullopt},
    {u"$-1", std::nullopt},
    {u"0x-1", std::nullopt},
    {u"1x0", std::nullopt},
    {u"0b101", std::nullopt},
    {u"0xG", std::nullopt},
    {u"12a", std::nullopt},
    {u"1.0", std::nullopt},
    {u"1e3", std::nullopt},
    {u"--1", std::nullopt},
    {u"+-1", std::nullopt},
    {u"１２", std::nullopt},        // full-width digits are not digits here
    {u"0xＦ", std::nullopt},
    {u"無し", std::nullopt},
    {u"COM1", std::nullopt},
};

} // namespace

TEST(Convert, TableOfTexts)
{
    for (const Case& c : kCases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // This start value is no row's result, so a call that reports success without storing
        // anything fails, even on the rows that expect 0.
        int32_t v = 12345;
        const bool ok = TryStrToInt(text, v);
        // Fatal on purpose of the table's flow: a wrong verdict ends the loop here, before the
        // value is compared. What v holds after a refused text is left open.
        ASSERT_EQ(ok, c.value.has_value());
        if (c.value) {
            EXPECT_EQ(v, *c.value);
            EXPECT_EQ(StrToInt(text), *c.value);
            EXPECT_EQ(StrToIntDef(text, 77), *c.value);
        } else {
            // 77 is no row's value, so it can only have come from the default argument.
            EXPECT_EQ(StrToIntDef(text, 77), 77);
            EXPECT_THROW(StrToInt(text), EConvertError);
        }
    }
}

TEST(Convert, EmbeddedNulDoesNotEndTheText)
{
    // The NUL is joined in separately because fromUtf16 on a bare pointer, as used for the table,
    // stops at the first NUL. A converter that stopped there as well would accept this text as 12.
    const QString text = QStringLiteral("12") + QChar(0) + QStringLiteral("3");
    int32_t v = 0;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(StrToIntDef(text, -9), -9);
}

TEST(Convert, ErrorCarriesTheTextInItsMessage)
{
    try {
        StrToInt(QStringLiteral("12 "));
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The refused text stands between the quotes unchanged, with its trailing blank.
        EXPECT_EQ(e.message(), QStringLiteral("'12 ' は整数ではありません"));
        EXPECT_STREQ(e.what(), "'12 ' は整数ではありません");
    }
    try {
        // A null string gives a pair of empty quotes. Catching the base type shows that a handler
        // for plat::Error receives conversion errors too.
        StrToInt(QString());
        FAIL() << "no exception";
    } catch (const plat::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'' は整数ではありません"));
    }
}
