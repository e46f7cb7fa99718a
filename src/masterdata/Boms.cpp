/*
 * Runs two bill-of-materials windows, one for products and one for materials, and the dialog that
 * picks an existing product bill to copy. The windows share a base that looks up materials, shows
 * or hides the size columns and checks the lines before a save. A value typed in the header or a
 * line arrives through onFieldChange; the handler looks it up and writes the outcome back inside
 * quietly(), so its own writes are not taken for typing. Saving runs from the header checks
 * through OneBomRefusal and checkAndNormaliseLines to the base save. In the product bill, two
 * rights read before the list opens decide which editors and columns can be written, and P_ID has
 * to follow the header texts.
 */
#include "masterdata/Boms.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/NumberList.h"
#include "framework/FindCustomers.h"
#include "framework/FindProviders.h"
#include "framework/GetGoods.h"
#include "framework/GetProduct.h"
#include "framework/LookupField.h"
#include "framework/ToolForm.h"
#include "masterdata/Declarations.h"

namespace masterdata {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

namespace {

const QString kGoodsNO = QStringLiteral("GoodsNO");
const QString kGoodsCode = QStringLiteral("GoodsNO_BM");
const QString kGoodsName = QStringLiteral("GoodsName");
const QString kSign = QStringLiteral("Sign");
const QString kQty = QStringLiteral("Qty");
const QString kIsSize = QStringLiteral("IsSize");
const QString kUseSize = QStringLiteral("IsUseSize");
const QString kSizeType = QStringLiteral("SizeTypeNO");

// Field names are compared without regard to case, since the handlers receive them as text and the
// database may spell them differently from the constants above.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Tells whether the row holds a pending change, so that post() is called only when there is
// something to post.
bool isEditingState(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// The usage columns of a product bill's lines (right 11).
bool isUsageField(const QString& name)
{
    // The SIZE test takes in each column with "size" anywhere in its name, so a new line column
    // named that way falls under the usage right as well.
    return same(name, kSign) || same(name, kQty) || same(name, kIsSize) || name.toUpper().contains(QLatin1String("SIZE"));
}

// Describes a field that is filled by an onCalcFields handler and not stored: it is kept out of
// updates and cannot be typed into. ApplyColumnRights passes over it because its kind is not Data.
db::FieldDef calculated(const char* name, db::FieldType type, const QString& label)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = type;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = label;
    f.inUpdate = false;
    f.readOnly = true;
    return f;
}

} // namespace

// ---- rules -------------------------------------------------------------------------------

BomLineFigures ProductBomLine(const QString& productUnit, const QString& lineUnit, bool inverted, const QVariant& qty,
                              const QVariant& price)
{
    // A line reads as usage per product unit, or product units per usage unit when inverted. With
    // line unit 米, product unit 双 and price 12, a quantity of 0.5 gives 米/双 and 0.5 * 12 = 6;
    // inverted, a quantity of 4 gives 双/米 and 12 / 4 = 3. A line without a unit returns the
    // defaults, with no money worked out even if it has a quantity and a price.
    BomLineFigures out;
    const QString unit = lineUnit.trimmed();
    if (unit.isEmpty())
        return out;
    // A product without a unit is counted in pairs (双), so the unit text has something on both
    // sides of the slash.
    const QString product = productUnit.trimmed().isEmpty() ? QStringLiteral("双") : productUnit.trimmed();
    if (inverted) {
        out.unit = product + QLatin1Char('/') + unit;
        // An inverted line divides by its quantity; at zero the money keeps its default, so a line
        // not yet filled in does not divide by zero.
        if (qty.toDouble() != 0)
            out.money = price.toDouble() / qty.toDouble();
    } else {
        out.unit = unit + QLatin1Char('/') + product;
        out.money = qty.toDouble() * price.toDouble();
    }
    return out;
}

// Gives the unit text of a material bill's line: line unit KG and made unit 双 give KG/双, or 双/KG
// when inverted. There is no default unit here as in ProductBomLine, and only when both units are
// empty is the text empty too.
QString MaterialBomLineUnit(const QString& madeUnit, const QString& lineUnit, bool inverted)
{
    if (madeUnit.isEmpty() && lineUnit.isEmpty())
        return {};
    return inverted ? madeUnit.trimmed() + QLatin1Char('/') + lineUnit : lineUnit + QLatin1Char('/') + madeUnit.trimmed();
}

// Lets the clerk type an entry's position instead of its text, counting from 1. With three
// entries, "2" gives the second, while "0", "4" and "abc" come back just as typed. An entry that
// is itself a small number therefore cannot be reached by its text unless it stands at that
// position.
QString PickListEntry(const QStringList& list, const QString& typed)
{
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= list.size())
        return list.at(n - 1);
    return typed;
}

// ---- shared bill base ------------------------------------------------------------------------

TfrmBomBill::TfrmBomBill(core::TDM& dm, const QString& caption, int moduleNo, bool withPrice, QObject* parent)
    : framework::TfrmBase2(dm, caption, moduleNo, parent), m_withPrice(withPrice)
{
    // Per-size usage, never totalled into 用量 (FormActivate clears the
    // quantity field).
    LineSizes = true;
    // The product or material the bill is of, and each line's material and
    // supplier.
    nameRecords(AdoMaster, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    nameRecords(AdoMaster, QStringLiteral("MaterialNO"), framework::NamedKind::Material, QStringLiteral("MaterialName"));
    nameRecords(AdoItem, QStringLiteral("GoodsNO"), framework::NamedKind::Material, QStringLiteral("GoodsName"));
    nameRecords(AdoItem, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    // The button in the material code column runs under the name of the save tool, and
    // DBGrid1EditButtonClick tests that same tool's state before it opens the picker.
    lineButtons = { { kGoodsCode, {}, [this](int) { runOwnTool(QStringLiteral("bbSave"), [this] { DBGrid1EditButtonClick(); }); } } };
    // Types flagged IsSign come first, a NULL flag counting as 0, then the rest by number. The
    // order matters beyond display: newBill takes the first entry as the size type of a new bill.
    for (const QVariantMap& r : dm.conn().rows(
             QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine ORDER BY COALESCE(IsSign, 0) DESC, TypeNO")))
        SizeTypes << qMakePair(RowValue(r, QStringLiteral("TypeNO")).toString(), RowValue(r, QStringLiteral("TypeName")).toString());
    // This dataset stays open as the source of the TypeName lookup, which turns the bill's
    // SizeTypeNO into a readable name. SizeTypes above serves the choice list instead.
    SizeTypeNames.setConnection(dm.ADOConnection1);
    SizeTypeNames.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine"));
    SizeTypeNames.open();
    framework::AddNameLookup(AdoMaster, QStringLiteral("TypeName"), SizeTypeNames, kSizeType, QStringLiteral("TypeNO"),
                             QStringLiteral("TypeName"), QStringLiteral("尺码类型"));
    // Both flags of a new line start at 0, so it is neither inverted nor split by size until the
    // clerk ticks it.
    AdoItem.onNewRecord = [](db::Dataset& ds) {
        ds.setValue(kSign, 0, true);
        ds.setValue(kIsSize, 0, true);
    };
}

// Runs a step whose field writes must not count as typing; the change handlers ask typing() before
// they act. The earlier flag is put back rather than cleared, so a nested call does not end the
// quiet of the outer one, and ScopeExit restores it even when the step throws.
template <typename F>
void TfrmBomBill::quietly(F&& step)
{
    const bool was = m_quiet;
    m_quiet = true;
    framework::ScopeExit back([this, was] { m_quiet = was; });
    step();
}

void TfrmBomBill::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    // Sizes hold usage per size; 用量 is typed, not their sum.
    dm().form.QtyField.clear();
}

// Answers false while the header is closed or has no row, so it can be asked while datasets are
// still opening.
bool TfrmBomBill::sizeBoxTicked() const
{
    return AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.asBool(kUseSize);
}

// Sets a line column's caption and visibility, and does nothing when the column is absent. That
// lets the base label columns that only one of the two item tables may have.
void TfrmBomBill::labelLine(const char* field, const QString& label, bool visible)
{
    if (!AdoItem.hasField(QLatin1String(field)))
        return;
    db::FieldDef& f = AdoItem.field(QLatin1String(field));
    f.displayLabel = label;
    f.visible = visible;
}

void TfrmBomBill::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    // These columns are kept off the grid but still carry data: takeMaterial writes GoodsNO and
    // Unit along with the visible code and name. Tag 1 makes ApplyColumnRights leave their
    // readOnly flag alone.
    for (const char* internal : { "ID", "ListNO", "GoodsNO", "Unit" }) {
        labelLine(internal, QLatin1String(internal), false);
        if (AdoItem.hasField(QLatin1String(internal)) && QLatin1String(internal) != QLatin1String("ID"))
            AdoItem.field(QLatin1String(internal)).tag = 1;   // kept by the column rights
    }
    labelLine("GoodsNO_BM", QStringLiteral("物料编号"));
    labelLine("GoodsName", QStringLiteral("物料名称"));
    labelLine("Sign", QStringLiteral("倒置"));
    labelLine("Qty", QStringLiteral("用量"));
    labelLine("Memo1", QStringLiteral("备注"));
    labelLine("IsSize", QStringLiteral("区分尺码"), sizeBoxTicked());
    labelLine("uUnit", QStringLiteral("计量单位"));
    if (AdoItem.hasField(kQty))
        AdoItem.field(kQty).displayFormat = QStringLiteral("0.####");
}

// The size type may be changed only while sizeTypeEditable() allows it, which in a product bill
// takes both the usage right and a ticked size box. It is judged again on each header change
// because ticking the box or moving to another bill alters the answer.
void TfrmBomBill::DataSource2DataChange()
{
    framework::TfrmBase2::DataSource2DataChange();
    setEditorReadOnly(kSizeType, !sizeTypeEditable());
}

void TfrmBomBill::LoadGridLayout()
{
    // 区分尺码 is offered only while the bill uses sizes.
    if (AdoItem.active() && AdoItem.hasField(kIsSize))
        AdoItem.field(kIsSize).visible = sizeBoxTicked();
    // Called after the flag is set, so that the base works on the grid layout with the column's
    // visibility already settled.
    framework::TfrmBase2::LoadGridLayout();
}

// Signals only when the flag really changes. It is called for many fields on each header change,
// so an unconditional signal would refresh the view over and over. A field without an editor in
// this configuration matches nothing and is ignored.
void TfrmBomBill::setEditorReadOnly(const QString& field, bool readOnly)
{
    for (HeaderEditor& e : headerEditors)
        if (same(e.field, field) && e.readOnly != readOnly) {
            e.readOnly = readOnly;
            Q_EMIT buttonsChanged();
        }
}

void TfrmBomBill::bbRefreshClick()
{
    const QString listNO = currentListNO();
    // The bill's lines have their material fields refreshed before the base reloads, so that the
    // reload shows the new values. Without a current bill only the reload happens.
    if (!listNO.isEmpty())
        core::RefreshGoodsFields(dm(), listNO, contextItemTable());
    framework::TfrmBase2::bbRefreshClick();
}

// Fills the header row that bbAddListClick has just started, so it must run after the base's part
// of that method. Sizes begin switched off, and the size type is NULL when none is defined.
void TfrmBomBill::newBill(const QString& prefix, const QString& pattern)
{
    quietly([&] {
        AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(dm(), prefix, pattern, {}, QStringLiteral("-00")));
        AdoMaster.setValue(kUseSize, 0);
        AdoMaster.setValue(kSizeType, SizeTypes.isEmpty() ? QVariant() : QVariant(SizeTypes.first().first));
    });
    // The new bill has its size box unticked, so the layout is loaded again to hide 区分尺码, which
    // the previous bill may have shown.
    LoadGridLayout();
}

// Writes the material's fields together so that number, code, name and unit describe one record.
// With found false they are all set to NULL, which is how emptying the code or name clears the
// line. Price is written only for bills built with prices. It runs quietly because a write to
// GoodsNO, the code or the name would otherwise start lookupMaterial again.
void TfrmBomBill::takeMaterial(bool found, int number, const QString& code, const QString& name, const QString& unit,
                               double price)
{
    quietly([&] {
        AdoItem.setValue(kGoodsNO, found ? QVariant(number) : QVariant(), true);
        AdoItem.setValue(kGoodsCode, found ? QVariant(code) : QVariant(), true);
        AdoItem.setValue(kGoodsName, found ? QVariant(name) : QVariant(), true);
        AdoItem.setValue(QStringLiteral("Unit"), found ? QVariant(unit) : QVariant(), true);
        if (m_withPrice)
            AdoItem.setValue(QStringLiteral("Price"), found ? QVariant(price) : QVariant(), true);
    });
}

// Searches by the one field the clerk changed, leaving the other search values empty so that the
// line's old code or name does not narrow the search. A hit fills the line, an emptied field
// clears it, and text that finds nothing puts the earlier value back.
void TfrmBomBill::lookupMaterial(const QString& field)
{
    const QString typed = AdoItem.asString(field).trimmed();
    int number = 0;
    QString code, name, unit;
    double price = 0;
    const bool byNumber = same(field, kGoodsNO);
    if (byNumber)
        number = typed.toInt();   // not a number: 0, found nowhere
    else if (same(field, kGoodsCode))
        code = typed;
    else
        name = typed;
    bool shown = false;
    const bool found = framework::PickGoods(dm(), number, code, name, unit, price, false, &shown);
    // An empty field that finds nothing is no error and goes on to takeMaterial, which clears the
    // line. For other text, the old value is restored, and the message appears only when PickGoods
    // has not set shown.
    if (!found && !typed.isEmpty()) {
        // Text or a number that names no material leaves the line with the one it had.
        const QVariant before = byNumber ? AdoItem.valueBeforeChange() : framework::MaterialTextBefore(dm(), AdoItem, field);
        // Written quietly, since restoring the old text as if it were typed would send it through
        // the lookup again.
        quietly([&] { AdoItem.setValue(field, before, true); });
        if (!shown)
            dm().prompt().info(same(field, kGoodsName) ? framework::NoSuchGoodsName
                                                       : QStringLiteral("输入的物料编号不存在，请重新输入！"));
        return;
    }
    takeMaterial(found, number, code, name, unit, price);
}

void TfrmBomBill::DBGrid1EditButtonClick()
{
    // The button writes to the line directly, so it has to respect what would stop typing there: a
    // disabled save, no line to write to, a code column made read-only by ApplyColumnRights, or a
    // read-only grid.
    if (!toolState(QStringLiteral("bbSave")).enabled || !AdoItem.active() || AdoItem.isEmpty()
        || (AdoItem.hasField(kGoodsCode) && AdoItem.field(kGoodsCode).readOnly) || lineGridReadOnly())
        return;
    int number = 0;
    QString code, name, unit;
    double price = 0;
    // A picker the clerk closes leaves the line with the material it had.
    if (framework::PickGoods(dm(), number, code, name, unit, price, true))
        takeMaterial(true, number, code, name, unit, price);
}

// Posts the pending line, then walks all lines in order. It stops with false at the first one
// without a material; otherwise it tidies the flags and returns true, as it does for a bill
// without lines. Lines before the one refused have already been tidied, which does no harm because
// the result is the same on the next run.
bool TfrmBomBill::checkAndNormaliseLines()
{
    if (isEditingState(AdoItem))
        AdoItem.post();
    const db::Bookmark current = AdoItem.bookmark();
    const bool sized = sizeBoxTicked();
    AdoItem.disableControls();
    // The scope guard turns the controls back on along each way out, including the early return
    // and an exception from post().
    framework::ScopeExit enable([this] { AdoItem.enableControls(); });
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        const QVariant material = AdoItem.value(kGoodsNO);
        // NULL and 0 both mean that no material is chosen. Lines that Add2Click creates with only
        // a part name are stopped here until a material is entered.
        if (material.isNull() || material.toInt() == 0) {
            dm().prompt().info(QStringLiteral("[物料名称]不能为空，请先输入！"));
            Q_EMIT focusLines();
            // The bookmark is deliberately not restored on this path: the dataset stays on the
            // line at fault, which is where the clerk has to go on typing.
            return false;
        }
        quietly([&] {
            // A per-size flag means nothing in a bill without sizes, and the column to untick it
            // is hidden then.
            if (!sized && AdoItem.asBool(kIsSize))
                AdoItem.setValue(kIsSize, 0, true);
            // An inverted line divides by its quantity, so with a quantity of 0 the flag is
            // dropped.
            if (AdoItem.asFloat(kQty) == 0 && AdoItem.asBool(kSign))
                AdoItem.setValue(kSign, 0, true);
            // Only lines changed just above are in an editing state, so untouched lines are not
            // posted again.
            if (isEditingState(AdoItem))
                AdoItem.post();
        });
    }
    if (current >= 0 && AdoItem.bookmarkValid(current))
        AdoItem.gotoBookmark(current);
    return true;
}

// ---- product bill --------------------------------------------------------------------------

TfrmBOM::TfrmBOM(core::TDM& dm, QObject* parent) : TfrmBomBill(dm, QStringLiteral("产品BOM表"), ModuleNo, true, parent)
{
    // SELECT and FROM must stay on two separate lines: the drill-down in FormShow keeps the first
    // two lines of this SQL and replaces everything after them.
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM BOM_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM BOM_Item"));
    AdoItem.addField(calculated("uUnit", db::FieldType::String, QStringLiteral("计量单位")));
    db::FieldDef& money = AdoItem.addField(calculated("Money", db::FieldType::Float, QStringLiteral("金额")));
    money.visible = false;
    // Unit text and money depend on the header's Unit as well as on the line. While no header row
    // is there, an empty unit is passed and ProductBomLine falls back to 双.
    AdoItem.onCalcFields = [this](db::Dataset& ds) {
        const BomLineFigures f = ProductBomLine(AdoMaster.active() && !AdoMaster.isEmpty() ? AdoMaster.asString(QStringLiteral("Unit")) : QString(),
                                                ds.asString(QStringLiteral("Unit")), ds.asBool(kSign), ds.value(kQty),
                                                ds.value(QStringLiteral("Price")));
        ds.setValue(QStringLiteral("uUnit"), f.unit, true);
        ds.setValue(QStringLiteral("Money"), f.money, true);
    };
    // Passes a typed header field to its handler. typedProduct and typedCustomer do their own
    // quiet writing, while linkNamedProduct expects its caller to, hence the wrapper in the last
    // branch. The field name goes along so that a type the clerk has just emptied is not filled in
    // again.
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (!typing())
            return;
        if (same(field, QStringLiteral("ProductNO")))
            typedProduct();
        else if (same(field, QStringLiteral("Customer")))
            typedCustomer();
        else if (same(field, QStringLiteral("Type")) || same(field, QStringLiteral("Spec")) || same(field, QStringLiteral("Materials")))
            quietly([this, field] { linkNamedProduct(field); });
    };
    // Sorts a typed line value into material, supplier or pick-list handling. Each branch returns,
    // and each writes back quietly, so one typed value leads to one lookup.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (!typing())
            return;
        if (same(field, kGoodsNO) || same(field, kGoodsCode) || same(field, kGoodsName))
            return lookupMaterial(field);
        if (same(field, QStringLiteral("ProviderName")) || same(field, QStringLiteral("ProviderNO"))) {
            const bool byNumber = same(field, QStringLiteral("ProviderNO"));
            const QString typed = ds.asString(field).trimmed();
            QString name = byNumber ? QString() : typed;
            // The search goes by number or by name, never both: a typed number leaves the name
            // empty, and a typed name passes 0. The name variable is handed over to be filled, and
            // is what gets stored below.
            const int number = framework::FindProvider(this->dm(), byNumber ? typed.toInt() : 0, name);
            if (number == 0 && !typed.isEmpty()) {
                // Text that names no supplier, or a finder closed, leaves the
                // line with the supplier it had.
                quietly([&] { ds.setValue(field, ds.valueBeforeChange(), true); });
                return;
            }
            // Number and name are written together so they cannot point to different suppliers. An
            // emptied field arrives here with number 0 and clears both.
            quietly([&] {
                ds.setValue(QStringLiteral("ProviderNO"), number == 0 ? QVariant() : QVariant(number), true);
                ds.setValue(QStringLiteral("ProviderName"), number == 0 ? QString() : name, true);
            });
            return;
        }
        // In these columns a typed position stands for an entry: "3" in Part becomes the third
        // part name. The table holds pointers to the lists, so the handler sees their contents at
        // the time of typing even though they are loaded further down.
        const std::pair<const char*, QStringList*> lists[] = {
            { "Part", &Parts }, { "Processing", &Processings }, { "UseDept", &Depts }, { "DaoMDP", &DieCutters } };
        for (const auto& [name, list] : lists)
            if (same(field, QLatin1String(name))) {
                const QString typed = ds.asString(field);
                const QString entry = PickListEntry(*list, typed);
                if (entry != typed)
                    quietly([&] { ds.setValue(field, entry, true); });
                return;
            }
    };
    core::TDM& d = dm;
    Colours = SystemList(d, QStringLiteral("颜色"));
    Types = SystemList(d, QStringLiteral("产品类型"));
    Parts = SystemList(d, QStringLiteral("部位名称"));
    Processings = SystemList(d, QStringLiteral("加工方式"));
    Depts = SystemList(d, QStringLiteral("部门信息"));
    DieCutters = SystemList(d, QStringLiteral("刀模搭配"));
    // Must follow the loading of the lists, because the type and colour editors receive their
    // choices from Types and Colours when they are built.
    buildHeader();
}

// Lays out the header by row and column from the system switches. The list is cleared first, so
// building it again does not double the editors.
void TfrmBOM::buildHeader()
{
    core::TDM& d = dm();
    // Starts from the built-in caption with its colon and hands the text to SetCaptionLabel by
    // reference, so that a caption configured for the field can take its place.
    auto caption = [&d](const char* field, const char* fallback) {
        QString text = QString::fromUtf8(fallback) + QStringLiteral("：");
        core::SetCaptionLabel(d, text, QLatin1String(field));
        return text;
    };
    headerEditors.clear();
    headerEditors << EditorAt(QStringLiteral("BillNO"), QStringLiteral("BOM单号："), 0, 0)
                  << EditorAt(QStringLiteral("Create_Date"), QStringLiteral("制单日期："), 0, 1, EditorKind::Date)
                  << EditorAt(QStringLiteral("Creator"), QStringLiteral("制作人："), 0, 2, EditorKind::Label)
                  << EditorAt(QStringLiteral("ProductNO"), caption("ProductNO", "型号"), 1, 0);
    HeaderEditor type = EditorAt(QStringLiteral("Type"), caption("Type", "类型"), 1, 1, EditorKind::ComboList);
    type.pickList = Types;
    headerEditors << type;
    if (!d.sys.isNOCustomerOfBOM)
        headerEditors << EditorAt(QStringLiteral("Customer"), QStringLiteral("客户："), 1, 2);
    // The attributes by their switches; a row none of them uses closes up.
    int col = 0;
    // The column number advances only for an editor that is really added. With Spec off and
    // Materials and colour on, Materials takes column 0 and colour column 1, leaving no gap.
    if (d.sys.isUsePSpecOfBOM)
        headerEditors << EditorAt(QStringLiteral("Spec"), caption("Spec", "规格"), 2, col++);
    if (d.sys.isUsePMaterialsOfBOM)
        headerEditors << EditorAt(QStringLiteral("Materials"), caption("Materials", "材料"), 2, col++);
    if (d.sys.isUsePColorOfBOM) {
        HeaderEditor colour = EditorAt(QStringLiteral("CaiJiao"), caption("CaiJiao", "颜色"), 2, col++, EditorKind::Combo);
        colour.pickList = Colours;
        headerEditors << colour;
    }
    if (d.sys.isUseLastNO)
        headerEditors << EditorAt(QStringLiteral("LastNO"), QStringLiteral("楦号："), 2, col++);
    col = 0;
    if (!d.sys.isNoUseSize) {
        headerEditors << EditorAt(kUseSize, QStringLiteral("尺码："), 3, col++, EditorKind::Check);
        HeaderEditor sizeType = EditorAt(kSizeType, QStringLiteral("尺码编号："), 3, col++, EditorKind::ComboList);
        // The choice offers type numbers, which is what SizeTypeNO stores; the TypeName label
        // beside it shows the matching name through the lookup.
        for (const auto& t : SizeTypes)
            sizeType.pickList << t.first;
        headerEditors << sizeType << EditorAt(QStringLiteral("TypeName"), QStringLiteral("尺码类型："), 3, col++, EditorKind::Label);
    }
    headerEditors << EditorAt(QStringLiteral("Memo"), QStringLiteral("备注说明："), 4, 0, EditorKind::Text, 3);
    listColumns = { QStringLiteral("State"), QStringLiteral("BillNO"), QStringLiteral("ProductNO"), QStringLiteral("Type"),
                    QStringLiteral("Customer") };
    // This relies on Customer being the last entry of the list just above. A column added after it
    // would be dropped in its place.
    if (d.sys.isNOCustomerOfBOM)
        listColumns.removeLast();
}

QList<framework::ToolItem> TfrmBOM::toolItems() const
{
    QList<framework::ToolItem> items = TfrmBomBill::toolItems();
    for (framework::ToolItem& t : items) {
        if (t.name == QLatin1String("Add_1"))
            t.caption = t.hint = QStringLiteral("新建产品配料表");
        else if (t.name == QLatin1String("Add_2"))
            t.caption = t.hint = QStringLiteral("通过复制已有BOM来新建");
    }
    // Add2 and Add_2 are different tools: Add2 starts a bill with one line per part name, Add_2
    // copies an existing bill. The new item is a copy of Add_2's, so what is not replaced here is
    // inherited from it, but it is enabled by the rule of Add_1. The loop ends right after the
    // insert because the list has shifted.
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).name == QLatin1String("Add_2")) {
            framework::ToolItem parts = items.at(i);
            parts.name = QStringLiteral("Add2");
            parts.caption = parts.hint = QStringLiteral("新建并初始『部位名称』");
            parts.shortcut = QStringLiteral("Ctrl+B");
            parts.run = [w = self<TfrmBOM>()] { w->Add2Click(); };
            parts.state = stateOfTool(QStringLiteral("Add_1"));
            items.insert(i + 1, parts);
            break;
        }
    return items;
}

// Without either right, nothing in the lines can be changed and the whole grid is locked. With at
// least one, the grid stays open and ApplyColumnRights decides column by column.
bool TfrmBOM::lineGridReadOnly() const
{
    return TfrmBomBill::lineGridReadOnly() || (!UsageRight && !OtherColumnsRight);
}

bool TfrmBOM::sizeTypeEditable() const
{
    return UsageRight && sizeBoxTicked();
}

void TfrmBOM::FormShow()
{
    core::TDM& d = dm();
    // The two extra positions decide the header's editors as soon as the
    // list opens.
    const QString rights = core::GetModuleRights(d, QString::number(ModuleNo));
    // mid() counts from 0, so index 10 is position 11 (usage and sizes) and index 11 is position
    // 12 (everything else). A rights text that is too short gives an empty string and therefore no
    // right.
    UsageRight = rights.mid(10, 1) == QLatin1String("1");
    OtherColumnsRight = rights.mid(11, 1) == QLatin1String("1");
    d.form.ListTailSQL = QStringLiteral("ORDER BY State, ProductNO, Type");
    TfrmBomBill::FormShow();
    if (!d.DrillDownKey.isEmpty()) {
        // The product window's double click: that product's bills only.
        const int productId = d.DrillDownKey.trimmed().toInt();
        // The key is used once. Left in place, it would narrow the list again the next time this
        // window is shown.
        d.DrillDownKey.clear();
        AdoMaster.close();
        // Everything after the SELECT and FROM lines is dropped, including any condition or order
        // added while the list was opened. A key of "57" then gives WHERE P_ID=57 followed by the
        // usual order. The key has gone through toInt(), so only a number enters the SQL text.
        while (AdoMaster.sql().size() > 2)
            AdoMaster.sql().removeLast();
        AdoMaster.sql() << QStringLiteral("WHERE P_ID=%1").arg(productId) << QStringLiteral("ORDER BY State, ProductNO, Type");
        AdoMaster.open();
    }
}

void TfrmBOM::FormActivate()
{
    TfrmBomBill::FormActivate();
    // The form context hangs on the data module, not on this window, and TfrmGoodsBOM writes the
    // same members with its own tables. Setting them on activation makes them name this window's
    // tables while it is in use.
    core::FormContext& f = dm().form;
    f.MasterTable = QStringLiteral("BOM_Master");
    f.ItemTable = QStringLiteral("BOM_Item");
    f.FindView = QStringLiteral("V_BOM");
    f.ListTailSQL = QStringLiteral("ORDER BY State, ProductNO, Type");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmBOM::AdoMasterAfterOpen()
{
    TfrmBomBill::AdoMasterAfterOpen();
    LabelFields(AdoMaster, {
        { "BillNO", "BOM单号" }, { "State", " " },          { "ProductNO", "型号" },      { "Type", "类型" },
        { "Spec", "规格" },      { "Materials", "材料" },  { "CaiJiao", "颜色" },        { "LastNO", "楦号" },
        { "Customer", "客户" },  { "Creator", "制作人" },  { "Create_Date", "制单日期" }, { "Checker", "审核人" },
        { "Check_Date", "审核日期" }, { "Memo", "备注说明" }, { "SizeTypeNO", "尺码编号" } });
    HideFields(AdoMaster, { "ListNO", "P_ID", "Unit", "IsUseSize" });
    // Comes after the fixed labels, so that captions configured for product fields have the last
    // word.
    core::ApplyProductCaptions(dm(), AdoMaster);
}

void TfrmBOM::DataSource2DataChange()
{
    TfrmBomBill::DataSource2DataChange();
    ApplyHeaderRights();
}

// Divides the header between the two rights: the size box and size type follow the usage right,
// the other editors listed here follow OtherColumnsRight. It runs on each header change, as the
// size type also depends on whether the current bill's size box is ticked.
void TfrmBOM::ApplyHeaderRights()
{
    for (const char* field : { "BillNO", "Creator", "Memo", "Spec", "ProductNO", "Customer", "Materials", "LastNO",
                               "Create_Date", "CaiJiao", "Type" })
        setEditorReadOnly(QLatin1String(field), !OtherColumnsRight);
    setEditorReadOnly(kUseSize, !UsageRight);
    setEditorReadOnly(kSizeType, !sizeTypeEditable());
}

void TfrmBOM::AdoItemAfterOpen()
{
    TfrmBomBill::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    ds.setSort(QStringLiteral("OrderNO"));
    labelLine("OrderNO", QStringLiteral("序号"));
    labelLine("UseDept", QStringLiteral("用料部门"));
    labelLine("Part", QStringLiteral("部位名称"));
    labelLine("Processing", QStringLiteral("加工方式"));
    labelLine("DaoMDP", QStringLiteral("刀模搭配"), d.sys.isUseDaoMDP);
    labelLine("ProviderNO", QStringLiteral("厂商编号"), false);
    labelLine("ProviderName", QStringLiteral("供应商"));
    labelLine("Price", QStringLiteral("单价"), false);
    labelLine("Money", QStringLiteral("金额"), false);
    // Price comes from the table and is checked for first. Money needs no such check because the
    // constructor adds it.
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    ds.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    core::Tint(ds, kQty, core::MoneyGreen, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen);
    lineFooters = { ColumnFooter{ kGoodsName, FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, QStringLiteral("0.00") } };
    // Pick lists are offered only to users who may change these columns.
    if (OtherColumnsRight) {
        const std::pair<const char*, const QStringList*> lists[] = {
            { "Part", &Parts }, { "Processing", &Processings }, { "UseDept", &Depts } };
        for (const auto& [name, list] : lists)
            if (ds.hasField(QLatin1String(name)))
                ds.field(QLatin1String(name)).pickList = *list;
        if (d.sys.isUseDaoMDP && ds.hasField(QStringLiteral("DaoMDP")))
            ds.field(QStringLiteral("DaoMDP")).pickList = DieCutters;
    }
    // Must come last: it reads the visibility and tags that the labelling above has set.
    ApplyColumnRights();
}

// Settles readOnly for the stored columns, leaving out the first one. With only the usage right,
// Qty is open and Part locked; with only the other right, Part is open and Qty locked; with both,
// both are open. Hidden columns outside the usage group, such as ProviderNO, keep the flag they
// had.
void TfrmBOM::ApplyColumnRights()
{
    if (!UsageRight && !OtherColumnsRight)
        return;   // the whole grid is read-only (lineGridReadOnly)
    db::Dataset& ds = AdoItem;
    for (int i = 1; i < ds.fieldCount(); ++i) {
        db::FieldDef& f = ds.fieldAt(i);
        if (f.kind != db::FieldKind::Data)
            continue;
        const bool usage = isUsageField(f.name);
        // Usage columns hidden now (区分尺码 and the sizes, until the size
        // box is ticked) are settled too, so they never open up later to a
        // user without position 11.
        if ((f.visible || usage) && f.tag != 1)
            f.readOnly = usage || !OtherColumnsRight;
        // Undoes the lock just set on a usage column. This is the only place where such a column
        // is opened, and it asks for the usage right alone.
        if (usage && UsageRight)
            f.readOnly = false;
    }
}

void TfrmBOM::typedProduct()
{
    core::TDM& d = dm();
    const QString typed = AdoMaster.asString(QStringLiteral("ProductNO"));
    quietly([&] {
        // A typed model names no product record until a pick finds one, so
        // the product window never drills down to another product's bill.
        AdoMaster.setValue(QStringLiteral("P_ID"), QVariant(), true);
        // PickProduct is used only where bills carry neither customer nor colour. Otherwise the
        // model alone may fit several products, so the link is worked out from all the header
        // texts.
        if (d.sys.isNOCustomerOfBOM && !d.sys.isUsePColorOfBOM)
            framework::PickProduct(d, AdoMaster, typed, {}, 1, d.sys.iResourceType, false, false, false);
        else
            linkNamedProduct();
    });
}

// Returns the IDs of the products that the header texts describe, which may be none, one or
// several; linkNamedProduct accepts only a single match. An empty list returns before the second
// query, since IN () would not be valid SQL.
QList<int> TfrmBOM::productsNamedByHeader()
{
    core::TDM& d = dm();
    QList<int> named = framework::ProductsNamedBy(d, AdoMaster);
    const QString customer = AdoMaster.asString(QStringLiteral("Customer")).trimmed();
    // Where products are kept per customer, a bill made for a customer is
    // of that customer's product.
    if (named.isEmpty() || d.sys.isNOCustomerOfProduct || d.sys.isNOCustomerOfBOM || customer.isEmpty())
        return named;
    QList<int> ofCustomer;
    for (const QVariantMap& r : d.conn().rows(QStringLiteral("SELECT ID FROM Product WHERE ID IN (%1) AND TRIM(Customer) = :c")
                                                  .arg(db::NumberList(named)),
                                              { { QStringLiteral("c"), customer } }))
        ofCustomer << RowValue(r, QStringLiteral("ID")).toInt();
    return ofCustomer;
}

// Brings P_ID into line with the header texts; call it inside quietly(), as it writes header
// fields. If the bill has product 57 and the texts name 57 and 60, it keeps 57. If they name only
// 60, it moves to 60, and if they name 60 and 61, P_ID is cleared. The parameter is the field just
// typed, or empty when that does not matter.
void TfrmBOM::linkNamedProduct(const QString& typed)
{
    core::TDM& d = dm();
    const int had = AdoMaster.asInt(QStringLiteral("P_ID"));
    if (AdoMaster.asString(QStringLiteral("ProductNO")).trimmed().isEmpty()) {
        // P_ID is cleared only when it holds something, so a bill without a product is not written
        // to needlessly.
        if (had != 0)
            AdoMaster.setValue(QStringLiteral("P_ID"), QVariant(), true);
        return;
    }
    const QList<int> named = productsNamedByHeader();
    // The product the bill has stays while its texts still name it; one
    // deleted meanwhile stays too, for the save to refuse.
    if (had != 0
        && (named.contains(had)
            || d.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ID = :p"), { { QStringLiteral("p"), had } }).toInt() == 0))
        return;
    // None or several: the bill names no product, never a guessed one.
    if (named.size() != 1) {
        if (had != 0)
            AdoMaster.setValue(QStringLiteral("P_ID"), QVariant(), true);
        return;
    }
    AdoMaster.setValue(QStringLiteral("P_ID"), named.first(), true);
    // The product's 类型 (its category, where the type list names it) and
    // 单位, where the bill has none yet, as a line linked to it takes them.
    const auto rows = d.conn().rows(QStringLiteral("SELECT p.Unit AS u, t.TypeName AS t FROM Product p"
                                                   " LEFT OUTER JOIN ProductType t ON t.TypeID = p.TypeID WHERE p.ID = :p"),
                                    { { QStringLiteral("p"), named.first() } });
    // The product can disappear between the two queries; the link is then kept as set, and type
    // and unit are left alone.
    if (rows.empty())
        return;
    // The outer join gives NULL for a product without a known category. That becomes an empty
    // text, and the type is filled in only when the bill has none and the category is one of the
    // entries in Types.
    const QString category = RowValue(rows.front(), QStringLiteral("t")).toString().trimmed();
    // A 类型 the clerk has just emptied stays empty.
    if (!same(typed, QStringLiteral("Type")) && AdoMaster.asString(QStringLiteral("Type")).trimmed().isEmpty() && Types.contains(category))
        AdoMaster.setValue(QStringLiteral("Type"), category, true);
    // The unit is only ever filled in, not replaced: a unit the bill already has stays even when
    // the link moves to another product.
    const QString unit = RowValue(rows.front(), QStringLiteral("u")).toString().trimmed();
    if (AdoMaster.asString(QStringLiteral("Unit")).trimmed().isEmpty() && !unit.isEmpty())
        AdoMaster.setValue(QStringLiteral("Unit"), unit, true);
}

void TfrmBOM::typedCustomer()
{
    const QString typed = AdoMaster.asString(QStringLiteral("Customer")).trimmed();
    QString name = typed;
    QString area;
    // An empty text is not sent to the finder; it simply clears the customer. Otherwise the finder
    // may change name, and that is the spelling stored.
    const int number = typed.isEmpty() ? 0 : framework::FindCustomer(dm(), 0, name, area);
    // Text that names no customer, or a finder closed, leaves the bill with
    // the customer it had.
    const QVariant taken = number != 0       ? QVariant(name)
                           : typed.isEmpty() ? QVariant(QString())
                                             : headerValueBefore(QStringLiteral("Customer"));
    // The customer has to be written before the link is worked out, because productsNamedByHeader
    // reads it back from the header.
    quietly([&] {
        AdoMaster.setValue(QStringLiteral("Customer"), taken, true);
        // Another customer's bill is of that customer's product.
        linkNamedProduct();
    });
}

void TfrmBOM::bbAddListClick()
{
    TfrmBomBill::bbAddListClick();
    newBill(QStringLiteral("B"), QStringLiteral("yymmdd"));
}

// Starts a new bill and adds one posted line for each part name, in list order. The names are
// asked for again instead of taken from Parts, which was filled when the window was made. The
// lines carry no material yet, so the bill cannot be saved until each has one or is removed.
void TfrmBOM::Add2Click()
{
    bbAddListClick();
    const QStringList parts = SystemList(dm(), QStringLiteral("部位名称"));
    // Resets the progress display on the way out, even if a line fails to post.
    framework::ScopeExit done([this] { setProgress(0, 0); });
    setProgress(0, parts.size());
    quietly([&] {
        for (int i = 0; i < parts.size(); ++i) {
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("Part"), parts.at(i), true);
            AdoItem.post();
            setProgress(i + 1, parts.size());
        }
    });
    AdoItem.first();
}

// The new bill is started before the picker opens, so closing the picker leaves an empty new bill
// to fill in by hand.
void TfrmBOM::Add_2Click()
{
    bbAddListClick();
    TfrmGetBOM picker(dm());
    picker.openEmpty();
    if (!dm().prompt().runDialog(picker) || !picker.AdoGetBOM.active() || picker.AdoGetBOM.isEmpty())
        return;
    // The header can have been closed by a lost connection while the dialog was open; writing to
    // it would then fail.
    if (!AdoMaster.active()) {
        dm().prompt().message(QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。"),
                              QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    const db::Dataset& chosen = picker.AdoGetBOM;
    const auto lines = dm().conn().rows(QStringLiteral("SELECT * FROM BOM_Item WHERE ListNO = :l ORDER BY OrderNO, ID"),
                                        { { QStringLiteral("l"), chosen.asString(QStringLiteral("ListNO")) } });
    // Only the customer and the size settings are taken over. Model, type and attributes are left
    // to the clerk, since a bill with the same ones would be refused by OneBomRefusal. Written
    // quietly, the customer does not go through the finder.
    quietly([&] {
        AdoMaster.setValue(QStringLiteral("Customer"), chosen.value(QStringLiteral("Customer")), true);
        AdoMaster.setValue(kSizeType, chosen.value(kSizeType), true);
        AdoMaster.setValue(kUseSize, chosen.asBool(kUseSize) ? 1 : 0, true);
    });
    if (lines.empty())
        return;
    // Parts, materials and suppliers come along; usage is typed anew.
    const char* const copied[] = { "Part",     "OrderNO",      "GoodsNO",    "GoodsNO_BM", "GoodsName", "UseDept", "ProviderNO",
                                   "ProviderName", "Processing", "DaoMDP", "Unit",       "Price" };
    framework::ScopeExit done([this] {
        setProgress(0, 0);
        core::ActivateIme(dm(), dm().ImeName);
    });
    const int count = int(lines.size());
    setProgress(0, count);
    // The copied lines are written quietly: as typed values, the number, code and name of each
    // material and supplier would each start a lookup and could open a picker for every line.
    quietly([&] {
        for (int i = 0; i < count; ++i) {
            const QVariantMap& line = lines.at(i);
            AdoItem.append();
            for (const char* field : copied)
                AdoItem.setValue(QLatin1String(field), RowValue(line, QLatin1String(field)), true);
            const QString memo = RowValue(line, QStringLiteral("Memo1")).toString().trimmed();
            if (!memo.isEmpty())
                AdoItem.setValue(QStringLiteral("Memo1"), memo, true);
            AdoItem.post();
            setProgress(i + 1, count);
        }
    });
    AdoItem.first();
}

// Returns an empty text when the bill may be saved, else the message to show. Two bills clash when
// model, type and each attribute switched on are equal, and the customer too where it counts. The
// bill's own ListNO is excluded, so saving it again does not clash with itself.
QString TfrmBOM::OneBomRefusal()
{
    core::TDM& d = dm();
    db::Connection& c = d.conn();
    const QString product = AdoMaster.asString(QStringLiteral("ProductNO")).trimmed();
    const QString customer = AdoMaster.asString(QStringLiteral("Customer")).trimmed();
    db::Params params{ { QStringLiteral("p"), product },
                       { QStringLiteral("t"), AdoMaster.asString(QStringLiteral("Type")).trimmed() },
                       { QStringLiteral("l"), currentListNO() } };
    QString sql = QStringLiteral("SELECT COUNT(*) FROM BOM_Master WHERE ProductNO = :p AND Type = :t AND ListNO <> :l");
    // A bill without a customer adds no customer condition, so it clashes with a matching bill of
    // any customer.
    const bool byCustomer = !d.sys.isNOCustomerOfBOM && !customer.isEmpty();
    if (byCustomer) {
        sql += QStringLiteral(" AND Customer = :c");
        params.insert(QStringLiteral("c"), customer);
    }
    QString what = product;
    const std::pair<const char*, bool> attributes[] = {
        { "Spec", d.sys.isUsePSpecOfBOM }, { "Materials", d.sys.isUsePMaterialsOfBOM }, { "CaiJiao", d.sys.isUsePColorOfBOM } };
    for (const auto& [column, used] : attributes) {
        if (!used)
            continue;
        // An attribute in use is compared even when blank, so a blank colour matches only bills
        // with a blank colour. The message lists just the filled ones: model A100 with blank Spec,
        // Materials PU and colour Red reads A100/PU/Red.
        const QString value = AdoMaster.asString(QLatin1String(column)).trimmed();
        // NULL and an empty text are the same attribute.
        sql += QStringLiteral(" AND %1 = :%2").arg(c.dialect().isNull(QLatin1String(column), QStringLiteral("''")),
                                                   QLatin1String(column));
        params.insert(QLatin1String(column), value.isEmpty() ? QStringLiteral("") : value);   // '' rather than NULL
        if (!value.isEmpty())
            what += QLatin1Char('/') + value;
    }
    if (c.scalar(sql, params).toInt() == 0)
        return {};
    return (byCustomer ? customer : QString()) + QStringLiteral("『") + what + QStringLiteral("』的产品BOM表已存在！");
}

// Checks the header from the cheapest test to the dearest and reports only the first problem; the
// duplicate query runs once the required fields are filled. The lines are checked and tidied after
// that, and the base saves last, so a refused header leaves the lines untouched.
void TfrmBOM::bbSaveClick()
{
    core::TDM& d = dm();
    auto blank = [this](const char* field) { return AdoMaster.asString(QLatin1String(field)).trimmed().isEmpty(); };
    QString refusal;
    if (blank("BillNO"))
        refusal = QStringLiteral("[BOM单号]不能为空，请先输入！");
    else if (blank("ProductNO"))
        refusal = QStringLiteral("[%1]不能为空，请先输入！").arg(core::GetProductFieldCaption(d, QStringLiteral("ProductNO"), QStringLiteral("型号")));
    else if (d.sys.isUsePColorOfBOM && blank("CaiJiao"))
        refusal = QStringLiteral("[%1]不能为空，请先输入！").arg(core::GetProductFieldCaption(d, QStringLiteral("CaiJiao"), QStringLiteral("颜色")));
    else if (blank("Type"))
        refusal = QStringLiteral("[类型]不能为空，请先输入！");
    else
        refusal = OneBomRefusal();
    if (!refusal.isEmpty())
        return d.prompt().info(refusal);
    if (!checkAndNormaliseLines())
        return;
    TfrmBomBill::bbSaveClick();
}

// ---- material bill -------------------------------------------------------------------------

TfrmGoodsBOM::TfrmGoodsBOM(core::TDM& dm, QObject* parent)
    : TfrmBomBill(dm, QStringLiteral("材料BOM表"), ModuleNo, false, parent)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsBOM_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsBOM_Item"));
    AdoItem.addField(calculated("uUnit", db::FieldType::String, QStringLiteral("计量单位")));
    // The unit text combines the line's unit with the header's MUnit. This bill has no money
    // column, and being built without prices, takeMaterial writes no Price here.
    AdoItem.onCalcFields = [this](db::Dataset& ds) {
        const QString made = AdoMaster.active() && !AdoMaster.isEmpty() ? AdoMaster.asString(QStringLiteral("MUnit")) : QString();
        ds.setValue(QStringLiteral("uUnit"), MaterialBomLineUnit(made, ds.asString(QStringLiteral("Unit")), ds.asBool(kSign)), true);
    };
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (typing() && same(field, QStringLiteral("MaterialName")))
            typedMaterialName();
    };
    AdoItem.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (typing() && (same(field, kGoodsNO) || same(field, kGoodsCode) || same(field, kGoodsName)))
            lookupMaterial(field);
    };
    HeaderEditor date = EditorAt(QStringLiteral("Create_Date"), QStringLiteral("制单日期："), 0, 1, EditorKind::Date);
    // The date is locked for everyone in this bill, whereas in the product bill it follows
    // OtherColumnsRight.
    date.readOnly = true;
    headerEditors << EditorAt(QStringLiteral("BillNO"), QStringLiteral("BOM单号："), 0, 0) << date
                  << EditorAt(QStringLiteral("Creator"), QStringLiteral("制作人："), 0, 2, EditorKind::Label)
                  << EditorAt(QStringLiteral("MaterialName"), QStringLiteral("配方名称："), 1, 0, EditorKind::Text, 2, 30)
                  << EditorAt(QStringLiteral("MUnit"), QStringLiteral("单位："), 1, 2);
    int col = 0;
    if (!dm.sys.isNoUseSize) {
        headerEditors << EditorAt(kUseSize, QStringLiteral("尺码："), 2, col++, EditorKind::Check);
        HeaderEditor sizeType = EditorAt(kSizeType, QStringLiteral("尺码编号："), 2, col++, EditorKind::ComboList);
        for (const auto& t : SizeTypes)
            sizeType.pickList << t.first;
        headerEditors << sizeType << EditorAt(QStringLiteral("TypeName"), QStringLiteral("尺码类型："), 2, col++, EditorKind::Label);
    }
    headerEditors << EditorAt(QStringLiteral("Memo"), QStringLiteral("备注说明："), 3, 0, EditorKind::Text, 3);
    listColumns = { QStringLiteral("State"), QStringLiteral("BillNO"), QStringLiteral("MaterialName"), QStringLiteral("MUnit") };
}

void TfrmGoodsBOM::FormShow()
{
    // Set before the base shows the list, so that its sort order is there when the list is opened;
    // FormActivate sets it again with the table names.
    dm().form.ListTailSQL = QStringLiteral("ORDER BY State, MaterialName, MUnit");
    TfrmBomBill::FormShow();
    LabelFields(AdoMaster, {
        { "BillNO", "BOM单号" },   { "State", " " },           { "MaterialName", "配方" }, { "MUnit", "单位" },
        { "Creator", "业务员" },   { "Create_Date", "制单日期" }, { "Checker", "审核人" }, { "Check_Date", "审核日期" },
        { "Memo", "备注说明" },    { "SizeTypeNO", "尺码编号" } });
    HideFields(AdoMaster, { "ListNO", "MaterialNO", "IsUseSize" });
}

void TfrmGoodsBOM::FormActivate()
{
    TfrmBomBill::FormActivate();
    // Points the data module's form context at the material bill's tables, as
    // TfrmBOM::FormActivate does for its own.
    core::FormContext& f = dm().form;
    f.MasterTable = QStringLiteral("GoodsBOM_Master");
    f.ItemTable = QStringLiteral("GoodsBOM_Item");
    f.FindView = QStringLiteral("V_GoodsBOM");
    f.ListTailSQL = QStringLiteral("ORDER BY State, MaterialName, MUnit");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmGoodsBOM::AdoItemAfterOpen()
{
    TfrmBomBill::AdoItemAfterOpen();
    labelLine("UseDept", QStringLiteral("用料部门"), false);
    core::Tint(AdoItem, kQty, core::MoneyGreen, core::TintAt::Column);
    lineFooters = { ColumnFooter{ kGoodsName, FooterKind::Static, QStringLiteral("合计") } };
}

void TfrmGoodsBOM::bbAddListClick()
{
    TfrmBomBill::bbAddListClick();
    // The letter is part of the date pattern: "B" + yymmdd, a series of its own table.
    newBill({}, QStringLiteral("Byymmdd"));
}

void TfrmGoodsBOM::Add_2Click()
{
    bbAddListClick();
    TfrmBomBill::Add_2Click();
}

// Looks up the typed name as a material and stores number and name as a pair. An emptied name
// clears the bill's material by writing 0 and an empty text, while a name that finds nothing goes
// back to the one before.
void TfrmGoodsBOM::typedMaterialName()
{
    int number = 0;
    const QString typed = AdoMaster.asString(QStringLiteral("MaterialName")).trimmed();
    QString code, name = typed, unit;
    double price = 0;
    const bool found = framework::PickGoods(dm(), number, code, name, unit, price, false);
    if (!found && !typed.isEmpty()) {
        // Text that names no material, or a picker closed, leaves the bill
        // with the material it had.
        quietly([&] { AdoMaster.setValue(QStringLiteral("MaterialName"), headerValueBefore(QStringLiteral("MaterialName")), true); });
        return;
    }
    quietly([&] {
        AdoMaster.setValue(QStringLiteral("MaterialNO"), found ? number : 0, true);
        AdoMaster.setValue(QStringLiteral("MaterialName"), found ? name : QString(), true);
    });
}

// A material may have one bill per unit: 胶水 in KG and 胶水 in 桶 are two bills, but a second one in
// KG is refused. The bill's own ListNO is excluded so that it can be saved again.
QString TfrmGoodsBOM::OneBomRefusal()
{
    const QString name = AdoMaster.asString(QStringLiteral("MaterialName")).trimmed();
    const QString unit = AdoMaster.asString(QStringLiteral("MUnit")).trimmed();
    const int n = dm().conn()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsBOM_Master WHERE MaterialName = :n AND MUnit = :u "
                                             "AND ListNO <> :l"),
                              { { QStringLiteral("n"), name }, { QStringLiteral("u"), unit }, { QStringLiteral("l"), currentListNO() } })
                      .toInt();
    return n == 0 ? QString() : QStringLiteral("材料『%1-%2』的BOM表已存在,不允许重复制作！").arg(name, unit);
}

// Follows the same order as the product bill: required fields, duplicate check, lines, then the
// base save. MUnit is required because it is half of what OneBomRefusal compares.
void TfrmGoodsBOM::bbSaveClick()
{
    auto blank = [this](const char* field) { return AdoMaster.asString(QLatin1String(field)).trimmed().isEmpty(); };
    QString refusal;
    if (blank("BillNO"))
        refusal = QStringLiteral("[BOM单号]不能为空，请先输入！");
    else if (blank("MaterialName"))
        refusal = QStringLiteral("[材料名称]不能为空，请先输入！");
    else if (blank("MUnit"))
        refusal = QStringLiteral("[单位]不能为空，请先输入！");
    else
        refusal = OneBomRefusal();
    if (!refusal.isEmpty())
        return dm().prompt().info(refusal);
    if (!checkAndNormaliseLines())
        return;
    TfrmBomBill::bbSaveClick();
}

// ---- the product-bill picker ---------------------------------------------------------------

TfrmGetBOM::TfrmGetBOM(core::TDM& dm, QObject* parent)
    : LookupDialog(dm, QStringLiteral("GetBOM"), QStringLiteral("选取产品BOM表"), parent), AdoGetBOM(dm.ADOConnection1)
{
    AdoGetBOM.setName(QStringLiteral("AdoGetBOM"));
    auto caption = [&dm](const char* field, const char* fallback) {
        QString text = QString::fromUtf8(fallback) + QStringLiteral("：");
        core::SetCaptionLabel(dm, text, QLatin1String(field));
        return text;
    };
    // The first entry of each filter is the key under which BuildQuery reads its text, so a filter
    // added here also needs a row in filterColumns there. The last value offers the material and
    // colour filters only where bills use them.
    filters = {
        { QLatin1String(ProductFilter), caption("ProductNO", "型号"), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), caption("Type", "类型"), EditorKind::Text, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), caption("Materials", "材料"), EditorKind::Text, {}, {}, dm.sys.isUsePMaterialsOfBOM },
        { QLatin1String(ColourFilter), caption("CaiJiao", "颜色"), EditorKind::Text, {}, {}, dm.sys.isUsePColorOfBOM },
    };
    footers = { ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("记录数:") },
                ColumnFooter{ QStringLiteral("Type"), FooterKind::Count, {} } };
    // Column captions and visibility are applied after each open, because openEmpty and each
    // search set new SQL and open the dataset again.
    AdoGetBOM.afterOpen = [this](db::Dataset&) { AdoGetBOMAfterOpen(); };
    // A picker offers rows; it never starts one.
    AdoGetBOM.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
}

// A condition that no row meets still returns the columns, so the grid has its headings before the
// first search. Accepting the dialog at this point gives an empty dataset, which Add_2Click treats
// as a cancel.
void TfrmGetBOM::openEmpty()
{
    AdoGetBOM.close();
    AdoGetBOM.setSql(QStringLiteral("SELECT * FROM BOM_Master WHERE 1 = 0"));
    AdoGetBOM.open();
}

// The fixed condition on State keeps a WHERE in place, so each filled filter can simply add its
// own AND part. Blank filters add nothing, and with none filled the list shows every bill that has
// a State.
QString TfrmGetBOM::BuildQuery() const
{
    QString sql = QStringLiteral("SELECT * FROM BOM_Master WHERE (State is not Null)");
    const std::pair<const char*, const char*> filterColumns[] = {
        { ProductFilter, "ProductNO" }, { TypeFilter, "Type" }, { MemoFilter, "Memo" }, { MaterialsFilter, "Materials" },
        { ColourFilter, "CaiJiao" } };
    for (const auto& [box, column] : filterColumns) {
        const QString text = filterText(QLatin1String(box));
        if (!text.isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(containsCondition(QLatin1String(column), text));
    }
    return sql + QStringLiteral(" ORDER BY ProductNO, Type, CaiJiao");
}

void TfrmGetBOM::FormShow()
{
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmGetBOM::bbFindExecute()
{
    AdoGetBOM.close();
    AdoGetBOM.setSql(BuildQuery());
    AdoGetBOM.open();
    // Tells listeners that the rows have been replaced by the new search.
    Q_EMIT changed();
}

void TfrmGetBOM::AdoGetBOMAfterOpen()
{
    core::TDM& d = dm();
    const std::pair<const char*, const char*> columns[] = {
        { "BillNO", "BOM单号" }, { "Customer", "客户" }, { "ProductNO", "型号" }, { "Type", "类型" },
        { "Spec", "规格" },      { "Materials", "材料" }, { "CaiJiao", "颜色" },  { "Memo", "备注" } };
    for (int i = 0; i < AdoGetBOM.fieldCount(); ++i) {
        db::FieldDef& f = AdoGetBOM.fieldAt(i);
        // Each column starts locked and hidden and is shown only if it is in the table above, so
        // key fields and columns added to the table later stay out of the picker.
        f.readOnly = true;
        f.visible = false;
        for (const auto& [name, label] : columns)
            if (same(f.name, QLatin1String(name))) {
                f.visible = true;
                f.displayLabel = QString::fromUtf8(label);
            }
    }
    core::ApplyProductCaptions(d, AdoGetBOM);
    auto show = [this](const char* field, bool on) {
        if (AdoGetBOM.hasField(QLatin1String(field)))
            AdoGetBOM.field(QLatin1String(field)).visible = on;
    };
    // Must follow the loop, which makes these columns visible regardless of the switches; running
    // it earlier would bring back attributes that are turned off.
    show("Spec", d.sys.isUsePSpecOfBOM);
    show("Materials", d.sys.isUsePMaterialsOfBOM);
    show("CaiJiao", d.sys.isUsePColorOfBOM);
    show("Customer", !d.sys.isNOCustomerOfBOM);
}

} // namespace masterdata
