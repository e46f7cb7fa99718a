// Chinese capital amounts and single digits for pre-printed forms.
#include "db/Dataset.h"
#include "framework/printing/DefaultTemplates.h"
#include "framework/printing/ReportEngine.h"
#include "framework/printing/ReportFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace core;

struct CapitalCase {
    double x;
    const char* money;
    const char* qty;
};

TEST(ReportFunctions, CapitalFiguresOfAmountsAndQuantities)
{
    const CapitalCase cases[] = {
        { 1234.5, "壹仟贰佰叁拾肆元伍角整", "壹仟贰佰叁拾肆点伍" },
        { 0, "零元整", "零" },
        { -3.07, "负叁元零柒分", "负叁点零柒" },
        { 100, "壹佰元整", "壹佰" },
        { 1005, "壹仟零伍元整", "壹仟零伍" },
        { 20.07, "贰拾元零柒分", "贰拾点零柒" },
        { 10000.5, "壹万元伍角整", "壹万点伍" },
        { 0.05, "伍分", "伍" },
        { 100000000, "壹亿零元整", "壹亿零" },
        // Rounded to the fen before the sign is decided: no "负整".
        { -0.001, "零元整", "零" },
        // Beyond 万亿 every digit keeps its unit (the old table left the
        // leading digits without one, which read as a far smaller amount).
        { 12345678901234.0, "壹拾贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元整", "壹拾贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆" },
        // Too large to state to the fen: nothing rather than a wrong figure.
        { 1e17, "", "" },
        // Halves of a fen as the window shows them at two decimals (1.01,
        // 0.96), not as their binary values (1.00499..., 0.95499...) round.
        { 1.005, "壹元零壹分", "壹点零壹" },
        { 0.3 * 2.35 + 0.25, "玖角陆分", "玖陆" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyToChinese(c.x), QString::fromUtf8(c.money)) << c.x;
        EXPECT_EQ(QtyToChinese(c.x), QString::fromUtf8(c.qty)) << c.x;
    }
}

struct DigitCase {
    double amount;
    int position;
    const char* digit;
    const char* capital;
};

TEST(ReportFunctions, SingleDigitsOfAnAmount)
{
    const DigitCase cases[] = {
        { 1234.5, 1, "4", "肆" },  { 1234.5, 4, "1", "壹" },   { 1234.5, 5, "￥", "零" },
        { 1234.5, 6, "", "零" },   { 1234.5, 0, "5", "伍" },   { 1234.5, -1, "5", "伍" },
        { 1234.5, -2, "0", "零" }, { -12.34, 3, "-", "零" },   { -12.34, 4, "￥", "零" },
        { -12.34, -2, "4", "肆" },
        // Amounts whose shortest text would use an exponent keep their digits.
        { 1e15, 16, "1", "壹" },   { 1e15, 17, "￥", "零" },   { 0.00001, -5, "1", "壹" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetAmountDigit(c.position, c.amount), QString::fromUtf8(c.digit)) << c.amount << " p=" << c.position;
        EXPECT_EQ(GetAmountDigitCn(c.position, c.amount), QString::fromUtf8(c.capital)) << c.amount << " p=" << c.position;
    }
}

TEST(ReportFunctions, TemplatesCallThemByNameInAnyCase)
{
    EXPECT_EQ(frxReport1UserFunction(QStringLiteral("moneytocn"), { 100 }).toString(), QStringLiteral("壹佰元整"));
    EXPECT_EQ(frxReport1UserFunction(QStringLiteral("QTYTOCN"), { 1005 }).toString(), QStringLiteral("壹仟零伍"));
    EXPECT_EQ(frxReport1UserFunction(QStringLiteral("GetNum"), { 1234.5, 4 }).toString(), QStringLiteral("1"));
    EXPECT_EQ(frxReport1UserFunction(QStringLiteral("GetNumDX"), { 1234.5, 1 }).toString(), QStringLiteral("肆"));
    EXPECT_FALSE(frxReport1UserFunction(QStringLiteral("Other"), { 1 }).isValid());
}

// A number printed without a display format reads as fifteen significant
// digits, exactly the text Qt's own 'g' formatting gives, whatever the value.
TEST(ReportFunctions, UnformattedNumbersPrintAsFifteenSignificantDigits)
{
    const double hard[] = {
        0.0, -0.0, 1, -1, 88.5, -88.5, 0.1, 0.2, 0.3, 0.35, 1.005, 2.675, 1234.56, -1234.56, 0.001, 0.0015, 0.000999,
        0.0001, 0.00012345, 1e-5, 1e-300, 5e-324, 1e14, 99999999999999.9, 999999999999999, 1e15, 1e15 + 1, 1e16,
        123456789012345, 12345678901234.5, 1234567890123.45, 0.123456789012345, 0.1234567890123456,
        0.99999999999999994, 9.99999999999999, 9.999999999999995, 0.5, 2.5, 0.125, 1.0000000000000002,
        4503599627370495.5, 9007199254740993.0, 1.7976931348623157e308, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1.0 / 3, 2.0 / 3, 100.0 / 7,
    };
    auto expectSame = [](double d) {
        EXPECT_EQ(printing::formatValue(QVariant(d), {}), QString::number(d, 'g', 15)) << std::hexfloat << d;
    };
    for (double d : hard) {
        expectSame(d);
        expectSame(-d);
        // Neighbours of a value lie just over or under its rounding edge.
        expectSame(std::nextafter(d, 0.0));
        expectSame(std::nextafter(d, 1e300));
    }
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<long long> cents(-10'000'000'000, 10'000'000'000);
    std::uniform_int_distribution<int> places(0, 6);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-6, 17);
    for (int i = 0; i < 20000; ++i) {
        // Amounts and quantities as typed (a few decimals) and arbitrary doubles.
        expectSame(double(cents(random)) / std::pow(10.0, places(random)));
        expectSame(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    EXPECT_EQ(printing::formatValue(QVariant(1.5f), {}), QStringLiteral("1.5"));
}

// A figure that is not 0 never prints or shows as blank or 0: one the field's
// decimals would round away prints in full, and the window shows what the
// print shows, halves rounded alike. A sum's binary error (below a
// billionth) is 0.
TEST(ReportFunctions, AFigureTheDecimalsWouldRoundAwayShowsInFull)
{
    const struct {
        const char* mask;   // the field's display format (decimals of quantities, amounts)
        double value;
        const char* shown;
    } cases[] = {
        { "#", 0.3, "0.3" },           { "#", -0.3, "-0.3" },        { "0.00", 0.001, "0.001" },
        { "0.00", 0.004, "0.004" },    { "#,##0.00", 0.0004, "0.0004" }, { "0.00", 1.5, "1.50" },
        { "0.00", 0.005, "0.01" },     { "0.00", 0, "0.00" },         { "0.00", 0.1 + 0.2 - 0.3, "0.00" },
        { "#", 12.0, "12" },           { "0.000", 0.0123, "0.012" },
        // Halves away from zero as the figure reads, not as its binary
        // value rounds (0.3 × 2.35 is held as 0.70499...).
        { "0.00", 0.3 * 2.35, "0.71" },  { "0.00", 0.3 * 2.35 + 0.25, "0.96" }, { "0.00", -0.705, "-0.71" },
        { "#,##0.00", 1234.005, "1,234.01" }, { "#", 2.5, "3" },      { "0.00", 2.675, "2.68" },
        // No decimals: whole figures, 0 blank, on the screen and in the print.
        { "#", 0.5, "1" },             { "#", 0.0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.value));
        db::FieldDef f;
        f.name = QStringLiteral("Qty");
        f.type = db::FieldType::Float;
        f.displayFormat = QString::fromLatin1(c.mask);
        EXPECT_EQ(db::formatFloat(f.displayFormat, c.value), QString::fromLatin1(c.shown)) << "on the screen";
        EXPECT_EQ(printing::formatValue(QVariant(c.value), printing::fieldNumberFormat(f)), QString::fromLatin1(c.shown))
            << "in the print";
    }
}
