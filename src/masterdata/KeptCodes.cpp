#include "masterdata/KeptCodes.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/EveryRow.h"
#include "masterdata/GivenNumbers.h"

#include <QSet>
#include <algorithm>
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
    db::FieldDef& code = m_rows.field(field);
    code.readOnly = !m_rows.isEmpty() && storedRow(m_rows);
    if (!code.onChange)
        code.onChange = [](db::Dataset& ds, const QString& f) {
            const QString typed = ds.asString(f);
            if (typed != typed.trimmed())
                ds.setValue(f, typed.trimmed());
        };
}

QString KeptCodes::useRefusal(db::Connection& c, const QString& code, const QString& name)
{
    const QString kind = FirstUseKind(c, m_kind.uses(), code);
    if (kind.isEmpty())
        return {};
    const QString shown = name.trimmed().isEmpty() ? code : name;
    return QStringLiteral("%1 \"%2\" 在%3中已经使用，不能删除此%1！").arg(m_kind.noun, shown, kind);
}

int KeptCodes::held(db::Connection& c, const QString& code) const
{
    // As shown: "C01 " is C01.
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(%2) = :d").arg(QLatin1String(m_kind.table), QLatin1String(m_kind.codeField)),
                    { { QStringLiteral("d"), code.trimmed() } })
        .toInt();
}

QString KeptCodes::deleteRefusal(db::Connection& c)
{
    if (!m_rows.active() || m_rows.isEmpty() || !storedRow(m_rows))
        return {};
    const QString code = m_rows.asString(QLatin1String(m_kind.codeField));
    if (code.trimmed().isEmpty() || held(c, code) > 1)
        return {};
    return useRefusal(c, code, m_rows.asString(QLatin1String(m_kind.nameField)));
}

std::map<QString, KeptCodes::Deleted> KeptCodes::deletedCodes() const
{
    std::map<QString, Deleted> deleted;
    const QVariantList codes = m_rows.deletedValues(QLatin1String(m_kind.codeField));
    const QVariantList names = m_rows.deletedValues(QLatin1String(m_kind.nameField));
    const QList<db::Bookmark> rows = m_rows.deletedBookmarks();
    for (int i = 0; i < codes.size(); ++i) {
        const QString stored = codes.at(i).toString();
        const QString code = stored.trimmed();
        if (code.isEmpty())
            continue;
        Deleted& d = deleted[code];
        if (d.name.isEmpty())
            d.name = names.value(i).toString();
        if (!d.spellings.contains(stored))
            d.spellings << stored;
        d.rows << rows.value(i, -1);
    }
    return deleted;
}

QString KeptCodes::deletesRefusal(db::Connection& c, QList<db::Bookmark>& kept)
{
    const QString table = QLatin1String(m_kind.table);
    const QString field = QLatin1String(m_kind.codeField);
    // The rows deleted, in the order of their codes (as every save locks
    // depots): each one's row held first (PostgreSQL; a bill saving with it
    // meanwhile holds it too, and is waited for and counted), then its uses.
    for (const auto& [code, d] : deletedCodes()) {
        if (c.dialect().isPostgres())
            for (const QString& stored : d.spellings)
                c.query(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = :d FOR UPDATE").arg(table, field), { { QStringLiteral("d"), stored } });
        // Another row keeps the code: nothing naming it loses its record.
        if (held(c, code) > d.rows.size())
            continue;
        for (const QString& stored : d.spellings) {
            const QString refusal = useRefusal(c, stored, d.name);
            if (!refusal.isEmpty()) {
                kept = d.rows;
                return refusal;
            }
        }
    }
    return {};
}

QString KeptCodes::saveRefusal(db::Connection& c)
{
    const QString table = QLatin1String(m_kind.table);
    const QString field = QLatin1String(m_kind.codeField);
    // The codes the deletes free (counted by deletesRefusal): no other row
    // holds them.
    const std::map<QString, Deleted> deleted = deletedCodes();
    std::vector<const std::pair<const QString, Deleted>*> gone;
    for (const auto& entry : deleted)
        if (held(c, entry.first) <= entry.second.rows.size())
            gone.push_back(&entry);
    // The codes given: new rows only (the column is read-only in stored
    // ones, and a code changed all the same is refused), each one no row
    // holds and none held before, compared as shown.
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
        const QString code = row.value(0).toString().trimmed();
        if (code.isEmpty())
            continue;
        const auto d = deleted.find(code);
        const int stays = held(c, code) - (d != deleted.end() ? int(d->second.rows.size()) : 0);
        if (typed.contains(code) || stays > 0)
            return QStringLiteral("%1[%2]已存在，不可以重复使用！").arg(m_kind.codeCaption, code);
        typed << code;
        // The rows naming the deleted one would read as this one's.
        if (CodeRetired(c, table, code)
            || std::any_of(gone.begin(), gone.end(), [&](const auto* g) { return g->first == code; }))
            return QStringLiteral("%1[%2]曾给过已删除的%3，不可以重复使用！").arg(m_kind.codeCaption, code, m_kind.noun);
    }
    // Everything may be written: the codes freed are given no more, and the
    // links of the rows deleted go with them (a refusal after this point
    // rolls them back with the rest).
    for (const auto* g : gone) {
        RetireCode(c, table, g->first);
        if (m_kind.links)
            for (const RecordUse& link : m_kind.links())
                for (const QString& stored : g->second.spellings)
                    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :d").arg(QLatin1String(link.table), QLatin1String(link.column)),
                           { { QStringLiteral("d"), stored } });
    }
    return {};
}

} // namespace masterdata
