/*
 * Builds the picker that offers a finished-product receipt its source lines: production-order
 * lines, or purchase-plan lines when m_bought is set. The constructor sets up the filters, a find
 * turns them into one SQL text in BuildQuery and passes it on through the data module's form
 * state, and the opened dataset is then labelled by the afterOpen handler. What is still to be
 * received is worked out inside the query, per source line, from the receipt lines that carry its
 * ID as MakeWGID. The registration at the end makes both variants available by class name.
 */
#include "production/ProductInPick.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "framework/PickerRegistry.h"
#include "production/BillSetup.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

TfrmGetReceiptSource::TfrmGetReceiptSource(core::TDM& dm, bool bought, QObject* parent)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent), m_bought(bought)
{
    // The same flag later chooses the bill type, the provider columns and the quantity captions,
    // so the wording here and the rows found stay in step.
    setCaption(bought ? QStringLiteral("选取采购计划") : QStringLiteral("选取生产指令"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    // Has to run before the filter list is built, because the entries below take the label texts
    // as they are at that moment.
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    const QDate today = dm.clk().today();
    // The date range is switched on from the start, running from SpanStart up to today. The
    // provider entry's last flag is bought, matching BuildQuery, which reads that filter only for
    // purchase plans.
    filters = {
        { QLatin1String(DateBox), bought ? QStringLiteral("订购日期：") : QStringLiteral("投产日期："), EditorKind::Check, {},
          QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          sales::SpanStart(dm, dm.sys.OrderDays, 10).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(ProviderFilter), QStringLiteral("供应商："), EditorKind::Text, {}, {}, bought },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(BillNOFilter), bought ? QStringLiteral("采购单号：") : QStringLiteral("指令单号："), EditorKind::Text, {}, {},
          true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
    };
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

// Assembles the SELECT from the current filter values; Make_Item is a, its bill b, and the
// receipts summed per source line c. Conditions on b stand in WHERE, so a line without a bill
// drops out despite the outer join.
QString TfrmGetReceiptSource::BuildQuery()
{
    core::TDM& d = dm();
    // The user-defined field names are read once per picker and reused by later finds. Each gets
    // the prefix a., so it must be a column of Make_Item.
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(d, {});
        m_userFields.clear();
        for (const QString& name : d.UserFieldNames)
            m_userFields += QStringLiteral(",a.") + name;
        m_fieldsLoaded = true;
    }
    QString sizes;
    // A size column keeps its own name but carries the open quantity: 30 ordered in a size and 12
    // received shows 18. Qty, in contrast, stays the full ordered figure, with the remainder in
    // SQty.
    for (const auto& s : core::SizeList(d))
        sizes += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(c.%1, 0) AS %1").arg(s.first);
    // COALESCE keeps lines with no receipt yet, where c.Qty is NULL. The test below is <> 0, not >
    // 0: 100 ordered and 100 received drops out, while 120 received stays listed with -20.
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0)");
    QString sql = QStringLiteral("SELECT a.IsGet, a.ID AS MakeWGID, b.Create_Date, ");
    if (m_bought)
        sql += QStringLiteral("b.ProviderNO, b.ProviderName, ");
    // Grouping by MakeWGID leaves at most one row of c per source line, so the join cannot
    // multiply lines. Memo1 merges both memos with a dot only if neither is empty: 'x' and 'y'
    // give 'x.y', 'x' alone stays 'x'.
    sql += QStringLiteral("b.ListNO, b.BillNO, a.Customer, a.P_ID, a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials,"
                          " a.CaiJiao, a.Unit, a.WhereSQL, a.Qty, c.Qty AS AQty, %1 AS SQty,"
                          " COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                          " || COALESCE(a.Memo1, '') AS Memo1")
               .arg(open)
        + m_userFields + sizes
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO"
                         " LEFT OUTER JOIN (SELECT MakeWGID, SUM(Qty) AS Qty%1 FROM ProductWGIn_Item GROUP BY MakeWGID) c"
                         " ON a.ID = c.MakeWGID")
              .arg(core::SizeSumList(d, {}))
        + QStringLiteral(" WHERE (b.BillType = %1) AND (%2 <> 0) AND (b.State = 1)")
              .arg(db::quoted(m_bought ? QStringLiteral("C") : QStringLiteral("A")), open);
    // With the box unticked the dates are ignored and open lines of any age are found.
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        QDate from, to;
        sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
        sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    }
    sql += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    const QString provider = filterText(QLatin1String(ProviderFilter));
    // The typed text is matched against the provider's name or Recoll, and the bill is then found
    // by ProviderNO. The two-argument arg fills both places in one pass, so a %2 inside the typed
    // text is not taken for a placeholder.
    if (m_bought && !provider.isEmpty())
        sql += QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE %1 OR %2))")
                   .arg(sales::ContainsText(d, QStringLiteral("ProviderName"), provider),
                        sales::ContainsText(d, QStringLiteral("Recoll"), provider));
    // Source lines listed in ExcludedKeys are left out. An empty list must add nothing, as NOT IN
    // () is not valid SQL.
    const QString excluded = sales::IntegerList(ExcludedKeys);
    if (!excluded.isEmpty())
        sql += QStringLiteral(" AND a.ID NOT IN (%1)").arg(excluded);
    return sql + QStringLiteral(" ORDER BY b.BillNO, a.ID");
}

// The SQL is rebuilt on every find, and must be in place before the base class's find runs, so
// that changed filters take effect.
void TfrmGetReceiptSource::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

// Runs after each opening of AdoGetData, through the handler set in the constructor.
void TfrmGetReceiptSource::AdoGetDataAfterOpen()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoGetData;
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("IsGet"), QStringLiteral(" "));
    // These columns are hidden but remain in the dataset, so a picked row still carries its source
    // ID, order line and WhereSQL.
    for (const char* hidden : { "ListNO", "BillNO", "P_ID", "MakeWGID", "ProductID", "WhereSQL", "ProviderNO" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("订购日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Qty"), m_bought ? QStringLiteral("订购数") : QStringLiteral("投产数"));
    Label(ds, QStringLiteral("AQty"), m_bought ? QStringLiteral("到货数") : QStringLiteral("入库数"));
    Label(ds, QStringLiteral("SQty"), m_bought ? QStringLiteral("欠数") : QStringLiteral("余数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    // The three sums are appended after this call, so they follow the footers already in the list.
    FinishPickerColumns(ds, footers);
    for (const char* f : { "Qty", "AQty", "SQty" })
        footers << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
}

// The names must equal the picker class names that the receipt kinds hold, since a picker is
// looked up by that text. Each factory call creates a new picker, owned by whoever receives the
// pointer.
void RegisterReceiptPickers()
{
    framework::RegisterPicker(QStringLiteral("TfrmGetData11"), [](core::TDM& dm) { return std::make_unique<TfrmGetData11>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetData1"), [](core::TDM& dm) { return std::make_unique<TfrmGetData1>(dm); });
}

} // namespace production
