// Production-stock adjustment driven as a user would: stock moved from one
// order line to another, written down, spread over the source's production
// lines oldest first, lines removed and re-picked, the delete guards, and
// what the stock query and the stock picker show.

#include "fixtures/ProductionDb.h"
#include "fixtures/SourceBooks.h"
#include "fixtures/Workstations.h"
#include "production/GetOrderToProduce.h"
#include "production/MakeAllot.h"

#include <memory>

namespace {

using Sizes = QMap<QString, double>;

class AdjustmentTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                   "VALUES (400, 803, 1, 1, '11111111111')"));
        conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 400, 1)"),
                    { { QStringLiteral("u"), dm().CurrentUserId } });
        orders();
    }

public:
    production::TfrmMakeAllot& openBill()
    {
        form = std::make_unique<production::TfrmMakeAllot>(dm());
        form->open();
        return *form;
    }

    void newBill()
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    }

    // Order lines picked as increase lines; answer: the reply to the question
    // about unsaved lines, when it is to come. It comes before the picker,
    // which 否 does not open.
    void pickOrders(const QList<int>& ids, int answer = 0)
    {
        if (answer != 0)
            prompter.expectMessage(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), answer);
        if (answer != core::No)
            expectOrderPick(ids);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbSelect")));
    }

    // Order lines ticked in the order picker.
    void expectOrderPick(const QList<int>& ids)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [ids](core::DialogForm& dlg) {
            auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (ids.contains(p.AdoGetData.asInt(QStringLiteral("ProductID"))))
                    p.DBGridEh1DblClick();
            return true;
        });
    }

    // Plays the stock picker: the sources ticked (order lines, or free production lines by id).
    static std::function<bool(core::DialogForm&)> stockPick(const QList<int>& keys, bool free = false)
    {
        return [keys, free](core::DialogForm& dlg) {
            auto& p = dynamic_cast<production::TfrmGetOrder5&>(dlg);
            p.setFilterText(QLatin1String(production::TfrmGetOrder5::DateBox), QStringLiteral("0"));
            p.setFilterText(QLatin1String(production::TfrmGetOrder5::KindBox), free ? QStringLiteral("备货库存") : QStringLiteral("订单库存"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (keys.contains(p.AdoGetData.asInt(QStringLiteral("ProductID"))))
                    p.DBGridEh1DblClick();
            return true;
        };
    }

    // Sources ticked in the stock picker (order lines, or free production lines by id).
    void expectStockPick(const QList<int>& keys, bool free = false) { prompter.expectDialog(QStringLiteral("GetBase1"), stockPick(keys, free)); }

    // A write-down of qty from order line `source`, saved in this window; its ListNO.
    QString savedWriteDown(int source, double qty)
    {
        newBill();
        expectStockPick({ source });
        EXPECT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
        setDecrease(1, qty);
        EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        return form->AdoMaster.asString(QStringLiteral("ListNO"));
    }

    void setDecrease(int row, double qty)
    {
        form->ADODetail.setRecNo(row);
        form->ADODetail.edit();
        form->ADODetail.setValue(QStringLiteral("Qty"), qty);
        form->ADODetail.post();
    }

    bool save() { return form->runTool(QStringLiteral("bbSave")) && !form->editing(); }

    // The current decrease line of bill takes qty, by these sizes alone
    // (none: by quantity).
    static void setDecreaseFigures(production::TfrmMakeAllot& bill, double qty, const Sizes& sizes)
    {
        db::Dataset& ds = bill.ADODetail;
        ds.edit();
        for (int s = 36; s <= 44; ++s)
            if (ds.hasField(QStringLiteral("Size%1").arg(s)))
                ds.setValue(QStringLiteral("Size%1").arg(s), QVariant());
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            ds.setValue(it.key(), it.value());
        ds.setValue(QStringLiteral("Qty"), qty);
        ds.post();
    }

    // B's move: an increase line for L2 whose source, L1's stock, is picked
    // on its "∷" cell; typed and not saved.
    void prepareMove()
    {
        openBill();
        newBill();
        pickOrders({ L2 });
        expectStockPick({ L1 });
        form->GetStockForLine(1);
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
    }

    // A write-down of `source` by qty (by these sizes alone; none: by
    // quantity) saved on a workstation of its own; its ListNO.
    QString writeDownElsewhere(int source, bool free, double qty, const Sizes& sizes = {})
    {
        testsupport::Workstation a(db, 1);
        production::TfrmMakeAllot bill(a.dm);
        bill.open();
        EXPECT_TRUE(bill.runTool(QStringLiteral("bbAddList")));
        bill.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        a.prompter.dialog = stockPick({ source }, free);
        EXPECT_TRUE(bill.runTool(QStringLiteral("bbGetMaked")));
        EXPECT_EQ(bill.ADODetail.recordCount(), 1);
        setDecreaseFigures(bill, qty, sizes);
        bill.runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(bill.editing()) << a.prompter.texts.join(QLatin1Char('|')).toStdString();
        return bill.AdoMaster.asString(QStringLiteral("ListNO"));
    }

    // Starts over from the order lines alone: no production or adjustment.
    void clearProduction()
    {
        for (const char* table : { "MakeAllot_Item", "MakeAllot_Detail", "Make_Master", "Make_Item", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // A production bill of one line made for no order line (备货库存): no
    // production row, nor its number; the line's id.
    int freeProduction(const QString& listNO, const QString& billNO, double qty, const Sizes& sizes)
    {
        const int id = insertMake(listNO, billNO, QStringLiteral("A"), { { 0, qty, sizes } }).first();
        conn().exec(QStringLiteral("UPDATE Make_Item SET ProductID = NULL, DetailNO1 = NULL WHERE ID = :i"), { { QStringLiteral("i"), id } });
        conn().exec(QStringLiteral("DELETE FROM Make_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
        return id;
    }

    // The net production of an order line: its production rows less the
    // decreases booked on the production lines they belong to.
    double produced(int productID)
    {
        const db::Params p = { { QStringLiteral("p"), productID } };
        return conn().scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM Make_Detail WHERE ProductID = :p"), p).toDouble()
            - conn().scalar(QStringLiteral("SELECT COALESCE(SUM(a.Qty), 0) FROM MakeAllot_Detail a WHERE a.MakeID IN"
                                           " (SELECT mi.ID FROM Make_Item mi JOIN Make_Detail md ON md.ListNO = mi.ListNO"
                                           " AND md.DetailNO1 = mi.DetailNO1 WHERE md.ProductID = :p)"),
                            p)
                  .toDouble();
    }

    // What every adjustment leaves: stored lines whose sizes add up, rows
    // that add up to their lines, and no row naming a line that is gone.
    void expectStoredRowsHold()
    {
        for (const char* table : { "Sale_Detail", "Make_Item", "Make_Detail", "MakeAllot_Item", "MakeAllot_Detail" })
            expectSizesAddUp(QLatin1String(table));
        expectSharesAddUp(QStringLiteral("Make_Item"), QStringLiteral("Make_Detail"));
        expectSharesAddUp(QStringLiteral("MakeAllot_Item"), QStringLiteral("MakeAllot_Detail"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail WHERE MakeID NOT IN (SELECT ID FROM Make_Item)")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ProductID NOT IN (SELECT ProductID FROM Order_Item)")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail d WHERE NOT EXISTS (SELECT 1 FROM Make_Item i"
                                       " WHERE i.ListNO = d.ListNO AND i.DetailNO1 = d.DetailNO1)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Detail WHERE ProductID NOT IN (SELECT ProductID FROM Order_Item)")), 0);
    }

    // Sizes an order line has open for production below 0 (ordered, less
    // cancelled, less net production), as "12 Size40: -2".
    QStringList sizesOpenBelowZero()
    {
        QStringList out;
        for (int s = 36; s <= 44; ++s) {
            const QString size = QStringLiteral("Size%1").arg(s);
            const QString sql =
                QStringLiteral("SELECT o.ProductID AS k, COALESCE(o.%1, 0)"
                               " - COALESCE((SELECT SUM(r.%1) FROM OrderRepeal r WHERE r.ProductID = o.ProductID), 0)"
                               " - COALESCE((SELECT SUM(md.%1) FROM Make_Detail md WHERE md.ProductID = o.ProductID), 0)"
                               " + COALESCE((SELECT SUM(y.%1) FROM (SELECT DISTINCT ListNO, DetailNO1, ProductID FROM Make_Detail) md"
                               " JOIN Make_Item mi ON mi.ListNO = md.ListNO AND mi.DetailNO1 = md.DetailNO1"
                               " JOIN MakeAllot_Detail y ON y.MakeID = mi.ID WHERE md.ProductID = o.ProductID), 0) AS q FROM Order_Item o")
                    .arg(size);
            for (const QVariantMap& r : conn().rows(sql))
                if (const double q = r.value(QStringLiteral("q")).toDouble(); q < -1e-9)
                    out << QStringLiteral("%1 %2: %3").arg(r.value(QStringLiteral("k")).toString(), size).arg(q);
        }
        return out;
    }

    // expectStoredRowsHold, and the source books: no stored row names a
    // line that is gone, every sized order line's open sizes add up to its
    // open quantity and none is below 0.
    void expectBooksHold()
    {
        expectStoredRowsHold();
        const auto none = [](const QStringList& found) { return found.join(QStringLiteral("; ")).toStdString(); };
        EXPECT_EQ(none(testsupport::RowsNamingMissingSources(conn())), "");
        EXPECT_EQ(none(testsupport::OpenSizesOffTheirQuantity(conn())), "");
        EXPECT_EQ(none(sizesOpenBelowZero()), "");
    }

    // The stock query: order line -> {MQty, ZQty, JQty, AQty, SQty}.
    QMap<int, QList<double>> stock()
    {
        production::TfrmMakeStock q(dm());
        framework::setFilterValue(q.filters, QLatin1String(production::TfrmMakeStock::DateBox), QStringLiteral("0"));
        q.open();
        QMap<int, QList<double>> out;
        for (q.AdoItem.first(); !q.AdoItem.eof(); q.AdoItem.next())
            for (const char* f : { "MQty", "ZQty", "JQty", "AQty", "SQty" })
                out[q.AdoItem.asInt(QStringLiteral("ProductID"))] << q.AdoItem.asFloat(QLatin1String(f));
        return out;
    }

    // Spread rows: production line -> quantity taken.
    QMap<int, double> spread()
    {
        QMap<int, double> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT MakeID, Qty FROM MakeAllot_Detail")))
            for (auto it = r.begin(); it != r.end(); ++it)
                if (it.key().compare(QLatin1String("MakeID"), Qt::CaseInsensitive) == 0)
                    out[it.value().toInt()] += r.value(r.contains(QStringLiteral("Qty")) ? QStringLiteral("Qty") : QStringLiteral("qty")).toDouble();
        return out;
    }

    // Qty and sizes 38/39/40 summed over the rows `from` selects (a table
    // and its condition).
    QList<double> figures(const QString& from)
    {
        const QVariantMap r = conn().rows(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) AS q, COALESCE(SUM(Size38), 0) AS s38,"
                                                         " COALESCE(SUM(Size39), 0) AS s39, COALESCE(SUM(Size40), 0) AS s40 FROM ")
                                          + from)
                                  .front();
        return { r.value(QStringLiteral("q")).toDouble(), r.value(QStringLiteral("s38")).toDouble(),
                 r.value(QStringLiteral("s39")).toDouble(), r.value(QStringLiteral("s40")).toDouble() };
    }

    std::unique_ptr<production::TfrmMakeAllot> form;
};

TEST_F(AdjustmentTest, StockMovesFromOneOrderLineToAnother)
{
    const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } }).first();
    insertUse(QStringLiteral("Sale_Detail"), L1, 10);
    EXPECT_EQ(stock(), (QMap<int, QList<double>>{ { L1, { 30, 0, 0, 10, 20 } } }));

    openBill();
    newBill();
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("240305-01"));
    pickOrders({ L2 });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("DetailNO")), 1);
    // The "∷" cell of the increase line picks its sources.
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    ASSERT_EQ(form->ADODetail.recordCount(), 1);
    EXPECT_EQ(form->ADODetail.asString(QStringLiteral("WhereSQL")), QStringLiteral("WHERE a.ProductID=%1").arg(L1));
    EXPECT_DOUBLE_EQ(form->ADODetail.asFloat(QStringLiteral("Qty")), 20);   // the source's whole stock
    setDecrease(1, 8);
    ASSERT_TRUE(save());

    // The increase line was rebuilt from its decrease and is a production line of L2.
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 8);
    EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("DetailNO1")), form->AdoItem.asInt(QStringLiteral("ID")));
    EXPECT_EQ(spread(), (QMap<int, double>{ { made, 8 } }));
    EXPECT_EQ(stock(), (QMap<int, QList<double>>{ { L1, { 22, 0, 8, 10, 12 } }, { L2, { 8, 8, 0, 0, 8 } } }));
}

TEST_F(AdjustmentTest, AWriteDownSpreadsOldestFirstAndTheRestOnTheLast)
{
    const int first = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 10 } }).first();
    const int last = insertMake(QStringLiteral("M2"), QStringLiteral("S240305-02"), QStringLiteral("A"), { { L1, 5 } }).first();
    openBill();
    newBill();
    // No increase line: the sources are picked for none.
    expectStockPick({ L1 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
    setDecrease(1, 20);
    // A source with nothing produced: saved, reduces nothing.
    form->ADODetail.append();
    form->ADODetail.setValue(QStringLiteral("WhereSQL"), QStringLiteral("WHERE a.ProductID=%1").arg(L3));
    form->ADODetail.setValue(QStringLiteral("ProductNO"), QStringLiteral("B200"));
    form->ADODetail.setValue(QStringLiteral("Qty"), 4);
    form->ADODetail.post();
    ASSERT_TRUE(save());

    EXPECT_EQ(spread(), (QMap<int, double>{ { first, 10 }, { last, 10 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ListNO NOT IN ('M1', 'M2')")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE DetailNO IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE DetailNO1 IS NULL AND ProductNO = 'B200'")), 1);
    // Net production below what L1 ordered: the stock query shows none left.
    EXPECT_TRUE(stock().isEmpty());
}

// A write-down holds decrease lines alone: 审核 audits it by them.
TEST_F(AdjustmentTest, AWriteDownIsAudited)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 10 } });
    openBill();
    const QString listNO = savedWriteDown(L1, 4);
    ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbCheckup")));
    EXPECT_EQ(prompter.pending(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE ListNO = :l AND State = 1"), { { QStringLiteral("l"), listNO } }), 1);
}

TEST_F(AdjustmentTest, ALineTheFilterRowHidesKeepsItsSpread)
{
    // m1 makes 20 of L1 (A100), m3 10 of L3 (B200).
    const QList<int> made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 20 }, { L3, 10 } });
    openBill();
    newBill();
    expectStockPick({ L1, L3 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
    auto setQty = [this](const QString& productNO, double qty) {
        ASSERT_TRUE(form->ADODetail.locate(QStringLiteral("ProductNO"), productNO));
        form->ADODetail.edit();
        form->ADODetail.setValue(QStringLiteral("Qty"), qty);
        form->ADODetail.post();
    };
    setQty(QStringLiteral("A100"), 4);
    setQty(QStringLiteral("B200"), 3);
    ASSERT_TRUE(save());
    ASSERT_EQ(spread(), (QMap<int, double>{ { made[0], 4 }, { made[1], 3 } }));

    // The sub-line grid narrowed to A100 by its filter row, L1 raised to 5.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    form->ADODetail.setGridFilter([](const db::Dataset& d, int) { return d.asString(QStringLiteral("ProductNO")).contains(QStringLiteral("A100")); });
    ASSERT_EQ(form->ADODetail.recordCount(), 1);
    setQty(QStringLiteral("A100"), 5);
    ASSERT_TRUE(save());
    EXPECT_EQ(spread(), (QMap<int, double>{ { made[0], 5 }, { made[1], 3 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE DetailNO1 IS NULL")), 0);
    // L3's production nets 10 - 3.
    EXPECT_DOUBLE_EQ(stock().value(L3).value(0), 7);
    // The grid is narrowed again.
    EXPECT_EQ(form->ADODetail.recordCount(), 1);
}

TEST_F(AdjustmentTest, RemovingAnIncreaseLineTakesItsDecreasesAlong)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } });
    openBill();
    newBill();
    pickOrders({ L2 });
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    setDecrease(1, 8);
    ASSERT_TRUE(save());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail")), 1);

    // The picked line goes, a typed one (no DetailNO) comes: the decrease goes with the first.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    form->AdoItem.first();
    form->AdoItem.remove();
    form->AdoItem.append();
    form->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    form->AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
    form->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
    form->AdoItem.setValue(QStringLiteral("Qty"), 3);
    form->AdoItem.post();
    ASSERT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail")), 0);
    EXPECT_EQ(stock(), (QMap<int, QList<double>>{ { L1, { 30, 0, 0, 0, 30 } } }));
}

TEST_F(AdjustmentTest, RemovingEveryIncreaseLineLeavesAWriteDown)
{
    const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } }).first();
    openBill();
    newBill();
    pickOrders({ L2 });
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    setDecrease(1, 8);
    ASSERT_TRUE(save());

    // The bill's only increase line goes: its decrease stays as a write-down.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    form->AdoItem.first();
    form->AdoItem.remove();
    ASSERT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ListNO <> 'M1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE DetailNO IS NULL AND Qty = 8")), 1);
    EXPECT_EQ(spread(), (QMap<int, double>{ { made, 8 } }));
    EXPECT_EQ(stock(), (QMap<int, QList<double>>{ { L1, { 22, 0, 8, 0, 22 } } }));
}

TEST_F(AdjustmentTest, SaveChecksStopWithNothingWritten)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } });
    openBill();
    newBill();
    prompter.expectMessage(QStringLiteral("单据没有任何数据需要保存！"));
    EXPECT_FALSE(save());
    // Two increase lines, only the first receives stock.
    pickOrders({ L2, L3 });
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    prompter.expectMessage(QStringLiteral("[数量]不能为零，请先输入！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(form->currentPage(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE BillType = 'B'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail")), 0);
}

// The question comes before the picker opens: 否 opens none and keeps the
// lines, 是 opens it and the pick replaces them - for the increase lines
// (选取订单) and for the decrease lines (选取库存).
TEST_F(AdjustmentTest, APickAsksBeforeDroppingUnsavedLines)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 20 }, { L3, 10 } });
    openBill();
    newBill();
    pickOrders({ L1 });
    // No keeps the lines there are.
    pickOrders({ L2 }, core::No);
    EXPECT_EQ(prompter.pending(), 0) << "否 opens no picker";
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("ProductID")), L1);
    // Yes keeps only the second pick.
    pickOrders({ L2, L3 }, core::Yes);
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    form->AdoItem.first();
    EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("ProductID")), L2);

    // The decrease lines of the first increase line: a source picked, not saved.
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    ASSERT_EQ(form->ADODetail.recordCount(), 1);
    const auto source = [](int line) { return QStringLiteral("WHERE a.ProductID=%1").arg(line); };
    for (const int answer : { int(core::No), int(core::Yes) }) {
        SCOPED_TRACE(answer == core::No ? "否" : "是");
        prompter.expectMessage(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), answer);
        if (answer == core::Yes)
            expectStockPick({ L3 });
        form->GetStockForLine(1);
        EXPECT_EQ(prompter.pending(), 0) << "the question comes first; 否 opens no picker";
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        EXPECT_EQ(form->ADODetail.asString(QStringLiteral("WhereSQL")), source(answer == core::No ? L1 : L3));
    }
}

TEST_F(AdjustmentTest, FreeStockOffersFreeProductionLinesOnly)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { 0, 6 }, { 0, 9 } });
    // The second line is a totals line made for order lines, not free stock.
    conn().exec(QStringLiteral("UPDATE Make_Item SET ProductID = NULL WHERE ListNO = 'M1'"));
    const int free = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Make_Item WHERE ListNO = 'M1'")).toInt();
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = :w WHERE ListNO = 'M1' AND ID <> :i"),
                { { QStringLiteral("w"), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2) }, { QStringLiteral("i"), free } });
    production::TfrmGetOrder5 p(dm());
    p.setFilterText(QLatin1String(production::TfrmGetOrder5::DateBox), QStringLiteral("0"));
    p.setFilterText(QLatin1String(production::TfrmGetOrder5::KindBox), QStringLiteral("备货库存"));
    p.find();
    ASSERT_EQ(p.AdoGetData.recordCount(), 1);
    EXPECT_EQ(p.AdoGetData.asInt(QStringLiteral("ProductID")), free);
    EXPECT_DOUBLE_EQ(p.AdoGetData.asFloat(QStringLiteral("SQty")), 6);

    openBill();
    newBill();
    expectStockPick({ free }, true);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
    setDecrease(1, 2);
    ASSERT_TRUE(save());
    EXPECT_EQ(spread(), (QMap<int, double>{ { free, 2 } }));
}

// B moves 8 pairs to L2 from a source - a free production bill M5 of 20, or
// the stock of L1 from its production bill M1 - and has not saved; A
// deletes that production bill. B's save is refused naming the source,
// writes nothing and keeps the lines: L2 gets no stock from nowhere.
TEST_F(AdjustmentTest, ADecreaseWhoseSourceWasDeletedMeanwhileIsRefusedByName)
{
    struct Case {
        const char* name;
        bool free;
        const char* listNO;
        const char* billNO;
    } cases[] = {
        { "备货库存", true, "M5", "S240305-05" },
        { "订单库存", false, "M1", "S240305-01" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int made = insertMake(QLatin1String(c.listNO), QLatin1String(c.billNO), QStringLiteral("A"), { { c.free ? 0 : L1, 20 } }).first();
        if (c.free)
            conn().exec(QStringLiteral("UPDATE Make_Item SET ProductID = NULL WHERE ID = :i"), { { QStringLiteral("i"), made } });
        conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1 WHERE ListNO = :l"), { { QStringLiteral("l"), QLatin1String(c.listNO) } });

        openBill();
        newBill();
        pickOrders({ L2 });
        expectStockPick({ c.free ? made : L1 }, c.free);
        form->GetStockForLine(1);
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        setDecrease(1, 8);
        {
            testsupport::Workstation a(db, 1);
            for (const char* t : { "Make_Detail", "Make_Item", "Make_Master" })
                a.dm.conn().exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l").arg(QLatin1String(t)),
                                 { { QStringLiteral("l"), QLatin1String(c.listNO) } });
        }
        prompter.expectMessage(QStringLiteral("投产库存“%1”的明细已被删除，请重新选取投产库存明细！")
                                   .arg(c.free ? QLatin1String(c.billNO) : QStringLiteral("D240305-001")));
        EXPECT_FALSE(save());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_TRUE(form->editing());
        EXPECT_EQ(form->AdoItem.recordCount(), 1);
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        EXPECT_DOUBLE_EQ(form->ADODetail.asFloat(QStringLiteral("Qty")), 8);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE BillType = 'B'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ProductID = :p"), { { QStringLiteral("p"), L2 } }), 0);
        form.reset();
    }
}

TEST_F(AdjustmentTest, AnIncreaseLineAnotherAdjustmentDecreasedStays)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } });
    openBill();
    newBill();
    pickOrders({ L2 });
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    setDecrease(1, 8);
    ASSERT_TRUE(save());
    const QString first = form->AdoMaster.asString(QStringLiteral("ListNO"));
    const int increase = form->AdoItem.asInt(QStringLiteral("ID"));
    // A second bill writes down 3 of what the first moved to L2.
    newBill();
    expectStockPick({ L2 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
    setDecrease(1, 3);
    ASSERT_TRUE(save());
    ASSERT_EQ(spread().value(increase), 3);

    ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), first));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    form->AdoItem.first();
    prompter.expectMessage(QStringLiteral("此条记录在投产库存调减中已使用，不能删除此条记录！"));
    form->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbCancel")));
    prompter.expectMessage(QStringLiteral("此条记录在投产库存调减中已使用，不能删除此条记录！"));
    form->runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), increase } }), 1);
}

TEST_F(AdjustmentTest, ARaisedDecreaseWhereSizesAreNotUsedTakesWhatItsSourceHasOpen)
{
    dm().sys.isNoUseSize = true;
    const Sizes sizes = { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } };
    // The decrease line (Qty, 38, 39, 40) as stored after each save; its
    // spread rows add up to it.
    const struct {
        double qty;
        QList<double> line;
    } steps[] = { { 30, { 30, 10, 20, 0 } }, { 35, { 35, 10, 20, 5 } }, { 40, { 40, 10, 20, 10 } }, { 30, { 30, 10, 20, 0 } } };
    for (const bool free : { false, true }) {
        SCOPED_TRACE(free ? "free stock" : "order stock");
        for (const char* table : { "MakeAllot_Item", "MakeAllot_Detail", "Make_Master", "Make_Item", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { free ? 0 : L1, 40, sizes } }).first();
        if (free)
            conn().exec(QStringLiteral("UPDATE Make_Item SET ProductID = NULL WHERE ID = :i"), { { QStringLiteral("i"), made } });
        openBill();
        newBill();
        expectStockPick({ free ? made : L1 }, free);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        bool first = true;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.qty);
            if (!first) {
                ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
            }
            first = false;
            setDecrease(1, step.qty);
            ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(figures(QStringLiteral("MakeAllot_Item")), step.line);
            EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(made)), step.line);
        }
    }
}

// Two clerks save write-downs of one order line at once, the spreads before
// the lock beginning on different production lines (a stored bill does not
// count its own decreases, so it begins where another bill already took):
// each save locks the source's production lines in one batch, in one order,
// and neither is refused as busy. On PostgreSQL a session holds the
// production lines until both saves wait, each past the first lock it takes.
TEST_F(AdjustmentTest, TwoWriteDownsOfOneSourceSavedAtOnceBothLand)
{
    const struct {
        const char* what;
        bool secondStored;   // else the second bill is new
    } cases[] = { { "a stored bill beside a new one", false }, { "two stored bills", true } };
    constexpr double kLine = 10;
    for (const auto& c : cases) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            for (const char* table : { "MakeAllot_Item", "MakeAllot_Detail", "Make_Master", "Make_Item", "Make_Detail" })
                conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            const QList<int> made = { insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, kLine } }).first(),
                                      insertMake(QStringLiteral("M2"), QStringLiteral("S240305-02"), QStringLiteral("A"), { { L1, kLine } }).first(),
                                      insertMake(QStringLiteral("M3"), QStringLiteral("S240305-03"), QStringLiteral("A"), { { L1, kLine } }).first() };
            // The first bill took M1's line whole; the second, when stored, M2's.
            openBill();
            QStringList bills{ savedWriteDown(L1, kLine) };
            if (c.secondStored)
                bills << savedWriteDown(L1, kLine);
            form.reset();
            const double wanted[2] = { 9, c.secondStored ? 9.0 : 5.0 };
            QStringList told[2];
            bool editing[2] = { true, true };
            QString listNO[2];
            const QStringList errors = testsupport::RunTogetherPastHold(
                db, { QStringLiteral("SELECT ID FROM Make_Item FOR UPDATE") }, 2,
                [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
                    production::TfrmMakeAllot bill(w.dm);
                    bill.open();
                    if (i < bills.size()) {
                        if (!bill.AdoMaster.locate(QStringLiteral("ListNO"), bills.at(i)) || !bill.runTool(QStringLiteral("bbEdit")))
                            throw std::runtime_error("the stored bill was not opened");
                    } else {
                        if (!bill.runTool(QStringLiteral("bbAddList")))
                            throw std::runtime_error("新建 did not run");
                        bill.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
                        w.prompter.dialog = stockPick({ L1 });
                        if (!bill.runTool(QStringLiteral("bbGetMaked")) || bill.ADODetail.recordCount() != 1)
                            throw std::runtime_error("the source was not picked");
                    }
                    bill.ADODetail.first();
                    bill.ADODetail.edit();
                    bill.ADODetail.setValue(QStringLiteral("Qty"), wanted[i]);
                    bill.ADODetail.post();
                    release();
                    bill.runTool(QStringLiteral("bbSave"));
                    told[i] = w.prompter.texts;
                    editing[i] = bill.editing();
                    listNO[i] = bill.AdoMaster.asString(QStringLiteral("ListNO"));
                });
            ASSERT_EQ(errors, QStringList({ QString(), QString() }));
            for (int i = 0; i < 2; ++i) {
                EXPECT_FALSE(editing[i]) << told[i].join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(told[i].isEmpty()) << told[i].join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(listNO[i])).first(), wanted[i]);
            }
            // Spread over the three lines, none beyond what it holds.
            for (int id : made)
                EXPECT_LE(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(id)).first(), kLine) << id;
        }
    }
}

// Workstation B prepares a move: an increase line for L2 whose decrease
// takes of L1's production line (3 open, one pair each of 38, 39 and 40).
// Workstation A then writes part or all of that stock down and saves, and B
// saves the window it prepared before. B's increase is what its decrease
// takes of what is open then: more is refused, naming the line, the size
// and both figures, with nothing written and B's lines kept; what is still
// there is moved.
TEST_F(AdjustmentTest, AMoveTakesOnlyWhatAnotherWorkstationsWriteDownLeftItsSource)
{
    const Sizes each = { { "Size38", 1 }, { "Size39", 1 }, { "Size40", 1 } };
    const Sizes twoSizes = { { "Size38", 1 }, { "Size39", 1 } };
    const QString why = QStringLiteral("：调增的数量只能来自调减实际减得的数量。请修改调减数量或重新选取投产库存明细！");
    const struct Case {
        const char* name;
        Sizes made;   // the production line's sizes
        double writtenDown;   // by A
        Sizes writtenSizes;
        double moved;   // B's decrease
        Sizes movedSizes;
        QString refusal;   // empty: B's save lands
    } cases[] = {
        { "A writes the 3 down, B moves 3", {}, 3, {}, 3, {}, QStringLiteral("投产库存“D240305-001 A100”只剩0双可调减，本单调减3双") + why },
        { "A writes 2 down, B moves 3", {}, 2, {}, 3, {}, QStringLiteral("投产库存“D240305-001 A100”只剩1双可调减，本单调减3双") + why },
        { "A writes 2 down, B moves the 1 left", {}, 2, {}, 1, {}, {} },
        { "A writes 38 and 39 down, B moves one of each size", each, 2, twoSizes, 3, each,
          QStringLiteral("投产库存“D240305-001 A100”的38码只剩0双可调减，本单调减1双") + why },
        { "A writes 38 and 39 down, B moves the 40 left", each, 2, twoSizes, 1, { { "Size40", 1 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearProduction();
        insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 3, c.made } });

        // B: the move, typed and not saved.
        prepareMove();
        setDecreaseFigures(*form, c.moved, c.movedSizes);

        // A: the write-down, saved on a workstation of its own.
        const QString writeDown = writeDownElsewhere(L1, false, c.writtenDown, c.writtenSizes);
        ASSERT_DOUBLE_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(writeDown)).first(), c.writtenDown);

        // B saves what it prepared.
        const bool lands = c.refusal.isEmpty();
        // A's bill took the number B was given.
        prompter.expectMessage(lands ? QStringLiteral("单据编号“240305-01”已被其他单据使用，本单已改用下一个编号“240305-02”保存。") : c.refusal);
        EXPECT_EQ(save(), lands) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        if (lands) {
            EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO <> '%1'").arg(writeDown)).first(), c.moved);
            EXPECT_EQ(figures(QStringLiteral("Make_Detail WHERE ProductID = %1").arg(L2)).first(), c.moved);
        } else {
            // Nothing of B stored; its lines as it typed them, the decrease current.
            EXPECT_TRUE(form->editing());
            EXPECT_EQ(form->currentPage(), 1);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE ListNO <> '%1' AND ListNO <> 'M1'").arg(writeDown)), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE ListNO <> '%1'").arg(writeDown)), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ProductID = %1").arg(L2)), 0);
            EXPECT_EQ(form->AdoItem.recordCount(), 1);
            ASSERT_EQ(form->ADODetail.recordCount(), 1);
            EXPECT_DOUBLE_EQ(form->ADODetail.asFloat(QStringLiteral("Qty")), c.moved);
        }
        // L1 gave up what was written down and what was moved; L2 got what was moved.
        const double moved = lands ? c.moved : 0;
        EXPECT_DOUBLE_EQ(produced(L1), 3 - c.writtenDown - moved);
        EXPECT_DOUBLE_EQ(produced(L2), moved);
        expectStoredRowsHold();
        form.reset();
    }
}

// A move stored before another adjustment took part of its source beyond
// what was open (J1, written straight into the table): saved again as it
// was, or taking less, it is weighed as before and saves; taking more, it
// is weighed against what its source has left.
TEST_F(AdjustmentTest, AStoredMoveIsWeighedOnlyWhereItTakesMore)
{
    const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 3 } }).first();
    openBill();
    newBill();
    pickOrders({ L2 });
    expectStockPick({ L1 });
    form->GetStockForLine(1);
    setDecrease(1, 3);
    ASSERT_TRUE(save());
    insertDecrease(made, 2);

    const struct {
        const char* name;
        double qty;   // the decrease line; 0: only the memo changed
        QString refusal;
    } steps[] = {
        { "the memo", 0, {} },
        { "raised to 4", 4,
          QStringLiteral("投产库存“D240305-001 A100”只剩1双可调减，本单调减4双：调增的数量只能来自调减实际减得的数量。"
                         "请修改调减数量或重新选取投产库存明细！") },
        { "lowered to 2", 2, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (!form->editing()) {
            ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        }
        if (step.qty == 0)
            form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改备注"));
        else
            setDecrease(1, step.qty);
        if (!step.refusal.isEmpty())
            prompter.expectMessage(step.refusal);
        EXPECT_EQ(save(), step.refusal.isEmpty()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        const double moved = step.refusal.isEmpty() ? (step.qty == 0 ? 3 : step.qty) : 3;
        EXPECT_DOUBLE_EQ(figures(QStringLiteral("Make_Detail WHERE ProductID = %1").arg(L2)).first(), moved);
        EXPECT_DOUBLE_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO <> 'J1'")).first(), moved);
        expectStoredRowsHold();
        if (!step.refusal.isEmpty()) {
            ASSERT_TRUE(form->runTool(QStringLiteral("bbCancel")));
        }
    }
}

// The same two saves at once, the write-down and the move of L1's whole
// production line: whichever comes second finds the other's take under the
// lock. Either the write-down takes the 3 and the move is refused, or the
// move takes them and the write-down reduces nothing; L2 never gets pairs
// that L1 did not give up.
TEST_F(AdjustmentTest, AWriteDownAndAMoveOfOneSourceSavedAtOnceNeverMakeStock)
{
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        clearProduction();
        insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 3 } });
        QStringList told[2];
        bool editing[2] = { true, true };
        QString listNO[2];
        const QStringList errors = testsupport::RunTogetherPastHold(
            db, { QStringLiteral("SELECT ID FROM Make_Item FOR UPDATE") }, 2,
            [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
                production::TfrmMakeAllot bill(w.dm);
                bill.open();
                if (!bill.runTool(QStringLiteral("bbAddList")))
                    throw std::runtime_error("新建 did not run");
                bill.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
                if (i == 1) {
                    // The move: an increase line for L2 first.
                    w.prompter.dialog = [this](core::DialogForm& dlg) {
                        auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
                        p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
                        p.find();
                        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                            if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == L2)
                                p.DBGridEh1DblClick();
                        return true;
                    };
                    if (!bill.runTool(QStringLiteral("bbSelect")) || bill.AdoItem.recordCount() != 1)
                        throw std::runtime_error("the order line was not picked");
                }
                w.prompter.dialog = stockPick({ L1 });
                if (!bill.runTool(QStringLiteral("bbGetMaked")) || bill.ADODetail.recordCount() != 1)
                    throw std::runtime_error("the source was not picked");
                setDecreaseFigures(bill, 3, {});
                release();
                bill.runTool(QStringLiteral("bbSave"));
                told[i] = w.prompter.texts;
                editing[i] = bill.editing();
                listNO[i] = bill.AdoMaster.asString(QStringLiteral("ListNO"));
            });
        ASSERT_EQ(errors, QStringList({ QString(), QString() }));
        EXPECT_FALSE(editing[0]) << told[0].join(QLatin1Char('|')).toStdString();
        const double writtenDown = figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(listNO[0])).first();
        const double moved = editing[1] ? 0 : figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(listNO[1])).first();
        if (editing[1]) {
            EXPECT_EQ(told[1], QStringList({ QStringLiteral("投产库存“D240305-001 A100”只剩0双可调减，本单调减3双：调增的数量只能来自"
                                                            "调减实际减得的数量。请修改调减数量或重新选取投产库存明细！") }));
            EXPECT_DOUBLE_EQ(writtenDown, 3);
        } else {
            EXPECT_TRUE(told[1].isEmpty()) << told[1].join(QLatin1Char('|')).toStdString();
            EXPECT_DOUBLE_EQ(moved, 3);
            EXPECT_DOUBLE_EQ(writtenDown, 0);
        }
        EXPECT_DOUBLE_EQ(figures(QStringLiteral("Make_Detail WHERE ProductID = %1").arg(L2)).first(), moved);
        EXPECT_DOUBLE_EQ(produced(L1), 3 - writtenDown - moved);
        EXPECT_DOUBLE_EQ(produced(L2), moved);
        expectStoredRowsHold();
    }
}

// B takes 2 pairs (38, 39) of a source - L1's production line M7 of 3 (one
// pair each of 38, 39 and 40), or M7 made as free production - either
// moving them to L2 or writing them down, and is saved. Another bill then
// writes the source down by 3 where 1 is open: its rest lands on M7, which
// has nothing open after it. B opened again, only 备注 changed and saved,
// still takes its 2 pairs (on M7, the source's last production line): L2
// never keeps pairs that L1 did not give up.
TEST_F(AdjustmentTest, AStoredLineSavedAgainAfterItsSourceWasWrittenDownBeyondWhatWasOpenKeepsItsTake)
{
    const Sizes each = { { "Size38", 1 }, { "Size39", 1 }, { "Size40", 1 } };
    for (const bool free : { false, true })
        for (const bool move : { true, false }) {
            SCOPED_TRACE(std::string(free ? "备货库存" : "订单库存") + (move ? ", a move" : ", a write-down"));
            clearProduction();
            const int m7 = free ? freeProduction(QStringLiteral("M7"), QStringLiteral("S240305-07"), 3, each)
                                : insertMake(QStringLiteral("M7"), QStringLiteral("S240305-07"), QStringLiteral("A"), { { L1, 3, each } }).first();
            const int source = free ? m7 : L1;
            openBill();
            newBill();
            if (move)
                pickOrders({ L2 });
            expectStockPick({ source }, free);
            ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
            ASSERT_EQ(form->ADODetail.recordCount(), 1);
            setDecreaseFigures(*form, 2, { { "Size38", 1 }, { "Size39", 1 } });
            ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            const QString stored = form->AdoMaster.asString(QStringLiteral("ListNO"));

            // The other bill: 3 where the 40 alone is open.
            newBill();
            expectStockPick({ source }, free);
            ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
            ASSERT_EQ(form->ADODetail.recordCount(), 1);
            setDecreaseFigures(*form, 3, each);
            ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(m7)), (QList<double>{ 5, 2, 2, 1 }));

            openBill();
            ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), stored));
            ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
            form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改备注"));
            EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1' AND MakeID = %2").arg(stored).arg(m7)),
                      (QList<double>{ 2, 1, 1, 0 }));
            EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(m7)), (QList<double>{ 5, 2, 2, 1 }));
            QMap<int, double> net;
            if (!free)
                net.insert(L1, 3 - 5);
            if (move)
                net.insert(L2, 2);
            EXPECT_EQ(testsupport::NetProduction(conn()), net);
            expectBooksHold();
            form.reset();
        }
}

// A quantity without sizes taken from production made by sizes (M1 of 40:
// 38:10 39:20 40:10, of L1 or free) would leave the open sizes of its
// source apart from its open quantity. Where sizes are used the save is
// refused asking for them: nothing stored, the line current, 尺码 ticked;
// the sizes typed then land. Where the site uses no sizes (the clerk cannot
// type them) they are what the source has open, smallest first.
TEST_F(AdjustmentTest, AQuantityWithoutSizesFromProductionBySizesTakesSizes)
{
    const Sizes made = { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } };
    const struct {
        const char* name;
        bool free;
        bool move;
        bool noSizes;   // isNoUseSize
    } cases[] = {
        { "a write-down of L1", false, false, false },
        { "a move from L1 to L2", false, true, false },
        { "a write-down of free production", true, false, false },
        { "a write-down of L1 where sizes are not used", false, false, true },
        { "a move from L1 to L2 where sizes are not used", false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearProduction();
        dm().sys.isNoUseSize = c.noSizes;
        const int m1 = c.free ? freeProduction(QStringLiteral("M1"), QStringLiteral("S240305-01"), 40, made)
                              : insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 40, made } }).first();
        openBill();
        newBill();
        if (c.move)
            pickOrders({ L2 });
        expectStockPick({ c.free ? m1 : L1 }, c.free);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        setDecreaseFigures(*form, 5, {});
        QList<double> taken = { 5, 5, 0, 0 };
        if (!c.noSizes) {
            prompter.expectMessage(QStringLiteral("投产库存“%1 A100”是按尺码投产的，请输入调减的各尺码数量！")
                                       .arg(c.free ? QStringLiteral("S240305-01") : QStringLiteral("D240305-001")));
            EXPECT_FALSE(save());
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_TRUE(form->editing());
            EXPECT_EQ(form->currentPage(), 1);
            EXPECT_TRUE(form->AdoMaster.asBool(QStringLiteral("IsUseSize")));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE BillType = 'B'")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail")), 0);
            // The clerk says which sizes the 5 pairs are.
            setDecreaseFigures(*form, 5, { { "Size38", 2 }, { "Size39", 3 } });
            taken = { 5, 2, 3, 0 };
        }
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(figures(QStringLiteral("MakeAllot_Item")), taken);
        EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(m1)), taken);
        QMap<int, double> net;
        if (!c.free)
            net.insert(L1, 35);
        if (c.move) {
            net.insert(L2, 5);
            EXPECT_EQ(figures(QStringLiteral("Make_Detail WHERE ProductID = %1").arg(L2)), taken);
        }
        EXPECT_EQ(testsupport::NetProduction(conn()), net);
        expectBooksHold();
        form.reset();
    }
}

// B writes its source down by 2 - L1's production line M7 of 3, or M7 made
// as free production, by sizes where the site uses none - and is saved.
// Another workstation then writes the source down by 3 where 1 is open:
// its rest lands on M7, which has nothing open after it. B opened again,
// its 调减 raised to 3 and saved, keeps the 2 it took and takes the raised
// pair too, resting on M7 as a write-down's rest does: raising a
// write-down never gives its source production back.
TEST_F(AdjustmentTest, ARaisedWriteDownWhoseSourceAnotherWroteDownToNothingKeepsItsTake)
{
    const Sizes each = { { "Size38", 1 }, { "Size39", 1 }, { "Size40", 1 } };
    const struct {
        const char* name;
        bool free;
        bool noSizes;   // isNoUseSize, M7 made by sizes
    } cases[] = {
        { "订单库存", false, false },
        { "备货库存", true, false },
        { "订单库存, sizes not used", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearProduction();
        dm().sys.isNoUseSize = c.noSizes;
        const Sizes made = c.noSizes ? each : Sizes();
        const int m7 = c.free ? freeProduction(QStringLiteral("M7"), QStringLiteral("S240305-07"), 3, made)
                              : insertMake(QStringLiteral("M7"), QStringLiteral("S240305-07"), QStringLiteral("A"), { { L1, 3, made } }).first();
        const int source = c.free ? m7 : L1;
        openBill();
        newBill();
        expectStockPick({ source }, c.free);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
        ASSERT_EQ(form->ADODetail.recordCount(), 1);
        setDecreaseFigures(*form, 2, {});
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        const QString stored = form->AdoMaster.asString(QStringLiteral("ListNO"));
        const QString ofB = QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(stored);
        ASSERT_DOUBLE_EQ(figures(ofB).first(), 2);
        form.reset();

        // The other workstation: 3 where 1 is open.
        writeDownElsewhere(source, c.free, 3);
        ASSERT_DOUBLE_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO <> '%1'").arg(stored)).first(), 3);
        if (!c.free) {
            ASSERT_EQ(testsupport::NetProduction(conn()), (QMap<int, double>{ { L1, 3 - 2 - 3 } }));
        }

        openBill();
        ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), stored));
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        setDecrease(1, 3);
        EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_DOUBLE_EQ(figures(ofB).first(), 3);
        EXPECT_DOUBLE_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(m7)).first(), 6);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Item WHERE DetailNO1 IS NULL")), 0);
        if (!c.free) {
            EXPECT_EQ(testsupport::NetProduction(conn()), (QMap<int, double>{ { L1, 3 - 3 - 3 } }));
        }
        // Production without sizes leaves a sized order line's open sizes
        // apart from its open quantity from the start.
        if (c.noSizes)
            expectBooksHold();
        else
            expectStoredRowsHold();
        form.reset();
    }
}

// Where the site uses no sizes, L1's production line M1 of 3 (one pair
// each of 38, 39 and 40) made by sizes: B picks it as the source of a move
// to L2, another workstation writes 2 down (the 38 and the 39), and B saves
// its move. More than the 1 left is refused in pairs, as the clerk sees
// the stock; 1 moves the 40, though the sizes B's pick fitted were others.
TEST_F(AdjustmentTest, WhereSizesAreNotUsedAMoveIsWeighedInPairs)
{
    const Sizes each = { { "Size38", 1 }, { "Size39", 1 }, { "Size40", 1 } };
    const QString why = QStringLiteral("：调增的数量只能来自调减实际减得的数量。请修改调减数量或重新选取投产库存明细！");
    const struct {
        double moved;   // 0: as picked (3)
        QString refusal;
        QList<double> taken;   // Qty, 38, 39, 40 of the move
    } cases[] = {
        { 0, QStringLiteral("投产库存“D240305-001 A100”只剩1双可调减，本单调减3双") + why, {} },
        { 2, QStringLiteral("投产库存“D240305-001 A100”只剩1双可调减，本单调减2双") + why, {} },
        { 1, {}, { 1, 0, 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        clearProduction();
        dm().sys.isNoUseSize = true;
        const int m1 = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 3, each } }).first();
        prepareMove();
        const QString writeDown = writeDownElsewhere(L1, false, 2);
        ASSERT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE ListNO = '%1'").arg(writeDown)), (QList<double>{ 2, 1, 1, 0 }));
        if (c.moved != 0)
            setDecrease(1, c.moved);
        const bool lands = c.refusal.isEmpty();
        prompter.expectMessage(lands ? QStringLiteral("单据编号“240305-01”已被其他单据使用，本单已改用下一个编号“240305-02”保存。") : c.refusal);
        EXPECT_EQ(save(), lands) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        const QString ofMove = QStringLiteral("MakeAllot_Detail WHERE ListNO <> '%1'").arg(writeDown);
        if (lands) {
            EXPECT_EQ(figures(ofMove), c.taken);
            EXPECT_EQ(figures(QStringLiteral("Make_Detail WHERE ProductID = %1").arg(L2)), c.taken);
        } else {
            EXPECT_TRUE(form->editing());
            EXPECT_EQ(form->currentPage(), 1);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + ofMove), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ProductID = %1").arg(L2)), 0);
        }
        EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(m1)), lands ? (QList<double>{ 3, 1, 1, 1 }) : (QList<double>{ 2, 1, 1, 0 }));
        expectStoredRowsHold();
        form.reset();
    }
}

TEST_F(AdjustmentTest, AStockPickTakesOnlySizesOpenAboveZeroAndNamesTheOthers)
{
    const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                { { L1, 40, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } })
                         .first();
    // Another adjustment took 20 pairs of 38 alone: 20 open = 38 -10, 39 20, 40 10.
    insertDecrease(made, 20, { { "Size38", 20 } });
    openBill();
    newBill();
    expectStockPick({ L1 });
    prompter.expectMessage(QStringLiteral("下列明细的尺码已超出订单数量，超出的尺码未带入，其余尺码按数量从小码取齐，请核对各尺码数量：\n"
                                          "D240305-001 A100：38码超出10双"));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMaked")));
    ASSERT_EQ(form->ADODetail.recordCount(), 1);
    QList<double> taken;
    for (const char* col : { "Qty", "Size38", "Size39", "Size40" })
        taken << form->ADODetail.asFloat(QLatin1String(col));
    EXPECT_EQ(taken, (QList<double>{ 20, 0, 20, 0 }));
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1 AND ListNO <> 'J1'").arg(made)), (QList<double>{ 20, 0, 20, 0 }));
    // What stays of the production line: 0 = 38 -10 (the named over-take), 39 0, 40 10.
    QList<double> left = figures(QStringLiteral("Make_Item WHERE ID = %1").arg(made));
    const QList<double> decreased = figures(QStringLiteral("MakeAllot_Detail WHERE MakeID = %1").arg(made));
    for (int i = 0; i < left.size(); ++i)
        left[i] -= decreased.at(i);
    EXPECT_EQ(left, (QList<double>{ 0, -10, 0, 10 }));
}

} // namespace
