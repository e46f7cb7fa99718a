// Re-production driven as a user would: what the pickers offer (ordered less
// cancelled, re-produced and net production), lines picked one by one and as
// a group and saved into allocation rows, and the semi-finished stock.

#include "fixtures/ProductionDb.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeTrans.h"

#include <memory>

namespace {

using Sizes = QMap<QString, double>;
// Per order line: {SQty, Size38, Size39, Size40}.
using Offer = QMap<int, QList<double>>;

class ReproductionTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                   "VALUES (400, 809, 1, 1, '11111111111')"));
        conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 400, 1)"),
                    { { QStringLiteral("u"), dm().CurrentUserId } });
        conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName, isUseTop) "
                                   "VALUES (2, 'W2', '针车', '针车', 0)"));
        orders();
    }

public:
    Offer offered(bool groups)
    {
        std::unique_ptr<production::TfrmGetOrderToProduce> p;
        if (groups)
            p = std::make_unique<production::TfrmGetOrder15>(dm());
        else
            p = std::make_unique<production::TfrmGetOrder14>(dm());
        p->setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        p->find();
        Offer out;
        for (p->AdoGetData.first(); !p->AdoGetData.eof(); p->AdoGetData.next()) {
            const int key = groups ? p->AdoGetData.asInt(QStringLiteral("CustomerNO")) : p->AdoGetData.asInt(QStringLiteral("ProductID"));
            for (const char* f : { "SQty", "Size38", "Size39", "Size40" })
                out[key] << p->AdoGetData.asFloat(QLatin1String(f));
        }
        return out;
    }

    void openBill()
    {
        form = std::make_unique<production::TfrmMakeTransPlan>(dm());
        form->open();
    }

    // The next pick ticks the rows of these order lines (or, grouped, of these customers).
    void tick(const QList<int>& keys)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [keys](core::DialogForm& dlg) {
            auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.find();
            const QString key = p.rows() == production::TfrmGetOrderToProduce::Rows::Lines ? QStringLiteral("ProductID")
                                                                                             : QStringLiteral("CustomerNO");
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (keys.contains(p.AdoGetData.asInt(key)))
                    p.DBGridEh1DblClick();
            return true;
        });
    }

    QMap<int, QList<double>> detail()
    {
        QMap<int, QList<double>> out;
        db::Dataset ds(&conn());
        ds.setSql(QStringLiteral("SELECT * FROM MakeTransPlan_Detail"));
        ds.open();
        for (ds.first(); !ds.eof(); ds.next()) {
            QList<double>& v = out[ds.asInt(QStringLiteral("ProductID"))];
            if (v.isEmpty())
                v = { 0, 0, 0, 0 };
            int i = 0;
            for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
                v[i++] += ds.asFloat(QLatin1String(f));
        }
        return out;
    }

    bool save() { return form->runTool(QStringLiteral("bbSave")) && !form->editing(); }

    std::unique_ptr<production::TfrmMakeTransPlan> form;
};

TEST_F(ReproductionTest, OpenIsOrderedLessCancelledReproducedAndNetProduced)
{
    // L1 40 (38:10 39:20 40:10): produced 15 (38:5 39:10) of which 5 (38:5)
    // decreased again, 10 (39:10) re-produced.
    const int made = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                { { L1, 15, { { "Size38", 5 }, { "Size39", 10 } } } })
                         .first();
    insertDecrease(made, 5, { { "Size38", 5 } });
    insertUse(QStringLiteral("MakeTransPlan_Detail"), L1, 10, { { "Size39", 10 } });
    // L2 10 is covered by a purchase plan's totals line: not production for the pickers.
    insertMake(QStringLiteral("P1"), QStringLiteral("PW240305-01"), QStringLiteral("C"), { { L2, 10, { { "Size38", 5 }, { "Size39", 5 } } } });
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE a.ProductID IN (1)' WHERE ListNO = 'P1'"));

    EXPECT_EQ(offered(false), (Offer{ { L1, { 20, 10, 0, 10 } },
                                      { L2, { 10, 5, 5, 0 } },
                                      { L3, { 20, 10, 10, 0 } } }));   // L4 closed for production
    // Grouped per customer (one product each): customer 1 holds L1 and L2.
    EXPECT_EQ(offered(true), (Offer{ { 1, { 30, 15, 5, 10 } }, { 2, { 20, 10, 10, 0 } } }));
}

TEST_F(ReproductionTest, PickedLinesSaveTheirRowsAndTakeThemFromThePickers)
{
    openBill();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("MR240305-01"));
    EXPECT_TRUE(form->AdoMaster.asString(QStringLiteral("WShopNO")).isEmpty());
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    tick({ L1, L3 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(form->AdoItem.recordCount(), 2);

    // No workshop: the save asks for it and writes nothing.
    prompter.expectMessage(QStringLiteral("[生产车间]不能为空，请输入后再进行！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeTransPlan_Master")), 0);

    form->AdoMaster.setValue(QStringLiteral("WShopNO"), QStringLiteral("W2"));
    ASSERT_TRUE(save());
    const QMap<int, QList<double>> rows = { { L1, { 40, 10, 20, 10 } }, { L3, { 20, 10, 10, 0 } } };
    EXPECT_EQ(detail(), rows);
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("WShopName")), QStringLiteral("针车"));
    EXPECT_EQ(offered(false), (Offer{ { L2, { 10, 5, 5, 0 } } }));

    // Saving again, unchanged, gives the same rows: its own rows do not count against it.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), rows);
}

// Another workstation deletes the workshop while the order is being typed:
// the save refuses it by name and writes nothing, the lines kept.
TEST_F(ReproductionTest, AnOrderOfAWorkshopDeletedMeanwhileIsRefusedByName)
{
    openBill();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
    form->AdoMaster.setValue(QStringLiteral("WShopNO"), QStringLiteral("W2"));
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    tick({ L1 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    other->exec(QStringLiteral("DELETE FROM Workshop WHERE WShopNO = 'W2'"));
    prompter.expectMessage(QStringLiteral("生产车间“针车”已被删除，请重新选择生产车间！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeTransPlan_Master")), 0);
}

TEST_F(ReproductionTest, AGroupLineIsSpreadAtSaveCountingPurchasePlanTotals)
{
    // L2 is covered by a purchase plan's totals line: the picker still offers
    // it, the save counts it as production and spreads over L1 alone.
    insertMake(QStringLiteral("P1"), QStringLiteral("PW240305-01"), QStringLiteral("C"), { { L2, 10, { { "Size38", 5 }, { "Size39", 5 } } } });
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE a.ProductID IN (1)' WHERE ListNO = 'P1'"));
    openBill();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
    form->AdoMaster.setValue(QStringLiteral("WShopNO"), QStringLiteral("W2"));
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    dm().sys.isGetHZ = true;
    form->UpdateBillButtons(form->editing());
    tick({ 1 });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 50);
    // The order lines open when picked, with the purchase plan counted.
    EXPECT_EQ(form->AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1)").arg(L1));
    ASSERT_TRUE(save());
    // The group's sizes go with it, 尺码 shown or not.
    EXPECT_EQ(detail(), (QMap<int, QList<double>>{ { L1, { 50, 15, 25, 10 } } }));
}

TEST_F(ReproductionTest, SemiFinishedStockIsReceivedLessReproduced)
{
    conn().exec(QStringLiteral("UPDATE Order_Master SET State = 1"));
    insertUse(QStringLiteral("ProductWGIn_Detail"), L3, 10, { { "Size38", 10 } });
    insertUse(QStringLiteral("MakeTransPlan_Detail"), L3, 10, { { "Size38", 10 } });
    insertUse(QStringLiteral("MakeTransPlan_Detail"), L2, 5, { { "Size39", 5 } });
    production::TfrmMakeTransKC q(dm());
    q.open();
    EXPECT_TRUE(q.AdoItem.isEmpty());   // opens with columns only
    q.bbFindClick();
    ASSERT_EQ(q.AdoItem.recordCount(), 1);   // B200 received 10, re-produced 10: no stock
    EXPECT_EQ(q.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100"));
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("IQty")), 0);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("SQty")), -5);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Size39")), -5);
}

} // namespace
