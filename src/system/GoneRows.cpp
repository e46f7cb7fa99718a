/*
 * Reads the stored keys into a set, filters the dataset down to the rows whose key is not in it,
 * and drops those until the view is empty.
 */
#include "system/GoneRows.h"

#include <QSet>
#include <QSqlQuery>

namespace admin {

namespace {
// Null and empty text give the same key, and outer blanks are ignored. The separator keeps ("1",
// "23") apart from ("12", "3").
QString keyText(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        parts << (v.isNull() ? QString() : v.toString().trimmed());
    return parts.join(QChar(0x1f));
}
} // namespace

bool DropGoneRows(db::Connection& c, db::Dataset& rows, const QString& storedKeys, const QStringList& keys)
{
    if (!rows.active())
        return false;
    QSet<QString> stored;
    QSqlQuery q = c.query(storedKeys);
    while (q.next()) {
        QVariantList values;
        for (int i = 0; i < keys.size(); ++i)
            values << q.value(i);
        stored.insert(keyText(values));
    }
    // Only the gone rows shown, each taken out in turn.
    rows.setFilterPredicate([&stored, &keys](const db::Dataset& ds, int) {
        QVariantList values;
        for (const QString& k : keys)
            values << ds.value(k);
        return !stored.contains(keyText(values));
    });
    // dropRow returning false ends the loop, so a row that can't be dropped doesn't make it run
    // for ever.
    bool gone = false;
    while (!rows.isEmpty() && rows.dropRow(rows.bookmark()))
        gone = true;
    rows.setFilterPredicate({});
    return gone;
}

} // namespace admin
