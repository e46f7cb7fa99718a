/*
 * Gathers the source line ids a bill's lines name, locks them and reports the first that no longer
 * exists. The links are worked through in the order they were added, each with two passes over the
 * lines: a wide one for the lock and a narrower one for the existence check. A refusal comes back
 * as text, and the links after it are then not looked at.
 */
#include "framework/SourceLines.h"

#include "core/ServiceUtil.h"
#include "db/NumberList.h"
#include "framework/LockedSave.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace framework {

void SourceLinks::add(SourceLink link)
{
    // Table and key become part of the SQL text and cannot be bound as values, so both are checked
    // before the link is stored.
    core::detail::checkIdentifier(link.table);
    core::detail::checkIdentifier(link.key);
    m_links << std::move(link);
}

namespace {

// A line the cache brings in and the source lines it takes from.
struct Taker {
    // One id for a line picked singly, the list from totalIds for one picked as a total.
    QList<qint64> ids;
    QString name;
};

} // namespace

QString SourceGoneRefusal(const QString& noun, const QString& name)
{
    // The two-argument arg fills both places in one pass, so a percent sign with a digit inside
    // the bill number is not taken for a place marker.
    return name.isEmpty() ? QStringLiteral("%1的明细已被删除，请重新选取%1明细！").arg(noun)
                          : QStringLiteral("%1“%2”的明细已被删除，请重新选取%1明细！").arg(noun, name);
}

QString SourceLinks::refusal(db::Connection& c) const
{
    for (const SourceLink& l : m_links) {
        const db::Dataset& lines = *l.lines;
        if (!lines.active() || !lines.hasField(l.column))
            continue;
        const int key = lines.fieldIndex(l.column);
        // An index of -1 switches the total or the filter off for this link; each needs both its
        // column name and its function.
        const int total = l.totalColumn.isEmpty() || !l.totalIds ? -1 : lines.fieldIndex(l.totalColumn);
        const int only = l.onlyField.isEmpty() || !l.takes ? -1 : lines.fieldIndex(l.onlyField);
        // Every source line of the bill, as its own steps lock them later:
        // taken here in one order, before the look.
        QStringList locked;
        for (int r = 0; r < lines.recordCount(); ++r) {
            if (only >= 0 && !l.takes(lines.valueAt(r, only)))
                continue;
            const qint64 id = lines.valueAt(r, key).toLongLong();
            // The single id goes first; the total column is read only where that id is 0.
            if (id != 0)
                locked << QString::number(id);
            else if (total >= 0)
                for (qint64 t : l.totalIds(lines.valueAt(r, total).toString()))
                    locked << QString::number(t);
        }
        if (locked.isEmpty())
            continue;
        LockForSave(c, l.table, locked);

        // Only what the cache brings in: a line stored before was checked by
        // the save that stored it, and its source line's delete counts it.
        QList<Taker> takers;
        const bool named = !l.nameField.isEmpty() && lines.hasField(l.nameField);
        QStringList fields{ l.column };
        if (named)
            fields << l.nameField;
        // Taken before onlyField is appended, so it is that field's place in the row: 2 with a
        // name column, 1 without.
        const int onlyAt = int(fields.size());
        if (only >= 0)
            fields << l.onlyField;
        const auto drawsHere = [&](const QVariantList& row) { return only < 0 || l.takes(row.value(onlyAt)); };
        for (const QVariantList& row : lines.valuesGiven(fields))
            if (row.value(0).toLongLong() != 0 && drawsHere(row))
                takers << Taker{ { row.value(0).toLongLong() }, named ? row.value(1).toString().trimmed() : QString() };
        if (total >= 0) {
            // Only place 0 is exchanged, so the name stays at 1 and onlyAt still holds for the
            // second read.
            fields[0] = l.totalColumn;
            for (const QVariantList& row : lines.valuesGiven(fields)) {
                const QList<qint64> ids = drawsHere(row) ? l.totalIds(row.value(0).toString()) : QList<qint64>();
                if (!ids.isEmpty())
                    takers << Taker{ ids, named ? row.value(1).toString().trimmed() : QString() };
            }
        }
        if (takers.isEmpty())
            continue;
        QList<qint64> wanted;
        for (const Taker& t : std::as_const(takers))
            wanted << t.ids;
        // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3) ORDER BY %1").arg(l.key, l.table, db::NumberList(wanted));
        // This row lock blocks a delete until the transaction ends but lets updates that leave the
        // key columns alone go through.
        if (c.dialect().isPostgres())
            sql += QStringLiteral(" FOR KEY SHARE");
        QSet<qint64> found;
        QSqlQuery q = c.query(sql);
        while (q.next())
            found.insert(q.value(0).toLongLong());
        // Walks the takers, not the sorted ids, because the refusal needs the name kept with them.
        // One missing id is enough: a total of 4, 5 and 6 is refused when 5 is gone.
        for (const Taker& t : std::as_const(takers))
            for (qint64 id : t.ids)
                if (!found.contains(id))
                    return SourceGoneRefusal(l.noun, t.name);
    }
    return {};
}

} // namespace framework
