/*
 * Builds the SQL and the grid set-up of three stock query windows: stock as of a date, available
 * stock, and what is left of each receipt batch. Each constructor declares the filters and fixed
 * columns. FormShow fills the filters, builds a statement that returns no rows and adds the size
 * columns before it calls the base. bbFindClick then reads the filters into a new statement and
 * refreshes. The statement travels in dm.form.QuerySQL, so it has to be built before the refresh.
 * After a run AdoItemAfterOpen sets formats, tints and footers.
 */
#include "materials/GoodsStock.h"

#include "core/Keys.h"
#include "core/Rights.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "materials/StockPickers.h"
#include "materials/StockProcedures.h"
#include "materials/StockViews.h"

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FilterControl;
using framework::FooterKind;

// The name is the key that findFilter and filterText look the control up by, so it must match the
// strings used there. It passes through QLatin1String and can hold Latin-1 text only, while
// captions come as QString.
FilterControl filterControl(const char* name, const QString& caption, EditorKind kind, const QStringList& items)
{
    FilterControl f;
    f.name = QLatin1String(name);
    f.caption = caption;
    f.kind = kind;
    f.items = items;
    return f;
}

// A field that is already there keeps its type: only label and visibility are set, and the type
// argument counts for new fields alone. A second call on the same dataset therefore adds no second
// column.
void DeclareColumn(db::Dataset& ds, const char* name, const QString& label, db::FieldType type, bool visible)
{
    const QString field = QLatin1String(name);
    db::FieldDef& f = ds.hasField(field) ? ds.field(field) : ds.addField(field, type);
    f.displayLabel = label;
    f.visible = visible;
}

// Codes and names are parallel lists, so each entry must go into both. With emptyFirst the blank
// entry takes index 0 and the first depot index 1; without it the first depot is at 0. Callers
// pick their default by that index from the returned codes.
QStringList FillDepotBox(core::TDM& dm, FilterControl& box, bool emptyFirst)
{
    box.kind = EditorKind::CodeName;
    box.items.clear();
    box.itemNames.clear();
    if (emptyFirst) {
        box.items << QString();
        box.itemNames << QString();
    }
    for (const auto& [code, name] : MaterialDepots(dm)) {
        box.items << code;
        box.itemNames << name;
    }
    return box.items;
}

namespace {

FilterControl filter(const char* name, const QString& caption, EditorKind kind = EditorKind::Text, const QStringList& items = {})
{
    return filterControl(name, caption, kind, items);
}

// Unlike DeclareColumn this adds the field without looking for an existing one, so it belongs in
// the constructors, which run once per dataset.
void declare(db::Dataset& ds, const char* name, const QString& label, db::FieldType type, bool visible = true)
{
    db::FieldDef& f = ds.addField(QLatin1String(name), type);
    f.displayLabel = label;
    f.visible = visible;
}

// The old size columns go first, so that showing the window again does not double them. The wider
// 6 is set on the shared dm just around AddSizeFields; afterwards the width is 4, whatever it was
// before.
void addSizeFieldsWide(core::TDM& dm, db::Dataset& ds)
{
    core::RemoveSizeFields(ds);
    dm.SizeColumnWidth = 6;
    core::AddSizeFields(dm, ds, false);
    dm.SizeColumnWidth = 4;
}

// Appends to the list, so it is called after the fixed footers have been assigned.
void sizeFooters(core::TDM& dm, QList<ColumnFooter>& footers)
{
    for (const auto& s : core::SizeList(dm))
        footers << ColumnFooter { s.first, FooterKind::Sum, {} };
}

// A field the dataset does not have is skipped, so the caller need not check first.
void setFormat(db::Dataset& ds, const char* field, int decimals)
{
    if (ds.hasField(QLatin1String(field)))
        ds.field(QLatin1String(field)).displayFormat = core::DecimalFormatMask(decimals);
}

QString like(core::TDM& dm, const QString& expr, const QString& text)
{
    return containsLike(dm.conn().dialect(), expr, text);
}

} // namespace

// ---- 物料库存查询 ---------------------------------------------------------------

TfrmGoodsStock::TfrmGoodsStock(core::TDM& dm, QObject* parent) : framework::TfrmFBase1(dm, Caption, 341, parent)
{
    // RzCheckBox1 and DepotNO exclude each other, which FilterChanged sees to. RzCheckBox2 lifts
    // the State = 1 condition.
    filters << filter("StartDate", QStringLiteral("截止日期："), EditorKind::Date)
            << filter("DepotNO", QStringLiteral("仓库名称："), EditorKind::CodeName)
            << filter("TypeName", QStringLiteral("物料类别："), EditorKind::Combo)
            << filter("GoodsNO_BM", QStringLiteral("物料编号："))
            << filter("GoodsName", QStringLiteral("物料名称："))
            << filter("RzCheckBox1", QStringLiteral("分仓库显示库存"), EditorKind::Check)
            << filter("RzCheckBox2", QStringLiteral("包括未审核的单据"), EditorKind::Check);
    framework::setFilterHint(filters, QStringLiteral("GoodsName"), QStringLiteral("可输入物料名称或助记码"));
    // GoodsNO stays hidden: it is the integer key, and GoodsNO_BM carries the same label for the
    // user.
    declare(AdoItem, "GoodsNO", QStringLiteral("物料编号"), db::FieldType::Integer, false);
    declare(AdoItem, "GoodsNO_BM", QStringLiteral("物料编号"), db::FieldType::String);
    declare(AdoItem, "GoodsName", QStringLiteral("物料名称"), db::FieldType::String);
    declare(AdoItem, "TypeName", QStringLiteral("类别"), db::FieldType::String);
    declare(AdoItem, "Unit", QStringLiteral("计量单位"), db::FieldType::String);
    declare(AdoItem, "Price", QStringLiteral("单价"), db::FieldType::Float);
    declare(AdoItem, "StockQty", QStringLiteral("数量"), db::FieldType::Float);
    declare(AdoItem, "StockMoney", QStringLiteral("金额"), db::FieldType::Float);
}

void TfrmGoodsStock::FormShow()
{
    findFilter(filters, QStringLiteral("TypeName"))->items = MaterialTypeNames(dm());
    const QStringList depots = FillDepotBox(dm(), *findFilter(filters, QStringLiteral("DepotNO")), true);
    // The box has a blank first entry, so value(1) is the first real depot. With no depots it
    // yields an empty string, which BuildStockQuery takes as no single depot chosen.
    setFilterValue(filters, QStringLiteral("DepotNO"), depots.value(1));
    setFilterValue(filters, QStringLiteral("StartDate"), dm().clk().today().toString(QStringLiteral("yyyy-MM-dd")));
    setFilterValue(filters, QStringLiteral("RzCheckBox1"), QStringLiteral("0"));
    setFilterValue(filters, QStringLiteral("RzCheckBox2"), QStringLiteral("0"));
    // Set on every show, so that a window shown again also opens empty and without the depot
    // columns of an earlier run.
    m_firstBuild = true;
    BuildStockQuery();
    addSizeFieldsWide(dm(), AdoItem);
    framework::TfrmFBase1::FormShow();
}

// Ticking the box clears the depot, since the columns are meant to show depots side by side. The
// cleared depot does not untick the box again, because RzDBComboBox1Change acts on a non-empty
// depot only.
void TfrmGoodsStock::RzCheckBox1Click()
{
    if (filterText(QStringLiteral("RzCheckBox1")) == QLatin1String("1"))
        setFilterValue(filters, QStringLiteral("DepotNO"), QString());
}

// The counterpart: picking a depot unticks the box. A box at 0 gives RzCheckBox1Click nothing to
// do, so the two cannot chase each other.
void TfrmGoodsStock::RzDBComboBox1Change()
{
    if (!filterText(QStringLiteral("DepotNO")).isEmpty())
        setFilterValue(filters, QStringLiteral("RzCheckBox1"), QStringLiteral("0"));
}

void TfrmGoodsStock::FilterChanged(const QString& name)
{
    if (name == QLatin1String("RzCheckBox1"))
        RzCheckBox1Click();
    else if (name == QLatin1String("DepotNO"))
        RzDBComboBox1Change();
}

// Puts the statement together in layers: movements summed per material and batch, the batch's
// names and price joined to them, then one row per material and cost price. With the box ticked
// each depot adds a joined sum and a column QtyN. The method also changes the fields of AdoItem,
// so statement and columns must come from the same call.
void TfrmGoodsStock::BuildStockQuery()
{
    core::TDM& dm = this->dm();
    db::Connection& c = dm.conn();
    const db::Dialect& d = c.dialect();
    const bool unaudited = filterText(QStringLiteral("RzCheckBox2")) == QLatin1String("1");
    const bool perDepot = filterText(QStringLiteral("RzCheckBox1")) == QLatin1String("1");
    const QString depot = filterText(QStringLiteral("DepotNO"));
    QDate asOf = QDate::fromString(filterText(QStringLiteral("StartDate")), QStringLiteral("yyyy-MM-dd"));
    if (!asOf.isValid())
        asOf = dm.clk().today();
    // The limit is the start of the following day, not the date itself, so movements with a time
    // on the last day still count: for the 31st it takes everything before the 1st begins.
    const QString until = QStringLiteral(" AND (a.Create_Date < ") + d.dayStartLiteral(asOf.addDays(1)) + QLatin1Char(')');

    // C: the conditions of the main statement and of each depot column.
    QString cond;
    // cond goes into the main statement and again into every depot subquery. Both read
    // V_GoodsStockMX under the alias a, so a condition added here must keep to that alias and to
    // columns of that view.
    if (!unaudited)
        cond += QStringLiteral(" AND a.State = 1");
    cond += until;
    const QString code = filterText(QStringLiteral("GoodsNO_BM"));
    // Materials are narrowed through a subselect on Goods, since the movements are summed before
    // any names are joined to them.
    if (!code.isEmpty())
        cond += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + like(dm, QStringLiteral("GoodsNO_BM"), code) + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("GoodsName"));
    if (!name.isEmpty())
        cond += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + like(dm, QStringLiteral("GoodsName"), name)
                + QStringLiteral(" OR ") + like(dm, QStringLiteral("Recoll"), name) + QLatin1Char(')');
    const QString type = filterText(QStringLiteral("TypeName"));
    if (!type.isEmpty())
        cond += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (SELECT TypeID FROM GoodsType WHERE ")
                + like(dm, QStringLiteral("TypeName"), type) + QStringLiteral("))");
    // Kept out of cond because each depot subquery sets its own depot. Without a chosen depot the
    // rights filter takes its place, both in the main sum and in the list of depots below.
    const QString depotCond = depot.isEmpty() ? core::DepotRightsFilter(dm, QStringLiteral("a"))
                                              : QStringLiteral(" AND a.DepotNO = ") + db::quoted(depot);

    // Per-depot columns: every depot with movements up to the date.
    for (const auto& col : depotColumns)
        AdoItem.removeField(col.first);
    // The numbering starts again with each build and Qty1 may stand for another depot than last
    // time, so the old fields go before new ones are added.
    depotColumns.clear();
    QString cols, joins, having;
    if (perDepot && !m_firstBuild) {
        // The sum here leaves out Sign: a depot with 10 received and 10 issued, both held as
        // positive quantities, comes to 20 and gets its column, where the signed sum of 0 would
        // drop it. The material filters are not applied to this list, so a column may stay blank
        // for the materials shown.
        QSqlQuery q = c.query(QStringLiteral("SELECT a.DepotNO, b.Depot AS Name FROM V_GoodsStockMX a INNER JOIN Depot b ON a.DepotNO = b.DepotNO"
                                             " WHERE 1 = 1")
                              + (unaudited ? QString() : QStringLiteral(" AND a.State = 1")) + depotCond + until
                              + QStringLiteral(" GROUP BY a.DepotNO, b.Depot HAVING (SUM(a.Qty) <> 0) ORDER BY a.DepotNO"));
        int n = 0;
        while (q.next()) {
            ++n;
            const QString field = QStringLiteral("Qty%1").arg(n);
            // The depot sum is one figure per material and repeats on each batch row joined to it.
            // With 5 and 3 in two batches of one group both rows carry 8; MAX gives 8 where SUM
            // would give 16.
            cols += QStringLiteral(", MAX(D%1.Qty) AS %2").arg(n).arg(field);
            joins += QStringLiteral(" LEFT OUTER JOIN (SELECT a.GoodsNO, SUM(a.Sign * a.Qty) AS Qty FROM V_GoodsStockMX a WHERE (a.DepotNO = %1%2)"
                                    " GROUP BY a.GoodsNO) D%3 ON a.GoodsNO = D%3.GoodsNO")
                         .arg(db::quoted(q.value(0).toString()), cond)
                         .arg(n);
            // Keeps a material whose depots cancel out: 5 in one and -5 in another total 0 and
            // would fail the main condition, yet each depot column holds a figure.
            having += QStringLiteral(" OR (ABS(MAX(D%1.Qty)) > 0.001)").arg(n);
            depotColumns.append({ field, q.value(1).toString() });
        }
    }
    // The field names must equal the QtyN aliases of the statement; the user sees the depot's name
    // as the label.
    for (const auto& col : depotColumns) {
        db::FieldDef& f = AdoItem.addField(col.first, db::FieldType::Float);
        f.displayLabel = col.second;
        f.displayWidth = 10;
        f.displayFormat = core::DecimalFormatMask(dm.sys.QtyPoint_G);
    }
    // Set on every build because the field outlives it: beside depot columns the figure is a
    // total, alone it is the quantity.
    AdoItem.field(QStringLiteral("StockQty")).displayLabel = depotColumns.isEmpty() ? QStringLiteral("数量") : QStringLiteral("总数");

    // The movements are summed per material and batch first and the batch's
    // names and price joined to those sums: joining every movement to the
    // batch view and grouping by its texts costs twice as much. The window
    // opens with no rows: its first statement has a condition that holds
    // for none, which the server sees before it plans the movements.
    const QString movements = QStringLiteral("SELECT a.GoodsNO, ") + stockSlaveKey()
                              + QStringLiteral(" AS GIN_ID, SUM(a.Sign * a.Qty) AS Qty") + core::SizeSumList(dm, QStringLiteral("a.Sign * a."))
                              + QStringLiteral(" FROM V_GoodsStockMX a WHERE ") + (m_firstBuild ? QStringLiteral("1 = 0") : QStringLiteral("1 = 1"))
                              + depotCond + cond + QStringLiteral(" GROUP BY a.GoodsNO, ") + stockSlaveKey();
    // A row whose quantity sums to 0 while sizes are left (quantity taken
    // from a sized batch without sizes) is shown with them: they are the
    // figures the save weighs.
    QString sizesLeft;
    for (const auto& s : core::SizeList(dm))
        sizesLeft += QStringLiteral(" OR (ABS(SUM(a.%1)) > 0.001)").arg(s.first);
    // Batches at the same cost price merge: 4 and 6 at 2.5 give one row of 10 worth 25, while a
    // batch at 3 gets a row of its own. The batch view is an outer join, so a sum without a
    // matching batch still shows, with blank names. Quantities within 0.001 of zero count as zero,
    // which absorbs floating-point residue.
    dm.form.QuerySQL = QStringLiteral("SELECT a.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeName, b.Unit, b.CostPrice AS Price")
                       + cols + QStringLiteral(", SUM(a.Qty) AS StockQty, SUM(a.Qty * b.CostPrice) AS StockMoney")
                       + core::SizeSumList(dm, QStringLiteral("a.")) + QStringLiteral(" FROM (") + movements
                       + QStringLiteral(") a LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = a.GIN_ID") + joins
                       + QStringLiteral(" GROUP BY a.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeNO, b.TypeName, b.Recoll, b.Unit, b.CostPrice"
                                        " HAVING (ABS(SUM(a.Qty)) > 0.001)")
                       + sizesLeft + having + QStringLiteral(" ORDER BY b.TypeNO, b.Recoll, b.CostPrice");
    // The flag is dropped only here, after the depot columns and the movement condition above have
    // read it, so the next build runs in full.
    if (m_firstBuild) {
        dm.form.QuerySQL += d.limit(0);
        m_firstBuild = false;
        runsColumnsOnly();
    }
}

void TfrmGoodsStock::bbFindClick()
{
    BuildStockQuery();
    RefreshQuery();
}

void TfrmGoodsStock::AdoItemAfterOpen()
{
    setFormat(AdoItem, "StockQty", dm().sys.QtyPoint_G);
    setFormat(AdoItem, "Price", dm().sys.PricePoint);
    setFormat(AdoItem, "StockMoney", dm().sys.MoneyPoint);
    core::Tint(AdoItem, QStringLiteral("StockQty"), core::InfoColour);
    for (const char* green : { "Price", "StockMoney" })
        core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen);
    // The list is assigned anew rather than extended: depot columns can differ from run to run,
    // and old entries would name fields that were removed.
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("StockQty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("StockMoney"), FooterKind::Sum, {} } };
    for (const auto& col : depotColumns)
        gridFooters << ColumnFooter { col.first, FooterKind::Sum, {} };
    sizeFooters(dm(), gridFooters);
    // The base comes last in all three windows, when formats, tints and footers are in place.
    framework::TfrmFBase1::AdoItemAfterOpen();
}

void TfrmGoodsStock::bbPrintClick()
{
    framework::TfrmFBase1::bbPrintClick();
}

// ---- 可用库存查询 ---------------------------------------------------------------

TfrmGoodsStockKY::TfrmGoodsStockKY(core::TDM& dm, QObject* parent) : framework::TfrmFBase1(dm, Caption, 924, parent)
{
    // There is no depot or date filter: the stock figure sums the movements without regard to
    // either.
    filters << filter("TypeName", QStringLiteral("物料类别："), EditorKind::Combo)
            << filter("GoodsNO_BM", QStringLiteral("物料编号："))
            << filter("GoodsName", QStringLiteral("物料名称："));
    declare(AdoItem, "GoodsNO", QStringLiteral("物料编号"), db::FieldType::Integer, false);
    declare(AdoItem, "GoodsNO_BM", QStringLiteral("物料编号"), db::FieldType::String);
    declare(AdoItem, "GoodsName", QStringLiteral("物料名称"), db::FieldType::String);
    declare(AdoItem, "Unit", QStringLiteral("单位"), db::FieldType::String);
    declare(AdoItem, "TypeID", QStringLiteral("类别号"), db::FieldType::Integer, false);
    declare(AdoItem, "TypeNO", QStringLiteral("类别编号"), db::FieldType::String, false);
    declare(AdoItem, "TypeName", QStringLiteral("类别"), db::FieldType::String);
    // SQty is KQty plus IQty less OQty: 100 in stock, 40 on order and 30 still to be issued leave
    // 110 available.
    declare(AdoItem, "KQty", QStringLiteral("在库数量"), db::FieldType::Float);
    declare(AdoItem, "IQty", QStringLiteral("在途数量"), db::FieldType::Float);
    declare(AdoItem, "OQty", QStringLiteral("待领数量"), db::FieldType::Float);
    declare(AdoItem, "SQty", QStringLiteral("可用库存"), db::FieldType::Float);
}

void TfrmGoodsStockKY::FormShow()
{
    findFilter(filters, QStringLiteral("TypeName"))->items = MaterialTypeNames(dm());
    BuildAvailableQuery(true);
    addSizeFieldsWide(dm(), AdoItem);
    framework::TfrmFBase1::FormShow();
}

// Three derived tables are joined to Goods: k for stock, i for open purchases, o for open
// requirements. Each is grouped by GoodsNO and so gives at most one row per material; a table with
// more would multiply the figures of the others.
void TfrmGoodsStockKY::BuildAvailableQuery(bool columnsOnly)
{
    core::TDM& dm = this->dm();
    // The signed sum takes in movements whatever their State, unlike 物料库存查询, which leaves the
    // unaudited ones out unless asked.
    const QString k = QStringLiteral("SELECT GoodsNO, SUM(Sign * Qty) AS Qty") + core::SizeSumList(dm, QStringLiteral("Sign * "))
                      + QStringLiteral(" FROM V_GoodsStockMX GROUP BY GoodsNO");
    // The open part of a purchase line is ordered plus returned less received: 100 ordered, 70
    // received and 10 returned leave 40. Receipts and returns are summed per spID before the join,
    // so several receipts do not repeat the line. A line received in excess is left out rather
    // than counted as negative. The NOT NULL test on the closed lines matters: a single NULL there
    // would make NOT IN reject every line.
    const QString i = QStringLiteral("SELECT a.GoodsNO, SUM(COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0)) AS Qty")
                      + core::SizeSumDiffList(dm, QStringLiteral("SUM("), QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("c"))
                      + QStringLiteral(" FROM StockPlanning_Item a LEFT OUTER JOIN StockPlanning_Master b ON b.ListNO = a.ListNO"
                                       " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty")
                      + core::SizeSumList(dm, QString())
                      + QStringLiteral(" FROM GoodsIN_Item WHERE spID > 0 GROUP BY spID) c ON a.ID = c.spID"
                                       " LEFT OUTER JOIN (SELECT i.spID, SUM(i.Qty) AS Qty")
                      + core::SizeSumList(dm, QStringLiteral("i."))
                      // Returns to the supplier (kind 3) name the purchase line;
                      // an issue's spID is a requirement line.
                      + QStringLiteral(" FROM GoodsOut_Item i INNER JOIN GoodsOut_Master m ON m.ListNO = i.ListNO AND m.BillType = 3"
                                       " WHERE i.spID > 0 GROUP BY i.spID) r ON a.ID = r.spID"
                                       " WHERE a.ID NOT IN (SELECT spID FROM SPClose WHERE isClose = 1 AND spID IS NOT NULL)"
                                       " AND (COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) > 0)"
                                       " AND (b.BillType = '采购订单') GROUP BY a.GoodsNO");
    // A requirement line counts with what has not been issued: 50 required and 20 issued leave 30.
    // The join keeps to requirement lines named in StockPlanning_Detail. Rows of that table
    // without a requirement line drop out, as 0 - 0 > 0 is false.
    const QString o = QStringLiteral("SELECT a.GoodsNO, SUM(COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0)) AS Qty")
                      + core::SizeDiffList(dm, QStringLiteral("SUM("), QStringLiteral("a"), QStringLiteral("c"))
                      + QStringLiteral(" FROM MaterielRequirement_Item a RIGHT OUTER JOIN StockPlanning_Detail p ON a.ID = p.MRID"
                                       " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty")
                      + core::SizeSumList(dm, QString())
                      + QStringLiteral(" FROM GoodsOut_Detail GROUP BY spID) c ON a.ID = c.spID"
                                       " WHERE a.ID NOT IN (SELECT spID FROM MRClose WHERE isClose = 1 AND spID IS NOT NULL)"
                                       " AND (COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) > 0) GROUP BY a.GoodsNO");
    // A material whose quantity comes to 0 while sizes are left (38:+10,
    // 39:-10) is listed with them, as 物料库存查询 lists it.
    QString sizesLeft;
    for (const auto& s : core::SizeList(dm))
        sizesLeft += QStringLiteral(" OR ABS(COALESCE(k.%1, 0) + COALESCE(i.%1, 0) - COALESCE(o.%1, 0)) > 0.001").arg(s.first);
    // These conditions act on the joined goods row and not inside the three sums, so they choose
    // which materials are listed without changing a figure.
    QString where;
    const QString type = filterText(QStringLiteral("TypeName"));
    if (!type.isEmpty())
        where += QStringLiteral(" AND g.TypeID IN (SELECT TypeID FROM GoodsType WHERE ") + like(dm, QStringLiteral("TypeName"), type) + QStringLiteral(")");
    const QString code = filterText(QStringLiteral("GoodsNO_BM"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND ") + like(dm, QStringLiteral("g.GoodsNO_BM"), code);
    const QString name = filterText(QStringLiteral("GoodsName"));
    if (!name.isEmpty())
        where += QStringLiteral(" AND (") + like(dm, QStringLiteral("g.GoodsName"), name) + QStringLiteral(" OR ")
                 + like(dm, QStringLiteral("g.Recoll"), name) + QLatin1Char(')');
    // Starting from Goods lets a material with no stock but an open order appear; COALESCE counts
    // a missing side as 0. With 10 in stock, 20 coming and 30 wanted the row nets to 0 and is
    // hidden unless sizes are left. The quantity and size tests are ORed inside one pair of
    // brackets, closed before the filters are appended. Without the brackets AND would bind
    // tighter and the filters would hold for the last test alone.
    dm.form.QuerySQL = QStringLiteral("SELECT g.GoodsNO, g.GoodsNO_BM, g.GoodsName, g.Unit, g.TypeID, gt.TypeNO, gt.TypeName,"
                                      " k.Qty AS KQty, i.Qty AS IQty, o.Qty AS OQty,"
                                      " COALESCE(k.Qty, 0) + COALESCE(i.Qty, 0) - COALESCE(o.Qty, 0) AS SQty")
                       + core::SizeSumDiffList(dm, QString(), QStringLiteral("k"), QStringLiteral("i"), QStringLiteral("o"))
                       + QStringLiteral(" FROM Goods g LEFT OUTER JOIN GoodsType gt ON g.TypeID = gt.TypeID LEFT OUTER JOIN (") + k
                       + QStringLiteral(") k ON g.GoodsNO = k.GoodsNO LEFT OUTER JOIN (") + i
                       + QStringLiteral(") i ON g.GoodsNO = i.GoodsNO LEFT OUTER JOIN (") + o
                       + QStringLiteral(") o ON g.GoodsNO = o.GoodsNO WHERE (COALESCE(k.Qty, 0) + COALESCE(i.Qty, 0) - COALESCE(o.Qty, 0) <> 0")
                       + sizesLeft + QLatin1Char(')') + where + QStringLiteral(" ORDER BY gt.TypeNO, g.GoodsNO_BM");
    // The limit clause follows ORDER BY, so it has to be the last text appended.
    if (columnsOnly) {
        dm.form.QuerySQL += dm.conn().dialect().limit(0);
        runsColumnsOnly();
    }
}

void TfrmGoodsStockKY::bbFindClick()
{
    BuildAvailableQuery(false);
    RefreshQuery();
}

void TfrmGoodsStockKY::AdoItemAfterOpen()
{
    for (const char* f : { "KQty", "IQty", "OQty", "SQty" })
        setFormat(AdoItem, f, dm().sys.QtyPoint_G);
    for (const char* green : { "KQty", "SQty" })
        core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen);
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") } };
    // A side that shows blank was counted as 0 in SQty, so the totals keep the relation of the
    // rows: KQty plus IQty less OQty.
    for (const char* f : { "KQty", "IQty", "OQty", "SQty" })
        gridFooters << ColumnFooter { QLatin1String(f), FooterKind::Sum, {} };
    sizeFooters(dm(), gridFooters);
    framework::TfrmFBase1::AdoItemAfterOpen();
}

void TfrmGoodsStockKY::bbPrintClick()
{
    framework::TfrmFBase1::bbPrintClick();
}

// ---- 物料库存明细 ---------------------------------------------------------------

TfrmGoodsStockItem::TfrmGoodsStockItem(core::TDM& dm, QObject* parent) : framework::TfrmFBase1(dm, Caption, 342, parent)
{
    // cbDate switches the StartDate and EndDate pair on; both boxes are ignored while it is off.
    // DepotNO, TypeName and the dates narrow the batch view, the remaining texts narrow the
    // statement in BuildQuery, and GoodsNO_BM does one or the other, depending on how many codes
    // it holds.
    filters << filter("DepotNO", QStringLiteral("仓库名称："), EditorKind::CodeName)
            << filter("TypeName", QStringLiteral("物料类别："), EditorKind::Combo)
            << filter("cbDate", QStringLiteral("入库日期："), EditorKind::Check)
            << filter("StartDate", QString(), EditorKind::Date)
            << filter("EndDate", QStringLiteral("至"), EditorKind::Date)
            << filter("GoodsNO_BM", QStringLiteral("物料编号："))
            << filter("GoodsName", QStringLiteral("物料名称："))
            << filter("SaleOrder", QStringLiteral("销售订单："))
            << filter("ProductNO", QStringLiteral("产品货号："))
            << filter("ProviderName", QStringLiteral("供应商："))
            << filter("Memo1", QStringLiteral("备注："));
    framework::setFilterHint(filters, QStringLiteral("GoodsNO_BM"), QStringLiteral("可用逗号分隔进行连续输入，例如：31,23,45,9"));
    framework::setFilterHint(filters, QStringLiteral("GoodsName"), QStringLiteral("可输入物料名称或顺序码"));
    declare(AdoItem, "GIN_ID", QStringLiteral("批次"), db::FieldType::Integer, false);
    declare(AdoItem, "BillNO", QStringLiteral("入库单号"), db::FieldType::String);
    declare(AdoItem, "Create_Date", QStringLiteral("入库日期"), db::FieldType::DateTime);
    AdoItem.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    declare(AdoItem, "Summary", QStringLiteral("摘要"), db::FieldType::String);
    declare(AdoItem, "ProviderName", QStringLiteral("供应商"), db::FieldType::String);
    declare(AdoItem, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    declare(AdoItem, "GoodsNO_BM", QStringLiteral("物料编号"), db::FieldType::String);
    declare(AdoItem, "GoodsName", QStringLiteral("物料名称"), db::FieldType::String);
    declare(AdoItem, "Unit", QStringLiteral("计量单位"), db::FieldType::String);
    declare(AdoItem, "TypeName", QStringLiteral("物料类别"), db::FieldType::String);
    // Qty is what the batch brought in, AQty what has been charged to it and SQty the rest. Money
    // is therefore SQty at the batch's own price, not the value of the receipt.
    declare(AdoItem, "Qty", QStringLiteral("入库数"), db::FieldType::Float);
    declare(AdoItem, "AQty", QStringLiteral("已出库"), db::FieldType::Float);
    declare(AdoItem, "SQty", QStringLiteral("库存数"), db::FieldType::Float);
    declare(AdoItem, "Price", QStringLiteral("进价"), db::FieldType::Float);
    declare(AdoItem, "Money", QStringLiteral("库存金额"), db::FieldType::Float);
    declare(AdoItem, "SaleOrder", QStringLiteral("指令单号"), db::FieldType::String);
    declare(AdoItem, "ProductNO", QStringLiteral("产品货号"), db::FieldType::String);
    declare(AdoItem, "Memo1", QStringLiteral("备注"), db::FieldType::String);
    findFilter(filters, QStringLiteral("GoodsNO_BM"))->caption = QStringLiteral("物料编号：");
}

void TfrmGoodsStockItem::FormShow()
{
    findFilter(filters, QStringLiteral("TypeName"))->items = MaterialTypeNames(dm());
    // The batch view is made for the depot chosen, so the box gets no blank entry and the default
    // is index 0.
    const QStringList depots = FillDepotBox(dm(), *findFilter(filters, QStringLiteral("DepotNO")), false);
    setFilterValue(filters, QStringLiteral("DepotNO"), depots.value(0));
    const QDate today = dm().clk().today();
    setFilterValue(filters, QStringLiteral("cbDate"), QStringLiteral("1"));
    setFilterValue(filters, QStringLiteral("StartDate"), today.addDays(-dm().sys.OrderDays).toString(QStringLiteral("yyyy-MM-dd")));
    setFilterValue(filters, QStringLiteral("EndDate"), today.toString(QStringLiteral("yyyy-MM-dd")));
    // No view has been made for this window yet, so the columns are read from V_GoodsInAll, which
    // must offer the same column names as the view bbFindClick creates.
    BuildQuery(QStringLiteral("V_GoodsInAll"), true);
    addSizeFieldsWide(dm(), AdoItem);
    framework::TfrmFBase1::FormShow();
}

// batchSource is placed in the FROM clause as it stands. It has to supply GIN_ID, BillNO,
// Create_Date, GoodsNO, Price, Summary, Qty and the size columns. Depot, type and dates are not
// applied here, because bbFindClick gives them to the view.
void TfrmGoodsStockItem::BuildQuery(const QString& batchSource, bool columnsOnly)
{
    core::TDM& dm = this->dm();
    QString where;
    // An empty filter adds nothing; a filled one adds a contains match on the given column.
    auto add = [&](const char* f, const char* expr) {
        const QString t = filterText(QLatin1String(f));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + like(dm, QLatin1String(expr), t);
    };
    // One code narrows the batches themselves (查询); several, any of them.
    const QStringList codes = framework::filterParts(filterText(QStringLiteral("GoodsNO_BM")));
    // Input such as 31,23 lists the materials whose code contains 31 or 23. A single code adds
    // nothing here, because bbFindClick hands it to the view. The two size checks must stay
    // complementary, or a code would be ignored or applied twice.
    if (codes.size() > 1) {
        QStringList any;
        for (const QString& code : codes)
            any << like(dm, QStringLiteral("GoodsNO_BM"), code);
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    const QString name = filterText(QStringLiteral("GoodsName"));
    if (!name.isEmpty())
        where += QStringLiteral(" AND (") + like(dm, QStringLiteral("b.GoodsName"), name) + QStringLiteral(" OR ")
                 + like(dm, QStringLiteral("b.Recoll"), name) + QLatin1Char(')');
    add("ProviderName", "b.ProviderName");
    add("SaleOrder", "b.SaleOrder");
    add("ProductNO", "b.ProductNO");
    add("Memo1", "b.Memo1");
    // Remainder of each size: the batch's size less its charges.
    QString sizes;
    // The aliases are the plain size names, so the size columns added in FormShow receive what is
    // left and not what came in.
    for (const auto& s : core::SizeList(dm))
        sizes += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(c.%1, 0) AS %1").arg(s.first);
    // A batch of 100 at 2.5 with 60 charged shows SQty 40 and Money 100. Charges are summed per
    // GIN_ID before the join, so they do not repeat the batch. AQty stays blank for an untouched
    // batch, while COALESCE keeps its remainder from turning NULL. A used-up batch drops out, but
    // ABS keeps one charged beyond its quantity, with a negative remainder. GIN_ID closes the
    // sort, so batches of the same moment keep a fixed order.
    dm.form.QuerySQL = QStringLiteral("SELECT a.GIN_ID, a.BillNO, a.Create_Date, b.ProviderName, a.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.Unit,"
                                      " b.TypeName, a.Price, a.Summary, b.SaleOrder, b.ProductNO, b.Memo1, a.Qty, c.Qty AS AQty,"
                                      " a.Qty - COALESCE(c.Qty, 0) AS SQty, (a.Qty - COALESCE(c.Qty, 0)) * a.Price AS Money")
                       + sizes + QStringLiteral(" FROM ") + batchSource
                       + QStringLiteral(" a LEFT OUTER JOIN V_GoodsStockMX_SlaveR b ON a.GIN_ID = b.GIN_ID LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty")
                       + core::SizeSumList(dm, QString())
                       + QStringLiteral(" FROM GoodsOutAll_Detail GROUP BY GIN_ID) c ON a.GIN_ID = c.GIN_ID"
                                        " WHERE (ABS(a.Qty - COALESCE(c.Qty, 0)) > 0.001)")
                       + where + QStringLiteral(" ORDER BY b.TypeNO, b.GoodsNO_BM, a.Create_Date, a.GIN_ID");
    if (columnsOnly)
        dm.form.QuerySQL += dm.conn().dialect().limit(0);
}

// Makes a batch view for this run, points the statement at it and refreshes, in that order, since
// the statement names the view.
void TfrmGoodsStockItem::bbFindClick()
{
    core::TDM& dm = this->dm();
    // The time stamp gives each run a view name of its own, so that it does not meet the view of
    // another run.
    const QString view = QStringLiteral("Tmp_V_") + core::MakeTimeStampId(dm);
    core::MaterialSelection sel;
    const QStringList codes = framework::filterParts(filterText(QStringLiteral("GoodsNO_BM")));
    // With several codes codeContains stays unset and the view takes in every code; BuildQuery
    // then does the narrowing.
    if (codes.size() == 1)
        sel.codeContains = codes.first();
    sel.typeContains = filterText(QStringLiteral("TypeName"));
    QDate from, to;
    // With the box off both dates stay null QDate values; a text that is not in yyyy-MM-dd form
    // gives an invalid date as well.
    if (filterText(QStringLiteral("cbDate")) == QLatin1String("1")) {
        from = QDate::fromString(filterText(QStringLiteral("StartDate")), QStringLiteral("yyyy-MM-dd"));
        to = QDate::fromString(filterText(QStringLiteral("EndDate")), QStringLiteral("yyyy-MM-dd"));
    }
    // The guard is a named local so that it lives until after RefreshQuery: the statement reads
    // the view by name and needs it to exist while it runs.
    const core::StockViewGuard guard = core::MakeGoodsInView(dm, filterText(QStringLiteral("DepotNO")), from, to, view, sel);
    BuildQuery(view, false);
    RefreshQuery();
}

void TfrmGoodsStockItem::AdoItemAfterOpen()
{
    setFormat(AdoItem, "Price", dm().sys.PricePoint);
    for (const char* f : { "Qty", "AQty", "SQty" })
        setFormat(AdoItem, f, dm().sys.QtyPoint_G);
    setFormat(AdoItem, "Money", dm().sys.MoneyPoint);
    for (const char* green : { "SQty", "Money" })
        core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") } };
    // Price has no total, since adding up unit prices of different batches would mean nothing.
    for (const char* f : { "Qty", "AQty", "SQty", "Money" })
        gridFooters << ColumnFooter { QLatin1String(f), FooterKind::Sum, {} };
    sizeFooters(dm(), gridFooters);
    framework::TfrmFBase1::AdoItemAfterOpen();
}

void TfrmGoodsStockItem::bbPrintClick()
{
    framework::TfrmFBase1::bbPrintClick();
}

} // namespace materials
