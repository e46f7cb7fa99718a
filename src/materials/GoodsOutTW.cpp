/*
 * Runs the bill that sends material to an outside processor and records which material is due
 * back. The constructor binds the tables, chains the line lookup, and refuses to delete or change
 * lines a receipt has used. Typed or picked values pass through the change handlers, which resolve
 * the processor and the result material and write number and text together. At save CheckBill
 * tests the header and then each line, while usedLineRefusal, handed to the base as a guard,
 * compares the lines with what receipts have taken. Two quantities run side by side: Qty goes out,
 * Qty1 with its sizes comes back.
 */
#include "materials/GoodsOutTW.h"

#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/NumberList.h"
#include "framework/FindProviders.h"
#include "framework/GetGoods.h"
#include "framework/QuietWalk.h"
#include "framework/ToolForm.h"
#include "materials/StockPickers.h"
#include "sales/SalesCommon.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kQty = QStringLiteral("Qty");
const QString kQty1 = QStringLiteral("Qty1");
// Shared by the check as a line is deleted and by the guard inside the transaction, so the clerk
// reads the same words at either point.
const QString kUsedByReceipt = QStringLiteral("该物料已托外入库，不能删除此条托外出库记录！");

} // namespace

TfrmGoodsOutTW::TfrmGoodsOutTW(core::TDM& dm, QObject* parent)
    : TfrmOutgoingBill(dm, OutgoingKind::OutsideIssue, QStringLiteral("托外出库管理"), ModuleNo, parent)
{
    MasterTable = QStringLiteral("GoodsOutTW_Master");
    ItemTable = QStringLiteral("GoodsOutTW_Item");
    FindView = QStringLiteral("V_GoodsOutTW");
    BillPrefix = QStringLiteral("T");
    LineSizes = true;
    nameRecords(AdoItem, QStringLiteral("GoodsNO1"), framework::NamedKind::Material, QStringLiteral("GoodsName1"));
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsOutTW_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsOutTW_Item"));
    AddMoneyField();
    AddDepotLookup(QStringLiteral("发料仓库"));
    // The handler already on the lines is kept and called for the fields not taken here. Assigning
    // without it would end the lookup of the issued material and whatever else the base hangs on a
    // line change.
    const auto lookup = AdoItem.onFieldChange;
    AdoItem.onFieldChange = [this, lookup](db::Dataset& ds, const QString& field) {
        // While lookups are off, even the three result-material fields go to the kept handler, so
        // values written by code are not looked up again as if typed.
        if (!lookupOff())
            for (const char* f : { "GoodsNO1", "GoodsNO_BM1", "GoodsName1" })
                if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
                    // The field goes to one handler only: the kept one is not asked about the
                    // result material.
                    lookupResultMaterial(QLatin1String(f));
                    return;
                }
        lookup(ds, field);
    };
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        // Only the name starts a search. The number has no editor in this header and is written by
        // takeProvider together with the name.
        if (!lookupOff() && field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0)
            findProvider();
    };
    // A line an outside receipt used up stays, with its material and at
    // least what was used of it: the receipt's used-up rows name the line.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        // A line not saved yet has no ID and reads as 0. No receipt can name it, so it goes
        // without a query.
        const qint64 id = ds.value(QStringLiteral("ID")).toLongLong();
        if (id != 0
            && this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsINTW_Detail WHERE outID = :id"), { { QStringLiteral("id"), id } })
                       .toInt()
                   > 0) {
            this->dm().prompt().message(kUsedByReceipt, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
            // The message has been shown by now; the exception leaves the handler before the row
            // is removed.
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction, under the lock
    // an outside receipt's save takes on the lines it uses.
    UseGuard used;
    // Changed lines are to be checked as well as deleted ones. The columns named next are the ones
    // usedLineRefusal compares, so a further comparison there needs its column here too.
    used.changes = true;
    used.columns = { kQty, QStringLiteral("GoodsNO"), QStringLiteral("GoodsNO1") };
    used.refusal = [this](const QList<qint64>& ids, bool deleted) { return usedLineRefusal(ids, deleted); };
    addUseGuard(used);
    buildHeader();
}

// Sums per issue line what receipts took, then decides. A deletion is refused on any use at all; a
// change only if it touches either material or takes Qty below the sum. The first offending line
// gives the message, and an empty string lets the save go on.
QString TfrmGoodsOutTW::usedLineRefusal(const QList<qint64>& ids, bool deleted)
{
    db::Connection& c = dm().conn();
    // The issuing depot first, as this bill's save and a receipt's save
    // take their locks: depots, then the issue lines.
    LockDepots(c, { depotNO() });
    // Locked before the sum is read. Read earlier, the sum could miss a receipt saved between the
    // reading and the lock.
    lockSourceLines(QStringLiteral("GoodsOutTW_Item"), ids);
    struct Use {
        double qty = 0;
        QString receipt;
    };
    QHash<qint64, Use> uses;
    // One row per used issue line. The outer join keeps a use whose receipt header is not found,
    // so it still counts in the sum.
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT x.outID, SUM(x.Qty) AS Qty, MIN(m.BillNO) AS BillNO, COUNT(DISTINCT x.ListNO) AS Bills"
                                                      " FROM GoodsINTW_Detail x LEFT OUTER JOIN GoodsIN_Master m ON m.ListNO = x.ListNO"
                                                      " WHERE x.outID IN (%1) GROUP BY x.outID")
                                           .arg(db::NumberList(ids)))) {
        // Only one bill number is shown, with 等 when several receipts share the line. If one took
        // 3 and another 4, the message names the lower number with 等 and the quantity 7. Two rows
        // of the same receipt count as one.
        const QString more = ColumnValue(r, QStringLiteral("Bills")).toInt() > 1 ? QStringLiteral("等") : QString();
        uses.insert(ColumnValue(r, QStringLiteral("outID")).toLongLong(),
                    Use { ColumnValue(r, kQty).toDouble(), QStringLiteral("“") + ColumnValue(r, QStringLiteral("BillNO")).toString() + QStringLiteral("”") + more });
    }
    // None of these lines has been used, so there is nothing to compare in the window.
    if (uses.isEmpty())
        return {};
    if (deleted)
        return kUsedByReceipt;
    // A changed line: its material as read, the others as the window holds them.
    const framework::QuietWalk walk(AdoItem);
    // Rows count from 1 for setRecNo but from 0 for valueAt, hence the row - 1.
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        const auto use = uses.constFind(AdoItem.valueAt(row - 1, QStringLiteral("ID")).toLongLong());
        if (use == uses.cend())
            continue;
        // value and oldValue read the current record, so the cursor must stand on the used line
        // before the comparisons below.
        AdoItem.setRecNo(row);
        const QString material = QStringLiteral("物料“%1(%2)”已被托外入库单%3耗用%4")
                                     .arg(AdoItem.oldValue(QStringLiteral("GoodsName")).toString(),
                                          AdoItem.oldValue(QStringLiteral("GoodsNO_BM")).toString(), use->receipt,
                                          QString::number(use->qty, 'g', 15));
        // Compared as numbers, so an empty material and 0 count as the same and do not pass for a
        // change.
        for (const char* f : { "GoodsNO", "GoodsNO1" })
            if (AdoItem.value(QLatin1String(f)).toInt() != AdoItem.oldValue(QLatin1String(f)).toInt())
                return material + QStringLiteral("，不可修改此条记录的物料或加工成物料！");
        const double qty = AdoItem.asFloat(kQty);
        // Both halves must hold. With 10 read and 6 used, 8 passes and 5 is refused; a quantity
        // that was not lowered is never refused here. The small margin absorbs rounding in the
        // sum: 0.1 + 0.2 used against a quantity of 0.3 passes.
        if (qty < AdoItem.oldValue(kQty).toDouble() && use->qty > qty + 1e-9 * std::max(1.0, std::abs(use->qty)))
            return material + QStringLiteral("，数量不能少于") + QString::number(use->qty, 'g', 15) + QStringLiteral("，不可修改此条记录！");
    }
    return {};
}

void TfrmGoodsOutTW::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmGoodsOutTW::buildHeader()
{
    core::TDM& d = dm();
    // Loaded first because the depot and size type editors below are filled from these lists.
    LoadDepotsAndSizeTypes();
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    MasterCaptions = CommonCaptions();
    MasterCaptions << qMakePair(QStringLiteral("ProviderName"), QStringLiteral("加工厂商名称"));
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 1);
    SetCodeNames(editor("DepotNO", QStringLiteral("发料仓库："), EditorKind::ComboList, 0, 2), Depots);
    auto& provider = editor("ProviderName", QStringLiteral("加工厂商："), EditorKind::Button, 1, 0);
    provider.onButton = [this] { ProviderButtonClick(); };
    provider.listHome = framework::ProvidersHome();
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 1);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 2;
    // With sizes switched off neither the size tick nor the size type is offered, and their two
    // places in the second row stay empty.
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 3), SizeTypes);
    }
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("ProviderName"), QStringLiteral("Depot"), QStringLiteral("Create_Date"),
                    QStringLiteral("State") };
}

QList<framework::ToolItem> TfrmGoodsOutTW::toolItems() const
{
    QList<framework::ToolItem> items = TfrmOutgoingBill::toolItems();
    AddStockPickItems(items, whileEditing(), batchPickWhile([this] { return editing(); }));
    return items;
}

void TfrmGoodsOutTW::FormActivate()
{
    // The base goes first, so that the field set below is the one that stands. It lives in the
    // data module, not in this window, and is therefore set again on each activation.
    TfrmOutgoingBill::FormActivate();
    // The sizes total into the quantity expected back.
    dm().form.QtyField = kQty1;
}

void TfrmGoodsOutTW::AdoItemAfterOpen()
{
    // The issued material with its quantity and price comes first, then the material expected back
    // with its own quantity. Price and money belong to the issued side.
    ShowOutgoingLines({ { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                        { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                        { QStringLiteral("Unit"), QStringLiteral("单位") },
                        { kQty, QStringLiteral("数量") },
                        { QStringLiteral("Price"), QStringLiteral("单价") },
                        { QStringLiteral("Money"), QStringLiteral("金额") },
                        { QStringLiteral("GoodsNO_BM1"), QStringLiteral("加工成物料编号") },
                        { QStringLiteral("GoodsName1"), QStringLiteral("加工成物料名称") },
                        { kQty1, QStringLiteral("加工成数量") },
                        { QStringLiteral("SaleOrder"), QStringLiteral("指令单号") },
                        { QStringLiteral("ProductNO"), QStringLiteral("产品货号") },
                        { QStringLiteral("Memo1"), QStringLiteral("备注") } });
    AdoItem.field(kQty1).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    core::Tint(AdoItem, kQty1, core::MoneyGreen, core::TintAt::Footer);
    lineFooters << ColumnFooter { kQty1, FooterKind::Sum, {} };
    TfrmOutgoingBill::AdoItemAfterOpen();
}

// Exactly one of number, code and name is read from the line, according to the field that changed.
// PickGoods searches by it and hands back the others through the same variables, so all three can
// be written at the end.
void TfrmGoodsOutTW::lookupResultMaterial(const QString& field)
{
    int goodsNO = 0;
    QString code, name, unit;
    double costPrice = 0;
    const bool byNumber = field == QLatin1String("GoodsNO1");
    if (byNumber)
        goodsNO = AdoItem.asInt(field);
    else if (field == QLatin1String("GoodsNO_BM1"))
        code = AdoItem.asString(field).trimmed();
    else
        name = AdoItem.asString(field).trimmed();
    // A cleared cell or number 0 is no failed search: it skips PickGoods and empties all three
    // fields below.
    const bool typed = goodsNO != 0 || !code.isEmpty() || !name.isEmpty();
    bool shown = false;
    const bool found = typed && framework::PickGoods(dm(), goodsNO, code, name, unit, costPrice, false, &shown);
    if (typed && !found) {
        // Text or a number that names no material leaves the line with the one it had.
        const QVariant before =
            byNumber ? AdoItem.valueBeforeChange() : framework::MaterialTextBefore(dm(), AdoItem, field, QStringLiteral("1"));
        // Only the field just typed is put back; the other two were never touched. The write is
        // quiet so that it does not start another lookup.
        quietly([&] { AdoItem.setValue(field, before, true); });
        // When PickGoods has already put something before the user, a second message is left out.
        if (!shown)
            dm().prompt().message(field == QLatin1String("GoodsName1") ? framework::NoSuchGoodsName : NoSuchGoods, QStringLiteral("提示"),
                                  core::Icon::Information, core::Ok, core::Ok);
        return;
    }
    quietly([&] {
        // Number, code and name change together, so the line cannot show one material and hold
        // another. Once cleared the number is 0, which CheckBill refuses at save.
        AdoItem.setValue(QStringLiteral("GoodsNO1"), found ? QVariant(goodsNO) : QVariant(0));
        AdoItem.setValue(QStringLiteral("GoodsNO_BM1"), found ? QVariant(code) : QVariant());
        AdoItem.setValue(QStringLiteral("GoodsName1"), found ? QVariant(name) : QVariant());
    });
}

// ---- processor ---------------------------------------------------------------------------

void TfrmGoodsOutTW::takeProvider(int number, const QString& name)
{
    // Both fields go in one quiet step. A plain write of the name would come back through the
    // change handler into findProvider.
    quietly([&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(QStringLiteral("ProviderNO"), number);
        AdoMaster.setValue(QStringLiteral("ProviderName"), name);
    });
}

void TfrmGoodsOutTW::findProvider()
{
    int number = 0;
    QString name;
    // On success number and name are both filled, and the name written to the bill is the one
    // returned here.
    if (!typedHeaderProvider(QStringLiteral("ProviderName"), number, name)) {
        // Text that names no processor, or a finder closed, leaves the bill
        // with the one it had.
        quietly([&] {
            AdoMaster.setValue(QStringLiteral("ProviderName"), headerValueBefore(QStringLiteral("ProviderName")));
        });
        return;
    }
    takeProvider(number, name);
}

void TfrmGoodsOutTW::ProviderButtonClick()
{
    framework::TfrmFindProviders finder(dm());
    finder.openOwnQuery();
    // Closing the finder, or accepting it with no rows, leaves the bill's processor as it was.
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty())
        takeProvider(finder.DataSource1->asInt(QStringLiteral("ProviderNO")),
                     finder.DataSource1->asString(QStringLiteral("ProviderName")));
}

// ---- save -------------------------------------------------------------------------------

bool TfrmGoodsOutTW::CheckBill()
{
    // The header is tested before the lines, and the first failure ends the check, so the clerk
    // gets one message at a time.
    if (!requireBillNO() || !requireHeader(QStringLiteral("ProviderName"), QStringLiteral("加工厂商")))
        return false;
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
            return refuseLine(row, QStringLiteral("[物料名称]不能为空，请先输入！"));
        // Both materials are required: without the result material, the line would not say what
        // the processor is to deliver.
        if (AdoItem.asInt(QStringLiteral("GoodsNO1")) == 0)
            return refuseLine(row, QStringLiteral("[加工成物料名称]不能为空，请先修改！"));
        if (AdoItem.asFloat(kQty) == 0)
            return refuseLine(row, QStringLiteral("[数量]不能为零，请先输入！"));
        // The sizes are held against Qty1, not Qty, because they describe the goods coming back.
        const QString sizes = lineSizeRefusal(AdoItem, QStringLiteral("加工成数量"), kQty1);
        if (!sizes.isEmpty())
            return refuseLine(row, sizes);
    }
    return true;
}

QString TfrmGoodsOutTW::StockRefusal() const
{
    return ShortStockMessage(QStringLiteral("出库"));
}

} // namespace materials
