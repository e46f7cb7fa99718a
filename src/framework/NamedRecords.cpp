/*
 * Checks that the records a bill newly names still exist, and locks a record about to be deleted.
 * Fields are registered with NamedFields::add; refusal collects their numbers, groups them by kind
 * and gives each group to GoneRecordRefusal, which reads the keys back from that kind's table and
 * reports the first one missing. tableOf, textKey and keyText must agree on a kind, since together
 * they decide its table and how its numbers are compared.
 */
#include "framework/NamedRecords.h"

#include "db/Dialect.h"
#include "db/NumberList.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace framework {

namespace {

// table and key are put into the SQL text as they stand, so they must remain fixed identifiers;
// noun is UTF-8 text for the message.
struct KindTable {
    const char* table;
    const char* key;
    const char* noun;
};

KindTable tableOf(NamedKind kind)
{
    switch (kind) {
    case NamedKind::Customer:
        return { "Customers", "CustomerNO", "客户" };
    case NamedKind::Provider:
        return { "Providers", "ProviderNO", "供应商" };
    case NamedKind::Product:
        return { "Product", "ID", "产品" };
    case NamedKind::Material:
        return { "Goods", "GoodsNO", "物料" };
    case NamedKind::Depot:
        return { "Depot", "DepotNO", "仓库" };
    case NamedKind::Workshop:
        return { "Workshop", "WShopNO", "生产车间" };
    }
    return { "Customers", "CustomerNO", "客户" };
}

// A depot and a workshop are numbered by a text, the others by a whole number.
bool textKey(NamedKind kind)
{
    return kind == NamedKind::Depot || kind == NamedKind::Workshop;
}

// The number as the table holds it, as a text; empty: none given.
QString keyText(NamedKind kind, const QVariant& key)
{
    // Trimming only decides whether the text is blank; the key itself keeps its spaces, so it is
    // compared exactly as given. For the other kinds 0, null and text that is no number all count
    // as none given.
    if (textKey(kind))
        return key.toString().trimmed().isEmpty() ? QString() : key.toString();
    const qint64 n = key.toLongLong();
    return n == 0 ? QString() : QString::number(n);
}

} // namespace

QString GoneRecordRefusal(db::Connection& c, NamedKind kind, const QList<NamedRecord>& records)
{
    QStringList keys;
    for (const NamedRecord& r : records)
        if (const QString k = keyText(kind, r.key); !k.isEmpty())
            keys << k;
    if (keys.isEmpty())
        return {};
    // In one order, so that two saves holding several records meet them alike.
    QList<qint64> numbers;
    QStringList texts;
    // Whole numbers are sorted as numbers, because as texts 10 would come before 9 and differ from
    // the order of the query.
    if (textKey(kind)) {
        keys.sort();
        keys.removeDuplicates();
        for (const QString& k : std::as_const(keys))
            texts << db::quoted(k);
    } else {
        for (const QString& k : std::as_const(keys))
            numbers << k.toLongLong();
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    const KindTable t = tableOf(kind);
    const QString key = QLatin1String(t.key);
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3) ORDER BY %1")
                      .arg(key, QLatin1String(t.table), textKey(kind) ? texts.join(QLatin1Char(',')) : db::NumberList(numbers));
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR KEY SHARE");
    QSet<QString> found;
    QSqlQuery q = c.query(sql);
    // Passing the stored value through keyText gives both sides the same form, so a number 7 from
    // the table matches a 7 held as text in the bill.
    while (q.next())
        found.insert(keyText(kind, q.value(0)));
    // Goes through records rather than the sorted keys, so the first missing one in the caller's
    // order is reported, with its name at hand.
    for (const NamedRecord& r : records) {
        const QString k = keyText(kind, r.key);
        if (k.isEmpty() || found.contains(k))
            continue;
        const QString noun = QString::fromUtf8(t.noun);
        const QString shown = r.name.trimmed().isEmpty() ? k : r.name.trimmed();
        return QStringLiteral("%1“%2”已被删除，请重新选择%1！").arg(noun, shown);
    }
    return {};
}

void NamedFields::add(db::Dataset& data, const QString& field, NamedKind kind, const QString& nameField, NameOf nameOf)
{
    // Dataset and field name together identify an entry. The dataset is kept as a pointer, so it
    // must outlive this object.
    for (Field& f : m_fields) {
        if (f.data == &data && f.field.compare(field, Qt::CaseInsensitive) == 0) {
            f.kind = kind;
            f.nameField = nameField;
            f.nameOf = std::move(nameOf);
            return;
        }
    }
    m_fields << Field{ &data, field, kind, nameField, std::move(nameOf) };
}

QString NamedFields::refusal(db::Connection& c) const
{
    // The map sorts by enum value, so the order of NamedKind decides the order in which tables are
    // read and locked.
    std::map<NamedKind, QList<NamedRecord>> named;
    for (const Field& f : m_fields) {
        if (!f.data->active() || !f.data->hasField(f.field))
            continue;
        QStringList fields{ f.field };
        if (!f.nameField.isEmpty() && f.data->hasField(f.nameField))
            fields << f.nameField;
        for (const QVariantList& row : f.data->valuesGiven(fields)) {
            if (keyText(f.kind, row.value(0)).isEmpty())
                continue;
            // Without a name field the row has one value, and value(1) yields an empty text, which
            // lets nameOf supply the name.
            QString name = row.value(1).toString();
            if (name.trimmed().isEmpty() && f.nameOf)
                name = f.nameOf(row.value(0));
            named[f.kind] << NamedRecord{ row.value(0), name };
        }
    }
    for (const auto& [kind, records] : named) {
        const QString text = GoneRecordRefusal(c, kind, records);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

void LockRecordForDelete(db::Connection& c, NamedKind kind, qint64 key)
{
    if (!c.dialect().isPostgres())
        return;
    const KindTable t = tableOf(kind);
    // Run only for its lock: the result is not read, so a row that is already gone goes
    // unreported.
    c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :k FOR UPDATE").arg(QLatin1String(t.key), QLatin1String(t.table)),
            { { QStringLiteral("k"), key } });
}

} // namespace framework
