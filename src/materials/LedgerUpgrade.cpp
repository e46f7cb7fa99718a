#include "materials/LedgerUpgrade.h"

#include "core/DataModule.h"
#include "materials/CountLoss.h"

#include <memory>

#include "db/FigureText.h"
#include "db/Schema.h"
#include "db/Statement.h"
#include "materials/MaterialBill.h"

namespace materials {

void ChargeOutsideIssuesByQuantity(db::Connection& c)
{
    // The size columns the charges table holds: those of the size table
    // (checked names) that it has.
    const QStringList have = c.columnsOf(QStringLiteral("GoodsOutAll_Detail"));
    QStringList clear, any;
    for (const QString& s : db::SchemaInstaller(c, db::SchemaRegistry::instance()).currentSizeColumns()) {
        if (!have.contains(s.toLower()))
            continue;
        clear << s + QStringLiteral(" = NULL");
        any << s + QStringLiteral(" IS NOT NULL");
    }
    if (clear.isEmpty())
        return;
    c.exec(QStringLiteral("UPDATE GoodsOutAll_Detail SET %1 WHERE ListNO IN (SELECT ListNO FROM GoodsOutTW_Master) AND (%2)")
               .arg(clear.join(QStringLiteral(", ")), any.join(QStringLiteral(" OR "))));
}


void MergeRepeatedCharges(db::Connection& c)
{
    const QStringList sizes = db::SchemaInstaller(c).currentSizeColumns();
    QStringList fields { QStringLiteral("Qty") };
    fields << sizes;
    QString sums, columns, marks;
    for (const QString& f : fields) {
        sums += QStringLiteral(", SUM(%1) AS %1").arg(f);
        columns += QStringLiteral(", ") + f;
        marks += QStringLiteral(", ?");
    }
    // Rows missing a key cannot be told apart (a delete by key finds none of
    // them): they stay as they are.
    const auto repeated = c.rows(QStringLiteral("SELECT ListNO, DetailNO2, GIN_ID%1 FROM GoodsOutAll_Detail"
                                                " WHERE ListNO IS NOT NULL AND DetailNO2 IS NOT NULL AND GIN_ID IS NOT NULL"
                                                " GROUP BY ListNO, DetailNO2, GIN_ID HAVING COUNT(*) > 1")
                                     .arg(sums));
    if (!repeated.empty()) {
        // Found through the line's index: the batch's ("GIN_ID + 0" keeps a
        // planner from it; SQLite took it) would walk every charge on the
        // batch for each group merged.
        db::Statement drop(c, QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID + 0 = ?"));
        db::Statement add(c, QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID%1) VALUES (?, ?, ?%2)").arg(columns, marks));
        for (const QVariantMap& r : repeated) {
            const db::PositionalParams key { ColumnValue(r, QStringLiteral("ListNO")), ColumnValue(r, QStringLiteral("DetailNO2")),
                                             ColumnValue(r, QStringLiteral("GIN_ID")) };
            db::PositionalParams values;
            for (const QString& f : fields)
                values << ColumnValue(r, f);
            drop.exec(key);
            add.exec(key + values);
        }
    }
    c.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_GoodsOutAll_Detail_Charge ON GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID)"));
    // A spread line (no batch named, no picking condition but the mark of
    // a spread) whose charges do not add up to it.
    for (const char* table : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" }) {
        const QString t = QLatin1String(table);
        const QString spread = QStringLiteral(" COALESCE(a.GIN_ID, 0) = 0 AND (COALESCE(a.WhereSQL, '') = '' OR UPPER(a.WhereSQL) = 'SETTLE')");
        const QString apart = QStringLiteral(" FROM %1 a WHERE").arg(t) + spread
                              + QStringLiteral(" AND EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)"
                                               " AND ABS(COALESCE(a.Qty, 0) - (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c"
                                               " WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)) > 0.000001");
        const auto lines = c.rows(QStringLiteral("SELECT a.ListNO, a.DetailNO2") + apart);
        for (const QVariantMap& r : lines) {
            const db::Params key { { QStringLiteral("l"), ColumnValue(r, QStringLiteral("ListNO")) },
                                   { QStringLiteral("n"), ColumnValue(r, QStringLiteral("DetailNO2")) } };
            c.exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = :l AND DetailNO2 = :n"), key);
            c.exec(QStringLiteral("UPDATE %1 SET WhereSQL = '' WHERE ListNO = :l AND DetailNO2 = :n AND UPPER(WhereSQL) = 'SETTLE'").arg(t), key);
        }
    }
}

void PlaceStoredCountLosses(db::Connection& c)
{
    // The running program's data module where it is this connection's, else
    // one of the upgrade's own (the size list and its weights are read from
    // the database).
    std::unique_ptr<core::TDM> own;
    core::TDM* dm = core::TDM::hasInstance() && core::TDM::instance().ADOConnection1 == &c ? &core::TDM::instance() : nullptr;
    if (!dm) {
        own = std::make_unique<core::TDM>();
        own->ADOConnection1 = &c;
        dm = own.get();
    }
    const auto sheets = c.rows(QStringLiteral("SELECT b.ListNO, b.BillNO, b.DepotNO, b.Create_Date FROM GoodsCheck_Master b"
                                              " WHERE b.State = 1 AND EXISTS (SELECT 1 FROM GoodsCheck_Item a WHERE a.ListNO = b.ListNO"
                                              " AND a.PLAmount IS NULL) ORDER BY b.Create_Date, b.ListNO"));
    // At the two places the log tells money with; 实盘金额 as the sheet
    // shows it, its book and its difference each at those places.
    const auto money = [](double v) { return db::fixedAsRead(v, 2); };
    const auto counted = [](double book, double difference) { return db::fixedAsRead(db::figureShown(book, 2) + db::figureShown(difference, 2), 2); };
    for (const QVariantMap& r : sheets) {
        const QString listNO = ColumnValue(r, QStringLiteral("ListNO")).toString();
        const QDate day = ColumnValue(r, QStringLiteral("Create_Date")).toDateTime().date().isValid()
                              ? ColumnValue(r, QStringLiteral("Create_Date")).toDateTime().date()
                              : QDate::fromString(ColumnValue(r, QStringLiteral("Create_Date")).toString().left(10), Qt::ISODate);
        const QList<PlacedLoss> losses = PlaceStoredCountLoss(*dm, listNO, day, ColumnValue(r, QStringLiteral("DepotNO")).toString());
        if (losses.isEmpty())
            continue;
        // The lines placed, and those left as stored (a loss of their own),
        // each with why: the sheet is told either way.
        QStringList placed, kept;
        for (const PlacedLoss& p : losses) {
            const QString lost = QStringLiteral("物料[%1]%2盘亏%3").arg(p.code, p.name, QString::number(p.lost, 'g', 12));
            if (p.placed)
                placed << lost + QStringLiteral("，盈亏金额由%1改为%2，实盘金额由%3改为%4")
                                     .arg(money(p.before), money(p.now), money(p.countedBefore), counted(p.bookMoney, p.now));
            else
                kept << lost + QStringLiteral("（%1），盈亏金额%2").arg(p.kept, money(p.before));
        }
        const QString sheet = QStringLiteral("盘点单%1（%2）").arg(ColumnValue(r, QStringLiteral("BillNO")).toString(),
                                                              day.toString(QStringLiteral("yyyy-M-d")));
        QStringList parts;
        if (!placed.isEmpty())
            parts << QStringLiteral("的盘亏改为从当日批次扣减：") + placed.join(QStringLiteral("；"));
        if (!kept.isEmpty())
            parts << QStringLiteral("的盘亏未能从当日批次扣减，保持原样：") + kept.join(QStringLiteral("；"));
        const QString note = sheet + parts.join(QStringLiteral("。") + sheet);
        c.exec(QStringLiteral("INSERT INTO DataUpgradeLog (Step, Note) VALUES (:s, :n)"),
               { { QStringLiteral("s"), QStringLiteral("PlaceCountLosses") }, { QStringLiteral("n"), note } });
    }
}

} // namespace materials
