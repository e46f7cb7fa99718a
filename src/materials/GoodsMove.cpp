/*
 * Configures a transfer bill on top of TfrmOutgoingBill and adds what a second depot calls for.
 * The constructor sets the tables, flags and guards and then builds the header, whose editors
 * write both depot codes into AdoMaster; the save guard, the audit, the un-audit and the list
 * filter read them back from there. Picked lines come in through two commands that share one gate,
 * mayPick. Deleting a line or a whole bill first asks whether its batches are still free, and a
 * refusal stops the delete before anything is removed.
 */
#include "materials/GoodsMove.h"

#include "materials/StockModel.h"
#include "materials/StockPickers.h"
#include "sales/SalesCommon.h"

namespace materials {

using framework::EditorKind;
using framework::HeaderEditor;

TfrmGoodsMove::TfrmGoodsMove(core::TDM& dm, QObject* parent)
    : TfrmOutgoingBill(dm, OutgoingKind::Transfer, QStringLiteral("物料调拨管理"), ModuleNo, parent)
{
    MasterTable = QStringLiteral("GoodsMove_Master");
    ItemTable = QStringLiteral("GoodsMove_Item");
    FindView = QStringLiteral("V_GoodsMove");
    BillPrefix = QStringLiteral("DB");
    BillSuffix = QStringLiteral("-00");
    LineSizes = true;
    TypedLinesTakeStock = true;
    PickedBatchTexts = { QStringLiteral("Memo1") };
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsMove_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsMove_Item"));
    AddMoneyField();
    AddDepotLookup(QStringLiteral("调出仓库"), QStringLiteral("FromDepotName"), QStringLiteral("FromDepotNO"));
    AddDepotLookup(QStringLiteral("调入仓库"), QStringLiteral("ToDepotName"), QStringLiteral("ToDepotNO"));
    // A line is the to-depot's batch: once charged it must stay.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        // The lambda outlives the constructor, so it reaches the module through this->dm() and not
        // through the constructor parameter of the same name. Throwing db::Abort is what keeps the
        // row.
        if (!CheckBatchesFree(this->dm(), BatchSource::GoodsMove, { ds.value(QStringLiteral("ID")).toLongLong() }))
            throw db::Abort();
    };
    // The save locks the from-depot too (its stock test), and the to-depot
    // its lines move to: all in one order.
    addUseGuard(BatchUseGuard(dm, BatchSource::GoodsMove, [this] {
        // Both codes are read when the guard asks for them, not when it is set up, so it follows
        // the bill that is current at that moment.
        return QStringList { AdoMaster.asString(QStringLiteral("FromDepotNO")), AdoMaster.asString(QStringLiteral("ToDepotNO")) };
    }));
    buildHeader();
}

void TfrmGoodsMove::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmGoodsMove::buildHeader()
{
    core::TDM& d = dm();
    LoadDepotsAndSizeTypes();
    // The to-depot may be one the user has no rights in, so its combo gets a list of its own
    // instead of Depots, which serves the from-depot.
    ToDepots = MaterialDepots(d, false);
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    // Emptied first, so that a second build would replace the editors and not double them.
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 1);
    SetCodeNames(editor("FromDepotNO", QStringLiteral("调出仓库："), EditorKind::ComboList, 0, 2), Depots);
    SetCodeNames(editor("ToDepotNO", QStringLiteral("调入仓库："), EditorKind::ComboList, 1, 0), ToDepots);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 1);
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 3), SizeTypes);
    }
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 3;
    MasterCaptions = CommonCaptions();
    MasterCaptions << qMakePair(QStringLiteral("FromDepotNO"), QStringLiteral("调出仓库编号"))
                   << qMakePair(QStringLiteral("ToDepotNO"), QStringLiteral("调入仓库编号"));
    listColumns = { QStringLiteral("State"),       QStringLiteral("BillNO"),      QStringLiteral("FromDepotNO"),
                    QStringLiteral("FromDepotName"), QStringLiteral("ToDepotNO"), QStringLiteral("ToDepotName"),
                    QStringLiteral("Creator"),     QStringLiteral("Create_Date"), QStringLiteral("Checker"),
                    QStringLiteral("Check_Date"),  QStringLiteral("Memo") };
}

// Returns text that starts with AND or ORDER BY, so the statement it is appended to must already
// have its WHERE clause when depot rights are on. EXISTS keeps a bill to one row even when the
// user has rights in both of its depots, where a join could list it twice.
QString TfrmGoodsMove::ListTail() const
{
    // With depot rights, the bills that leave or reach one of the user's depots.
    QString rights;
    if (dm().sys.isUseDepotPopedom) {
        const QString mine = QStringLiteral("EXISTS(SELECT 1 FROM Popedom WHERE Popedom.DepotNO = GoodsMove_Master.%1"
                                            " AND (IsHave = 1) AND (UserId = %2))");
        const QString user = db::quoted(dm().CurrentUserId);
        // The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the user id
        // is not taken for a placeholder. The brackets hold the OR together; without them AND
        // would bind tighter and the second half would escape the other conditions.
        rights = QStringLiteral(" AND (") + mine.arg(QStringLiteral("FromDepotNO"), user) + QStringLiteral(" OR ")
                 + mine.arg(QStringLiteral("ToDepotNO"), user) + QLatin1Char(')');
    }
    return rights + QStringLiteral(" ORDER BY State, BillNO DESC");
}

QList<framework::ToolItem> TfrmGoodsMove::toolItems() const
{
    QList<framework::ToolItem> items = TfrmOutgoingBill::toolItems();
    // A transfer's stock picks go with 增行, not with the edit state: an open
    // transfer takes stock in browse too, an audited one never (增行 is off).
    AddStockPickItems(items, [this](bool) { return framework::ToolState{ mayPick(), true, false }; },
                      batchPickWhile([this] { return mayPick(); }), false);
    return items;
}

// Borrows the state of bbAdd instead of repeating its rule, so the picks and the adding of lines
// cannot drift apart.
bool TfrmGoodsMove::mayPick() const
{
    return toolState(QStringLiteral("bbAdd")).enabled;
}

void TfrmGoodsMove::FormShow()
{
    TfrmOutgoingBill::FormShow();
    // Set after the base call, so that nothing the base writes to this slot can replace it.
    NoCopyFields[3] = QStringLiteral("StockQty");
}

void TfrmGoodsMove::AdoItemAfterOpen()
{
    ShowOutgoingLines({ { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                        { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                        { QStringLiteral("Unit"), QStringLiteral("单位") },
                        { QStringLiteral("Qty"), QStringLiteral("数量") },
                        { QStringLiteral("Price"), QStringLiteral("单价") },
                        { QStringLiteral("Money"), QStringLiteral("金额") },
                        { QStringLiteral("Memo1"), QStringLiteral("备注") } });
    TfrmOutgoingBill::AdoItemAfterOpen();
}

void TfrmGoodsMove::bbAddListClick()
{
    TfrmOutgoingBill::bbAddListClick();
    // If the base call leaves the bill out of edit, no new bill was begun, and the to-depot of the
    // bill on show must not be touched.
    if (!editing())
        return;
    quietly([this] { AdoMaster.setValue(QStringLiteral("ToDepotNO"), ToDepots.isEmpty() ? QString() : ToDepots.first().first); });
}

// Equal depots are not tested here: such a transfer can be saved as a draft, and bbCheckupClick is
// what turns it away.
bool TfrmGoodsMove::CheckBill()
{
    return requireBillNO() && CheckLines(true);
}

QString TfrmGoodsMove::StockRefusal() const
{
    return ShortStockMessage(QStringLiteral("调拨"));
}

void TfrmGoodsMove::bbCheckupClick()
{
    const QString from = AdoMaster.asString(QStringLiteral("FromDepotNO"));
    const QString to = AdoMaster.asString(QStringLiteral("ToDepotNO"));
    if (!stockTakingAllows(true, from) || !stockTakingAllows(true, to))
        return;
    // Without the test for a current bill, two codes read from no row could match as empty and
    // raise the message for nothing. On a real bill two empty codes count as the same depot and
    // are refused too.
    if (AdoMaster.active() && !AdoMaster.isEmpty() && from == to) {
        dm().prompt().message(QStringLiteral("调出、调入仓库不能为同一仓库，请修正！"), QStringLiteral("提示"), core::Icon::Information,
                              core::Ok, core::Ok);
        return;
    }
    // Names TfrmBase2 directly, so an audit override in a class between would not run for
    // transfers; the depot tests above have to be complete in themselves.
    framework::TfrmBase2::bbCheckupClick();
}

// Either depot alone can block the un-audit. The equal-depot test is not repeated, since the audit
// already refuses such a bill.
void TfrmGoodsMove::bbReCheckupClick()
{
    if (!stockTakingAllows(false, AdoMaster.asString(QStringLiteral("FromDepotNO")))
        || !stockTakingAllows(false, AdoMaster.asString(QStringLiteral("ToDepotNO"))))
        return;
    framework::TfrmBase2::bbReCheckupClick();
}

void TfrmGoodsMove::bbAlldelClick()
{
    // Charges on a vanished batch would count against nothing.
    if (AdoMaster.active() && !AdoMaster.isEmpty()
        && !CheckBillBatchesFree(dm(), BatchSource::GoodsMove, currentListNO()))
        return;
    TfrmOutgoingBill::bbAlldelClick();
}

// Tests mayPick again in the handler, so a call that does not come through the tool item keeps to
// the same rule. The first argument of PickStock chooses stock totals (false) or single batches
// (true).
void TfrmGoodsMove::bbGetHZExecute()
{
    if (mayPick())
        PickStock(false, true);
}

void TfrmGoodsMove::bbGetMXExecute()
{
    if (mayPick() && dm().sys.isGetGInID)
        PickStock(true, true);
}

} // namespace materials
