#include "framework/NamedRecords.h"

#include "db/NumberList.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace framework {

namespace {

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
    }
    return { "Customers", "CustomerNO", "客户" };
}

} // namespace

QString GoneRecordRefusal(db::Connection& c, NamedKind kind, const QList<NamedRecord>& records)
{
    QList<qint64> keys;
    for (const NamedRecord& r : records)
        if (r.key != 0)
            keys << r.key;
    if (keys.isEmpty())
        return {};
    // In one order, so that two saves holding several records meet them alike.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const KindTable t = tableOf(kind);
    const QString key = QLatin1String(t.key);
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3) ORDER BY %1").arg(key, QLatin1String(t.table), db::NumberList(keys));
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR KEY SHARE");
    QSet<qint64> found;
    QSqlQuery q = c.query(sql);
    while (q.next())
        found.insert(q.value(0).toLongLong());
    for (const NamedRecord& r : records) {
        if (r.key == 0 || found.contains(r.key))
            continue;
        const QString noun = QString::fromUtf8(t.noun);
        const QString shown = r.name.trimmed().isEmpty() ? QString::number(r.key) : r.name.trimmed();
        return QStringLiteral("%1“%2”已被删除，请重新选择%1！").arg(noun, shown);
    }
    return {};
}

void NamedFields::add(db::Dataset& data, const QString& field, NamedKind kind, const QString& nameField)
{
    for (Field& f : m_fields) {
        if (f.data == &data && f.field.compare(field, Qt::CaseInsensitive) == 0) {
            f.kind = kind;
            f.nameField = nameField;
            return;
        }
    }
    m_fields << Field{ &data, field, kind, nameField };
}

QString NamedFields::refusal(db::Connection& c) const
{
    std::map<NamedKind, QList<NamedRecord>> named;
    for (const Field& f : m_fields) {
        if (!f.data->active() || !f.data->hasField(f.field))
            continue;
        QStringList fields{ f.field };
        if (!f.nameField.isEmpty() && f.data->hasField(f.nameField))
            fields << f.nameField;
        for (const QVariantList& row : f.data->valuesGiven(fields)) {
            const qint64 key = row.value(0).toLongLong();
            if (key != 0)
                named[f.kind] << NamedRecord{ key, row.value(1).toString() };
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
    c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :k FOR UPDATE").arg(QLatin1String(t.key), QLatin1String(t.table)),
            { { QStringLiteral("k"), key } });
}

} // namespace framework
