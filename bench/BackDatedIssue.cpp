// Saving an issue dated back, with the stock test on, over a depot whose
// batches of that day are held by the spread charges of 10,000 later issue
// lines of the same material: the save takes the day's batch and moves the
// latest of those charges on to a batch of their own days. Against the bare
// statements of the same result in one transaction: the depot's lock, the
// day's batch remainders, the depot's stock, the later charges taken (the
// latest first), one statement per charge moved, and the bill's master, line
// and charge.
//
// Data: depot A, M001; R1 of 03-01 (10,000) and R2 of 03-05 (10,000); 100
// issues of 100 lines of 1 each, dated 03-10 to 03-19, every line spread to
// R1, which has nothing left. Each measured bill (dated 03-02) takes 10.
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

constexpr int kLaterBills = 100;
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

void measure()
{
    stocktest::Ledger l(false);
    const bench::MeasuredModule measured(l.dm());
    db::Connection& c = l.conn();
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10000 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 10000 } });
    const qint64 b1 = c.scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = 'RKR1'")).toLongLong();
    const qint64 b2 = c.scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = 'RKR2'")).toLongLong();
    {
        db::Transaction tx(c);
        QString days = QStringLiteral("CASE i % 10");
        for (int d = 0; d < 10; ++d)
            days += QStringLiteral(" WHEN %1 THEN %2").arg(d).arg(literal(c, QDate(2024, 3, 10 + d)));
        days += QStringLiteral(" END");
        c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date) ")
               + bench::numbers(kLaterBills)
               + QStringLiteral("SELECT 'L' || CAST(i AS varchar(12)), 'CKL' || CAST(i AS varchar(12)), 4, 'A', 0, '张三', %1 FROM n").arg(days));
        c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, DetailNO2) ")
               + bench::numbers(kLaterBills * kLinesPerBill)
               + QStringLiteral("SELECT 'L' || CAST((i - 1) / %1 + 1 AS varchar(12)), 1, 'M001', '牛皮', 'M', 1, 2, (i - 1) % %1 + 1 FROM n")
                     .arg(kLinesPerBill));
        c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) SELECT ListNO, DetailNO2, %1, Qty FROM GoodsOut_Item"
                              " WHERE ListNO LIKE 'L%'")
                   .arg(b1));
        tx.commit();
    }
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    l.dm().sys.isCheckGStockQty = true;

    int bareBill = 0;
    const QString dayEnd = c.dialect().dayStartLiteral(kBillDay.addDays(1));
    auto bareSave = [&] {
        const QString listNO = QStringLiteral("B%1").arg(++bareBill, 6, 10, QLatin1Char('0'));
        db::Transaction tx(c);
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'A' FOR UPDATE"));
        else
            c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = 'A'"));
        // The day's batches with what they have left, and the depot's stock.
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A' AND GoodsNO = 1"
                              " AND Create_Date < %1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.Create_Date < %1 ORDER BY a.Create_Date, a.GIN_ID")
                   .arg(dayEnd));
        c.scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMXb WHERE DepotNO = 'A' AND GoodsNO = 1"));
        // The later charges it takes, the latest first, each moved on to R2.
        const auto taken = c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2 FROM GoodsOutAll_Detail c INNER JOIN GoodsOut_Item a"
                                                 " ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2 INNER JOIN GoodsOut_Master m ON m.ListNO = a.ListNO"
                                                 " WHERE c.GIN_ID = %1 AND m.DepotNO = 'A' AND COALESCE(a.GIN_ID, 0) = 0 AND m.Create_Date >= %2"
                                                 " ORDER BY m.Create_Date DESC, c.ListNO DESC, c.DetailNO2 DESC")
                                      .arg(b1)
                                      .arg(dayEnd)
                                  + c.dialect().limit(int(kTaken)));
        QSqlQuery move(c.database());
        move.prepare(QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ? WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?"));
        for (const QVariantMap& r : taken) {
            move.addBindValue(b2);
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("ListNO")));
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("DetailNO2")));
            move.addBindValue(b1);
            exec(move);
        }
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
        // The bill saved, charged to R1 alone, and the later charges on R2
        // exactly those moved by the two saves so far.
        const double onR1 = c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                     { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), b1 } })
                                .toDouble();
        const double movedOn = c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE GIN_ID = :g"), { { QStringLiteral("g"), b2 } })
                                   .toDouble();
        if (form.editing() || onR1 != kTaken || movedOn != 2 * kTaken * (run + 1))
            throw db::DbError(QStringLiteral("the bill dated back was not saved as expected (R1 %1, moved %2)").arg(onR1).arg(movedOn));
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("back_dated_issue_save"), 2.0, ratios, bareTimes, saveTimes);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] { measure(); });
}
