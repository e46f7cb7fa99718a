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
// Data: depot A, M001; bills of 100 lines of 1 each (fewer where a group of
// lines is smaller).
// - one step: R1 of 03-01 and R2 of 03-05 (n each); the later lines dated
//   03-10 to 03-19, every one spread to R1, which has nothing left. Each
//   measured bill (dated 03-02, 10) moves 10 of them on to R2.
// - chain: R1 of 03-01 and R2 of 03-05 (n / 2 each), R3 of 03-20 (n); half
//   the later lines dated 03-06 to 03-09 on R1, the other half dated 03-20 to
//   03-29 on R2. Each measured bill (03-02, 10) moves 10 of the first half on
//   to R2 (the only later batch their days reach), and so 10 of the second
//   half on from R2 to R3.
// - sized: R1 of 03-01 holds n of size 39, R2 of 03-02 n of size 38; the
//   later lines, by quantity, dated 03-10 to 03-19, all on R1. Each measured
//   bill (03-05, 39:10) needs R1's 39, which R1's quantity holds back: the
//   day's batches arranged otherwise, 10 of the later charges move over to
//   R2 (dated before the bill: no batch after its day takes part).
// - chain of 20: R1 to R21 received every other day from 01-01 (R1 to R20
//   n / 20 each, R21 n); the k-th twentieth of the later lines dated on the
//   day of R(k+1) and the day after, on Rk, so each may take Rk and R(k+1)
//   but not R(k+2). Each measured bill (01-02, 5) takes R1: 5 of the first
//   twentieth move on to R2, 5 of the second on to R3, and so on, 20 moves
//   down to R21.
// - a count's loss among them: as one step, R1 holding 100 more, and a
//   stock-taking of 03-12 (audited at the window before the runs, every
//   later bill dated by then audited) counted 100 short: its loss takes
//   R1's 100 and stays there. Each measured bill (03-02, 10) moves 10 of the
//   spread charges on to R2, the loss's never.
//
// And the stock-taking's audit against the bare statements of the same
// result (count_audit): R1 of 03-01 and R2 of 03-12 (n each), the later
// lines dated 03-13 to 03-22, every one spread to R1. Each measured sheet
// (one of 03-03, 03-05, ..., the bare statements' own sheet the day before)
// counts 10 short of the book: its loss takes R1's 10, so 10 of the later
// charges move on to R2. The bare statements: the depot's lock, the sheet's
// row and lines, the book of its material at its day, the remainders of the
// day's batches and of R2, the later charges taken, one statement per
// charge moved, the loss's charge, the line's figures, its book rows and
// the sheet's state.
//
// And the receipt that takes up a line waiting for its batches, the stock
// test off (take_up): see measureTakeUp.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsIN.h"
#include "materials/OutgoingBill.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

constexpr int kLinesPerBill = 100;
constexpr int kChainSteps = 20;
// The loss of the count among the later lines, and its day.
constexpr double kLoss = 100;
const QDate kCountDay(2024, 3, 12);

enum class Shape { OneStep, Chain, Sized, Chain20, Loss };

const char* nameOf(Shape shape)
{
    switch (shape) {
    case Shape::OneStep:
        return "issue";
    case Shape::Chain:
        return "chain";
    case Shape::Sized:
        return "sized";
    case Shape::Chain20:
        return "chain20";
    case Shape::Loss:
        return "loss";
    }
    return "";
}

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

// Bills (first numbered from) of perBill lines each, lines in all, dated
// firstDay and the days after it (days of them, bill by bill), every line
// charged 1 to batch gin. The number of bills made.
int laterLines(db::Connection& c, int from, int lines, const QDate& firstDay, int days, qint64 gin, int perBill = kLinesPerBill)
{
    const int bills = lines / perBill;
    QString when = QStringLiteral("CASE i % %1").arg(days);
    for (int d = 0; d < days; ++d)
        when += QStringLiteral(" WHEN %1 THEN %2").arg(d).arg(literal(c, firstDay.addDays(d)));
    when += QStringLiteral(" END");
    const QString list = QStringLiteral("'L' || CAST(i + %1 AS varchar(12))").arg(from);
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date) ") + bench::numbers(bills)
           + QStringLiteral("SELECT %1, 'CK' || %1, 4, 'A', 0, '张三', %2 FROM n").arg(list, when));
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, DetailNO2) ") + bench::numbers(lines)
           + QStringLiteral("SELECT 'L' || CAST((i - 1) / %1 + 1 + %2 AS varchar(12)), 1, 'M001', '牛皮', 'M', 1, 2, (i - 1) % %1 + 1 FROM n")
                 .arg(perBill)
                 .arg(from));
    c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) SELECT i.ListNO, i.DetailNO2, %1, i.Qty"
                          " FROM GoodsOut_Item i INNER JOIN GoodsOut_Master m ON m.ListNO = i.ListNO"
                          " WHERE i.ListNO LIKE 'L%' AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail d WHERE d.ListNO = i.ListNO)")
               .arg(gin));
    return bills;
}

// The prompter of the stock-taking's runs: 审核 agreed to, anything else
// asked or told ends the run (the measured path went wrong).
class AuditAgreed : public bench::NoQuestions {
public:
    int message(const QString& text, const QString& caption, core::Icon icon, int buttons, int defaultButton) override
    {
        if (text.contains(QStringLiteral("真的要审核")))
            return core::Ok;
        return bench::NoQuestions::message(text, caption, icon, buttons, defaultButton);
    }
};

// The stock-taking window on a sheet of depot A, its first line M001.
void openSheet(materials::TfrmGoodsCheck& form, const QString& listNO)
{
    form.open();
    if (!form.AdoMaster.locate(QStringLiteral("ListNO"), listNO))
        throw db::DbError(QStringLiteral("sheet %1 not found").arg(listNO));
}

// A sheet of depot A on day, M001 counted short of its audited book there,
// audited at the window; its ListNO.
QString auditedCount(stocktest::Ledger& l, const QDate& day, double shortOf)
{
    db::Connection& c = l.conn();
    const double book = c.scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = 'A' AND GoodsNO = 1"
                                                " AND Create_Date < %1")
                                     .arg(c.dialect().dayStartLiteral(day.addDays(1))))
                            .toDouble();
    const QString listNO = QStringLiteral("PL");
    l.stockTaking(listNO, QStringLiteral("A"), day, { { 1, book - shortOf, {}, book, {}, 2.0, 2.0 * book } }, 0);
    AuditAgreed agreed;
    core::Prompter* was = l.dm().prompter;
    l.dm().prompter = &agreed;
    {
        materials::TfrmGoodsCheck form(l.dm());
        openSheet(form, listNO);
        form.bbCheckupClick();
    }
    l.dm().prompter = was;
    if (c.scalar(QStringLiteral("SELECT State FROM GoodsCheck_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toInt() != 1)
        throw db::DbError(QStringLiteral("the count of %1 was not audited").arg(day.toString(Qt::ISODate)));
    return listNO;
}

qint64 batchOf(db::Connection& c, const QString& billNO)
{
    return c.scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = :b"), { { QStringLiteral("b"), billNO } }).toLongLong();
}

void measure(int later, Shape shape)
{
    const bool sized = shape == Shape::Sized;
    stocktest::Ledger l(sized);
    const bench::MeasuredModule measured(l.dm());
    db::Connection& c = l.conn();
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    const bool chain = shape == Shape::Chain;
    // What each measured bill takes, on its day.
    const double taken = shape == Shape::Chain20 ? 5 : 10;
    const QDate billDay = shape == Shape::Sized ? QDate(2024, 3, 5) : shape == Shape::Chain20 ? QDate(2024, 1, 2) : QDate(2024, 3, 2);
    const stocktest::Sizes billSizes = sized ? stocktest::Sizes { { QStringLiteral("S39"), taken } } : stocktest::Sizes {};
    // The receipts' batches, oldest first, and each one's day.
    QList<qint64> batches;
    QList<QDate> received;
    const auto receive = [&](const QDate& day, double qty, const stocktest::Sizes& sizes = {}) {
        const QString listNO = QStringLiteral("R%1").arg(batches.size() + 1);
        l.receipt(listNO, 1, QStringLiteral("A"), day, { { 1, qty, sizes } });
        batches << batchOf(c, QStringLiteral("RK") + listNO);
        received << day;
    };
    const double first = chain ? later / 2 : later;
    const int group = later / kChainSteps;   // chain of 20: the later lines on each batch
    switch (shape) {
    case Shape::Loss:
        receive(QDate(2024, 3, 1), first + kLoss);
        receive(QDate(2024, 3, 5), first);
        break;
    case Shape::OneStep:
    case Shape::Chain:
        receive(QDate(2024, 3, 1), first);
        receive(QDate(2024, 3, 5), first);
        if (chain)
            receive(QDate(2024, 3, 20), later);
        break;
    case Shape::Sized:
        receive(QDate(2024, 3, 1), later, { { QStringLiteral("S39"), double(later) } });
        receive(QDate(2024, 3, 2), later, { { QStringLiteral("S38"), double(later) } });
        break;
    case Shape::Chain20:
        for (int k = 0; k <= kChainSteps; ++k)
            receive(QDate(2024, 1, 1).addDays(2 * k), k < kChainSteps ? group : later);
        break;
    }
    {
        db::Transaction tx(c);
        switch (shape) {
        case Shape::OneStep:
        case Shape::Loss:
            laterLines(c, 0, later, QDate(2024, 3, 10), 10, batches[0]);
            break;
        case Shape::Chain:
            laterLines(c, 0, later / 2, QDate(2024, 3, 6), 4, batches[0]);
            laterLines(c, later / 2 / kLinesPerBill, later / 2, QDate(2024, 3, 20), 10, batches[1]);
            break;
        case Shape::Sized:
            laterLines(c, 0, later, QDate(2024, 3, 10), 10, batches[0]);
            break;
        case Shape::Chain20: {
            int bills = 0;
            for (int k = 0; k < kChainSteps; ++k)
                bills += laterLines(c, bills, group, received[k + 1], 2, batches[k], std::min(group, kLinesPerBill));
            break;
        }
        }
        tx.commit();
    }
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    l.dm().sys.isCheckGStockQty = true;
    QString countListNO;
    if (shape == Shape::Loss) {
        // The later bills up to the count audited, as its audit asks; the
        // count's loss takes what R1 has left.
        c.exec(QStringLiteral("UPDATE GoodsOut_Master SET State = 1 WHERE Create_Date < %1").arg(c.dialect().dayStartLiteral(kCountDay.addDays(1))));
        countListNO = auditedCount(l, kCountDay, kLoss);
        if (c.dialect().isPostgres())
            c.exec(QStringLiteral("ANALYZE"));
    }
    const auto lossOnR1 = [&] {
        return c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                        { { QStringLiteral("l"), countListNO }, { QStringLiteral("g"), batches[0] } })
            .toDouble();
    };
    if (shape == Shape::Loss && lossOnR1() != kLoss)
        throw db::DbError(QStringLiteral("the count's loss is not on R1 (%1)").arg(lossOnR1()));

    int bareBill = 0;
    const QString dayEnd = c.dialect().dayStartLiteral(billDay.addDays(1));
    const QString sizeSums = sized ? QStringLiteral(", SUM(S38) AS S38, SUM(S39) AS S39") : QString();
    const QString sizesLeft = sized ? QStringLiteral(", a.S38 - COALESCE(u.S38, 0) AS S38, a.S39 - COALESCE(u.S39, 0) AS S39") : QString();
    const QString signedSizes = sized ? QStringLiteral(", SUM(Sign * S38) AS S38, SUM(Sign * S39) AS S39") : QString();
    // The later charges of bills dated from on, on batch from, the earliest
    // bill first, taken of them moved on to batch to.
    const auto moveOn = [&](const QDate& fromDay, qint64 from, qint64 to) {
        // The first bills of the depot by date (one holds 100 charges: two
        // hold more than the runs take), then their charges.
        const auto moved = c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2 FROM GoodsOutAll_Detail c"
                                                 " INNER JOIN GoodsOut_Item a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                                 " WHERE c.ListNO IN (SELECT ListNO FROM GoodsOut_Master WHERE DepotNO = 'A' AND Create_Date >= %1"
                                                 " ORDER BY Create_Date, ListNO%3)"
                                                 " AND a.GoodsNO + 0 = 1 AND COALESCE(a.GIN_ID, 0) = 0 AND c.GIN_ID = %2 ORDER BY c.ListNO, c.DetailNO2")
                                      .arg(c.dialect().dayStartLiteral(fromDay))
                                      .arg(from)
                                      .arg(c.dialect().limit(2))
                                  + c.dialect().limit(int(taken)));
        QSqlQuery move(c.database());
        move.prepare(QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ? WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?"));
        for (const QVariantMap& r : moved) {
            move.addBindValue(to);
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("ListNO")));
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("DetailNO2")));
            move.addBindValue(from);
            exec(move);
        }
    };
    // The batches after the bill's day (the sized shape: R2 of its day) the
    // charges move on to.
    QStringList targets;
    for (int k = 1; k < batches.size(); ++k)
        targets << QString::number(batches[k]);
    auto bareSave = [&] {
        const QString listNO = QStringLiteral("B%1").arg(++bareBill, 6, 10, QLatin1Char('0'));
        db::Transaction tx(c);
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'A' FOR UPDATE"));
        else
            c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = 'A'"));
        // The day's batches with what they have left, and the depot's stock
        // at the end of the bill's day and of each later moment.
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty%2 FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty%3"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A' AND GoodsNO = 1"
                              " AND Create_Date < %1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.Create_Date < %1 ORDER BY a.Create_Date, a.GIN_ID")
                   .arg(dayEnd, sizesLeft, sizeSums));
        c.rows(QStringLiteral("SELECT CASE WHEN Create_Date < %1 THEN NULL ELSE Create_Date END AS Later, SUM(Sign * Qty) AS Qty%2"
                              " FROM V_GoodsStockMXb WHERE DepotNO = 'A' AND GoodsNO = 1 GROUP BY 1 ORDER BY 1")
                   .arg(dayEnd, signedSizes));
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty%2 FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty%3"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.GIN_ID IN (%1)")
                   .arg(targets.join(QStringLiteral(", ")), sizesLeft, sizeSums));
        switch (shape) {
        case Shape::OneStep:
        case Shape::Loss:
            moveOn(QDate(2024, 3, 5), batches[0], batches[1]);
            break;
        case Shape::Chain:
            moveOn(QDate(2024, 3, 5), batches[0], batches[1]);
            moveOn(QDate(2024, 3, 20), batches[1], batches[2]);
            break;
        case Shape::Sized:
            moveOn(billDay.addDays(1), batches[0], batches[1]);
            break;
        case Shape::Chain20:
            for (int k = 0; k < kChainSteps; ++k)
                moveOn(received[k + 1], batches[k], batches[k + 1]);
            break;
        }
        QSqlQuery m(c.database());
        m.prepare(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date, IsUseSize)"
                                 " VALUES (?, ?, 4, 'A', 0, ?, ?, ?)"));
        m.addBindValue(listNO);
        m.addBindValue(listNO);
        m.addBindValue(QStringLiteral("张三"));
        m.addBindValue(c.bindValue(QDateTime(billDay, QTime(9, 0))));
        m.addBindValue(sized ? 1 : 0);
        exec(m);
        const QString sizeColumn = sized ? QStringLiteral(", S39") : QString(), sizeValue = sized ? QStringLiteral(", ?") : QString();
        QSqlQuery i(c.database());
        i.prepare(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, StockQty, DetailNO2%1)"
                                 " VALUES (?, 1, 'M001', '牛皮', 'M', ?, 2, ?, 1%2)")
                      .arg(sizeColumn, sizeValue));
        i.addBindValue(listNO);
        i.addBindValue(taken);
        i.addBindValue(taken);
        if (sized)
            i.addBindValue(taken);
        exec(i);
        QSqlQuery d(c.database());
        d.prepare(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1) VALUES (?, 1, ?, ?%2)").arg(sizeColumn, sizeValue));
        d.addBindValue(listNO);
        d.addBindValue(batches[0]);
        d.addBindValue(taken);
        if (sized)
            d.addBindValue(taken);
        exec(d);
        tx.commit();
    };

    const auto on = [&](qint64 gin, const QString& field = QStringLiteral("Qty")) {
        return c.scalar(QStringLiteral("SELECT SUM(%1) FROM GoodsOutAll_Detail WHERE GIN_ID = :g").arg(field), { { QStringLiteral("g"), gin } })
            .toDouble();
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
        master.setValue(QStringLiteral("Create_Date"), QDateTime(billDay, QTime(9, 0)));
        master.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        master.setValue(QStringLiteral("BillType"), 4);
        master.setValue(QStringLiteral("IsUseSize"), sized ? 1 : 0);
        const QString listNO = master.asString(QStringLiteral("ListNO"));
        db::Dataset& lines = form.AdoItem;
        lines.append();
        lines.setValue(QStringLiteral("ListNO"), listNO);
        lines.setValue(QStringLiteral("GoodsNO"), 1);
        for (auto it = billSizes.cbegin(); it != billSizes.cend(); ++it)
            lines.setValue(it.key(), it.value());
        lines.setValue(QStringLiteral("Qty"), taken);
        lines.setValue(QStringLiteral("Price"), 2.0);
        lines.setValue(QStringLiteral("StockQty"), taken);
        lines.post();
        double tb = 0, ts = 0;
        bench::medianRatio(1, bareSave, [&] { form.bbSaveClick(); }, &tb, &ts);
        // The bill saved, charged to R1 alone (by its size too), and the
        // later charges moved on exactly those of the two saves so far: on
        // R2 (one step), or on the last batch with the ones between as full
        // as before (chains); by sizes, R1 within what it holds and every
        // later line still charged in full.
        const double onR1 = c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                     { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), batches[0] } })
                                .toDouble();
        const double onR1Size = sized ? c.scalar(QStringLiteral("SELECT SUM(S39) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                                 { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), batches[0] } })
                                            .toDouble()
                                      : 0;
        bool expected = !form.editing() && onR1 == taken && (!sized || onR1Size == taken);
        QString moved;
        switch (shape) {
        case Shape::OneStep:
        case Shape::Chain:
        case Shape::Loss:
            moved = QString::number(on(batches.back()));
            expected = expected && on(batches.back()) == 2 * taken * (run + 1) && (!chain || on(batches[1]) == first);
            // The count's loss stays where it was placed.
            if (shape == Shape::Loss) {
                moved += QStringLiteral(" (the loss %1 on R1)").arg(lossOnR1());
                expected = expected && lossOnR1() == kLoss;
            }
            break;
        case Shape::Sized: {
            const double laterCharged =
                c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO LIKE 'L%'")).toDouble();
            moved = QStringLiteral("%1 (R1 %2 of 39 %3)").arg(on(batches[1])).arg(on(batches[0])).arg(on(batches[0], QStringLiteral("S39")));
            expected = expected && on(batches[0]) <= later && on(batches[0], QStringLiteral("S39")) <= later && on(batches[1]) <= later
                       && laterCharged == later;
            break;
        }
        case Shape::Chain20: {
            int full = 0;
            for (int k = 1; k < kChainSteps; ++k)
                full += on(batches[k]) == group ? 1 : 0;
            moved = QStringLiteral("%1 (%2 batches between as full as before)").arg(on(batches.back())).arg(full);
            expected = expected && on(batches.back()) == 2 * taken * (run + 1) && full == kChainSteps - 1;
            break;
        }
        }
        if (!expected)
            throw db::DbError(QStringLiteral("the bill dated back was not saved as expected (R1 %1, moved %2)").arg(onR1).arg(moved));
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("back_dated_%1_save_%2").arg(QLatin1String(nameOf(shape))).arg(later), 2.0, ratios, bareTimes, saveTimes);
}

// The stock-taking's audit of a count dated back among bills whose spread
// charges hold the day's batch (see the head of the file).
void measureAudit(int later)
{
    stocktest::Ledger l;
    const bench::MeasuredModule measured(l.dm());
    db::Connection& c = l.conn();
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    const QDate secondDay(2024, 3, 12);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, double(later), {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), secondDay, { { 1, double(later), {}, 2.5 } });
    const qint64 r1 = batchOf(c, QStringLiteral("RKR1")), r2 = batchOf(c, QStringLiteral("RKR2"));
    {
        db::Transaction tx(c);
        laterLines(c, 0, later, secondDay.addDays(1), 10, r1);
        tx.commit();
    }
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    l.dm().sys.isCheckGStockQty = true;
    constexpr double kShort = 10;
    const auto on = [&](qint64 gin) {
        return c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE GIN_ID = :g"), { { QStringLiteral("g"), gin } }).toDouble();
    };
    // The loss of every sheet so far: 10 each, the bare statements' too.
    int sheets = 0;
    const auto newSheet = [&](const QString& listNO, const QDate& day) {
        const double book = later - kShort * sheets++;
        l.stockTaking(listNO, QStringLiteral("A"), day, { { 1, book - kShort, {}, book, {}, 2.0, 2.0 * book } }, 0);
        return c.scalar(QStringLiteral("SELECT ID FROM GoodsCheck_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toLongLong();
    };
    std::vector<double> ratios, bareTimes, auditTimes;
    for (int run = 0; run < 5; ++run) {
        const QDate bareDay = QDate(2024, 3, 2 + 2 * run), day = bareDay.addDays(1);
        const QString bareListNO = QStringLiteral("BP%1").arg(run), listNO = QStringLiteral("P%1").arg(run);
        const qint64 bareLine = newSheet(bareListNO, bareDay);
        const double bareBook = later - kShort * (sheets - 1);
        newSheet(listNO, day);
        const QString dayEnd = c.dialect().dayStartLiteral(bareDay.addDays(1));
        auto bare = [&] {
            db::Transaction tx(c);
            if (c.dialect().isPostgres()) {
                c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'A' FOR UPDATE"));
                c.query(QStringLiteral("SELECT State FROM GoodsCheck_Master WHERE ListNO = :l FOR UPDATE"), { { QStringLiteral("l"), bareListNO } });
            } else {
                c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = 'A'"));
                c.exec(QStringLiteral("UPDATE GoodsCheck_Master SET ListNO = ListNO WHERE ListNO = :l"), { { QStringLiteral("l"), bareListNO } });
            }
            c.rows(QStringLiteral("SELECT * FROM GoodsCheck_Item WHERE ListNO = :l"), { { QStringLiteral("l"), bareListNO } });
            // The book of its material at its day, what the day's batches and
            // the batch the charges move on to have left (the running stock
            // from its day on is no part of placing a loss: the walk keeps
            // every later bill on batches of its day).
            c.rows(QStringLiteral("SELECT GoodsNO, SUM(Sign * Qty) AS Qty, SUM(Sign * Qty * Price) AS Money FROM V_GoodsStockMX"
                                  " WHERE State = 1 AND DepotNO = 'A' AND Create_Date < %1 AND ListNO <> :l AND GoodsNO IN (1) GROUP BY GoodsNO")
                       .arg(dayEnd),
                   { { QStringLiteral("l"), bareListNO } });
            c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                                  " FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A' AND GoodsNO = 1"
                                  " AND Create_Date < %1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                                  " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.Create_Date < %1 ORDER BY a.Create_Date, a.GIN_ID")
                       .arg(dayEnd));
            c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                                  " FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                                  " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.GIN_ID IN (%1)")
                       .arg(r2));
            // The later charges taken, moved on one statement each.
            const auto moved = c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2 FROM GoodsOutAll_Detail c"
                                                     " INNER JOIN GoodsOut_Item a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                                     " WHERE c.ListNO IN (SELECT ListNO FROM GoodsOut_Master WHERE DepotNO = 'A' AND Create_Date >= %1"
                                                     " ORDER BY Create_Date, ListNO%3)"
                                                     " AND a.GoodsNO + 0 = 1 AND COALESCE(a.GIN_ID, 0) = 0 AND c.GIN_ID = %2 ORDER BY c.ListNO, c.DetailNO2")
                                          .arg(c.dialect().dayStartLiteral(secondDay))
                                          .arg(r1)
                                          .arg(c.dialect().limit(2))
                                      + c.dialect().limit(int(kShort)));
            QSqlQuery move(c.database());
            move.prepare(QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ? WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?"));
            for (const QVariantMap& r : moved) {
                move.addBindValue(r2);
                move.addBindValue(materials::ColumnValue(r, QStringLiteral("ListNO")));
                move.addBindValue(materials::ColumnValue(r, QStringLiteral("DetailNO2")));
                move.addBindValue(r1);
                exec(move);
            }
            // The loss's charge, the line's figures, its book rows, the state.
            const db::Params sheet { { QStringLiteral("l"), bareListNO } };
            c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, :n, :g, :q)"),
                   { { QStringLiteral("l"), bareListNO }, { QStringLiteral("n"), bareLine }, { QStringLiteral("g"), r1 },
                     { QStringLiteral("q"), kShort } });
            c.exec(QStringLiteral("UPDATE GoodsCheck_Item SET DetailNO = 1, OriginalQty = :b, OriginalPrice = 2, OriginalMoney = :m,"
                                  " PLQty = :d, PLPrice = 2, PLAmount = :a WHERE ID = :i"),
                   { { QStringLiteral("b"), bareBook }, { QStringLiteral("m"), 2 * bareBook }, { QStringLiteral("d"), -kShort },
                     { QStringLiteral("a"), -2 * kShort }, { QStringLiteral("i"), bareLine } });
            c.exec(QStringLiteral("DELETE FROM GoodsCheck_Detail WHERE ListNO = :l"), sheet);
            c.exec(QStringLiteral("INSERT INTO GoodsCheck_Detail (ListNO, DetailNO, GoodsNO, Qty) VALUES (:l, 1, 1, :b)"),
                   { { QStringLiteral("l"), bareListNO }, { QStringLiteral("b"), bareBook } });
            c.exec(QStringLiteral("DELETE FROM GoodsCheck_Book WHERE ListNO = :l AND GoodsNO = 1"), sheet);
            c.exec(QStringLiteral("INSERT INTO GoodsCheck_Book (ListNO, GoodsNO, Qty) VALUES (:l, 1, :b)"),
                   { { QStringLiteral("l"), bareListNO }, { QStringLiteral("b"), bareBook } });
            c.exec(QStringLiteral("UPDATE GoodsCheck_Master SET Checker = '张三', State = 1, Check_Date = :n WHERE ListNO = :l"),
                   { { QStringLiteral("l"), bareListNO }, { QStringLiteral("n"), c.bindValue(QDateTime(QDate(2024, 3, 20), QTime(10, 0))) } });
            tx.commit();
        };
        materials::TfrmGoodsCheck form(l.dm());
        openSheet(form, listNO);
        AuditAgreed agreed;
        l.dm().prompter = &agreed;
        double tb = 0, ts = 0;
        bench::medianRatio(1, bare, [&] { form.bbCheckupClick(); }, &tb, &ts);
        // Both sheets audited, each loss on R1, and the later charges moved
        // on to R2 exactly by the losses so far.
        const double loss = c.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                     { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), r1 } })
                                .toDouble();
        const int audited = c.scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Master WHERE State = 1 AND ListNO IN (:a, :b)"),
                                     { { QStringLiteral("a"), listNO }, { QStringLiteral("b"), bareListNO } })
                                .toInt();
        if (audited != 2 || loss != kShort || on(r2) != kShort * sheets || on(r1) != later)
            throw db::DbError(QStringLiteral("the count was not audited as expected (audited %1, its loss on R1 %2, R2 charged %3, R1 %4)")
                                  .arg(audited)
                                  .arg(loss)
                                  .arg(on(r2))
                                  .arg(on(r1)));
        bareTimes.push_back(tb);
        auditTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("back_dated_count_audit_%1").arg(later), 2.0, ratios, bareTimes, auditTimes);
}

// The receipt that takes up a line waiting for its batches, with the stock
// test off (take_up): R1 of 03-01 (n) is all the later lines', dated 03-10
// to 03-19; an issue of 03-02 × 10 was saved with nothing left for it and
// waits. Each measured 物料入库 of 03-05 × 10, saved at its window, gives it
// R1's 10, 10 of the later charges moving on to the new batch. The bare
// statements: the depot's lock, the receipt's master and line, the waiting
// lines of the depot's material in the three outgoing tables, the
// remainders of the waiting line's day and of the new batch, the depot's
// stock by day from its day, the later charges taken and moved one
// statement each, the line's charge and its number.
void measureTakeUp(int later)
{
    stocktest::Ledger l;
    const bench::MeasuredModule measured(l.dm());
    db::Connection& c = l.conn();
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    testsupport::grantModuleRights(c, l.dm().CurrentUserId, 1001, QStringLiteral("11111111111"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, double(later) } });
    const qint64 r1 = batchOf(c, QStringLiteral("RKR1"));
    {
        db::Transaction tx(c);
        laterLines(c, 0, later, QDate(2024, 3, 10), 10, r1);
        tx.commit();
    }
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    l.dm().sys.isCheckGStockQty = false;
    constexpr double kWaiting = 10;
    const QDate lineDay(2024, 3, 2), receiptDay(2024, 3, 5);
    // An issue line of lineDay saved without a charge, as the save leaves one.
    const auto waitingLine = [&](const QString& listNO) {
        c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date) VALUES (:l, :l, 4, 'A', 0, '张三', :d)"),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), c.bindValue(QDateTime(lineDay, QTime(9, 0))) } });
        c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, StockQty) VALUES (:l, 1, 'M001', '牛皮', 'M', :q, 2, 0)"),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), kWaiting } });
    };
    const QString lineDayEnd = c.dialect().dayStartLiteral(lineDay.addDays(1));
    int bareBill = 0;
    auto bare = [&] {
        const QString listNO = QStringLiteral("BR%1").arg(++bareBill);
        const QString waiting = QStringLiteral("BW%1").arg(bareBill);
        db::Transaction tx(c);
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'A' FOR UPDATE"));
        else
            c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = 'A'"));
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, Creator, Create_Date, ProviderName, PayType)"
                              " VALUES (:l, :l, 1, 'A', 0, '张三', :d, '供应商甲', '现金')"),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), c.bindValue(QDateTime(receiptDay, QTime(9, 0))) } });
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) VALUES (:l, 1, 'M001', '牛皮', 'M', :q, 2)"),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), kWaiting } });
        const qint64 gin = batchOf(c, listNO);
        // The waiting lines of the depot's material.
        for (const auto& [item, master, depot] : { std::tuple { "GoodsOut_Item", "GoodsOut_Master", "DepotNO" },
                                                   std::tuple { "GoodsMove_Item", "GoodsMove_Master", "FromDepotNO" },
                                                   std::tuple { "GoodsOutTW_Item", "GoodsOutTW_Master", "DepotNO" } })
            c.rows(QStringLiteral("SELECT a.ID, a.ListNO FROM %1 a WHERE a.GoodsNO IN (1) AND a.Qty > 0 AND (a.GIN_ID IS NULL OR a.GIN_ID = 0)"
                                  " AND (a.WhereSQL IS NULL OR a.WhereSQL = '')"
                                  " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)"
                                  " AND a.ListNO IN (SELECT m.ListNO FROM %2 m WHERE m.%3 = 'A')")
                       .arg(QLatin1String(item), QLatin1String(master), QLatin1String(depot)));
        c.rows(QStringLiteral("SELECT ListNO, Create_Date FROM GoodsOut_Master WHERE ListNO = :l"), { { QStringLiteral("l"), waiting } });
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A' AND GoodsNO = 1"
                              " AND Create_Date < %1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.Create_Date < %1 ORDER BY a.Create_Date, a.GIN_ID")
                   .arg(lineDayEnd));
        c.rows(QStringLiteral("SELECT CASE WHEN Create_Date < %1 THEN NULL ELSE Create_Date END AS Later, SUM(Sign * Qty) AS Qty"
                              " FROM V_GoodsStockMXb WHERE DepotNO = 'A' AND GoodsNO = 1 GROUP BY 1 ORDER BY 1")
                   .arg(lineDayEnd));
        c.rows(QStringLiteral("SELECT a.GIN_ID, a.Qty - COALESCE(u.Qty, 0) AS Qty FROM V_GoodsInAll a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty"
                              " FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID) u ON u.GIN_ID = a.GIN_ID"
                              " WHERE a.DepotNO = 'A' AND a.GoodsNO = 1 AND a.GIN_ID IN (%1)")
                   .arg(gin));
        const auto moved = c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2 FROM GoodsOutAll_Detail c"
                                                 " INNER JOIN GoodsOut_Item a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                                 " WHERE c.ListNO IN (SELECT ListNO FROM GoodsOut_Master WHERE DepotNO = 'A' AND Create_Date >= %1"
                                                 " ORDER BY Create_Date, ListNO%3)"
                                                 " AND a.GoodsNO + 0 = 1 AND COALESCE(a.GIN_ID, 0) = 0 AND c.GIN_ID = %2 ORDER BY c.ListNO, c.DetailNO2")
                                      .arg(c.dialect().dayStartLiteral(receiptDay))
                                      .arg(r1)
                                      .arg(c.dialect().limit(2))
                                  + c.dialect().limit(int(kWaiting)));
        QSqlQuery move(c.database());
        move.prepare(QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ? WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?"));
        for (const QVariantMap& r : moved) {
            move.addBindValue(gin);
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("ListNO")));
            move.addBindValue(materials::ColumnValue(r, QStringLiteral("DetailNO2")));
            move.addBindValue(r1);
            exec(move);
        }
        c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, 1, :g, :q)"),
               { { QStringLiteral("l"), waiting }, { QStringLiteral("g"), r1 }, { QStringLiteral("q"), kWaiting } });
        c.exec(QStringLiteral("UPDATE GoodsOut_Item SET DetailNO2 = 1 WHERE ListNO = :l"), { { QStringLiteral("l"), waiting } });
        tx.commit();
    };
    const auto on = [&](qint64 gin, const QString& listNO = {}) {
        return c.scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM GoodsOutAll_Detail WHERE GIN_ID = :g") + (listNO.isEmpty() ? QString() : QStringLiteral(" AND ListNO = :l")),
                        { { QStringLiteral("g"), gin }, { QStringLiteral("l"), listNO } })
            .toDouble();
    };
    std::vector<double> ratios, bareTimes, saveTimes;
    for (int run = 0; run < 5; ++run) {
        const QString waiting = QStringLiteral("W%1").arg(run);
        waitingLine(QStringLiteral("BW%1").arg(run + 1));
        waitingLine(waiting);
        materials::TfrmGoodsIN form(l.dm());
        form.open();
        form.bbAddListClick();
        db::Dataset& master = form.AdoMaster;
        master.setValue(QStringLiteral("BillNO"), QStringLiteral("RKB%1").arg(run));
        master.setValue(QStringLiteral("Create_Date"), QDateTime(receiptDay, QTime(9, 0)));
        master.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        master.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
        master.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        const QString listNO = master.asString(QStringLiteral("ListNO"));
        db::Dataset& lines = form.AdoItem;
        lines.append();
        lines.setValue(QStringLiteral("ListNO"), listNO);
        lines.setValue(QStringLiteral("GoodsNO"), 1);
        lines.setValue(QStringLiteral("Qty"), kWaiting);
        lines.setValue(QStringLiteral("Price"), 2.0);
        lines.post();
        double tb = 0, ts = 0;
        bench::medianRatio(1, bare, [&] { form.bbSaveClick(); }, &tb, &ts);
        // The receipt saved, the waiting line on R1, and 10 later charges
        // moved on to the new batch.
        const qint64 gin = c.scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = :b"), { { QStringLiteral("b"), QStringLiteral("RKB%1").arg(run) } })
                               .toLongLong();
        if (form.editing() || gin == 0 || on(r1, waiting) != kWaiting || on(gin) != kWaiting)
            throw db::DbError(QStringLiteral("the receipt did not take up the waiting line as expected (saved %1, the line on R1 %2, the new batch charged %3)")
                                  .arg(form.editing() ? QStringLiteral("no") : QStringLiteral("yes"))
                                  .arg(on(r1, waiting))
                                  .arg(on(gin)));
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("back_dated_take_up_%1").arg(later), 2.0, ratios, bareTimes, saveTimes);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        // Each shape and size on its own: one that fails is told and the
        // others still run.
        QStringList failed;
        // BENCH_ONLY=<case> (issue, chain, sized, chain20, loss, count_audit,
        // take_up): that case alone; BENCH_LATER=1000: that size alone.
        const QString only = qEnvironmentVariable("BENCH_ONLY");
        const auto wanted = [&](const QString& name) { return only.isEmpty() || only == name; };
        QList<int> sizes { 1000, 10000, 50000 };
        if (!qEnvironmentVariableIsEmpty("BENCH_LATER"))
            sizes = { qEnvironmentVariableIntValue("BENCH_LATER") };
        for (const Shape shape : { Shape::OneStep, Shape::Chain, Shape::Sized, Shape::Chain20, Shape::Loss })
            for (const int later : sizes) {
                if (!wanted(QLatin1String(nameOf(shape))))
                    continue;
                try {
                    measure(later, shape);
                } catch (const std::exception& e) {
                    const QString name = QStringLiteral("back_dated_%1_save_%2").arg(QLatin1String(nameOf(shape))).arg(later);
                    std::printf("%s/%s: failed: %s\n", qPrintable(name), qPrintable(bench::backend()), e.what());
                    failed << name;
                }
            }
        for (const int later : sizes) {
            if (!wanted(QStringLiteral("count_audit")))
                continue;
            try {
                measureAudit(later);
            } catch (const std::exception& e) {
                const QString name = QStringLiteral("back_dated_count_audit_%1").arg(later);
                std::printf("%s/%s: failed: %s\n", qPrintable(name), qPrintable(bench::backend()), e.what());
                failed << name;
            }
        }
        for (const int later : sizes) {
            if (!wanted(QStringLiteral("take_up")))
                continue;
            try {
                measureTakeUp(later);
            } catch (const std::exception& e) {
                const QString name = QStringLiteral("back_dated_take_up_%1").arg(later);
                std::printf("%s/%s: failed: %s\n", qPrintable(name), qPrintable(bench::backend()), e.what());
                failed << name;
            }
        }
        if (!failed.isEmpty())
            throw db::DbError(QStringLiteral("failed: ") + failed.join(QStringLiteral(", ")));
    });
}
