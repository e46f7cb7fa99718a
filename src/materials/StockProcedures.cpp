/*
 * Turns named parameters into SELECT text and either leaves a scratch view in the caller's session
 * or opens a stock movement summary in the caller's dataset. The parameter readers run first and
 * throw db::DbError on input they can't use, so a refused call has made no view and not touched
 * the dataset. The two view makers share their conditions and the current size columns, while the
 * summary builds its own nested statement over the movement view. registerStockProcedures ties the
 * functions to the names they are called by; nothing is kept here between calls.
 */
#include "materials/StockProcedures.h"

#include "db/Schema.h"
#include "db/SessionProcedures.h"
#include "materials/StockViews.h"

#include <QDateTime>

namespace materials {

QString containsLike(const db::Dialect& d, const QString& expr, const QString& text)
{
    // The text is escaped before the outer % signs are added, so those two stay wildcards while a
    // % typed by the user is matched as a character. Quoting comes last, over the finished
    // pattern.
    return d.likeCI(expr, db::quoted(QLatin1Char('%') + db::Dialect::escapeLike(text) + QLatin1Char('%')), true);
}

bool parseGoodsNumbers(const QString& text, QList<int>& numbers)
{
    // Cleared at once and filled only after the last part has parsed: "17,x" returns false with an
    // empty list, not with 17 in it.
    numbers.clear();
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')))
        t = t.mid(1, t.size() - 2);
    // Blank text and "()" succeed with no numbers, which scratchConditions takes as no bound on
    // the material. An empty part within a list, as in "17,", fails instead.
    if (t.trimmed().isEmpty())
        return true;
    QList<int> out;
    for (const QString& part : t.split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        out << n;
    }
    numbers = out;
    return true;
}

namespace {

// A null value and a text of blanks both come out empty, so callers need only one test for "not
// given".
QString textParam(const db::ProcParams& p, const char* name)
{
    return db::procParam(p, QString::fromLatin1(name)).toString().trimmed();
}

// A date bound: "yyyy-m-d", ISO, or a date value; null when empty.
QDate dateParam(const db::ProcParams& p, const char* name)
{
    // Typed values are taken as they are and a date-time loses its time of day; only other values
    // go through the text formats below. A text that fits none of them throws rather than
    // returning a null date, since callers read null as "no bound" and would silently widen the
    // query.
    const QVariant v = db::procParam(p, QString::fromLatin1(name));
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return {};
    for (const char* f : { "yyyy-M-d", "yyyy-MM-dd", "yyyy/M/d", "yyyy-MM-dd hh:mm:ss", "yyyy-M-d h:m:s" }) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt.date();
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    throw db::DbError(QStringLiteral("日期“%1”无效！").arg(t));
}

// The WHERE conditions (alias a) shared by the two scratch-view procedures.
QString scratchConditions(db::Connection& c, const db::ProcParams& p)
{
    const db::Dialect& d = c.dialect();
    // The depot condition is added even when the parameter is empty, unlike in jxc, where an empty
    // depot widens the sum.
    QString w = QStringLiteral(" WHERE a.DepotNO = ") + db::quoted(textParam(p, "DepotNO"));
    const QDate from = dateParam(p, "sStartDate");
    const QDate to = dateParam(p, "sEndDate");
    if (from.isValid())
        w += QStringLiteral(" AND a.Create_Date >= ") + d.dayStartLiteral(from);
    // The end day counts in full: an end on the 5th becomes "before the 6th, 0:00", so a document
    // of 18:30 on the 5th is still in.
    if (to.isValid())
        w += QStringLiteral(" AND a.Create_Date < ") + d.dayStartLiteral(to.addDays(1));
    QList<int> numbers;
    if (!parseGoodsNumbers(textParam(p, "strGoodsNO"), numbers))
        throw db::DbError(QStringLiteral("物料选择“%1”无效，只能是逗号分隔的物料号！").arg(textParam(p, "strGoodsNO")));
    if (!numbers.isEmpty()) {
        // The list is written anew from the parsed integers, so the caller's own text never enters
        // the statement.
        QStringList list;
        for (int n : numbers)
            list << QString::number(n);
        w += QStringLiteral(" AND a.GoodsNO IN (%1)").arg(list.join(QLatin1Char(',')));
    }
    // The views read here carry only the material number, so code and category are looked up
    // through Goods and GoodsType.
    const QString code = textParam(p, "GoodsCode");
    if (!code.isEmpty())
        w += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsLike(d, QStringLiteral("GoodsNO_BM"), code)
             + QLatin1Char(')');
    const QString type = textParam(p, "TypeName");
    if (!type.isEmpty())
        w += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (SELECT TypeID FROM GoodsType WHERE ")
             + containsLike(d, QStringLiteral("TypeName"), type) + QStringLiteral("))");
    return w;
}

QStringList sizeColumns(db::Connection& c)
{
    return db::SchemaInstaller(c).currentSizeColumns();
}

// Each name brings its own leading comma, so the result can follow a finished column list and an
// empty size list adds nothing.
QString prefixed(const QStringList& sizes, const QString& alias)
{
    QString out;
    for (const QString& s : sizes)
        out += QStringLiteral(", ") + alias + QLatin1Char('.') + s;
    return out;
}

void makeScratchView(db::Connection& c, const db::ProcParams& p, const QString& select)
{
    // release() lets the view outlive this function; dropping it is then up to the caller.
    db::TempView view(c, textParam(p, "sVieName"), select);
    view.release();
}

void makeGoodsInView(db::Connection& c, const db::ProcParams& p, db::Dataset&)
{
    const QStringList sizes = sizeColumns(c);
    makeScratchView(c, p,
                    QStringLiteral("SELECT a.IsGet, a.GIN_ID, a.BillNO, a.Create_Date, a.GoodsNO, a.Price, a.Summary, a.Qty")
                        + prefixed(sizes, QStringLiteral("a")) + QStringLiteral(" FROM V_GoodsInAll a") + scratchConditions(c, p));
}

void makeGoodsStockView(db::Connection& c, const db::ProcParams& p, db::Dataset&)
{
    const QString source = textParam(p, "VGoodsStockMXName");
    // The source is a view name: only the two movement views are accepted.
    if (source.compare(QLatin1String("V_GoodsStockMX"), Qt::CaseInsensitive) != 0
        && source.compare(QLatin1String("V_GoodsStockMXb"), Qt::CaseInsensitive) != 0)
        throw db::DbError(QStringLiteral("库存视图“%1”无效！").arg(source));
    const QStringList sizes = sizeColumns(c);
    // Qty stays as the view gives it, with the direction apart in sign: an issue of 10 is sign -1
    // and Qty 10, so stock is the sum of their product.
    makeScratchView(c, p,
                    QStringLiteral("SELECT 0 AS IsGet, a.GoodsNO, a.GIN_ID, a.ListNO, a.Sign AS sign, a.Qty")
                        + prefixed(sizes, QStringLiteral("a")) + QStringLiteral(" FROM ") + source + QStringLiteral(" a")
                        + scratchConditions(c, p));
}

void jxc(db::Connection& c, const db::ProcParams& p, db::Dataset& result)
{
    const db::Dialect& d = c.dialect();
    const QDate from = dateParam(p, "StartDate");
    const QDate to = dateParam(p, "EndDate");
    if (!from.isValid() || !to.isValid())
        throw db::DbError(QStringLiteral("请输入日期范围！"));
    const QString start = d.dayStartLiteral(from);
    const QString end = d.dayStartLiteral(to.addDays(1));
    // Only the upper bound goes in the WHERE. Rows before the start must still be read, because
    // they make up the opening figures (F).
    QString where = QStringLiteral(" WHERE a.State = 1 AND a.Create_Date < ") + end;
    const QString depot = textParam(p, "DepotNO");
    if (!depot.isEmpty())
        where += QStringLiteral(" AND a.DepotNO = ") + db::quoted(depot);
    const QString user = textParam(p, "UserId");
    if (depot.isEmpty() && !user.isEmpty())
        where += QStringLiteral(" AND EXISTS (SELECT 1 FROM Popedom WHERE Popedom.DepotNO = a.DepotNO AND IsHave = 1"
                                " AND Popedom.DepotNO IS NOT NULL AND UserId = ")
                 + db::quoted(user) + QLatin1Char(')');

    const QString inPeriod = QStringLiteral("a.Create_Date >= ") + start;
    // A row outside the condition adds 0, so one pass over the movements fills every part at once.
    auto sumOf = [&](const QString& cond, const QString& value) {
        return QStringLiteral("SUM(CASE WHEN %1 THEN %2 ELSE 0 END)").arg(cond, value);
    };
    auto kind = [&](int k) { return inPeriod + QStringLiteral(" AND a.MoveKind = ") + QString::number(k); };
    const QString qty = QStringLiteral("COALESCE(a.Qty, 0)");
    const QString before = QStringLiteral("a.Create_Date < ") + start;
    struct Part { const char* name; QString cond; QString q; };
    // F mixes all kinds of movement and needs Sign to net them. The period parts each hold one
    // kind and take the bare quantity; Out and MoveOut are subtracted later, in the closing
    // figures. The names become column prefixes that those closing expressions spell out, so a
    // part added or renamed here must be changed there too.
    const QList<Part> parts {
        { "F", before, QStringLiteral("a.Sign * ") + qty },
        { "In", kind(1), qty },
        { "Out", kind(2), qty },
        { "MoveIn", kind(3), qty },
        { "MoveOut", kind(4), qty },
        { "SC", kind(5), qty },
    };
    // The quantities are summed per batch first and each batch's sums valued
    // at its price after: every movement at the price of the batch it moves
    // (an issue at the batches it was charged to), as the stock query and the
    // batches value the same stock, with one price look-up per batch rather
    // than one per movement. A movement without a batch is keyed by its
    // material (stockSlaveKey), as one batch of its own.
    QStringList perBatch, perMaterial;
    for (const Part& pt : parts) {
        const QString n = QLatin1String(pt.name);
        perBatch << sumOf(pt.cond, pt.q) + QStringLiteral(" AS ") + n + QStringLiteral("Qty");
        perMaterial << QStringLiteral("SUM(m.%1Qty) AS %1Qty, SUM(m.%1Qty * COALESCE(b.CostPrice, 0)) AS %1Money").arg(n);
    }
    // An issue of 10 naming no batch, charged 6 to one at price 2 and 4 to another at 3, nets to
    // 10 - 6 - 4 = 0 on its own key and leaves 6 and 4 on the batches: OutQty 10, OutMoney 24.
    const QString batches = QStringLiteral("SELECT a.DepotNO, a.GoodsNO, a.GIN_ID, ") + perBatch.join(QStringLiteral(", "))
                            + QStringLiteral(" FROM V_GoodsStockMX a") + where + QStringLiteral(" GROUP BY a.DepotNO, a.GoodsNO, a.GIN_ID");
    // The outer join keeps a batch without a price row: its quantity counts and its amount is 0.
    // The sums rely on one price row per key, as a second would double them.
    const QString inner = QStringLiteral("SELECT m.DepotNO, m.GoodsNO, ") + perMaterial.join(QStringLiteral(", ")) + QStringLiteral(" FROM (")
                          + batches + QStringLiteral(") m LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = ") + stockSlaveKey(QStringLiteral("m"))
                          + QStringLiteral(" GROUP BY m.DepotNO, m.GoodsNO");

    auto price = [](const QString& n) {
        return QStringLiteral("CASE WHEN s.%1Qty = 0 THEN 0 ELSE s.%1Money / s.%1Qty END AS %1Price").arg(n);
    };
    // The outer brackets matter, as both expressions are put into a division below. With F 10, In
    // 5, Out 3, MoveIn 2, MoveOut 1 and SC -1 the closing quantity is 12.
    const QString eq = QStringLiteral("(s.FQty + s.InQty - s.OutQty + s.MoveInQty - s.MoveOutQty + s.SCQty)");
    const QString em = QStringLiteral("(s.FMoney + s.InMoney - s.OutMoney + s.MoveInMoney - s.MoveOutMoney + s.SCMoney)");
    QStringList cols { QStringLiteral("s.DepotNO"), QStringLiteral("s.GoodsNO"), QStringLiteral("g.GoodsNO_BM"),
                       QStringLiteral("g.GoodsName"), QStringLiteral("t.TypeName") };
    // Amounts are tested beside quantities because one can remain without the other: 10 in at
    // price 2 and 10 out of another batch at 3 leave quantity 0 and amount -10. A material with 5
    // in and 5 out is listed too, though it closes at 0.
    QStringList nonZero;
    for (const Part& pt : parts) {
        const QString n = QLatin1String(pt.name);
        cols << QStringLiteral("s.%1Qty").arg(n) << price(n) << QStringLiteral("s.%1Money").arg(n);
        nonZero << QStringLiteral("s.%1Qty <> 0 OR s.%1Money <> 0").arg(n);
    }
    cols << eq + QStringLiteral(" AS EQty")
         << QStringLiteral("CASE WHEN %1 = 0 THEN 0 ELSE %2 / %1 END AS EPrice").arg(eq, em)
         << em + QStringLiteral(" AS EMoney");
    const QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner
                        + QStringLiteral(") s LEFT OUTER JOIN Goods g ON g.GoodsNO = s.GoodsNO LEFT OUTER JOIN GoodsType t ON t.TypeID = g.TypeID WHERE ")
                        + nonZero.join(QStringLiteral(" OR ")) + QStringLiteral(" ORDER BY s.DepotNO, t.TypeNO, g.GoodsNO_BM");
    result.close();
    result.setConnection(&c);
    result.setSql(sql);
    result.open();
}

} // namespace

void registerStockProcedures(db::ProcedureRegistry& reg)
{
    // Each makes a scratch view of the caller's session or reads: none takes
    // the database's write lock.
    reg.add(QStringLiteral("p_MakeGoodsInAll_ViewTemp"), makeGoodsInView);
    reg.add(QStringLiteral("p_MakeGoodsStockMX_PD_ViewTemp"), makeGoodsStockView);
    reg.add(QStringLiteral("JXC"), jxc);
    // These names must match the ones registered above; a further procedure of this kind needs an
    // entry in both places.
    for (const char* name : { "p_MakeGoodsInAll_ViewTemp", "p_MakeGoodsStockMX_PD_ViewTemp", "JXC" })
        db::declareSessionOnly(QLatin1String(name));
}

} // namespace materials
