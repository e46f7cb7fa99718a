/*
 * Runs three voucher lists from one base class. A subclass hands the constructor a Shape with its
 * table, party columns and labels, and from that the base builds the filter panel, the list
 * statement and the row checks. BuildListSQL turns the panel into a SELECT, which FormShow,
 * FormActivate and bbFindClick put into dm().form.CheckListSQL. Edits come in through
 * onFieldChange to fieldChanged, which looks up the party and derives other fields, and beforePost
 * asks rowIsValid before a row is written. The subclasses add titles, footers, an extra filter and
 * their own checks on top.
 */
#include "finance/MoneyVouchers.h"

#include "finance/NumberFilter.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/FindProviders.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace finance {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

const QString kCreator = QStringLiteral("Creator");
const QString kCreateDate = QStringLiteral("Create_Date");
// Receive_Else has neither FactMoney nor Rebate, so shared code asks hasField before it relies on
// them.
const QString kFactMoney = QStringLiteral("FactMoney");
const QString kRebate = QStringLiteral("Rebate");
const QString kMoney = QStringLiteral("Money");
const QString kSummary = QStringLiteral("Summary");

bool is(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Columns the dataset does not have are passed over, so a caller may name more than its SELECT
// returns.
void moneyFormat(core::TDM& dm, db::Dataset& ds, const QStringList& columns)
{
    for (const QString& c : columns)
        if (ds.hasField(c))
            ds.field(c).displayFormat = core::DecimalFormatMask(dm.sys.MoneyPoint);
}

// The first footer is the fixed word for the total, placed under the column totalUnder; each name
// in sums then adds a Sum footer. Three sums therefore give four footers.
QList<ColumnFooter> sumFooters(const QString& totalUnder, const QStringList& sums)
{
    QList<ColumnFooter> out{ { totalUnder, FooterKind::Static, QStringLiteral("合计") } };
    for (const QString& s : sums)
        out << ColumnFooter{ s, FooterKind::Sum, {} };
    return out;
}

} // namespace

// ---- the shared voucher list ----------------------------------------------------------------

TfrmMoneyVoucher::TfrmMoneyVoucher(core::TDM& dm, const QString& caption, int moduleNo, Shape shape, QObject* parent)
    : framework::TfrmBase1_Check(dm, caption, moduleNo, parent), m_shape(std::move(shape))
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM %1").arg(m_shape.table));
    UpdateTable = m_shape.table;
    UpdateKeys = { QStringLiteral("ID") };
    nameRecords(m_shape.partyNO, m_shape.supplier ? framework::NamedKind::Provider : framework::NamedKind::Customer,
                m_shape.partyName);
    // rowIsValid has already told the user what is wrong, so the Abort only has to stop the post.
    // The call is made when a row is posted, not during construction, so an override such as
    // TfrmPayment::rowIsValid takes part.
    AdoItem.beforePost = [this](db::Dataset&) {
        if (!rowIsValid())
            throw db::Abort();
    };
    // Routed through the virtual method, so TfrmReceive_Else sees a change first and passes on
    // what it does not handle.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) { fieldChanged(ds, field); };

    const QDate today = dm.clk().today();
    // The range starts as the first of the current month up to today: opened on the 15th, it
    // covers the 1st to the 15th.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          core::FirstDayOfMonth(today).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
    };
    // The number box exists only when the shape gives it a label. BuildListSQL tests the same
    // label before reading the box, so the two conditions must stay alike.
    if (!m_shape.partyNOLabel.isEmpty())
        filters.append({ QLatin1String(PartyNOFilter), m_shape.partyNOLabel, EditorKind::Text, {}, {}, true });
    filters.append({ QLatin1String(PartyFilter), m_shape.partyLabel, EditorKind::Text, {}, {}, true });
    filters.append({ QLatin1String(StateBox), QStringLiteral("审核状态："), EditorKind::ComboList,
                     { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true });
    filters.append({ QLatin1String(BillNOFilter), QStringLiteral("单据编号："), EditorKind::Text, {}, {}, true });
    filters.append({ QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true });
}

void TfrmMoneyVoucher::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// The date range is the first condition after WHERE, so each later part has to bring its own
// leading " AND". The number list is the one filter that can be refused, and it then ends the
// method with an empty string.
QString TfrmMoneyVoucher::BuildListSQL()
{
    core::TDM& d = dm();
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    // The first and last character of DateBetween's text are cut off here, whereas
    // PayoutConditions appends the same function's text whole.
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE ").arg(m_shape.table)
        + sales::DateBetween(d, kCreateDate, from, to).mid(1).chopped(1);
    if (!m_shape.partyNOLabel.isEmpty()) {
        QString list;
        if (!NumberListFilter(*this, PartyNOFilter, list))
            return {};
        // The list holds whole numbers only, so it goes in without quotes: 3,17 on the receipts
        // gives " AND CustomerNO IN (3,17)". An empty box adds nothing and leaves the list open to
        // every party.
        if (!list.isEmpty())
            sql += QStringLiteral(" AND %1 IN (%2)").arg(m_shape.partyNO, list);
    }
    const QString party = filterText(QLatin1String(PartyFilter));
    if (!party.isEmpty()) {
        const QString partyTable = m_shape.supplier ? QStringLiteral("Providers") : QStringLiteral("Customers");
        const QString nameColumn = m_shape.supplier ? QStringLiteral("ProviderName") : QStringLiteral("Customer");
        // The text is matched against the name or Recoll in the party table, and the numbers found
        // there select the vouchers. The name stored on the voucher itself is not searched. The
        // arguments go in with a single arg call, so a percent sign and digit in the typed text
        // are not taken for a place marker.
        sql += QStringLiteral(" AND %1 IN (SELECT %1 FROM %2 WHERE %3 OR %4)")
                   .arg(m_shape.partyNO, partyTable, sales::ContainsText(d, nameColumn, party),
                        sales::ContainsText(d, QStringLiteral("Recoll"), party));
    }
    // The column differs by window: Summary for receipts and payments, Memo for Receive_Else,
    // where Summary holds the kind.
    sql += sales::LikeFilter(d, filters, MemoFilter, m_shape.memoColumn);
    // An override must return either nothing or text that begins with " AND".
    sql += extraConditions();
    sql += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("BillNO"));
    const QString state = filterText(QLatin1String(StateBox));
    // A State of NULL counts as not audited. The choice for all vouchers matches neither branch
    // and adds no condition.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (State = 0 OR State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND State = 1");
    // The shape's order text starts with a blank, so it can follow the last condition directly.
    return sql + m_shape.order;
}

void TfrmMoneyVoucher::FormShow()
{
    // The caption given to the constructor stays when the module has no name on record.
    const QString name = core::GetModuleName(dm(), QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    dm().form.CheckListSQL = BuildListSQL();
    framework::TfrmBase1_Check::FormShow();
}

// The statement is kept on the data module and not in the window, so each activation writes this
// window's own statement again. When the number list is refused, the value already there is left
// alone.
void TfrmMoneyVoucher::FormActivate()
{
    framework::TfrmBase1_Check::FormActivate();
    const QString sql = BuildListSQL();
    if (!sql.isEmpty())
        dm().form.CheckListSQL = sql;
}

void TfrmMoneyVoucher::bbFindClick()
{
    // After a refused filter the message is already on screen; returning here keeps the rows and
    // the statement of the last accepted search.
    const QString sql = BuildListSQL();
    if (sql.isEmpty())
        return;
    dm().form.CheckListSQL = sql;
    RefreshList();
}

void TfrmMoneyVoucher::AdoItemAfterOpen()
{
    labelColumns();
    framework::TfrmBase1_Check::AdoItemAfterOpen();
}

// Titles common to the three windows. The overrides call this first and then change what differs,
// so a setting made here can be replaced by theirs but not the other way round.
void TfrmMoneyVoucher::labelColumns()
{
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("ID"), {}, false);
    Label(ds, kCreateDate, QStringLiteral("日期"));
    if (ds.hasField(kCreateDate))
        ds.field(kCreateDate).displayFormat = QStringLiteral("yyyy-MM-dd");
    // Party numbers are shown with at least four digits, 17 as 0017; the stored value is not
    // changed.
    if (ds.hasField(m_shape.partyNO))
        ds.field(m_shape.partyNO).displayFormat = QStringLiteral("0000");
    Label(ds, kSummary, QStringLiteral("备注"));
    Label(ds, kCreator, QStringLiteral("制单人"));
    // The audit columns stay out of sight until the clerk shows them.
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"), false);
    Label(ds, QStringLiteral("Checker"), QStringLiteral("审核人"), false);
    Label(ds, QStringLiteral("Check_Date"), QStringLiteral("审核日期"), false);
    // Money is locked because fieldChanged computes it from FactMoney and Rebate. TfrmReceive_Else
    // unlocks it again, as its amount is typed by hand.
    if (ds.hasField(kMoney))
        ds.field(kMoney).readOnly = true;
}

bool TfrmMoneyVoucher::rowIsValid()
{
    // The name is trimmed first, so one made of blanks is refused like an empty one. This also
    // catches a row whose party was cleared in lookUpParty.
    if (AdoItem.value(m_shape.partyName).toString().trimmed().isEmpty()) {
        dm().prompt().info(m_shape.nameRequired);
        return false;
    }
    return true;
}

// Starts from the cell that was typed into, asks the finder for the party and writes number and
// name together. The writes happen while m_settingParty is raised, so that the change events they
// cause do not start another lookup.
void TfrmMoneyVoucher::lookUpParty(db::Dataset& ds, bool byNumber)
{
    // A number that is not a whole number keeps the row's previous party.
    int number = 0;
    QString name;
    const QString typed = ds.value(byNumber ? m_shape.partyNO : m_shape.partyName).toString().trimmed();
    if (typed.isEmpty()) {
        // A party cleared leaves the row without one; the post refuses it.
        m_settingParty = true;
        // Lowers the flag on each way out of the block, an exception included. A flag left
        // standing would switch off the lookup for later edits.
        framework::ScopeExit reset([this] { m_settingParty = false; });
        ds.setValue(m_shape.partyNO, 0);
        ds.setValue(m_shape.partyName, QString());
        return;
    }
    if (byNumber) {
        bool ok = false;
        // Text such as 12a or 3.5 fails here, and the method ends before the finder is asked.
        number = typed.toInt(&ok);
        if (!ok) {
            dm().prompt().warn(QStringLiteral("“%1”不是有效的整数。").arg(ds.value(m_shape.partyNO).toString()));
            return;
        }
    } else {
        name = ds.value(m_shape.partyName).toString().trimmed();
    }
    QString area;
    // Searching by number passes an empty name, searching by name passes the number 0. The result
    // is the party's number, with 0 meaning that none was chosen.
    const int found = m_shape.supplier ? framework::FindProvider(dm(), number, name)
                                       : framework::FindCustomer(dm(), number, name, area);
    m_settingParty = true;
    framework::ScopeExit reset([this] { m_settingParty = false; });
    if (found == 0) {
        // Text that names no party, or a finder closed, leaves the row with
        // the party it had: the cell typed into shows what it held.
        ds.setValue(byNumber ? m_shape.partyNO : m_shape.partyName, ds.valueBeforeChange());
    } else {
        // Both columns are written whichever one was typed, so a number found by name also
        // corrects the number column, and the name takes the finder's spelling.
        ds.setValue(m_shape.partyNO, found);
        ds.setValue(m_shape.partyName, name);
    }
    // The flag is still raised here, so this call passes the lookup and goes on to fill the
    // creator and the date.
    fieldChanged(ds, m_shape.partyNO);
}

// Reacts to one changed column. A party change arrives twice: first from typing, when it goes to
// lookUpParty, then from there with m_settingParty raised, when the rest of the row is filled.
void TfrmMoneyVoucher::fieldChanged(db::Dataset& ds, const QString& field)
{
    if (is(field, m_shape.partyNO)) {
        if (!m_settingParty) {
            lookUpParty(ds, true);
            return;
        }
        // Only a new row takes the current user as its creator; changing the party of an existing
        // voucher leaves its maker as it was.
        if (ds.state() == db::DatasetState::Insert)
            ds.setValue(kCreator, dm().CurrentUserName, true);
        // A date already entered is kept; only an empty one gets the current time.
        if (ds.isNull(kCreateDate))
            ds.setValue(kCreateDate, dm().clk().now(), true);
    } else if (is(field, m_shape.partyName)) {
        if (!m_settingParty)
            lookUpParty(ds, false);
    } else if ((is(field, kFactMoney) || is(field, kRebate)) && ds.hasField(kFactMoney)) {
        // The settled amount is the money moved plus the rebate: 950 and 50 give 1000. An empty
        // cell counts as 0. Without a FactMoney column this branch is not entered, so a typed
        // Money is not overwritten.
        ds.setValue(kMoney, ds.value(kFactMoney).toDouble() + ds.value(kRebate).toDouble(), true);
    } else if (is(field, QStringLiteral("State"))) {
        // Setting State puts the current user in as Checker, and clearing it empties Checker
        // again.
        ds.setValue(QStringLiteral("Checker"), ds.value(field).toBool() ? dm().CurrentUserName : QString(), true);
    }
}

// ---- the three windows ----------------------------------------------------------------------

TfrmReceive::TfrmReceive(core::TDM& dm, QObject* parent)
    : TfrmMoneyVoucher(dm, QStringLiteral("收款单管理"), ModuleNo,
                       { QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), false,
                         QStringLiteral("客户编号："), QStringLiteral("客户名称："), kSummary,
                         QStringLiteral(" ORDER BY Create_Date"), QStringLiteral("[客户名称]不能为空，请先输入！") },
                       parent)
{
}

void TfrmReceive::labelColumns()
{
    TfrmMoneyVoucher::labelColumns();
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("MJCost"), QStringLiteral("模具"), false);
    Label(ds, QStringLiteral("Tax"), QStringLiteral("税金"), false);
    Label(ds, kFactMoney, QStringLiteral("实收金额"));
    Label(ds, kRebate, QStringLiteral("折余"));
    Label(ds, kMoney, QStringLiteral("结算金额"));
    // MJCost and Tax get the money format but no total; the footers below sum only the other
    // three.
    moneyFormat(dm(), ds, { QStringLiteral("MJCost"), QStringLiteral("Tax"), kMoney, kFactMoney, kRebate });
    core::Tint(ds, kMoney, core::MoneyGreen);
    gridFooters = sumFooters(QStringLiteral("Customer"), { kMoney, kFactMoney, kRebate });
}

TfrmPayment::TfrmPayment(core::TDM& dm, QObject* parent)
    : TfrmMoneyVoucher(dm, QStringLiteral("付款单管理"), ModuleNo,
                       { QStringLiteral("Payment"), QStringLiteral("ProviderNO"), QStringLiteral("ProviderName"), true,
                         QStringLiteral("供应商编号："), QStringLiteral("供应商名称："), kSummary,
                         QStringLiteral(" ORDER BY Create_Date"), QStringLiteral("[供应商]不能为空，请先输入！") },
                       parent)
{
}

// The party check comes first and ends the method when it fails, so the user gets one message at a
// time.
bool TfrmPayment::rowIsValid()
{
    if (!TfrmMoneyVoucher::rowIsValid())
        return false;
    // An empty cell reads as 0 and is refused too; a negative amount passes.
    if (AdoItem.value(kFactMoney).toDouble() == 0) {
        dm().prompt().info(QStringLiteral("[实付金额]不能为零，请先输入！"));
        return false;
    }
    return true;
}

void TfrmPayment::labelColumns()
{
    TfrmMoneyVoucher::labelColumns();
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"));
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
    Label(ds, QStringLiteral("Tax"), QStringLiteral("税金"));
    Label(ds, QStringLiteral("ReMoney"), QStringLiteral("退货"));
    Label(ds, kMoney, QStringLiteral("结算金额"));
    Label(ds, kFactMoney, QStringLiteral("实付金额"));
    Label(ds, kRebate, QStringLiteral("折余"));
    // One list serves both the formats and the footers, so a column added here gets its money
    // format and its total together.
    const QStringList sums{ QStringLiteral("Tax"), QStringLiteral("ReMoney"), kMoney, kFactMoney, kRebate };
    moneyFormat(dm(), ds, sums);
    gridFooters = sumFooters(QStringLiteral("ProviderName"), sums);
}

TfrmReceive_Else::TfrmReceive_Else(core::TDM& dm, QObject* parent)
    : TfrmMoneyVoucher(dm, QStringLiteral("其他应收款"), ModuleNo,
                       { QStringLiteral("Receive_Else"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), false,
                         {}, QStringLiteral("客户："), QStringLiteral("Memo"), QStringLiteral(" ORDER BY Create_Date, ID"),
                         QStringLiteral("[客户名称]不能为空，请先输入！") },
                       parent)
{
    // The base constructor has already added this box, so the search finds it and the result can
    // be used directly.
    framework::findFilter(filters, QLatin1String(BillNOFilter))->caption = QStringLiteral("单号：");
    m_kinds = sales::SystemList(dm, QString::fromUtf8(KindList));
    filters.append({ QLatin1String(KindFilter), QStringLiteral("款项类型："), EditorKind::Combo, m_kinds, {}, true });
}

// The kind is stored in Summary, the column the other two windows use for remarks.
QString TfrmReceive_Else::extraConditions()
{
    return sales::LikeFilter(dm(), filters, KindFilter, kSummary);
}

// A change of Summary is dealt with here and goes no further; the party, the date and the audit
// fields are left to the base.
void TfrmReceive_Else::fieldChanged(db::Dataset& ds, const QString& field)
{
    if (is(field, kSummary)) {
        // A number typed into the kind stands for that entry of the list.
        const QString typed = ds.value(kSummary).toString();
        // Text that already is its own entry comes back unchanged and is not written. Without that
        // test the write would raise this change event over and over.
        const QString kind = sales::ListEntryByNumber(m_kinds, typed);
        if (kind != typed)
            ds.setValue(kSummary, kind);
        return;
    }
    TfrmMoneyVoucher::fieldChanged(ds, field);
}

void TfrmReceive_Else::labelColumns()
{
    TfrmMoneyVoucher::labelColumns();
    db::Dataset& ds = AdoItem;
    // The kinds are read again each time the list opens, so an entry added since the window was
    // built appears in both the filter box and the cell's pick list.
    m_kinds = sales::SystemList(dm(), QString::fromUtf8(KindList));
    if (auto* box = framework::findFilter(filters, QLatin1String(KindFilter)))
        box->items = m_kinds;
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, kSummary, QStringLiteral("款项类型"));
    if (ds.hasField(kSummary))
        ds.field(kSummary).pickList = m_kinds;
    Label(ds, kMoney, QStringLiteral("金额"));
    // Must come after the base call above, which locks Money. Here nothing computes the amount, so
    // the clerk has to be able to type it.
    if (ds.hasField(kMoney))
        ds.field(kMoney).readOnly = false;
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("单号"));
    Label(ds, QStringLiteral("Memo"), QStringLiteral("备注(托号)"));
    Label(ds, kCreator, QStringLiteral("制单人"), false);
    moneyFormat(dm(), ds, { kMoney });
    gridFooters = sumFooters(QStringLiteral("Customer"), { kMoney });
}

} // namespace finance
