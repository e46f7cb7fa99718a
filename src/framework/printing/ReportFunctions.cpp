#include "framework/printing/ReportFunctions.h"

#include "db/FigureText.h"

#include <cmath>

namespace core {

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Units counted from the fen digit leftwards. The last three go past 万亿 so
// that amounts up to (but not including) 1e16 yuan keep a unit on every digit.
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟万拾佰仟");

void replaceEach(QString& s, const QString& from, const QString& to)
{
    s.replace(from, to);
}

// Steps shared by both conversions, on whole fen (never negative).
QString capitalOfFen(const QString& fen)
{
    QString r;
    const int len = int(fen.size());
    for (int i = 0; i < len; ++i) {
        const int fromRight = len - 1 - i;
        r += kDigits.at(fen.at(i).digitValue());
        if (fromRight < kUnits.size())
            r += kUnits.at(fromRight);
    }
    replaceEach(r, QStringLiteral("零仟"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零佰"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零拾"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零角"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零分"), QStringLiteral("整"));
    replaceEach(r, QStringLiteral("零零"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零零"), QStringLiteral("零"));
    replaceEach(r, QStringLiteral("零亿"), QStringLiteral("亿"));
    replaceEach(r, QStringLiteral("零万"), QStringLiteral("万"));
    replaceEach(r, QStringLiteral("零元"), QStringLiteral("元"));
    if (r == QStringLiteral("整"))
        return QStringLiteral("零元整");
    replaceEach(r, QStringLiteral("亿万"), QStringLiteral("亿零"));
    replaceEach(r, QStringLiteral("零整"), QStringLiteral("整"));
    return r;
}

// The amount in whole fen, rounded as the window shows it at two places
// (0.955 is 96 fen, as it shows 0.96). The sign is decided on the amount
// rounded to the fen, so that -0.001 is "零元整" and not "负整".
bool toFen(double x, bool& negative, QString& fen)
{
    if (!std::isfinite(x))
        return false;
    fen = db::fixedAsRead(std::fabs(x), 2).remove(QLatin1Char('.'));
    while (fen.size() > 1 && fen.startsWith(QLatin1Char('0')))
        fen.remove(0, 1);
    if (fen.size() > 18)
        return false;
    negative = x < 0 && fen != QLatin1String("0");
    return true;
}

} // namespace

QString MoneyToChinese(double amount)
{
    bool negative = false;
    QString fen;
    if (!toFen(amount, negative, fen))
        return {};
    return (negative ? QStringLiteral("负") : QString()) + capitalOfFen(fen);
}

QString QtyToChinese(double number)
{
    QString r = MoneyToChinese(number);
    r.remove(QStringLiteral("元整"));
    r.replace(QStringLiteral("元"), QStringLiteral("点"));
    r.remove(QChar(u'角'));
    r.remove(QChar(u'分'));
    r.remove(QChar(u'整'));
    return r;
}

QString GetAmountDigit(int position, double amount)
{
    // Shortest form with at most 15 significant digits, but never in exponent
    // notation: an exponent would put its letters and powers among the digits.
    QString s;
    if (std::isfinite(amount)) {
        s = QString::number(amount, 'g', 15);
        if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
            const int exponent = amount == 0 ? 0 : int(std::floor(std::log10(std::fabs(amount))));
            s = QString::number(amount, 'f', std::max(0, 14 - exponent));
            if (s.contains(QLatin1Char('.'))) {
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(QLatin1Char('.')))
                    s.chop(1);
            }
        }
    }
    const int dot = int(s.indexOf(QLatin1Char('.')));
    const QString integerPart = dot < 0 ? s : s.left(dot);
    const QString decimals = dot < 0 ? QString() : s.mid(dot + 1);
    if (position > 0) {
        const int k = int(integerPart.size()) - position + 1;
        if (k >= 1)
            return integerPart.at(k - 1);
        if (k == 0)
            return QStringLiteral("￥");
        return {};
    }
    const int at = position == 0 ? 1 : -position;
    if (at <= decimals.size())
        return decimals.at(at - 1);
    return QStringLiteral("0");
}

QString GetAmountDigitCn(int position, double amount)
{
    const QString d = GetAmountDigit(position, amount);
    if (d.size() == 1 && d.at(0).isDigit())
        return kDigits.at(d.at(0).digitValue());
    if (position > 0)
        return QStringLiteral("零");
    return d;
}

QVariant frxReport1UserFunction(const QString& name, const QVariantList& args)
{
    auto num = [&](int i) { return i < args.size() ? args.at(i).toDouble() : 0.0; };
    if (name.compare(QLatin1String("MoneyToCn"), Qt::CaseInsensitive) == 0)
        return MoneyToChinese(num(0));
    if (name.compare(QLatin1String("QtyToCn"), Qt::CaseInsensitive) == 0)
        return QtyToChinese(num(0));
    if (name.compare(QLatin1String("GetNum"), Qt::CaseInsensitive) == 0)
        return GetAmountDigit(int(std::lround(num(1))), num(0));
    if (name.compare(QLatin1String("GetNumDX"), Qt::CaseInsensitive) == 0)
        return GetAmountDigitCn(int(std::lround(num(1))), num(0));
    return {};
}

const QList<ReportFunctionInfo>& reportFunctions()
{
    static const QList<ReportFunctionInfo> list{
        { QStringLiteral("function MoneyToCn(ANumberic: Real): String;"), QStringLiteral("人民币大写金额转换函数") },
        { QStringLiteral("function QtyToCn(ANumberic: Real): String;"), QStringLiteral("数字大写转换函数") },
        { QStringLiteral("function GetNum(ANumberic: Real; iDigit: Integer): String;"), QStringLiteral("得出套打金额的单个数字") },
        { QStringLiteral("function GetNumDX(ANumberic: Real; iDigit: Integer): String;"), QStringLiteral("得出套打金额的单个数字大写") },
    };
    return list;
}

} // namespace core
