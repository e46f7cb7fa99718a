// Saving an issue dated back, with the stock test on, over a depot whose
// batches of that day are held by the spread charges of later issue lines of
// the same material (1,000, 10,000 and 50,000 of them): the save takes the
// day's batch and moves the later charges it needs on to batches of their own
// days. Against the bare statements of the same result in one transaction:
// the depot's lock, the day's batch remainders, the depot's stock by day from
// the bill's day, the remainders of the batches the charges move on to, the
// later charges taken (read through the bills by date), one statement per
// charge moved, and the bill's master, line and charge.
//
// Data: depot A, M001; bills of 100 lines of 1 each.
// - one step: R1 of 03-01 and R2 of 03-05 (n each); the later lines dated
//   03-10 to 03-19, every one spread to R1, which has nothing left. Each
//   measured bill (dated 03-02, 10) moves 10 of them on to R2.
// - chain: R1 of 03-01 and R2 of 03-05 (n / 2 each), R3 of 03-20 (n); half
//   the later lines dated 03-06 to 03-09 on R1, the other half dated 03-20 to
//   03-29 on R2. Each measured bill (03-02, 10) moves 10 of the first half on
//   to R2 (the only later batch their days reach), and so 10 of the second
//   half on from R2 to R3.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "fixtures/StockLedger.h"
#include "materials/OutgoingBill.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kLinesPerBill = 100;
constexpr double kTaken = 10;
const QDate kBillDay(2024, 3, 2);

// The outgoing issue as the material windows have it, on the save base.
class IssueForm : public materials::TfrmOutgoingBill {
public:
    explicit IssueForm(core::TDM& dm) : materials::TfrmOutgoingBill(dm, materials::OutgoingKind::Issue, QStringLiteral("领料出库"), 1003)
    {
        AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Master"));
        AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Item"));
    }
    void FormShow() override
    {
        dm().form.ListTailSQL = QStringLiteral("ORDER BY BillNO");
        materials::TfrmOutgoingBill::FormShow();
    }
    void FormActivate() override
    {
        materials::TfrmOutgoingBill::FormActivate();
        core::FormContext& f = dm().form;
        f.MasterTable = QStringLiteral("GoodsOut_Master");
        f.ItemTable = QStringLiteral("GoodsOut_Item");
        f.BillKeyField = QStringLiteral("BillNO");
        f.QtyField = QStringLiteral("Qty");
        f.ListTailSQL = QStringLiteral("ORDER BY BillNO");
    }
};

void exec(QSqlQuery& q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

QString literal(db::Connection& c, const QDate& d)
{
    return QStringLiteral("CAST(%1 AS %2)").arg(c.dialect().dateTimeLiteral(QDateTime(d, QTime(9, 0))), c.dialect().dateTimeType());
}

// Bills (first numbered from) of 100 lines each, lines in all, dated
// firstDay and the days after it (days of them, bill by bill), every line
// charged 1 to batch gin.
void laterLines(db::Connection& c, int from, int lines, const QDate& firstDay, int days, qint64 gin)
{
    const int bills = lines / kLinesPerBill;
    QString when = QStringLiteral("CASE i % %1").arg(days);
    for (int d = 0; d < days; ++d)
        when += QStringLiteral(" WHEN %1 THEN %2").arg(d).arg(literal(c, firstDay.addDays(d)));
    when += QStringLiteral(" END");
    const QString list = QStringLiteral("'L' || CAST(i + %1 AS varchar(12))").arg(from);
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date) ") + bench::numbers(bills)
           + QStringLiteral("SELECT %1, 'CK' || %1, 4, 'A', 0, '张三', %2 FROM n").arg(list, when));
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, DetailNO2) ") + bench::numbers(lines)
           + QStringLiteral("SELECT 'L' || CAST((i - 1) / %1 + 1 + %2 AS varchar(12)), 1, 'M001', '牛皮', 'M', 1, 2, (i - 1) % %1 + 1 FROM n")
                 .arg(kLinesPerBill)
                 .arg(from));
    c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) SELECT i.ListNO, i.DetailNO2, %1, i.Qty"
                          " FROM GoodsOut_Item i INNER JOIN GoodsOut_Master m ON m.ListNO = i.ListNO"
                          " WHERE i.ListNO LIKE 'L%' AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail d WHERE d.ListNO = i.ListNO)")
               .arg(gin));
}

qint64 batchOf(db::Connection& c, const QString& billNO)
{
    return c.scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = :b"), { { QStringLiteral("b"), billNO } }).toLongLong();
}

void measure(int later, bool chain)
{
    stocktest::Ledger l(false);
    const bench::MeasuredModule measured(l.dm());
    db::Connection& c = l.conn();
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    const double first = chain ? later / 2 : later;
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, first } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, first } });
    if (chain)
        l.receipt(QStringLiteral("R3"), 1, QStringLiteral("A"), QDate(2024, 3, 20), { { 1, double(later) } });
    const qint64 b1 = batchOf(c, QStringLiteral("RKR1")), b2 = batchOf(c, QStringLiteral("RKR2")),
                 b3 = chain ? batchOf(c, QStringLiteral("RKR3")) : 0;
    {
        db::Transaction tx(c);
        if (chain) {
            laterLines(c, 0, later / 2, QDate(2024, 3, 6), 4, b1);
            laterLines(c, later / 2 / kLinesPerBill, later / 2, QDate(2024, 3, 20), 10, b2);
        } else {
            laterLines(c, 0, later, QDate(2024, 3, 10), 10, b1);
        }
        tx.commit();
    }
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    l.dm().sys.isCheckGStockQty = true;

    int bareBill = 0;
    const QString dayEnd = c.dialect().dayStartLiteral(kBillDay.addDays(1));
    // The later charges of bills dated from on, on batch from, the earliest
    // bill first, each moved on to batch to.
    const auto moveOn = [&](const QDate& fromDay, qint64 from, qint64 to) {
        // The first bills of the depot by date (one holds 100 charges: two
        // hold more than the runs take), then their charges.
        const auto taken = c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2 FROM GoodsOutAll_Detail c"
                                                 " INNER JOIN GoodsOut_Item a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                                 " WHERE c.ListNO IN (SELECT ListNO FROM GoodsOut_Master WHERE DepotNO = 'A' AND Create_Date >= %1"
                                                 " ORDER BY Create_Date, ListNO%3)"
                                                 " AND a.GoodsNO + 0 = 1 AND COALESCE(a.GIN_ID, 0) = 0 AND c.GIN_ID = %2 ORDER BY c.ListNO, c.DetailNO2")
                                      .arg(c.dialect().dayStartLiteral(fromDay))
                                      .arg(from)
                                      .arg(c.dialect().limit(2))
                                  + c.dialect().limit(int(kTaken)));
        QSqlQuery move(c.database());
        move.prepare(QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ? WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?"));
        for (const QVariantMap& r : taken) {
            move.addBindValue(to);
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("ListNO")));
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("DetailNO2")));
            move.addBindValue(from);
            exec(move);
        }
    };
    auto bareSave = [&] {
        const QString listNO = QStringLiteral("B%1").arg(++bareBill, 6, 10, QLatin1Char('0'));
        db::Transaction tx(c);
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'A' FOR UPDATE"));
        else
            c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = 'A'"));
        // The day's batches with what they have left, and the depot's stock
        // at the end of the bill's day and of each later moment.
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A' AND GoodsNO = 1"
                              " AND Create_Date < %1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.Create_Date < %1 ORDER BY a.Create_Date, a.GIN_ID")
                   .arg(dayEnd));
        c.rows(QStringLiteral("SELECT CASE WHEN Create_Date < %1 THEN NULL ELSE Create_Date END AS Later, SUM(Sign * Qty) AS Qty"
                              " FROM V_GoodsStockMXb WHERE DepotNO = 'A' AND GoodsNO = 1 GROUP BY 1 ORDER BY 1")
                   .arg(dayEnd));
        // The batches after the day the charges move on to, with what they
        // have left.
        const QString targets = chain ? QStringLiteral("%1, %2").arg(b2).arg(b3) : QString::number(b2);
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.GIN_ID IN (%1)")
                   .arg(targets));
        moveOn(QDate(2024, 3, 5), b1, b2);
        if (chain)
            moveOn(QDate(2024, 3, 20), b2, b3);
        QSqlQuery m(c.database());
        m.prepare(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date) VALUES (?, ?, 4, 'A', 0, ?, ?)"));
        m.addBindValue(listNO);
        m.addBindValue(listNO);
        m.addBindValue(QStringLiteral("张三"));
        m.addBindValue(c.bindValue(QDateTime(kBillDay, QTime(9, 0))));
        exec(m);
        QSqlQuery i(c.database());
        i.prepare(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, StockQty, DetailNO2)"
                                 " VALUES (?, 1, 'M001', '牛皮', 'M', ?, 2, ?, 1)"));
        i.addBindValue(listNO);
        i.addBindValue(kTaken);
        i.addBindValue(kTaken);
        exec(i);
        QSqlQuery d(c.database());
        d.prepare(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (?, 1, ?, ?)"));
        d.addBindValue(listNO);
        d.addBindValue(b1);
        d.addBindValue(kTaken);
        exec(d);
        tx.commit();
    };

    std::vector<double> ratios, bareTimes, saveTimes;
    for (int run = 0; run < 5; ++run) {
        IssueForm form(l.dm());
        form.FormCreate();
        form.FormShow();
        form.FormActivate();
        form.bbAddListClick();
        db::Dataset& master = form.AdoMaster;
        master.setValue(QStringLiteral("BillNO"), QStringLiteral("CKB%1").arg(run));
        master.setValue(QStringLiteral("Create_Date"), QDateTime(kBillDay, QTime(9, 0)));
        master.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        master.setValue(QStringLiteral("BillType"), 4);
        const QString listNO = master.asString(QStringLiteral("ListNO"));
        db::Dataset& lines = form.AdoItem;
        lines.append();
        lines.setValue(QStringLiteral("ListNO"), listNO);
        lines.setValue(QStringLiteral("GoodsNO"), 1);
        lines.setValue(QStringLiteral("Qty"), kTaken);
        lines.setValue(QStringLiteral("Price"), 2.0);
        lines.setValue(QStringLiteral("StockQty"), kTaken);
        lines.post();
        double tb = 0, ts = 0;
        bench::medianRatio(1, bareSave, [&] { form.bbSaveClick(); }, &tb, &ts);
        // The bill saved, charged to R1 alone, and the later charges moved
        // on exactly those of the two saves so far: on R2 (one step), or on
        // R3 with R2 as full as before (chain).
        const auto on = [&](qint64 gin) {
            return c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE GIN_ID = :g"), { { QStringLiteral("g"), gin } }).toDouble();
        };
        const double onR1 = c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                     { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), b1 } })
                                .toDouble();
        const double movedOn = chain ? on(b3) : on(b2);
        if (form.editing() || onR1 != kTaken || movedOn != 2 * kTaken * (run + 1) || (chain && on(b2) != first))
            throw db::DbError(QStringLiteral("the bill dated back was not saved as expected (R1 %1, moved %2)").arg(onR1).arg(movedOn));
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("back_dated_%1_save_%2").arg(chain ? QStringLiteral("chain") : QStringLiteral("issue")).arg(later), 2.0,
                         ratios, bareTimes, saveTimes);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        for (const bool chain : { false, true })
            for (const int later : { 1000, 10000, 50000 })
                measure(later, chain);
    });
}
