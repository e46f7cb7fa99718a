/*
 * Holds independent helpers that build SQL text, walk category trees, parse captions and
 * quantities, and move values between datasets. Most take the data module only to reach its
 * connection; TakeTopClause also consumes state on it, so calling it twice for one run gives
 * different results. Table and column names cannot be bound as parameters, so the tree walk and
 * the line refresh check the names they are given before putting them into SQL, while ids and
 * document numbers are bound.
 */
#include "core/Routines.h"

#include "core/ServiceUtil.h"
#include "db/Dataset.h"

#include <QRegularExpression>
#include <QSet>

namespace core {

using detail::checkIdentifier;

QString TakeTopClause(TDM& dm, const QString& sql)
{
    if (dm.form.TopClause.isEmpty())
        return sql;
    // Cleared before the statement is returned, so the request for no rows serves one call only.
    dm.form.TopClause.clear();
    // The limit goes on the statement itself: a sub-select would rename
    // duplicate column names on SQLite. A trailing limit gives way to it.
    static const QRegularExpression trailing(QStringLiteral("[\\s;]+$"));
    static const QRegularExpression limitClause(QStringLiteral("\\s+LIMIT\\s+\\d+(\\s+OFFSET\\s+\\d+)?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString statement = sql;
    // Trailing blanks and semicolons go first because the limit pattern is anchored at the end:
    // "SELECT a FROM t LIMIT 50 OFFSET 10;" is reduced to "SELECT a FROM t" before the new limit
    // is added.
    statement.remove(trailing);
    statement.remove(limitClause);
    return statement + dm.conn().dialect().limit(0);
}

QString TidyCommaList(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // A comma is kept only after other text, so at most one can remain at the end for the loop
        // below.
        if (c == QLatin1Char(',') && (out.isEmpty() || out.endsWith(QLatin1Char(','))))
            continue;
        out += c;
    }
    while (out.endsWith(QLatin1Char(',')))
        out.chop(1);
    return out;
}

namespace {

// Text that reads as a whole number is bound as an integer, so that it compares with an integer
// column; other text is bound unchanged. " 12 " becomes 12.
QVariant idValue(const QString& id)
{
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

// Runs one query for each category visited. With 2 and 3 under 1, and 4 under 2, the list for 1 is
// "2,4,3". The set seen is shared by the whole recursion, so an id reached by two paths is listed
// once.
QString subTypeIds(TDM& dm, const QString& idColumn, const QString& parentId, const QString& table, QSet<QString>& seen)
{
    QString list;
    const auto rows = dm.conn().rows(QStringLiteral("SELECT %1 AS TypeID FROM %2 WHERE ParentID = :p").arg(idColumn, table),
                                     { { QStringLiteral("p"), idValue(parentId) } });
    for (const QVariantMap& r : rows) {
        const QString id = detail::column(r, QStringLiteral("TypeID")).toString();
        // A category that is its own ancestor would otherwise be walked forever.
        if (seen.contains(id))
            continue;
        // Must happen before the recursive call, or a cycle would come back to this id while it is
        // still unknown.
        seen.insert(id);
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += id;
        const QString sub = subTypeIds(dm, idColumn, id, table, seen);
        if (!sub.isEmpty())
            list += QLatin1Char(',') + sub;
    }
    return list;
}

} // namespace

QString GetSubTypeIDs(TDM& dm, const QString& idColumn, const QString& parentId, const QString& table)
{
    checkIdentifier(idColumn);
    checkIdentifier(table);
    // The starting id counts as seen, so a cycle leading back to it does not list it among its own
    // descendants.
    QSet<QString> seen { parentId.trimmed() };
    return subTypeIds(dm, idColumn, parentId, table, seen);
}

QString GetTypeAndSubTypeIDs(TDM& dm, const QString& idColumn, const QString& id, const QString& table)
{
    const QString sub = GetSubTypeIDs(dm, idColumn, id, table);
    return sub.isEmpty() ? id : id + QLatin1Char(',') + sub;
}

bool SplitNumberAndUnit(const QString& text, double& number, QString& rest)
{
    number = 0;
    rest.clear();
    int i = 0;
    while (i < text.size() && ((text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) || text.at(i) == QLatin1Char('.')))
        ++i;
    bool ok = false;
    const double n = text.left(i).toDouble(&ok);
    if (!ok) {
        rest = text;
        return false;
    }
    number = n;
    rest = text.mid(i);
    return true;
}

QString WithoutAccelerator(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Tested before the plain "&" case, which would otherwise leave "(E)" behind. Skipping
        // three characters, plus the loop's own step, lands after the closing parenthesis.
        const QChar c = caption.at(i);
        // The "(&E)" a Chinese caption carries goes whole.
        if (c == QLatin1Char('(') && i + 3 < caption.size() && caption.at(i + 1) == QLatin1Char('&')
            && caption.at(i + 2) != QLatin1Char('&') && caption.at(i + 3) == QLatin1Char(')')) {
            i += 3;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Of a doubled mark one "&" is kept and both are passed, so the second is not read as
            // an accelerator.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += c;
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString GetModuleName(TDM& dm, const QString& moduleNO)
{
    bool ok = false;
    const int module = moduleNO.trimmed().toInt(&ok);
    if (!ok)
        return {};
    const QVariant v = dm.conn().scalar(QStringLiteral("SELECT ModuleName FROM Module WHERE (ModuleNO = :m)"),
                                        { { QStringLiteral("m"), module } });
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

namespace {
// Copies master columns into a document's lines; lines whose master row no
// longer exists keep what they have.
void refreshLines(TDM& dm, const QString& lineTable, const QString& master, const QString& setList,
                  const QString& join, const QString& listNO)
{
    // Only lineTable comes from outside; the other fragments are built by the two callers below.
    // The columns in SET carry no table name because PostgreSQL does not accept one there.
    checkIdentifier(lineTable);
    dm.conn().exec(QStringLiteral("UPDATE %1\nSET %2\nFROM %3\nWHERE (%4) AND %1.ListNO = :l")
                       .arg(lineTable, setList, master, join),
                   { { QStringLiteral("l"), listNO } });
}
} // namespace

void RefreshGoodsFields(TDM& dm, const QString& listNO, const QString& lineTable)
{
    refreshLines(dm, lineTable, QStringLiteral("Goods g"),
                 QStringLiteral("GoodsNO_BM=g.GoodsNO_BM, GoodsName=g.GoodsName, Unit=g.Unit"),
                 lineTable + QStringLiteral(".GoodsNO=g.GoodsNO"), listNO);
}

void RefreshProductFields(TDM& dm, const QString& listNO, const QString& lineTable)
{
    refreshLines(dm, lineTable, QStringLiteral("Product p"),
                 QStringLiteral("ProductNO=p.ProductNO, Spec=p.Spec, Materials=p.Materials, CaiJiao=p.CaiJiao, Unit=p.Unit"),
                 lineTable + QStringLiteral(".P_ID=p.ID"), listNO);
}

QString CollectPickedKeys(const db::Dataset& ds, const QString& fieldName)
{
    QString list;
    // Without ID, saved and unsaved lines cannot be told apart, so its absence is an error. The
    // key field and WhereSQL may be absent; they then contribute nothing.
    const int id = ds.fieldIndex(QStringLiteral("ID"));
    if (id < 0)
        throw db::DbError(QStringLiteral("没有找到字段 ID。"));
    const int key = ds.fieldIndex(fieldName);
    const int where = ds.fieldIndex(QStringLiteral("WhereSQL"));
    for (int row = 0; row < ds.recordCount(); ++row) {
        // A line with a nonzero ID is already stored and is left out. An empty ID converts to 0
        // and counts as unsaved.
        if (ds.valueAt(row, id).toLongLong() != 0)
            continue;
        const QString value = key >= 0 ? ds.valueAt(row, key).toString() : QString();
        if (!value.isEmpty()) {
            list += QLatin1Char(',') + value;
        } else if (where >= 0) {
            // For "ID IN (4,7)" this appends "4,7)"; the closing parenthesis is removed when the
            // parts are parsed below. Text without an opening parenthesis adds nothing.
            const QString w = ds.valueAt(row, where).toString().trimmed();
            const int open = w.indexOf(QLatin1Char('('));
            if (open >= 0)
                list += QLatin1Char(',') + w.mid(open + 1);
        }
    }
    // Whole numbers only: the keys go into "NOT IN (...)" of the pickers.
    QStringList keys;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // Parts that are not whole numbers are dropped, so "4,x,7)" leaves "4,7".
        const qint64 n = QString(part).remove(QLatin1Char(')')).trimmed().toLongLong(&ok);
        if (ok)
            keys << QString::number(n);
    }
    return keys.join(QLatin1Char(','));
}

void CopyPickedCustomer(const db::Dataset& picker, db::Dataset& target, const QString& fieldName)
{
    if (!fieldName.isEmpty()) {
        target.setValue(fieldName, picker.value(fieldName), true);
        return;
    }
    for (int i = 0; i < picker.fieldCount(); ++i) {
        const db::FieldDef& f = picker.fieldAt(i);
        // With "A;B" and a target that has only B, B is filled; when it has both, the break leaves
        // B alone.
        const QStringList targets = f.lookupResultField.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& t : targets) {
            if (target.hasField(t.trimmed())) {
                target.setValue(t.trimmed(), picker.value(i), true);
                break;
            }
        }
    }
}

QString GetWorkshopDisplayName(TDM& dm, const QString& workshopId)
{
    // When several rows share a WShopID, the one with the lowest WShopNO supplies the name.
    const auto rows = dm.conn().rows(QStringLiteral("SELECT WShopName, WSAllName FROM Workshop WHERE (WShopID = :w) ORDER BY WShopNO")
                                         + dm.conn().dialect().limit(1),
                                     { { QStringLiteral("w"), idValue(workshopId) } });
    if (rows.empty())
        return {};
    const QString all = detail::column(rows.front(), QStringLiteral("WSAllName")).toString();
    return all.isEmpty() ? detail::column(rows.front(), QStringLiteral("WShopName")).toString() : all;
}

} // namespace core
