/*
 * Builds the pickers that list order lines still open for delivery. The filter boxes become SQL
 * conditions, BuildQuery joins them to the open-quantity expression, bbFindExecute hands the
 * statement to the base picker, and AdoGetDataAfterOpen then captions, formats and locks the
 * columns of the result. The derived pickers keep this path and change the delivery book, the
 * grouping or the quantity that deliveries are set against. Expressions, size columns and joins
 * come from OpenQtyTerms values that must agree with one another within a statement.
 */
#include "sales/GetOrder.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::EditorKind;

namespace {

// The order remark, "." and the line remark.
QString MemoColumn()
{
    // Remarks "urgent" and "blue" give "urgent.blue"; with either one empty or NULL the other
    // stands alone, since a comparison with NULL falls to the ELSE branch and adds no dot.
    return QStringLiteral("COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                          " || COALESCE(a.Memo1, '') AS Memo1");
}

} // namespace

TfrmGetOrder::TfrmGetOrder(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent)
{
    setCaption(QStringLiteral("选取订单未发明细"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    const QString orderNO = core::ReadSiteText(dm, QStringLiteral("OrderNO"));
    const QString orderDate = core::ReadSiteText(dm, QStringLiteral("OrderDate"));
    const QDate today = dm.clk().today();
    // The order of the entries matters: TfrmGetOrder11 changes the caption of the fourth one by
    // its index. The dates are stored as yyyy-MM-dd text, the format filterConditions parses them
    // with.
    filters = {
        { QLatin1String(DateBox), orderDate.isEmpty() ? QStringLiteral("订货日期：") : orderDate + QStringLiteral("："),
          EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          SpanStart(dm, dm.sys.OrderDays, 10).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(BillNOFilter), orderNO.isEmpty() ? QStringLiteral("订单号：") : orderNO + QStringLiteral("："),
          EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
    };
    // The call goes through the virtual method when a result opens, well after construction, so a
    // derived picker's override is the one that runs.
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

void TfrmGetOrder::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    // The site texts are on exactly when reading one of them can give text.
    m_siteMode = !core::ReadSiteText(dm(), QStringLiteral("isUse")).isEmpty();
}

QString TfrmGetOrder::userFieldList()
{
    // The names are read once per picker and then kept. Each comes with its leading comma, as in
    // ",a.F1,a.F2", so the result can follow a finished column list and is harmless when there are
    // no user fields.
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(dm(), {});
        m_userFields.clear();
        for (const QString& name : dm().UserFieldNames)
            m_userFields += QStringLiteral(",a.") + name;
        m_fieldsLoaded = true;
    }
    return m_userFields;
}

// Each condition starts with " AND", so the caller must already have written a WHERE with at least
// one term. The aliases a and b, the order line and its order, have to exist in the caller's FROM.
QString TfrmGetOrder::filterConditions(bool providerFirst)
{
    core::TDM& d = dm();
    QString sql;
    if (d.sys.isMustCheck)
        sql += QStringLiteral(" AND (b.State = 1)");
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
        // A date box that holds no date matches no order, as an empty range does.
        if (from.isValid() && to.isValid())
            sql += QStringLiteral(" AND ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
        else
            sql += QStringLiteral(" AND (1 = 0)");
    }
    auto like = [&](const char* box, const char* expr) { sql += LikeFilter(d, filters, box, QLatin1String(expr)); };
    // The same box filters the supplier when the caller asks for it and isUseProviderOfP is on;
    // TfrmGetOrder11 changes the box's caption under that same setting.
    like(BillNOFilter, providerFirst && d.sys.isUseProviderOfP ? "a.ProviderName" : "b.BillNO");
    like(ProductNOFilter, "a.ProductNO");
    like(MaterialsFilter, "a.Materials");
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    sql += CustomerFilterCondition(d, filters, PlaceFilter, QStringLiteral("b.PlaceNO"));
    like(TypeFilter, "a.Type");
    // IntegerList keeps whole numbers only, so no other text from ExcludeKeys reaches the
    // statement. An empty list adds nothing, because NOT IN () is not valid everywhere. In the
    // summary picker the excluded lines drop out of the sums as well.
    const QString excluded = IntegerList(ExcludeKeys);
    if (!excluded.isEmpty())
        sql += QStringLiteral(" AND a.ProductID NOT IN (%1)").arg(excluded);
    return sql;
}

QString TfrmGetOrder::BuildQuery()
{
    core::TDM& d = dm();
    // One set of terms feeds the open expression, the size columns and the joins. Changing a term
    // for just one of them could leave the statement naming an alias that is not joined.
    OpenQtyTerms t;
    t.book = Book;
    t.outsideWork = d.sys.isUseMakeTWOut;
    t.produced = true;
    t.producedByOutput = d.sys.isMakeTrackByOutput;
    const QString open = OpenQtyExpr(t);

    QString sql = QStringLiteral("SELECT a.IsGet, a.P_ID, b.BillNO, b.Create_Date, b.SaleType, b.CustomerNO, d.Customer, b.Place,"
                                 " a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, ");
    sql += open + QStringLiteral(" AS SQty, ");
    // fw.Qty is named under the same term that is passed to the joins; naming it without
    // outsideWork would risk an unknown alias.
    if (t.outsideWork)
        sql += QStringLiteral("fw.Qty AS FWQty, ");
    sql += QStringLiteral("a.Unit, a.Price, a.Qty, r.Qty AS RQty, COALESCE(m.Qty, 0) AS MQty, c.Qty AS AQty, ") + MemoColumn();
    sql += userFieldList();
    sql += OpenSizeList(d, t);
    sql += OrderLinesFrom() + OpenQtyJoins(d, t);
    sql += QStringLiteral(" WHERE ") + NotClosedFor(ClosedFor::Delivery);
    // An order of 10 with 12 delivered is open by -2: it is listed with isShowForNegative and left
    // out without it. A line open by exactly 0 is left out either way.
    sql += QStringLiteral(" AND (%1 %2 0)").arg(open, d.sys.isShowForNegative ? QStringLiteral("<>") : QStringLiteral(">"));
    sql += filterConditions();
    sql += QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
    return sql;
}

void TfrmGetOrder::bbFindExecute()
{
    // The statement has to be in place before the base method runs the search. BuildQuery is
    // virtual, so the derived pickers need no bbFindExecute of their own.
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

void TfrmGetOrder::AdoGetDataAfterOpen()
{
    db::Dataset& ds = AdoGetData;
    SetupProductColumns(dm(), ds);
    const QString orderNO = core::ReadSiteText(dm(), QStringLiteral("OrderNO"));
    const QString orderDate = core::ReadSiteText(dm(), QStringLiteral("OrderDate"));
    Label(ds, QStringLiteral("BillNO"), orderNO.isEmpty() ? QStringLiteral("订单号") : orderNO, false);
    Label(ds, QStringLiteral("Create_Date"), orderDate.isEmpty() ? QStringLiteral("订货日期") : orderDate);
    // Derived pickers run this method on their own results, and the summary has no Create_Date, so
    // the field is tested before its format is set.
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("销售类型"), false);
    Label(ds, QStringLiteral("CustomerNO"), {}, false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("P_ID"), {}, false);
    Label(ds, QStringLiteral("ProductID"), {}, false);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Qty"), m_siteMode ? QStringLiteral("入库数") : QStringLiteral("订单数"));
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"), !m_siteMode);
    Label(ds, QStringLiteral("AQty"), QStringLiteral("已发数"));
    Label(ds, QStringLiteral("FWQty"), QStringLiteral("外加工"), false);
    Label(ds, QStringLiteral("SQty"), QStringLiteral("未发数"));
    Label(ds, QStringLiteral("MQty"), QStringLiteral("投产数"), !m_siteMode);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    if (m_siteMode && ds.hasField(QStringLiteral("ProductNO")))
        ds.field(QStringLiteral("ProductNO")).displayWidth = 12;
    for (const char* name : { "Qty", "RQty", "MQty", "AQty", "SQty", "FWQty" })
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint);
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    // Leaves the tick IsGet as the one column the user can change; the quantities shown are those
    // the caller takes over.
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.fieldAt(i).name != QLatin1String("IsGet"))
            ds.fieldAt(i).readOnly = true;

    QStringList summed = { QStringLiteral("Qty"), QStringLiteral("AQty"), QStringLiteral("SQty") };
    if (!m_siteMode)
        summed << QStringLiteral("RQty") << QStringLiteral("MQty");
    if (dm().sys.isUseMakeTWOut)
        summed << QStringLiteral("FWQty");
    setFooters(summed);
}

// Derived pickers call this again after the base handler already has, so the ProductNO and Type
// footers are removed before being added back and do not appear twice. Of the others, a footer
// stays if its field is in the result and has tag 8. The hasField test must come before the tag is
// read.
void TfrmGetOrder::setFooters(const QStringList& summed)
{
    db::Dataset& ds = AdoGetData;
    footers.erase(std::remove_if(footers.begin(), footers.end(),
                                 [&](const framework::ColumnFooter& f) { return f.field == QLatin1String("ProductNO") || f.field == QLatin1String("Type") || !ds.hasField(f.field) || ds.field(f.field).tag != 8; }),
                  footers.end());
    footers << framework::ColumnFooter{ QStringLiteral("ProductNO"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter{ QStringLiteral("Type"), framework::FooterKind::Count, {} };
    for (const QString& f : summed)
        footers << framework::ColumnFooter{ f, framework::FooterKind::Sum, {} };
}

// ---- the other delivery pickers ------------------------------------------------------------

TfrmGetOrder_A::TfrmGetOrder_A(core::TDM& dm, QObject* parent) : TfrmGetOrder(dm, parent)
{
    // BuildQuery reads Book at each search, so setting it after the base constructor is early
    // enough.
    Book = DeliveryBook::SaleOut;
}

TfrmGetOrder4::TfrmGetOrder4(core::TDM& dm, QObject* parent) : TfrmGetOrder(dm, parent)
{
    setCaption(QStringLiteral("选取订单未发汇总"));
}

QString TfrmGetOrder4::BuildQuery()
{
    core::TDM& d = dm();
    OpenQtyTerms t;
    t.book = Book;
    t.outsideWork = d.sys.isUseMakeTWOut;
    t.produced = true;
    t.producedByOutput = d.sys.isMakeTrackByOutput;
    const QString open = OpenQtyExpr(t);
    // Used both as the select list and as GROUP BY, so a column added here stays valid in both.
    // Price is part of it: two lines of one product open by 10 and 5 make one row of 15 at the
    // same price, and two rows at different prices.
    const QString group = QStringLiteral("a.IsGet, a.P_ID, b.CustomerNO, d.Customer, b.Place, a.ProductNO, a.Type, a.Spec,"
                                         " a.Materials, a.CaiJiao, a.Unit, a.Price")
        + userFieldList();
    QString sql = QStringLiteral("SELECT ") + group + QStringLiteral(", SUM(") + open + QStringLiteral(") AS SQty");
    if (t.outsideWork)
        sql += QStringLiteral(", SUM(fw.Qty) AS FWQty");
    sql += QStringLiteral(", SUM(a.Qty) AS Qty, SUM(r.Qty) AS RQty, SUM(COALESCE(m.Qty, 0)) AS MQty, SUM(c.Qty) AS AQty");
    sql += OpenSizeSumList(d, t);
    sql += OrderLinesFrom() + OpenQtyJoins(d, t);
    // The test applies to single order lines before they are summed. With isShowForNegative, lines
    // open by 5 and -5 both pass and give a row of 0; without it the -5 line is dropped and the
    // row shows 5.
    QString where = QStringLiteral(" WHERE ") + NotClosedFor(ClosedFor::Delivery);
    where += QStringLiteral(" AND (%1 %2 0)").arg(open, d.sys.isShowForNegative ? QStringLiteral("<>") : QStringLiteral(">"));
    where += filterConditions();
    // Kept as a pair and replaced on each build, so they describe the last statement built.
    // Changing one without the other would make a group's lines no longer add up to its row.
    SummaryPickWhere = where;
    SummaryPickTerms = t;
    sql += where + QStringLiteral(" GROUP BY ") + group + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.ProductNO, a.Type");
    return sql;
}

void TfrmGetOrder4::AdoGetDataAfterOpen()
{
    TfrmGetOrder::AdoGetDataAfterOpen();
    // A total has no order number to hide behind the column chooser.
    Label(AdoGetData, QStringLiteral("CustomerNO"), {}, false);
}

TfrmGetOrder4_A::TfrmGetOrder4_A(core::TDM& dm, QObject* parent) : TfrmGetOrder4(dm, parent)
{
    Book = DeliveryBook::SaleOut;
}

namespace {

// The columns the receipt and production pickers share with the line picker.
QString pickedLineColumns()
{
    // Ends in a comma, so the caller must go on with at least one more column.
    return QStringLiteral("SELECT a.IsGet, a.P_ID, b.BillNO, b.Create_Date, b.SaleType, b.CustomerNO, d.Customer, b.Place,"
                          " a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.ProviderName, a.Unit, a.Price,"
                          " a.Qty, r.Qty AS RQty, c.Qty AS AQty, ");
}

// Names missing from the result are skipped, so one list can serve results with differing columns.
void hideAll(db::Dataset& ds, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (ds.hasField(QLatin1String(n)))
            ds.field(QLatin1String(n)).visible = false;
}

} // namespace

TfrmGetOrder11::TfrmGetOrder11(core::TDM& dm, QObject* parent) : TfrmGetOrder(dm, parent)
{
    setCaption(QStringLiteral("选取产品入库明细"));
    if (dm.sys.isUseProviderOfP) {
        QString label = QStringLiteral("供应商：");
        core::SetCaptionLabel(dm, label, QStringLiteral("ProviderName"));
        // Index 3 is the BillNOFilter entry set up by the base constructor. Moving the entries
        // there would put the supplier caption on another box.
        filters[3].caption = label;
    }
}

QString TfrmGetOrder11::BuildQuery()
{
    core::TDM& d = dm();
    // Receipts and production are matched against delivery notes, whichever
    // note opens the picker.
    OpenQtyTerms ordered;
    ordered.produced = true;
    // Two sets of terms: t measures what was received and not yet delivered, which becomes SQty
    // and the filter, while ordered gives the quantity still owed, shown as qQty. The joins come
    // from ordered together with ReceivedJoin, so whatever the expression of t refers to must be
    // supplied by those two.
    OpenQtyTerms t;
    t.from = OpenFrom::Received;
    t.received = ReceivedFrom::Item;
    const QString open = OpenQtyExpr(t);
    QString sql = pickedLineColumns() + QStringLiteral("i.Qty AS IQty, ") + OpenQtyExpr(ordered) + QStringLiteral(" AS qQty, ")
        + QStringLiteral("COALESCE(m.Qty, 0) AS MQty, ") + open + QStringLiteral(" AS SQty, ") + MemoColumn();
    sql += userFieldList() + OpenSizeList(d, t);
    sql += OrderLinesFrom() + OpenQtyJoins(d, ordered) + ReceivedJoin(d, ReceivedFrom::Item);
    // isShowForNegative plays no part here: a line delivered beyond what was received is not
    // listed.
    sql += QStringLiteral(" WHERE ") + NotClosedFor(ClosedFor::Delivery) + QStringLiteral(" AND (%1 > 0)").arg(open);
    sql += filterConditions(true);
    sql += QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
    return sql;
}

void TfrmGetOrder11::AdoGetDataAfterOpen()
{
    // The base handler goes first because the labels below replace some of its own, such as Qty,
    // which it captions 入库数 in site mode while here that caption belongs to IQty.
    TfrmGetOrder::AdoGetDataAfterOpen();
    db::Dataset& ds = AdoGetData;
    auto d = [this]() -> core::TDM& { return dm(); };
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"), d().sys.isUseProviderOfP);
    Label(ds, QStringLiteral("IQty"), QStringLiteral("入库数"));
    Label(ds, QStringLiteral("qQty"), QStringLiteral("欠数"));
    Label(ds, QStringLiteral("MQty"), QStringLiteral("采购数"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订单数"));
    // Follows the labels because Label also takes a visibility; hiding a column earlier could be
    // undone by it.
    hideAll(ds, { "Qty", "RQty", "qQty", "MQty", "BillNO", "SaleType", "Place" });
    // These two columns are not among those the base handler formats.
    for (const char* name : { "IQty", "qQty" })
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = core::DecimalFormatMask(d().sys.QtyPoint);
    core::Tint(ds, QStringLiteral("IQty"), core::MoneyGreen, core::TintAt::Column);
    setFooters({ QStringLiteral("Qty"), QStringLiteral("RQty"), QStringLiteral("qQty"), QStringLiteral("MQty"),
                 QStringLiteral("AQty"), QStringLiteral("IQty"), QStringLiteral("SQty") });
}

TfrmGetOrder12::TfrmGetOrder12(core::TDM& dm, QObject* parent) : TfrmGetOrder(dm, parent)
{
    setCaption(QStringLiteral("选取生产指令明细"));
}

QString TfrmGetOrder12::BuildQuery()
{
    core::TDM& d = dm();
    OpenQtyTerms ordered;
    // t measures production and re-production not yet delivered and drives SQty, the sizes, the
    // filter and the joins. The default terms in ordered serve the qQty column alone, so the joins
    // of t must also cover every alias that expression uses.
    OpenQtyTerms t;
    t.from = OpenFrom::Produced;
    t.reproduced = true;
    t.producedWithoutPurchaseSummaries = true;
    const QString open = OpenQtyExpr(t);
    // m1.Qty is selected unconditionally, so the joins built from t have to supply m1.
    QString sql = pickedLineColumns() + OpenQtyExpr(ordered) + QStringLiteral(" AS qQty, COALESCE(m.Qty, 0) AS MQty,"
                                                                              " m1.Qty AS M1Qty, ")
        + open + QStringLiteral(" AS SQty, ") + MemoColumn();
    sql += userFieldList() + OpenSizeList(d, t);
    sql += OrderLinesFrom() + OpenQtyJoins(d, t);
    sql += QStringLiteral(" WHERE ") + NotClosedFor(ClosedFor::Delivery) + QStringLiteral(" AND (%1 > 0)").arg(open);
    sql += filterConditions();
    sql += QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
    return sql;
}

void TfrmGetOrder12::AdoGetDataAfterOpen()
{
    // As in the receipt picker, the base captions come first and are then replaced: MQty and Qty
    // get fixed captions here, whatever the site mode.
    TfrmGetOrder::AdoGetDataAfterOpen();
    db::Dataset& ds = AdoGetData;
    auto d = [this]() -> core::TDM& { return dm(); };
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"), d().sys.isUseProviderOfP);
    Label(ds, QStringLiteral("qQty"), QStringLiteral("欠数"));
    Label(ds, QStringLiteral("MQty"), QStringLiteral("投产数"));
    Label(ds, QStringLiteral("M1Qty"), QStringLiteral("再产数"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订单数"));
    // Qty and MQty stay visible here, unlike in the receipt picker, as production is the figure
    // deliveries are set against.
    hideAll(ds, { "RQty", "qQty", "BillNO", "SaleType", "Place" });
    if (ds.hasField(QStringLiteral("M1Qty")))
        ds.field(QStringLiteral("M1Qty")).displayFormat = core::DecimalFormatMask(d().sys.QtyPoint);
    core::Tint(ds, QStringLiteral("MQty"), core::MoneyGreen, core::TintAt::Column);
    core::ShowOrderIDColumn(d(), ds);
    // Replaces the base call's choice of sums with this picker's own columns, M1Qty and qQty among
    // them; it runs on the same footers list, which setFooters first thins out.
    setFooters({ QStringLiteral("Qty"), QStringLiteral("RQty"), QStringLiteral("qQty"), QStringLiteral("M1Qty"),
                 QStringLiteral("AQty"), QStringLiteral("MQty"), QStringLiteral("SQty") });
}

} // namespace sales
