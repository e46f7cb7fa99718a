#include "production/ProductStock.h"

#include "core/Captions.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "db/Schema.h"
#include "framework/GetProduct.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FilterControl;
using framework::FooterKind;
using sales::Label;

namespace {

const QString kArea = QStringLiteral("production");

QString sizeColumns(const QStringList& sizes, const QString& alias)
{
    QString s;
    for (const QString& size : sizes)
        s += QStringLiteral(", %1.%2").arg(alias, size);
    return s;
}

// Quantity per size of a movement without sizes.
QString noSizes(const QStringList& sizes)
{
    QString s;
    for (int i = 0; i < sizes.size(); ++i)
        s += QStringLiteral(", 0");
    return s;
}

// The product a return names. The register keeps the model only, and several
// products may share a model (one per customer, or a variant). The return
// names only a product its texts name as a typed line's link would
// (framework::ProductNamedBySql): a model of one product whose 规格 the
// return contradicts is not it. Of several, the return names the one that
// fits it best, when one alone does: first by its 颜色 not contradicting
// what the return line says, then by the customer having been delivered it
// (a delivery note or a stock-out note), then by its being kept for that
// customer. Where products tie for the best, or none is named, the return
// counts under its model as typed, as every other bill's line does.
QString returnFit(const QString& x)
{
    return QStringLiteral(
               "(CASE WHEN COALESCE(r.CaiJiao, '') NOT IN ('', COALESCE(%1.CaiJiao, '')) THEN 4 ELSE 0 END"
               " + CASE WHEN EXISTS (SELECT 1 FROM Sale_Item si INNER JOIN Sale_Master sm ON sm.ListNO = si.ListNO"
               " WHERE si.P_ID = %1.ID AND sm.CustomerNO = r.CustomerNO)"
               " OR EXISTS (SELECT 1 FROM SaleOut_Item si INNER JOIN SaleOut_Master sm ON sm.ListNO = si.ListNO"
               " WHERE si.P_ID = %1.ID AND sm.CustomerNO = r.CustomerNO) THEN 0 ELSE 2 END"
               " + CASE WHEN %1.Customer = r.Customer THEN 0 ELSE 1 END)")
        .arg(x);
}
const QString kReturnProduct = QStringLiteral("(SELECT CASE WHEN COUNT(*) = 1 THEN MIN(x.ID) END FROM Product x"
                                              " WHERE %1 AND %2 = (SELECT MIN(%3) FROM Product y WHERE %4))")
                                   .arg(framework::ProductNamedBySql(QStringLiteral("x"), QStringLiteral("r")),
                                        returnFit(QStringLiteral("x")), returnFit(QStringLiteral("y")),
                                        framework::ProductNamedBySql(QStringLiteral("y"), QStringLiteral("r")));
// What of a return comes back into the store: the pairs not scrapped.
const QString kReturnQty = QStringLiteral("COALESCE(r.Qty, 0) - COALESCE(r.bfQty, 0) - COALESCE(r.bfQty1, 0)");
// The depot of a receipt; an empty code is no depot.
const QString kReceiptDepot = QStringLiteral("NULLIF(b.DepotNO, '')");
// The depot a delivery leaves: the one it chose while deliveries choose one.
// Otherwise the note still holds the first depot, filled in unseen when it
// was made, which says nothing about where the pairs came from.
const QString kDeliveryDepot =
    QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM SysParam WHERE isUseDepotOfSale = 1) THEN NULLIF(b.DepotNO, '') ELSE NULL END");

// The product a movement names and its texts (ProductNO, TypeID, Type,
// Spec, Materials, CaiJiao, Unit): the product's own for a line tied to one
// (p, its type pt), else the line's as typed (alias line), so that a line
// whose typed model names no product, or several, still counts under it.
QString movementProduct(const QString& line)
{
    QString s = QStringLiteral(", CASE WHEN p.ID IS NULL THEN COALESCE(TRIM(%1.ProductNO), '') ELSE p.ProductNO END AS ProductNO,"
                               " p.TypeID AS TypeID, CASE WHEN p.ID IS NULL THEN %1.Type ELSE pt.TypeName END AS Type")
                    .arg(line);
    for (const char* text : { "Spec", "Materials", "CaiJiao", "Unit" })
        s += QStringLiteral(", CASE WHEN p.ID IS NULL THEN %1.%2 ELSE p.%2 END AS %2").arg(line, QLatin1String(text));
    return s;
}

const QString kProductType = QStringLiteral(" LEFT OUTER JOIN ProductType pt ON pt.TypeID = p.TypeID");

// Out of the store: a delivery-note (or direct delivery) or stock-out line.
QString deliveryMovements(const QString& items, const QString& master, const QStringList& sizes)
{
    return QStringLiteral(" SELECT p.ID, %4,"
                          " b.Create_Date, b.State, -1, a.Qty, COALESCE(p.CostPrice, 0)%5%1"
                          " FROM %2 a INNER JOIN %3 b ON a.ListNO = b.ListNO"
                          " LEFT OUTER JOIN Product p ON p.ID = a.P_ID%6"
                          " WHERE a.Qty IS NOT NULL AND a.Qty <> 0")
        .arg(sizeColumns(sizes, QStringLiteral("a")), items, master, kDeliveryDepot, movementProduct(QStringLiteral("a")),
             kProductType);
}

// One signed movement row per document line that moves finished goods:
// receipts from production and bought-in receipts in; delivery notes,
// direct deliveries and stock-out notes out; returns in, less what was
// scrapped. Production-stock adjustments and stock covers move no goods.
// A movement without a depot has DepotNO NULL; one that names no product
// has P_ID NULL and the texts typed into its line.
QString stockMovements(const QStringList& sizes)
{
    return QStringLiteral("SELECT p.ID AS P_ID, %2 AS DepotNO, b.Create_Date, b.State, 1 AS Sign, a.Qty,"
                          " COALESCE(a.Price, p.CostPrice, 0) AS Price%3%1"
                          " FROM ProductWGIn_Item a INNER JOIN ProductWGIn_Master b ON a.ListNO = b.ListNO"
                          " LEFT OUTER JOIN Product p ON p.ID = a.P_ID%4"
                          " WHERE a.Qty IS NOT NULL AND a.Qty <> 0"
                          " UNION ALL")
               .arg(sizeColumns(sizes, QStringLiteral("a")), kReceiptDepot, movementProduct(QStringLiteral("a")), kProductType)
        + deliveryMovements(QStringLiteral("Sale_Item"), QStringLiteral("Sale_Master"), sizes) + QStringLiteral(" UNION ALL")
        + deliveryMovements(QStringLiteral("SaleOut_Item"), QStringLiteral("SaleOut_Master"), sizes)
        + QStringLiteral(" UNION ALL SELECT p.ID, NULL, r.Create_Date, r.State, 1, %1, COALESCE(p.CostPrice, 0)%4%2"
                         " FROM ReSale r LEFT OUTER JOIN Product p ON p.ID = %3%5 WHERE %1 <> 0")
              .arg(kReturnQty, noSizes(sizes), kReturnProduct, movementProduct(QStringLiteral("r")), kProductType);
}

// The ledger's movement lines carry their texts as typed (line alias), and
// P_ID only where it names a product.
QString lineTexts(const QString& line)
{
    QStringList texts;
    for (const char* text : { "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
        texts << QStringLiteral("%1.%2").arg(line, QLatin1String(text));
    return texts.join(QStringLiteral(", "));
}

// A ledger text: the product's (p), else the line's as typed (a).
QString shownText(const QString& column)
{
    return QStringLiteral("CASE WHEN p.ID IS NULL THEN a.%1 ELSE p.%1 END").arg(column);
}

const QString kShownType = QStringLiteral("CASE WHEN p.ID IS NULL THEN a.Type ELSE pt.TypeName END");

QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Fills the depot box: an empty entry for every depot, then each
// finished-goods depot as its code with its name drawn beside it. Returns
// the codes.
QStringList fillDepotBox(core::TDM& dm, QList<framework::FilterControl>& filters, const QString& box)
{
    framework::FilterControl* f = framework::findFilter(filters, box);
    f->items = QStringList{ QString() };
    f->itemNames = QStringList{ QString() };
    QStringList codes;
    for (const auto& [code, name] : sales::ProductDepots(dm)) {
        codes << code;
        f->items << code;
        f->itemNames << name;
    }
    return codes;
}

// A product condition: on the product a.P_ID names, the text contained (and
// with search code too) or equal, as 模糊查询 says; a movement that names no
// product is tested on its typed text (a.column).
QString productCondition(core::TDM& dm, const QString& column, const QString& text, bool fuzzy, bool withRecoll)
{
    if (text.isEmpty())
        return {};
    const auto test = [&](const QString& col) {
        return fuzzy ? sales::ContainsText(dm, col, text) : QStringLiteral("%1 = %2").arg(col, db::quoted(text));
    };
    QString onProduct = test(column);
    if (fuzzy && withRecoll)
        onProduct += QStringLiteral(" OR ") + sales::ContainsText(dm, QStringLiteral("Recoll"), text);
    return QStringLiteral(" AND (a.P_ID IN (SELECT ID FROM Product WHERE %1) OR (a.P_ID IS NULL AND %2))")
        .arg(onProduct, test(QStringLiteral("a.") + column));
}

QString typeCondition(const QString& type)
{
    if (type.isEmpty())
        return {};
    return QStringLiteral(" AND (a.P_ID IN (SELECT ID FROM Product WHERE TypeID IN (SELECT TypeID FROM ProductType WHERE TypeName = %1))"
                          " OR (a.P_ID IS NULL AND a.Type = %1))")
        .arg(db::quoted(type));
}

void setFormat(db::Dataset& ds, const QString& field, int decimals)
{
    if (ds.hasField(field))
        ds.field(field).displayFormat = core::DecimalFormatMask(decimals);
}

} // namespace

void registerProductStockViews(db::SchemaRegistry& reg)
{
    db::ViewDef stock;
    stock.name = QStringLiteral("V_ProductStockMX");
    stock.area = kArea;
    stock.dependsOnSizes = true;
    stock.build = [](db::Backend, const QStringList& sizes) { return stockMovements(sizes); };
    reg.addView(stock);
    db::ViewDef find;
    find.name = QStringLiteral("V_ProductWGIn");
    find.area = kArea;
    find.dependsOnSizes = true;
    find.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.BillType, b.DepotNO, b.IsUseSize, b.SizeTypeNO, b.ProviderNO, b.ProviderName, b.PayType,"
        " b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo, a.*"
        " FROM ProductWGIn_Master b INNER JOIN ProductWGIn_Item a ON a.ListNO = b.ListNO");
    reg.addView(find);
}

// ---- 产品库存查询 ---------------------------------------------------------------------------

TfrmProductStock::TfrmProductStock(core::TDM& dm, QObject* parent)
    : framework::TfrmFBase1(dm, QStringLiteral("产品库存查询"), ModuleNo, parent)
{
    QString productLabel = QStringLiteral("型号：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(CutOff), QStringLiteral("截止日期："), EditorKind::Date, {}, {}, true },
        { QLatin1String(DepotBox), QStringLiteral("仓库名称："), EditorKind::CodeName, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, dm.sys.isUsePMaterials },
        { QLatin1String(TypeFilter), QStringLiteral("产品类型："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(PerDepotBox), QStringLiteral("分仓库显示库存"), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(UnauditedBox), QStringLiteral("包括未审核的单据"), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(FuzzyBox), QStringLiteral("模糊查询"), EditorKind::Check, {}, QStringLiteral("1"), true },
    };
}

void TfrmProductStock::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmProductStock::FilterChanged(const QString& name)
{
    if (name == QLatin1String(PerDepotBox) && filterText(QLatin1String(PerDepotBox)) == QLatin1String("1"))
        framework::setFilterValue(filters, QLatin1String(DepotBox), {});
    else if (name == QLatin1String(DepotBox) && !filterText(QLatin1String(DepotBox)).isEmpty())
        framework::setFilterValue(filters, QLatin1String(PerDepotBox), QStringLiteral("0"));
}

QString TfrmProductStock::stateFilter() const
{
    return filterText(QLatin1String(UnauditedBox)) == QLatin1String("1") ? QString() : QStringLiteral(" AND a.State = 1");
}

QString TfrmProductStock::productFilter() const
{
    core::TDM& d = dm();
    QDate cutOff = QDate::fromString(filterText(QLatin1String(CutOff)), QStringLiteral("yyyy-MM-dd"));
    if (!cutOff.isValid())
        cutOff = d.clk().today();
    // Up to the end of the cut-off day: before the next day begins.
    QString f = QStringLiteral(" AND (a.Create_Date < %1)").arg(db::quoted(isoDate(cutOff.addDays(1))));
    const bool fuzzy = filterText(QLatin1String(FuzzyBox)) == QLatin1String("1");
    f += productCondition(d, QStringLiteral("ProductNO"), filterText(QLatin1String(ProductNOFilter)), fuzzy, true);
    if (d.sys.isUsePMaterials)
        f += productCondition(d, QStringLiteral("Materials"), filterText(QLatin1String(MaterialsFilter)), fuzzy, false);
    f += typeCondition(filterText(QLatin1String(TypeFilter)));
    return f;
}

QString TfrmProductStock::BuildQuery()
{
    core::TDM& d = dm();
    const QString state = stateFilter();
    const QString products = productFilter();
    // No depot chosen: every movement, those without a depot too. A chosen
    // depot is matched exactly, as the ledger and the depot columns do.
    const QString depot = filterText(QLatin1String(DepotBox));
    const QString depotCondition = depot.isEmpty() ? QString() : QStringLiteral(" AND (a.DepotNO = %1)").arg(db::quoted(depot));

    DepotColumns.clear();
    if (filterText(QLatin1String(PerDepotBox)) == QLatin1String("1")) {
        // Every movement falls in one column, so that the columns add up to
        // the total: a depot no longer in the depot list keeps its code for a
        // name, and what moved without a depot (returns; deliveries while
        // deliveries choose no depot) is the last column, 未指定仓库.
        bool unassigned = false;
        for (const auto& row : d.conn().rows(QStringLiteral("SELECT DISTINCT a.DepotNO AS code, b.Depot AS name FROM V_ProductStockMX a"
                                                            " LEFT OUTER JOIN Depot b ON a.DepotNO = b.DepotNO WHERE 1=1")
                                             + state + depotCondition + products
                                             + QStringLiteral(" GROUP BY a.DepotNO, a.P_ID, a.ProductNO, b.Depot"
                                                              " HAVING (SUM(a.Qty) <> 0) OR (SUM(a.Sign * a.Qty) <> 0)"
                                                              " ORDER BY a.DepotNO"))) {
            const QString code = row.value(QStringLiteral("code")).toString();
            if (code.isEmpty()) {
                unassigned = true;
                continue;
            }
            const QString name = row.value(QStringLiteral("name")).toString();
            DepotColumns << qMakePair(code, name.isEmpty() ? code : name);
        }
        if (unassigned)
            DepotColumns << qMakePair(QString(), QString::fromUtf8(NoDepotName));
    }
    QString columns, having;
    int n = 0;
    for (const auto& dep : DepotColumns) {
        ++n;
        const QString inDepot =
            dep.first.isEmpty() ? QStringLiteral("a.DepotNO IS NULL") : QStringLiteral("a.DepotNO = %1").arg(db::quoted(dep.first));
        // The depot columns count what the total counts: the same rows.
        const QString depotQty = QStringLiteral("SUM(CASE WHEN %1 THEN a.Sign * a.Qty ELSE 0 END)").arg(inDepot);
        columns += QStringLiteral(", %1 AS QTY%2").arg(depotQty).arg(n);
        having += QStringLiteral(" OR (%1 <> 0)").arg(depotQty);
    }
    // One row per product; what names no product, one row per typed model.
    // A product's texts are the same on each of its rows.
    const QString qty = QStringLiteral("SUM(a.Sign * a.Qty)");
    return QStringLiteral("SELECT a.P_ID, a.ProductNO, MAX(a.TypeID) AS TypeID, MAX(a.Type) AS Type, MAX(a.Spec) AS Spec,"
                          " MAX(a.Materials) AS Materials, MAX(a.CaiJiao) AS CaiJiao, MAX(a.Unit) AS Unit,"
                          " CASE WHEN ABS(%1) < 0.0000001 THEN 0 ELSE SUM(a.Sign * a.Price * a.Qty) / %1 END AS Price,"
                          " %1 AS StockQty%2, SUM(a.Sign * a.Qty * a.Price) AS StockMoney")
               .arg(qty, columns)
        + core::SizeSumList(d, QStringLiteral("a.Sign * a.")) + QStringLiteral(" FROM V_ProductStockMX a WHERE 1=1") + state
        + depotCondition + products
        + QStringLiteral(" GROUP BY a.P_ID, a.ProductNO"
                         " HAVING ABS(%1) > 0.001 OR ABS(SUM(a.Sign * a.Qty * a.Price)) > 0.01")
              .arg(qty)
        + having
        + QStringLiteral(" ORDER BY CASE WHEN MAX(a.TypeID) IS NULL THEN 1 ELSE 0 END, MAX(a.TypeID), a.ProductNO");
}

namespace {

// The depot the stock windows open on: the first finished-goods depot while
// deliveries choose their depot; otherwise every depot, since a delivery
// then books out of none and one depot alone would show what left as still
// there.
QString openingDepot(const core::TDM& d, const QStringList& depots)
{
    return d.sys.isUseDepotOfSale ? depots.value(0) : QString();
}

} // namespace

void TfrmProductStock::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    framework::findFilter(filters, QLatin1String(TypeFilter))->items = sales::SystemList(d, QStringLiteral("产品类型"));
    const QStringList depots = fillDepotBox(d, filters, QLatin1String(DepotBox));
    framework::setFilterValue(filters, QLatin1String(CutOff), isoDate(d.clk().today()));
    framework::setFilterValue(filters, QLatin1String(DepotBox), openingDepot(d, depots));
    if (!AdoItem.active()) {
        const int width = d.SizeColumnWidth;
        d.SizeColumnWidth = 6;
        core::AddSizeFields(d, AdoItem, false);
        d.SizeColumnWidth = width;
    }
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

void TfrmProductStock::bbFindClick()
{
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

void TfrmProductStock::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    for (const char* hidden : { "P_ID", "TypeID" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("StockQty"), DepotColumns.isEmpty() ? QStringLiteral("数量") : QStringLiteral("总数"));
    Label(ds, QStringLiteral("StockMoney"), QStringLiteral("金额"));
    setFormat(ds, QStringLiteral("Price"), d.sys.PricePoint);
    setFormat(ds, QStringLiteral("StockQty"), d.sys.QtyPoint);
    setFormat(ds, QStringLiteral("StockMoney"), d.sys.MoneyPoint);
    core::Tint(ds, QStringLiteral("StockQty"), core::InfoColour, core::TintAt::Column);
    for (const char* green : { "Price", "StockMoney" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    for (int n = 1; n <= DepotColumns.size(); ++n) {
        const QString f = QStringLiteral("QTY%1").arg(n);
        if (!ds.hasField(f))
            continue;
        ds.field(f).displayLabel = DepotColumns.at(n - 1).second;
        ds.field(f).displayWidth = 10;
        ds.field(f).tag = 6;
        setFormat(ds, f, d.sys.QtyPoint);
    }
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("StockQty"), FooterKind::Sum, {} }
                << ColumnFooter{ QStringLiteral("StockMoney"), FooterKind::Sum, {} };
    for (int n = 1; n <= DepotColumns.size(); ++n)
        gridFooters << ColumnFooter{ QStringLiteral("QTY%1").arg(n), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmProductStock::bbPrintClick()
{
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

// ---- 产品出入库明细 -------------------------------------------------------------------------

const QStringList TfrmProductStockMX::PageCaptions{ QStringLiteral("入库明细账"), QStringLiteral("出库明细账") };

TfrmProductStockMX::TfrmProductStockMX(core::TDM& dm, QObject* parent)
    : framework::TfrmFBase1(dm, QStringLiteral("产品出入库明细"), ModuleNo, parent), AdoItem2(&dm.conn())
{
    QString productLabel = QStringLiteral("型号：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, {}, true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, {}, true },
        { QLatin1String(DepotBox), QStringLiteral("仓库名称："), EditorKind::CodeName, {}, {}, true },
        { QLatin1String(BillNOFilter), QStringLiteral("单据编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, dm.sys.isUsePMaterials },
        { QLatin1String(TypeFilter), QStringLiteral("产品类型："), EditorKind::Combo, {}, {}, true },
        // Audited bills only at opening, as the stock query counts them
        // unless 包括未审核的单据 is ticked: the ledger adds up to that stock.
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("已审核"), true },
        { QLatin1String(FuzzyBox), QStringLiteral("模糊查询"), EditorKind::Check, {}, QStringLiteral("1"), true },
    };
    AdoItem2.afterOpen = [this](db::Dataset&) { AdoItemAfterOpen(); };
}

void TfrmProductStockMX::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QString TfrmProductStockMX::pageReportName(int index) const
{
    return caption() + (index == 1 ? QStringLiteral("(出库明细账)") : QStringLiteral("(入库明细账)"));
}

void TfrmProductStockMX::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    QStringList types;
    for (const auto& row : d.conn().rows(QStringLiteral("SELECT TypeName AS name FROM ProductType ORDER BY TypeNO")))
        types << row.value(QStringLiteral("name")).toString();
    framework::findFilter(filters, QLatin1String(TypeFilter))->items = types;
    const QStringList depots = fillDepotBox(d, filters, QLatin1String(DepotBox));
    framework::setFilterValue(filters, QLatin1String(DepotBox), openingDepot(d, depots));
    const QDate today = d.clk().today();
    framework::setFilterValue(filters, QLatin1String(DateFrom), isoDate(sales::SpanStart(d, d.sys.ReportDays, 7)));
    framework::setFilterValue(filters, QLatin1String(DateTo), isoDate(today));
    m_page = 0;
    showCommon();
    d.form.ReportName = pageReportName(0);
    RunReport();
}

void TfrmProductStockMX::FormActivate()
{
    dm().print.dsMaster = nullptr;
    dm().print.dsPrintItem = &page(m_page);
    dm().form.ReportName = pageReportName(m_page);
}

void TfrmProductStockMX::RzPageControl1Change(int index)
{
    if (index < 0 || index > 1)
        return;
    m_page = index;
    dm().print.dsPrintItem = &page(index);
    if (!m_ran[index])
        RunReport();
    dm().form.ReportName = pageReportName(index);
    setStatus(0, countText(page(index)));
}

void TfrmProductStockMX::bbPrintClick()
{
    dm().form.ReportName = pageReportName(m_page);
    sales::PrintWithUsedSizes(dm(), page(m_page), [this] { printGrid(page(m_page), true); });
}

QString TfrmProductStockMX::BuildFilter() const
{
    core::TDM& d = dm();
    QString g;
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未审核"))
        g += QStringLiteral(" AND (a.State = 0 OR a.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        g += QStringLiteral(" AND (a.State = 1)");
    const QString depot = filterText(QLatin1String(DepotBox));
    if (!depot.isEmpty())
        g += QStringLiteral(" AND (a.DepotNO = %1)").arg(db::quoted(depot));
    const bool fuzzy = filterText(QLatin1String(FuzzyBox)) == QLatin1String("1");
    g += productCondition(d, QStringLiteral("ProductNO"), filterText(QLatin1String(ProductNOFilter)), fuzzy, true);
    if (d.sys.isUsePMaterials)
        g += productCondition(d, QStringLiteral("Materials"), filterText(QLatin1String(MaterialsFilter)), fuzzy, false);
    g += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("a.BillNO"));
    g += typeCondition(filterText(QLatin1String(TypeFilter)));
    return g;
}

QString TfrmProductStockMX::pageStatement(int index) const
{
    core::TDM& d = dm();
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    const bool deliveries = index == 1;
    QString sizes, none;
    for (const auto& size : core::SizeList(d)) {
        sizes += QStringLiteral(", a.") + size.first;
        none += QStringLiteral(", 0");
    }
    const QString memo = QStringLiteral("COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                                        " || COALESCE(a.Memo1, '')");
    // Every document that moves finished goods in (receipts of both kinds,
    // returns less what was scrapped) or out (delivery notes, direct
    // deliveries and stock-out notes), as the stock query counts them.
    QString moves;
    if (deliveries) {
        const QString out = QStringLiteral("SELECT %6 AS DepotNO, b.Create_Date, b.BillNO, b.State, %1 AS Kind, b.CustomerNO, b.Customer,"
                                           " lp.ID AS P_ID, %7, a.Price, a.Qty, %2 AS Memo1%3 FROM %4 a INNER JOIN %5 b ON a.ListNO = b.ListNO"
                                           " LEFT OUTER JOIN Product lp ON lp.ID = a.P_ID");
        moves = out.arg(db::quoted(QStringLiteral("发货单")), memo, sizes, QStringLiteral("Sale_Item"), QStringLiteral("Sale_Master"),
                        kDeliveryDepot, lineTexts(QStringLiteral("a")))
            + QStringLiteral(" UNION ALL ")
            + out.arg(db::quoted(QStringLiteral("销售出库单")), memo, sizes, QStringLiteral("SaleOut_Item"), QStringLiteral("SaleOut_Master"),
                      kDeliveryDepot, lineTexts(QStringLiteral("a")));
    } else {
        moves = QStringLiteral("SELECT %6 AS DepotNO, b.Create_Date, b.BillNO, b.State,"
                               " CASE WHEN b.BillType = 'B' THEN %1 ELSE %2 END AS Kind, b.ProviderNO, b.ProviderName,"
                               " %3 AS Customer, lp.ID AS P_ID, %7, a.Price, a.Qty, %4 AS Memo1%5"
                               " FROM ProductWGIn_Item a INNER JOIN ProductWGIn_Master b ON a.ListNO = b.ListNO"
                               " LEFT OUTER JOIN Product lp ON lp.ID = a.P_ID")
                    .arg(db::quoted(QStringLiteral("外购入库")), db::quoted(QStringLiteral("生产入库")),
                         d.conn().dialect().castText(QStringLiteral("NULL")), memo, sizes, kReceiptDepot, lineTexts(QStringLiteral("a")))
            + QStringLiteral(" UNION ALL SELECT NULL, r.Create_Date, NULL, r.State, %1, NULL, NULL, r.Customer, %2, %5, r.Price, %3,"
                             " r.Memo1%4 FROM ReSale r")
                  .arg(db::quoted(QStringLiteral("销售退货")), kReturnProduct, kReturnQty, none, lineTexts(QStringLiteral("r")));
    }
    // Depots as the stock query's columns name them: a depot no longer in
    // the list by its code, no depot as 未指定仓库.
    QString sql = QStringLiteral("SELECT a.DepotNO, CASE WHEN a.DepotNO IS NULL THEN %1 ELSE COALESCE(d.Depot, a.DepotNO) END AS Depot,"
                                 " a.Create_Date, a.BillNO, a.Kind, ")
                      .arg(db::quoted(QString::fromUtf8(NoDepotName)));
    sql += deliveries ? QStringLiteral("a.CustomerNO, a.Customer, ") : QStringLiteral("a.ProviderNO, a.ProviderName, a.Customer, ");
    // A line that names no product shows its texts as typed.
    sql += QStringLiteral("a.P_ID, %1 AS ProductNO, p.TypeID, %2 AS Type").arg(shownText(QStringLiteral("ProductNO")), kShownType);
    for (const char* text : { "Spec", "Materials", "CaiJiao", "Unit" })
        sql += QStringLiteral(", %1 AS %2").arg(shownText(QLatin1String(text)), QLatin1String(text));
    sql += QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money, a.Memo1") + sizes;
    sql += QStringLiteral(" FROM (%1) a LEFT OUTER JOIN Product p ON p.ID = a.P_ID LEFT OUTER JOIN ProductType pt ON p.TypeID = pt.TypeID"
                          " LEFT OUTER JOIN Depot d ON d.DepotNO = a.DepotNO")
               .arg(moves);
    sql += QStringLiteral(" WHERE a.Qty <> 0 AND ") + sales::DateBetween(d, QStringLiteral("a.Create_Date"), from, to) + BuildFilter();
    // No depot last on both back ends, as its stock column is.
    return sql
        + QStringLiteral(" ORDER BY CASE WHEN a.DepotNO IS NULL THEN 1 ELSE 0 END, a.DepotNO, a.BillNO, %1, %2")
              .arg(kShownType, shownText(QStringLiteral("ProductNO")));
}

void TfrmProductStockMX::RunReport()
{
    core::TDM& d = dm();
    db::Dataset& ds = page(m_page);
    ds.close();
    core::RemoveSizeFields(ds);
    core::AddSizeFields(d, ds, false);
    ds.clearParams();
    ds.setSql(pageStatement(m_page));
    ds.open();
    m_ran[m_page] = true;
    afterRun(ds);
}

void TfrmProductStockMX::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    for (int i = 0; i < 2; ++i) {
        db::Dataset& ds = page(i);
        if (!ds.active())
            continue;
        sales::SetupProductColumns(d, ds);
        for (const char* hidden : { "DepotNO", "P_ID", "TypeID" })
            Label(ds, QLatin1String(hidden), {}, false);
        Label(ds, QStringLiteral("Depot"), QStringLiteral("仓库名称"));
        Label(ds, QStringLiteral("Create_Date"), i == 1 ? QStringLiteral("出库日期") : QStringLiteral("入库日期"));
        if (ds.hasField(QStringLiteral("Create_Date")))
            ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-MM-dd");
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
        Label(ds, QStringLiteral("Kind"), QStringLiteral("单据类型"));
        Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"));
        Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
        Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
        Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
        // Numbers of customers and suppliers as their files and the finders show them.
        for (const char* number : { "ProviderNO", "CustomerNO" })
            if (ds.hasField(QLatin1String(number)))
                ds.field(QLatin1String(number)).displayFormat = QStringLiteral("0000");
        Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
        Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
        Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
        sales::HidePricesIfBarred(d, ds);
    }
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} }
                << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, page(m_page), gridFooters);
    framework::TfrmFBase1::AdoItemAfterOpen();
}

} // namespace production
