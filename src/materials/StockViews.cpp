#include "materials/StockViews.h"

#include "materials/StockModel.h"

namespace materials {

namespace {

const QString kArea = QStringLiteral("materials");

// ", <expr of s> AS s" for every size; expr holds %1 for the size column.
QString sizeItems(const QStringList& sizes, const QString& expr)
{
    QString out;
    for (const QString& s : sizes)
        out += QStringLiteral(", ") + expr.arg(s) + QStringLiteral(" AS ") + s;
    return out;
}

// The size movement of an audited stock-taking line: counted minus book per
// size. A line counted in total only (no size counted, a quantity counted)
// leaves the book's sizes as they are: it says nothing of them.
QString countedSizes(const QStringList& sizes)
{
    QStringList counted;
    for (const QString& s : sizes)
        counted << QStringLiteral("COALESCE(a.%1, 0) <> 0").arg(s);
    const QString anyCounted = counted.isEmpty() ? QStringLiteral("1 = 1") : counted.join(QStringLiteral(" OR "));
    return QStringLiteral("CASE WHEN %1 OR COALESCE(a.FactQty, 0) = 0 THEN COALESCE(a.%2, 0) - COALESCE(d.%2, 0) ELSE 0 END")
        .arg(anyCounted, QStringLiteral("%1"));
}

QString movementBranch(const QString& select, const QStringList& sizes, const QString& sizeExpr, const QString& from)
{
    return QStringLiteral("SELECT ") + select + sizeItems(sizes, sizeExpr) + QStringLiteral(" FROM ") + from;
}

// The price an audited stock-taking line's difference is valued at: the one
// its audit kept, or (a sheet audited before it was kept) the counted price.
const QString kCheckPrice = QStringLiteral("COALESCE(a.PLPrice, a.Price)");

QString movementView(const QStringList& sizes, bool charged)
{
    const QString head = QStringLiteral("a.GoodsNO, b.%1 AS DepotNO, %2 AS Sign, %3 AS Qty, %6 AS Price, b.State, b.Create_Date, %4 AS GIN_ID, a.ListNO, %5 AS MoveKind");
    const QString price = QStringLiteral("a.Price");
    const QString named = QStringLiteral("CASE WHEN a.GIN_ID <> 0 THEN a.GIN_ID END");
    const QString plain = QStringLiteral("a.%1");
    QStringList branches;
    branches << movementBranch(head.arg(QStringLiteral("DepotNO"), QStringLiteral("1"), QStringLiteral("a.Qty"),
                                        QStringLiteral("a.ID + %1").arg(kGoodsInBatchOffset), QStringLiteral("1"), price),
                               sizes, plain, QStringLiteral("GoodsIN_Item a INNER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO"));
    branches << movementBranch(head.arg(QStringLiteral("ToDepotNO"), QStringLiteral("1"), QStringLiteral("a.Qty"),
                                        QStringLiteral("a.ID + %1").arg(kGoodsMoveBatchOffset), QStringLiteral("3"), price),
                               sizes, plain, QStringLiteral("GoodsMove_Item a INNER JOIN GoodsMove_Master b ON a.ListNO = b.ListNO"));
    // An audited stock-taking moves the counted difference; its sizes are the
    // counted sizes minus the book it recorded at audit.
    branches << movementBranch(head.arg(QStringLiteral("DepotNO"), QStringLiteral("1"), QStringLiteral("a.PLQty"),
                                        QStringLiteral("a.ID + %1").arg(kGoodsCheckBatchOffset), QStringLiteral("5"), kCheckPrice),
                               sizes, countedSizes(sizes),
                               QStringLiteral("GoodsCheck_Item a INNER JOIN GoodsCheck_Master b ON a.ListNO = b.ListNO"
                                              " LEFT OUTER JOIN GoodsCheck_Detail d ON d.ListNO = a.ListNO AND d.DetailNO = a.DetailNO"
                                              " WHERE b.State = 1"));
    if (charged) {
        // What its loss took off the batches of its day (materials/
        // CountLoss.h): each charge leaves its batch and comes back to the
        // line's own row, as an outgoing line's do, so the line's own batch
        // keeps what it found over and the loss stays in the batches it
        // charged, at their prices. Signed in the quantity, as the line's
        // own row is (a stock-taking's movement is its signed difference).
        const QString lossCharges = QStringLiteral("GoodsCheck_Item a INNER JOIN GoodsCheck_Master b ON a.ListNO = b.ListNO"
                                                   " INNER JOIN GoodsOutAll_Detail c ON c.ListNO = a.ListNO AND c.DetailNO2 = a.ID"
                                                   " WHERE b.State = 1");
        branches << movementBranch(head.arg(QStringLiteral("DepotNO"), QStringLiteral("1"), QStringLiteral("-c.Qty"), QStringLiteral("c.GIN_ID"),
                                            QStringLiteral("5"), kCheckPrice),
                                   sizes, QStringLiteral("-c.%1"), lossCharges);
        branches << movementBranch(head.arg(QStringLiteral("DepotNO"), QStringLiteral("1"), QStringLiteral("c.Qty"),
                                            QStringLiteral("a.ID + %1").arg(kGoodsCheckBatchOffset), QStringLiteral("5"), kCheckPrice),
                                   sizes, QStringLiteral("c.%1"), lossCharges);
    }
    // An outside issue's sizes are those of what comes back: the material
    // sent out leaves by its quantity alone.
    struct Outgoing { const char* item; const char* master; const char* depot; const char* kind; bool sizesLeave; };
    for (const Outgoing& o : { Outgoing { "GoodsOut_Item", "GoodsOut_Master", "DepotNO", "2", true },
                               Outgoing { "GoodsMove_Item", "GoodsMove_Master", "FromDepotNO", "4", true },
                               Outgoing { "GoodsOutTW_Item", "GoodsOutTW_Master", "DepotNO", "2", false } }) {
        const QString depot = QLatin1String(o.depot), kind = QLatin1String(o.kind);
        const QString lines = QStringLiteral("%1 a INNER JOIN %2 b ON a.ListNO = b.ListNO").arg(QLatin1String(o.item), QLatin1String(o.master));
        branches << movementBranch(head.arg(depot, QStringLiteral("-1"), QStringLiteral("a.Qty"), named, kind, price), sizes,
                                   o.sizesLeave ? plain : QStringLiteral("CASE WHEN 1 = 0 THEN a.%1 END"), lines);
        if (!charged)
            continue;
        // What the line took from batches it does not name: each charge
        // leaves the batch it was charged to and comes back to the line's
        // own row, so sums over the rows stay the line's and the stock of
        // each batch is what its charges left.
        const QString charges = lines
                                + QStringLiteral(" INNER JOIN GoodsOutAll_Detail c ON c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2"
                                                 " WHERE COALESCE(a.GIN_ID, 0) = 0 OR c.GIN_ID <> a.GIN_ID");
        branches << movementBranch(head.arg(depot, QStringLiteral("-1"), QStringLiteral("c.Qty"), QStringLiteral("c.GIN_ID"), kind, price), sizes,
                                   QStringLiteral("c.%1"), charges);
        branches << movementBranch(head.arg(depot, QStringLiteral("-1"), QStringLiteral("-c.Qty"), named, kind, price), sizes,
                                   QStringLiteral("-c.%1"), charges);
    }
    return branches.join(QStringLiteral(" UNION ALL "));
}

// The batch's texts and price; withRemark adds the receipt-side columns.
QString slaveView(bool withRemark)
{
    const QString goods = QStringLiteral(
        " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO LEFT OUTER JOIN GoodsType t ON t.TypeID = g.TypeID");
    const QString texts = QStringLiteral("g.GoodsNO_BM, g.GoodsName, g.Unit, t.TypeNO, t.TypeName, g.Recoll");
    auto branch = [&](const QString& key, const QString& price, const QString& remark, const QString& from) {
        return QStringLiteral("SELECT %1 AS GIN_ID, a.GoodsNO, %2, %3 AS CostPrice%4 FROM %5")
            .arg(key, texts, price, withRemark ? QStringLiteral(", ") + remark : QString(), from);
    };
    QStringList b;
    b << branch(QStringLiteral("a.ID + %1").arg(kGoodsInBatchOffset),
                QStringLiteral("CASE WHEN COALESCE(a.FactPrice, 0) <> 0 THEN a.FactPrice ELSE a.Price END"),
                QStringLiteral("m.ProviderName, a.SaleOrder, a.ProductNO, a.Memo1"),
                QStringLiteral("GoodsIN_Item a INNER JOIN GoodsIN_Master m ON a.ListNO = m.ListNO") + goods);
    b << branch(QStringLiteral("a.ID + %1").arg(kGoodsMoveBatchOffset), QStringLiteral("a.Price"),
                QStringLiteral("CAST(NULL AS varchar(50)) AS ProviderName, a.SaleOrder, a.ProductNO, a.Memo1"),
                QStringLiteral("GoodsMove_Item a") + goods);
    b << branch(QStringLiteral("a.ID + %1").arg(kGoodsCheckBatchOffset), kCheckPrice,
                QStringLiteral("NULL, NULL, NULL, a.Memo1"), QStringLiteral("GoodsCheck_Item a") + goods);
    // The loss a stock-taking line found beside its gains (see batchView).
    b << branch(QStringLiteral("-(a.ID + %1)").arg(kGoodsCheckBatchOffset), kCheckPrice,
                QStringLiteral("NULL, NULL, NULL, a.Memo1"), QStringLiteral("GoodsCheck_Item a") + goods);
    // A movement without a batch: the material itself, at its cost price.
    b << branch(QStringLiteral("-a.GoodsNO"), QStringLiteral("a.CostPrice"), QStringLiteral("NULL, NULL, NULL, NULL"),
                QStringLiteral("Goods a LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                               " LEFT OUTER JOIN GoodsType t ON t.TypeID = g.TypeID"));
    return b.join(QStringLiteral(" UNION ALL "));
}

// The batches of the audited stock-taking lines. A line's batch is its
// difference, by quantity and by size (countedSizes). A count by sizes may
// find some sizes more and others fewer than the book (38 two short, 39 two
// over: the quantity nets to 0): what it found over is stock a bill can take,
// so the line's batch holds its gains, in all and of each size. What it found
// short (a loss, or the sizes found short beside the gains) was charged to
// the batches of its day (materials/CountLoss.h, PLAmount set): the line's
// batch is then its gain alone, and a line that gained nothing has none. A
// line whose loss is not charged (PLAmount empty: audited before, and its
// day no longer held it) keeps its loss as before: its batch is the whole
// difference, or, beside its gains, the sizes it found short are a second
// row of its own (GIN_ID -(ID + 5000000)), below 0, which carries nothing.
// Batches and movements still add up to the same stock, in all and of each
// size.
QString checkBatches(const QStringList& sizes)
{
    // Where the line found more of some sizes than its difference in all.
    const QString split = QStringLiteral("(g.Gain > 0.000000001 AND g.Gain > COALESCE(g.PLQty, 0) + 0.000000001)");
    const QString placed = QStringLiteral("(g.PLAmount IS NOT NULL)");
    QString plain, gain, kept, lost;
    for (const QString& s : sizes) {
        plain += QStringLiteral(", x.%1").arg(s);
        gain += (gain.isEmpty() ? QString() : QStringLiteral(" + ")) + QStringLiteral("CASE WHEN x.%1 > 0 THEN x.%1 ELSE 0 END").arg(s);
        kept += QStringLiteral(", CASE WHEN (%1 OR (%3 AND g.PLQty < 0)) AND g.%2 < 0 THEN 0 ELSE g.%2 END AS %2").arg(split, s, placed);
        lost += QStringLiteral(", CASE WHEN g.%1 < 0 THEN g.%1 ELSE 0 END AS %1").arg(s);
    }
    const QString lines = QStringLiteral("SELECT a.ID, b.BillNO, b.Create_Date, a.GoodsNO, %1 AS Price, a.PLQty, a.PLAmount, b.DepotNO, b.State")
                              .arg(kCheckPrice)
                          + sizeItems(sizes, countedSizes(sizes))
                          + QStringLiteral(" FROM GoodsCheck_Item a INNER JOIN GoodsCheck_Master b ON a.ListNO = b.ListNO"
                                           " LEFT OUTER JOIN GoodsCheck_Detail d ON d.ListNO = a.ListNO AND d.DetailNO = a.DetailNO"
                                           " WHERE b.State = 1");
    const QString withGain = QStringLiteral("SELECT x.ID, x.BillNO, x.Create_Date, x.GoodsNO, x.Price, x.PLQty, x.PLAmount, x.DepotNO, x.State%1,"
                                            " %2 AS Gain FROM (%3) x")
                                 .arg(plain, gain.isEmpty() ? QStringLiteral("0") : gain, lines);
    const QString head = QStringLiteral("SELECT 0 AS IsGet, %1 AS GIN_ID, g.BillNO, g.Create_Date, g.GoodsNO, g.Price, '盘点盈亏' AS Summary, %2 AS Qty");
    const QString tail = QStringLiteral(", g.DepotNO, g.State FROM (%1) g").arg(withGain);
    const QString offset = QString::number(kGoodsCheckBatchOffset);
    return head.arg(QStringLiteral("g.ID + ") + offset, QStringLiteral("CASE WHEN %1 THEN g.Gain ELSE g.PLQty END").arg(split))
        + kept + tail
        + QStringLiteral(" WHERE NOT (%1 AND NOT %2 AND g.PLQty < 0)").arg(placed, split)
        + QStringLiteral(" UNION ALL ")
        + head.arg(QStringLiteral("-(g.ID + ") + offset + QLatin1Char(')'), QStringLiteral("g.PLQty - g.Gain")) + lost + tail
        + QStringLiteral(" WHERE ") + split + QStringLiteral(" AND NOT ") + placed;
}

QString batchView(const QStringList& sizes)
{
    const QString head = QStringLiteral("0 AS IsGet, a.ID + %1 AS GIN_ID, b.BillNO, b.Create_Date, a.GoodsNO, a.Price, %2 AS Summary, %3 AS Qty");
    const QString tail = QStringLiteral(", b.%1 AS DepotNO, b.State FROM ");
    QStringList br;
    br << QStringLiteral("SELECT ") + head.arg(QString::number(kGoodsInBatchOffset),
                                               QStringLiteral("CASE b.BillType WHEN 1 THEN '物料入库' WHEN 2 THEN '托外入库'"
                                                              " WHEN 5 THEN '车间退料' WHEN 6 THEN '材料外加工' ELSE '入库' END"),
                                               QStringLiteral("a.Qty"))
              + sizeItems(sizes, QStringLiteral("a.%1")) + tail.arg(QStringLiteral("DepotNO"))
              + QStringLiteral("GoodsIN_Item a INNER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO");
    br << QStringLiteral("SELECT ") + head.arg(QString::number(kGoodsMoveBatchOffset), QStringLiteral("'调拨调入'"), QStringLiteral("a.Qty"))
              + sizeItems(sizes, QStringLiteral("a.%1")) + tail.arg(QStringLiteral("ToDepotNO"))
              + QStringLiteral("GoodsMove_Item a INNER JOIN GoodsMove_Master b ON a.ListNO = b.ListNO");
    br << checkBatches(sizes);
    return br.join(QStringLiteral(" UNION ALL "));
}

QString settleView()
{
    // A line waits for settlement while it names no batch, carries no picking
    // condition or mark, and has no charge row.
    auto branch = [](const QString& master, const QString& item, const QString& depot) {
        return QStringLiteral("SELECT m.%3 AS DepotNO, m.ListNO, m.Create_Date, '%2' AS ItemName FROM %1 m"
                              " WHERE EXISTS (SELECT 1 FROM %2 a WHERE a.ListNO = m.ListNO AND COALESCE(a.GIN_ID, 0) = 0"
                              " AND COALESCE(a.WhereSQL, '') = ''"
                              " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2))")
            .arg(master, item, depot);
    };
    return QStringList { branch(QStringLiteral("GoodsOut_Master"), QStringLiteral("GoodsOut_Item"), QStringLiteral("DepotNO")),
                         branch(QStringLiteral("GoodsMove_Master"), QStringLiteral("GoodsMove_Item"), QStringLiteral("FromDepotNO")),
                         branch(QStringLiteral("GoodsOutTW_Master"), QStringLiteral("GoodsOutTW_Item"), QStringLiteral("DepotNO")) }
        .join(QStringLiteral(" UNION ALL "));
}

QString findView(const QString& masterCols, const QString& lineCols, const QString& master, const QString& item)
{
    return QStringLiteral("SELECT b.ListNO, b.BillNO, b.State, b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo, %1,"
                          " a.ID, a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, %2, a.Memo1"
                          " FROM %3 b LEFT OUTER JOIN %4 a ON a.ListNO = b.ListNO")
        .arg(masterCols, lineCols, master, item);
}

void addView(db::SchemaRegistry& reg, const QString& name, std::function<QString(const QStringList&)> build)
{
    db::ViewDef v;
    v.name = name;
    v.area = kArea;
    v.dependsOnSizes = true;
    v.build = [build = std::move(build)](db::Backend, const QStringList& sizes) { return build(sizes); };
    reg.addView(v);
}

void addPlainView(db::SchemaRegistry& reg, const QString& name, const QString& sql)
{
    db::ViewDef v;
    v.name = name;
    v.area = kArea;
    v.sql = sql;
    reg.addView(v);
}

} // namespace

QString stockSlaveKey(const QString& alias)
{
    return QStringLiteral("COALESCE(%1.GIN_ID, -%1.GoodsNO)").arg(alias);
}

void registerStockViews(db::SchemaRegistry& reg)
{
    // Neither movement view is built over the other, so conditions reach
    // each branch directly on both back ends. The stock views and reports
    // read V_GoodsStockMX, whose outgoing lines also give their batch
    // charges (a movement valued at its batches); the stock test at save
    // reads V_GoodsStockMXb, the lines alone: the same sums, fewer rows.
    addView(reg, QStringLiteral("V_GoodsStockMX"), [](const QStringList& sizes) { return movementView(sizes, true); });
    addView(reg, QStringLiteral("V_GoodsStockMXb"), [](const QStringList& sizes) { return movementView(sizes, false); });
    addView(reg, QStringLiteral("V_GoodsInAll"), batchView);
    addPlainView(reg, QStringLiteral("V_GoodsStockMX_Slave"), slaveView(false));
    addPlainView(reg, QStringLiteral("V_GoodsStockMX_SlaveR"), slaveView(true));
    addPlainView(reg, QStringLiteral("V_GoodsOutSettle"), settleView());
    addPlainView(reg, QStringLiteral("V_GoodsIN"),
                 findView(QStringLiteral("b.BillType, b.DepotNO, b.ProviderNO, b.ProviderName, b.PayType, b.HaveTax, b.Consignee, b.DeptName, b.IsCheck"),
                          QStringLiteral("a.Qty, a.Price, a.FactPrice, a.SaleOrder, a.ProductNO, a.spID"),
                          QStringLiteral("GoodsIN_Master"), QStringLiteral("GoodsIN_Item")));
    addPlainView(reg, QStringLiteral("V_GoodsOut"),
                 findView(QStringLiteral("b.BillType, b.DepotNO, b.ProviderNO, b.ProviderName, b.PayType, b.HaveTax, b.DeptName, b.Receiptor"),
                          QStringLiteral("a.Qty, a.Price, a.StockQty, a.SaleOrder, a.ProductNO, a.GIN_ID, a.spID"),
                          QStringLiteral("GoodsOut_Master"), QStringLiteral("GoodsOut_Item")));
    addPlainView(reg, QStringLiteral("V_GoodsMove"),
                 findView(QStringLiteral("b.FromDepotNO AS DepotNO, b.FromDepotNO, b.ToDepotNO"),
                          QStringLiteral("a.Qty, a.Price, a.StockQty, a.GIN_ID"),
                          QStringLiteral("GoodsMove_Master"), QStringLiteral("GoodsMove_Item")));
    addPlainView(reg, QStringLiteral("V_GoodsOutTW"),
                 findView(QStringLiteral("b.DepotNO, b.ProviderNO, b.ProviderName"),
                          QStringLiteral("a.Qty, a.Price, a.StockQty, a.GoodsNO1, a.GoodsNO_BM1, a.GoodsName1, a.Qty1, a.SaleOrder, a.ProductNO, a.GIN_ID"),
                          QStringLiteral("GoodsOutTW_Master"), QStringLiteral("GoodsOutTW_Item")));
    addPlainView(reg, QStringLiteral("V_GoodsCheck"),
                 findView(QStringLiteral("b.DepotNO"),
                          QStringLiteral("a.OriginalQty, a.FactQty, a.PLQty, a.Price"),
                          QStringLiteral("GoodsCheck_Master"), QStringLiteral("GoodsCheck_Item")));
}

} // namespace materials
