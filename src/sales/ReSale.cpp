/*
 * Lists the returns stored in ReSale, lets the user edit them in the grid and computes two amounts
 * per row. The filter panel feeds BuildQuery, whose statement is put into the form context before
 * the list is shown or refreshed; AdoItemAfterOpen then sets up the columns of the result. While a
 * row is typed, onFieldChange completes its customer or product, and beforePost refuses an
 * incomplete row. Code that fills fields itself does so through Quietly with m_inFieldChange,
 * which keeps its own writes from starting the field handler again.
 */
#include "sales/ReSale.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/FindCustomers.h"
#include "framework/GetProduct.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {
const QString kProductNO = QStringLiteral("ProductNO");
// The quantity and price columns shown only when the field configuration says so.
const char* const kConfigurable[] = { "bfQty", "bfQty1", "cfQty", "cfQty1", "cfQty2", "kfzrQty", "AddPrice", "kyMoney" };

// The amounts are derived from other columns, so they are kept out of updates and closed to
// typing; a typed value would be lost at the next calculation anyway.
db::FieldDef calculated(const char* name, const char* label)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = db::FieldType::Float;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = QString::fromUtf8(label);
    f.inUpdate = false;
    f.readOnly = true;
    return f;
}

QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// 10 pieces at 2.5 with 0.5 added give 30. A row with a quantity but no prices gives 0, while a
// row without a quantity stays blank.
QVariant ReturnMoney(const QVariant& qty, const QVariant& price, const QVariant& addPrice)
{
    if (qty.isNull())
        return {};
    return qty.toDouble() * (price.toDouble() + addPrice.toDouble());
}

// Only the price decides whether the result is blank: 3 + 2 + 1 at a price of 5 gives 30, and a
// priced row with three empty quantities gives 0.
QVariant ReturnUsableMoney(const QVariant& cfQty, const QVariant& cfQty1, const QVariant& cfQty2, const QVariant& price)
{
    if (price.isNull())
        return {};
    return (cfQty.toDouble() + cfQty1.toDouble() + cfQty2.toDouble()) * price.toDouble();
}

// The handlers, calculated columns and filter defaults are in place before open() runs, because
// FormShow already builds its query from the filters.
TfrmReSale::TfrmReSale(core::TDM& dm, QObject* parent)
    : framework::TfrmBase1_Check(dm, QStringLiteral("销售退货管理"), ModuleNo, parent)
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM ReSale"));
    UpdateTable = QStringLiteral("ReSale");
    UpdateKeys = { QStringLiteral("ID") };
    nameRecords(QStringLiteral("CustomerNO"), framework::NamedKind::Customer, QStringLiteral("Customer"));
    MultiSelect = true;
    AdoItem.addField(calculated("Money", "退货金额"));
    AdoItem.addField(calculated("kyMoney", "可用金额"));
    AdoItem.onCalcFields = [](db::Dataset& ds) {
        ds.setValue(QStringLiteral("Money"),
                    ReturnMoney(ds.value(QStringLiteral("Qty")), ds.value(QStringLiteral("Price")), ds.value(QStringLiteral("AddPrice"))),
                    true);
        ds.setValue(QStringLiteral("kyMoney"),
                    ReturnUsableMoney(ds.value(QStringLiteral("cfQty")), ds.value(QStringLiteral("cfQty1")),
                                      ds.value(QStringLiteral("cfQty2")), ds.value(QStringLiteral("Price"))),
                    true);
    };
    // The checks run in the order date, customer, product, and just the first failure is shown.
    // The message has to come before db::Abort, which is thrown without any text to stop the post.
    AdoItem.beforePost = [this](db::Dataset& ds) {
        core::TDM& d = this->dm();
        QString refusal;
        if (ds.isNull(QStringLiteral("Create_Date")))
            refusal = QStringLiteral("[日期]不能为空，请先输入！");
        else if (ds.asInt(QStringLiteral("CustomerNO")) == 0)
            // A typed name that names no customer was dropped: say where customers are made.
            refusal = QStringLiteral("[客户名称]不能为空，请先输入！\n“客户名称”只接受已建立的资料，输入的名称找不到时不会保留：请先在 %1，"
                                     "再输入它的名称或编号。")
                          .arg(framework::CustomersHome());
        else if (ds.asString(kProductNO).trimmed().isEmpty())
            refusal = QStringLiteral("[%1]不能为空，请先输入！").arg(core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号")));
        if (!refusal.isEmpty()) {
            d.prompt().info(refusal);
            throw db::Abort();
        }
        // Reached only by a row that passed the checks. The next row whose date is still empty
        // when its product is entered takes this one, so a batch for the same day needs its date
        // typed once.
        RememberedDate = ds.asDateTime(QStringLiteral("Create_Date"));
    };
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        // Set while the code itself writes fields; without this return, writing Customer and
        // CustomerNO in turn would start a new customer search each time.
        if (m_inFieldChange)
            return;
        core::TDM& d = this->dm();
        const bool byName = field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0;
        if (byName || field.compare(QLatin1String("CustomerNO"), Qt::CaseInsensitive) == 0) {
            // A typed name is searched as text with number 0, a typed number with an empty name.
            // FindCustomer completes the name in place, so takeCustomer gets the full one in both
            // cases.
            QString name = byName ? ds.asString(field).trimmed() : QString();
            const int typedNO = byName ? 0 : ds.asInt(field);
            const bool typed = byName ? !name.isEmpty() : typedNO != 0;
            QString area;
            // Clearing the field is not a failed search: typed is false, the number stays 0, and
            // takeCustomer then empties the customer and the place together. Only text or a number
            // that was entered and not found goes back to the former value.
            const int number = typed ? framework::FindCustomer(d, typedNO, name, area) : 0;
            if (typed && number == 0) {
                // Text that names no customer, or a finder closed, leaves the
                // row with the customer it had.
                Quietly(m_inFieldChange, [&] { ds.setValue(field, ds.valueBeforeChange()); });
                return;
            }
            takeCustomer(number, name);
        } else if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
            Quietly(m_inFieldChange, [&] {
                // Creator is stamped on new rows only, so correcting the product of a stored row
                // keeps the person who made it. The date below is likewise filled only where it is
                // empty.
                if (ds.state() == db::DatasetState::Insert)
                    ds.setValue(QStringLiteral("Creator"), d.CurrentUserName, true);
                if (ds.isNull(QStringLiteral("Create_Date")))
                    ds.setValue(QStringLiteral("Create_Date"), RememberedDate, true);
                // A typed model fills 单位 and 单价 as on the other bills.
                framework::FillFromNamedProduct(d, ds);
            });
        } else {
            // In these columns the user may type the number of a pick list entry in place of its
            // text. The field is written only when the lookup gives something different, so
            // ordinary text stays as typed.
            for (const char* column : { "Type", "Spec", "Materials", "CaiJiao", "Unit" })
                if (field.compare(QLatin1String(column), Qt::CaseInsensitive) == 0) {
                    const QString typed = ds.asString(field);
                    const QString entry = ListEntryByNumber(ds.field(field).pickList, typed);
                    if (entry != typed)
                        Quietly(m_inFieldChange, [&] { ds.setValue(field, entry); });
                    return;
                }
        }
    };

    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // The made-date range starts ticked and the audit range unticked, so a window opened on 15
    // March lists the rows made from 1 to 15 March, whether audited or not.
    const QDate today = dm.clk().today();
    const QString first = dateText(QDate(today.year(), today.month(), 1));
    filters = {
        { QLatin1String(MadeDateBox), QStringLiteral("制单日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(MadeFrom), {}, EditorKind::Date, {}, first, true },
        { QLatin1String(MadeTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(today), true },
        { QLatin1String(CheckDateBox), QStringLiteral("审核日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(CheckFrom), {}, EditorKind::Date, {}, first, true },
        { QLatin1String(CheckTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(today), true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
}

void TfrmReSale::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Keeps number, name and delivery place together as one change. The place takes the customer's
// name as its starting value and replaces a place entered earlier, so a different one has to be
// typed after the customer.
void TfrmReSale::takeCustomer(int number, const QString& name)
{
    Quietly(m_inFieldChange, [&] {
        AdoItem.setValue(QStringLiteral("CustomerNO"), number);
        AdoItem.setValue(QStringLiteral("Customer"), name);
        AdoItem.setValue(QStringLiteral("Place"), name);
    });
}

// The condition 1=1 lets each filter append its own AND part without knowing whether another came
// before it.
QString TfrmReSale::BuildQuery()
{
    core::TDM& d = dm();
    QString sql = QStringLiteral("SELECT * FROM ReSale WHERE 1=1");
    // An unticked box adds nothing, whatever dates stand beside it. The prefix has to bring its
    // own AND, since DateBetween's text is appended straight after it.
    auto range = [&](const char* box, const char* fromBox, const char* toBox, const QString& prefix, const char* column) {
        if (filterText(QLatin1String(box)) != QLatin1String("1"))
            return;
        QDate from, to;
        FilterDateRange(filters, fromBox, toBox, from, to);
        sql += prefix + DateBetween(d, QLatin1String(column), from, to);
    };
    range(MadeDateBox, MadeFrom, MadeTo, QStringLiteral(" AND "), "Create_Date");
    // Filtering by audit date also demands State = 1, so unaudited rows drop out. With both boxes
    // ticked a row must lie in both ranges.
    range(CheckDateBox, CheckFrom, CheckTo, QStringLiteral(" AND State = 1 AND "), "Check_Date");
    auto like = [&](const char* box, const char* expr) { sql += LikeFilter(d, filters, box, QLatin1String(expr)); };
    like(ProductNOFilter, "ProductNO");
    like(MaterialsFilter, "Materials");
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("CustomerNO"));
    like(PlaceFilter, "Place");
    like(TypeFilter, "Type");
    like(MemoFilter, "Memo1");
    return sql + QStringLiteral(" ORDER BY Create_Date");
}

QList<framework::ToolItem> TfrmReSale::toolItems() const
{
    QList<framework::ToolItem> items = framework::TfrmBase1_Check::toolItems();
    items << item("bbgetPrice", QStringLiteral("自动填写单价"), QStringLiteral("快捷功能：1、自动填写单价[Ctrl+T]."), "bbAdds");
    items.back().shortcut = QStringLiteral("Ctrl+T");
    return items;
}

// The button is tied to its action by name. The same text stands in toolItems and UpdateButtons,
// so a change of name has to be made in all three places.
std::function<void()> TfrmReSale::handlerOf(const QString& itemName)
{
    if (itemName == QLatin1String("bbgetPrice"))
        return [this] { bbgetPriceExecute(); };
    return framework::TfrmBase1_Check::handlerOf(itemName);
}

// The base sets its buttons first and this one follows. Filling prices writes to the rows, so it
// is offered only while the grid can be edited and the user holds right 1.
void TfrmReSale::UpdateButtons(bool editing)
{
    framework::TfrmBase1_Check::UpdateButtons(editing);
    setEnabled(QStringLiteral("bbgetPrice"), !gridReadOnly() && right(1));
}

// The remembered date starts at the present moment each time the window is shown. The statement is
// built before the base FormShow, so that the list does not start from one left in the shared form
// context.
void TfrmReSale::FormShow()
{
    RememberedDate = dm().clk().now();
    dm().form.CheckListSQL = BuildQuery();
    framework::TfrmBase1_Check::FormShow();
}

// Set after the base call, so that this value stands whatever the base does on activation.
void TfrmReSale::FormActivate()
{
    framework::TfrmBase1_Check::FormActivate();
    AskAuditDate = true;
}

void TfrmReSale::bbFindClick()
{
    dm().form.CheckListSQL = BuildQuery();
    RefreshList();
}

// The order counts here: SetupProductColumns and the captions come first, and the later loops then
// decide which columns are hidden, formatted, read-only or given a list. Most steps ask hasField
// first, so a table without one of the columns still opens.
void TfrmReSale::AdoItemAfterOpen()
{
    framework::TfrmBase1_Check::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(d, ds);
    const std::pair<const char*, const char*> labels[] = {
        { "State", "审核" },           { "Create_Date", "日期" },          { "CustomerNO", "客户编号" },
        { "Customer", "客户名称" },     { "Place", "交货点" },             { "Type", "类型" },
        { "Unit", "单位" },             { "Qty", "退货数" },               { "bfQty", "报废|泡疤点印缺" },
        { "bfQty1", "报废|刷胶边模坏" }, { "cfQty", "重发|单脚及正常" },     { "cfQty1", "重发|太厚及边差" },
        { "cfQty2", "重发|跑胶及其他" }, { "kfzrQty", "客户责任" },         { "Price", "单价" },
        { "AddPrice", "加价" },         { "Memo1", "备注" },               { "Creator", "制单人" },
        { "Checker", "审核人" },        { "Check_Date", "审核日期" },
    };
    for (const auto& [field, label] : labels)
        if (ds.hasField(QLatin1String(field)))
            ds.field(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
    Label(ds, QStringLiteral("ID"), {}, false);
    if (ds.hasField(QStringLiteral("ID")))
        ds.field(QStringLiteral("ID")).tag = 1;
    for (const char* date : { "Create_Date", "Check_Date" })
        if (ds.hasField(QLatin1String(date)))
            ds.field(QLatin1String(date)).displayFormat = QStringLiteral("yyyy-m-d");
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    // Indexed like kConfigurable, where 6 is kfzrQty and 7 is kyMoney. The width and footer steps
    // below use these positions, so adding or moving a name there means adjusting them and the
    // size 8.
    bool shown[8];
    for (int i = 0; i < 8; ++i) {
        shown[i] = core::ReadFieldConfigVisible(d, QStringLiteral("ReSale"), QLatin1String(kConfigurable[i]), true);
        if (ds.hasField(QLatin1String(kConfigurable[i]))) {
            ds.field(QLatin1String(kConfigurable[i])).visible = shown[i];
            ds.field(QLatin1String(kConfigurable[i])).tag = shown[i] ? 0 : 1;
        }
    }
    // Applies only where kyMoney, index 7, is switched off.
    if (!shown[7] && ds.hasField(QStringLiteral("Money")))
        ds.field(QStringLiteral("Money")).displayWidth = 9;
    for (const char* hidden : { "CustomerNO", "Place", "Spec", "Materials", "CaiJiao", "Memo1", "Creator", "Checker", "Check_Date" })
        if (ds.hasField(QLatin1String(hidden)))
            ds.field(QLatin1String(hidden)).visible = false;
    for (const char* q : { "Qty", "bfQty", "bfQty1", "cfQty", "cfQty1", "cfQty2", "kfzrQty" })
        if (ds.hasField(QLatin1String(q)))
            ds.field(QLatin1String(q)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    for (const char* field : { "Checker", "Check_Date" })
        if (ds.hasField(QLatin1String(field)))
            ds.field(QLatin1String(field)).readOnly = true;
    // Pick lists by switch; Type and Unit always.
    const std::pair<const char*, bool> lists[] = { { "Type", true }, { "Spec", d.sys.isUsePSpec }, { "Materials", d.sys.isUsePMaterials },
                                                   { "CaiJiao", d.sys.isUsePColor }, { "Unit", true } };
    // lists[i] and ProductListTypes[i] are matched by position and must keep the same order. A
    // column whose switch is off gets an empty list, which also clears one set by an earlier open.
    for (int i = 0; i < 5; ++i)
        if (ds.hasField(QLatin1String(lists[i].first)))
            ds.field(QLatin1String(lists[i].first)).pickList =
                lists[i].second ? SystemList(d, QString::fromUtf8(ProductListTypes[i])) : QStringList();
    gridFooters.clear();
    gridFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} }
                << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    // Hidden columns get no total, and neither does kfzrQty at index 6, even when it is shown.
    for (int i = 0; i < 8; ++i)
        if (shown[i] && i != 6)
            gridFooters << ColumnFooter{ QLatin1String(kConfigurable[i]), FooterKind::Sum, {} };
    core::Tint(ds, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Footer);
    for (const char* green : { "Money", "bfQty", "bfQty1", "cfQty", "cfQty1", "cfQty2", "kfzrQty", "kyMoney" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    // A marked range counts rows of the former result, so it is dropped once the list has been
    // opened again.
    RangeStart = RangeEnd = 0;
}

// Each marked row is made current, edited and posted by itself, so the checks in beforePost apply
// row by row. The picker starts from the row's product number and runs quietly, which keeps the
// product branch of onFieldChange from filling the row a second time.
void TfrmReSale::bbgetPriceExecute()
{
    if (gridReadOnly() || !AdoItem.active())
        return;
    core::TDM& d = dm();
    for (int r : markedRows()) {
        AdoItem.setRecNo(r);
        AdoItem.edit();
        Quietly(m_inFieldChange, [&] {
            framework::PickProduct(d, AdoItem, AdoItem.asString(kProductNO), QString(), 1, d.sys.iResourceType, false, false, false,
                                   QStringLiteral("Price"));
        });
        AdoItem.post();
    }
}

} // namespace sales
