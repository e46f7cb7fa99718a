#include "sales/GetOrder.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::EditorKind;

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
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

void TfrmGetOrder::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    // The site texts are on exactly when reading one of them can give text.
    m_siteMode = !core::ReadSiteText(dm(), QStringLiteral("isUse")).isEmpty();
}

QString TfrmGetOrder::BuildQuery()
{
    core::TDM& d = dm();
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(d, {});
        m_userFields.clear();
        for (const QString& name : d.UserFieldNames)
            m_userFields += QStringLiteral(",a.") + name;
        m_fieldsLoaded = true;
    }
    OpenQtyTerms t;
    t.book = Book;
    t.outsideWork = d.sys.isUseMakeTWOut;
    t.produced = true;
    t.producedByOutput = d.sys.isMakeTrackByOutput;
    const QString open = OpenQtyExpr(t);

    QString sql = QStringLiteral("SELECT a.IsGet, a.P_ID, b.BillNO, b.Create_Date, b.SaleType, b.CustomerNO, d.Customer, b.Place,"
                                 " a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, ");
    sql += open + QStringLiteral(" AS SQty, ");
    if (t.outsideWork)
        sql += QStringLiteral("fw.Qty AS FWQty, ");
    sql += QStringLiteral("a.Unit, a.Price, a.Qty, r.Qty AS RQty, COALESCE(m.Qty, 0) AS MQty, c.Qty AS AQty, "
                          "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                          " || COALESCE(a.Memo1, '') AS Memo1");
    sql += m_userFields;
    sql += OpenSizeList(d, t);
    sql += OrderLinesFrom() + OpenQtyJoins(d, t);
    sql += QStringLiteral(" WHERE ") + NotClosedFor(ClosedFor::Delivery);
    sql += QStringLiteral(" AND (%1 %2 0)").arg(open, d.sys.isShowForNegative ? QStringLiteral("<>") : QStringLiteral(">"));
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
    like(BillNOFilter, "b.BillNO");
    like(ProductNOFilter, "a.ProductNO");
    like(MaterialsFilter, "a.Materials");
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    sql += CustomerFilterCondition(d, filters, PlaceFilter, QStringLiteral("b.PlaceNO"));
    like(TypeFilter, "a.Type");
    const QString excluded = IntegerList(ExcludeKeys);
    if (!excluded.isEmpty())
        sql += QStringLiteral(" AND a.ProductID NOT IN (%1)").arg(excluded);
    sql += QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
    return sql;
}

void TfrmGetOrder::bbFindExecute()
{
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
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.fieldAt(i).name != QLatin1String("IsGet"))
            ds.fieldAt(i).readOnly = true;

    footers.erase(std::remove_if(footers.begin(), footers.end(),
                                 [&](const framework::ColumnFooter& f) { return f.field == QLatin1String("ProductNO") || f.field == QLatin1String("Type") || !ds.hasField(f.field) || ds.field(f.field).tag != 8; }),
                  footers.end());
    footers << framework::ColumnFooter{ QStringLiteral("ProductNO"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter{ QStringLiteral("Type"), framework::FooterKind::Count, {} };
    QStringList summed = { QStringLiteral("Qty"), QStringLiteral("AQty"), QStringLiteral("SQty") };
    if (!m_siteMode)
        summed << QStringLiteral("RQty") << QStringLiteral("MQty");
    if (dm().sys.isUseMakeTWOut)
        summed << QStringLiteral("FWQty");
    for (const QString& f : summed)
        footers << framework::ColumnFooter{ f, framework::FooterKind::Sum, {} };
}

} // namespace sales
