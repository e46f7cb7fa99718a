/*
 * Builds the text that repeats one SELECT item for each size column. eachSize walks the list from
 * SizeList and joins what a callback returns; termList builds on it for the sums and differences
 * of aliased columns, and most public functions only choose its aliases, signs and null handling.
 * The list is cached in dm, so sizes changed in the database show up here only after a reload.
 */
#include "core/SizeSql.h"

#include "core/Sizes.h"

#include <functional>

namespace core {

namespace {

// Passes on the column name alone, not the size's label. It goes into the SQL unquoted, which
// relies on SizeList dropping names that are not plain identifiers.
QString eachSize(TDM& dm, const std::function<QString(const QString&)>& item)
{
    QString out;
    for (const auto& s : SizeList(dm))
        out += item(s.first);
    return out;
}

// ", opening term(a) sign term(b) ... closing<gap>as s": the difference lists.
QString termList(TDM& dm, const QString& opening, const QStringList& aliases, const QString& signs, bool firstBare,
                 const QString& gap)
{
    const db::Dialect& d = dm.conn().dialect();
    // One parenthesis is closed, so an opening must leave exactly one open, as "-SUM(" does.
    const QString closing = opening.isEmpty() ? QString() : QStringLiteral(")");
    return eachSize(dm, [&](const QString& s) {
        QString t = QStringLiteral(", ") + opening;
        for (int i = 0; i < aliases.size(); ++i) {
            const QString col = aliases.at(i) + QLatin1Char('.') + s;
            // signs holds one character fewer than there are aliases: "+-" with a, b, c gives
            // a+b-c.
            if (i > 0)
                t += signs.at(i - 1);
            // A NULL term would make the whole expression NULL. With a NULL and b 3 the result is
            // -3, but NULL when the first term is bare, and a surrounding SUM then skips that row.
            t += (i == 0 && firstBare) ? col : d.isNull(col, QStringLiteral("0"));
        }
        return t + closing + gap + QStringLiteral("as ") + s;
    });
}

} // namespace

QString SizeFieldList(TDM& dm, const QString& alias)
{
    const QString head = alias.isEmpty() ? QStringLiteral(",") : QStringLiteral(",") + alias + QLatin1Char('.');
    return eachSize(dm, [&](const QString& s) { return head + s; });
}

QString SizeSumList(TDM& dm, const QString& prefix)
{
    // Unlike the alias of SizeFieldList, the prefix gets no dot here: "a" would give SUM(aSize01).
    return eachSize(dm, [&](const QString& s) { return QStringLiteral(", SUM(") + prefix + s + QStringLiteral(") as ") + s; });
}

QString SizeDiffList(TDM& dm, const QString& opening, const QString& a, const QString& b)
{
    return termList(dm, opening, { a, b }, QStringLiteral("-"), false, QStringLiteral("  "));
}

QString SizeColMinusList(TDM& dm, const QString& opening, const QString& a, const QString& b)
{
    return termList(dm, opening, { a, b }, QStringLiteral("-"), true, QStringLiteral("  "));
}

QString SizeDiff3List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c)
{
    return termList(dm, opening, { a, b, c }, QStringLiteral("--"), false, QStringLiteral(" "));
}

QString SizeDiff4List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c,
                      const QString& d)
{
    return termList(dm, opening, { a, b, c, d }, QStringLiteral("---"), false, QStringLiteral(" "));
}

QString SizeDiff5List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c,
                      const QString& d, const QString& e)
{
    return termList(dm, opening, { a, b, c, d, e }, QStringLiteral("----"), false, QStringLiteral(" "));
}

QString SizeSumDiffList(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c)
{
    return termList(dm, opening, { a, b, c }, QStringLiteral("+-"), false, QStringLiteral(" "));
}

QString SizeSumMinusMaxList(TDM& dm, const QString& a, const QString& b)
{
    const db::Dialect& d = dm.conn().dialect();
    return eachSize(dm, [&](const QString& s) {
        // Max takes b once per group where a join repeats it: a rows 2 and 3 beside a repeated 4
        // give 5-4=1, while summing b would give 5-8.
        return QStringLiteral(", ") + d.isNull(QStringLiteral("SUM(%1.%2)").arg(a, s), QStringLiteral("0")) + QLatin1Char('-')
            + d.isNull(QStringLiteral("Max(%1.%2)").arg(b, s), QStringLiteral("0")) + QStringLiteral(" as ") + s;
    });
}

QString DecimalFormatMask(int decimals)
{
    // Without this case, 0 decimals would give "0." with a dangling point.
    if (decimals <= 0)
        return QStringLiteral("#");
    return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

} // namespace core
