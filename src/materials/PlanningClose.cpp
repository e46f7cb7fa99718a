/*
 * Keeps two lists of closings: quota lines no more to be issued against (MRClose) and purchase
 * lines no more to be bought against (SPClose). TfrmPlanningClose carries both, and its quota flag
 * chooses the table, the captions and the columns copied. The list query is built from the filter
 * boxes and handed to the base through form.CheckListSQL, a picker's query through form.PickerSQL,
 * so either must be set before the base reads. Adding runs from bbAddClick through the picker of
 * the derived window to TakePick, which reads the list again and appends one row per ticked line,
 * its figures copied and locked.
 */
#include "materials/PlanningClose.h"

#include "core/TranslateException.h"
#include "core/InputMethod.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "materials/GoodsStock.h"
#include "materials/PurchasePicker.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

// ---- 选取定额单 ----------------------------------------------------------------------------

TfrmGetData9::TfrmGetData9(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetData9"), parent)
{
    setCaption(QStringLiteral("选取定额单"));
    filters << filterControl("edOrder", QStringLiteral("指令单号：")) << filterControl("edProduct", QStringLiteral("产品货号："))
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："));
    // ID and GoodsNO are declared hidden but cannot be left out: TakePick stores ID as the closing
    // row's spID and copies GoodsNO, without which the row is refused at its post.
    DeclareColumn(AdoGetData, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "BillNO", QStringLiteral("定额单号"));
    DeclareColumn(AdoGetData, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(AdoGetData, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(AdoGetData, "Color", QStringLiteral("颜色"));
    DeclareColumn(AdoGetData, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(AdoGetData, "Unit", QStringLiteral("单位"));
    DeclareColumn(AdoGetData, "Qty", QStringLiteral("定额数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "AQty", QStringLiteral("已领数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "SQty", QStringLiteral("待领数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "Part", QStringLiteral("部位"));
    DeclareColumn(AdoGetData, "Processing", QStringLiteral("加工方式"));
    DeclareColumn(AdoGetData, "UseDept", QStringLiteral("用料部门"));
    DeclareColumn(AdoGetData, "Memo1", QStringLiteral("备注"));
    for (const char* green : { "Qty", "SQty" })
        core::Tint(AdoGetData, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    footers << ColumnFooter { QStringLiteral("GoodsNO_BM"), FooterKind::Static, QStringLiteral("合计") }
            << ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Count, {} }
            << ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} } << ColumnFooter { QStringLiteral("AQty"), FooterKind::Sum, {} }
            << ColumnFooter { QStringLiteral("SQty"), FooterKind::Sum, {} };
}

void TfrmGetData9::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    dm().form.PickerShowsSizes = true;
}

// Offers the quota lines that still have something to issue. What was issued is summed from
// GoodsOut_Detail by spID, the quota line's ID: a quota of 100 with issues of 30 and 45 shows AQty
// 75 and SQty 25. Once 100 or more is issued the line drops out. The inner join limits the offer
// to quota lines that have a row in StockPlanning_Detail.
QString TfrmGetData9::BuildQuery()
{
    core::TDM& d = dm();
    QString where;
    const QString code = filterText(QStringLiteral("edCode"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsNO_BM"), code)
                 + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("edName"));
    // The name also matches Goods.Recoll. The OR stands inside the subselect's brackets, so it
    // cannot loosen the other conditions joined to it by AND.
    if (!name.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsName"), name)
                 + QStringLiteral(" OR ") + containsCondition(QStringLiteral("Recoll"), name) + QLatin1Char(')');
    for (const auto& [box, expr] : { std::pair { "edOrder", "a.SaleOrder" }, std::pair { "edProduct", "a.ProductNO" } }) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(QLatin1String(expr), t);
    }
    // A line with no issue yet has no partner in c, so its c.Qty is NULL; COALESCE makes SQty the
    // whole quota there, where a plain difference would be NULL and the WHERE would drop the line.
    // The limit of 0.00001 instead of 0 keeps out remainders that come from floating-point sums.
    // The aliases a and c are also named in SizeDiffList, so renaming one here means renaming it
    // there.
    return QStringLiteral("SELECT a.IsGet, a.ID, b.BillNO, a.SaleOrder, a.ProductNO, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, g.Unit, a.Part,"
                          " a.UseDept, a.Color, a.Processing, a.Memo1, a.Qty, c.Qty AS AQty, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS SQty")
           + core::SizeDiffList(d, QString(), QStringLiteral("a"), QStringLiteral("c"))
           + QStringLiteral(" FROM MaterielRequirement_Item a INNER JOIN StockPlanning_Detail p ON a.ID = p.MRID"
                            " LEFT OUTER JOIN MaterielRequirement_Master b ON a.ListNO = b.ListNO"
                            " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                            " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty")
           + core::SizeSumList(d, QString())
           + QStringLiteral(" FROM GoodsOut_Detail GROUP BY spID) c ON a.ID = c.spID"
                            " WHERE COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) > 0.00001")
           + where + QStringLiteral(" ORDER BY g.GoodsNO_BM, a.SaleOrder, a.ProductNO, a.ID");
}

void TfrmGetData9::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    // The three figures take the quantity decimals set in the system settings. This is done after
    // the base's find, on the fields as they are then, and a column that is absent is passed over.
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (AdoGetData.hasField(QLatin1String(f)))
            AdoGetData.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    // A closing row keeps the quota line's figures as they stand, locked:
    // the rows are only read, and a double click on one ticks it.
    typeOnlyTickAnd();
}

// ---- the closing lists ------------------------------------------------------------------------

TfrmPlanningClose::TfrmPlanningClose(core::TDM& dm, bool quota, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmBase1_Check(dm, caption, moduleNo, parent),
      m_quota(quota),
      m_table(quota ? QStringLiteral("MRClose") : QStringLiteral("SPClose"))
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM %1").arg(m_table));
    UpdateTable = m_table;
    UpdateKeys = { QStringLiteral("ID") };
    // A row whose GoodsNO reads as 0 is not posted: the prompt tells the clerk, and the Abort ends
    // the post. TakePick therefore has to set GoodsNO before it posts.
    AdoItem.beforePost = [this](db::Dataset& ds) {
        if (ds.asInt(QStringLiteral("GoodsNO")) == 0) {
            this->dm().prompt().info(QStringLiteral("[物料名称]不能为空，请先输入！"));
            throw db::Abort();
        }
    };
    // Setting spID in a row being inserted is what stamps it with the user and the time; a change
    // to any other field, or to a row already stored, leaves the stamp alone. A Create_Date
    // already present is kept. The lambda writes this->dm() because the constructor's parameter dm
    // hides the method of that name.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (field.compare(QLatin1String("spID"), Qt::CaseInsensitive) != 0 || ds.state() != db::DatasetState::Insert)
            return;
        ds.setValue(QStringLiteral("Creator"), this->dm().CurrentUserName, true);
        if (ds.isNull(QStringLiteral("Create_Date")))
            ds.setValue(QStringLiteral("Create_Date"), this->dm().clk().now(), true);
    };
    // The dates start as the first of the current month up to today: opened on 17 May 2024, the
    // list covers 2024-05-01 to 2024-05-17. The colour box alone takes its last flag from quota,
    // as the Color column does in AdoItemAfterOpen.
    const QDate today = dm.clk().today();
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(StateBox), QStringLiteral("审核状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QStringLiteral("edOrder"), QStringLiteral("指令单号："), EditorKind::Text, {}, {}, true },
        { QStringLiteral("edBill"), QStringLiteral("定额单号："), EditorKind::Text, {}, {}, true },
        { QStringLiteral("edName"), QStringLiteral("物料名称："), EditorKind::Text, {}, {}, true },
        { QStringLiteral("edProduct"), QStringLiteral("产品货号："), EditorKind::Text, {}, {}, true },
        { QStringLiteral("edCode"), QStringLiteral("物料编号："), EditorKind::Text, {}, {}, true },
        { QStringLiteral("edColor"), QStringLiteral("颜色："), EditorKind::Text, {}, {}, quota },
        { QStringLiteral("edMemo"), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
}

void TfrmPlanningClose::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Turns the filter boxes into the list's query, every condition joined by AND to the neutral 1=1,
// so that each can be appended without asking whether it is the first.
QString TfrmPlanningClose::BuildListSQL()
{
    core::TDM& d = dm();
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1=1").arg(m_table);
    // The date range counts only when both ends are valid; with one of them cleared the list is
    // not limited by date at all.
    if (from.isValid() && to.isValid())
        sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("Create_Date"), from, to);
    const QString state = filterText(QLatin1String(StateBox));
    // A State of NULL counts as not audited, like 0; a test for 0 alone would miss such rows. With
    // 全部 no condition is added.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (State = 0 OR State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND State = 1");
    for (const auto& [box, column] : { std::pair { "edOrder", "SaleOrder" }, std::pair { "edBill", "BillNO" },
                                       std::pair { "edName", "GoodsName" }, std::pair { "edProduct", "ProductNO" },
                                       std::pair { "edCode", "GoodsNO_BM" }, std::pair { "edColor", "Color" },
                                       std::pair { "edMemo", "Memo1" } })
        sql += sales::LikeFilter(d, filters, box, QLatin1String(column));
    // ID settles the order of rows with the same Create_Date, so they do not change places from
    // one reading to the next.
    return sql + QStringLiteral(" ORDER BY Create_Date, ID");
}

void TfrmPlanningClose::FormShow()
{
    dm().form.CheckListSQL = BuildListSQL();
    framework::TfrmBase1_Check::FormShow();
}

void TfrmPlanningClose::FormActivate()
{
    framework::TfrmBase1_Check::FormActivate();
    // Both closing windows write their query to this one place in the data module. Putting it back
    // on activation keeps a later refresh of the quota list from reading the purchase list's query
    // after that window was used.
    dm().form.CheckListSQL = BuildListSQL();
}

void TfrmPlanningClose::bbFindClick()
{
    dm().form.CheckListSQL = BuildListSQL();
    RefreshList();
}

// The columns a closing row takes over from the picked line. The list serves twice, for the lock
// and for the copy in TakePick, so a column added here is both locked and copied. Color is the
// exception: it is locked in both windows but copied for quotas alone.
QStringList TfrmPlanningClose::copiedColumns() const
{
    QStringList c { QStringLiteral("BillNO"), QStringLiteral("SaleOrder"), QStringLiteral("ProductNO"), QStringLiteral("Color") };
    if (m_quota)
        c << QStringLiteral("Part");
    c << QStringLiteral("GoodsNO_BM") << QStringLiteral("GoodsName") << QStringLiteral("Unit") << QStringLiteral("Qty")
      << QStringLiteral("AQty") << QStringLiteral("SQty");
    if (m_quota)
        c << QStringLiteral("UseDept") << QStringLiteral("Processing");
    return c;
}

// Locks or unlocks the taken-over columns; those the open table lacks are skipped. TakePick lifts
// the lock while it writes, and the grid otherwise keeps it.
void TfrmPlanningClose::lockCopiedColumns(bool on)
{
    for (const QString& f : copiedColumns())
        if (AdoItem.hasField(f))
            AdoItem.field(f).readOnly = on;
}

void TfrmPlanningClose::AdoItemAfterOpen()
{
    db::Dataset& ds = AdoItem;
    for (const char* f : { "ID", "spID", "GoodsNO" })
        sales::Label(ds, QLatin1String(f), {}, false);
    // Who registered a closing and who audited it: out of sight until the
    // clerk shows them.
    sales::Label(ds, QStringLiteral("Creator"), QStringLiteral("登记人"), false);
    sales::Label(ds, QStringLiteral("Create_Date"), QStringLiteral("登记日期"), false);
    sales::Label(ds, QStringLiteral("State"), QStringLiteral("审核"), false);
    sales::Label(ds, QStringLiteral("Checker"), QStringLiteral("审核人"), false);
    sales::Label(ds, QStringLiteral("Check_Date"), QStringLiteral("审核日期"), false);
    for (const char* f : { "Creator", "Create_Date" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).readOnly = true;
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    sales::Label(ds, QStringLiteral("BillNO"), QStringLiteral("定额单号"));
    sales::Label(ds, QStringLiteral("SaleOrder"), QStringLiteral("指令单号"));
    sales::Label(ds, QStringLiteral("ProductNO"), QStringLiteral("产品货号"));
    sales::Label(ds, QStringLiteral("Color"), QStringLiteral("颜色"), m_quota);
    sales::Label(ds, QStringLiteral("Part"), QStringLiteral("部位名称"));
    sales::Label(ds, QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号"));
    sales::Label(ds, QStringLiteral("GoodsName"), QStringLiteral("物料名称"));
    sales::Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"));
    // The same three columns mean different things by window: quota, issued and still to issue in
    // MRClose; ordered, arrived and on the way in SPClose.
    sales::Label(ds, QStringLiteral("Qty"), m_quota ? QStringLiteral("定额数") : QStringLiteral("订购数"));
    sales::Label(ds, QStringLiteral("AQty"), m_quota ? QStringLiteral("已领数") : QStringLiteral("到货数"));
    sales::Label(ds, QStringLiteral("SQty"), m_quota ? QStringLiteral("待领数") : QStringLiteral("在途数"));
    sales::Label(ds, QStringLiteral("isClose"), m_quota ? QStringLiteral("停止领用") : QStringLiteral("停止采购"));
    sales::Label(ds, QStringLiteral("Processing"), QStringLiteral("加工方式"));
    sales::Label(ds, QStringLiteral("UseDept"), QStringLiteral("用料部门"));
    sales::Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    framework::TfrmBase1_Check::AdoItemAfterOpen();
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    for (const char* green : { "Qty", "SQty" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("isClose"), 0xFFAAAC, core::TintAt::Column);   // light red
    if (ds.hasField(QStringLiteral("State")))
        ds.field(QStringLiteral("State")).readOnly = true;
    // isClose and Memo1 are not among the locked columns: whether the line is closed and the
    // remark are the clerk's to enter, while the figures stay as picked.
    lockCopiedColumns(true);
    // This method runs again whenever the list is opened; without the clear, the footers would be
    // added once more each time.
    gridFooters.clear();
    gridFooters << ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} } << ColumnFooter { QStringLiteral("SQty"), FooterKind::Sum, {} };
}

void TfrmPlanningClose::bbAddClick()
{
    core::TDM& d = dm();
    // The pick reads the list again: rows picked or changed before and not
    // saved would go without a word.
    if (!unsavedRowsSettled())
        return;
    // The picker is held here until TakePick returns, because TakePick reads the ticked rows
    // straight from the picker's own dataset.
    std::unique_ptr<framework::TfrmGetBase1> picker = createPicker();
    picker->FormShow();
    if (!d.prompt().runDialog(*picker) || !picker->accepted())
        return;
    TakePick(picker->AdoGetData);
}

// Appends one closing row for each ticked row of the picker. The rows are posted into AdoItem one
// by one.
void TfrmPlanningClose::TakePick(db::Dataset& picked)
{
    core::TDM& d = dm();
    // Runs on every way out, the early returns and an exception included. Being declared first it
    // runs last, after the columns are locked again.
    framework::ScopeExit editingState([this] { UpdateButtons(true); });
    if (!picked.active())
        return;
    // From here on picked shows the ticked rows alone, so the count below is the number of ticks,
    // and the loop needs no test of its own.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    if (picked.recordCount() == 0)
        return;
    // The list must be read before the first append, since a reading afterwards would lose the new
    // rows. If it fails, the clerk gets the database message and nothing is appended.
    try {
        RefreshList();
    } catch (const db::DbError& e) {
        core::ShowDbError(d.prompt(), e);
        return;
    }
    lockCopiedColumns(false);
    AdoItem.disableControls();
    // The lock and the grid come back even when a post is aborted halfway, for instance by the
    // check for a missing material; without this the copied figures would stay open to typing.
    framework::ScopeExit restore([this] {
        AdoItem.enableControls();
        lockCopiedColumns(true);
        core::ActivateIme(dm(), dm().ImeName);
    });
    // Color and Part are first taken out and then put back for quotas, so neither stands twice in
    // the list and a purchase closing goes without both. GoodsNO is not a shown column and so is
    // added here for the check before the post.
    QStringList copied = copiedColumns();
    copied.removeAll(QStringLiteral("Color"));
    copied.removeAll(QStringLiteral("Part"));
    if (m_quota)
        copied << QStringLiteral("Color") << QStringLiteral("Part");
    copied << QStringLiteral("GoodsNO");
    for (picked.first(); !picked.eof(); picked.next()) {
        AdoItem.append();
        AdoItem.setValue(QStringLiteral("spID"), picked.value(QStringLiteral("ID")));
        // Values are copied by column name, and a name missing on either side is skipped. They are
        // the figures at the time of the pick: a line picked with Qty 100, AQty 75 and SQty 25 is
        // stored with just these.
        for (const QString& f : copied)
            if (picked.hasField(f) && AdoItem.hasField(f))
                AdoItem.setValue(f, picked.value(f), true);
        // A picked line counts as closed from the start; the clerk can take the mark away in the
        // grid.
        AdoItem.setValue(QStringLiteral("isClose"), 1);
        AdoItem.post();
        // Ends the loop on the last ticked row, leaving picked on that row instead of moving it
        // past the end.
        if (picked.recNo() == picked.recordCount())
            break;
    }
}

// The flag true chooses MRClose, the quota captions and the extra columns Part, UseDept and
// Processing.
TfrmMRClose::TfrmMRClose(core::TDM& dm, QObject* parent) : TfrmPlanningClose(dm, true, QStringLiteral("定额单关闭"), ModuleNo, parent) {}

// A picker made for TakePick must name its columns as the closing table does and carry the source
// line's key as ID; a column named otherwise would be left out of the copy without a message.
std::unique_ptr<framework::TfrmGetBase1> TfrmMRClose::createPicker()
{
    return std::make_unique<TfrmGetData9>(dm());
}

// The flag false chooses SPClose and the purchase captions, and leaves out the columns that belong
// to quotas.
TfrmSPClose::TfrmSPClose(core::TDM& dm, QObject* parent) : TfrmPlanningClose(dm, false, QStringLiteral("采购订单关闭"), ModuleNo, parent) {}

std::unique_ptr<framework::TfrmGetBase1> TfrmSPClose::createPicker()
{
    // The closing row keeps the purchase line's open quantity as it stands.
    auto picker = std::make_unique<TfrmGetData5>(dm());
    picker->QtyTyped = false;
    return picker;
}

} // namespace materials
