// The packed row store of the Dataset: every value reads back exactly as it
// was stored (type, null, empty text), also after a cell is changed in place
// or the row grows past the short offsets.
#include "db/DatasetRow.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace db;

namespace {

void expectSame(const QVariant& want, const QVariant& got, int i)
{
    EXPECT_EQ(got.metaType(), want.metaType()) << "cell " << i;
    EXPECT_EQ(got.isValid(), want.isValid()) << "cell " << i;
    EXPECT_EQ(got.isNull(), want.isNull()) << "cell " << i;
    EXPECT_EQ(got, want) << "cell " << i;
    if (want.metaType().id() == QMetaType::QString)
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull()) << "cell " << i;
    if (want.metaType().id() == QMetaType::QDateTime)
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec()) << "cell " << i;
}

QVariantList samples()
{
    return {
        QVariant(),
        QVariant(42),
        QVariant(-7),
        QVariant(qlonglong(1) << 40),
        QVariant(3.25),
        QVariant(true),
        QVariant(QStringLiteral("ABC-001")),
        QVariant(QStringLiteral("男式休闲皮鞋")),
        QVariant(QString(QLatin1String(""))),
        QVariant(QString()),
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15, 250))),
        QVariant(QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC)),
        QVariant(QDate(2026, 5, 6)),
        QVariant(QMetaType::fromType<int>()),          // a typed null from a driver
        QVariant(QStringList{ QStringLiteral("a") }),   // no packed form
    };
}

// Sets each change in turn, checking every cell after each; the copy
// taken before keeps the values it had. Returns the values now held.
QVariantList applyChanges(RowValues& row, const RowValues& stored, const QVariantList& values,
                          const QList<QPair<int, QVariant>>& changes)
{
    QVariantList expected = values;
    for (const auto& c : changes) {
        row.set(c.first, c.second);
        expected[c.first] = c.second;
        for (int i = 0; i < expected.size(); ++i)
            expectSame(expected[i], row.at(i), i);
    }
    for (int i = 0; i < values.size(); ++i)
        expectSame(values[i], stored.at(i), i);
    return expected;
}

} // namespace

TEST(RowValues, EveryKindOfValueReadsBackAsStored)
{
    const QVariantList values = samples();
    const RowValues row = RowValues::fromList(values);
    ASSERT_EQ(row.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        expectSame(values[i], row.at(i), i);
    EXPECT_EQ(row.value(values.size()), QVariant());
}

TEST(RowValues, ChangesKeepTheOtherCellsAndCopiesApart)
{
    const QVariantList values = samples();
    RowValues row = RowValues::fromList(values);
    const RowValues stored = row;   // the stored values of the row
    // Same length (in place), other length, and kinds changing into each other.
    const QList<QPair<int, QVariant>> changes{
        { 1, QVariant(43) },
        { 6, QVariant(QStringLiteral("ABC-002")) },
        { 6, QVariant(QStringLiteral("鞋")) },
        { 4, QVariant() },
        { 0, QVariant(QStringLiteral("x")) },
        { 15, QVariant(7) },
        { 11, QVariant(QDateTime(QDate(2027, 1, 1), QTime(8, 0))) },
    };
    QVariantList expected = applyChanges(row, stored, values, changes);

    row.append(QVariant(5));
    row.removeAt(0);
    expected.append(QVariant(5));
    expected.removeAt(0);
    ASSERT_EQ(row.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        expectSame(expected[i], row.at(i), i);
}

TEST(RowValues, CellsOfAnotherLengthMoveTheCellsAfterThem)
{
    // Only values with a packed form: the cells are spliced, not rebuilt.
    const QVariantList values{ QVariant(), QVariant(QStringLiteral("P001")), QVariant(12.5), QVariant(QStringLiteral("黑色")),
                               QVariant(QDateTime(QDate(2026, 3, 1), QTime(9, 30))), QVariant(7) };
    RowValues row = RowValues::fromList(values);
    const RowValues stored = row;
    const QString longText(70000, QChar(0x978B)); // past the short offsets and back
    const QList<QPair<int, QVariant>> changes{
        { 0, QVariant(123) },                        // identity written back into a null
        { 3, QVariant(QStringLiteral("深咖啡色")) },
        { 5, QVariant() },
        { 2, QVariant(longText) },
        { 2, QVariant(QStringLiteral("")) },
        { 1, QVariant(qlonglong(1) << 40) },
    };
    applyChanges(row, stored, values, changes);
}

TEST(RowValues, ManyCellsSetAtOnceKeepTheOthersAndCopiesApart)
{
    const QVariantList values = samples();
    RowValues row = RowValues::fromList(values);
    const RowValues stored = row;
    // Kinds changing into each other, a cell named twice (the last counts),
    // a value without a packed form beside kept ones, a text past the short
    // offsets.
    const QList<QPair<int, QVariant>> changes{
        { 6, QVariant(QStringLiteral("ABC-002")) }, { 4, QVariant() },   { 0, QVariant(QStringLiteral("x")) },
        { 6, QVariant(QStringLiteral("鞋")) },      { 2, QVariant(QStringList{ QStringLiteral("b") }) },
        { 9, QVariant(QString(70000, QChar(0x978B))) },
    };
    QVariantList expected = values;
    for (const auto& c : changes)
        expected[c.first] = c.second;
    row.setMany(changes);
    ASSERT_EQ(row.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        expectSame(expected[i], row.at(i), i);
    for (int i = 0; i < values.size(); ++i)
        expectSame(values[i], stored.at(i), i);
}

TEST(RowValues, LongTextBeyondShortOffsets)
{
    const QString memo(70000, QChar(0x9774));
    const QVariantList values{ QVariant(1), QVariant(memo), QVariant(QStringLiteral("end")), QVariant(2.5) };
    RowValues row = RowValues::fromList(values);
    for (int i = 0; i < values.size(); ++i)
        expectSame(values[i], row.at(i), i);
    row.set(1, QVariant(QStringLiteral("short")));
    EXPECT_EQ(row.at(2), QVariant(QStringLiteral("end")));
    EXPECT_EQ(row.at(3), QVariant(2.5));
}
