/*
 * Keeps numbers and codes of deleted records from being given again, by recording them in
 * RetiredNumber and RetiredCode. NextGivenNumber reads both the live table and the retired
 * numbers, while the Retire functions first ask their Retired counterparts and then insert. All of
 * them work on the caller's connection and open no transaction, so a delete and its retirement
 * stand or fall together only if the caller runs both in one.
 */
#include "masterdata/GivenNumbers.h"

#include "db/Connection.h"
#include "db/Schema.h"

#include <algorithm>

namespace masterdata {

namespace {

// The tables are named in the program, never by data; still, they reach SQL
// as identifiers.
const QString& checked(const QString& identifier)
{
    // Identifiers cannot be bound as parameters, so a bad one throws here before any SQL is built
    // from it.
    if (!db::SchemaInstaller::isSafeIdentifier(identifier))
        throw db::DbError(QStringLiteral("数据表名称无效：%1").arg(identifier));
    return identifier;
}

// The key of a table's numbers: its name in one case, as every caller spells it.
QString tableKey(const QString& table) { return table.toLower(); }

} // namespace

void registerGivenNumberTables(db::SchemaRegistry& reg, const QString& area)
{
    db::TableBuilder(reg, QStringLiteral("RetiredNumber"), area)
        .text(QStringLiteral("TableName"), 40).notNull()
        .integer(QStringLiteral("NO")).notNull()
        .primaryKey({ QStringLiteral("TableName"), QStringLiteral("NO") });
    // As wide as the widest code kept (Depot.DepotNO).
    db::TableBuilder(reg, QStringLiteral("RetiredCode"), area)
        .text(QStringLiteral("TableName"), 40).notNull()
        .text(QStringLiteral("Code"), 20).notNull()
        .primaryKey({ QStringLiteral("TableName"), QStringLiteral("Code") });
}

int NextGivenNumber(db::Connection& c, const QString& table, const QString& field)
{
    const QVariant inUse = c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(checked(field), checked(table)));
    const QVariant given = c.scalar(QStringLiteral("SELECT MAX(NO) FROM RetiredNumber WHERE TableName = :t"),
                                    { { QStringLiteral("t"), tableKey(table) } });
    // MAX over no rows is NULL and counts as 0. With 7 the highest in use and 9 retired the result
    // is 10; with neither it is 1.
    return std::max(inUse.isNull() ? 0 : inUse.toInt(), given.isNull() ? 0 : given.toInt()) + 1;
}

void RetireNumber(db::Connection& c, const QString& table, qint64 number)
{
    // Asked first because (TableName, NO) is the primary key: a second insert of the same number
    // would fail and break the delete it belongs to.
    if (!NumberRetired(c, table, number))
        c.exec(QStringLiteral("INSERT INTO RetiredNumber (TableName, NO) VALUES (:t, :n)"),
               { { QStringLiteral("t"), tableKey(table) }, { QStringLiteral("n"), number } });
}

bool NumberRetired(db::Connection& c, const QString& table, qint64 number)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RetiredNumber WHERE TableName = :t AND NO = :n"),
                    { { QStringLiteral("t"), tableKey(table) }, { QStringLiteral("n"), number } })
               .toInt()
        > 0;
}

void RetireCode(db::Connection& c, const QString& table, const QString& code)
{
    // A blank code is not kept, and one already kept is skipped, as the primary key allows it
    // once.
    if (!code.trimmed().isEmpty() && !CodeRetired(c, table, code))
        c.exec(QStringLiteral("INSERT INTO RetiredCode (TableName, Code) VALUES (:t, :c)"),
               { { QStringLiteral("t"), tableKey(table) }, { QStringLiteral("c"), code.trimmed() } });
}

bool CodeRetired(db::Connection& c, const QString& table, const QString& code)
{
    // Trimmed just as RetireCode stores it, so "C01 " finds a retired "C01".
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RetiredCode WHERE TableName = :t AND Code = :c"),
                    { { QStringLiteral("t"), tableKey(table) }, { QStringLiteral("c"), code.trimmed() } })
               .toInt()
        > 0;
}

} // namespace masterdata
