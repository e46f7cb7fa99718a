/*
 * Carries what material bills have in common: filling the header of a new bill, turning what is
 * typed or picked in a line into a material, refusing an audit that a stock-taking forbids, and
 * arranging captions and columns. A change in a line's material cells runs from the handler set in
 * the constructor through lookupMaterial to takeMaterial, and writes made by code go through
 * quietly so that they start no further lookup. Stock-taking is tested on the screen's values when
 * the button is pressed and again by auditRefusal on the stored row with the depots locked. What
 * the lists and number searches need of the bill is put in the data module's form context, so it
 * is written again on each activation.
 */
#include "materials/MaterialBill.h"

#include "core/Keys.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "core/StockChecks.h"
#include "framework/GetGoods.h"
#include "framework/ToolForm.h"
#include "materials/OutgoingBill.h"
#include "materials/StockPickers.h"
#include "sales/SalesCommon.h"

namespace materials {

namespace {

bool isEditing(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Text typed into a material code or name cell names the material the line
// already has (its text before, as framework::MaterialTextBefore gives it):
// the same text but for spaces around it. False on a line without one.
bool namesSameMaterial(const QVariant& before, const QVariant& typed)
{
    const QString had = before.toString().trimmed();
    return !had.isEmpty() && had == typed.toString().trimmed();
}

} // namespace

// The exact name is looked up first; only when it is absent are the keys walked without regard to
// case, so "GIN_ID" also finds a column returned as "gin_id". A column the row lacks gives an
// invalid QVariant, which reads as 0 or an empty string: a misspelt name raises no error here.
QVariant ColumnValue(const QVariantMap& row, const QString& name)
{
    const auto it = row.constFind(name);
    if (it != row.cend())
        return it.value();
    for (auto i = row.cbegin(); i != row.cend(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

void TfrmMaterialBill::LoadDepotsAndSizeTypes()
{
    Depots = MaterialDepots(dm());
    SizeTypes = sales::SizeTypeList(dm());
}

TfrmMaterialBill::TfrmMaterialBill(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmBase2(dm, caption, moduleNo, parent)
{
    AdoItem.setName(QStringLiteral("AdoItem"));
    // Where the bill has them: its supplier, each line's material (and
    // supplier, on a requirement).
    nameRecords(AdoMaster, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    nameRecords(AdoItem, QStringLiteral("GoodsNO"), framework::NamedKind::Material, QStringLiteral("GoodsName"));
    nameRecords(AdoItem, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    lineButtons = { { QStringLiteral("GoodsNO_BM"), {},
                      [this](int) { runOwnTool(QStringLiteral("bbSave"), [this] { GoodsButtonClick(); }); } } };
    // Runs on changes to the line's fields, but acts on the three material cells alone and not
    // while quietly is in force. A line taken from a source line is tried first; only when its
    // material was not kept does the text or number go to lookupMaterial.
    AdoItem.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (m_quiet)
            return;
        for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName" })
            if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
                // A picked line's material is its source line's.
                bool kept = false;
                // Run quietly because putting the source's material back writes the very cells
                // this handler listens to.
                quietly([&] { kept = framework::KeepSourceModel(this->dm(), pickedMaterials(), AdoItem, field); });
                if (!kept)
                    lookupMaterial(QLatin1String(f), false);
                return;
            }
    };
}

QStringList TfrmMaterialBill::LookupList(core::TDM& dm, const QString& type)
{
    QStringList out;
    // One column is selected, so the first value of each row is the name.
    for (const QVariantMap& r :
         dm.conn().rows(QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = :t ORDER BY SystemNO"),
                        { { QStringLiteral("t"), type } }))
        out << r.first().toString();
    return out;
}

QStringList TfrmMaterialBill::depotCodes() const
{
    QStringList out;
    for (const auto& d : Depots)
        out << d.first;
    return out;
}

// A tail for a statement that already has its WHERE: the type condition starts with AND and the
// order comes last. BillType 0 stands for no type condition; with BillType 3 the tail starts "AND
// (BillType = 3)", then come the depot rights and the order.
QString TfrmMaterialBill::ListTail() const
{
    QString tail;
    if (BillType != 0)
        tail = QStringLiteral("AND (BillType = %1)").arg(BillType);
    return tail + core::DepotRightsFilter(dm(), MasterTable) + QStringLiteral(" ORDER BY State, BillNO DESC");
}

// Adds a header field that shows the depot's name for the code in keyField, or in DepotField when
// none is given. The field is left out of updates, since only the code is stored. Setting
// ADODepot's connection here is also what makes FormShow open the depot list; several lookups may
// share that one dataset.
void TfrmMaterialBill::AddDepotLookup(const QString& caption, const QString& name, const QString& keyField)
{
    ADODepot.setConnection(&dm().conn());
    ADODepot.setSql(QStringLiteral("select DepotNO,Depot from Depot"));
    db::FieldDef f;
    f.name = name;
    f.type = db::FieldType::String;
    f.kind = db::FieldKind::Lookup;
    f.displayLabel = caption;
    f.lookupDataset = &ADODepot;
    f.keyFields = keyField.isEmpty() ? DepotField : keyField;
    f.lookupKeyFields = QStringLiteral("DepotNO");
    f.lookupResultField = QStringLiteral("Depot");
    f.inUpdate = false;
    AdoMaster.addField(f);
    // A depot is named like a supplier: the save refuses one deleted meanwhile.
    nameRecords(AdoMaster, f.keyFields, framework::NamedKind::Depot, name);
}

void TfrmMaterialBill::FormShow()
{
    core::TDM& d = dm();
    LoadDepotsAndSizeTypes();
    if (ADODepot.connection()) {
        ADODepot.close();
        ADODepot.open();
    }
    // Set before the base FormShow, so that the tail of this bill is in place for whatever the
    // base reads while showing. A form without a master table leaves the context as it found it.
    if (!MasterTable.isEmpty())
        d.form.ListTailSQL = ListTail();
    framework::TfrmBase2::FormShow();
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
}

void TfrmMaterialBill::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    if (MasterTable.isEmpty())
        return;
    core::FormContext& f = dm().form;
    f.QtyField = QStringLiteral("Qty");
    f.MasterTable = MasterTable;
    f.ItemTable = ItemTable;
    f.FindView = FindView;
    f.ListTailSQL = ListTail();
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmMaterialBill::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    // The base step may end without a new bill (nothing open, or not in an editing state); the
    // defaults below would then be written to a bill the clerk did not start.
    if (!AdoMaster.active() || !isEditing(AdoMaster))
        return;
    core::TDM& d = dm();
    QString condition;
    if (BillType != 0)
        condition = QStringLiteral("AND (BillType = %1)").arg(BillType);
    quietly([&] {
        // The condition confines the number search to bills of the same type, so types kept in one
        // table are numbered apart. Without a prefix the number stays as the base left it. The
        // fields further down are tested with hasField because not every header has them.
        if (!BillPrefix.isEmpty())
            AdoMaster.setValue(QStringLiteral("BillNO"),
                               core::NextBillNO(d, BillPrefix, QStringLiteral("yymmdd"), condition, BillSuffix));
        if (BillType != 0)
            AdoMaster.setValue(QStringLiteral("BillType"), BillType);
        if (AdoMaster.hasField(SizeUseField))
            AdoMaster.setValue(SizeUseField, d.sys.DefaultUseSize_G ? 1 : 0);
        if (AdoMaster.hasField(SizeTypeField) && !SizeTypes.isEmpty())
            AdoMaster.setValue(SizeTypeField, SizeTypes.first().first);
        if (AdoMaster.hasField(DepotField))
            AdoMaster.setValue(DepotField, defaultDepot());
    });
}

void TfrmMaterialBill::Add_2Click()
{
    bbAddListClick();
    // Copied values are not typing: no lookup runs on them.
    quietly([this] { framework::TfrmBase2::Add_2Click(); });
}

// A header whose date is empty or invalid counts as dated today by the data module's clock, so
// callers always get a day to test with.
QDate TfrmMaterialBill::billDate() const
{
    const QDateTime d = AdoMaster.asDateTime(QStringLiteral("Create_Date"));
    return d.isValid() ? d.date() : dm().clk().today();
}

bool TfrmMaterialBill::stockTakingAllows(bool audit, const QString& depotNO)
{
    return StockTakingAllows(dm(), AdoMaster, currentListNO(), audit, depotNO);
}

// FindGoodsInOpenCheck returning true means a material was found that forbids the step, and its
// name comes back in text for the message. With no bill open there is nothing to forbid. No depot
// is locked here, so the answer can be out of date by the time the audit runs; auditRefusal asks
// again then.
bool TfrmMaterialBill::StockTakingAllows(core::TDM& dm, const db::Dataset& master, const QString& listNO, bool audit,
                                         const QString& depotNO)
{
    if (!master.active() || master.isEmpty())
        return true;
    QString text;
    const QDateTime date = master.asDateTime(QStringLiteral("Create_Date"));
    if (!core::FindGoodsInOpenCheck(dm, depotNO, listNO, text, date.isValid() ? date.date() : dm.clk().today()))
        return true;
    dm.prompt().message(StockTakingRefusal(audit, text), QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
    return false;
}

QString TfrmMaterialBill::StockTakingRefusal(bool audit, const QString& material)
{
    return QStringLiteral("物料“") + material + QStringLiteral("”已盘点结存！\r\n")
           + (audit ? QStringLiteral("盘点日期之前不允许再开单入账，以免导致库存不准确！")
                    : QStringLiteral("不允许反审单据，以免导致库存不准确！"));
}

// An empty result means no refusal. Depots and date are taken from the stored row and not from the
// screen, which may differ from it. The row has to be read before the lock because it names the
// depots, and the stock-taking test has to follow the lock, or a sheet could slip in between the
// two.
QString TfrmMaterialBill::auditRefusal(bool audit)
{
    core::TDM& d = dm();
    db::Connection& c = d.conn();
    const QString listNO = currentListNO();
    const QStringList fields = stockDepotFields();
    if (fields.isEmpty())
        return {};
    // These names are joined into the statement as text, where no parameter can stand for a
    // column.
    for (const QString& f : fields)
        core::detail::checkIdentifier(f);
    const auto rows = c.rows(QStringLiteral("SELECT %1, Create_Date FROM %2 WHERE ListNO = :l").arg(fields.join(QStringLiteral(", ")), masterTableName()),
                             { { QStringLiteral("l"), listNO } });
    if (rows.empty())
        return {};   // gone: the stored state's test has said so
    QStringList depots;
    for (const QString& f : fields)
        depots << ColumnValue(rows.front(), f).toString();
    LockDepots(c, depots);
    depots.removeDuplicates();
    // Whichever form the date arrives in, only its day counts: a text of the form yyyy-MM-dd
    // hh:mm:ss is cut to its first ten characters. If neither form gives a valid day, the test
    // below falls back to billDate().
    const QVariant stored = ColumnValue(rows.front(), QStringLiteral("Create_Date"));
    // SQLite hands a stored time back as its text.
    const QDate day = stored.typeId() == QMetaType::QDateTime ? stored.toDateTime().date()
                                                              : QDate::fromString(stored.toString().left(10), Qt::ISODate);
    // The first depot with a forbidding material ends the search, so the refusal names one
    // material even when several depots have one. A bill with the same depot in two columns tests
    // it once.
    for (const QString& depot : std::as_const(depots)) {
        QString text;
        if (core::FindGoodsInOpenCheck(d, depot, listNO, text, day.isValid() ? day : billDate()))
            return StockTakingRefusal(audit, text);
    }
    return {};
}

// The audit flag is not needed here: the text was already worded for auditing or un-auditing by
// StockTakingRefusal.
void TfrmMaterialBill::auditRefused(bool, const QString& refusal)
{
    dm().prompt().message(refusal, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
}

void TfrmMaterialBill::bbCheckupClick()
{
    if (!stockTakingAllows(true, AdoMaster.asString(DepotField)))
        return;
    // Added only after the stock-taking test has passed, so a refused audit leaves no statements
    // behind in qryShare, and before the base step, which carries out the audit.
    qryShare << AuditStatements();
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmMaterialBill::bbReCheckupClick()
{
    if (!stockTakingAllows(false, AdoMaster.asString(DepotField)))
        return;
    framework::TfrmBase2::bbReCheckupClick();
}

void TfrmMaterialBill::bbRefreshClick()
{
    // The material fields of the bill's lines are refreshed in ItemTable by ListNO before the base
    // refresh, so that what the base reads back already has them.
    const QString listNO = currentListNO();
    if (!listNO.isEmpty() && !ItemTable.isEmpty())
        core::RefreshGoodsFields(dm(), listNO, ItemTable);
    framework::TfrmBase2::bbRefreshClick();
}

QString TfrmMaterialBill::pickedMaterialRefusal()
{
    return framework::SourceModelRefusal(dm(), pickedMaterials(), AdoItem);
}

// The earlier state is put back rather than false, so a quiet step inside another does not switch
// the handler on again for the rest of the outer one. The guard restores it when the step throws
// too; otherwise typing would no longer look up materials.
void TfrmMaterialBill::quietly(const std::function<void()>& step)
{
    const bool was = m_quiet;
    m_quiet = true;
    framework::ScopeExit back([this, was] { m_quiet = was; });
    step();
}

// Opens the picker only when saving is enabled, the grid and the code cell can be written, and the
// line's material is not fixed by a source line. An empty line set skips that last test, as there
// is no line to ask about.
void TfrmMaterialBill::GoodsButtonClick()
{
    if (!toolState(QStringLiteral("bbSave")).enabled || lineGridReadOnly())
        return;
    if (AdoItem.hasField(QStringLiteral("GoodsNO_BM")) && AdoItem.field(QStringLiteral("GoodsNO_BM")).readOnly)
        return;
    if (AdoItem.active() && !AdoItem.isEmpty() && framework::TellSourceMaterialKept(dm(), pickedMaterials(), AdoItem))
        return;
    lookupMaterial(QStringLiteral("GoodsNO_BM"), true);
}

// With showAll the picker opens whatever the cell holds; otherwise exactly one of number, code and
// name is filled from the changed cell and the other two stay empty for PickGoods. There are four
// outcomes: an emptied cell clears the material, the same material keeps quantity and price, an
// unknown one puts the old value back, and a new one is taken with its cost price.
void TfrmMaterialBill::lookupMaterial(const QString& field, bool showAll)
{
    int goodsNO = 0;
    QString code, name, unit;
    double costPrice = 0;
    const bool byNumber = field == QLatin1String("GoodsNO");
    if (!showAll) {
        if (byNumber)
            goodsNO = AdoItem.asInt(field);
        else if (field == QLatin1String("GoodsNO_BM"))
            code = AdoItem.asString(field).trimmed();
        else
            name = AdoItem.asString(field).trimmed();
        // Emptying any one of the three cells clears all of them, with the unit and price, so no
        // line is left with a name but no number.
        if (goodsNO == 0 && code.isEmpty() && name.isEmpty()) {
            quietly([&] { takeMaterial(false, 0, {}, {}, {}, 0); });
            return;
        }
    }
    // The material the line has, named again (its own text, spaces around it
    // dropped, or its number; or found through other text or the picker),
    // leaves the line as it is: the quantity and price it holds are the
    // clerk's, not proposed again.
    const int had = byNumber ? AdoItem.valueBeforeChange().toInt() : AdoItem.asInt(QStringLiteral("GoodsNO"));
    // When GoodsNO itself was changed the cell already holds the new number, so the old one comes
    // from valueBeforeChange; for a code or name, GoodsNO is still untouched. A line with 15 where
    // 15 is typed again stops here, while 18 goes on to the search.
    if (!showAll && byNumber && goodsNO == had)
        return;
    if (!showAll && !byNumber) {
        const QVariant before = framework::MaterialTextBefore(dm(), AdoItem, field);
        if (namesSameMaterial(before, AdoItem.value(field))) {
            quietly([&] { AdoItem.setValue(field, before, true); });
            return;
        }
    }
    // Tells a choice that was offered and closed from a search that found nothing: only the second
    // gets a message below.
    bool shown = false;
    const bool found = framework::PickGoods(dm(), goodsNO, code, name, unit, costPrice, showAll, &shown);
    if (showAll && !found)
        return;   // the user closed the picker: the line stays as it was
    // The button can be pressed while the lines are only being browsed, and the writes below need
    // an editing state.
    if (!isEditing(AdoItem))
        AdoItem.edit();
    if (!found) {
        // Text or a number that names no material, or a choice the clerk
        // closed, leaves the line with the material it had.
        const QVariant before = byNumber ? AdoItem.valueBeforeChange() : framework::MaterialTextBefore(dm(), AdoItem, field);
        quietly([&] { AdoItem.setValue(field, before, true); });
        if (!shown)
            dm().prompt().message(field == QLatin1String("GoodsName") ? framework::NoSuchGoodsName : NoSuchGoods, QStringLiteral("提示"),
                                  core::Icon::Information, core::Ok, core::Ok);
        return;
    }
    // The same material reached by another text, or chosen again in the picker: code, name and
    // unit are brought up to date, price and quantity are not touched. A line without a material
    // (had is 0) must not end here, since it still needs its number and price.
    if (had != 0 && goodsNO == had) {
        quietly([&] {
            AdoItem.setValue(QStringLiteral("GoodsNO_BM"), code);
            AdoItem.setValue(QStringLiteral("GoodsName"), name);
            AdoItem.setValue(QStringLiteral("Unit"), unit, true);
        });
        return;
    }
    quietly([&] { takeMaterial(found, goodsNO, code, name, unit, costPrice); });
}

// Callers wrap this in quietly, as the first three writes would each start a lookup. Without a
// material GoodsNO becomes 0 while the other cells become null. The quantity is left alone in both
// cases.
void TfrmMaterialBill::takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                                    double costPrice)
{
    AdoItem.setValue(QStringLiteral("GoodsNO"), found ? QVariant(goodsNO) : QVariant(0));
    AdoItem.setValue(QStringLiteral("GoodsNO_BM"), found ? QVariant(code) : QVariant());
    AdoItem.setValue(QStringLiteral("GoodsName"), found ? QVariant(name) : QVariant());
    AdoItem.setValue(QStringLiteral("Unit"), found ? QVariant(unit) : QVariant(), true);
    AdoItem.setValue(QStringLiteral("Price"), found ? QVariant(costPrice) : QVariant());
}

QList<QPair<QString, QString>> TfrmMaterialBill::CommonCaptions()
{
    return { { QStringLiteral("BillNO"), QStringLiteral("单据编号") },   { QStringLiteral("Create_Date"), QStringLiteral("制单日期") },
             { QStringLiteral("State"), QStringLiteral("审核") },        { QStringLiteral("Creator"), QStringLiteral("制单人") },
             { QStringLiteral("Checker"), QStringLiteral("审核人") },    { QStringLiteral("Check_Date"), QStringLiteral("审核日期") },
             { QStringLiteral("Memo"), QStringLiteral("备注说明") },     { QStringLiteral("PrintTimes"), QStringLiteral("打印次数") },
             { QStringLiteral("DepotNO"), QStringLiteral("仓库编号") } };
}

void TfrmMaterialBill::AdoMasterAfterOpen()
{
    // Captions a header has no field for are skipped, so one list can serve bills with different
    // columns.
    for (const auto& c : MasterCaptions)
        if (AdoMaster.hasField(c.first))
            AdoMaster.field(c.first).displayLabel = c.second;
    framework::TfrmBase2::AdoMasterAfterOpen();
}

// Applies the order given to showLineColumns, but only while the loaded layout still follows the
// dataset's own field order. Any difference, in order or in the set of columns, is taken as the
// user's arrangement and kept.
void TfrmMaterialBill::LoadGridLayout()
{
    framework::TfrmBase2::LoadGridLayout();
    if (m_lineOrder.isEmpty() || !AdoItem.active())
        return;
    const framework::GridLayout designed = framework::GridLayout::fromDataset(AdoItem);
    QStringList stored, fieldOrder;
    for (const auto& c : lineLayout.columns)
        stored << c.field;
    for (const auto& c : designed.columns)
        fieldOrder << c.field;
    if (stored != fieldOrder)
        return;   // the user's own order
    QList<framework::GridLayoutColumn> ordered;
    // Listed columns come first in their listed order and the rest follow in the order they had,
    // so none is lost: columns A, B, C, D with the order C, A become C, A, B, D. A listed field
    // that the layout lacks is passed over.
    for (const QString& f : m_lineOrder) {
        const int i = lineLayout.indexOf(f);
        if (i >= 0)
            ordered << lineLayout.columns.at(i);
    }
    for (const auto& c : lineLayout.columns)
        if (!m_lineOrder.contains(c.field))
            ordered << c;
    lineLayout.columns = ordered;
    Q_EMIT linesReloaded();
}

// Keeps the order for LoadGridLayout, so it has to run before the layout is loaded to have effect
// there. All fields are hidden first, save those with tag 8, and the listed ones are then shown;
// the other way round the listed ones would be hidden again.
void TfrmMaterialBill::showLineColumns(const QList<QPair<QString, QString>>& columns)
{
    m_lineOrder.clear();
    for (const auto& c : columns)
        m_lineOrder << c.first;
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        db::FieldDef& f = AdoItem.fieldAt(i);
        if (f.tag != 8)
            f.visible = false;
    }
    for (const auto& c : columns)
        if (AdoItem.hasField(c.first)) {
            db::FieldDef& f = AdoItem.field(c.first);
            f.displayLabel = c.second;
            f.visible = true;
        }
}

void TfrmMaterialBill::captionHiddenLineColumns(const QList<QPair<QString, QString>>& columns)
{
    for (const auto& c : columns)
        sales::Label(AdoItem, c.first, c.second, false);
}

// True when the field holds more than spaces. The header lists are read again before the hint is
// asked for, so that it reflects the entries as they are now; a hint, if there is one, goes on a
// line of its own under the message.
bool TfrmMaterialBill::requireHeader(const QString& field, const QString& caption)
{
    if (!AdoMaster.asString(field).trimmed().isEmpty())
        return true;
    // A drop-down with nothing to choose from says where its entries are made.
    ReadHeaderLists();
    const QString hint = emptyListHint(field);
    dm().prompt().message(QStringLiteral("\"%1\"不能为空，请输入后再保存！").arg(caption)
                              + (hint.isEmpty() ? QString() : QLatin1Char('\n') + hint),
                          QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
    return false;
}

bool TfrmMaterialBill::requireBillNO()
{
    if (!AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty())
        return true;
    dm().prompt().message(QStringLiteral("[单据编号]不能为空，请先输入！"), QStringLiteral("提示"), core::Icon::Information,
                          core::Ok, core::Ok);
    return false;
}

// Moves to the line before the message appears, so the clerk sees which one is meant. It returns
// false in every case, which lets a check end with "return refuseLine(...)".
bool TfrmMaterialBill::refuseLine(int row, const QString& message)
{
    AdoItem.setRecNo(row);
    Q_EMIT focusLines();
    dm().prompt().message(message, QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
    return false;
}

// A master dataset that is not open is taken as the sign of a lost connection; nothing is sent to
// the database to find out.
bool TfrmMaterialBill::connectionAlive()
{
    if (AdoMaster.active())
        return true;
    dm().prompt().message(LostConnection, QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
    return false;
}

// Only builds the text; the caller has to run it. A line with no FactPrice gets its Price in any
// case, while one that has a FactPrice is overwritten only if its bill is not marked IsCheck = 1.
// With Price 12 and FactPrice 10, a marked bill keeps 10, and one whose IsCheck is 0 or null gets
// 12. The single arg call fills both places of %1.
QString TfrmMaterialBill::SettlementPriceStatement(const QString& listNO)
{
    return QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = Price WHERE ListNO = %1"
                          " AND (FactPrice IS NULL"
                          " OR NOT EXISTS (SELECT 1 FROM GoodsIN_Master m WHERE m.ListNO = %1 AND m.IsCheck = 1))")
        .arg(db::quoted(listNO));
}

} // namespace materials
