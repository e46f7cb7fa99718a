// Spreading the summary lines of a delivery note over the open order lines
// at save, at a factory's scale and at a tenth of it, against one set-based
// statement giving the same shares; then saving a 5,000-line delivery note
// through its window against bare INSERTs of the rows it writes; and saving
// a note (sizes ticked) that takes every open order line of one customer as
// totals lines, in a book of ten times as many other order lines.
//
// Data (n open order lines): as many older order lines, delivered ten times
// over by earlier notes (the history every open-quantity sum reads), a
// quarter of the open lines with one pair cancelled, and one summary line per
// four open lines asking for about 70 % of what the four have open per size.
#include "BenchCommon.h"

#include "core/Allocation.h"

#include "core/DataModule.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "db/NumberList.h"
#include "fixtures/ModuleDb.h"
#include "sales/Delivery.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Each case builds its own database, seeds it through masterData and then orderData or totalsBook,
// and runs the program's code and bare SQL that should give the same result. The two are checked
// against each other by throwing on a mismatch, so a ratio is reported only for runs that passed.
// allocation and totalsSave compare the shares row by row, while deliverySave only counts the rows
// written. The order of sizes() ties it all together: inserts, select lists, vectors indexed by
// size and the compared figures use it by position. Order lines are told apart by ProductID ranges
// or order, so the seeding order matters too.
constexpr int kGroup = 4;          // open order lines per summary line
// Also the n that deliverySave hands to orderData, so there is exactly one open order line for
// each line of the note.
constexpr int kSaveLines = 5000;   // lines of the saved delivery note

const QStringList& sizes() { return bench::sizeColumns(); }

// Must run before orderData or totalsBook: they write customer 1, product A100, size type '01' and
// the names inserted here as plain literals, so a change here has to be repeated there.
void masterData(testsupport::ModuleDb& mdb)
{
    bench::useSizeColumns(mdb);
    db::Connection& c = mdb.conn();
    QString labels, values;
    for (const QString& s : sizes()) {
        labels += QLatin1Char(',') + s;
        // Drops the first four characters of the column name to get the label, so Size36 is
        // labelled 36. A column with a prefix of another length would get a wrong label.
        values += QStringLiteral(",'%1'").arg(s.mid(4));
    }
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign%1) VALUES ('01', '标准码', 1%2)").arg(labels, values));
    mdb.dm.DefaultSizeType = QStringLiteral("01");
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (1, '华南鞋业', 'HNXY', '华南', 0)"));
    // The counter runs on across the three system types instead of starting again for each, giving
    // the numbers 01, 02 and 03.
    int no = 1;
    for (const auto& [type, name] : { std::pair { "计量单位", "双" }, std::pair { "产品类型", "男鞋" }, std::pair { "销售类型", "内销" } })
        c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES (:t, :n, :s)"),
               { { QStringLiteral("t"), QString::fromUtf8(type) },
                 { QStringLiteral("n"), QStringLiteral("%1").arg(no++, 2, 10, QLatin1Char('0')) },
                 { QStringLiteral("s"), QString::fromUtf8(name) } });
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('A100', '标准', '双', 25)"));
    // Role 72 gets its rights on the delivery module here and is given to the current user by the
    // next statement. The window needs both rows to find any rights for that user.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (72, %1, 1, 1, '11111111111')")
               .arg(sales::TfrmSale::ModuleNo));
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 72, 1)"), { { QStringLiteral("u"), mdb.dm.CurrentUserId } });
}

// Order lines 1..2n (the first n the delivered history), their orders, the
// history and the cancellations, all in bulk.
void orderData(db::Connection& c, int n)
{
    QString cols, vals, hist;
    for (int k = 0; k < sizes().size(); ++k) {
        cols += QLatin1Char(',') + sizes()[k];
        // Gives 1 to 3 pairs per size, shifted by one from size to size: line i = 4 gets 2, 3, 1,
        // 2 and so on. No size is ever 0, so one pair can be cancelled without going below zero.
        vals += QStringLiteral(", 1 + (i + %1) % 3").arg(k);
        hist += QStringLiteral(", 1");
    }
    QString qty;
    // Adds up the same expressions as the size columns, so an order line's Qty equals the sum of
    // its sizes. Change both together.
    for (int k = 0; k < sizes().size(); ++k)
        qty += QStringLiteral("%1(1 + (i + %2) % 3)").arg(k ? QStringLiteral(" + ") : QString()).arg(k);
    db::Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, SaleType, IsUseSize,"
                          " SizeTypeNO, Create_Date) ")
           + bench::numbers(QString::number(2 * n / 20 + 1))
           + QStringLiteral("SELECT 'O' || CAST(i AS varchar(12)), 'D' || CAST(i AS varchar(12)), 1, 1, '华南鞋业', 1, '华南鞋业',"
                            " '内销', 1, '01', %1 FROM n")
                 .arg(c.dialect().dateTimeLiteral(QDateTime(QDate(2024, 3, 1), QTime(9, 0)))));
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price%1) ").arg(cols) + bench::numbers(QString::number(2 * n))
           + QStringLiteral("SELECT 'O' || CAST(i / 20 + 1 AS varchar(12)), 'A100', '男鞋', '双', %1, 25%2 FROM n").arg(qty, vals));
    // Ten delivery rows per older order line, one pair of each size: those
    // lines are delivered in full or more; the open ones are untouched.
    const QString first = c.scalar(QStringLiteral("SELECT MIN(ProductID) FROM Order_Item")).toString();
    // The row number modulo n walks over the first n order lines ten times, so each gets exactly
    // ten rows. With at most 3 pairs ordered and 10 delivered per size, their open figures are
    // negative, between -9 and -7. QString::arg knows no escape for a percent sign, so the doubled
    // ones are reduced before the values go in.
    c.exec(QStringLiteral("INSERT INTO Sale_Detail (ListNO, DetailNO1, ProductID, Qty%1) ").arg(cols) + bench::numbers(QString::number(10 * n))
           + QStringLiteral("SELECT 'H' || CAST(i / 50 AS varchar(12)), i %% 50 + 1, %1 + (i - 1) %% %2, %3%4 FROM n")
                 .replace(QLatin1String("%%"), QLatin1String("%"))
                 .arg(first)
                 .arg(n)
                 .arg(sizes().size())
                 .arg(hist));
    // Starts at the smallest ProductID plus n, which leaves out the delivered history. One in four
    // consecutive numbers is divisible by 4, so each group of four open lines has exactly one line
    // with a cancelled pair.
    c.exec(QStringLiteral("INSERT INTO OrderRepeal (ProductID, Qty, Size36, State) SELECT ProductID, 1, 1, 1 FROM Order_Item"
                          " WHERE ProductID >= %1 + %2 AND ProductID %% 4 = 0")
               .replace(QLatin1String("%%"), QLatin1String("%"))
               .arg(first)
               .arg(n));
    tx.commit();
}

// The open figures per size of the order lines picked, as the set-based
// statement and the lines both start from.
QString openSizes(const QString& a, const QString& r, const QString& c)
{
    QString s;
    for (const QString& z : sizes())
        s += QStringLiteral(", COALESCE(%1.%4, 0) - COALESCE(%2.%4, 0) - COALESCE(%3.%4, 0) AS %4").arg(a, r, c, z);
    return s;
}

// Grouping before the join leaves at most one row per order line. Joining the raw tables instead
// would repeat rows: ten deliveries and two cancellations of one line would meet in twenty rows
// and both sums would be too high. The where text must bring its own leading space and keyword, or
// be empty.
QString sumSizes(const QString& table, const QString& where)
{
    QString s;
    for (const QString& z : sizes())
        s += QStringLiteral(", SUM(%1) AS %1").arg(z);
    return QStringLiteral("(SELECT ProductID%1 FROM %2%3 GROUP BY ProductID)").arg(s, table, where);
}

// ids are the order lines the summary line may draw on, in ascending order; need holds the pairs
// wanted, keyed by size column.
struct Summary {
    QList<qint64> ids;
    QMap<QString, double> need;
};

// One summary line per four open order lines (in ProductID order), asking
// for 70 % (rounded down) of what the four still have open per size. Also
// written to BenchNeed / BenchPick for the set-based statement.
QList<Summary> summaries(db::Connection& c, int n)
{
    // Leaves out note N1, the number allocation gives the note it spreads. setBasedShares uses the
    // same condition, and both must keep to it so that they start from the same open figures.
    const QString open = QStringLiteral("SELECT a.ProductID") + openSizes(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("c"))
                         + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN ") + sumSizes(QStringLiteral("OrderRepeal"), {})
                         + QStringLiteral(" r ON a.ProductID = r.ProductID LEFT OUTER JOIN ")
                         + sumSizes(QStringLiteral("Sale_Detail"), QStringLiteral(" WHERE ListNO <> 'N1'"))
                         + QStringLiteral(" c ON a.ProductID = c.ProductID ORDER BY a.ProductID");
    // Key, then the sizes in order.
    std::vector<std::vector<double>> rows;
    QSqlQuery q = c.query(open);
    while (q.next()) {
        std::vector<double> r;
        for (int k = 0; k <= sizes().size(); ++k)
            r.push_back(q.value(k).toDouble());
        rows.push_back(r);
    }
    QList<Summary> out;
    // The rows come sorted by ProductID with the n delivered lines first, so the last n are the
    // open ones. Without the ORDER BY this cut would mix the two halves.
    const int firstOpen = int(rows.size()) - n;
    // Takes only full groups; up to three lines left over at the end are dropped when n isn't a
    // multiple of four.
    for (int i = firstOpen; i + kGroup <= int(rows.size()); i += kGroup) {
        Summary s;
        QMap<QString, double> have;
        for (int k = i; k < i + kGroup; ++k) {
            s.ids << qint64(rows[size_t(k)][0]);
            for (int z = 0; z < sizes().size(); ++z)
                have[sizes()[z]] += rows[size_t(k)][size_t(z) + 1];
        }
        // Four consecutive lines order 7 to 9 pairs per size. With 1, 2, 3 and 1 open, that makes
        // 7, of which 70 % is 4.9, rounded down to 4. Asking for less than is open makes the order
        // of the lines matter: the later ones give only a part or nothing.
        for (const QString& z : sizes())
            s.need[z] = std::floor(have[z] * 0.7);
        out << s;
    }
    c.exec(QStringLiteral("CREATE TABLE BenchPick (Line integer, ProductID integer)"));
    QString cols;
    for (const QString& z : sizes())
        cols += QStringLiteral(", %1 %2").arg(z, c.dialect().floatType());
    c.exec(QStringLiteral("CREATE TABLE BenchNeed (Line integer%1)").arg(cols));
    db::Transaction tx(c);
    QSqlQuery pick(c.database()), need(c.database());
    pick.prepare(QStringLiteral("INSERT INTO BenchPick (Line, ProductID) VALUES (?, ?)"));
    need.prepare(QStringLiteral("INSERT INTO BenchNeed (Line, %1) VALUES (?%2)")
                     .arg(sizes().join(QLatin1Char(',')), QStringLiteral(", ?").repeated(sizes().size())));
    // Lines are numbered from 1 because allocation compares Line with the DetailNO1 of the
    // program's shares. The queries are prepared once; addBindValue starts again at the first
    // placeholder after each exec, so the values must be added in column order.
    for (int l = 0; l < out.size(); ++l) {
        for (qint64 id : out[l].ids) {
            pick.addBindValue(l + 1);
            pick.addBindValue(id);
            if (!pick.exec())
                throw db::DbError(pick.lastError().text());
        }
        need.addBindValue(l + 1);
        for (const QString& z : sizes())
            need.addBindValue(out[l].need.value(z));
        if (!need.exec())
            throw db::DbError(need.lastError().text());
    }
    tx.commit();
    // Made after the rows are in, so that the inserts don't have to keep it up to date.
    c.exec(QStringLiteral("CREATE INDEX IX_BenchPick ON BenchPick (ProductID)"));
    return out;
}

// The shares in one statement: per size, each picked order line gives what
// it has open up to what the line still needs after the lines before it.
QString setBasedShares(db::Connection& c)
{
    const bool pg = c.dialect().backend() == db::Backend::PostgreSQL;
    // SQLite has no LEAST and GREATEST, but its MIN and MAX work per row when given two arguments.
    // PostgreSQL's MIN and MAX are aggregates only.
    const QString least = pg ? QStringLiteral("LEAST") : QStringLiteral("MIN");
    const QString greatest = pg ? QStringLiteral("GREATEST") : QStringLiteral("MAX");
    QString cum, take, total;
    for (const QString& z : sizes()) {
        // Three columns per size: o is what the order line has open, b what the lines before it in
        // the same summary line have open (the running sum less its own figure), and w what the
        // summary line wants.
        cum += QStringLiteral(", o.%1 AS o%1, SUM(o.%1) OVER (PARTITION BY p.Line ORDER BY p.ProductID) - o.%1 AS b%1, w.%1 AS w%1").arg(z);
        // With 1, 2, 3, 1 open and 4 wanted, b is 0, 1, 3, 6, so w - b is 4, 3, 1, -2. Held at
        // zero from below and at the open figure from above, the shares are 1, 2, 1, 0. Without
        // the lower bound the last line would give a negative share.
        take += QStringLiteral(", %1(o%2, %3(0, w%2 - b%2)) AS %2").arg(least, z, greatest);
        total += QStringLiteral("%1%2(o%3, %4(0, w%3 - b%3))").arg(total.isEmpty() ? QString() : QStringLiteral(" + "), least, z, greatest);
    }
    // The outer condition on Qty drops order lines that give nothing in any size. It stands in a
    // query around the one that computes Qty, because a WHERE clause can't use an alias of its own
    // select list.
    return QStringLiteral("SELECT * FROM (SELECT Line, ProductID%1, %2 AS Qty FROM (SELECT p.Line, p.ProductID%3 FROM BenchPick p"
                          " INNER JOIN (SELECT a.ProductID%4 FROM Order_Item a LEFT OUTER JOIN %5 r ON a.ProductID = r.ProductID"
                          " LEFT OUTER JOIN %6 c ON a.ProductID = c.ProductID WHERE a.ProductID IN (SELECT ProductID FROM BenchPick)) o"
                          " ON o.ProductID = p.ProductID INNER JOIN BenchNeed w ON w.Line = p.Line) t) s WHERE Qty > 0")
        .arg(take, total, cum, openSizes(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("c")),
             sumSizes(QStringLiteral("OrderRepeal"), {}), sumSizes(QStringLiteral("Sale_Detail"), QStringLiteral(" WHERE ListNO <> 'N1'")));
}

void allocation(int n, const QString& name)
{
    testsupport::ModuleDb mdb;
    masterData(mdb);
    db::Connection& c = mdb.conn();
    orderData(c, n);
    const QList<Summary> lines = summaries(c, n);

    db::Dataset items(&c);
    // The condition is never true, so the dataset opens with the table's columns and no rows, and
    // the summary lines are appended in memory.
    items.setSql(QStringLiteral("SELECT * FROM Sale_Item WHERE 1 = 0"));
    items.open();
    for (const Summary& s : lines) {
        items.append();
        items.setValue(QStringLiteral("ListNO"), QStringLiteral("N1"));
        // Limits the line to its own four order lines, the same ones BenchPick holds for that line
        // number. The lines are appended in the order of the list, so the numbering of the two
        // sides can match.
        items.setValue(QStringLiteral("WhereSQL"), sales::IdListCondition(s.ids));
        double qty = 0;
        for (const QString& z : sizes()) {
            items.setValue(z, s.need.value(z));
            qty += s.need.value(z);
        }
        items.setValue(QStringLiteral("Qty"), qty);
        items.post();
    }
    db::Dataset detail;
    sales::OrderAllocation a;
    a.detailTable = QStringLiteral("Sale_Detail");
    a.listNO = QStringLiteral("N1");
    a.sizes = true;
    // Captures mdb by reference, so the allocation settings must not be used after this function
    // returns.
    a.candidates = [&mdb](const QString& where, const QString& used, const QString& listNO) {
        return sales::DeliveryCandidateSql(mdb.dm, sales::DeliveryBook::Sale, where, used, listNO);
    };
    auto program = [&] { sales::AllocateOrderLines(mdb.dm, items, detail, a); };
    const QString sql = setBasedShares(c);
    bench::KeyedFigures bare;
    auto setBased = [&] { bare = bench::readKeyedFigures(c, sql, int(sizes().size()) + 1); };

    // Both sides run once before the timing starts, to compare their results.
    program();
    setBased();
    // The check for an empty result is needed because two empty sides would compare equal and the
    // benchmark would measure nothing. The figures of both sides are the sizes followed by Qty, in
    // that order.
    if (bare.empty() || bench::keyedFigures(detail, QStringLiteral("DetailNO1"), QStringLiteral("ProductID"), sizes() + QStringList{ QStringLiteral("Qty") }) != bare)
        throw db::DbError(QStringLiteral("%1: the shares differ from the set-based statement's (%2 against %3 rows)")
                              .arg(name)
                              .arg(detail.recordCount())
                              .arg(bare.size()));
    double b = 0, s = 0;
    // The larger book gets three runs instead of five to keep the benchmark's duration down.
    const double ratio = bench::medianRatio(n >= 1000 ? 3 : 5, setBased, program, &b, &s);
    bench::report(name, ratio, 2, b, s);
}

// ---- saving a long note -------------------------------------------------------

void exec(QSqlQuery& q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

void deliverySave()
{
    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured(mdb.dm);
    masterData(mdb);
    db::Connection& c = mdb.conn();
    orderData(c, kSaveLines);
    std::vector<qint64> open;
    // orderData makes 10,000 order lines, the delivered half first. Reading from the highest
    // ProductID down therefore yields the 5,000 lines without history.
    QSqlQuery q = c.query(QStringLiteral("SELECT ProductID FROM Order_Item ORDER BY ProductID DESC"));
    // next() is called before the size is tested, so the loop ends on row 5,001 with more rows
    // still to come. That is why the query must be finished by hand below.
    while (q.next() && int(open.size()) < kSaveLines)
        open.push_back(q.value(0).toLongLong());
    // A read left open on the connection makes SQLite refuse to drop the
    // save's scratch table ("database table is locked").
    q.finish();

    sales::TfrmSale form(mdb.dm);
    form.open();
    int bareNote = 0;
    auto bareSave = [&] {
        // A new number for each call keeps the notes apart. None of the notes in this function is
        // deleted, so every run leaves more pairs delivered on the same order lines.
        const QString listNO = QStringLiteral("B%1").arg(bareNote++, 8, 10, QLatin1Char('0'));
        db::Transaction tx(c);
        QSqlQuery m(c.database());
        m.prepare(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, IsUseSize, Creator, Create_Date)"
                                 " VALUES (?, ?, 0, 1, ?, 0, ?, ?)"));
        m.addBindValue(listNO);
        m.addBindValue(listNO);
        m.addBindValue(QStringLiteral("华南鞋业"));
        m.addBindValue(QStringLiteral("张三"));
        m.addBindValue(c.bindValue(QDateTime::currentDateTime()));
        exec(m);
        QSqlQuery q(c.database()), d(c.database());
        q.prepare(QStringLiteral("INSERT INTO Sale_Item (ListNO, DetailNO1, ProductID, ProductNO, Type, Unit, Qty, Price)"
                                 " VALUES (?, ?, ?, 'A100', '男鞋', '双', 2, 25)"));
        d.prepare(QStringLiteral("INSERT INTO Sale_Detail (ListNO, DetailNO1, ProductID, Qty) VALUES (?, ?, ?, 2)"));
        for (int r = 0; r < kSaveLines; ++r) {
            for (QSqlQuery* s : { &q, &d }) {
                s->addBindValue(listNO);
                s->addBindValue(r + 1);
                s->addBindValue(open[size_t(r)]);
                exec(*s);
            }
        }
        tx.commit();
    };
    // Collects one figure per run, since each run needs a newly entered note that can be saved as
    // new only once. The entry of the lines stays outside the timing.
    std::vector<double> ratios, bareTimes, saveTimes;
    for (int run = 0; run < 3; ++run) {
        form.bbAddListClick();
        form.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F%1").arg(run + 1));
        form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
        form.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        db::Dataset& lines = form.AdoItem;
        lines.disableControls();
        for (int r = 0; r < kSaveLines; ++r) {
            lines.append();
            lines.setValue(QStringLiteral("ProductID"), open[size_t(r)], true);   // as the line picker sets it
            lines.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
            lines.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
            lines.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
            lines.setValue(QStringLiteral("Qty"), 2);
            lines.setValue(QStringLiteral("Price"), 25);
            lines.post();
        }
        lines.enableControls();
        const QString listNO = form.AdoMaster.asString(QStringLiteral("ListNO"));
        double tb = 0, ts = 0;
        // One run only: a second click on the same note would no longer be the save of a new one.
        // The repetition lies in the loop around it.
        bench::medianRatio(1, bareSave, [&] { form.bbSaveClick(); }, &tb, &ts);
        const int written = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Sale_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } })
                                .toInt();
        // A save that was refused would return early and look fast. Pending updates or a number of
        // detail rows other than 5,000 end the benchmark instead.
        if (form.AdoMaster.hasPendingUpdates() || written != kSaveLines)
            throw db::DbError(QStringLiteral("the delivery note was not saved (%1 detail rows)").arg(written));
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(QStringLiteral("delivery_save_5000"), 2, ratios, bareTimes, saveTimes);
}

// ---- saving a note of totals lines ---------------------------------------------

constexpr int kTotalsLines = 20;   // totals lines of the note: one per product the customer orders

// Order lines of the book: `others` lines of another customer, then `n` of
// 华南鞋业 in orders of one line per product, every one delivered one pair
// of the first size by an earlier note and a quarter with one pair of the
// second size cancelled.
void totalsBook(db::Connection& c, int n, int others)
{
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (2, '华东鞋业', 'HDXY', '华东', 0)"));
    QString cols, vals, qty;
    for (int k = 0; k < sizes().size(); ++k) {
        cols += QLatin1Char(',') + sizes()[k];
        vals += QStringLiteral(", 1 + (i + %1) % 3").arg(k);
        qty += QStringLiteral("%1(1 + (i + %2) % 3)").arg(k ? QStringLiteral(" + ") : QString()).arg(k);
    }
    const QString date = c.dialect().dateTimeLiteral(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    db::Transaction tx(c);
    const int otherOrders = others / kTotalsLines, orders = n / kTotalsLines;
    // With 2,000 other lines and n = 200, orders 1 to 100 go to customer 2 and orders 101 to 110
    // to customer 1.
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, SaleType, IsUseSize,"
                          " SizeTypeNO, Create_Date) ")
           + bench::numbers(otherOrders + orders)
           + QStringLiteral("SELECT 'O' || CAST(i AS varchar(12)), 'D' || CAST(i AS varchar(12)), 1,"
                            " CASE WHEN i > %1 THEN 1 ELSE 2 END, CASE WHEN i > %1 THEN '华南鞋业' ELSE '华东鞋业' END,"
                            " 1, '华南鞋业', '内销', 1, '01', %2 FROM n")
                 .arg(otherOrders)
                 .arg(date));
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price%1) ").arg(cols) + bench::numbers(others + n)
           + QStringLiteral("SELECT 'O' || CAST((i - 1) / %1 + 1 AS varchar(12)), 'A' || CAST(100 + (i - 1) % %1 AS varchar(12)),"
                            " '男鞋', '双', %2, 25%3 FROM n")
                 .arg(kTotalsLines)
                 .arg(qty, vals));
    // One row per order line, those of the other customer included. An order line with a single
    // pair of the first size is left with 0 open there, not with a negative figure.
    c.exec(QStringLiteral("INSERT INTO Sale_Detail (ListNO, DetailNO1, ProductID, Qty, %1) SELECT 'H' || CAST(ProductID / 50 AS varchar(12)),"
                          " ProductID % 50 + 1, ProductID, 1, 1 FROM Order_Item")
               .arg(sizes()[0]));
    c.exec(QStringLiteral("INSERT INTO OrderRepeal (ProductID, Qty, %1, State) SELECT ProductID, 1, 1, 1 FROM Order_Item WHERE ProductID % 4 = 0")
               .arg(sizes()[1]));
    tx.commit();
}

// The open figures of the order lines `in`, in one statement: Qty, then
// the sizes, lowest order line first.
QString bareOpenSql(const QString& in, const QString& listNO)
{
    QString open, sum;
    for (const QString& z : QStringList { QStringLiteral("Qty") } + sizes()) {
        // The ordered figure has no COALESCE, unlike in openSizes: an empty size column would make
        // the result NULL. totalsBook fills every size, so it doesn't happen here.
        open += QStringLiteral(", a.%1 - COALESCE(r.%1, 0) - COALESCE(c.%1, 0)").arg(z);
        sum += QStringLiteral(", SUM(%1) AS %1").arg(z);
    }
    return QStringLiteral("SELECT a.ProductID%1 FROM Order_Item a"
                          " LEFT OUTER JOIN (SELECT ProductID%2 FROM OrderRepeal WHERE ProductID IN (%3) GROUP BY ProductID) r"
                          " ON r.ProductID = a.ProductID"
                          " LEFT OUTER JOIN (SELECT ProductID%2 FROM Sale_Detail WHERE ListNO <> '%4' AND ProductID IN (%3) GROUP BY ProductID) c"
                          " ON c.ProductID = a.ProductID WHERE a.ProductID IN (%3) ORDER BY a.ProductID")
        .arg(open, sum, in, listNO);
}

void totalsSave(int n, int others, const QString& name)
{
    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured(mdb.dm);
    masterData(mdb);
    db::Connection& c = mdb.conn();
    totalsBook(c, n, others);

    // The customer's order lines per product, as the totals pick groups them.
    std::vector<QList<qint64>> ids(kTotalsLines);
    std::map<qint64, int> lineOf;
    {
        // Customer 1's lines begin at the start of an order and the products repeat every 20
        // lines, so k modulo 20 is the product's place. With n = 200 each totals line gets 10
        // order lines. The surrounding block ends the query before any save.
        QSqlQuery q = c.query(QStringLiteral("SELECT a.ProductID FROM Order_Item a INNER JOIN Order_Master b ON b.ListNO = a.ListNO"
                                             " WHERE b.CustomerNO = 1 ORDER BY a.ProductID"));
        for (int k = 0; q.next(); ++k) {
            ids[size_t(k % kTotalsLines)] << q.value(0).toLongLong();
            lineOf[q.value(0).toLongLong()] = k % kTotalsLines;
        }
    }
    QList<qint64> all;
    for (const auto& [id, line] : lineOf)
        all << id;
    const QString in = db::NumberList(all);
    const QStringList figures = QStringList { QStringLiteral("Qty") } + sizes();

    // The bare work: the open figures in one statement, each totals line
    // spread over its order lines in memory as the save spreads it, the
    // note, its lines and its shares inserted through prepared statements.
    using Shares = std::map<std::pair<qint64, qint64>, std::vector<double>>;   // (line, order line): sizes
    // Indexed by totals line and then by size. bareSave holds it by reference, and it is filled
    // further down, before the first run.
    std::vector<std::vector<double>> need(kTotalsLines, std::vector<double>(size_t(sizes().size()), 0));
    Shares bareShares;
    int bareNote = 0;
    auto bareSave = [&](const QString& listNO) {
        // Built anew for each call, since the open figures are part of the timed work. The query
        // returns the lowest order line first, and each list keeps that order.
        std::vector<std::vector<core::AllocCandidate>> candidates(kTotalsLines);
        QSqlQuery q = c.query(bareOpenSql(in, listNO));
        while (q.next()) {
            core::AllocCandidate a;
            a.key = q.value(0).toLongLong();
            // Column 0 is the order line, so figure k stands in column k + 1, with Qty as the
            // first figure.
            for (int k = 0; k < figures.size(); ++k)
                a.open.append(figures[k], q.value(k + 1).toDouble());
            candidates[size_t(lineOf[a.key])].push_back(std::move(a));
        }
        q.finish();
        bareShares.clear();
        const std::vector<double> weights(size_t(sizes().size()), 1);
        for (int l = 0; l < kTotalsLines; ++l) {
            std::vector<std::pair<QString, double>> wanted;
            for (int k = 0; k < sizes().size(); ++k)
                wanted.emplace_back(sizes()[k], need[size_t(l)][size_t(k)]);
            for (const core::AllocTake& t : core::SpreadLineWithinOpenQty(candidates[size_t(l)], wanted, weights)) {
                // The key uses line numbers from 1, to match DetailNO1 in the saved rows. A new
                // entry is empty and resize fills it with zeros; for one already there it changes
                // nothing, so several takes of the same order line add up.
                std::vector<double>& row = bareShares[{ l + 1, t.key }];
                row.resize(size_t(sizes().size()));
                // Relies on each take naming one of the size columns. For another name indexOf
                // gives -1, which would reach outside the row.
                row[size_t(sizes().indexOf(t.field))] += t.qty;
            }
        }
        db::Transaction tx(c);
        QSqlQuery m(c.database()), item(c.database()), d(c.database());
        m.prepare(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, IsUseSize, Creator, Create_Date)"
                                 " VALUES (?, ?, 0, 1, ?, 1, ?, ?)"));
        m.addBindValue(listNO);
        m.addBindValue(listNO);
        m.addBindValue(QStringLiteral("华南鞋业"));
        m.addBindValue(QStringLiteral("张三"));
        m.addBindValue(c.bindValue(QDateTime::currentDateTime()));
        exec(m);
        const QString marks = QStringLiteral(", ?").repeated(sizes().size());
        const QString cols = QLatin1Char(',') + sizes().join(QLatin1Char(','));
        item.prepare(QStringLiteral("INSERT INTO Sale_Item (ListNO, DetailNO1, ProductNO, Type, Unit, Price, WhereSQL, Qty%1)"
                                    " VALUES (?, ?, ?, '男鞋', '双', 25, ?, ?%2)")
                         .arg(cols, marks));
        for (int l = 0; l < kTotalsLines; ++l) {
            item.addBindValue(listNO);
            item.addBindValue(l + 1);
            item.addBindValue(QStringLiteral("A%1").arg(100 + l));
            item.addBindValue(sales::IdListCondition(ids[size_t(l)]));
            double qty = 0;
            for (double v : need[size_t(l)])
                qty += v;
            item.addBindValue(qty);
            for (double v : need[size_t(l)])
                item.addBindValue(v);
            exec(item);
        }
        d.prepare(QStringLiteral("INSERT INTO Sale_Detail (ListNO, DetailNO1, ProductID, Qty%1) VALUES (?, ?, ?, ?%2)").arg(cols, marks));
        for (const auto& [key, row] : bareShares) {
            d.addBindValue(listNO);
            d.addBindValue(key.first);
            d.addBindValue(key.second);
            double qty = 0;
            for (double v : row)
                qty += v;
            d.addBindValue(qty);
            for (double v : row)
                d.addBindValue(v);
            exec(d);
        }
        tx.commit();
    };
    // Removes a note's shares, lines and master without touching the orders, which makes the pairs
    // it took open again. It runs outside both timings.
    auto forget = [&](const QString& listNO) {
        for (const char* t : { "Sale_Detail", "Sale_Item", "Sale_Master" })
            c.exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l").arg(QLatin1String(t)), { { QStringLiteral("l"), listNO } });
    };

    // What each totals line takes: everything its order lines have open.
    {
        // No note has the number '-', so no delivery is left out of the sums. The sizes start at
        // column 2, after the order line and Qty.
        QSqlQuery q = c.query(bareOpenSql(in, QStringLiteral("-")));
        while (q.next())
            for (int k = 0; k < sizes().size(); ++k)
                need[size_t(lineOf[q.value(0).toLongLong()])][size_t(k)] += q.value(k + 2).toDouble();
    }

    // Opened only after need has been worked out from the untouched book; each run below brings
    // the book back to that state.
    sales::TfrmSale form(mdb.dm);
    form.open();
    std::vector<double> ratios, bareTimes, saveTimes;
    const int runs = n >= 1000 ? 3 : 5;
    for (int run = 0; run < runs; ++run) {
        form.bbAddListClick();
        form.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F%1").arg(run + 1));
        form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
        form.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        db::Dataset& lines = form.AdoItem;
        lines.disableControls();
        for (int l = 0; l < kTotalsLines; ++l) {
            lines.append();
            lines.setValue(QStringLiteral("ProductNO"), QStringLiteral("A%1").arg(100 + l));
            lines.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
            lines.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
            lines.setValue(QStringLiteral("Price"), 25);
            double qty = 0;
            for (int k = 0; k < sizes().size(); ++k) {
                // The line asks for the full open quantity of its order lines, so nothing is
                // spare: if another note still held a pair of them, the line couldn't be covered.
                lines.setValue(sizes()[k], need[size_t(l)][size_t(k)]);
                qty += need[size_t(l)][size_t(k)];
            }
            lines.setValue(QStringLiteral("Qty"), qty);
            lines.setValue(QStringLiteral("WhereSQL"), sales::IdListCondition(ids[size_t(l)]));
            lines.post();
        }
        lines.enableControls();
        const QString listNO = form.AdoMaster.asString(QStringLiteral("ListNO"));
        const QString bareListNO = QStringLiteral("B%1").arg(bareNote++, 8, 10, QLatin1Char('0'));
        // Back to back, so that load on the machine hits both alike; the
        // bare note goes before the save, whose order lines it took.
        QElapsedTimer t;
        t.start();
        bareSave(bareListNO);
        const double tb = double(t.nsecsElapsed()) / 1e6;
        // This deletion between the two timings is why they are taken by hand here and not through
        // medianRatio, which runs both sides without a break.
        forget(bareListNO);
        t.start();
        form.bbSaveClick();
        const double ts = double(t.nsecsElapsed()) / 1e6;
        QString sizeCols;
        for (const QString& z : sizes())
            sizeCols += QLatin1Char(',') + z;
        // The saved rows are read with the same key and size order as bareShares, so the two can
        // be compared directly. Qty isn't part of the comparison.
        bench::KeyedFigures saved =
            bench::readKeyedFigures(c, QStringLiteral("SELECT DetailNO1, ProductID%1 FROM Sale_Detail WHERE ListNO = '%2'").arg(sizeCols, listNO),
                                    int(sizes().size()));
        if (form.AdoMaster.hasPendingUpdates() || saved != bench::KeyedFigures(bareShares.begin(), bareShares.end()))
            throw db::DbError(QStringLiteral("%1: the saved shares differ from the bare work's (%2 rows against %3)")
                                  .arg(name)
                                  .arg(saved.size())
                                  .arg(bareShares.size()));
        // Gives the order lines back for the next run. Otherwise need, which is computed only
        // once, would ask for more than is still open.
        forget(listNO);
        bareTimes.push_back(tb);
        saveTimes.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(name, 2, ratios, bareTimes, saveTimes);
}

} // namespace

int main(int argc, char** argv)
{
    // The parts share no data, so BENCH_PART can pick one of allocation, save or totals. If it is
    // unset or empty all of them run; any other value runs none and raises no error here.
    return bench::forEachBackend(argc, argv, [] {
        const QByteArray part = qgetenv("BENCH_PART");
        if (part.isEmpty() || part == "allocation") {
            allocation(200, QStringLiteral("allocation_200"));
            allocation(2000, QStringLiteral("allocation_2000"));
        }
        if (part.isEmpty() || part == "save")
            deliverySave();
        if (part.isEmpty() || part == "totals") {
            totalsSave(200, 2000, QStringLiteral("delivery_totals_save_200"));
            totalsSave(2000, 20000, QStringLiteral("delivery_totals_save_2000"));
        }
    });
}
