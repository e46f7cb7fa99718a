/*
 * Keeps quotations as a header with cost lines, where quantity, price and cost of a line follow
 * one another as they are edited. The change handlers set in the constructor do this through
 * RecalcCostLine, and one flag, m_inChange, keeps their own writes from starting them again.
 * FormShow loads the cost items, which then serve as pick list, as lookup for typed entries and as
 * the lines of a prefilled quotation. Saving checks the required header fields before the base
 * class takes over.
 */
#include "sales/QuotedPrice.h"

#include "core/Captions.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/FindCustomers.h"
#include "framework/ToolForm.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

// Derives the missing part of a cost line from the column just edited. A new cost changes the
// quantity and keeps the price; a new quantity or price changes the cost.
CostLine RecalcCostLine(CostColumn edited, const CostLine& line)
{
    CostLine out = line;
    if (edited == CostColumn::Money) {
        const double price = line.price.toDouble();
        const double money = line.money.toDouble();
        // With price 4 and cost 10 the quantity becomes 2.5. If either is zero or null no quantity
        // can be derived, so quantity and price are emptied and the entered cost stands alone.
        if (price != 0 && money != 0) {
            out.qty = money / price;
        } else {
            out.qty = QVariant();
            out.price = QVariant();
        }
    } else {
        // Quantity 3 at price 2.5 gives 7.5. An empty quantity or price reads as 0, so the cost
        // becomes 0.
        out.money = line.qty.toDouble() * line.price.toDouble();
    }
    return out;
}

TfrmQuotedPrice::TfrmQuotedPrice(core::TDM& dm, QObject* parent) : framework::TfrmBase2(dm, QStringLiteral("报价单"), ModuleNo, parent)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM QuotedPrice_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM QuotedPrice_Item"));
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        // The writes below change fields too and would call this handler again; the flag ends that
        // inner call at once.
        if (m_inChange)
            return;
        CostColumn edited;
        if (field.compare(QLatin1String("Qty"), Qt::CaseInsensitive) == 0)
            edited = CostColumn::Qty;
        else if (field.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0)
            edited = CostColumn::Price;
        else if (field.compare(QLatin1String("Money"), Qt::CaseInsensitive) == 0)
            edited = CostColumn::Money;
        else {
            if (field.compare(QLatin1String("Item"), Qt::CaseInsensitive) == 0) {
                const QString typed = ds.asString(field);
                const QString entry = ListEntryByNumber(CostItems, typed);
                // The field is written only when the lookup returns something other than the typed
                // text, so ordinary text stays as entered.
                if (entry != typed) {
                    m_inChange = true;
                    // The guard clears the flag even if setValue throws; otherwise later edits
                    // would no longer be calculated.
                    framework::ScopeExit back([this] { m_inChange = false; });
                    ds.setValue(field, entry);
                }
            }
            return;
        }
        // Each change sets only the others, so one edit never sets off another.
        const CostLine r = RecalcCostLine(edited, { ds.value(QStringLiteral("Qty")), ds.value(QStringLiteral("Price")),
                                                    ds.value(QStringLiteral("Money")) });
        m_inChange = true;
        framework::ScopeExit back([this] { m_inChange = false; });
        ds.setValue(QStringLiteral("Qty"), r.qty);
        ds.setValue(QStringLiteral("Price"), r.price);
        ds.setValue(QStringLiteral("Money"), r.money);
    };
    // Checks a typed customer through FindCustomer, which may replace the name by the one found. A
    // non-zero result takes that name. An emptied field skips the search and is stored as an empty
    // string.
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inChange || field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) != 0)
            return;
        const QString typed = ds.asString(field).trimmed();
        QString name = typed;
        QString area;
        QVariant taken;
        if (!typed.isEmpty() && framework::FindCustomer(this->dm(), 0, name, area) != 0)
            taken = name;
        else if (!typed.isEmpty())
            // Text that names no customer, or a finder closed, leaves the
            // quotation with the customer it had.
            taken = headerValueBefore(field);
        m_inChange = true;
        // The flag is shared with the cost line handler, so neither handler reacts while the
        // customer is being written.
        framework::ScopeExit back([this] { m_inChange = false; });
        ds.setValue(field, taken.isNull() ? QString() : taken.toString());
    };
    // The header is laid out during construction, before open() runs the form steps.
    buildHeader();
}

// Runs the form steps in the order they depend on: FormShow loads the cost items, and FormActivate
// then fills in the form context.
void TfrmQuotedPrice::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QList<framework::ToolItem> TfrmQuotedPrice::toolItems() const
{
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    framework::ToolItem t = framework::ToolForm::item("Add_3", QStringLiteral("新建并初始『成本项』"),
                                                      QStringLiteral("新建并初始『成本项』"), "bbAddList");
    t.shortcut = QStringLiteral("Ctrl+B");
    TfrmQuotedPrice* w = self<TfrmQuotedPrice>();
    t.run = [w] { w->bbAddWithItemsClick(); };
    // The tool is enabled and disabled together with bbAddList, as it also starts a new bill.
    t.state = stateOfTool(QStringLiteral("bbAddList"));
    // Placed directly after Add_2. If the base offers no such tool, this one is not added.
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).name == QLatin1String("Add_2")) {
            items.insert(i + 1, t);
            break;
        }
    return items;
}

void TfrmQuotedPrice::buildHeader()
{
    core::TDM& d = dm();
    // The product labels are settled first because the editors below copy them, and FormShow
    // reuses them for the list titles.
    core::SetCaptionLabel(d, m_productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(d, m_typeLabel, QStringLiteral("Type"));
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return AddEditor(headerEditors, field, caption, kind, row, col);
    };
    // Emptied first, so building the header again does not double the editors.
    headerEditors.clear();
    editor("BillNO", QStringLiteral("报价单号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("报价日期："), EditorKind::Date, 0, 1);
    editor("Creator", QStringLiteral("报价人："), EditorKind::Label, 0, 2);
    editor("Customer", QStringLiteral("客户："), EditorKind::Text, 1, 0);
    editor("ProductNO", m_productLabel, EditorKind::Text, 1, 1);
    // The reference returned by editor is used within its own statement only, as adding the next
    // editor may move the list's elements.
    editor("Type", m_typeLabel, EditorKind::Combo, 1, 2).pickList = SystemList(d, QStringLiteral("产品类型"));
    editor("QuotedPrice", QStringLiteral("报价："), EditorKind::Text, 2, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 1).columnSpan = 2;
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Customer"), QStringLiteral("ProductNO"),
                    QStringLiteral("Type"),   QStringLiteral("QuotedPrice"), QStringLiteral("State") };
}

void TfrmQuotedPrice::FormShow()
{
    core::TDM& d = dm();
    // Loaded before the base class shows the window, since AdoItemAfterOpen hands this list to the
    // Item column.
    CostItems = SystemList(d, QStringLiteral("报价成本项"));
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    // The first show comes before the first activation: the list's order is
    // this window's, not that of the window active before.
    d.form.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    framework::TfrmBase2::FormShow();
    // The bill list's columns are titled as the header's editors.
    const auto bare = [](QString label) { return label.remove(QStringLiteral("：")); };
    const std::pair<QString, QString> titles[] = {
        { QStringLiteral("BillNO"), QStringLiteral("报价单号") }, { QStringLiteral("Customer"), QStringLiteral("客户") },
        { QStringLiteral("ProductNO"), bare(m_productLabel) },   { QStringLiteral("Type"), bare(m_typeLabel) },
        { QStringLiteral("QuotedPrice"), QStringLiteral("报价") }, { QStringLiteral("State"), QStringLiteral("审核") },
    };
    for (const auto& [field, title] : titles)
        if (AdoMaster.hasField(field))
            AdoMaster.field(field).displayLabel = title;
}

// The form context is held by dm(), not by this window, so its tables, view and key are entered
// again at each activation, after the base call.
void TfrmQuotedPrice::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    core::FormContext& f = dm().form;
    f.ItemTable = QStringLiteral("QuotedPrice_Item");
    f.MasterTable = QStringLiteral("QuotedPrice_Master");
    f.FindView = QStringLiteral("V_QuotedPrice");
    f.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmQuotedPrice::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("ListNO"), {}, false);
    if (ds.hasField(QStringLiteral("ListNO")))
        ds.field(QStringLiteral("ListNO")).tag = 1;
    Label(ds, QStringLiteral("Item"), QStringLiteral("成本项"));
    // The pick list is taken from CostItems as it stands when the lines are opened.
    if (ds.hasField(QStringLiteral("Item")))
        ds.field(QStringLiteral("Item")).pickList = CostItems;
    Label(ds, QStringLiteral("Qty"), QStringLiteral("用量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("料价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("成本"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // Each column takes its number of decimals from its own system setting.
    const std::pair<const char*, int> formats[] = {
        { "Qty", d.sys.QtyPoint_G }, { "Price", d.sys.PricePoint }, { "Money", d.sys.MoneyPoint } };
    for (const auto& [name, points] : formats)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = core::DecimalFormatMask(points);
    core::Tint(ds, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    // Assigned as a whole rather than appended, so opening the lines again leaves exactly these
    // two footers.
    lineFooters = { ColumnFooter{ QStringLiteral("Item"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} } };
}

void TfrmQuotedPrice::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    // The bill number can be set only after the base call has started the new quotation.
    AdoMaster.setValue(QStringLiteral("BillNO"),
                       core::NextBillNO(dm(), QStringLiteral("J"), QStringLiteral("yymmdd"), {}, QStringLiteral("-00")));
}

// Starts a quotation as bbAddListClick does, then posts one line per cost item with quantity,
// price and cost left open. With no cost items the quotation simply has no lines.
void TfrmQuotedPrice::bbAddWithItemsClick()
{
    bbAddListClick();
    setProgress(0, CostItems.size());
    // Takes the progress display back on every way out, including a failed post.
    framework::ScopeExit hide([this] { setProgress(0, 0); });
    int n = 0;
    for (const QString& item : CostItems) {
        AdoItem.append();
        AdoItem.setValue(QStringLiteral("Item"), item);
        AdoItem.post();
        setProgress(++n, CostItems.size());
    }
    // Returns to the first line, as the loop leaves the last one current.
    AdoItem.first();
}

// The checks stop at the first missing field, and the base save is not reached. Values made up of
// spaces count as empty.
void TfrmQuotedPrice::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty())
        return d.prompt().info(QStringLiteral("[报价单号]不能为空，请先输入！"));
    // The message uses the caption set up for the product field, falling back on 型号, so it names
    // the field as the user sees it.
    if (AdoMaster.asString(QStringLiteral("ProductNO")).trimmed().isEmpty())
        return d.prompt().info(QStringLiteral("[%1]不能为空，请先输入！")
                                   .arg(core::GetProductFieldCaption(d, QStringLiteral("ProductNO"), QStringLiteral("型号"))));
    if (AdoMaster.asString(QStringLiteral("Type")).trimmed().isEmpty())
        return d.prompt().info(QStringLiteral("[类型]不能为空，请先输入！"));
    framework::TfrmBase2::bbSaveClick();
}

} // namespace sales
