// Every way a line comes into 产量录入 and 产量录入(卡) is saved, and a
// picked line is refused once what it was picked from is gone: the save
// looks each line up where its pick form took it from (a production line,
// an order line or summary, a sample delivery line, the card's production
// line), and a typed line nowhere.

#include "OutputFixture.h"
#include "fixtures/Workstations.h"
#include "production/OutputCard.h"
#include "production/OutputPickers.h"

#include <functional>

namespace {

using production::TfrmOutputPicker;

class PickForms : public outputtest::OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        production = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 45 }, { L2, 10 } });
        conn().exec(QStringLiteral("UPDATE Make_Master SET MakeType = '大压机', State = 1"));
        conn().exec(QStringLiteral("UPDATE Make_Item SET MakeNO = 'LS001' WHERE ID = :i"), { { QStringLiteral("i"), production[0] } });
        conn().exec(QStringLiteral("UPDATE Make_Item SET MakeNO = 'LS002' WHERE ID = :i"), { { QStringLiteral("i"), production[1] } });
        conn().exec(QStringLiteral("INSERT INTO MPrice (Type, ProcessNO, ProcessName, Price) VALUES ('男鞋', '1', '裁断', 0.2)"));
        // An audited sample delivery of A100 12 = 4/4/4, its line numbered
        // apart from every order line.
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, SaleType, CustomerNO, Create_Date)"
                                   " VALUES ('S9', 'F240305-001', 1, '样品', 1, :d)"),
                    { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 0)) } });
        sampleLine = 9001;
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ID, ListNO, ProductNO, Type, Unit, Qty, Size38, Size39, Size40)"
                                   " VALUES (:i, 'S9', 'A100', '男鞋', '双', 12, 4, 4, 4)"),
                    { { QStringLiteral("i"), sampleLine } });
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ProductID = :i"), { { QStringLiteral("i"), sampleLine } }), 0);
    }

public:
    // Plays picker `action` of the output bill, ticking the rows `tick` accepts.
    void pick(const char* action, const std::function<bool(const db::Dataset&)>& tick,
              const std::function<void(TfrmOutputPicker&)>& filter = {})
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [tick, filter](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmOutputPicker&>(dlg);
            p.setFilterText(QLatin1String(TfrmOutputPicker::DateBox), QStringLiteral("0"));
            if (filter)
                filter(p);
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (tick(p.AdoGetData))
                    p.DBGridEh1DblClick();
            return true;
        });
        ASSERT_TRUE(form->runTool(QLatin1String(action)));
    }

    // The last line made 1 pair by 王一, so that its source keeps some open.
    void onePairByWangYi()
    {
        ASSERT_GT(form->AdoItem.recordCount(), 0);
        form->AdoItem.last();
        form->AdoItem.edit();
        setQtyWithoutSizes(1);
        form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
        form->AdoItem.post();
    }

    // Another workstation runs sql.
    void elsewhere(const QString& sql, const db::Params& params = {})
    {
        testsupport::Workstation other(db, 1);
        other.dm.conn().exec(sql, params);
    }

    QList<int> production;
    int sampleLine = 0;
};

struct PickForm {
    const char* name;
    bool card = false;
    bool orderMode = false;
    // Brings one line into the new bill (round 0, then round 1).
    std::function<void(PickForms&, int round)> take;
    // Removes the line's source on another workstation; none: a typed line.
    std::function<void(PickForms&)> removeSource;
    QString refusal;
};

// Each pick form saves; in a second bill the same form, its source removed
// on another workstation before 保存, is refused by name with nothing
// written and the line kept (a typed line has no source to lose).
TEST_F(PickForms, EveryPickFormOfTheOutputWindowsSavesAndIsRefusedOnlyWhenItsSourceIsGone)
{
    const auto ofProduct = [](const char* product) {
        return [product](TfrmOutputPicker& p) {
            p.setFilterText(QLatin1String(TfrmOutputPicker::ProductNOFilter), QLatin1String(product));
        };
    };
    const PickForm forms[] = {
        { "卡：流水号与工序", true, false,
          [](PickForms& t, int round) {
              t.form->AdoMaster.setValue(QStringLiteral("MakeNO"), round == 0 ? QStringLiteral("LS001") : QStringLiteral("LS002"));
              ASSERT_EQ(t.form->AdoMaster.asInt(QStringLiteral("MakeID")), t.production[round]);
              ASSERT_EQ(t.form->AdoItem.recordCount(), 1);
              t.form->AdoItem.edit();
              t.form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
              t.form->AdoItem.post();
          },
          [](PickForms& t) { t.elsewhere(QStringLiteral("DELETE FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), t.production[1] } }); },
          QStringLiteral("生产指令单的明细已被删除，请重新选取生产指令单明细！") },
        { "选取指令", false, false,
          [](PickForms& t, int) {
              t.pick("bbGet", [&t](const db::Dataset& r) { return r.asInt(QStringLiteral("MakeID")) == t.production[0]; },
                     [](TfrmOutputPicker& p) { p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), QStringLiteral("大压机")); });
              t.onePairByWangYi();
          },
          [](PickForms& t) { t.elsewhere(QStringLiteral("DELETE FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), t.production[0] } }); },
          QStringLiteral("生产指令单“S240305-01”的明细已被删除，请重新选取生产指令单明细！") },
        { "选取发货单（样品）", false, false,
          [](PickForms& t, int) {
              t.pick("bbGetSale", [&t](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == t.sampleLine; });
              t.onePairByWangYi();
          },
          [](PickForms& t) { t.elsewhere(QStringLiteral("DELETE FROM Sale_Item WHERE ID = :i"), { { QStringLiteral("i"), t.sampleLine } }); },
          QStringLiteral("发货单的明细已被删除，请重新选取发货单明细！") },
        { "选取订单明细", false, true,
          [](PickForms& t, int) {
              t.pick("bbGetMX", [&t](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == t.L1; });
              t.onePairByWangYi();
          },
          [](PickForms& t) { t.elsewhere(QStringLiteral("DELETE FROM Order_Item WHERE ProductID = :i"), { { QStringLiteral("i"), t.L1 } }); },
          QStringLiteral("订单的明细已被删除，请重新选取订单明细！") },
        { "选取订单汇总", false, true,
          [ofProduct](PickForms& t, int) {
              t.pick("bbGetHZ", [](const db::Dataset&) { return true; }, ofProduct("A100"));
              t.onePairByWangYi();
          },
          [](PickForms& t) { t.elsewhere(QStringLiteral("DELETE FROM Order_Item WHERE ListNO = 'O1'")); },
          QStringLiteral("订单的明细已被删除，请重新选取订单明细！") },
        { "手工录入", false, false,
          [](PickForms& t, int) {
              ASSERT_TRUE(t.form->runTool(QStringLiteral("bbAdd")));
              for (const auto& [field, value] : { std::pair{ "ProductNO", QVariant(QStringLiteral("A100")) },
                                                  std::pair{ "Type", QVariant(QStringLiteral("男鞋")) },
                                                  std::pair{ "Unit", QVariant(QStringLiteral("双")) },
                                                  std::pair{ "ProcessName", QVariant(QStringLiteral("压机")) },
                                                  std::pair{ "Qty", QVariant(3) },
                                                  std::pair{ "EmployeeName", QVariant(QStringLiteral("王一")) } })
                  t.form->AdoItem.setValue(QLatin1String(field), value);
              t.form->AdoItem.post();
          },
          {}, {} },
    };
    for (const PickForm& c : forms) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "Output_Master", "Output_Item", "Output_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        dm().sys.isUseOrderForOutput = c.orderMode;
        if (c.card)
            openForm<production::TfrmOutput_LaL>();
        else
            openForm<production::TfrmOutput>();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        c.take(*this, 0);
        EXPECT_TRUE(save());
        EXPECT_EQ(prompter.pending(), 0);
        const int stored = count(QStringLiteral("SELECT COUNT(*) FROM Output_Item"));
        EXPECT_EQ(stored, 1);
        if (!c.removeSource)
            continue;

        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        c.take(*this, 1);
        const int lines = form->AdoItem.recordCount();
        ASSERT_GT(lines, 0);
        c.removeSource(*this);
        prompter.expectMessage(c.refusal);
        EXPECT_FALSE(save());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_TRUE(form->editing());
        EXPECT_EQ(form->AdoItem.recordCount(), lines);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item")), stored);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Master")), 1);
        form.reset();
    }
}

} // namespace
