/*
 * Turns ticked production lines and their bills of materials into the lines of a material
 * requirement bill, and registers the planning views and the procedure that does the expansion.
 * The picker settles one bill of materials per ticked line; TakePick writes that choice to
 * Make_Item, runs p_MaterielRequirement, which reads it back from there, and appends the result as
 * unsaved lines. Saving sets isMR on the production lines, which keeps them out of later searches,
 * while cancelling puts the replaced bills of materials back. PickedMakeIDs, m_details and
 * m_replacedBOM carry a pick from TakePick to the save or the cancel, and forgetPick clears them
 * together.
 */
#include "materials/MaterielRequirement.h"

#include "core/TranslateException.h"
#include "core/Captions.h"
#include "core/Routines.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "framework/LockedSave.h"
#include "framework/SourceLines.h"
#include "framework/FindProviders.h"
#include "framework/StepError.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/ProcedureRegistry.h"
#include "db/Schema.h"
#include "masterdata/Boms.h"
#include "materials/GoodsStock.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cfenv>
#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kArea = QStringLiteral("materials");

// Registers a view under this area's name from its SELECT alone; the other settings of the
// definition keep their defaults.
void plainView(db::SchemaRegistry& reg, const QString& name, const QString& sql)
{
    db::ViewDef v;
    v.name = name;
    v.area = kArea;
    v.sql = sql;
    reg.addView(v);
}

// Usage per pair of a bill-of-materials quantity expression (inverted: 1 / usage).
QString usage(const QString& qty)
{
    // With Sign = 1 the quantity counts pairs per unit, so it is inverted: 20 becomes 1.0 / 20 =
    // 0.05, and 600 pairs need 30 units. With another Sign the quantity is used as it stands. NULL
    // and 0 both give 0, which also keeps the division from meeting a zero, and the 1.0 keeps it
    // from being an integer division.
    return QStringLiteral("(CASE WHEN i.Sign = 1 THEN (CASE WHEN COALESCE(%1, 0) = 0 THEN 0 ELSE 1.0 / %1 END)"
                          " ELSE COALESCE(%1, 0) END)")
        .arg(qty);
}

// Expands production lines into materials: one row per pair of a Make_Item line and a BOM_Item
// line of the bill named in its BOM_ListNO. The joins are inner, so a production line whose
// BOM_ListNO is empty or matches nothing gives no row. The choice of bill must therefore be in
// Make_Item before this runs.
void materielRequirement(db::Connection& c, const db::ProcParams& p, db::Dataset& result)
{
    // Only whole numbers reach the statement; "0" (no line) gives no row.
    QString ids = sales::IntegerList(db::procParam(p, QStringLiteral("strOrder")).toString());
    // An empty list would leave "IN ()", which is not valid SQL on the usual databases.
    if (ids.isEmpty())
        ids = QStringLiteral("0");
    // One more output column per size column now in the schema. A material with IsSize = 1 gets
    // the pairs of that size times its usage for the size, for example 50 pairs at 0.2 give 10;
    // other materials get 0 there and carry just the total in Qty.
    QString sizes;
    for (const QString& s : db::SchemaInstaller(c).currentSizeColumns())
        sizes += QStringLiteral(", CASE WHEN i.IsSize = 1 THEN COALESCE(a.%1, 0) * %2 ELSE 0 END AS %1")
                     .arg(s, usage(QStringLiteral("i.") + s));
    // Each arg() binds to its own literal, so the usage goes into the SELECT part and the ids into
    // the WHERE part, and the size columns between them are not searched for place markers. The
    // ORDER BY keeps the materials of one production line together, in the order of the bill of
    // materials.
    const QString sql =
        QStringLiteral("SELECT i.ID AS B_ID, i.GoodsNO, i.GoodsNO_BM, i.GoodsName, i.Processing, i.ProviderNO, i.ProviderName,"
                       " i.Unit, i.Price, %1 AS B_Qty, a.Qty AS P_Qty, COALESCE(a.Qty, 0) * %1 AS Qty, i.Part, i.UseDept,"
                       " b.BillNO AS SaleOrder, a.ProductNO, a.CaiJiao AS Color, i.Memo1, a.ID AS MakeID")
            .arg(usage(QStringLiteral("i.Qty")))
        + sizes
        + QStringLiteral(" FROM Make_Item a INNER JOIN Make_Master b ON a.ListNO = b.ListNO"
                         " INNER JOIN BOM_Item i ON i.ListNO = a.BOM_ListNO"
                         " WHERE a.ID IN (%1) ORDER BY b.ListNO, a.ProductNO, a.ID, i.OrderNO, i.ID")
              .arg(ids);
    result.close();
    result.setConnection(&c);
    result.setSql(sql);
    result.open();
}

// Insert counts as well as Edit, so a record just appended and not yet posted is treated as being
// edited.
bool isEditing(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Splits a comma list into distinct ids in their first order and drops "0", the marker for no
// line: "7,0,7,9" gives 7 and 9. Since duplicates are gone, takeOpenQuantities can compare the
// size of the list with a row count.
QStringList idList(const QString& commaList)
{
    QStringList out;
    for (const QString& s : sales::IntegerList(commaList).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (s != QLatin1String("0") && !out.contains(s))
            out << s;
    return out;
}

} // namespace

// Rounds to the given number of decimals, with halves going to the even digit: at two decimals
// 2.345 gives 2.34 and 2.355 gives 2.36.
double RoundHalfEven(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    // nearbyint follows the rounding mode of the thread, so the mode is set to nearest-even for
    // this calculation and the caller's mode is put back before returning.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // The scaled value is rounded first to 9 places so that 2.345 read as
    // 234.49999999 still counts as a half.
    const double scaled = std::round(v * f * 1e6) / 1e6;
    // For 2.345 scaled is 234.5, which goes to the even 234 and then to 2.34; for 2.355 it is
    // 235.5, which goes to 236 and then to 2.36.
    const double r = std::nearbyint(scaled) / f;
    std::fesetround(mode);
    return r;
}

// Joins the memo of the bill and the memo of the line into one column, with a dot between them
// when both have text: "A" and "B" give "A.B", "A" alone stays "A". A NULL memo makes the
// comparison unknown, so the CASE falls to its ELSE and adds no dot. The statement around it must
// use the aliases b for the bill and a for the line.
QString PlanningMemoColumn(const db::Dialect& dl)
{
    return dl.concat({ dl.isNull(QStringLiteral("b.Memo"), QStringLiteral("''")),
                       QStringLiteral("CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"),
                       dl.isNull(QStringLiteral("a.Memo1"), QStringLiteral("''")) })
        + QStringLiteral(" AS Memo1");
}

// Presets the picker's date filter: ticked, and running from OrderDays days ago up to today. With
// OrderDays = 30 on 31 March it starts on 1 March. The dates are stored as yyyy-MM-dd text, the
// format PickerDateCondition reads back, so the two must change together.
void SetPickerDates(framework::TfrmGetBase1& picker)
{
    core::TDM& d = picker.dm();
    const QDate today = d.clk().today();
    picker.setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
    picker.setFilterText(QStringLiteral("edFrom"), today.addDays(-d.sys.OrderDays).toString(QStringLiteral("yyyy-MM-dd")));
    picker.setFilterText(QStringLiteral("edTo"), today.toString(QStringLiteral("yyyy-MM-dd")));
}

// Returns the date limit with a leading AND, so it can only follow a WHERE that already holds a
// condition. If the box is unticked or one of the dates can't be read, the result is empty and the
// search is not limited by date at all.
QString PickerDateCondition(const framework::TfrmGetBase1& picker, const QString& expr)
{
    if (picker.filterText(QStringLiteral("cbDate")) != QLatin1String("1"))
        return {};
    const QDate from = QDate::fromString(picker.filterText(QStringLiteral("edFrom")), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(picker.filterText(QStringLiteral("edTo")), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return {};
    return QStringLiteral(" AND ") + sales::DateBetween(picker.dm(), expr, from, to);
}

// TakePick runs the procedure by this same name, so a change here has to be made there too.
void registerPlanningProcedures(db::ProcedureRegistry& reg)
{
    reg.add(QStringLiteral("p_MaterielRequirement"), materielRequirement);
}

// Registers the two listing views and the two views of open quantities. The listing views join the
// lines with an outer join, so a bill without lines still shows as one row with NULL line columns.
void registerPlanningViews(db::SchemaRegistry& reg)
{
    plainView(reg, QStringLiteral("V_MaterielRequirement"),
              QStringLiteral("SELECT b.ListNO, b.BillNO, b.BillType, b.State, b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo,"
                             " b.SaleOrder, b.ProductNO, b.P_Qty, a.ID, a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, a.Part, a.UseDept,"
                             " a.Processing, a.ProviderName, a.Qty, a.Price, a.Color, a.Memo1"
                             " FROM MaterielRequirement_Master b LEFT OUTER JOIN MaterielRequirement_Item a ON a.ListNO = b.ListNO"));
    // The listing of planning bills, built like the one above, with the required quantity MRQty
    // beside the ordered Qty.
    plainView(reg, QStringLiteral("V_StockPlanning"),
              QStringLiteral("SELECT b.ListNO, b.BillNO, b.BillType, b.State, b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo,"
                             " b.ProviderNO, b.ProviderName, b.Complete_Date, a.ID, a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit,"
                             " a.MRQty, a.Qty, a.Price, a.SaleOrder, a.ProductNO, a.Memo1"
                             " FROM StockPlanning_Master b LEFT OUTER JOIN StockPlanning_Item a ON a.ListNO = b.ListNO"));
    // Receipts and returns to the supplier (kind 3) name the purchase line in spID.
    plainView(reg, QStringLiteral("V_InPlanning"),
              QStringLiteral("SELECT a.ListNO, a.GoodsNO, COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) AS Qty"
                             " FROM StockPlanning_Item a INNER JOIN StockPlanning_Master b ON b.ListNO = a.ListNO"
                             " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty FROM GoodsIN_Item WHERE spID > 0 GROUP BY spID) c ON a.ID = c.spID"
                             " LEFT OUTER JOIN (SELECT i.spID, SUM(i.Qty) AS Qty FROM GoodsOut_Item i"
                             " INNER JOIN GoodsOut_Master m ON m.ListNO = i.ListNO AND m.BillType = 3"
                             " WHERE i.spID > 0 GROUP BY i.spID) r ON a.ID = r.spID"
                             " WHERE b.BillType = '采购订单'"
                             " AND a.ID NOT IN (SELECT spID FROM SPClose WHERE isClose = 1 AND spID IS NOT NULL)"
                             " AND COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) > 0"));
    // Open need per requirement line: its quantity less what GoodsOut_Detail has issued against
    // it, so 100 needed and 30 issued leave 70. Here spID holds the ID of a requirement line, not
    // of a purchase line as in V_InPlanning. Lines closed in MRClose and lines with nothing left
    // are dropped. The NULL test inside NOT IN matters, as a single NULL there would empty the
    // view.
    plainView(reg, QStringLiteral("V_OutPlanning"),
              QStringLiteral("SELECT p.ListNO, a.GoodsNO, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS Qty"
                             " FROM MaterielRequirement_Item a INNER JOIN StockPlanning_Detail p ON a.ID = p.MRID"
                             " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty FROM GoodsOut_Detail GROUP BY spID) c ON a.ID = c.spID"
                             " WHERE a.ID NOT IN (SELECT spID FROM MRClose WHERE isClose = 1 AND spID IS NOT NULL)"
                             " AND COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) > 0"));
}

// ---- 选取指令数据 ----------------------------------------------------------------------

TfrmGetData3::TfrmGetData3(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetData3"), parent)
{
    setCaption(QStringLiteral("选取指令数据"));
    // These texts serve twice: with the colon as filter labels, and without their last character
    // (chopped(1)) as column titles, so "型号：" heads its column as "型号". A text without a closing
    // colon would lose a real character.
    QString product = QStringLiteral("型号："), type = QStringLiteral("类型："), materials = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, product, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, type, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materials, QStringLiteral("Materials"));
    filters << filterControl("cbDate", QStringLiteral("投产日期："), EditorKind::Check)
            << filterControl("edFrom", QString(), EditorKind::Date) << filterControl("edTo", QStringLiteral("至"), EditorKind::Date)
            << filterControl("edBill", QStringLiteral("指令单号：")) << filterControl("edProduct", product)
            << filterControl("edMaterials", materials) << filterControl("edCustomer", QStringLiteral("客户："))
            << filterControl("cbType", type, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")));
    DeclareColumn(AdoGetData, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "BillNO", QStringLiteral("指令单号"));
    DeclareColumn(AdoGetData, "Create_Date", QStringLiteral("投产日期"), db::FieldType::DateTime);
    DeclareColumn(AdoGetData, "Customer", QStringLiteral("客户"));
    DeclareColumn(AdoGetData, "ProductNO", product.chopped(1));
    DeclareColumn(AdoGetData, "Type", type.chopped(1), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "Spec", QStringLiteral("规格"), db::FieldType::String, dm.sys.isUsePSpec && dm.sys.isUsePSpecOfBOM);
    DeclareColumn(AdoGetData, "Materials", materials.chopped(1), db::FieldType::String,
                  dm.sys.isUsePMaterials && dm.sys.isUsePMaterialsOfBOM);
    DeclareColumn(AdoGetData, "CaiJiao", QStringLiteral("颜色"), db::FieldType::String, dm.sys.isUsePColor);
    DeclareColumn(AdoGetData, "Unit", QStringLiteral("单位"), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "Qty", QStringLiteral("数量"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "BOM_ListNO", QStringLiteral("挑选BOM"));
    DeclareColumn(AdoGetData, "BOM_BillNO", QStringLiteral("BOM编号"));
    // BOM_ListNO1, BOM_BillNO1 and isBOMCheck hold the bill of materials the query matched and its
    // state. They stay hidden; tickChanged copies the match into the visible columns once the row
    // is ticked.
    DeclareColumn(AdoGetData, "BOM_ListNO1", QStringLiteral("BOM_ListNO1"), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "BOM_BillNO1", QStringLiteral("BOM_BillNO1"), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "isBOMCheck", QStringLiteral("isBOMCheck"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "Memo1", QStringLiteral("备注"), db::FieldType::String, false);
    footers << ColumnFooter { QStringLiteral("Customer"), FooterKind::Static, QStringLiteral("合计") }
            << ColumnFooter { QStringLiteral("ProductNO"), FooterKind::Count, {} }
            << ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} };
    // The button passes a row counted from 0, while ChooseBOM takes a record number counted from
    // 1. An Abort ends the step without a message and other errors are shown to the clerk;
    // changed() is emitted in each of these cases.
    buttons = { { QStringLiteral("BOM_ListNO"), QStringLiteral("挑选BOM"), [this](int row) {
                     try {
                         ChooseBOM(row + 1);
                     } catch (const db::Abort&) {
                     } catch (const std::exception& e) {
                         framework::ShowStepError(this->dm().prompt(), e);
                     }
                     Q_EMIT changed();
                 }, true } };
    // Ticking and unticking run the rules in tickChanged. m_rules is set while the rules write to
    // the dataset themselves, so their own changes to IsGet don't start them again.
    AdoGetData.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (!m_rules && field.compare(QLatin1String("IsGet"), Qt::CaseInsensitive) == 0)
            tickChanged();
    };
    // Once the ticked row is posted, the other rows of the same production line can be unticked.
    // m_untickFor is cleared before that, because untickOthers posts rows too and each of those
    // posts comes back here.
    AdoGetData.afterPost = [this](db::Dataset&) {
        const int recNo = m_untickFor;
        m_untickFor = 0;
        if (recNo > 0 && !m_rules)
            untickOthers(recNo);
    };
}

// The date filter starts ticked, so a search made with the filters untouched covers the last
// OrderDays days only.
void TfrmGetData3::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    SetPickerDates(*this);
    dm().form.PickerShowsSizes = true;
}

// Builds the search for production lines that are still free: their order has State = 1 and isMR
// is not set, the mark writeRequirement leaves on lines already taken. The State test on b also
// drops lines without a master, although that join is an outer one.
QString TfrmGetData3::BuildQuery()
{
    core::TDM& d = dm();
    const core::SysParams& s = d.sys;
    // Product and type have to match, and the settings add customer, colour, materials and spec.
    // The fewer of these are compared, the more bills of materials can match, and a line with two
    // matches comes back as two rows with the same ID. A line without a match stays, with NULL in
    // the BOM columns.
    QString join = QStringLiteral(" LEFT OUTER JOIN BOM_Master m ON a.ProductNO = m.ProductNO AND a.Type = m.Type");
    if (!s.isNOCustomerOfBOM)
        join += QStringLiteral(" AND a.Customer = m.Customer");
    if (s.isUsePColorOfBOM)
        join += QStringLiteral(" AND a.CaiJiao = m.CaiJiao");
    if (s.isUsePMaterialsOfBOM)
        join += QStringLiteral(" AND a.Materials = m.Materials");
    if (s.isUsePSpecOfBOM)
        join += QStringLiteral(" AND a.Spec = m.Spec");
    QString where = QStringLiteral(" WHERE (b.State = 1) AND (COALESCE(a.isMR, 0) = 0)")
                    + PickerDateCondition(*this, QStringLiteral("b.Create_Date"));
    // Adds a condition for a filter box that has text; an empty box adds nothing and so doesn't
    // limit the search.
    auto contains = [&](const char* box, const char* expr) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(QLatin1String(expr), t);
    };
    contains("edBill", "b.BillNO");
    contains("edProduct", "a.ProductNO");
    contains("edMaterials", "a.Materials");
    contains("edCustomer", "a.Customer");
    contains("cbType", "a.Type");
    // The sort uses columns of the production line alone and ends with its ID, so several matches
    // of one line stand next to each other.
    return QStringLiteral("SELECT a.IsGet, b.ListNO, b.BillNO, b.Create_Date, a.Customer, a.ID, a.ProductNO, a.Type, a.Spec,"
                          " a.Materials, a.CaiJiao, a.Unit, a.Qty, a.BOM_ListNO, a.BOM_BillNO, m.ListNO AS BOM_ListNO1,"
                          " m.BillNO AS BOM_BillNO1, m.State AS isBOMCheck, ")
           + PlanningMemoColumn(d.conn().dialect()) + core::SizeFieldList(d, QStringLiteral("a"))
           + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO") + join + where
           + QStringLiteral(" ORDER BY a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Customer, a.ID");
}

// The statement is put into PickerSQL before the base search runs. The format of Qty is set
// afterwards, and the field is tested first because a search may leave the dataset without it.
void TfrmGetData3::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    if (AdoGetData.hasField(QStringLiteral("Qty")))
        AdoGetData.field(QStringLiteral("Qty")).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint);
    // The production lines are only looked at: a double click on one ticks
    // it instead of opening its cell for typing. Only the tick changes
    // here; the bill of materials comes from the tick rules and from the
    // "挑选BOM" button (the picker of product bills), never from typing.
    typeOnlyTickAnd();
}

// Follows a change of the tick on the current row. Unticking clears the bill of materials, whether
// it was matched or chosen by hand. Ticking takes the matched one, but only if its state is 1;
// otherwise the columns stay as they are and the clerk has to choose with the button.
void TfrmGetData3::tickChanged()
{
    db::Dataset& ds = AdoGetData;
    m_rules = true;
    // Resets the flag on each way out, including the early return and an exception; left set, it
    // would switch the tick rules off for good.
    framework::ScopeExit done([this] { m_rules = false; });
    if (!ds.asBool(QStringLiteral("IsGet"))) {
        ds.setValue(QStringLiteral("BOM_BillNO"), QVariant(), true);
        ds.setValue(QStringLiteral("BOM_ListNO"), QVariant(), true);
        return;
    }
    if (ds.asInt(QStringLiteral("isBOMCheck")) == 1) {
        ds.setValue(QStringLiteral("BOM_BillNO"), ds.value(QStringLiteral("BOM_BillNO1")), true);
        ds.setValue(QStringLiteral("BOM_ListNO"), ds.value(QStringLiteral("BOM_ListNO1")), true);
    }
    // The row is still being edited here, and untickOthers moves the cursor and edits other rows.
    // So just the record number is noted, and afterPost does the work once this row is stored.
    m_untickFor = ds.recNo();
}

// Clears the tick and the bill of materials on the other rows that share the ID of record recNo,
// then returns the cursor to recNo.
void TfrmGetData3::untickOthers(int recNo)
{
    // The production line is taken with one bill of materials: its other
    // rows (other matches) lose their tick.
    db::Dataset& ds = AdoGetData;
    // Record numbers count from 1 and valueAt counts from 0: record 3 is read as valueAt(2).
    const QVariant id = ds.valueAt(recNo - 1, QStringLiteral("ID"));
    m_rules = true;
    framework::ScopeExit done([this, &ds, recNo] {
        m_rules = false;
        ds.setRecNo(recNo);
    });
    for (int row = 1; row <= ds.recordCount(); ++row) {
        // Rows that are not ticked are passed over, so they are neither edited nor posted.
        if (row == recNo || ds.valueAt(row - 1, QStringLiteral("ID")) != id || ds.valueAt(row - 1, QStringLiteral("IsGet")).toInt() == 0)
            continue;
        ds.setRecNo(row);
        ds.edit();
        ds.setValue(QStringLiteral("IsGet"), 0, true);
        ds.setValue(QStringLiteral("BOM_BillNO"), QVariant(), true);
        ds.setValue(QStringLiteral("BOM_ListNO"), QVariant(), true);
        ds.post();
    }
}

// Lets the clerk choose a bill of materials for record recNo, then ticks the row and stores the
// choice. Returns false and leaves the row unchanged if the record doesn't exist, the dialog is
// cancelled or its list is empty.
bool TfrmGetData3::ChooseBOM(int recNo)
{
    db::Dataset& ds = AdoGetData;
    if (!ds.active() || recNo < 1 || recNo > ds.recordCount())
        return false;
    ds.setRecNo(recNo);
    masterdata::TfrmGetBOM bom(dm());
    bom.openEmpty();
    bom.FormShow();
    // The line's own product is what the clerk looks for: its model and type are set out.
    bom.setFilterText(QLatin1String(masterdata::TfrmGetBOM::ProductFilter), ds.asString(QStringLiteral("ProductNO")));
    bom.setFilterText(QLatin1String(masterdata::TfrmGetBOM::TypeFilter), ds.asString(QStringLiteral("Type")));
    if (!dm().prompt().runDialog(bom) || !bom.AdoGetBOM.active() || bom.AdoGetBOM.isEmpty())
        return false;
    const QVariant listNO = bom.AdoGetBOM.value(QStringLiteral("ListNO"));
    const QVariant billNO = bom.AdoGetBOM.value(QStringLiteral("BillNO"));
    // The cursor is set again after the dialog, so the values land on the row the button belongs
    // to even if the cursor has moved.
    ds.setRecNo(recNo);
    {
        // With the rules on, setting IsGet would call tickChanged, which could put the matched
        // bill of materials over the chosen one. The same flag keeps afterPost from unticking, so
        // untickOthers is called directly further down.
        m_rules = true;
        framework::ScopeExit done([this] { m_rules = false; });
        ds.edit();
        ds.setValue(QStringLiteral("IsGet"), 1, true);
        ds.setValue(QStringLiteral("BOM_ListNO"), listNO, true);
        ds.setValue(QStringLiteral("BOM_BillNO"), billNO, true);
        ds.post();
    }
    untickOthers(recNo);
    Q_EMIT changed();
    return true;
}

// ---- 物料需求分析 -----------------------------------------------------------------------

namespace {

// Shared by the three places that refuse a deletion: the line's beforeDelete, the guard inside the
// transaction and the deletion of the whole bill.
const QString kPurchasedLine = QStringLiteral("物料需求已下达采购订单，不可删除此条记录！");
const QString kNoMaterial = QStringLiteral("[物料名称]不能为空，请先输入！");

// A text column keeps what fits its width.
QString fitted(const QString& text, int width)
{
    return text.left(width);
}

} // namespace

// Describes a production line for a message, such as "指令单号A1：X9 红，120双". Fields that are absent or
// blank are left out, so no double spaces arise.
QString LineWithoutBOM(const db::Dataset& row)
{
    QStringList parts;
    for (const char* f : { "ProductNO", "Type", "CaiJiao", "Customer" }) {
        const QString t = row.hasField(QLatin1String(f)) ? row.asString(QLatin1String(f)).trimmed() : QString();
        if (!t.isEmpty())
            parts << t;
    }
    // Fifteen digits keep large quantities readable; with the default of six, 1234567 would come
    // out as 1.23457e+06.
    return QStringLiteral("指令单号%1：%2，%3双")
        .arg(row.asString(QStringLiteral("BillNO")).trimmed(), parts.join(QLatin1Char(' ')),
             QString::number(row.asFloat(QStringLiteral("Qty")), 'g', 15));
}

// Names at most ten lines, so the message stays short enough to show; with twelve, the first ten
// are followed by "……共12行".
QString NoBOMPicked(const QStringList& lines)
{
    constexpr int kShown = 10;
    QStringList shown = lines.mid(0, kShown);
    if (lines.size() > kShown)
        shown << QStringLiteral("……共%1行").arg(lines.size());
    return QStringLiteral("勾取的生产指令行都没有BOM表，没有生成物料需求：\n%1\n"
                          "请重新选取，在[挑选BOM]中为这些行选取产品BOM表后再确定。")
        .arg(shown.join(QLatin1Char('\n')));
}

// Sets up the tables, the fields and the handlers of the requirement bill. The handlers of AdoItem
// matter most: they resolve suppliers and keep lines that purchasing already uses from being
// deleted.
TfrmMaterielRequirement::TfrmMaterielRequirement(core::TDM& dm, QObject* parent)
    : TfrmMaterialBill(dm, QStringLiteral("物料需求分析"), ModuleNo, parent)
{
    MasterTable = QStringLiteral("MaterielRequirement_Master");
    ItemTable = QStringLiteral("MaterielRequirement_Item");
    FindView = QStringLiteral("V_MaterielRequirement");
    BillPrefix = QStringLiteral("XQ");
    BillSuffix = QStringLiteral("-00");
    LineSizes = true;
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM MaterielRequirement_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM MaterielRequirement_Item"));
    {
        // Money is worked out from Qty and Price, for example 30 at 2.5 gives 75. It has no column
        // in the table, so inUpdate is off to keep it out of the statements that store the line.
        db::FieldDef f;
        f.name = QStringLiteral("Money");
        f.type = db::FieldType::Float;
        f.kind = db::FieldKind::Calculated;
        f.displayLabel = QStringLiteral("金额");
        f.inUpdate = false;
        AdoItem.addField(f);
        AdoItem.onCalcFields = [](db::Dataset& ds) {
            const QVariant q = ds.value(QStringLiteral("Qty")), p = ds.value(QStringLiteral("Price"));
            ds.setValue(QStringLiteral("Money"), db::TimesOrNull(q, p), true);
        };
    }
    // The handler set so far is copied before it is replaced. The new one deals with the two
    // supplier fields itself and hands the other fields on to the copy.
    const auto lookup = AdoItem.onFieldChange;
    AdoItem.onFieldChange = [this, lookup](db::Dataset& ds, const QString& field) {
        if (!lookupOff()
            && (field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0
                || field.compare(QLatin1String("ProviderNO"), Qt::CaseInsensitive) == 0)) {
            // Either field can start the search: a typed name is looked up with number 0, a typed
            // number with an empty name. The result then fills both fields, so number and name
            // stay a pair.
            const bool byName = field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0;
            QString name = byName ? ds.asString(field).trimmed() : QString();
            const bool typed = !name.isEmpty();
            const int number = framework::FindProvider(this->dm(), byName ? 0 : ds.asInt(field), name);
            if (number == 0 && typed) {
                // A name that finds no supplier leaves the line with the one it had.
                const QVariant had = ds.value(QStringLiteral("ProviderNO"));
                // Only the name was overwritten, so ProviderNO still holds the previous supplier
                // and its name can be read again from the table. Without a previous supplier the
                // name becomes empty. quietly() turns the lookups off, so this write doesn't bring
                // the handler back in.
                quietly([&] {
                    ds.setValue(field, had.toInt() == 0 ? QVariant()
                                                        : this->dm().conn().scalar(
                                                              QStringLiteral("SELECT ProviderName FROM Providers WHERE ProviderNO = :n"),
                                                              { { QStringLiteral("n"), had } }));
                });
                this->dm().prompt().message(QStringLiteral("没有找到输入的供应商，该行的供应商保持不变。"), QStringLiteral("提示"), core::Icon::Information,
                                            core::Ok, core::Ok);
                return;
            }
            // A result of 0 reaches this point only when no name was typed, and it clears both
            // fields.
            quietly([&] {
                ds.setValue(QStringLiteral("ProviderNO"), number == 0 ? QVariant() : QVariant(number));
                ds.setValue(QStringLiteral("ProviderName"), number == 0 ? QVariant() : QVariant(name));
            });
            return;
        }
        lookup(ds, field);
    };
    // Stops the deletion of a line that a purchase order already uses. A line with ID 0 has not
    // been saved, so nothing can refer to it and the query is skipped. Throwing Abort is what
    // stops the deletion after the message.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        const qint64 id = ds.value(QStringLiteral("ID")).toLongLong();
        if (id == 0)
            return;
        if (this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM StockPlanning_Detail WHERE MRID = :id"),
                                     { { QStringLiteral("id"), id } }).toInt() > 0) {
            this->dm().prompt().message(kPurchasedLine, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction, under the lock a
    // purchase order takes on the requirement lines it links.
    UseGuard purchased;
    // The lines are locked before the count; counted first, a purchase order could link one of
    // them between the count and the deletion. An empty answer means no objection.
    purchased.refusal = [this](const QList<qint64>& ids, bool) -> QString {
        lockSourceLines(QStringLiteral("MaterielRequirement_Item"), ids);
        const QVariant n = this->dm().conn().scalar(
            QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Detail WHERE MRID IN (%1)").arg(db::NumberList(ids)));
        return n.toLongLong() > 0 ? kPurchasedLine : QString();
    };
    addUseGuard(purchased);

    core::TDM& d = dm;
    LoadDepotsAndSizeTypes();
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    editor("SaleOrder", QStringLiteral("指令单号："), EditorKind::Text, 0, 0);
    editor("ProductNO", QStringLiteral("产品货号："), EditorKind::Text, 0, 1);
    editor("P_Qty", QStringLiteral("投产双数："), EditorKind::Text, 0, 2);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Label, 1, 1);
    // Without sizes in the settings neither the size editors nor, further down, the size type
    // column are set up.
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 3), SizeTypes);
    }
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 3;
    listColumns = { QStringLiteral("State"), QStringLiteral("SaleOrder"), QStringLiteral("ProductNO"), QStringLiteral("P_Qty"),
                    QStringLiteral("BillNO"), QStringLiteral("Creator"), QStringLiteral("Create_Date") };
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO");
    listColumns << QStringLiteral("Checker") << QStringLiteral("Check_Date") << QStringLiteral("Memo");
    frozenListColumns = 4;
    MasterCaptions = CommonCaptions();
    MasterCaptions << qMakePair(QStringLiteral("SaleOrder"), QStringLiteral("指令单号"))
                   << qMakePair(QStringLiteral("ProductNO"), QStringLiteral("产品货号"))
                   << qMakePair(QStringLiteral("P_Qty"), QStringLiteral("双数"))
                   << qMakePair(QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"));
}

// Runs the form's start-up steps in their fixed order, for callers that open it from code.
void TfrmMaterielRequirement::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// The text starts with AND, so it has to follow a condition. It limits the list to this bill type,
// as the table may hold others, and within each state puts the highest bill number first.
QString TfrmMaterielRequirement::ListTail() const
{
    return QStringLiteral(" AND BillType=") + db::quoted(RequirementBillType) + QStringLiteral(" ORDER BY State, BillNO DESC");
}

// Adds the pick button to the tools of the base form. Its state comes from whileEditing(), and
// bbSelectExecute checks for editing again, so a call from elsewhere does nothing on a bill that
// is not being edited.
QList<framework::ToolItem> TfrmMaterielRequirement::toolItems() const
{
    QList<framework::ToolItem> items = TfrmMaterialBill::toolItems();
    items << framework::ToolForm::item("bbSelect", QStringLiteral("选取生产计划、BOM表..."), QStringLiteral("Ctrl+O"));
    items.back().shortcut = QStringLiteral("Ctrl+O");
    items.back().run = [w = self<TfrmMaterielRequirement>()] { w->bbSelectExecute(); };
    items.back().state = whileEditing();
    items.back().pick = true;
    return items;
}

void TfrmMaterielRequirement::UpdateBillButtons(bool editingNow)
{
    // The base sets the buttons first; switching the copy off before that call could be undone by
    // it.
    TfrmMaterialBill::UpdateBillButtons(editingNow);
    // A requirement stands on its production lines; a copy would take them twice.
    framework::ToolState copy = toolState(QStringLiteral("Add_2"));
    copy.enabled = false;
    setToolState(QStringLiteral("Add_2"), copy);
}

// Sets captions, formats and totals after the lines are opened. Fields are tested with hasField
// first, as the opened table need not have each of them.
void TfrmMaterielRequirement::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    showLineColumns({ { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                      { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                      { QStringLiteral("Unit"), QStringLiteral("单位") },
                      { QStringLiteral("Part"), QStringLiteral("部位名称") },
                      { QStringLiteral("Processing"), QStringLiteral("加式方式") },
                      { QStringLiteral("ProviderName"), QStringLiteral("供应商") },
                      { QStringLiteral("B_Qty"), QStringLiteral("单位用量") },
                      { QStringLiteral("P_Qty"), QStringLiteral("双数") },
                      { QStringLiteral("Qty"), QStringLiteral("总用量") },
                      { QStringLiteral("ProductNO"), QStringLiteral("产品货号") },
                      { QStringLiteral("Color"), QStringLiteral("颜色") },
                      { QStringLiteral("Memo1"), QStringLiteral("备注") } });
    captionHiddenLineColumns({ { QStringLiteral("UseDept"), QStringLiteral("用料部门") } });
    // These three come from the production line and its bill of materials and can't be typed over.
    // TakePick still fills them, because it stores its copied columns with force.
    for (const char* f : { "B_Qty", "P_Qty", "Unit" })
        if (AdoItem.hasField(QLatin1String(f)))
            AdoItem.field(QLatin1String(f)).readOnly = true;
    if (AdoItem.hasField(QStringLiteral("Qty")))
        AdoItem.field(QStringLiteral("Qty")).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint_G);
    if (AdoItem.hasField(QStringLiteral("Price")))
        AdoItem.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    if (AdoItem.hasField(QStringLiteral("Money")))
        AdoItem.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    lineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    TfrmMaterialBill::AdoItemAfterOpen();
}

// A pick left over from another bill must not reach the new one, so it is forgotten first. The
// base may end without starting a new bill, hence the check before the defaults are written.
void TfrmMaterielRequirement::bbAddListClick()
{
    forgetPick();
    TfrmMaterialBill::bbAddListClick();
    if (!AdoMaster.active() || !isEditing(AdoMaster))
        return;
    quietly([this] {
        AdoMaster.setValue(QStringLiteral("BillType"), RequirementBillType);
        AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    });
}

// The three belong to one pick and are cleared together. Once m_replacedBOM is empty a cancel has
// nothing left to restore, so this runs only when the pick is saved, undone or no longer wanted.
void TfrmMaterielRequirement::forgetPick()
{
    PickedMakeIDs.clear();
    m_details.clear();
    m_replacedBOM.clear();
}

void TfrmMaterielRequirement::bbSelectExecute()
{
    if (!editing())
        return;
    // The expanded lines replace the unsaved ones: the clerk says so
    // before he picks, not after.
    if (!dropUnsavedLinesAsked())
        return;
    // The picker lives until the end of this method, so TakePick can read the ticked rows straight
    // from its dataset.
    TfrmGetData3 picker(dm());
    picker.FormShow();
    if (!dm().prompt().runDialog(picker) || !picker.accepted())
        return;
    TakePick(picker.AdoGetData);
}

// Takes the ticked rows of the picker into the bill: it collects them, fills the header, stores
// the chosen bills of materials, runs the expansion and appends its rows as new lines. Up to the
// message about missing bills of materials nothing has been changed in the bill or in the
// database.
void TfrmMaterielRequirement::TakePick(db::Dataset& picked)
{
    core::TDM& d = dm();
    if (!picked.active())
        return;
    // From here on the count and the loop see the ticked rows alone.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    if (!connectionAlive())
        return;
    if (picked.recordCount() == 0)
        return;
    picked.setSort(QStringLiteral("ListNO, ProductNO"));
    const QString listNO = currentListNO();
    QStringList orders, products, ids, lacking;
    double pairs = 0;
    QList<DetailRow> rows;
    QList<QPair<int, QString>> boms;
    for (picked.first(); !picked.eof(); picked.next()) {
        const int id = picked.asInt(QStringLiteral("ID"));
        // Rows without a bill of materials are collected too, but their ids don't get into ids;
        // writeRequirement later leaves out details whose id was not picked.
        rows << DetailRow { id, picked.asString(QStringLiteral("BillNO")), picked.asString(QStringLiteral("ProductNO")),
                            picked.asString(QStringLiteral("CaiJiao")), picked.asFloat(QStringLiteral("Qty")) };
        const QString bom = picked.asString(QStringLiteral("BOM_ListNO")).trimmed();
        if (bom.isEmpty()) {
            lacking << LineWithoutBOM(picked);
            if (picked.recNo() == picked.recordCount())
                break;
            continue;
        }
        // The header names each order and product once, while the pairs of the rows are added up:
        // two rows of 120 and 80 pairs of order A1 give "A1" and 200.
        if (!orders.contains(rows.back().saleOrder))
            orders << rows.back().saleOrder;
        if (!products.contains(rows.back().productNO))
            products << rows.back().productNO;
        pairs += rows.back().qty;
        if (!ids.contains(QString::number(id)))
            ids << QString::number(id);
        boms << qMakePair(id, bom);
        if (picked.recNo() == picked.recordCount())
            break;
    }
    // Nothing to expand: a 确定 that took nothing would look like one that
    // worked. The bill stays as it was and the clerk learns which lines lack
    // their bill of materials.
    if (boms.isEmpty()) {
        d.prompt().message(NoBOMPicked(lacking), QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    quietly([&] {
        // Several orders are joined as "A1/A2" and cut to the width of the column, so a long list
        // can end in the middle of a number. The header text is for reading; the exact production
        // lines are kept by id.
        AdoMaster.setValue(QStringLiteral("SaleOrder"), fitted(orders.join(QLatin1Char('/')), 20));
        AdoMaster.setValue(QStringLiteral("ProductNO"), fitted(products.join(QLatin1Char('/')), 300));
        AdoMaster.setValue(QStringLiteral("P_Qty"), fitted(QString::number(pairs, 'g', 15), 100));
    });
    // The chosen bills of materials go to the production lines at once: the
    // procedure reads them there. What they replace is kept for a cancel.
    writeChosenBOMs(boms);
    const QString thisPick = ids.isEmpty() ? QStringLiteral("0") : ids.join(QLatin1Char(','));
    auto result = db::ProcedureRegistry::instance().run(d.conn(), QStringLiteral("p_MaterielRequirement"),
                                                        { { QStringLiteral("@strOrder"), thisPick } });
    if (!result || result->isEmpty()) {
        // Nothing to expand: the unsaved lines stay, so the production lines
        // behind them stay with this pick's.
        QStringList all = idList(PickedMakeIDs);
        for (const QString& id : ids)
            if (!all.contains(id))
                all << id;
        PickedMakeIDs = all.isEmpty() ? QStringLiteral("0") : all.join(QLatin1Char(','));
        // Details are merged by makeID, so picking the same production line again doesn't add a
        // second detail row for the save.
        for (const DetailRow& r : rows) {
            const bool known = std::any_of(m_details.cbegin(), m_details.cend(), [&](const DetailRow& x) { return x.makeID == r.makeID; });
            if (!known)
                m_details << r;
        }
        return;
    }
    // The unsaved lines are thrown away and the stored ones read again, so the new lines join
    // those already saved. If this fails, the error is shown and the earlier pick's ids and
    // details stay in place.
    try {
        discardLines();
        LoadBillDetail();
    } catch (const db::DbError& e) {
        core::ShowDbError(d.prompt(), e);
        return;
    }
    // Replaces the earlier pick rather than adding to it, since the lines that came from it have
    // just been discarded.
    PickedMakeIDs = thisPick;
    m_details = rows;
    // With no stored lines left the bill holds no earlier production lines, so the list that
    // writeRequirement extends starts empty again.
    if (AdoItem.isEmpty())
        quietly([this] { AdoMaster.setValue(QStringLiteral("sOrderID"), QString()); });
    const auto& sizes = core::SizeList(d);
    db::Dataset& r = *result;
    const int count = r.recordCount();
    AdoItem.disableControls();
    // Runs on an exception as well; without it a failed copy would leave the grid switched off and
    // the progress bar standing.
    framework::ScopeExit restore([&] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    setProgress(0, count);
    // The columns are looked up once. The copied values go in without their
    // events: the lookups are off while the pick copies (quietly), and what
    // the rest would do is done once per line below.
    struct Copy {
        int to;
        int from;
    };
    // Finds the index of a line column. A missing column raises an error here, before the first
    // line is appended, instead of halfway through the copy.
    auto target = [this](const QString& name) {
        const int i = AdoItem.fieldIndex(name);
        if (i < 0)
            AdoItem.field(name);   // the unknown field's error
        return i;
    };
    std::vector<Copy> plain;
    for (const char* f : { "B_ID", "GoodsNO", "GoodsNO_BM", "GoodsName", "Processing", "ProviderNO", "ProviderName", "Unit", "Price",
                           "B_Qty", "P_Qty", "Qty", "Part", "UseDept", "SaleOrder", "ProductNO", "Color", "MakeID" })
        plain.push_back({ target(QLatin1String(f)), r.fieldIndex(QLatin1String(f)) });
    // Takes just the size columns the result really has; the list of sizes and the procedure's
    // columns come from different sources.
    std::vector<Copy> sized;
    for (const auto& s : sizes)
        if (r.hasField(s.first))
            sized.push_back({ target(s.first), r.fieldIndex(s.first) });
    const int listField = target(QStringLiteral("ListNO"));
    const int memoField = target(QStringLiteral("Memo1"));
    const int memoFrom = r.fieldIndex(QStringLiteral("Memo1"));
    // A field with a change handler of its own (other than the size
    // columns' row total) is set as the user would set it.
    bool plainHandlers = AdoItem.fieldAt(listField).onChange != nullptr || AdoItem.fieldAt(memoField).onChange != nullptr;
    for (const Copy& c : plain)
        plainHandlers = plainHandlers || AdoItem.fieldAt(c.to).onChange != nullptr;
    QList<QPair<int, QVariant>> quiet;   // this line's values, stored at once
    // Collects a value for the single write at the end of the line. It goes through setValue at
    // once if a column has a handler of its own, or if the column is read-only and the write is
    // not forced.
    auto put = [this, plainHandlers, &quiet](int field, const QVariant& v, bool force) {
        const db::FieldDef& f = AdoItem.fieldAt(field);
        if (plainHandlers || (f.readOnly && !force))
            AdoItem.setValue(field, v, force);
        else
            quiet.append({ field, v });
    };
    quietly([&] {
        for (int row = 0; row < count; ++row) {
            AdoItem.append();
            quiet.clear();
            put(listField, listNO, false);
            // A column the result doesn't have gives from = -1 and is stored as NULL.
            for (const Copy& c : plain)
                put(c.to, c.from < 0 ? QVariant() : r.valueAt(row, c.from), true);
            const QString memo = memoFrom < 0 ? QString() : r.valueAt(row, memoFrom).toString().trimmed();
            if (!memo.isEmpty())
                put(memoField, memo, false);
            int lastSize = -1;
            for (const Copy& c : sized) {
                const QVariant v = r.valueAt(row, c.from);
                // A size without quantity stays empty instead of showing 0, and doesn't count as
                // the last size either.
                if (v.toDouble() == 0)
                    continue;
                const db::FieldDef& f = AdoItem.fieldAt(c.to);
                if (f.readOnly) {
                    AdoItem.setValue(c.to, v);   // refused as before
                    continue;
                }
                quiet.append({ c.to, v });
                lastSize = c.to;
            }
            // The order matters: the row total reads the size columns, so they must be stored
            // before its handler runs, and recalculate() must follow both so that Money uses the
            // final Qty.
            AdoItem.setValuesQuietly(quiet);
            // The size columns carry the row total, which stands on all of
            // them at once: its handler runs once, after the last size.
            if (lastSize >= 0) {
                const db::FieldDef& f = AdoItem.fieldAt(lastSize);
                if (f.onChange)
                    f.onChange(AdoItem, f.name);
            }
            AdoItem.recalculate();
            AdoItem.post();
            setProgress(row + 1, count);
        }
    });
    AdoItem.first();
    Q_EMIT focusLines();
}

// Writes the chosen bill of materials of each production line to Make_Item and remembers what
// stood there before, for bbCancelClick.
void TfrmMaterielRequirement::writeChosenBOMs(const QList<QPair<int, QString>>& boms)
{
    db::Connection& c = dm().conn();
    // The last choice of a line counts.
    QMap<int, QString> chosen;
    for (const auto& [id, bom] : boms)
        chosen.insert(id, bom);
    if (chosen.isEmpty())
        return;
    // Just lines without an entry are read, so the first value survives further picks: if a line
    // had B1 and is picked with B2 and then B3, the entry stays B1 and a cancel restores B1.
    QList<int> fresh;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        if (!m_replacedBOM.contains(it.key()))
            fresh << it.key();
    // What the picks replace, read before the first of them is written. A
    // line gone from the table still gets its entry, as a lookup of it
    // finds nothing.
    constexpr int kChunk = 500;
    // Works in groups of 500 ids to keep the statements and their parameter lists bounded; 1200
    // ids take three rounds of 500, 500 and 200.
    for (int at = 0; at < fresh.size(); at += kChunk) {
        const QList<int> part = fresh.mid(at, kChunk);
        for (int id : part)
            m_replacedBOM.insert(id, QVariant());
        QSqlQuery q = c.query(QStringLiteral("SELECT ID, BOM_ListNO FROM Make_Item WHERE ID IN (%1)").arg(db::NumberList(part)));
        while (q.next())
            m_replacedBOM.insert(q.value(0).toInt(), q.value(1));
    }
    const QList<int> ids = chosen.keys();
    for (int at = 0; at < ids.size(); at += kChunk) {
        const QList<int> part = ids.mid(at, kChunk);
        // One statement updates the whole group. The text and the parameters grow in the same
        // loop, so the placeholders and values stay in step.
        QString cases;
        db::PositionalParams params;
        for (int id : part) {
            cases += QStringLiteral(" WHEN %1 THEN ?").arg(id);
            params << chosen.value(id);
        }
        // The CASE has no ELSE and would give NULL for an id it doesn't list. The WHERE must
        // therefore name exactly the ids of this group.
        c.execPositional(QStringLiteral("UPDATE Make_Item SET BOM_ListNO = CASE ID%1 END WHERE ID IN (%2)").arg(cases, db::NumberList(part)),
                         params);
    }
}

// Locks what the save relies on and returns the reason for a refusal, or an empty text if the save
// may go on. The locks last as long as the transaction, so this has to run inside the one that
// writes the bill.
QString TfrmMaterielRequirement::takeOpenQuantities()
{
    const QStringList picked = idList(PickedMakeIDs);
    if (picked.isEmpty())
        return {};
    db::Connection& c = dm().conn();
    framework::LockForSave(c, QStringLiteral("Make_Item"), picked);
    // A production line deleted since it was picked: nothing to plan from.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ID IN (%1)").arg(picked.join(QLatin1Char(',')))).toInt()
        < picked.size())
        return framework::SourceGoneRefusal(QStringLiteral("生产指令单"));
    // The bills of materials planned from, shared: their 反审 holds the row
    // while it counts purchasing's use, so it waits for this save and sees
    // it. (SQLite: the write transaction already keeps it out.)
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("SELECT ListNO FROM BOM_Master WHERE ListNO IN (SELECT BOM_ListNO FROM Make_Item WHERE ID IN (%1))"
                              " ORDER BY ListNO FOR SHARE")
                   .arg(picked.join(QLatin1Char(','))));
    return {};
}

// Writes the links between the bill and its production lines, then the bill itself. writeBill
// comes last because the steps before it still set header fields.
void TfrmMaterielRequirement::writeRequirement()
{
    db::Connection& c = dm().conn();
    const QString listNO = currentListNO();
    const QStringList picked = idList(PickedMakeIDs);
    if (!picked.isEmpty()) {
        // From now on BuildQuery no longer offers these lines. Their ids are added to those the
        // bill already had: "5,7" and a pick of 7 and 9 give "5,7,9".
        c.exec(QStringLiteral("UPDATE Make_Item SET isMR = 1 WHERE ID IN (%1)").arg(picked.join(QLatin1Char(','))));
        QStringList taken = idList(AdoMaster.asString(QStringLiteral("sOrderID")));
        for (const QString& id : picked)
            if (!taken.contains(id))
                taken << id;
        quietly([&] { AdoMaster.setValue(QStringLiteral("sOrderID"), taken.join(QLatin1Char(','))); });
    }
    if (AdoItem.recordCount() == 0) {
        // A bill without lines takes no production line.
        QString free = QStringLiteral("SELECT MakeID FROM MaterielRequirement_Detail WHERE ListNO = :l");
        // Takes back the mark set just above, as the bill ends up without lines.
        if (!picked.isEmpty())
            c.exec(QStringLiteral("UPDATE Make_Item SET isMR = 0 WHERE ID IN (%1)").arg(picked.join(QLatin1Char(','))));
        // The lines of earlier saves are found through the detail table, so this update has to
        // come before the deletion that empties it.
        c.exec(QStringLiteral("UPDATE Make_Item SET isMR = 0 WHERE ID IN (%1)").arg(free), { { QStringLiteral("l"), listNO } });
        c.exec(QStringLiteral("DELETE FROM MaterielRequirement_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
        quietly([&] { AdoMaster.setValue(QStringLiteral("sOrderID"), QString()); });
    } else {
        for (const DetailRow& r : m_details) {
            // Only the production lines the bill takes (those with a bill of materials).
            if (!picked.contains(QString::number(r.makeID)))
                continue;
            c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Detail (ListNO, MakeID, SaleOrder, ProductNO, Color, P_Qty)"
                                  " VALUES (:l, :m, :s, :p, :c, :q)"),
                   { { QStringLiteral("l"), listNO }, { QStringLiteral("m"), r.makeID }, { QStringLiteral("s"), r.saleOrder },
                     { QStringLiteral("p"), r.productNO }, { QStringLiteral("c"), r.color }, { QStringLiteral("q"), r.qty } });
        }
    }
    // The production line of a bill that took one line only.
    const QStringList taken = idList(AdoMaster.asString(QStringLiteral("sOrderID")));
    // With exactly one production line its id goes into the header; with none or several the field
    // is emptied, as no single id would be right.
    quietly([&] { AdoMaster.setValue(QStringLiteral("MakeID"), taken.size() == 1 ? QVariant(taken.first().toInt()) : QVariant()); });
    writeBill();
}

// Checks the bill, saves it and reads it again. When a check or the save fails, the pick is kept,
// so the clerk can correct the bill and save once more.
void TfrmMaterielRequirement::bbSaveClick()
{
    if (AdoMaster.asString(QStringLiteral("SaleOrder")).trimmed().isEmpty()) {
        dm().prompt().message(QStringLiteral("[单据编号]不能为空，请先输入！"), QStringLiteral("提示"), core::Icon::Information, core::Ok,
                              core::Ok);
        return;
    }
    Q_EMIT focusLines();
    // A line still being typed is posted first, so that the check below and the save see its
    // values.
    if (isEditing(AdoItem))
        AdoItem.post();
    // A requirement line is a need for its material: without one it is nothing to buy.
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0) {
            refuseLine(row, kNoMaterial);
            return;
        }
    }
    // The added condition limits the check of saveUnique to this bill type, the same one
    // bbAddListClick gives a new bill.
    if (!saveUnique([this] { writeRequirement(); }, QStringLiteral("AND BillType=") + db::quoted(RequirementBillType)))
        return;
    // After a successful save the chosen bills of materials stand. Forgetting the pick keeps a
    // later cancel from putting the old ones back.
    forgetPick();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmMaterielRequirement::bbCancelClick()
{
    // The production lines get back the bills of materials the picks replaced.
    for (auto it = m_replacedBOM.cbegin(); it != m_replacedBOM.cend(); ++it)
        dm().conn().exec(QStringLiteral("UPDATE Make_Item SET BOM_ListNO = :b WHERE ID = :id"),
                         { { QStringLiteral("b"), it.value() }, { QStringLiteral("id"), it.key() } });
    forgetPick();
    TfrmMaterialBill::bbCancelClick();
}

// Deletes the whole bill unless purchasing already uses one of its lines. The check comes before
// anything is queued, so a refusal leaves qryShare untouched.
void TfrmMaterielRequirement::bbAlldelClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString listNO = currentListNO();
    if (dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Detail WHERE MRID IN"
                                          " (SELECT ID FROM MaterielRequirement_Item WHERE ListNO = :l)"),
                           { { QStringLiteral("l"), listNO } }).toInt() > 0) {
        dm().prompt().message(kPurchasedLine, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    const QString l = db::quoted(listNO);
    // The order of the two statements counts: the first finds the production lines through the
    // detail rows that the second removes. Clearing isMR makes these lines available to the picker
    // again.
    qryShare << QStringLiteral("UPDATE Make_Item SET isMR = 0 WHERE ID IN (SELECT MakeID FROM MaterielRequirement_Detail WHERE ListNO = %1)").arg(l)
             << QStringLiteral("DELETE FROM MaterielRequirement_Detail\nWHERE ListNO=%1").arg(l);
    TfrmMaterialBill::bbAlldelClick();
}

// Refuses to audit a bill that has a stored line without material, the same rule bbSaveClick
// applies to the lines on screen. Taking an audit back (audit = false) skips this test, and the
// base has its say in both directions.
QString TfrmMaterielRequirement::auditRefusal(bool audit)
{
    if (audit
        && dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item WHERE ListNO = :l AND COALESCE(GoodsNO, 0) = 0"),
                              { { QStringLiteral("l"), currentListNO() } }).toInt() > 0)
        return kNoMaterial;
    return TfrmMaterialBill::auditRefusal(audit);
}

// Names the bill by its production orders, which the clerk knows it by; without any it falls back
// to the wording of the base.
QString TfrmMaterielRequirement::billInAuditQuestion() const
{
    const QString orders = AdoMaster.active() && !AdoMaster.isEmpty() ? AdoMaster.asString(QStringLiteral("SaleOrder")).trimmed()
                                                                      : QString();
    if (orders.isEmpty())
        return TfrmMaterialBill::billInAuditQuestion();
    return QStringLiteral("指令单号为 %1 的单据").arg(orders);
}

// Calls TfrmBase2 directly and so passes over TfrmMaterialBill; a step added to that class for
// this button would not run here.
void TfrmMaterielRequirement::bbCheckupClick()
{
    framework::TfrmBase2::bbCheckupClick();
}

// Passes over TfrmMaterialBill in the same way, so the two directions of the audit stay alike.
void TfrmMaterielRequirement::bbReCheckupClick()
{
    framework::TfrmBase2::bbReCheckupClick();
}

} // namespace materials
