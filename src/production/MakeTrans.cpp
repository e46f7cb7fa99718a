/*
 * Lists, per product description, what order lines received less what re-production plans took,
 * with both totals and the difference. The constructor prepares the filters and FormShow asks for
 * a first run that brings only the columns; a search then builds the statement from the filters as
 * they stand. AdoItemAfterOpen labels, formats and totals the result, so it depends on the aliases
 * IQty, AQty and SQty that BuildQuery hands out.
 */
#include "production/MakeTrans.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

TfrmMakeTransKC::TfrmMakeTransKC(core::TDM& dm, QObject* parent)
    : TfrmProductionQuery(dm, QStringLiteral("半成品库存"), ModuleNo, false, parent)
{
    // The statement reads Order_Item as a, so the user fields must be that table's. Left empty,
    // the base class would take those of the production lines, which this statement does not join.
    m_userFieldTable = QStringLiteral("Order_Item");
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    const QString colorLabel = core::GetProductFieldCaption(dm, QStringLiteral("CaiJiao"), QStringLiteral("颜色")) + QStringLiteral("：");
    filters = {
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(ColorFilter), colorLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("颜色")), {}, true },
    };
}

QString TfrmMakeTransKC::BuildQuery()
{
    core::TDM& d = dm();
    // Serves both as the select list and as the GROUP BY, so a column added here lands in both.
    // Price is among them: one product ordered at two prices gives two rows.
    const QString keys = QStringLiteral("a.P_ID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Price");
    // A line with 10 received and nothing taken counts 10 - 0 = 10; without COALESCE the missing
    // side would make the difference NULL. The WHERE tests each order line before grouping: a line
    // with 10 received and 10 taken is left out of IQty and AQty too, while two lines at +5 and -5
    // both pass and their group shows 0.
    QString sql = QStringLiteral("SELECT ") + keys
        + QStringLiteral(", SUM(i.Qty) AS IQty, SUM(c.Qty) AS AQty, SUM(COALESCE(i.Qty, 0) - COALESCE(c.Qty, 0)) AS SQty")
        + m_userFields + core::SizeDiffList(d, QStringLiteral("SUM("), QStringLiteral("i"), QStringLiteral("c"))
        + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN Order_Master b ON b.ListNO = a.ListNO")
        + sales::ReceivedJoin(d, sales::ReceivedFrom::Detail)
        + QStringLiteral(" LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty%1 FROM MakeTransPlan_Detail GROUP BY ProductID) c"
                         " ON a.ProductID = c.ProductID")
              .arg(core::SizeSumList(d, {}))
        + QStringLiteral(" WHERE (COALESCE(i.Qty, 0) - COALESCE(c.Qty, 0) <> 0) AND (b.State = 1)");
    sql += sales::LikeFilter(d, filters, SpecFilter, QStringLiteral("a.Spec"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    sql += sales::LikeFilter(d, filters, ColorFilter, QStringLiteral("a.CaiJiao"));
    // m_userFields is put straight behind the keys, so it must be empty or bring its own leading
    // comma.
    return sql + QStringLiteral(" GROUP BY ") + keys + m_userFields + QStringLiteral(" ORDER BY a.ProductNO, a.Type");
}

void TfrmMakeTransKC::FormShow()
{
    showQuery(6, true);
}

void TfrmMakeTransKC::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("P_ID"), {}, false);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    Label(ds, QStringLiteral("IQty"), QStringLiteral("入库数"));
    Label(ds, QStringLiteral("AQty"), QStringLiteral("出库数"));
    Label(ds, QStringLiteral("SQty"), QStringLiteral("库存数"));
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen, core::TintAt::Column);
    for (const char* f : { "IQty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    // The query is opened again with each search; without the clearing the totals would pile up.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("SQty"), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmMakeTransKC::bbPrintClick()
{
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

} // namespace production
