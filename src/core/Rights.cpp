/*
 * Works out what the current user may do by querying role grants on each call; results are not
 * cached here, so a changed grant shows at the next call. Module and report strings share one
 * query that differs only in its MainID condition, and the single-position check reads the module
 * string. The depot and workshop filters are SQL fragments for a statement that already has a
 * WHERE clause, and loading the workshop list uses the workshop fragment itself.
 */
#include "core/Rights.h"

#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "db/Dataset.h"

namespace core {

namespace {
// The position-wise OR of the operation strings of the user's browsable roles
// for one module number among the rows chosen by mainCondition; 18 zeros
// when no role contributes.
QString orOfRoleRights(TDM& dm, const QString& moduleNO, const QString& mainCondition)
{
    const QString none(18, QLatin1Char('0'));
    bool ok = false;
    const int module = moduleNO.trimmed().toInt(&ok);
    // A module number that is not a whole number yields no rights, and no query is run.
    if (!ok)
        return none;
    const auto rows = dm.conn().rows(
        QStringLiteral("SELECT Popedom FROM RolePopedomSet WHERE IsBrowse <> 0 AND ModuleNO = :m AND ") + mainCondition
            + QStringLiteral("\nAND RoleID IN (SELECT RoleID FROM Popedom WHERE IsHave <> 0 AND UserId = :u)"),
        { { QStringLiteral("m"), module }, { QStringLiteral("u"), dm.CurrentUserId } });
    QString rights;
    for (const QVariantMap& r : rows) {
        const QString p = detail::column(r, QStringLiteral("Popedom")).toString();
        // Role strings may differ in length, so the result is padded with zeros before the OR:
        // "101" and "01001" become "10100" and then "11101".
        if (p.size() > rights.size())
            rights += QString(p.size() - rights.size(), QLatin1Char('0'));
        for (int i = 0; i < p.size(); ++i) {
            if (p.at(i) == QLatin1Char('1'))
                rights[i] = QLatin1Char('1');
        }
    }
    // Rows that hold only empty strings end here too and give the 18 zeros.
    return rights.isEmpty() ? none : rights;
}
} // namespace

QString GetModuleRights(TDM& dm, const QString& moduleNO)
{
    // Report grants share the module numbers: a report whose ID equals a
    // module's number must not lend its grant to that module.
    return orOfRoleRights(dm, moduleNO, QStringLiteral("MainID <> %1").arg(ReportMainID));
}

QString GetReportRights(TDM& dm, const QString& reportID)
{
    return orOfRoleRights(dm, reportID, QStringLiteral("MainID = %1").arg(ReportMainID));
}

bool HasModuleRight(TDM& dm, const QString& moduleNO, int position)
{
    const QString rights = GetModuleRights(dm, moduleNO);
    // A position beyond the string counts as not granted, since the OR is only as long as the
    // longest role string.
    return position >= 1 && position <= rights.size() && rights.at(position - 1) == QLatin1Char('1');
}

namespace {
QString rightsFilter(TDM& dm, const QString& table, const QString& column)
{
    // The subquery refers to the outer row through %1, so table must be the name or alias visible
    // in the caller's FROM. All three values go in with one arg() call, so a "%1" inside the user
    // id is not replaced again.
    return QStringLiteral(" AND EXISTS(SELECT 1 FROM Popedom WHERE Popedom.%2=%1.%2 AND (IsHave = 1) AND (%2 IS NOT NULL) "
                          "AND (UserId = %3))")
        .arg(table, column, db::quoted(dm.CurrentUserId));
}
} // namespace

QString DepotRightsFilter(TDM& dm, const QString& table)
{
    return dm.sys.isUseDepotPopedom ? rightsFilter(dm, table, QStringLiteral("DepotNO")) : QString();
}

QString WorkshopRightsFilter(TDM& dm, const QString& table)
{
    return rightsFilter(dm, table, QStringLiteral("WShopNO"));
}

void LoadUserWorkshops(TDM& dm)
{
    // The dataset is created once and later only emptied and refilled, so holders of the shared
    // pointer keep seeing the current list.
    if (!dm.cdsWorkshop) {
        dm.cdsWorkshop = std::make_shared<db::Dataset>();
        dm.cdsWorkshop->setName(QStringLiteral("cdsWorkshop"));
        dm.cdsWorkshop->addField(QStringLiteral("WShopID"), db::FieldType::Integer);
        dm.cdsWorkshop->addField(QStringLiteral("WSAllName"), db::FieldType::String, 50);
    }
    db::Dataset& cds = *dm.cdsWorkshop;
    if (!cds.active())
        cds.createDataset();
    cds.emptyDataset();
    // The "(1=1)" gives the filter's leading AND a condition to follow.
    const auto rows = dm.conn().rows(QStringLiteral("SELECT WShopID FROM Workshop WHERE (1=1) ")
                                     + WorkshopRightsFilter(dm, QStringLiteral("Workshop"))
                                     + QStringLiteral(" GROUP BY WShopID ORDER BY WShopID"));
    for (const QVariantMap& r : rows) {
        const QVariant id = detail::column(r, QStringLiteral("WShopID"));
        cds.append();
        cds.setValue(QStringLiteral("WShopID"), id);
        cds.setValue(QStringLiteral("WSAllName"), GetWorkshopDisplayName(dm, id.toString()));
        cds.post();
    }
    // Appending leaves the cursor on the last row; the list is handed over at its first.
    cds.first();
}

} // namespace core
