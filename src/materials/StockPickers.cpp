/*
 * Lets the clerk search a depot's material stock and choose what to take, either as totals per
 * material or batch by batch. Each search turns the filters into conditions, makes a temporary
 * view of the depot's movements, puts the query into dm.form.PickerSQL and lets the base class run
 * it into AdoGetData. Column types, edit limits and number formats are set around that run. The
 * batch search then lowers its rows to what the depot can still give on the bill's day, and leaves
 * the total per material in OfferedInAll.
 */
#include "materials/StockPickers.h"

#include "core/Keys.h"
#include "core/Rights.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "db/NumberList.h"
#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"
#include "materials/GoodsStock.h"
#include "materials/StockProcedures.h"
#include "materials/StockViews.h"

namespace materials {

namespace {

// Gives the kind and items defaults, so that a plain text filter needs only a name and a caption.
framework::FilterControl filter(const char* name, const QString& caption, framework::EditorKind kind = framework::EditorKind::Text,
                                const QStringList& items = {})
{
    return filterControl(name, caption, kind, items);
}

// Declares a result column with its label (the query lends nothing else).
void label(db::Dataset& ds, const char* field, const QString& text, bool visible = true)
{
    // GoodsNO and GIN_ID are listed here too, but the integer test below comes first and decides
    // their type.
    static const QStringList numbers { QStringLiteral("GoodsNO"), QStringLiteral("GIN_ID"), QStringLiteral("SQty"),
                                       QStringLiteral("Price"), QStringLiteral("Money"), QStringLiteral("Qty"), QStringLiteral("AQty") };
    const QString name = QLatin1String(field);
    db::FieldType type = db::FieldType::String;
    if (name == QLatin1String("GoodsNO") || name == QLatin1String("GIN_ID"))
        type = db::FieldType::Integer;
    else if (numbers.contains(name))
        type = db::FieldType::Float;
    else if (name == QLatin1String("Create_Date"))
        type = db::FieldType::DateTime;
    // A field that already exists keeps its type; only its label and visibility change.
    db::FieldDef& f = ds.hasField(name) ? ds.field(name) : ds.addField(name, type);
    f.displayLabel = text;
    f.visible = visible;
}

// What the batches of batchView carry for a bill of day, per GIN_ID (Qty
// and every size), as a table to join: every charge on them, or with a day
// those that stay where they are for it: the charges of bills dated by the
// end of the day, of lines naming their batch, and of stock-takings' losses
// (they never move). A later bill's spread
// charge moves on to a batch of its own day where the bill of day takes the
// batch it lies on.
QString chargesThatStay(core::TDM& dm, const QString& batchView, const QDate& day)
{
    // Stays empty without a valid day, and the sum then takes in every charge on the batches.
    QString stay;
    if (day.isValid()) {
        // The bound is midnight at the start of the next day and is compared with <, so a bill
        // written late in the evening of the day still counts.
        const QString end = dm.conn().dialect().dateTimeLiteral(QDateTime(day.addDays(1), QTime(0, 0)));
        // One of three grounds is enough for a charge to stay: its bill is dated by the day, its
        // line names this very batch, or its ListNO is a stock-taking's. The second has to match
        // GIN_ID as well as the line, because a line without a named batch may be spread over
        // several.
        stay = QStringLiteral(" AND (EXISTS (SELECT 1 FROM (SELECT ListNO, Create_Date FROM GoodsOut_Master UNION ALL"
                              " SELECT ListNO, Create_Date FROM GoodsMove_Master UNION ALL SELECT ListNO, Create_Date FROM GoodsOutTW_Master) m"
                              " WHERE m.ListNO = c.ListNO AND m.Create_Date < %1)"
                              " OR EXISTS (SELECT 1 FROM (SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOut_Item UNION ALL"
                              " SELECT ListNO, DetailNO2, GIN_ID FROM GoodsMove_Item UNION ALL SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOutTW_Item) a"
                              " WHERE a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2 AND a.GIN_ID = c.GIN_ID)"
                              " OR EXISTS (SELECT 1 FROM GoodsCheck_Master k WHERE k.ListNO = c.ListNO))")
                   .arg(end);
    }
    // Batches without such a charge get no row here, so the caller joins this table with an outer
    // join and reads a missing sum as 0.
    return QStringLiteral("(SELECT c.GIN_ID, SUM(c.Qty) AS Qty") + core::SizeSumList(dm, QStringLiteral("c."))
           + QStringLiteral(" FROM GoodsOutAll_Detail c WHERE c.GIN_ID IN (SELECT GIN_ID FROM ") + batchView + QLatin1Char(')') + stay
           + QStringLiteral(" GROUP BY c.GIN_ID)");
}

// The batches a batch pick lists (rows: GIN_ID, GoodsNO, SQty and the
// sizes) offer no more of a material than the depot holds, as quantities
// are kept; with the bill's day, no more than it holds from that day on.
// Every batch the day can take is listed with what it can give: what it has
// left after the charges that stay, no more than the material's stock (in
// all and of each size), which caps what the rows give together too
// (inAll, per material). A row with nothing left then, or a remainder that
// is 0 as quantities are kept (what many charges leave in the last digits),
// is not offered.
void offerWhatTheDepotHolds(core::TDM& dm, const QString& depotNO, const QDate& day, db::Dataset& rows, QHash<int, double>& inAll)
{
    // Cleared before the early return, so an empty search does not leave the caps of the search
    // before it.
    inAll.clear();
    if (!rows.active() || rows.isEmpty())
        return;
    // Each material once, so its stock is asked for in one call however many batches it has. Note
    // that valueAt counts rows from 0 while setRecNo counts from 1.
    QList<int> materials;
    for (int r = 0; r < rows.recordCount(); ++r)
        if (const int g = rows.valueAt(r, QStringLiteral("GoodsNO")).toInt(); !materials.contains(g))
            materials << g;
    const QString kQty = QStringLiteral("Qty");
    // Only sizes the query brought back are capped; the others have no field to write to.
    QStringList sizes;
    for (const auto& z : core::SizeList(dm))
        if (rows.hasField(z.first))
            sizes << z.first;
    const auto stock = core::LeastStockFromDay(dm, depotNO, QString(), materials, day, sizes);
    // A material missing from the stock result, or with negative stock, is capped at 0.
    for (int g : std::as_const(materials))
        inAll.insert(g, std::max(0.0, core::KeptQuantity(stock.value(g).value(kQty))));
    // Rows to drop are only remembered here. Dropping them inside the loops would shift the record
    // numbers the loops run on.
    QList<db::Bookmark> none;
    for (int r = 1; r <= rows.recordCount(); ++r) {
        rows.setRecNo(r);
        const QHash<QString, double> held = stock.value(rows.asInt(QStringLiteral("GoodsNO")));
        rows.edit();
        // Each row is capped by itself: with 20 in stock, a batch with 30 left offers 20, while
        // batches with 15 and 10 left keep their figures. Together those two come to 25, which is
        // why inAll carries the 20 as well.
        const double qty = std::min(rows.asFloat(QStringLiteral("SQty")), held.value(kQty));
        rows.setValue(QStringLiteral("SQty"), qty, true);
        // An empty size stays empty and is not turned into 0; a negative one is raised to 0.
        for (const QString& f : std::as_const(sizes))
            if (!rows.value(f).isNull())
                rows.setValue(f, std::max(0.0, std::min(rows.asFloat(f), held.value(f))), true);
        rows.post();
        if (!(core::KeptQuantity(rows.asFloat(QStringLiteral("SQty"))) > 0))
            none << rows.bookmark();
    }
    // A batch offering more than it has free as its charges lie counts on
    // later spread charges moving off it: offered only as far as they can
    // (a later line by sizes whose size no other batch of its day holds, or
    // whose other batch a count's loss holds, stays).
    if (day.isValid()) {
        // From here on all charges count, later ones included, to find the rows whose offer relies
        // on some of them moving away.
        QList<qint64> gins;
        for (int r = 0; r < rows.recordCount(); ++r)
            gins << rows.valueAt(r, QStringLiteral("GIN_ID")).toLongLong();
        QHash<qint64, double> charged;
        if (!gins.isEmpty())
            for (const QVariantMap& c : dm.conn().rows(QStringLiteral("SELECT GIN_ID, SUM(Qty) AS Qty FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID")
                                                           .arg(db::NumberList(gins))))
                charged.insert(ColumnValue(c, QStringLiteral("GIN_ID")).toLongLong(), ColumnValue(c, kQty).toDouble());
        for (int r = 1; r <= rows.recordCount(); ++r) {
            rows.setRecNo(r);
            const qint64 gin = rows.value(QStringLiteral("GIN_ID")).toLongLong();
            const double offer = rows.asFloat(QStringLiteral("SQty"));
            // A batch of 100 with 40 charged has 60 free. If 30 of the charges may move, the query
            // offered 90, which is more than 60 and has to be checked; an offer of 60 or less
            // needs nothing to move and is passed over. The 1e-9 keeps rounding from causing a
            // check.
            if (!(offer > core::KeptQuantity(rows.asFloat(kQty) - charged.value(gin)) + 1e-9))
                continue;
            // The answer can only lower the offer: if it is as large or larger, the row stays as
            // it is.
            const double gives = core::KeptQuantity(NamedBatchGives(dm, depotNO, day, rows.asInt(QStringLiteral("GoodsNO")), gin, offer));
            if (gives >= offer)
                continue;
            rows.edit();
            rows.setValue(QStringLiteral("SQty"), gives, true);
            // No size may offer more than the row gives in all, so a size of 50 in a row cut to 35
            // becomes 35.
            for (const QString& f : std::as_const(sizes))
                if (!rows.value(f).isNull())
                    rows.setValue(f, std::min(rows.asFloat(f), gives), true);
            rows.post();
            if (!(gives > 0))
                none << rows.bookmark();
        }
    }
    // Merged before the rows are dropped, so that the capped figures count as the loaded data and
    // not as edits by the clerk.
    rows.mergeChangeLog();
    for (const db::Bookmark& b : std::as_const(none))
        rows.dropRow(b);
    // The loops leave the cursor on a late row; the clerk should start at the top.
    rows.first();
}

} // namespace

// Returns pairs of depot number and name, ordered by number. The rights condition is appended
// straight after the WHERE clause, so it has to come as a further condition, not as a clause of
// its own.
QList<QPair<QString, QString>> MaterialDepots(core::TDM& dm, bool withRights)
{
    QList<QPair<QString, QString>> out;
    const QString rights = withRights ? core::DepotRightsFilter(dm, QStringLiteral("Depot")) : QString();
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT DepotNO, Depot FROM Depot WHERE (DepotType = :t)") + rights
                                      + QStringLiteral(" ORDER BY DepotNO"),
                                  { { QStringLiteral("t"), QStringLiteral("材料仓库") } });
    while (q.next())
        out.append({ q.value(0).toString(), q.value(1).toString() });
    return out;
}

// Ordered by TypeNO, so the combo lists the types in their own order and not by name.
QStringList MaterialTypeNames(core::TDM& dm)
{
    QStringList out;
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT TypeName FROM GoodsType ORDER BY TypeNO"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// ---- totals picker ------------------------------------------------------------

TfrmGetDataStockPD::TfrmGetDataStockPD(core::TDM& dm, QObject* parent)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetDataStockPD"), parent)
{
    setCaption(QStringLiteral("选取物料库存"));
    // The names given here are the keys by which FormShow and bbFindExecute reach the filters, so
    // a renamed filter has to be renamed there too.
    filters << filter("cbDepot", QStringLiteral("仓库名称："), framework::EditorKind::Label)
            << filter("cbType", QStringLiteral("物料类别："), framework::EditorKind::Combo)
            << filter("edCode", QStringLiteral("物料编号："))
            << filter("edName", QStringLiteral("物料名称："));
    // Hidden from the clerk, but part of each row, because the material code shown beside it is
    // not the key the stock is kept by.
    label(AdoGetData, "GoodsNO", QStringLiteral("物料号"), false);
    label(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    label(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    label(AdoGetData, "Unit", QStringLiteral("计量单位"));
    label(AdoGetData, "TypeName", QStringLiteral("物料类别"));
    label(AdoGetData, "SQty", QStringLiteral("库存数量"));
    label(AdoGetData, "Price", QStringLiteral("进价"));
    label(AdoGetData, "Money", QStringLiteral("金额"));
    for (const char* green : { "SQty", "Money" })
        core::Tint(AdoGetData, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    footers << framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter { QStringLiteral("Unit"), framework::FooterKind::Count, {} }
            << framework::ColumnFooter { QStringLiteral("SQty"), framework::FooterKind::Sum, {} }
            << framework::ColumnFooter { QStringLiteral("Money"), framework::FooterKind::Sum, {} };
}

void TfrmGetDataStockPD::FormShow()
{
    findFilter(filters, QStringLiteral("cbType"))->items = MaterialTypeNames(dm());
    // A depot that is not among the listed ones is shown by its bare number.
    QString depotText = DepotNO;
    for (const auto& d : MaterialDepots(dm()))
        if (d.first == DepotNO)
            depotText = d.first + QLatin1Char(' ') + d.second;   // as the bills read it
    setFilterText(QStringLiteral("cbDepot"), depotText);
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::FormShow();
}

// Sums the signed movements of the depot into one row per material. An empty filter adds no
// condition, so a search without filters lists the whole depot.
void TfrmGetDataStockPD::bbFindExecute()
{
    core::TDM& dm = this->dm();
    // The time stamp gives each search its own view name, so it does not meet a view left by
    // another.
    const QString view = QStringLiteral("Tmp_V_") + core::MakeTimeStampId(dm);
    core::MaterialSelection sel;
    sel.codeContains = filterText(QStringLiteral("edCode"));
    // Held in a named local up to the end of the method, because the query run below still reads
    // from the view; an unnamed guard would end with this statement.
    const core::StockViewGuard guard = core::MakeGoodsStockView(dm, DepotNO, {}, {}, view, sel);
    QString where;
    if (!filterText(QStringLiteral("edCode")).isEmpty())
        where += QStringLiteral(" AND ") + containsCondition(QStringLiteral("b.GoodsNO_BM"), filterText(QStringLiteral("edCode")));
    const QString name = filterText(QStringLiteral("edName"));
    // The brackets keep the OR inside its own condition; without them a match on Recoll would get
    // round the other filters.
    if (!name.isEmpty())
        where += QStringLiteral(" AND (") + containsCondition(QStringLiteral("b.GoodsName"), name) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("b.Recoll"), name) + QLatin1Char(')');
    const QString type = filterText(QStringLiteral("cbType"));
    if (!type.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (SELECT TypeID FROM GoodsType WHERE ")
                 + containsCondition(QStringLiteral("TypeName"), type) + QStringLiteral("))");
    // The sign makes stock out of movements: 10 in and 4 out give 6, and at a CostPrice of 2.5 a
    // Money of 15. HAVING drops totals within 0.001 of zero but keeps negative ones, so a depot
    // that is overdrawn still shows. TypeNO is grouped only so that the rows can be sorted by it.
    dm.form.PickerSQL = QStringLiteral("SELECT a.IsGet, a.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.Unit, b.TypeName, b.CostPrice AS Price,"
                                       " SUM(a.sign * a.Qty) AS SQty, SUM(a.sign * a.Qty * b.CostPrice) AS Money")
                        + core::SizeSumList(dm, QStringLiteral("a.sign * a.")) + QStringLiteral(" FROM ") + view
                        + QStringLiteral(" a LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = ") + stockSlaveKey()
                        + QStringLiteral(" WHERE (1 = 1)") + where
                        + QStringLiteral(" GROUP BY a.IsGet, a.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.Unit, b.TypeNO, b.TypeName, b.Recoll, b.CostPrice"
                                         " HAVING (ABS(SUM(a.sign * a.Qty)) > 0.001) ORDER BY b.TypeNO, b.GoodsNO_BM");
    // Runs the statement just stored in PickerSQL, so it has to come after it and before the
    // fields are adjusted.
    framework::TfrmGetBase1::bbFindExecute();
    // Only the figure to take (库存数, and its sizes) is typed, as the
    // picker's hint says.
    typeOnlyTickAnd(QStringLiteral("SQty"));
    // The number of decimals comes from the system settings, separately for quantities, prices and
    // amounts.
    AdoGetData.field(QStringLiteral("SQty")).displayFormat = core::DecimalFormatMask(dm.sys.QtyPoint_G);
    AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(dm.sys.PricePoint);
    AdoGetData.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(dm.sys.MoneyPoint);
}

// ---- batch picker -------------------------------------------------------------

TfrmGetDataGInID::TfrmGetDataGInID(core::TDM& dm, QObject* parent)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetDataGInID"), parent)
{
    setCaption(QStringLiteral("选取物料库存明细"));
    // The date range counts only while cbDate is ticked; edFrom and edTo are ignored otherwise.
    filters << filter("edCode", QStringLiteral("物料编号："))
            << filter("edName", QStringLiteral("物料名称："))
            << filter("cbDate", QStringLiteral("入库日期："), framework::EditorKind::Check)
            << filter("edFrom", QString(), framework::EditorKind::Date)
            << filter("edTo", QStringLiteral("至"), framework::EditorKind::Date)
            << filter("edOrder", QStringLiteral("指令单号："))
            << filter("edProduct", QStringLiteral("产品货号："))
            << filter("edProvider", QStringLiteral("供应商："))
            << filter("edMemo", QStringLiteral("备注："));
    // The batch id means nothing to the clerk and is hidden, yet offerWhatTheDepotHolds finds each
    // row's charges by it.
    label(AdoGetData, "GIN_ID", QStringLiteral("批次"), false);
    label(AdoGetData, "GoodsNO", QStringLiteral("物料号"), false);
    label(AdoGetData, "BillNO", QStringLiteral("入库单号"));
    label(AdoGetData, "Create_Date", QStringLiteral("入库日期"));
    AdoGetData.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    label(AdoGetData, "Summary", QStringLiteral("摘要"));
    label(AdoGetData, "ProviderName", QStringLiteral("供应商"));
    label(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    label(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    label(AdoGetData, "Unit", QStringLiteral("计量单位"));
    label(AdoGetData, "TypeName", QStringLiteral("物料类别"));
    label(AdoGetData, "Price", QStringLiteral("进价"));
    label(AdoGetData, "Qty", QStringLiteral("入库数"));
    label(AdoGetData, "AQty", QStringLiteral("已出库"));
    label(AdoGetData, "SQty", QStringLiteral("库存数"));
    label(AdoGetData, "SaleOrder", QStringLiteral("指令单号"));
    label(AdoGetData, "ProductNO", QStringLiteral("产品货号"));
    label(AdoGetData, "Memo1", QStringLiteral("备注"));
    core::Tint(AdoGetData, QStringLiteral("SQty"), core::MoneyGreen, core::TintAt::Footer);
    footers << framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter { QStringLiteral("Unit"), framework::FooterKind::Count, {} }
            << framework::ColumnFooter { QStringLiteral("Qty"), framework::FooterKind::Sum, {} }
            << framework::ColumnFooter { QStringLiteral("AQty"), framework::FooterKind::Sum, {} }
            << framework::ColumnFooter { QStringLiteral("SQty"), framework::FooterKind::Sum, {} };
}

void TfrmGetDataGInID::FormShow()
{
    // The base runs first, so the defaults set below stand whatever it does to the filters.
    framework::TfrmGetBase1::FormShow();
    const QDate today = dm().clk().today();
    setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
    // Written in the same yyyy-MM-dd form that bbFindExecute parses; another form would give an
    // invalid date and so no lower bound.
    setFilterText(QStringLiteral("edFrom"), today.addDays(-dm().sys.OrderDays).toString(QStringLiteral("yyyy-MM-dd")));
    setFilterText(QStringLiteral("edTo"), today.toString(QStringLiteral("yyyy-MM-dd")));
    dm().form.PickerShowsSizes = true;
}

// Lists the depot's batches that still have something left for the bill's day. A search needs a
// material code or a ticked date range, and a refused one returns before PickerSQL is touched, so
// the rows already listed stay.
void TfrmGetDataGInID::bbFindExecute()
{
    core::TDM& dm = this->dm();
    const QString code = filterText(QStringLiteral("edCode"));
    // Both stay invalid when the range is not ticked. The end is then still set by BillDate if the
    // picker has one: with an end on day 20 and a bill of day 15, the search stops at day 15.
    QDate from, to;
    if (filterText(QStringLiteral("cbDate")) == QLatin1String("1")) {
        from = QDate::fromString(filterText(QStringLiteral("edFrom")), QStringLiteral("yyyy-MM-dd"));
        to = QDate::fromString(filterText(QStringLiteral("edTo")), QStringLiteral("yyyy-MM-dd"));
        // The limit holds only without a material code, which narrows the search by itself. A span
        // of 90 days passes and 91 is refused.
        if (code.isEmpty() && from.isValid() && to.isValid() && from.daysTo(to) > 90) {
            dm.prompt().info(QStringLiteral("查询日期跨度不能太长，否则影响速度！"));
            return;
        }
    } else if (code.isEmpty()) {
        dm.prompt().info(QStringLiteral("请输入“物料编号”或“日期范围”的查询条件！"));
        return;
    }
    // A bill takes the batches of its day or before.
    if (BillDate.isValid() && (!to.isValid() || BillDate < to))
        to = BillDate;
    const QString view = QStringLiteral("Tmp_V_") + core::MakeTimeStampId(dm);
    core::MaterialSelection sel;
    sel.codeContains = code;
    const core::StockViewGuard guard = core::MakeGoodsInView(dm, DepotNO, from, to, view, sel);
    QString where;
    // Adds one condition for each filter that is filled in. It changes where by reference, so it
    // has to be called before the statement is put together.
    auto like = [&](const char* f, const QString& expr) {
        const QString t = filterText(QLatin1String(f));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(expr, t);
    };
    const QString name = filterText(QStringLiteral("edName"));
    if (!name.isEmpty())
        where += QStringLiteral(" AND (") + containsCondition(QStringLiteral("b.GoodsName"), name) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("b.Recoll"), name) + QLatin1Char(')');
    like("edProvider", QStringLiteral("b.ProviderName"));
    like("edOrder", QStringLiteral("b.SaleOrder"));
    like("edProduct", QStringLiteral("b.ProductNO"));
    like("edMemo", QStringLiteral("b.Memo1"));
    // SQty is what came in minus the charges that stay: 100 in and 30 staying leave 70. AQty shows
    // those same charges and is empty for a batch without any, hence the COALESCE. Batches with
    // nothing left are dropped at once, and the rest are sorted by material, then day and batch
    // id, so the oldest batch of a material comes first.
    dm.form.PickerSQL = QStringLiteral("SELECT a.IsGet, a.GIN_ID, a.BillNO, a.Create_Date, b.ProviderName, a.GoodsNO, b.GoodsNO_BM,"
                                       " b.GoodsName, b.Unit, b.TypeName, a.Price, a.Summary, b.SaleOrder, b.ProductNO, b.Memo1,"
                                       " a.Qty, c.Qty AS AQty, a.Qty - COALESCE(c.Qty, 0) AS SQty")
                        + core::SizeColMinusList(dm, QString(), QStringLiteral("a"), QStringLiteral("c")) + QStringLiteral(" FROM ")
                        + view + QStringLiteral(" a LEFT OUTER JOIN V_GoodsStockMX_SlaveR b ON a.GIN_ID = b.GIN_ID LEFT OUTER JOIN ")
                        + chargesThatStay(dm, view, BillDate) + QStringLiteral(" c ON a.GIN_ID = c.GIN_ID WHERE (a.Qty - COALESCE(c.Qty, 0) > 0)") + where
                        + QStringLiteral(" ORDER BY b.TypeNO, b.GoodsNO_BM, a.Create_Date, a.GIN_ID");
    framework::TfrmGetBase1::bbFindExecute();
    // Works on the loaded rows, so it has to follow the base's run. It may lower SQty, drop rows,
    // and fills OfferedInAll with the most that each material's rows may give together.
    offerWhatTheDepotHolds(dm, DepotNO, BillDate, AdoGetData, OfferedInAll);
    // Only the figure to take (库存数, and its sizes) is typed, as the
    // picker's hint says.
    typeOnlyTickAnd(QStringLiteral("SQty"));
    // Still in the rows though not shown; the order and product number filters search these values
    // without needing their columns.
    for (const char* hidden : { "BillNO", "TypeName", "SaleOrder", "ProductNO" })
        AdoGetData.field(QLatin1String(hidden)).visible = false;
    AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(dm.sys.PricePoint);
    for (const char* q : { "Qty", "AQty", "SQty" })
        AdoGetData.field(QLatin1String(q)).displayFormat = core::DecimalFormatMask(dm.sys.QtyPoint_G);
}

} // namespace materials
