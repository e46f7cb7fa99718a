/*
 * Builds an output card for one production line: a picker that searches the lines still free for a
 * card, and the card window that copies the picked line into its header. A running number, typed
 * or searched by button, goes through lookUpLine, which fills AdoMaster and then has the process
 * lines of AdoItem made from the price list of the line's Type. MakeID is the link that counts,
 * MakeNO just its text; saving needs both. The field handlers stand back while m_quiet is set, so
 * the code's own writes must run inside Quietly or they start another lookup.
 */
#include "production/OutputCard.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/NumberList.h"
#include "framework/GetEmployee.h"
#include "production/LineChecks.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::IsEditingState;
using sales::Label;
using sales::Quietly;

namespace {

const QString kMakeNO = QStringLiteral("MakeNO");
const QString kMakeID = QStringLiteral("MakeID");

} // namespace

// ---- the production-line picker --------------------------------------------------------------------

TfrmGetMakeItem::TfrmGetMakeItem(core::TDM& dm, QObject* parent)
    : framework::LookupDialog(dm, QStringLiteral("GetMakeItem"), QStringLiteral("生产指令明细"), parent), AdoGetData(dm.ADOConnection1)
{
    okCaption = QStringLiteral("选用(Enter)");
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    // These captions are defaults that SetCaptionLabel may change. It has to run before filters is
    // built, because the entries take the label text as it stands at that moment.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(MakeNOFilter), QStringLiteral("流水号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), QStringLiteral("规格："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
    };
    AdoGetData.afterOpen = [this](db::Dataset& ds) {
        // Written this->dm() because the constructor's parameter dm hides the accessor inside this
        // lambda, and the lambda captures this alone.
        sales::SetupProductColumns(this->dm(), ds);
        for (const char* hidden : { "ID", "SpecID", "BillNO" })
            Label(ds, QLatin1String(hidden), {}, false);
        Label(ds, kMakeNO, QStringLiteral("流水号"));
        Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
        Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
        Label(ds, QStringLiteral("CaiJiao"), QStringLiteral("颜色"), false);
        Label(ds, QStringLiteral("OrderQty"), QStringLiteral("合同数"));
        Label(ds, QStringLiteral("Qty"), QStringLiteral("本卡数"));
        for (int i = 0; i < ds.fieldCount(); ++i)
            ds.fieldAt(i).readOnly = true;
        // Assigned whole, not appended: afterOpen runs again at each find(), and the footer must
        // not pile up.
        footers = { ColumnFooter{ QStringLiteral("Type"), FooterKind::Count, QStringLiteral("记录数:") } };
    };
}

// Composes the search from the present filter texts. The State test in WHERE also drops lines
// whose bill is absent from Make_Master, despite the outer join. The IS NOT NULL in the subquery
// must stay: a single NULL in a NOT IN list makes the test unknown for each row it does not match,
// and the picker would come up empty.
QString TfrmGetMakeItem::BuildQuery()
{
    core::TDM& d = dm();
    // The user-defined columns are read once per picker. The separate flag, rather than a test for
    // empty text, keeps a database without such columns from being asked again at each search.
    // Names Col1 and Col2 become ", a.Col1, a.Col2"; the leading comma lets the text follow
    // b.BillNO directly, and an empty list adds nothing.
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(d, {});
        m_userFields.clear();
        for (const QString& name : d.UserFieldNames)
            m_userFields += QStringLiteral(", a.") + name;
        m_fieldsLoaded = true;
    }
    // Only a card names a production line: output bills (no MakeID) hide none.
    QString sql = QStringLiteral("SELECT a.ID, a.SpecID, a.MakeNO, a.Order_BillNO, a.Customer, a.ProductNO, a.Type, a.Spec, a.Materials,"
                                 " a.CaiJiao, a.OrderQty, a.Qty, b.BillNO")
        + m_userFields
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO WHERE (b.State = 1)"
                         " AND a.ID NOT IN (SELECT MakeID FROM Output_Master WHERE MakeID IS NOT NULL AND MakeID <> 0)");
    // Each filter extends the WHERE clause begun above, so a new one belongs here, before ORDER BY
    // is added.
    sql += sales::LikeFilter(d, filters, MakeNOFilter, QStringLiteral("a.MakeNO"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
    sql += sales::LikeFilter(d, filters, SpecFilter, QStringLiteral("a.Spec"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    return sql + QStringLiteral(" ORDER BY a.MakeNO");
}

// Runs the search anew with the current filters. The cursor ends on the first row, which is the
// one lookUpLine takes when it does not show the dialog.
void TfrmGetMakeItem::find()
{
    AdoGetData.close();
    AdoGetData.setSql(BuildQuery());
    AdoGetData.open();
    AdoGetData.first();
    Q_EMIT changed();
}

// ---- the card ------------------------------------------------------------------------------------------

TfrmOutput_LaL::TfrmOutput_LaL(core::TDM& dm, QObject* parent) : TfrmOutputBase(dm, QStringLiteral("人事工资数据库"), parent)
{
    m_firstOrder = cardsOnly(QStringLiteral("ORDER BY State, MakeNO DESC, BillNO DESC"));
    // The production line the card's running number picked is still there
    // when the card is saved.
    framework::SourceLink line = ProductionLineLink(kMakeID, QStringLiteral("生产指令单"));
    // The key to check, MakeID, sits on the card's header and not on its process lines, so the
    // link is pointed at AdoMaster.
    line.lines = &AdoMaster;
    linkSources(line);
    // The two amounts exist in memory only: calculated, and with inUpdate off so that they stay
    // out of the statements that write the lines.
    for (const char* name : { "Money", "Money1" }) {
        db::FieldDef money;
        money.name = QLatin1String(name);
        money.type = db::FieldType::Float;
        money.kind = db::FieldKind::Calculated;
        money.inUpdate = false;
        AdoItem.addField(money);
    }
    // Both workers of a process share its one price. With MPrice 0.05, Qty 200 and Qty1 150, Money
    // is 10 and Money1 7.5; the waste quantities FLQty and FLQty1 take no part.
    AdoItem.onCalcFields = [](db::Dataset& ds) {
        const double price = ds.asFloat(QStringLiteral("MPrice"));
        ds.setValue(QStringLiteral("Money"), ds.asFloat(QStringLiteral("Qty")) * price, true);
        ds.setValue(QStringLiteral("Money1"), ds.asFloat(QStringLiteral("Qty1")) * price, true);
    };
    // Hands back the new editor so that extras can be set in the same statement, as for the button
    // of MakeNO and the span of Memo.
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    editor("BillNO", QStringLiteral("产量单号："), EditorKind::Text, 0, 0);
    editor("MakeNO", QStringLiteral("流水号："), EditorKind::Button, 0, 1).onButton = [this] { MakeNOButtonClick(); };
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
    // The fields from here to Qty are labels because lookUpLine fills them from the picked
    // production line; they are not typed on the card.
    editor("Order_BillNO", QStringLiteral("订单号："), EditorKind::Label, 1, 0);
    editor("Customer", QStringLiteral("客户："), EditorKind::Label, 1, 1);
    editor("ProductNO", QStringLiteral("品名："), EditorKind::Label, 1, 2);
    editor("Type", QStringLiteral("类型："), EditorKind::Label, 2, 0);
    editor("Materials", QStringLiteral("拉头："), EditorKind::Label, 2, 1);
    editor("CaiJiao", QStringLiteral("颜色："), EditorKind::Label, 2, 2);
    editor("OrderQty", QStringLiteral("合同数："), EditorKind::Label, 3, 0);
    // On the card 规格 is Col1, whereas the field Spec carries 处理方式, the title FormShow gives it in
    // the list.
    editor("Col1", QStringLiteral("规格："), EditorKind::Label, 3, 1);
    editor("Qty", QStringLiteral("本卡数："), EditorKind::Label, 3, 2);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 4, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 4, 1).columnSpan = 2;
    // The card's 处理方式 has no place on the header panel: the list shows it.
    listColumns = { QStringLiteral("BillNO"), kMakeNO, QStringLiteral("Order_BillNO"), QStringLiteral("Customer"),
                    QStringLiteral("ProductNO"), QStringLiteral("Type"), QStringLiteral("Spec"), QStringLiteral("Qty"),
                    QStringLiteral("Create_Date"), QStringLiteral("Creator"), QStringLiteral("State") };
    wireFields();
}

void TfrmOutput_LaL::wireFields()
{
    // Only a change of MakeNO starts a lookup. lookUpLine writes MakeNO itself, so without the
    // m_quiet test it would call itself again.
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet || field.compare(kMakeNO, Qt::CaseInsensitive) != 0)
            return;
        MakeNOChanged(ds.asString(kMakeNO));
    };
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        core::TDM& d = dm();
        // The suffix selects the worker: empty gives EmployeeNO, EmployeeName and EmployeeID for
        // the first, "1" gives EmployeeNO1 and its fellows for the second. A change to another
        // field matches neither round and falls through.
        for (const QString& worker : { QString(), QStringLiteral("1") }) {
            const QString noField = QStringLiteral("EmployeeNO") + worker;
            const QString nameField = QStringLiteral("EmployeeName") + worker;
            const bool byNumber = field.compare(noField, Qt::CaseInsensitive) == 0;
            if (!byNumber && field.compare(nameField, Qt::CaseInsensitive) != 0)
                continue;
            Quietly(m_quiet, [&] {
                const QString typed = ds.asString(field).trimmed();
                // With UseQZHR off there is no employee lookup: the typed text stays as it is and
                // its partner field is emptied, so that a number never stands beside the name of
                // the worker before. This return leaves only the inner lambda.
                if (!d.sys.UseQZHR) {
                    ds.setValue(byNumber ? nameField : noField, QVariant());
                    return;
                }
                // Only the text just typed goes into the search; the partner starts empty, since
                // its old value belongs to the previous worker.
                QString no = byNumber ? typed : QString();
                QString name = byNumber ? QString() : typed;
                QString post;
                const int id = framework::PickEmployee(d, no, name, post, -1);
                if (id == 0 && !typed.isEmpty()) {
                    // Text that names no employee, or a choice closed, leaves
                    // the line with the worker it had.
                    ds.setValue(field, framework::EmployeeTextBefore(d, ds, field, worker));
                } else {
                    // Also reached when the text was cleared and no employee chosen: the ID
                    // becomes 0 and the empty number and name are stored as null, which takes the
                    // worker off the line.
                    ds.setValue(QStringLiteral("EmployeeID") + worker, id);
                    ds.setValue(noField, no.isEmpty() ? QVariant() : QVariant(no));
                    ds.setValue(nameField, name.isEmpty() ? QVariant() : QVariant(name));
                }
                core::ActivateIme(d, d.ImeName);
            });
            return;
        }
    };
}

QList<framework::ToolItem> TfrmOutput_LaL::toolItems() const
{
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    items << framework::ToolForm::item("bbGetProcess", QStringLiteral("显示工序"), QStringLiteral("显示工序"));
    // A database error of the process list is told in its own words.
    items.back().run = [w = self<TfrmOutput_LaL>()] {
        // Covers the tool item alone; lookUpLine calls bbGetProcessExecute directly, outside this
        // catch.
        try {
            w->bbGetProcessExecute();
        } catch (const db::DbError& e) {
            w->dm().prompt().error(e.message());
        }
    };
    items.back().state = whileEditing();
    return items;
}

// Output bills and cards share Output_Master; a card names its production
// line, a bill never does.
QString TfrmOutput_LaL::cardsOnly(const QString& order)
{
    // Begins with AND, so the text it is added to must already have a WHERE clause. The comparison
    // drops rows with MakeID 0 and those with NULL, as NULL <> 0 is not true in SQL.
    return QStringLiteral(" AND (MakeID <> 0) ") + order;
}

void TfrmOutput_LaL::FormActivate()
{
    TfrmOutputBase::FormActivate();
    // Set after the base call so that the restriction to cards is what stands, and again at each
    // activation because dm().form is not this window's own. Unlike the first list, this order
    // leaves out MakeNO.
    dm().form.ListTailSQL = cardsOnly(QStringLiteral("ORDER BY State, BillNO DESC"));
}

void TfrmOutput_LaL::FormShow()
{
    TfrmOutputBase::FormShow();
    Label(AdoMaster, QStringLiteral("BillNO"), QStringLiteral("产量单号"));
    Label(AdoMaster, kMakeNO, QStringLiteral("流水号"));
    Label(AdoMaster, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(AdoMaster, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(AdoMaster, QStringLiteral("ProductNO"), QStringLiteral("品名"));
    Label(AdoMaster, QStringLiteral("Type"), QStringLiteral("类型"));
    Label(AdoMaster, QStringLiteral("Spec"), QStringLiteral("处理方式"));
    Label(AdoMaster, QStringLiteral("Qty"), QStringLiteral("本卡数"));
    Label(AdoMaster, QStringLiteral("Create_Date"), QStringLiteral("制单日期"));
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
}

void TfrmOutput_LaL::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    const std::pair<const char*, const char*> shown[] = {
        { "ProcessName", "工序" },     { "MPrice", "工价" },        { "EmployeeNO", "A|工号" },  { "EmployeeName", "A|姓名" },
        { "Qty", "A|数量" },           { "FLQty", "A|废料" },       { "Money", "A|金额" },       { "EmployeeNO1", "B|工号" },
        { "EmployeeName1", "B|姓名" }, { "Qty1", "B|数量" },        { "FLQty1", "B|废料" },      { "Money1", "B|金额" },
        { "Memo1", "备注" },
    };
    // All columns are hidden first and Label brings back those in the table, so a column added to
    // the query stays unseen until it is listed there. Before the bar in a title stands the
    // worker: A for the plain fields, B for those ending in 1.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.fieldAt(i).visible = false;
    for (const auto& [field, title] : shown)
        Label(ds, QLatin1String(field), QString::fromUtf8(title));
    for (const char* f : { "Qty", "Qty1" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    // Emptied first because this runs at every opening of the lines and would otherwise add the
    // footers again.
    lineFooters.clear();
    for (const char* green : { "Qty", "Qty1" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    lineFooters << ColumnFooter{ QStringLiteral("ProcessName"), FooterKind::Static, QStringLiteral("合计") };
    for (const char* f : { "Qty", "Qty1", "Money", "Money1" })
        lineFooters << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
}

// Typed text: a single match is taken at once, two or more open the dialog, and emptied text
// merely clears the link.
void TfrmOutput_LaL::MakeNOChanged(const QString& text) { lookUpLine(text.trimmed(), false, 1); }

// The button: the dialog opens even for a single match, and an empty number searches without that
// filter.
void TfrmOutput_LaL::MakeNOButtonClick() { lookUpLine(AdoMaster.asString(kMakeNO).trimmed(), true, 0); }

// Shared by typing and button. search lets an empty text through to the query; threshold is the
// largest number of rows taken without asking. One row found: typing has 1 > 1, false, and takes
// it; the button has 1 > 0 and shows the dialog.
void TfrmOutput_LaL::lookUpLine(const QString& text, bool search, int threshold)
{
    core::TDM& d = dm();
    TfrmGetMakeItem picker(d);
    picker.setFilterText(QLatin1String(TfrmGetMakeItem::MakeNOFilter), text);
    if (!IsEditingState(AdoMaster))
        AdoMaster.edit();
    // The old link goes before the search starts. Whichever way the method ends early, with
    // nothing found or the dialog cancelled, MakeID is then empty and bbSaveClick refuses the
    // card, rather than saving a new number with the former line's ID.
    Quietly(m_quiet, [&] {
        AdoMaster.setValue(kMakeID, QVariant());
        AdoMaster.setValue(kMakeNO, text.isEmpty() ? QVariant() : QVariant(text));
    });
    if (text.isEmpty() && !search)
        return;
    picker.find();
    const int rows = picker.AdoGetData.recordCount();
    if (rows == 0)
        return;
    // The dialog runs only above the threshold. Its rows are tested again afterwards, since the
    // user can search anew in it and end with none.
    if (rows > threshold && (!d.prompt().runDialog(picker) || picker.AdoGetData.isEmpty()))
        return;
    const db::Dataset& row = picker.AdoGetData;
    Quietly(m_quiet, [&] {
        AdoMaster.setValue(kMakeID, row.value(QStringLiteral("ID")));
        // MakeNO is written once more, now with the line's own number, which may differ from the
        // text searched for.
        for (const char* f : { "MakeNO", "Order_BillNO", "Customer", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "OrderQty", "Qty" })
            AdoMaster.setValue(QLatin1String(f), row.value(QLatin1String(f)));
        // The card's 规格 is a number: a production line's Col1 that is none stays empty.
        QVariant col1;
        // The picker's query has Col1 only when it is among the user-defined columns.
        if (row.hasField(QStringLiteral("Col1"))) {
            double v = 0;
            if (db::ParseNumber(row.asString(QStringLiteral("Col1")), &v))
                col1 = v;
        }
        // Written even when null, so that the size of a line picked earlier does not remain.
        AdoMaster.setValue(QStringLiteral("Col1"), col1);
    });
    // Comes last because it reads the Type and Qty just copied into the header.
    bbGetProcessExecute();
}

// Makes one process line per MPrice row of the card's Type. Without such rows the existing lines
// stay and no question is asked. If the user declines to overwrite, the existing lines are kept
// and the new ones are added to them.
void TfrmOutput_LaL::bbGetProcessExecute()
{
    core::TDM& d = dm();
    const auto prices = d.conn().rows(QStringLiteral("SELECT ID, ProcessName, Type, Price FROM MPrice WHERE Type = :t ORDER BY ProcessNO, ID"),
                                      { { QStringLiteral("t"), AdoMaster.asString(QStringLiteral("Type")) } });
    // A line still being edited is posted first, so that it counts as existing data and is not
    // caught half-entered by the removal or the appends.
    if (IsEditingState(AdoItem))
        AdoItem.post();
    if (!prices.empty() && AdoItem.active() && !AdoItem.isEmpty()
        && d.prompt().message(QStringLiteral("工序信息已存在，是否覆盖现在的数据？"), QStringLiteral("提示"), core::Icon::Question,
                              core::Yes | core::No, core::Yes)
            == core::Yes) {
        // Goes back to the first line each time and stops when none is left, so it does not depend
        // on where remove() leaves the cursor.
        while (!AdoItem.isEmpty()) {
            AdoItem.first();
            AdoItem.remove();
        }
    }
    if (!IsEditingState(AdoMaster))
        AdoMaster.edit();
    // Both workers start with the full card quantity: a card of 500 with three processes gets
    // three lines, each with Qty 500 and Qty1 500, to be corrected by hand.
    const QVariant qty = AdoMaster.value(QStringLiteral("Qty"));
    Quietly(m_quiet, [&] {
        for (const QVariantMap& p : prices) {
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("ProcessName"), core::detail::column(p, QStringLiteral("ProcessName")));
            AdoItem.setValue(QStringLiteral("MPrice"), core::detail::column(p, QStringLiteral("Price")));
            AdoItem.setValue(QStringLiteral("Qty"), qty);
            AdoItem.setValue(QStringLiteral("Qty1"), qty);
            AdoItem.post();
        }
    });
    Q_EMIT linesReloaded();
}

// Checks the card before the base saves it, stopping at the first failure with a message. A card
// without process lines passes the line check.
void TfrmOutput_LaL::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(kMakeNO).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[流水号]不能为空，请先输入！"));
        return;
    }
    // Catches a number that has text but no production line behind it, the state lookUpLine leaves
    // when its search brings no choice.
    if (AdoMaster.asInt(kMakeID) == 0) {
        d.prompt().info(QStringLiteral("所输入的流水号不存在，请核对！"));
        return;
    }
    // Posted before the loop below, which moves the cursor and has to see the values just typed.
    if (IsEditingState(AdoItem))
        AdoItem.post();
    // On a missing process name the return leaves the cursor on that line, so focusLines brings
    // the user to the right place.
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next())
        if (AdoItem.asString(QStringLiteral("ProcessName")).trimmed().isEmpty()) {
            d.prompt().info(QStringLiteral("[工序]不能为空，请先输入！"));
            Q_EMIT focusLines();
            return;
        }
    framework::TfrmBase2::bbSaveClick();
}

} // namespace production
