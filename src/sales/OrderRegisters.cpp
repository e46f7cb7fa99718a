/*
 * Builds the two registers that record cancelled and closed order lines on one shared base. The
 * base turns the filter panel into a list statement, opens the picker and appends one row to
 * AdoItem per picked line; the derived classes supply the picker, the copying of a row and the
 * columns that stay locked. Each row passes rowIsValid before it is posted, and
 * takenBeyondOpenRefusal can refuse the whole save with a message. The list statement goes through
 * the form context in dm(), so it is written again when a window is shown, activated or searched.
 */
#include "sales/OrderRegisters.h"

#include "core/TranslateException.h"
#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/OperationLog.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "db/NumberList.h"
#include "framework/PickerRegistry.h"
#include "framework/QuietWalk.h"
#include "sales/GetOrder.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <QSet>
#include <QSqlQuery>

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {
const QString kProductID = QStringLiteral("ProductID");
const QString kQty = QStringLiteral("Qty");
} // namespace

// The hiding is chained onto the picker's afterOpen handler, because the fields and their labels
// can be matched only once the dataset is open. The captions are captured by value, so the
// caller's list may be gone by then. Matching is on the exact display label, not the field name.
void HidePickerColumns(framework::TfrmGetBase1& picker, const QStringList& captions)
{
    // With nothing to hide the picker keeps its own handler untouched.
    if (captions.isEmpty())
        return;
    auto before = picker.AdoGetData.afterOpen;
    picker.AdoGetData.afterOpen = [before, captions](db::Dataset& ds) {
        // The earlier handler runs first, so labels it sets are in place when the captions are
        // compared.
        if (before)
            before(ds);
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (captions.contains(ds.fieldAt(i).displayLabel))
                ds.fieldAt(i).visible = false;
    };
}

// ---- the shared register ------------------------------------------------------------------

TfrmOrderRegister::TfrmOrderRegister(core::TDM& dm, const QString& caption, int moduleNo, const QString& table,
                                     QObject* parent)
    : framework::TfrmBase1_Check(dm, caption, moduleNo, parent), m_table(table)
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
    UpdateTable = table;
    // Rows are written back by ID, the key that takenBeyondOpenRefusal also uses to tell stored
    // rows from cached ones.
    UpdateKeys = { QStringLiteral("ID") };
    // A row is saved only while the order line it was picked from is there.
    linkSources(OrderLineLink());
    // Abort stops the post without a message of its own here, since rowIsValid has already told
    // the user what is wrong.
    AdoItem.beforePost = [this](db::Dataset&) {
        if (!rowIsValid())
            throw db::Abort();
    };
    // Setting ProductID is what stamps a row with its user and date, so takePickedRow gets both
    // without asking for them. A null ProductID stamps nothing.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (field.compare(kProductID, Qt::CaseInsensitive) != 0 || ds.isNull(kProductID))
            return;
        // The creator is written only while the row is being inserted; a later change of order
        // line keeps the first name.
        if (ds.state() == db::DatasetState::Insert)
            ds.setValue(QStringLiteral("Creator"), this->dm().CurrentUserName, true);
        // A date already present is kept.
        if (ds.isNull(QStringLiteral("Create_Date")))
            ds.setValue(QStringLiteral("Create_Date"), this->dm().clk().now(), true);
    };

    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    // The labels may be replaced by the captions set up for the product fields, so this has to
    // happen before the filters below copy them.
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // The default range runs from the first of the current month to today: on 17 May it is 1 May
    // to 17 May. Today comes from the clock of dm, as does the creation date.
    const QDate today = dm.clk().today();
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(StateBox), QStringLiteral("审核状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(BillNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(AreaFilter), QStringLiteral("区域："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
}

void TfrmOrderRegister::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Builds the statement from the date range plus one AND condition per filter in use. The date
// condition comes first, directly after WHERE, so the others can be appended with AND.
QString TfrmOrderRegister::BuildListSQL()
{
    core::TDM& d = dm();
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    // The first and last characters of the DateBetween text are cut off before it is joined to
    // WHERE.
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE ").arg(m_table)
        + DateBetween(d, QStringLiteral("Create_Date"), from, to).mid(1).chopped(1);
    const QString state = filterText(QLatin1String(StateBox));
    // A row whose State is null counts as not audited. The choice 全部 matches neither branch and
    // adds no condition.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (State = 0 OR State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND State = 1");
    auto like = [&](const char* box, const char* expr) { sql += LikeFilter(d, filters, box, QLatin1String(expr)); };
    like(BillNOFilter, "Order_BillNO");
    like(ProductNOFilter, "ProductNO");
    like(MaterialsFilter, "Materials");
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("CustomerNO"));
    like(PlaceFilter, "Place");
    const QString area = filterText(QLatin1String(AreaFilter));
    // The area is searched in Customers and tied to the register through CustomerNO, so the result
    // follows the customer's present area.
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (CustomerNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                   .arg(ContainsText(d, QStringLiteral("Area"), area));
    like(TypeFilter, "Type");
    like(MemoFilter, "Memo1");
    sql += QStringLiteral(" ORDER BY Create_Date");
    return sql;
}

void TfrmOrderRegister::FormShow()
{
    const QString name = core::GetModuleName(dm(), QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // User fields are added only while the dataset is closed; showing the window again with the
    // list open leaves them alone.
    if (!AdoItem.active())
        core::AddUserFields(dm(), AdoItem, -1, false, {}, {});
    // The statement must be in the form context before the base class shows the window.
    dm().form.CheckListSQL = BuildListSQL();
    framework::TfrmBase1_Check::FormShow();
}

void TfrmOrderRegister::FormActivate()
{
    framework::TfrmBase1_Check::FormActivate();
    // Written after the base call, so that this window's statement stands whatever the form
    // context held before.
    dm().form.CheckListSQL = BuildListSQL();
}

void TfrmOrderRegister::AdoItemAfterOpen()
{
    framework::TfrmBase1_Check::AdoItemAfterOpen();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(dm(), ds);
    Label(ds, QStringLiteral("ID"), {}, false);
    Label(ds, kProductID, {}, false);
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单编号"));
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    // User-visible columns are looked up before they are changed, here and for State below, so a
    // table without them still opens.
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    Label(ds, QStringLiteral("Creator"), QStringLiteral("登记人"), false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("登记日期"), false);
    // The audit state is shown but not typed in the grid.
    if (ds.hasField(QStringLiteral("State")))
        ds.field(QStringLiteral("State")).readOnly = true;
    // Locked after each opening; bbAddClick unlocks the columns while it fills new rows.
    setPickedColumnsReadOnly(true);
    // Cleared first, because this runs again on each opening and the footers would otherwise pile
    // up. Derived classes append theirs after calling this method.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") };
}

void TfrmOrderRegister::setPickedColumnsReadOnly(bool on)
{
    for (const QString& name : pickedColumns())
        if (AdoItem.hasField(name))
            AdoItem.field(name).readOnly = on;
}

QString TfrmOrderRegister::takenBeyondOpenRefusal()
{
    return UnauditedOrderRefusal(dm(), AdoItem, doing());
}

void TfrmOrderRegister::bbFindClick()
{
    // The filters are read again before the reload, so changes made in the panel since the last
    // search count.
    dm().form.CheckListSQL = BuildListSQL();
    RefreshList();
}

bool TfrmOrderRegister::rowIsValid()
{
    // The message speaks of the customer's name, but the test is on the number: null and 0 are
    // both refused.
    const QVariant customer = AdoItem.value(QStringLiteral("CustomerNO"));
    if (customer.isNull() || customer.toInt() == 0) {
        dm().prompt().info(QStringLiteral("[客户名称]不能为空，请先输入！"));
        return false;
    }
    return true;
}

// Settles unsaved rows, runs the picker, reloads the list and then appends one row per ticked
// line. The new rows are only posted to AdoItem here; no save is called. If a row fails
// rowIsValid, the Abort leaves the loop, the guards restore the form and no log entry is written.
void TfrmOrderRegister::bbAddClick()
{
    core::TDM& d = dm();
    if (!unsavedRowsSettled())
        return;
    // No picker means there is nothing to add, and the method ends without a message.
    std::unique_ptr<framework::TfrmGetBase1> picker = createPicker();
    if (!picker)
        return;
    if (!d.prompt().runDialog(*picker))
        return;
    db::Dataset& picked = picker->AdoGetData;
    if (!picked.active())
        return;
    // Narrows the picker's rows to the ticked ones; when none is ticked, nothing in the register
    // changes.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    picked.setFiltered(true);
    if (picked.isEmpty())
        return;
    try {
        // Reloading comes before the columns are unlocked, since AdoItemAfterOpen locks them
        // again. On a database error the message is shown and no row is added.
        RefreshList();
    } catch (const db::DbError& e) {
        core::ShowDbError(d.prompt(), e);
        return;
    }
    // While Adding is set, the cancellation register skips its comparison of quantity and sizes.
    Adding = true;
    setPickedColumnsReadOnly(false);
    // Runs on every way out, including an exception. It is declared before the controls guard, so
    // the controls are enabled first and the columns are locked after that.
    framework::ScopeExit done([this] {
        Adding = false;
        setPickedColumnsReadOnly(true);
        core::ActivateIme(dm(), dm().ImeName);
        UpdateButtons(true);
    });
    AdoItem.disableControls();
    framework::ScopeExit controls([this] { AdoItem.enableControls(); });
    for (picked.first(); !picked.eof(); picked.next()) {
        AdoItem.append();
        takePickedRow(picked);
        AdoItem.post();
    }
    core::WriteOperationLog(d, caption(), QStringLiteral("新增数据"));
}

void TfrmOrderRegister::bbPrintClick() { framework::TfrmBase1_Check::bbPrintClick(); }

// ---- cancellations --------------------------------------------------------------------------

TfrmOrderRepeal::TfrmOrderRepeal(core::TDM& dm, QObject* parent)
    : TfrmOrderRegister(dm, QStringLiteral("订单撤消登记"), ModuleNo, QStringLiteral("OrderRepeal"), parent)
{
}

void TfrmOrderRepeal::FormShow()
{
    // Both the user fields and the size columns are added while the dataset is still closed, ahead
    // of the base class's work.
    if (!AdoItem.active()) {
        core::AddUserFields(dm(), AdoItem, -1, false, {}, {});
        core::AddSizeFields(dm(), AdoItem, false);
    }
    TfrmOrderRegister::FormShow();
}

void TfrmOrderRepeal::AdoItemAfterOpen()
{
    TfrmOrderRegister::AdoItemAfterOpen();
    Label(AdoItem, kQty, QStringLiteral("撤消数"));
    if (AdoItem.hasField(kQty))
        AdoItem.field(kQty).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint);
    // Appended after the base call, which clears the footers and puts in the total label.
    gridFooters << ColumnFooter{ kQty, FooterKind::Sum, {} };
    // Only size columns that are visible get a sum; hidden ones are passed over.
    for (int i = 0; i < AdoItem.fieldCount(); ++i)
        if (AdoItem.fieldAt(i).tag == core::SizeFieldTag && AdoItem.fieldAt(i).visible)
            gridFooters << ColumnFooter{ AdoItem.fieldAt(i).name, FooterKind::Sum, {} };
}

// Qty and the size columns are absent from this list, so the lock on picked columns leaves them
// free for correcting the cancelled amount.
QStringList TfrmOrderRepeal::pickedColumns() const
{
    return { QStringLiteral("Order_BillNO"), QStringLiteral("Place"),     QStringLiteral("CustomerNO"),
             QStringLiteral("Customer"),     QStringLiteral("ProductNO"), QStringLiteral("Type"),
             QStringLiteral("Spec"),         QStringLiteral("Materials"), QStringLiteral("CaiJiao"),
             QStringLiteral("Unit") };
}

// Each kind offers the lines by a different open quantity, and takenBeyondOpenRefusal has to
// measure by the same one. A change to the kinds here needs the matching change there.
std::unique_ptr<framework::TfrmGetBase1> TfrmOrderRepeal::createPicker()
{
    core::TDM& d = dm();
    if (d.sys.OrderRepealKind == 0) {
        std::unique_ptr<framework::TfrmGetBase1> picker = framework::CreatePicker(d, QStringLiteral("TfrmGetOrder1"));
        if (!picker)
            return nullptr;
        // Quantity columns that belong to functions switched off in the system settings are hidden
        // from the user.
        QStringList hidden;
        if (!d.sys.isUseMakeAllot)
            hidden << QStringLiteral("调增") << QStringLiteral("调减");
        if (!d.sys.isUseMakeWG)
            hidden << QStringLiteral("自产") << QStringLiteral("外购");
        if (!d.sys.isUseKouKC)
            hidden << QStringLiteral("库存");
        HidePickerColumns(*picker, hidden);
        return picker;
    }
    if (d.sys.OrderRepealKind == 1) {
        auto picker = std::make_unique<TfrmGetOrder>(d);
        if (!d.sys.isUseMakeTWOut)
            HidePickerColumns(*picker, { QStringLiteral("外加工") });
        return picker;
    }
    return nullptr;
}

void TfrmOrderRepeal::takePickedRow(const db::Dataset& picked)
{
    // ProductID goes first; its change handler stamps the creator and the date.
    AdoItem.setValue(kProductID, picked.value(kProductID));
    AdoItem.setValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
    // Fields the picker does not have are skipped, because the two kinds of picker need not offer
    // the same columns.
    for (const char* name : { "Customer", "CustomerNO", "Place", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
        if (picked.hasField(QLatin1String(name)))
            AdoItem.setValue(QLatin1String(name), picked.value(QLatin1String(name)));
    // Sizes with a zero figure are not written, so they stay as the new row had them.
    for (const auto& s : core::SizeList(dm()))
        if (picked.hasField(s.first) && AdoItem.hasField(s.first) && picked.asFloat(s.first) != 0)
            AdoItem.setValue(s.first, picked.asFloat(s.first));
    // The picker's SQty becomes the proposed cancelled quantity: a line offered with 12 starts as
    // a cancellation of 12.
    AdoItem.setValue(kQty, picked.value(QStringLiteral("SQty")));
}

bool TfrmOrderRepeal::rowIsValid()
{
    if (!TfrmOrderRegister::rowIsValid())
        return false;
    const double qty = AdoItem.asFloat(kQty);
    if (qty == 0) {
        dm().prompt().info(QStringLiteral("[撤消数]不能为零，请先输入！"));
        return false;
    }
    // Not checked while picked rows are being added, so a row goes in as the picker offered it.
    // Later edits are checked when the row is posted.
    if (!Adding) {
        const double total = core::SumSizeQty(dm(), AdoItem);
        // A total of 0 means no sizes are given and the quantity stands alone. With Qty 10 and
        // sizes 4 and 5 the total is 9, the difference is 1 and the row is refused.
        if (total != 0 && qAbs(total - qty) > 1e-9) {
            dm().prompt().info(QStringLiteral("[撤消数]与各尺码的数量之和不相等，请修正！"));
            return false;
        }
    }
    return true;
}

// Adds up the cancellations per order line from the cache and the table, then sets them against
// the open figure. With 100 open, 30 cancelled by other rows and 80 by rows of this save, 70 are
// left and the save is refused. Returns the first refusal, or an empty string when the save may go
// on.
QString TfrmOrderRepeal::takenBeyondOpenRefusal()
{
    // The audit check of the base comes first and its message wins.
    if (const QString open = TfrmOrderRegister::takenBeyondOpenRefusal(); !open.isEmpty())
        return open;
    core::TDM& d = dm();
    const auto& sizes = core::SizeList(d);
    QList<int> sized;   // indexes into sizes of the size columns the rows hold
    for (int k = 0; k < sizes.size(); ++k)
        if (AdoItem.hasField(sizes.at(k).first))
            sized << k;
    // All figure lists share one layout: index 0 is Qty and index i + 1 is the size at sized[i].
    // The query further down must produce the same order.
    const auto figures = [&](const auto& value) {
        QList<double> out{ value(kQty) };
        for (int k : std::as_const(sized))
            out << value(sizes.at(k).first);
        return out;
    };
    const auto add = [](QList<double>& to, const QList<double>& what) {
        // An empty list is a line not yet added to; it takes its length from the first figures.
        if (to.isEmpty())
            to.fill(0.0, what.size());
        for (int i = 0; i < what.size(); ++i)
            to[i] += what.at(i);
    };
    // Per order line: what the rows this save adds or raises cancel, and
    // what every other row of it cancels; the stored rows the cache holds
    // count as the cache holds them.
    struct Line {
        QList<double> mine, others;
        QString billNO, productNO;
        db::Bookmark row = -1;   // its first row the save adds or raises
    };
    QMap<qint64, Line> lines;
    QList<qint64> raised;
    QSet<qint64> cached;
    {
        // The walk moves the current record, so the guard is confined to this block and has ended
        // before a bookmark is visited below.
        const framework::QuietWalk walk(AdoItem);
        for (int r = 0; r < AdoItem.recordCount(); ++r) {
            AdoItem.setRecNo(r + 1);
            const qint64 id = AdoItem.value(QStringLiteral("ID")).toLongLong();
            // IDs seen here are skipped when the table is read, which keeps a stored row from
            // being counted twice. A new row without an ID has nothing to skip.
            if (id != 0)
                cached.insert(id);
            const qint64 line = AdoItem.value(kProductID).toLongLong();
            if (line == 0)
                continue;
            const QList<double> now = figures([&](const QString& f) { return AdoItem.asFloat(f); });
            // A row counts as raising if it is new, was moved to another order line, or has any
            // figure higher than before. Lowering 10 to 8 does not raise; the row then counts with
            // 8 among the others.
            bool raises = AdoItem.updateStatusAt(r) == db::UpdateStatus::Inserted;
            if (!raises && AdoItem.updateStatusAt(r) == db::UpdateStatus::Modified) {
                const QList<double> before = figures([&](const QString& f) { return AdoItem.oldValue(f).toDouble(); });
                raises = AdoItem.oldValue(kProductID).toLongLong() != line;
                // The small margin keeps rounding in doubles from looking like an increase.
                for (int i = 0; !raises && i < now.size(); ++i)
                    raises = now.at(i) > before.at(i) + 1e-9;
            }
            Line& l = lines[line];
            if (!raises) {
                add(l.others, now);
                continue;
            }
            add(l.mine, now);
            // The first raising row of a line supplies the names for the message and the place to
            // return to.
            if (!raised.contains(line)) {
                raised << line;
                l.billNO = AdoItem.asString(QStringLiteral("Order_BillNO")).trimmed();
                l.productNO = AdoItem.asString(QStringLiteral("ProductNO")).trimmed();
                l.row = AdoItem.bookmark();
            }
        }
    }
    // A save that only lowers, deletes or leaves rows as they are needs no check and no query. It
    // also means the IN list below is never empty.
    if (raised.isEmpty())
        return {};
    // Rows deleted in the cache are treated as known, so if the table still returns them their
    // quantity counts as given back.
    for (const QVariant& id : AdoItem.deletedValues(QStringLiteral("ID")))
        cached.insert(id.toLongLong());
    std::sort(raised.begin(), raised.end());
    db::Connection& c = d.conn();
    const QString in = QStringLiteral(" WHERE ProductID IN (%1)").arg(db::NumberList(raised));
    {
        // A size column that the table lacks is read as 0, which keeps the positions in line with
        // the figure lists.
        const QStringList has = c.columnsOf(QStringLiteral("OrderRepeal"));
        QString columns = QStringLiteral("ID, ProductID, Qty");
        for (int k : std::as_const(sized))
            columns += has.contains(sizes.at(k).first, Qt::CaseInsensitive) ? QStringLiteral(", ") + sizes.at(k).first
                                                                              : QStringLiteral(", 0");
        QSqlQuery q = c.query(QStringLiteral("SELECT %1 FROM OrderRepeal%2").arg(columns, in));
        while (q.next()) {
            if (cached.contains(q.value(0).toLongLong()))
                continue;
            QList<double> stored;
            // Column 2 is Qty and the sizes follow: with three sizes the loop reads columns 2 to
            // 5.
            for (int i = 2; i <= sized.size() + 2; ++i)
                stored << q.value(i).toDouble();
            add(lines[q.value(1).toLongLong()].others, stored);
        }
    }

    // What each line has open by the figure the picker offers, before any
    // cancellation.
    OpenQtyTerms terms;
    // Cancellations are left out of the open figure because this method subtracts them itself;
    // counting them in both places would deduct them twice.
    terms.repealed = false;
    terms.lines = raised;
    QString open = QStringLiteral("未发货");
    // The terms follow createPicker, and the word in open names the measure in the refusal.
    if (d.sys.OrderRepealKind == 0) {
        terms.delivered = false;
        terms.toProduce = true;
        open = QStringLiteral("未投产");
    } else if (d.sys.OrderRepealKind == 1) {
        terms.outsideWork = d.sys.isUseMakeTWOut;
    } else {
        terms.delivered = false;
        open = QStringLiteral("未撤消");
    }
    const QString product = core::GetProductFieldCaption(d, QStringLiteral("ProductNO"), QStringLiteral("型号"));
    // Twelve significant digits hide the tail of a double sum, so 0.1 + 0.2 reads 0.3.
    const auto number = [](double v) { return QString::number(v, 'g', 12); };
    for (const OpenLine& o : ReadOpenLines(d, terms, QStringLiteral(" WHERE a.ProductID IN (%1)").arg(db::NumberList(raised)))) {
        const Line& l = lines[o.id];
        const QString which = QStringLiteral("订单“%1”的%2“%3”").arg(l.billNO, product, l.productNO);
        // May be negative when the other rows already exceed the open figure; the messages then
        // show 0.
        const auto left = [&](int i, double openFigure) { return openFigure - (l.others.isEmpty() ? 0.0 : l.others.at(i)); };
        QString refusal;
        if (l.mine.value(0) > left(0, o.qty) + 1e-9)
            refusal = QStringLiteral("%1只有%2%3，撤消数不能超出此数量，请修正！").arg(which, number(qMax(0.0, left(0, o.qty))), open);
        // Sizes are looked at only when the total quantity passed.
        for (int i = 0; refusal.isEmpty() && i < sized.size(); ++i) {
            // Two numberings meet here: the sums go by position in sized, while the open sizes go
            // by position in the full size list.
            const int k = sized.at(i);
            const double mine = l.mine.value(i + 1);
            const double free = left(i + 1, o.sizes.value(k));
            // A size this save does not cancel is never refused, even if other rows have overdrawn
            // it.
            if (mine <= 0 || mine <= free + 1e-9)
                continue;
            refusal = QStringLiteral("%1尺码[%2]超出了订单%3的数量：该尺码还有%4%5%3，请修正！")
                          .arg(which, sizes.at(k).second, open, number(qMax(0.0, free)), core::SizeCountUnit(d, sizes.at(k).second));
        }
        if (refusal.isEmpty())
            continue;
        // The row stays current, as the row checks leave it.
        if (l.row >= 0 && AdoItem.bookmarkValid(l.row))
            AdoItem.gotoBookmark(l.row);
        // Only the first line over its limit is reported; others show up on the next attempt.
        return refusal;
    }
    return {};
}

void TfrmOrderRepeal::bbPrintClick()
{
    // Size footers and the choice of used size columns are prepared on a temporary grid model
    // before the base class prints.
    core::GridModel grid(&AdoItem);
    grid.setColumnsFromFields();
    core::SetSizeFooters(dm(), grid);
    core::ShowUsedSizeColumns(dm(), false, grid, true);
    TfrmOrderRegister::bbPrintClick();
}

// ---- closings -------------------------------------------------------------------------------

TfrmOrderClose::TfrmOrderClose(core::TDM& dm, QObject* parent)
    : TfrmOrderRegister(dm, QStringLiteral("订单关闭登记"), ModuleNo, QStringLiteral("OrderClose"), parent)
{
}

void TfrmOrderClose::AdoItemAfterOpen()
{
    TfrmOrderRegister::AdoItemAfterOpen();
    // Hides a column the base has just labelled, so it must follow the base call.
    Label(AdoItem, QStringLiteral("CustomerNO"), {}, false);
    Label(AdoItem, QStringLiteral("isSale"), QStringLiteral("停止发货"));
    Label(AdoItem, QStringLiteral("isMake"), QStringLiteral("停止生产"));
    for (const char* flag : { "isSale", "isMake" })
        core::Tint(AdoItem, QLatin1String(flag), core::MoneyGreen, core::TintAt::Column);
}

// Unlike the cancellation list this has no Unit. The flags isSale and isMake are not in it either,
// so the lock on picked columns does not touch them.
QStringList TfrmOrderClose::pickedColumns() const
{
    return { QStringLiteral("Order_BillNO"), QStringLiteral("Place"),     QStringLiteral("CustomerNO"),
             QStringLiteral("Customer"),     QStringLiteral("ProductNO"), QStringLiteral("Type"),
             QStringLiteral("Spec"),         QStringLiteral("Materials"), QStringLiteral("CaiJiao") };
}

// Closing uses the delivery picker whatever OrderRepealKind says.
std::unique_ptr<framework::TfrmGetBase1> TfrmOrderClose::createPicker()
{
    auto picker = std::make_unique<TfrmGetOrder>(dm());
    if (!dm().sys.isUseMakeTWOut)
        HidePickerColumns(*picker, { QStringLiteral("外加工") });
    return picker;
}

void TfrmOrderClose::takePickedRow(const db::Dataset& picked)
{
    AdoItem.setValue(kProductID, picked.value(kProductID));
    AdoItem.setValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
    for (const char* name : { "Customer", "CustomerNO", "Place", "ProductNO", "Type", "Spec", "Materials", "CaiJiao" })
        if (picked.hasField(QLatin1String(name)))
            AdoItem.setValue(QLatin1String(name), picked.value(QLatin1String(name)));
    // A new row starts by stopping both delivery and production.
    AdoItem.setValue(QStringLiteral("isSale"), 1);
    AdoItem.setValue(QStringLiteral("isMake"), 1);
}

} // namespace sales
