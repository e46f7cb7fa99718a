// Two workstations on one database, each on its own connection, where a save
// writes rows it did not read from its window: the allocation rows a
// delivery note or production order rebuilds from its lines, and an order
// line lowered while another workstation takes from it. The later save is
// refused, keeps its edits, and afterwards every allocation row adds up to
// its line and no order line is below what uses it.

#include "fixtures/ProductionDb.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "sales/Delivery.h"
#include "sales/Order.h"

#include <functional>
#include <memory>

namespace {

const QString kChanged = QStringLiteral("该单据已被其他工作站修改，您的修改没有保存。请取消后刷新，再重新修改！");

// A bill that spreads its lines over order lines.
struct BillKind {
    const char* name;
    std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)> make;
    QString item, detail;
};

const QList<BillKind>& billKinds()
{
    static const QList<BillKind> kinds = {
        { "发货单", [](core::TDM& d) { auto f = std::make_unique<sales::TfrmSale>(d); f->open(); return f; },
          QStringLiteral("Sale_Item"), QStringLiteral("Sale_Detail") },
        { "生产指令单", [](core::TDM& d) { auto f = std::make_unique<production::TfrmMake>(d); f->open(); return f; },
          QStringLiteral("Make_Item"), QStringLiteral("Make_Detail") },
    };
    return kinds;
}

// The next picker shown ticks the rows of these order lines (line pickers)
// or products (summary pickers).
std::function<bool(core::DialogForm&)> ticking(const QList<int>& lines, const QStringList& products)
{
    return [lines, products](core::DialogForm& f) {
        auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
        p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            const bool line = p.AdoGetData.hasField(QStringLiteral("ProductID"))
                && lines.contains(p.AdoGetData.asInt(QStringLiteral("ProductID")));
            if (line || products.contains(p.AdoGetData.asString(QStringLiteral("ProductNO"))))
                p.DBGridEh1DblClick();
        }
        return true;
    };
}

class TwoWorkstations : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        dm().sys.isGetHZ = true;
        dm().sys.isMustCheck = false;
    }

    void clear()
    {
        for (const char* t : { "Order_Master", "Order_Item", "Sale_Master", "Sale_Item", "Sale_Detail", "Make_Master",
                               "Make_Item", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    // A new bill of kind on window f, its lines picked with `tool`, numbered
    // billNO; not saved.
    static void newBill(framework::TfrmBase2& f, const QString& billNO, const char* tool, testsupport::ScriptedPrompter& p,
                        const std::function<bool(core::DialogForm&)>& pick)
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        f.AdoMaster.setValue(QStringLiteral("BillNO"), billNO);
        p.expectDialog(QStringLiteral("GetBase1"), pick);
        ASSERT_TRUE(f.runTool(QLatin1String(tool)));
    }

    // Sets the quantity of the line of product (its only line of it).
    static void setLineQty(framework::TfrmBase2& f, const char* product, double qty)
    {
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ProductNO"), QLatin1String(product)));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), qty);
        f.AdoItem.post();
    }

    // Lines of item whose allocation rows in detail do not add up to them,
    // and allocation rows without a line.
    int unbalanced(const QString& item, const QString& detail)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 i WHERE ABS(i.Qty - COALESCE((SELECT SUM(d.Qty) FROM %2 d"
                                    " WHERE d.ListNO = i.ListNO AND d.DetailNO1 = i.DetailNO1), 0)) > 0.001")
                         .arg(item, detail))
            + count(QStringLiteral("SELECT COUNT(*) FROM %2 d WHERE NOT EXISTS (SELECT 1 FROM %1 i"
                                   " WHERE i.ListNO = d.ListNO AND i.DetailNO1 = d.DetailNO1)")
                        .arg(item, detail));
    }

    // Order lines below what a delivery or production order took of them.
    int overused()
    {
        int n = 0;
        for (const char* t : { "Sale_Detail", "Make_Detail" })
            n += count(QStringLiteral("SELECT COUNT(*) FROM Order_Item o WHERE o.Qty + 0.001 < (SELECT SUM(Qty) FROM %1 u"
                                      " WHERE u.ProductID = o.ProductID)")
                           .arg(QLatin1String(t)));
        return n;
    }
};

// Two summary lines, A100 100 and B200 40, of one saved bill. A changes
// A100 (or only the bill's 备注), B lowers B200 to 25 and saves first: A's
// save would rebuild B200's rows from A's copy of 40, and is refused.
TEST_F(TwoWorkstations, ASaveOverAnotherWorkstationsChangedSummaryLineIsRefused)
{
    enum class Change { Line, Memo };
    for (const BillKind& kind : billKinds()) {
        for (Change change : { Change::Line, Change::Memo }) {
            SCOPED_TRACE(std::string(kind.name) + (change == Change::Line ? " 行" : " 备注"));
            clear();
            insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 }, { "B200", 40, 6 } }, 1);
            const auto a = kind.make(dm());
            newBill(*a, QStringLiteral("F1"), "bbGetHZ", prompter, ticking({}, { QStringLiteral("A100"), QStringLiteral("B200") }));
            ASSERT_EQ(a->AdoItem.recordCount(), 2);
            ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
            ASSERT_FALSE(a->editing());
            const QString listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
            ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
            if (change == Change::Line)
                setLineQty(*a, "A100", 90);
            else
                a->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
            {
                testsupport::Workstation w(db, 1);
                testsupport::ScriptedPrompter other;
                w.dm.prompter = &other;
                const auto b = kind.make(w.dm);
                ASSERT_TRUE(b->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
                ASSERT_TRUE(b->runTool(QStringLiteral("bbEdit")));
                setLineQty(*b, "B200", 25);
                ASSERT_TRUE(b->runTool(QStringLiteral("bbSave")));
                ASSERT_FALSE(b->editing());
            }
            prompter.expectMessage(kChanged);
            a->runTool(QStringLiteral("bbSave"));
            EXPECT_TRUE(a->editing());
            if (change == Change::Line) {
                ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("A100")));
                EXPECT_EQ(a->AdoItem.asFloat(QStringLiteral("Qty")), 90);
            } else {
                EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("Memo")), QStringLiteral("改"));
            }
            EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ListNO = :l").arg(kind.item), { { QStringLiteral("l"), listNO } }),
                      125);
            EXPECT_EQ(unbalanced(kind.item, kind.detail), 0);
            // Refreshed, A's next edit saves.
            ASSERT_TRUE(a->runTool(QStringLiteral("bbCancel")));
            ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
            setLineQty(*a, "A100", 90);
            ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
            EXPECT_FALSE(a->editing());
            EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ListNO = :l").arg(kind.item), { { QStringLiteral("l"), listNO } }),
                      115);
            EXPECT_EQ(unbalanced(kind.item, kind.detail), 0);
        }
    }
}

// A changes only the 备注 of a saved bill while another workstation writes
// what it derives on the bill's lines: B audits and un-audits the delivery
// note (the audit fills 实价 and blanks empty texts), or 物料需求 marks the
// production order's lines as planned with their BOM. Nothing the shares
// are made from changed: A's save goes through and keeps B's marks.
TEST_F(TwoWorkstations, ARemarkSaveGoesThroughOverColumnsAnotherWorkstationDerived)
{
    const std::function<void(testsupport::Workstation&, testsupport::ScriptedPrompter&, const QString&)> derive[] = {
        [](testsupport::Workstation& w, testsupport::ScriptedPrompter& other, const QString& listNO) {
            const auto b = billKinds()[0].make(w.dm);
            ASSERT_TRUE(b->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
            other.expectMessage(QStringLiteral("真的要审核"), core::Ok);
            ASSERT_TRUE(b->runTool(QStringLiteral("bbCheckup")));
            w.clock.set(w.clock.now().addSecs(60));
            other.expectMessage(QStringLiteral("真的要反审"), core::Ok);
            ASSERT_TRUE(b->runTool(QStringLiteral("bbReCheckup")));
        },
        [](testsupport::Workstation& w, testsupport::ScriptedPrompter&, const QString& listNO) {
            // What the requirement's save writes on the production lines it plans.
            w.dm.conn().exec(QStringLiteral("UPDATE Make_Item SET isMR = 1, BOM_ListNO = 'BOM1' WHERE ListNO = :l"),
                             { { QStringLiteral("l"), listNO } });
        },
    };
    const QString derived[] = { QStringLiteral("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND FactPrice <> 0"),
                                QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ListNO = :l AND isMR = 1 AND BOM_ListNO = 'BOM1'") };
    for (int k = 0; k < billKinds().size(); ++k) {
        const BillKind& kind = billKinds()[k];
        SCOPED_TRACE(kind.name);
        clear();
        insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 }, { "B200", 40, 6 } }, 1);
        const auto a = kind.make(dm());
        newBill(*a, QStringLiteral("F1"), "bbGetHZ", prompter, ticking({}, { QStringLiteral("A100"), QStringLiteral("B200") }));
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        const QString listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
        a->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
        {
            testsupport::Workstation w(db, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            derive[k](w, other, listNO);
        }
        const db::Params l { { QStringLiteral("l"), listNO } };
        ASSERT_EQ(count(derived[k], l), 2);
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(a->editing());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = :l AND Memo = '改'")
                            .arg(kind.item == QLatin1String("Sale_Item") ? QStringLiteral("Sale_Master") : QStringLiteral("Make_Master")),
                        l),
                  1);
        EXPECT_EQ(count(derived[k], l), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ListNO = :l").arg(kind.item), l), 140);
        EXPECT_EQ(unbalanced(kind.item, kind.detail), 0);
        EXPECT_EQ(overused(), 0);
    }
}

// A lowers order line L1 from 100 to 20, or deletes it, while nothing uses
// it; B then delivers or produces 80 of it. A's save is refused with the
// line guard's words (with 必须审核 off a used line is not changed at all);
// the order stays as B found it.
TEST_F(TwoWorkstations, AnOrderLineIsNotLoweredBelowWhatAnotherWorkstationTookMeanwhile)
{
    struct Case {
        int kind;          // index in billKinds()
        bool deleteLine;
        QString refusal;
    } cases[] = {
        { 0, false, QStringLiteral("在销售发货中已经使用，不能再更改此条销售记录！\n要多订可以新增一行") },
        { 1, false, QStringLiteral("在生产指令中已经使用，不能再更改此条销售记录！\n要多订可以新增一行") },
        { 0, true, QStringLiteral("订单明细记录在销售发货中已经使用，不能进行删除！") },
        { 1, true, QStringLiteral("订单明细记录在生产指令中已经使用，不能进行删除！") },
    };
    for (const Case& c : cases) {
        const BillKind& kind = billKinds()[c.kind];
        SCOPED_TRACE(std::string(kind.name) + (c.deleteLine ? " 删除" : " 减少"));
        clear();
        const QList<int> lines = insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1,
                                             { { "A100", 100, 5 }, { "B200", 40, 6 } });
        sales::TfrmOrder a(dm());
        a.open();
        ASSERT_TRUE(a.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
        ASSERT_TRUE(a.runTool(QStringLiteral("bbEdit")));
        if (c.deleteLine) {
            ASSERT_TRUE(a.AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("A100")));
            a.AdoItem.remove();
        } else {
            setLineQty(a, "A100", 20);
        }
        {
            testsupport::Workstation w(db, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            const auto b = kind.make(w.dm);
            newBill(*b, QStringLiteral("F1"), "bbGetMX", other, ticking({ lines[0] }, {}));
            ASSERT_EQ(b->AdoItem.recordCount(), 1);
            setLineQty(*b, "A100", 80);
            ASSERT_TRUE(b->runTool(QStringLiteral("bbSave")));
            ASSERT_FALSE(b->editing());
        }
        prompter.expectMessage(c.refusal);
        a.runTool(QStringLiteral("bbSave"));
        EXPECT_TRUE(a.editing());
        EXPECT_EQ(a.AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("A100")), !c.deleteLine);
        if (!c.deleteLine) {
            EXPECT_EQ(a.AdoItem.asFloat(QStringLiteral("Qty")), 20);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT Qty FROM Order_Item WHERE ProductID = :p"), { { QStringLiteral("p"), lines[0] } }), 100);
        EXPECT_EQ(overused(), 0);
        EXPECT_EQ(unbalanced(kind.item, kind.detail), 0);
    }
}

} // namespace
