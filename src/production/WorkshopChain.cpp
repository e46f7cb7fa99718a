/*
 * Builds the SQL pieces that tell how much of each production line a workshop section may still
 * plan or complete. SectionOpenTerms picks a source quantity and subtracts what the section has
 * booked, with SectionBookJoin writing each subquery. The caller's query must use the alias a for
 * Make_Item.
 */
#include "production/WorkshopChain.h"

#include "core/SizeSql.h"
#include "db/Dialect.h"

namespace production {

std::optional<int> SectionOf(core::TDM& dm, const QString& wshopNO)
{
    const QVariant v = dm.conn().scalar(QStringLiteral("SELECT WShopID FROM Workshop WHERE (WShopNO = %1)").arg(db::quoted(wshopNO)));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

std::optional<int> PreviousSection(core::TDM& dm, int section)
{
    // MAX over no rows still returns one row holding NULL, hence the null test. Numbers may have
    // gaps: with sections 10, 20 and 40, 40 gives 20 and 10 gives nullopt.
    const QVariant v = dm.conn().scalar(QStringLiteral("SELECT MAX(WShopID) FROM Workshop WHERE (WShopID < %1)").arg(section));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

bool ReceivesFromOrder(core::TDM& dm, const QString& wshopNO)
{
    // A NULL flag and an unknown workshop both end as 0, so the answer is false.
    return dm.conn()
               .scalar(QStringLiteral("SELECT COALESCE(isUseTop, 0) FROM Workshop WHERE (WShopNO = %1)").arg(db::quoted(wshopNO)))
               .toInt()
        != 0;
}

QString SectionBookJoin(core::TDM& dm, WorkshopBook book, int section, const QString& alias, const QString& exceptListNO)
{
    const bool plans = book == WorkshopBook::Plans;
    const QString master = plans ? QStringLiteral("MakeWs_Master") : QStringLiteral("MakeWsIn_Master");
    const QString item = plans ? QStringLiteral("MakeWs_Item") : QStringLiteral("MakeWsIn_Item");
    QString where = QStringLiteral("(ws.WShopID = %1)").arg(section);
    if (book == WorkshopBook::AuditedCompletions)
        where = QStringLiteral("(y.State = 1) AND ") + where;
    if (!exceptListNO.isEmpty())
        where += QStringLiteral(" AND (x.ListNO <> %1)").arg(db::quoted(exceptListNO));
    // Filtering on WShopID pools workshops that share a section. The size list follows Qty
    // directly, so it has to bring its own leading comma.
    return QStringLiteral(" LEFT OUTER JOIN (SELECT x.MakeID, SUM(x.Qty) AS Qty%1 FROM %2 x"
                          " INNER JOIN %3 y ON y.ListNO = x.ListNO INNER JOIN Workshop ws ON ws.WShopNO = y.WShopNO"
                          " WHERE %4 GROUP BY x.MakeID) %5 ON a.ID = %5.MakeID")
        .arg(core::SizeSumList(dm, QStringLiteral("x.")), item, master, where, alias);
}

SectionOpen SectionOpenTerms(core::TDM& dm, WorkshopDocument document, int section, bool receivesFromOrder,
                             const QString& exceptListNO)
{
    SectionOpen o;
    const bool plan = document == WorkshopDocument::Plan;
    // Only the section's own book skips exceptListNO; the source keeps every document.
    o.joins = SectionBookJoin(dm, plan ? WorkshopBook::Plans : WorkshopBook::Completions, section, QStringLiteral("c"), exceptListNO);
    QString source = QStringLiteral("a");
    if (plan) {
        if (const std::optional<int> previous = PreviousSection(dm, section)) {
            o.joins += SectionBookJoin(dm, WorkshopBook::AuditedCompletions, *previous, QStringLiteral("t"));
            source = QStringLiteral("t");
        }
    } else if (!receivesFromOrder) {
        o.joins += SectionBookJoin(dm, WorkshopBook::Plans, section, QStringLiteral("t"));
        source = QStringLiteral("t");
    }
    // Missing rows count as 0: source 100 and booked 30 leave 70, while no source row leaves -30.
    o.openQty = QStringLiteral("(COALESCE(%1.Qty, 0) - COALESCE(c.Qty, 0))").arg(source);
    o.openSizes = core::SizeDiffList(dm, {}, source, QStringLiteral("c"));
    return o;
}

} // namespace production
