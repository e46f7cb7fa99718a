#include "masterdata/KeptCodes.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/EveryRow.h"
#include "masterdata/GivenNumbers.h"

#include <QSet>
#include <map>

namespace masterdata {

const KeptCodeKind& DepotCodes()
{
    static const KeptCodeKind k { "Depot", "DepotNO", "Depot", QStringLiteral("仓库"), QStringLiteral("仓库编号"),
                                  QStringLiteral("单据"), &DepotUses, &DepotLinks };
    return k;
}

const KeptCodeKind& WorkshopCodes()
{
    static const KeptCodeKind k { "Workshop", "WShopNO", "WShopName", QStringLiteral("车间"), QStringLiteral("车间编号"),
                                  QStringLiteral("单据"), &WorkshopUses, &WorkshopLinks };
    return k;
}

const KeptCodeKind& ProviderTypeCodes()
{
    static const KeptCodeKind k { "ProvidersType", "TypeNO", "TypeName", QStringLiteral("供应商类型"), QStringLiteral("类型编号"),
                                  QStringLiteral("供应商资料"), &ProviderTypeUses, nullptr };
    return k;
}

const KeptCodeKind& SizeTypeCodes()
{
    static const KeptCodeKind k { "SizeDefine", "TypeNO", "TypeName", QStringLiteral("尺码类型"), QStringLiteral("尺码编号"),
                                  QStringLiteral("单据"), &SizeTypeUses, nullptr };
    return k;
}

namespace {

bool storedRow(const db::Dataset& ds)
{
    return ds.state() != db::DatasetState::Insert && ds.updateStatus() != db::UpdateStatus::Inserted;
}

} // namespace

void KeptCodes::markCodeField()
{
    const QString field = QLatin1String(m_kind.codeField);
    if (!m_rows.active() || !m_rows.hasField(field))
        return;
    m_rows.field(field).readOnly = !m_rows.isEmpty() && storedRow(m_rows);
}

QString KeptCodes::useRefusal(db::Connection& c, const QString& code, const QString& name)
{
    const QString kind = FirstUseKind(c, m_kind.uses(), code);
    if (kind.isEmpty())
        return {};
    const QString shown = name.trimmed().isEmpty() ? code : name;
    return QStringLiteral("%1 \"%2\" 在%3中已经使用，不能删除此%1！").arg(m_kind.noun, shown, kind);
}

QString KeptCodes::deleteRefusal(db::Connection& c)
{
    if (!m_rows.active() || m_rows.isEmpty() || !storedRow(m_rows))
        return {};
    const QString code = m_rows.asString(QLatin1String(m_kind.codeField));
    if (code.trimmed().isEmpty())
        return {};
    const QString held = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :d").arg(QLatin1String(m_kind.table), QLatin1String(m_kind.codeField));
    if (c.scalar(held, { { QStringLiteral("d"), code } }).toInt() > 1)
        return {};
    return useRefusal(c, code, m_rows.asString(QLatin1String(m_kind.nameField)));
}

QString KeptCodes::saveRefusal(db::Connection& c)
{
    const QString table = QLatin1String(m_kind.table);
    const QString field = QLatin1String(m_kind.codeField);
    const auto held = [&](const QString& code) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :d").arg(table, field), { { QStringLiteral("d"), code } }).toInt();
    };
    // The rows deleted, in the order of their codes (as every save locks
    // depots): each one's row held first (PostgreSQL; a bill saving with it
    // meanwhile holds it too, and is waited for and counted), then its uses.
    std::map<QString, QString> deleted;   // code -> name
    std::map<QString, int> deletedRows;   // code -> rows of the cache deleting it
    const QVariantList deletedCodes = m_rows.deletedValues(field);
    const QVariantList deletedNames = m_rows.deletedValues(QLatin1String(m_kind.nameField));
    for (int i = 0; i < deletedCodes.size(); ++i) {
        const QString code = deletedCodes.at(i).toString();
        if (code.trimmed().isEmpty())
            continue;
        deleted[code] = deletedNames.value(i).toString();
        ++deletedRows[code];
    }
    QStringList gone;
    for (const auto& [code, name] : deleted) {
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = :d FOR UPDATE").arg(table, field), { { QStringLiteral("d"), code } });
        // Another row keeps the code: nothing naming it loses its record.
        if (held(code) > deletedRows[code])
            continue;
        const QString refusal = useRefusal(c, code, name);
        if (!refusal.isEmpty())
            return refusal;
        gone << code;
    }
    // The codes given: new rows only (the column is read-only in stored
    // ones, and a code changed all the same is refused), each one no row
    // holds and none held before.
    const QList<QVariantList> given = m_rows.valuesGiven({ field });
    int inserted = 0;
    {
        // Every new row, those the grid's filter row hides too (as the codes
        // given are): a hidden one is no stored row typed over.
        const db::EveryRow everyRow(m_rows);
        for (int row = 0; row < m_rows.recordCount(); ++row)
            if (m_rows.updateStatusAt(row) == db::UpdateStatus::Inserted)
                ++inserted;
    }
    if (given.size() > inserted)
        return QStringLiteral("已保存的%1不可以修改%2！%3按%2记着%1，请取消后重新操作。").arg(m_kind.noun, m_kind.codeCaption, m_kind.keepers);
    QSet<QString> typed;
    for (const QVariantList& row : given) {
        const QString code = row.value(0).toString();
        if (code.trimmed().isEmpty())
            continue;
        const int stays = held(code) - (deletedRows.count(code) ? deletedRows[code] : 0);
        if (typed.contains(code) || stays > 0)
            return QStringLiteral("%1[%2]已存在，不可以重复使用！").arg(m_kind.codeCaption, code);
        typed << code;
        // The rows naming the deleted one would read as this one's.
        if (gone.contains(code) || CodeRetired(c, table, code))
            return QStringLiteral("%1[%2]曾给过已删除的%3，不可以重复使用！").arg(m_kind.codeCaption, code, m_kind.noun);
    }
    // Everything may be written: the codes freed are given no more, and the
    // links of the rows deleted go with them (a refusal after this point
    // rolls them back with the rest).
    for (const QString& code : std::as_const(gone)) {
        RetireCode(c, table, code);
        if (m_kind.links)
            for (const RecordUse& link : m_kind.links())
                c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :d").arg(QLatin1String(link.table), QLatin1String(link.column)),
                       { { QStringLiteral("d"), code } });
    }
    return {};
}

} // namespace masterdata
