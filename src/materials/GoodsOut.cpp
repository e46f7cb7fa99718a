/*
 * Handles issue bills, whose lines may draw on material requirement lines. A line names its source
 * either as one ID in spID or as several in a WhereSQL text, which QuotaLineIds reads back into
 * IDs. AllocateQuotaLines numbers such lines and spreads the totals over the open requirement
 * lines into QuotaRows; it has to run before writeBill, which stores the bill lines and then
 * rebuilds GoodsOut_Detail from them and from QuotaRows. The shared DetailNO1 ties each detail row
 * to its bill line.
 */
#include "materials/GoodsOut.h"

#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/StockChecks.h"
#include "framework/RangeCopy.h"
#include "framework/ToolForm.h"
#include "materials/QuotaPicker.h"
#include "materials/StockPickers.h"
#include "sales/SalesCommon.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kQty = QStringLiteral("Qty");
const QString kStockQty = QStringLiteral("StockQty");

} // namespace

TfrmGoodsOut::TfrmGoodsOut(core::TDM& dm, QObject* parent)
    : TfrmOutgoingBill(dm, OutgoingKind::Issue, QStringLiteral("领料出库管理"), ModuleNo, parent)
{
    MasterTable = QStringLiteral("GoodsOut_Master");
    ItemTable = QStringLiteral("GoodsOut_Item");
    FindView = QStringLiteral("V_GoodsOut");
    BillType = 4;
    BillPrefix = QStringLiteral("CK");
    LineSizes = true;
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Item"));
    FixDepotWithLines = true;
    TypedLinesTakeStock = true;
    AddMoneyField();
    AddDepotLookup(QStringLiteral("发料仓库"));
    // A line issued against a requirement line (or several, as a total).
    framework::SourceLink quota;
    // The link gets both ways a line can name its source: spID for a single requirement line,
    // WhereSQL for a total over several, with QuotaLineIds as the one reader of that text.
    quota.column = QStringLiteral("spID");
    quota.table = QStringLiteral("MaterielRequirement_Item");
    quota.noun = QStringLiteral("定额单");
    quota.totalColumn = QStringLiteral("WhereSQL");
    quota.totalIds = [](const QString& where) { return QuotaLineIds(where); };
    linkSources(quota);
    buildHeader();
}

// Adds the requirement lines to the sources the base class knows. The column names and the ID
// reader repeat those given to linkSources in the constructor, so a change to one belongs in the
// other.
QList<framework::SourceModel> TfrmGoodsOut::pickedMaterials() const
{
    framework::SourceModel quota { QStringLiteral("spID"), QStringLiteral("MaterielRequirement_Item"), QStringLiteral("ID"),
                                   QStringLiteral("定额单") };
    quota.kept = framework::SourceModel::Kept::Material;
    quota.totalColumn = QStringLiteral("WhereSQL");
    quota.totalIds = [](const QString& where) { return QuotaLineIds(where); };
    return TfrmOutgoingBill::pickedMaterials() << quota;
}

void TfrmGoodsOut::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmGoodsOut::buildHeader()
{
    core::TDM& d = dm();
    // These lists must be filled before the editors below are made, because the pick lists are
    // assigned from them at that point.
    Departments = LookupList(d, QStringLiteral("部门信息"));
    Receivers = LookupList(d, QStringLiteral("领料人"));
    LoadDepotsAndSizeTypes();
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    MasterCaptions = CommonCaptions();
    MasterCaptions << qMakePair(QStringLiteral("DeptName"), QStringLiteral("领料部门"))
                   << qMakePair(QStringLiteral("Receiptor"), QStringLiteral("领料人"));
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    // The form keeps the depot read-only while the bill has lines.
    auto& depot = SetCodeNames(editor("DepotNO", QStringLiteral("仓库名称："), EditorKind::ComboList, 0, 1), Depots);
    depot.tag = 8;
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
    framework::HeaderEditor& dept = editor("DeptName", QStringLiteral("领料部门："), EditorKind::Combo, 1, 0);
    dept.pickList = Departments;
    dept.listType = QStringLiteral("部门信息");
    framework::HeaderEditor& receiver = editor("Receiptor", QStringLiteral("领料人："), EditorKind::Combo, 1, 1);
    receiver.pickList = Receivers;
    receiver.listType = QStringLiteral("领料人");
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 2);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 2;
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 2, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 2, 3), SizeTypes);
    }
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Depot"), QStringLiteral("DeptName"), QStringLiteral("Create_Date"),
                    QStringLiteral("State") };
}

QList<framework::ToolItem> TfrmGoodsOut::toolItems() const
{
    // This method is const while the handlers below change the form, so they work through the
    // non-const pointer from self.
    TfrmGoodsOut* w = self<TfrmGoodsOut>();
    QList<framework::ToolItem> items = TfrmOutgoingBill::toolItems();
    // With quotas the quota pick, else the stock totals pick.
    items << framework::ToolForm::item("bbSelect", QStringLiteral("选取定额单..."), QStringLiteral("Ctrl+O"));
    items.back().shortcut = QStringLiteral("Ctrl+O");
    items.back().run = [w] { w->bbSelectExecute(); };
    items.back().pick = true;
    // The quota pick and the stock totals pick test isUseGoodsRation in opposite senses, so at
    // most one of them is enabled at a time. The batch pick depends on the edit state alone. The
    // setting is read whenever a state is asked for, not when the items are made.
    items.back().state = [w](bool) {
        const bool quotas = w->dm().sys.isUseGoodsRation;
        return framework::ToolState{ w->editing() && quotas, quotas, false };
    };
    AddStockPickItems(
        items,
        [w](bool) {
            const bool quotas = w->dm().sys.isUseGoodsRation;
            return framework::ToolState{ w->editing() && !quotas, !quotas, false };
        },
        batchPickWhile([w] { return w->editing(); }));
    items << framework::ToolForm::item("bbTheSame", QStringLiteral("区域复制"),
                                       QStringLiteral("快捷功能：[指令单号]或货号]列选中区域的自动复制[Ctrl+G]."));
    items.back().shortcut = QStringLiteral("Ctrl+G");
    items.back().run = [w] { w->bbTheSameExecute(); };
    items.back().state = [](bool) { return framework::ToolState{ true, true, false }; };
    return items;
}

void TfrmGoodsOut::FormShow()
{
    TfrmOutgoingBill::FormShow();
    NoCopyFields[3] = kStockQty;
}

void TfrmGoodsOut::AdoItemAfterOpen()
{
    ShowOutgoingLines({ { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                        { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                        { QStringLiteral("Unit"), QStringLiteral("单位") },
                        { kQty, QStringLiteral("数量") },
                        { QStringLiteral("Price"), QStringLiteral("单价") },
                        { QStringLiteral("Money"), QStringLiteral("金额") },
                        { QStringLiteral("SaleOrder"), QStringLiteral("指令单号") },
                        { QStringLiteral("ProductNO"), QStringLiteral("产品货号") },
                        { QStringLiteral("Memo1"), QStringLiteral("备注") } });
    SetLineColumnsReadOnly(dm().sys.isMustUseGIN);
    TfrmOutgoingBill::AdoItemAfterOpen();
}

// Proposes the depot of the last bill saved in this window, but only while it is still in Depots;
// otherwise the base class decides.
QString TfrmGoodsOut::defaultDepot() const
{
    for (const auto& dp : Depots)
        if (dp.first == m_lastDepot)
            return m_lastDepot;
    return TfrmOutgoingBill::defaultDepot();
}

void TfrmGoodsOut::bbAddListClick()
{
    TfrmOutgoingBill::bbAddListClick();
}

// The tests run in order and stop at the first failure, so the lines are looked at only once the
// bill number, the depot and the department have passed.
bool TfrmGoodsOut::CheckBill()
{
    if (!requireBillNO())
        return false;
    if (!requireHeader(QStringLiteral("DepotNO"), QStringLiteral("仓库名称"))
        || !requireHeader(QStringLiteral("DeptName"), QStringLiteral("领料部门")))
        return false;
    return CheckLines(false);
}

QString TfrmGoodsOut::StockRefusal() const
{
    return ShortStockMessage(QStringLiteral("出库"));
}

// Gives each line the MakeID that all its requirement lines share, and null when there is no such
// single value. A line without any source gets null as well, which clears a MakeID left from an
// earlier source.
void TfrmGoodsOut::SetLineProductionLines()
{
    QMap<int, QList<qint64>> lineIds;   // row -> requirement lines
    QSet<qint64> all;
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        // The IDs in WhereSQL take precedence; spID counts only when that text yields none.
        // AllocateQuotaLines chooses in the same way, and the two must agree. Note that valueAt
        // counts rows from 0, while the map keys serve setRecNo, which counts from 1.
        QList<qint64> ids = QuotaLineIds(AdoItem.valueAt(row - 1, QStringLiteral("WhereSQL")).toString());
        const qint64 single = AdoItem.valueAt(row - 1, QStringLiteral("spID")).toLongLong();
        if (ids.isEmpty() && single != 0)
            ids << single;
        lineIds.insert(row, ids);
        for (qint64 id : std::as_const(ids))
            all.insert(id);
    }
    QMap<qint64, QVariant> makeOf;
    // One query fetches the MakeID for all lines together. It is skipped when no line has a
    // source, since an empty IN list is not valid SQL.
    if (!all.isEmpty()) {
        QStringList text;
        for (qint64 id : std::as_const(all))
            text << QString::number(id);
        for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT ID, MakeID FROM MaterielRequirement_Item WHERE ID IN (%1)")
                                                         .arg(text.join(QLatin1Char(',')))))
            makeOf.insert(ColumnValue(r, QStringLiteral("ID")).toLongLong(), ColumnValue(r, QStringLiteral("MakeID")));
    }
    // The loop below moves the current row, so the user's place is kept here and restored at the
    // end.
    const db::Bookmark current = AdoItem.bookmark();
    for (auto it = lineIds.cbegin(); it != lineIds.cend(); ++it) {
        QVariant make;
        for (qint64 id : it.value()) {
            const QVariant m = makeOf.value(id);
            // One requirement line without a MakeID, or one that disagrees, settles the matter.
            // Sources with MakeID 7 and 7 give 7; 7 and 8 give null. An ID the query did not
            // return reads as null from makeOf and has the same effect.
            if (m.isNull() || m.toLongLong() == 0 || (!make.isNull() && make.toLongLong() != m.toLongLong())) {
                make = QVariant();
                break;
            }
            make = m.toLongLong();
        }
        AdoItem.setRecNo(it.key());
        const QVariant stored = AdoItem.value(QStringLiteral("MakeID"));
        // A null also converts to 0, so nullness is compared along with the number; otherwise a
        // stored 0 and a null would pass as equal. Lines that already hold the right value are
        // skipped, which avoids a needless edit and post.
        if (stored.isNull() == make.isNull() && stored.toLongLong() == make.toLongLong())
            continue;
        AdoItem.edit();
        AdoItem.setValue(QStringLiteral("MakeID"), make, true);
        AdoItem.post();
    }
    if (current >= 0 && AdoItem.bookmarkValid(current))
        AdoItem.gotoBookmark(current);
}

// The order matters: MakeID has to be in the lines before the base class writes them, and the
// INSERT below reads GoodsOut_Item from the database, so it can only follow that write.
void TfrmGoodsOut::writeBill()
{
    SetLineProductionLines();
    TfrmOutgoingBill::writeBill();
    // The quota rows of lines that name one requirement line.
    const QString l = db::quoted(currentListNO());
    // This list is put straight behind Qty without a separator, so it has to bring its own leading
    // comma or be empty.
    const QString sizes = core::SizeFieldList(dm(), QString());
    db::Connection& c = dm().conn();
    // The detail rows are rebuilt from nothing at each save; without this delete a second save of
    // the same bill would add them again.
    c.exec(QStringLiteral("DELETE FROM GoodsOut_Detail WHERE ListNO = ") + l);
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Detail (ListNO, DetailNO1, spID, Qty") + sizes
           + QStringLiteral(") SELECT ListNO, DetailNO1, spID, Qty") + sizes + QStringLiteral(" FROM GoodsOut_Item WHERE ListNO = ")
           + l + QStringLiteral(" AND COALESCE(spID, 0) <> 0"));
    // Opened with a condition that is never true, the dataset has the table's columns and no rows,
    // so it serves only to append the rows for lines that name a total.
    db::Dataset rows(&c);
    rows.setSql(QStringLiteral("SELECT * FROM GoodsOut_Detail WHERE 1 = 0"));
    rows.open();
    for (const QuotaRow& q : QuotaRows) {
        rows.append();
        rows.setValue(QStringLiteral("ListNO"), currentListNO());
        rows.setValue(QStringLiteral("DetailNO1"), q.detailNO1);
        rows.setValue(QStringLiteral("spID"), q.spID);
        rows.setValue(kQty, q.qty);
        // Only sizes that took a share are present in the map; the other size columns are not set.
        for (auto it = q.sizes.cbegin(); it != q.sizes.cend(); ++it)
            rows.setValue(it.key(), it.value());
        rows.post();
    }
    rows.applyUpdates(QStringLiteral("GoodsOut_Detail"));
}

// Accepts only the exact form that bbSelectExecute writes: " WHERE a.ID IN (12,15)" gives 12 and
// 15. Any other text gives an empty list, which callers take as "no total" and then turn to spID.
// The text is only parsed here, not run as SQL.
QList<qint64> TfrmGoodsOut::QuotaLineIds(const QString& whereSQL)
{
    static const QRegularExpression form(QStringLiteral("^\\s*WHERE a\\.ID IN \\(([0-9,\\s]*)\\)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<qint64> ids;
    const QRegularExpressionMatch m = form.match(whereSQL);
    if (!m.hasMatch())
        return ids;
    for (const QString& part : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // A part that is not one whole number is dropped, such as "12 13" with its comma missing
        // or a value too large for 64 bits.
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

namespace {

// Spreads want over the open quantities in order; the excess (or a
// quantity not above 0) goes to the last.
QList<double> spread(double want, const QList<double>& open)
{
    QList<double> take(open.size(), 0.0);
    if (open.isEmpty())
        return take;
    // For 10 over open quantities 4 and 3 the loop takes 4 and 3, and the remaining 3 goes to the
    // last, giving 4 and 6. For -5 the loop is passed over and the last gets -5. Unless the list
    // is empty, the shares add up to what was wanted.
    double left = want;
    if (want > 0)
        for (int i = 0; i < open.size() && left > 1e-9; ++i) {
            // An open quantity below 0 counts as 0; otherwise it would take a negative share and
            // increase what is left for the others.
            const double t = std::min(left, std::max(open[i], 0.0));
            take[i] = t;
            left -= t;
        }
    if (std::abs(left) > 1e-9)
        take.last() += left;
    return take;
}

} // namespace

// Walks the lines in order and treats three cases: a line with a single spID is numbered and its
// use noted, a line with a total is spread into QuotaRows, and a line without a source is passed
// over. It edits DetailNO1 in AdoItem, so it must run before the lines are written.
void TfrmGoodsOut::AllocateQuotaLines()
{
    QuotaRows.clear();
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    const bool sizesOn = useSizes();
    const auto& sizeList = core::SizeList(d);
    int counter = 0;
    // The requirement lines spread over are locked (in one order) before
    // their open quantities are read: an issue from another depot saved at
    // the same moment waits, then reads what this one took.
    QList<qint64> spreadOver;
    for (int row = 0; row < AdoItem.recordCount(); ++row) {
        const QList<qint64> ids = QuotaLineIds(AdoItem.valueAt(row, QStringLiteral("WhereSQL")).toString());
        const qint64 single = AdoItem.valueAt(row, QStringLiteral("spID")).toLongLong();
        spreadOver << ids;
        if (ids.isEmpty() && single != 0)
            spreadOver << single;
    }
    lockSourceLines(QStringLiteral("MaterielRequirement_Item"), spreadOver);
    // What earlier lines of this save took from each requirement line.
    QMap<qint64, double> usedQty;
    QMap<qint64, QMap<QString, double>> usedSizes;
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        const QList<qint64> ids = QuotaLineIds(AdoItem.asString(QStringLiteral("WhereSQL")));
        const qint64 single = AdoItem.value(QStringLiteral("spID")).toLongLong();
        if (ids.isEmpty() && single != 0) {
            AdoItem.edit();
            // The counter advances only for lines that get a number, so DetailNO1 runs 1, 2, 3
            // without gaps across them.
            AdoItem.setValue(QStringLiteral("DetailNO1"), ++counter);
            AdoItem.post();
            // No QuotaRow is made here, because writeBill copies such lines into GoodsOut_Detail
            // by SQL. The use still has to be noted, so that a total further down does not count
            // the same quantity as open.
            usedQty[single] += AdoItem.asFloat(kQty);
            if (sizesOn)
                for (const auto& s : sizeList)
                    usedSizes[single][s.first] += AdoItem.asFloat(s.first);
            continue;
        }
        if (ids.isEmpty())
            continue;
        QStringList idText;
        for (qint64 id : ids)
            idText << QString::number(id);
        // Sorting by ID fixes the order of filling: the requirement line with the lowest ID is
        // used up first, and any excess falls to the highest ID still open.
        const auto openVec = d.conn().rows(QuotaOpenSql(d, listNO, true) + QStringLiteral(" AND a.ID IN (")
                                                      + idText.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY a.ID"));
        // Only what earlier lines of this save left open takes part, so that the excess lands on a
        // requirement line still open and never on one those lines filled.
        QList<QVariantMap> open;
        // With 5 open and 5 taken by earlier lines the rest is 0 and the requirement line drops
        // out; the small margin absorbs rounding of doubles. The total quantity decides here even
        // when the line is later spread by sizes.
        for (const QVariantMap& r : openVec)
            if (ColumnValue(r, kQty).toDouble() - usedQty.value(ColumnValue(r, QStringLiteral("spID")).toLongLong()) > 0.00001)
                open << r;
        AdoItem.edit();
        // With nothing left open the line keeps its quantity but loses its DetailNO1 and gets no
        // detail rows, and nothing is added to the used quantities.
        if (open.isEmpty()) {
            AdoItem.setValue(QStringLiteral("DetailNO1"), QVariant());
            AdoItem.post();
            continue;
        }
        AdoItem.setValue(QStringLiteral("DetailNO1"), ++counter);
        AdoItem.post();
        // rows and open run in parallel: index i means the same requirement line in both, and the
        // loops below rely on it.
        QList<QuotaRow> rows;
        for (const QVariantMap& r : open)
            rows << QuotaRow { counter, ColumnValue(r, QStringLiteral("spID")).toLongLong(), 0, {} };
        // Sizes are used only if the bill has them on and the line's size quantities do not sum to
        // 0. A line with just Qty 10 on a bill with sizes is therefore spread by its total.
        const bool bySizes = sizesOn && core::SumSizeQty(d, AdoItem) != 0;
        if (bySizes) {
            for (const auto& s : sizeList) {
                const double want = AdoItem.asFloat(s.first);
                if (want == 0)
                    continue;
                QList<double> avail;
                for (int i = 0; i < open.size(); ++i)
                    avail << ColumnValue(open[i], s.first).toDouble() - usedSizes[rows[i].spID].value(s.first);
                // Each size is spread by itself, so one size may run into excess while another
                // still finds room. The row's qty is the sum of its size shares: 2 of one size and
                // 3 of another make 5.
                const QList<double> take = spread(want, avail);
                for (int i = 0; i < rows.size(); ++i)
                    if (take[i] != 0) {
                        rows[i].sizes[s.first] += take[i];
                        rows[i].qty += take[i];
                    }
            }
        } else {
            QList<double> avail;
            for (int i = 0; i < open.size(); ++i)
                avail << ColumnValue(open[i], kQty).toDouble() - usedQty.value(rows[i].spID);
            const QList<double> take = spread(AdoItem.asFloat(kQty), avail);
            for (int i = 0; i < rows.size(); ++i)
                rows[i].qty = take[i];
        }
        for (const QuotaRow& q : rows) {
            // Rows that took nothing are left out. One whose size shares cancel to a qty of 0,
            // such as 2 and -2, is kept, because its sizes still have to be stored.
            if (q.qty == 0 && q.sizes.isEmpty())
                continue;
            // Noted at once, so that the next line naming the same requirement line finds only the
            // remainder.
            usedQty[q.spID] += q.qty;
            for (auto it = q.sizes.cbegin(); it != q.sizes.cend(); ++it)
                usedSizes[q.spID][it.key()] += it.value();
            QuotaRows << q;
        }
    }
}

// Lets the user pick grouped requirement lines and turns each picked row into one bill line. The
// conditions of the tool item are tested again, so a call from elsewhere cannot add lines outside
// an edit or with quotas switched off.
void TfrmGoodsOut::bbSelectExecute()
{
    if (!editing() || !dm().sys.isUseGoodsRation)
        return;
    core::TDM& d = dm();
    TfrmGetData7 picker(d);
    picker.ExcludeIDs = core::CollectPickedKeys(AdoItem, QStringLiteral("spID"));
    picker.FormShow();
    if (!d.prompt().runDialog(picker) || !picker.accepted())
        return;
    // Any amount of time can pass while the dialog is open, so the connection is tested after it
    // closes and before lines are added.
    if (!connectionAlive())
        return;
    const QString listNO = currentListNO();
    const auto& sizes = core::SizeList(d);
    AppendPickedLines(picker.AdoGetData, [&](const db::Dataset& row) {
        QStringList ids;
        for (qint64 id : picker.GroupLineIds(listNO))
            ids << QString::number(id);
        for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "Price", "SaleOrder", "ProductNO" })
            AdoItem.setValue(QLatin1String(f), row.value(QLatin1String(f)), true);
        // Sizes that the picked row lacks, or holds as 0, are not set on the new line.
        for (const auto& s : sizes)
            if (row.hasField(s.first) && row.asFloat(s.first) != 0)
                AdoItem.setValue(s.first, row.value(s.first));
        // Set after the sizes, so that SQty stands even if setting a size changes the quantity.
        AdoItem.setValue(kQty, row.value(QStringLiteral("SQty")));
        // This must match the pattern in QuotaLineIds character for character apart from blanks
        // and letter case; a different form would read as no source at all. Even a group of one
        // requirement line is stored this way, and spID is not set here.
        if (!ids.isEmpty())
            AdoItem.setValue(QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ID IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
    });
}

void TfrmGoodsOut::bbSaveClick()
{
    // Read before the save, so that the value is that of the bill being saved, whatever row is
    // current afterwards.
    const QString depot = depotNO();
    TfrmOutgoingBill::bbSaveClick();
    // A save counts as done only when the bill has left the edit state and nothing is pending;
    // after a refused or failed one the remembered depot stays as it was.
    if (!editing() && !AdoMaster.hasPendingUpdates())
        m_lastDepot = depot;
}

void TfrmGoodsOut::bbAlldelClick()
{
    // Added ahead of the base call, while currentListNO still names the bill to be deleted. The
    // detail rows are a table of their own, so they need this statement besides those for the bill
    // and its lines.
    if (AdoMaster.active() && !AdoMaster.isEmpty())
        qryShare << QStringLiteral("DELETE FROM GoodsOut_Detail WHERE ListNO=") + db::quoted(currentListNO());
    TfrmOutgoingBill::bbAlldelClick();
}

// ---- range copy ----------------------------------------------------------------------

void TfrmGoodsOut::bbTheSameExecute()
{
    framework::RangeCopy how;
    // Limits the copy to three descriptive columns; material, quantity and price are not among
    // them. The range itself comes from the selection kept in m_selField, m_selFirst and
    // m_selLast.
    how.columns = { QStringLiteral("SaleOrder"), QStringLiteral("ProductNO"), QStringLiteral("Memo1") };
    framework::CopyRangeValue(*this, m_selField, m_selFirst, m_selLast, how);
}

} // namespace materials
