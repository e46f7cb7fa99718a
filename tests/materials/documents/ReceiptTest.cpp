// Material receipts, workshop returns and outside machining as the warehouse
// keeper enters, saves, audits and deletes them.

#include "DocumentFixture.h"

#include "fixtures/Workstations.h"
#include "masterdata/Lists.h"
#include "materials/PurchasePicker.h"
#include "materials/StockModel.h"

using namespace doctest;
using materials::TfrmGoodsIN;

namespace {

// Drives the receipt, workshop return and machining windows the way a user does: open a new bill,
// add lines, save, audit, delete, then read back both the window and the tables. A message or
// dialog is announced to the prompter before the action that raises it, so these calls have to
// stay in that order. A refused save is recognised by the window still being in edit mode. This
// plain struct holds the helpers, so that a table of cases can build a new database for each case,
// while the fixture derived from it serves the single scenarios.
struct Receipts : Docs {
    // A receipt line taken from the purchase line sp, as the picker appends it.
    static void addPicked(TfrmGoodsIN& f, qint64 sp, double qty, double price)
    {
        // The material goes in before the link, because a line that already carries spID refuses
        // to have its material typed over.
        Docs::addLine(f, 1, qty, price);
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("spID"), sp);
        f.AdoItem.post();
    }
    // Presses save and reports whether the window left edit mode. A check that refuses the save
    // keeps the window editing, so false means refused; any message it shows must have been
    // announced beforehand.
    bool saved(TfrmGoodsIN& f)
    {
        f.bbSaveClick();
        return !f.editing();
    }
};

// Joins the helpers to the test framework's base, so each TEST_F gets its own data and can call
// them without a prefix.
struct ReceiptWindows : ::testing::Test, Receipts {};

} // namespace

TEST(ReceiptControl, PurchaseControlAsTheCasesSay)
{
    struct Case {
        const char* name;
        bool controlPrice, controlQty;
        QList<QPair<double, double>> lines;   // qty, price
        double returned;                       // returned to the supplier against the line
        const char* refusal;                   // empty: saves
    };
    // Every case starts from a purchase line of 10 at price 5. A return of 2 reopens that much, so
    // 12 may be received. In the last case 6 + 5 = 11 is over the order; the message speaks of 4
    // because the first line has already used 6 of the 10 when the second is measured.
    const QList<Case> cases {
        { "the whole open quantity saves", true, true, { { 10, 5 } }, 0, "" },
        { "one more is refused", true, true, { { 11, 5 } }, 0, "采购订单只剩10M未入库，不允许超出订购数量进行入库！" },
        { "without ControlQty one more saves", true, false, { { 11, 5 } }, 0, "" },
        { "an equal price passes", true, true, { { 1, 5 } }, 0, "" },
        { "a higher price is refused", true, true, { { 1, 5.5 } }, 0, "订购单价为5元，不允许超过订购价格进行入库！" },
        { "without ControlPrice a higher price saves", false, true, { { 1, 5.5 } }, 0, "" },
        { "a supplier return raises the open quantity", true, true, { { 12, 5 } }, 2, "" },
        { "two lines of one purchase line count together", true, true, { { 6, 5 }, { 5, 5 } }, 0,
          "采购订单只剩4M未入库，不允许超出订购数量进行入库！" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so receipts and returns of one case do not reduce or raise
        // what is open in the next.
        Receipts t;
        const qint64 sp = t.purchaseLine(10, 5, c.controlPrice, c.controlQty);
        if (c.returned != 0) {
            // A return to the supplier is a bill of type 3 whose line carries the purchase line's
            // spID; it is written directly because only its effect on the open quantity matters
            // here.
            t.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State) VALUES ('TH1', 'TH1', 3, 'A', 1)"));
            t.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, spID) VALUES ('TH1', 1, :q, :s)"),
                          { { QStringLiteral("q"), c.returned }, { QStringLiteral("s"), sp } });
        }
        // An issue line whose spID names a requirement line of the same number
        // is no return and must not count.
        t.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO) VALUES ('CK1', 'CK1', 4, 'A')"));
        // The quantity 50 is large on purpose: counted as a return it would leave 60 open, and the
        // case receiving 11 would no longer be refused.
        t.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, spID) VALUES ('CK1', 1, 50, :s)"),
                      { { QStringLiteral("s"), sp } });
        auto f = t.newBill<TfrmGoodsIN>();
        for (const auto& line : c.lines)
            Receipts::addPicked(*f, sp, line.first, line.second);
        if (*c.refusal)
            t.prompter().expectMessage(QString::fromUtf8(c.refusal));
        EXPECT_EQ(t.saved(*f), !*c.refusal);
        // A refused bill leaves no line at all, not even the first line of 6, which on its own
        // would fit.
        EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item")), *c.refusal ? 0 : c.lines.size());
    }
}

TEST_F(ReceiptWindows, AStoredLineSavedAgainIsMeasuredWithoutItsOwnRow)
{
    const qint64 sp = purchaseLine(10, 5, true, true);
    auto f = newBill<TfrmGoodsIN>();
    // The line takes all 10 that are open. When the bill is saved again, counting its own stored
    // row would leave 0 open and refuse an unchanged quantity.
    addPicked(*f, sp, 10, 5);
    ASSERT_TRUE(saved(*f));
    f->bbEditClick();
    f->AdoItem.first();
    f->AdoItem.edit();
    // Only the memo changes, so the second save has something to write while quantity and price
    // stay as they were.
    f->AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("再存"));
    f->AdoItem.post();
    EXPECT_TRUE(saved(*f));
    // Another bill finds nothing open.
    auto g = newBill<TfrmGoodsIN>();
    addPicked(*g, sp, 1, 5);
    // The expected text is just the beginning of the message; the case table above has the full
    // wording.
    prompter().expectMessage(QStringLiteral("采购订单只剩0M"));
    EXPECT_FALSE(saved(*g));
}

TEST_F(ReceiptWindows, OfTwoWorkstationsReceivingTheSameOpenQuantityOnePasses)
{
    const qint64 sp = purchaseLine(10, 5, true, true);
    // Both bills are entered while 10 are open; each save measures what is
    // open when it holds the purchase line.
    auto first = newBill<TfrmGoodsIN>();
    addPicked(*first, sp, 10, 5);
    auto second = newBill<TfrmGoodsIN>();
    // Both bills are opened before either is stored, so the second gets a number of its own and
    // the refusal can only concern the purchase line.
    second->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("RK-B"));
    addPicked(*second, sp, 10, 5);
    EXPECT_TRUE(saved(*first));
    prompter().expectMessage(QStringLiteral("采购订单只剩0M未入库"));
    EXPECT_FALSE(saved(*second));
    // The total stays at the 10 ordered. Had the second save relied on what was open when its line
    // was entered, it would be 20.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsIN_Item")), 10);
}

// B types a receipt into depot B; on another workstation A deletes depot B
// in the depot list (nothing stored names it yet, so the delete goes).
// B's save is refused naming the depot, writes nothing and keeps its edits;
// received into depot A it goes through. A line received against a purchase
// line whose order was deleted meanwhile is refused the same way.
TEST_F(ReceiptWindows, AReceiptIntoADepotOrPurchaseLineDeletedMeanwhileIsRefusedByName)
{
    const qint64 sp = purchaseLine(10, 5, false, false);
    auto f = newBill<TfrmGoodsIN>(QDate(2024, 3, 20), QStringLiteral("B"));
    // One typed line and one linked to the purchase line: the first can still be saved once the
    // depot is put right, the second cannot, since its source is gone.
    addLine(*f, 1, 5, 2);
    addPicked(*f, sp, 3, 5);
    {
        // The second workstation has its own data module on the same database and exists only
        // within this block, so its deletions are finished before the first one saves.
        testsupport::Workstation a(l.mdb, 1);
        masterdata::TfrmDepot depots(a.dm);
        // The rights are granted before the depot window is created and shown, as its delete and
        // save tools are used below.
        testsupport::grantModuleRights(conn(), a.dm.CurrentUserId, depots.Tag(), QStringLiteral("11111111111"));
        depots.FormCreate();
        depots.FormShow();
        depots.FormActivate();
        ASSERT_TRUE(depots.AdoItem.locate(QStringLiteral("DepotNO"), QStringLiteral("B")));
        depots.runTool(QStringLiteral("bbDel"));
        depots.runTool(QStringLiteral("bbSave"));
        // Removes the purchase line directly, standing for an order deleted while the receipt was
        // still being typed.
        a.dm.conn().exec(QStringLiteral("DELETE FROM StockPlanning_Item WHERE ID = :id"), { { QStringLiteral("id"), sp } });
    }
    // Makes sure the depot really went. Otherwise the refusal expected next would have no cause.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE DepotNO = 'B'")), 0);

    // Depot and purchase line are both missing now, and the depot is reported first; the purchase
    // line is named only at the next save, after the depot has been changed.
    prompter().expectMessage(QStringLiteral("仓库“B仓”已被删除，请重新选择仓库！"));
    EXPECT_FALSE(saved(*f));
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item")), 0);
    // The refusal leaves depot and lines as typed, so the user can correct the bill without
    // entering it again.
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("DepotNO")), QStringLiteral("B"));
    EXPECT_EQ(f->AdoItem.recordCount(), 2);

    f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    prompter().expectMessage(QStringLiteral("采购订单的明细已被删除，请重新选取采购订单明细！"));
    EXPECT_FALSE(saved(*f));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item")), 0);
    // The linked line was added last, so removing the last row leaves just the typed one and the
    // bill can be saved.
    f->AdoItem.last();
    f->AdoItem.remove();
    EXPECT_TRUE(saved(*f));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE DepotNO = 'A'")), 1);
    EXPECT_EQ(prompter().pending(), 0);
}

TEST_F(ReceiptWindows, HeaderAndLineChecksStopTheSave)
{
    auto f = newBill<TfrmGoodsIN>();
    f->AdoMaster.setValue(QStringLiteral("ProviderName"), QString());
    addLine(*f, 1, 3);
    prompter().expectMessage(QStringLiteral("\"供应商\"不能为空，请输入后再保存！"));
    EXPECT_FALSE(saved(*f));
    f->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
    // Typing the supplier's name also sets its number, which was not entered here.
    EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("ProviderNO")), 1);
    addLine(*f, 2, 0);
    prompter().expectMessage(QStringLiteral("[数量]不能为零，请先输入！"));
    EXPECT_FALSE(saved(*f));
    // After the refusal the cursor stands on the second line, the one with quantity 0, so the edit
    // that follows changes the right row.
    EXPECT_EQ(f->AdoItem.recNo(), 2);
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("Qty"), -1.0);   // a negative quantity passes
    f->AdoItem.post();
    EXPECT_TRUE(saved(*f));
    // The bill number starts with RK and the bill's date as yymmdd: 20 March 2024 gives 240320.
    EXPECT_TRUE(f->AdoMaster.asString(QStringLiteral("BillNO")).startsWith(QStringLiteral("RK240320-")));
}

// A number that names no material is refused in words and leaves the line
// with the material it had; an emptied number empties the line.
TEST_F(ReceiptWindows, ATypedMaterialTakesItsValuesAndAnUnknownNumberIsRefused)
{
    auto f = newBill<TfrmGoodsIN>();
    addLine(*f, 2, 4);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M002"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("Unit")), QStringLiteral("M"));
    // No price is passed to addLine here, so 3.0 comes from the material, like the code and the
    // unit.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Price")), 3.0);
    const QString name = f->AdoItem.asString(QStringLiteral("GoodsName"));
    f->AdoItem.edit();
    prompter().expectMessage(QStringLiteral("输入的物料编号不存在，请重新输入！"));
    f->AdoItem.setValue(QStringLiteral("GoodsNO"), 99);
    // The message has already been shown by the time setValue returns; the refusal does not wait
    // for the post or the save.
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("GoodsNO")), 2);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M002"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("GoodsName")), name);
    f->AdoItem.post();
    EXPECT_TRUE(saved(*f));
    // Checks the stored row too, so the unknown number 99 did not slip past the display into the
    // table.
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT GoodsNO FROM GoodsIN_Item")).toInt(), 2);
    f->bbEditClick();
    f->AdoItem.edit();
    // A null number is not an unknown one: it clears the line's material without a message.
    f->AdoItem.setValue(QStringLiteral("GoodsNO"), QVariant());
    EXPECT_TRUE(f->AdoItem.asString(QStringLiteral("GoodsName")).isEmpty());
}

TEST_F(ReceiptWindows, UnitDialogConvertsWhatIsTypedAsPieces)
{
    // One 件 is 12 units at 1.5 each. Typing 5 should therefore give 5 × 12 = 60 units and a piece
    // price of 12 × 1.5 = 18.
    conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = '件', Rate1 = 12, CostPrice = 1.5 WHERE GoodsNO = 1"));
    conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = NULL, Rate1 = 0 WHERE GoodsNO = 2"));
    auto f = newBill<TfrmGoodsIN>();
    addLine(*f, 1, 1);
    // The handler runs while the dialog would be open. Returning true stands for OK and lets the
    // figures reach the line; returning false stands for cancel.
    prompter().expectDialog(QStringLiteral("ChooseDlg2"), [](core::DialogForm& form) {
        auto& d = dynamic_cast<materials::TfrmChooseDlg2&>(form);
        EXPECT_DOUBLE_EQ(d.Piece, 5);
        EXPECT_EQ(d.PieceUnit, QStringLiteral("件"));
        EXPECT_DOUBLE_EQ(d.Rate, 12);
        EXPECT_DOUBLE_EQ(d.Qty, 60);
        EXPECT_DOUBLE_EQ(d.PiecePrice, 18);
        return true;
    });
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("PieceText"), QStringLiteral("5箱"));
    // Only the number is kept from the typed text; the unit becomes the material's auxiliary unit,
    // so 5箱 turns into 5件.
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("PieceText")), QStringLiteral("5件"));
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 60);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Price")), 1.5);
    // A quantity typed afterwards: the piece count no longer holds.
    f->AdoItem.setValue(QStringLiteral("Qty"), 61.0);
    EXPECT_TRUE(f->AdoItem.asString(QStringLiteral("PieceText")).isEmpty());
    f->AdoItem.post();

    // No auxiliary unit: the typed one; rate 0 counts as 1; 取消 keeps the text.
    addLine(*f, 2, 1);
    prompter().expectDialog(QStringLiteral("ChooseDlg2"), [](core::DialogForm& form) {
        auto& d = dynamic_cast<materials::TfrmChooseDlg2&>(form);
        EXPECT_EQ(d.PieceUnit, QStringLiteral("箱"));
        EXPECT_DOUBLE_EQ(d.Rate, 1);
        // With the rate taken as 1, 3 pieces are 3 units. A rate of 0 used as it is would make the
        // quantity 0.
        EXPECT_DOUBLE_EQ(d.Qty, 3);
        return false;
    });
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("PieceText"), QStringLiteral("3箱"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("PieceText")), QStringLiteral("3箱"));
    // Cancelling leaves the quantity at the 1 entered before, though the dialog had worked out 3.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 1);
}

// The dialog's figures reach the line as it holds them, whatever decimals
// its boxes show: with none, 5 boxes of 1.5 at 0.35 are 7.5 at 0.35.
TEST_F(ReceiptWindows, UnitDialogFiguresAreTakenWhateverTheDecimalsShown)
{
    // With no decimals shown, a figure read back from the boxes would lose its fraction: neither
    // 7.5 nor 0.35 would survive. This is how the test tells held values from displayed ones.
    l.dm().sys.QtyPoint_G = 0;
    l.dm().sys.PricePoint = 0;
    conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = '箱', Rate1 = 1.5, CostPrice = 0.35 WHERE GoodsNO = 1"));
    auto f = newBill<TfrmGoodsIN>();
    addLine(*f, 1, 1);
    prompter().expectDialog(QStringLiteral("ChooseDlg2"), [](core::DialogForm&) { return true; });
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("PieceText"), QStringLiteral("5箱"));
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 7.5);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Price")), 0.35);
}

TEST_F(ReceiptWindows, EachEditedBoxOfTheUnitDialogSetsTheOthers)
{
    conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = '件', Rate1 = 12, CostPrice = 1.5 WHERE GoodsNO = 1"));
    materials::TfrmChooseDlg2 d(l.dm(), 1, QStringLiteral("2"));
    // A changed quantity sets the piece count: 36 / 12 = 3. The reverse follows, where 4 pieces
    // give 4 × 12 = 48.
    d.setQty(36);
    EXPECT_DOUBLE_EQ(d.Piece, 3);
    d.setPiece(4);
    EXPECT_DOUBLE_EQ(d.Qty, 48);
    // A rate of 0 becomes 1. The 4 pieces and the piece price of 18 stay, so quantity becomes 4 ×
    // 1 = 4 and the unit price 18 / 1 = 18.
    d.setRate(0);
    EXPECT_DOUBLE_EQ(d.Rate, 1);
    EXPECT_DOUBLE_EQ(d.Qty, 4);
    EXPECT_DOUBLE_EQ(d.CostPrice, 18);   // the piece price over the new rate
    d.setRate(6);
    // At rate 6 a unit price of 2 gives a piece price of 2 × 6 = 12; the other way round, a piece
    // price of 30 gives 30 / 6 = 5.
    d.setCostPrice(2);
    EXPECT_DOUBLE_EQ(d.PiecePrice, 12);
    d.setPiecePrice(30);
    EXPECT_DOUBLE_EQ(d.CostPrice, 5);
    EXPECT_EQ(d.pieceText(), QStringLiteral("4件"));
    // A text with a unit but no number cannot be read as a piece count: the dialog marks itself
    // not valid and its quantity is 0.
    materials::TfrmChooseDlg2 word(l.dm(), 1, QStringLiteral("箱"));
    EXPECT_FALSE(word.valid);
    EXPECT_DOUBLE_EQ(word.Qty, 0);
}

TEST_F(ReceiptWindows, AuditSetsPricesOnlyFromTheBillsPricedLines)
{
    // Material 3 is on no line of the bill; its price of 7 shows whether the audit touches
    // materials beyond the bill.
    l.goods(3, QStringLiteral("M003"), QStringLiteral("胶水"), 7.0);
    auto f = newBill<TfrmGoodsIN>();
    addLine(*f, 1, 2, 4.0);
    addLine(*f, 1, 3, 4.5);    // the last priced line of a material wins
    addLine(*f, 2, 1, 0.0);    // price 0 leaves the cost price
    ASSERT_TRUE(saved(*f));
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f->bbCheckupClick();
    EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 1")), 4.5);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 2")), 3.0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 3")), 7.0);
    // After the audit all three lines have FactPrice equal to Price, including the line priced 0,
    // which left the material's cost price alone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE FactPrice = Price")), 3);

    // Un-audit keeps them; a bill settled meanwhile keeps its settlement prices.
    f->Timer1Timer();
    prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok);
    f->bbReCheckupClick();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 1")), 4.5);
    // 9 differs from every line price (4, 4.5 and 0), so an audit that copied Price again would
    // show. IsCheck, set next, marks the bill as settled.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = 9"));
    conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET IsCheck = 1"));
    f->Timer2Timer();
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f->bbCheckupClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE FactPrice = 9")), 3);
}

TEST_F(ReceiptWindows, AStockTakingLocksAuditUntilTheDateMovesPastIt)
{
    // The stock-taking is dated 10 March and the receipt 9 March, so the bill falls just before
    // it.
    l.stockTaking(QStringLiteral("PD1"), QStringLiteral("A"), QDate(2024, 3, 10), { { 1, 5, {}, 5, {}, 2, 10 } });
    auto f = newBill<TfrmGoodsIN>(QDate(2024, 3, 9));
    addLine(*f, 1, 2, 4.0);
    // Saving is still allowed for a date before the stock-taking; the lock takes effect at the
    // audit.
    ASSERT_TRUE(saved(*f));
    prompter().expectMessage(QStringLiteral("物料“牛皮(M001)”已盘点结存！\r\n盘点日期之前不允许再开单入账，以免导致库存不准确！"));
    f->bbCheckupClick();
    EXPECT_NE(f->AdoMaster.asInt(QStringLiteral("State")), 1);
    f->bbEditClick();
    // Moving the date one day past the stock-taking is the only change, and it is enough to let
    // the same bill through.
    f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 11)));
    ASSERT_TRUE(saved(*f));
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f->bbCheckupClick();
    EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
}

TEST_F(ReceiptWindows, ChargedBatchesCannotBeDeletedLineOrBill)
{
    // Dated the day before the issue below, so this batch is there to be drawn on. The bill is not
    // audited at any point here.
    auto f = newBill<TfrmGoodsIN>(QDate(2024, 3, 1));
    addLine(*f, 1, 5, 2.0);
    addLine(*f, 2, 5, 3.0);
    ASSERT_TRUE(saved(*f));
    // Takes 2 of the 5 received of material 1. Part of a batch being used is enough to block its
    // deletion; material 2 stays untouched.
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 2), { { 1, 2 } });
    f->bbEditClick();
    f->AdoItem.first();
    prompter().expectMessage(QStringLiteral("物料已被领料出库，不可删除此条记录！"));
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(f->AdoItem.recordCount(), 2);
    // The check looks at the line being deleted, not at the whole bill, so the second line goes
    // without a message.
    f->AdoItem.last();
    f->runTool(QStringLiteral("bbDel"));   // the other batch is free
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
    ASSERT_TRUE(saved(*f));
    prompter().expectMessage(QStringLiteral("物料已被领料出库，不可删除此条记录！"));
    // Deleting the whole bill is refused because its one remaining line is still charged, so the
    // header has to be there afterwards.
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master")), 1);
}

TEST_F(ReceiptWindows, WorkshopReturnNeedsADepartmentNotAReturner)
{
    auto f = newBill<materials::TfrmGoodsReOut>();
    // Only the department is cleared. Once it is filled in again the save succeeds, without a
    // returner having been entered.
    f->AdoMaster.setValue(QStringLiteral("DeptName"), QString());
    addLine(*f, 1, 2, 0.0);
    prompter().expectMessage(QStringLiteral("\"退料部门\"不能为空，请输入后再保存！"));
    f->bbSaveClick();
    EXPECT_TRUE(f->editing());
    f->AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
    f->bbSaveClick();
    EXPECT_FALSE(f->editing());
    // A workshop return is stored in the receipt tables as type 5 and has its own number prefix,
    // TL.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE BillType = 5 AND BillNO LIKE 'TL240320-%'")), 1);
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f->bbCheckupClick();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 1")), 2.0);   // price 0: unchanged
}

TEST_F(ReceiptWindows, MachiningTakesProcessingByNumberAndSumsBothAmounts)
{
    // The list of processing kinds the cell looks up: a typed number is matched with SystemNO and
    // replaced by the name.
    conn().exec(QStringLiteral("INSERT INTO T_System (SystemNO, SystemName, SystemType) VALUES (1, '冲孔', '加工方式'), (2, '压花', '加工方式')"));
    auto f = newBill<materials::TfrmGoodsMachining>();
    db::Dataset& i = f->AdoItem;
    addLine(*f, 1, 8);
    i.edit();
    i.setValue(QStringLiteral("Processing"), QStringLiteral("2"));
    EXPECT_EQ(i.asString(QStringLiteral("Processing")), QStringLiteral("压花"));
    // No kind has the number 9, so the text stays as typed and no message is expected.
    i.setValue(QStringLiteral("Processing"), QStringLiteral("9"));
    EXPECT_EQ(i.asString(QStringLiteral("Processing")), QStringLiteral("9"));
    i.setValue(QStringLiteral("Processing"), QStringLiteral("1"));
    // The quantity handed out, 10, is kept apart from the 8 brought back that addLine entered.
    // Cost uses the first, 10 × 2.0 = 20, and the machining charge the second, 8 × 0.5 = 4.
    i.setValue(QStringLiteral("Qty1"), 10.0);
    i.setValue(QStringLiteral("JGPrice"), 0.5);
    i.post();
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("CostMoney")), 20.0);   // 领取数量 × 成本价
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Money")), 4.0);        // 交回数量 × 加工价
    i.edit();
    // Only the quantity handed out becomes 0 while the returned one stays 8, so the refusal must
    // come from the check on Qty1.
    i.setValue(QStringLiteral("Qty1"), 0.0);
    i.post();
    prompter().expectMessage(QStringLiteral("[领取数量]不能为零，请先输入！"));
    f->bbSaveClick();
    i.edit();
    i.setValue(QStringLiteral("Qty1"), 10.0);
    i.post();
    f->bbSaveClick();
    EXPECT_FALSE(f->editing());
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f->bbCheckupClick();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT CostPrice FROM Goods WHERE GoodsNO = 1")), 2.0);   // never the machining price
    EXPECT_TRUE(f->AdoMaster.asString(QStringLiteral("BillNO")).startsWith(QStringLiteral("JG240320-")));
}

TEST_F(ReceiptWindows, PurchasePickerOffersOnlyOpenLinesOfAuditedOrders)
{
    // Five purchase lines, of which one may be offered: the others are taken up by the bill being
    // typed, closed, fully received, or on an order that is not audited. Their quantities differ,
    // so a wrong pick would also show in the amount.
    const qint64 open = purchaseLine(10, 5, false, false);
    const qint64 taken = purchaseLine(4, 5, false, false);
    const qint64 closed = purchaseLine(3, 5, false, false);
    const qint64 full = purchaseLine(2, 5, false, false);
    const qint64 unaudited = purchaseLine(6, 5, false, false, 1, 0, QStringLiteral("P2"));
    conn().exec(QStringLiteral("INSERT INTO SPClose (spID, GoodsNO, isClose) VALUES (:s, 1, 1)"), { { QStringLiteral("s"), closed } });
    l.receipt(QStringLiteral("R0"), 1, QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 2 } });
    // No WHERE is needed: R0's line is the only receipt line stored at this point. It receives the
    // whole 2 of that purchase line.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = :s"), { { QStringLiteral("s"), full } });
    Q_UNUSED(unaudited);
    auto f = newBill<TfrmGoodsIN>();
    // This line exists only in the unsaved bill, so the picker has to count what the window holds
    // as well as what is stored.
    addPicked(*f, taken, 4, 5);
    // The handler runs inside bbSelectExecute and works on the test's local variables by
    // reference. It searches, checks the offer, ticks the row and confirms, as a user would.
    prompter().expectDialog(QStringLiteral("GetData5"), [&](core::DialogForm& form) {
        auto& p = dynamic_cast<materials::TfrmGetData5&>(form);
        p.bbFindExecute();
        QList<qint64> ids;
        for (int r = 0; r < p.AdoGetData.recordCount(); ++r)
            ids << p.AdoGetData.valueAt(r, QStringLiteral("ID")).toLongLong();
        EXPECT_EQ(ids, QList<qint64> { open });
        p.AdoGetData.first();
        p.AdoGetData.edit();
        p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
        // The tick is posted before OK is pressed, so the row is no longer being edited when the
        // picker collects its choice.
        p.AdoGetData.post();
        p.bbOKExecute();
        return true;
    });
    f->bbSelectExecute();
    // The line already typed stays, and the picked one is appended after it with the link, the
    // full open quantity of 10 and the sale order.
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.last();
    EXPECT_EQ(f->AdoItem.value(QStringLiteral("spID")).toLongLong(), open);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("SaleOrder")), QStringLiteral("SO1"));
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("ProviderName")), QStringLiteral("供应商甲"));
}
