// Every way a line comes into 产量录入 and 产量录入(卡) is saved, and a
// picked line is refused once what it was picked from is gone: the save
// looks each line up where its pick form took it from (a production line,
// an order line or summary, a sample delivery line, the card's production
// line), and a typed line nowhere. The sample delivery, for its part, keeps
// what output took of its lines.

#include "OutputFixture.h"
#include "fixtures/Workstations.h"
#include "production/OutputCard.h"
#include "production/OutputPickers.h"
#include "sales/Delivery.h"
#include "sales/SaleCK.h"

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

// 选取指令 and 选取发货单（样品） read the bill's lines again: with a line
// typed and not saved they ask before the picker opens; 否 opens no picker
// and keeps the line, 是 opens it and the picked line takes its place.
TEST_F(PickForms, APickThatReadsTheLinesAgainAsksBeforeItsPickerOpens)
{
    struct Case {
        const char* name;
        const char* tool;
        std::function<bool(const db::Dataset&)> tick;
        std::function<void(TfrmOutputPicker&)> filter;
    };
    const Case cases[] = {
        { "选取指令", "bbGet", [this](const db::Dataset& r) { return r.asInt(QStringLiteral("MakeID")) == production[0]; },
          [](TfrmOutputPicker& p) { p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), QStringLiteral("大压机")); } },
        { "选取发货单（样品）", "bbGetSale", [this](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == sampleLine; }, {} },
    };
    dm().sys.isUseOrderForOutput = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openForm<production::TfrmOutput>();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAdd")));
        for (const auto& [field, value] : { std::pair{ "ProductNO", QVariant(QStringLiteral("A100")) },
                                            std::pair{ "Type", QVariant(QStringLiteral("男鞋")) },
                                            std::pair{ "Unit", QVariant(QStringLiteral("双")) },
                                            std::pair{ "ProcessName", QVariant(QStringLiteral("包装")) },
                                            std::pair{ "Qty", QVariant(3) } })
            form->AdoItem.setValue(QLatin1String(field), value);
        form->AdoItem.post();   // 包装: no pick of these brings that process
        for (const int answer : { int(core::No), int(core::Yes) }) {
            SCOPED_TRACE(answer == core::No ? "否" : "是");
            prompter.expectMessage(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), answer);
            if (answer == core::No)
                ASSERT_TRUE(form->runTool(QLatin1String(c.tool)));
            else
                pick(c.tool, c.tick, c.filter);
            EXPECT_EQ(prompter.pending(), 0) << "the question comes first; 否 opens no picker";
            const bool typedThere = form->AdoItem.locate(QStringLiteral("ProcessName"), QStringLiteral("包装"));
            if (answer == core::No) {
                EXPECT_EQ(form->AdoItem.recordCount(), 1);
                EXPECT_TRUE(typedThere) << "否 keeps the typed line";
            } else {
                EXPECT_GT(form->AdoItem.recordCount(), 0) << "the picked line is there";
                EXPECT_FALSE(typedThere) << "the pick replaces the typed line";
            }
        }
        form.reset();
    }
}

// A bill holding a line picked from a sample delivery is saved again once
// 产量录入 goes by order, with a line of order line L2 added: only L2 gets
// output, the sample line stays output of its delivery line - also where
// that line's id is an order line's own (L1).
TEST_F(PickForms, ASampleLineSavedAgainByOrderIsOutputOfNoOrderLine)
{
    for (const bool sharesAnOrderLinesId : { false, true }) {
        SCOPED_TRACE(sharesAnOrderLinesId ? "the delivery line's id is L1's" : "an id of its own");
        for (const char* t : { "Output_Master", "Output_Item", "Output_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        if (sharesAnOrderLinesId) {
            conn().exec(QStringLiteral("UPDATE Sale_Item SET ID = :n WHERE ID = :i"), { { QStringLiteral("n"), L1 }, { QStringLiteral("i"), sampleLine } });
            sampleLine = L1;
        }
        dm().sys.isUseOrderForOutput = false;
        openForm<production::TfrmOutput>();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        pick("bbGetSale", [this](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == sampleLine; });
        onePairByWangYi();
        ASSERT_TRUE(save());
        const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));

        dm().sys.isUseOrderForOutput = true;
        openForm<production::TfrmOutput>();
        ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        pick("bbGetMX", [this](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == L2; });
        onePairByWangYi();
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item WHERE ProductID = :i AND Make_ListNO = '样品'"),
                        { { QStringLiteral("i"), sampleLine } }),
                  1);
        QMap<int, double> output;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT ProductID AS p, SUM(Qty) AS q FROM Output_Detail GROUP BY ProductID")))
            output[r.value(QStringLiteral("p")).toInt()] = r.value(QStringLiteral("q")).toDouble();
        EXPECT_EQ(output, (QMap<int, double>{ { L2, 1 } }));
        form.reset();
    }
}

// Output takes 6 = 2/2/2 of the sample delivery's line A100 12 = 4/4/4. A
// picks it; B, on its own workstation, un-audits the delivery (nothing
// taken changes: allowed) and changes it; A saves the output; then B saves
// or deletes. What would leave the output short, or naming a line that is
// gone, is refused in B's transaction with the edits kept; a change that
// keeps what output took saves.
TEST_F(PickForms, ASampleDeliveryKeepsWhatOutputTookOfIt)
{
    const QString deleteRefusal = QStringLiteral("此记录在产量录入中已经使用，不能删除此条发货记录！");
    const QString lowerRefusal = QStringLiteral("此记录在产量录入中已经使用，不能再更改此条发货记录！");
    using Line = QList<double>;   // Qty, Size38, Size39, Size40
    struct Case {
        const char* name;
        bool wholeNote = false;   // 删除 the note; else the line below, 保存
        bool deleteLine = false;
        Line line;
        QString refusal;          // empty: the change is stored
    } cases[] = {
        { "删除单据", true, false, {}, deleteRefusal },
        { "删行", false, true, {}, deleteRefusal },
        { "改小到少于已取", false, false, { 3, 1, 1, 1 }, lowerRefusal },
        { "一个尺码少于已取", false, false, { 12, 1, 4, 7 }, lowerRefusal },
        { "改小但不少于已取", false, false, { 9, 3, 3, 3 }, {} },
    };
    const char* const fields[] = { "Qty", "Size38", "Size39", "Size40" };
    // Both windows that keep deliveries in Sale_Item.
    const std::pair<const char*, std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)>> windows[] = {
        { "销售发货单", [](core::TDM& d) { auto f = std::make_unique<sales::TfrmSale>(d); f->open(); return f; } },
        { "直接发货单", [](core::TDM& d) { auto f = std::make_unique<sales::TfrmSaleCK>(d); f->open(); return f; } },
    };
    for (const auto& [window, makeWindow] : windows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(window) + " " + c.name);
            for (const char* t : { "Output_Master", "Output_Item", "Output_Detail" })
                conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
            // The audited sample delivery as the fixture made it, with its
            // customer and place for B's save.
            for (const char* t : { "Sale_Master", "Sale_Item" })
                conn().exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = 'S9'").arg(QLatin1String(t)));
            conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, SaleType, CustomerNO, Customer, Place, Create_Date)"
                                       " VALUES ('S9', 'F240305-001', 1, '样品', 1, '华南鞋业', '华南鞋业', :d)"),
                        { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 0)) } });
            conn().exec(QStringLiteral("INSERT INTO Sale_Item (ID, ListNO, ProductNO, Type, Unit, Qty, Size38, Size39, Size40)"
                                       " VALUES (:i, 'S9', 'A100', '男鞋', '双', 12, 4, 4, 4)"),
                        { { QStringLiteral("i"), sampleLine } });
            openForm<production::TfrmOutput>();
            ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
            pick("bbGetSale", [this](const db::Dataset& r) { return r.asInt(QStringLiteral("ProductID")) == sampleLine; });
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            form->AdoItem.edit();
            for (int k = 0; k < 4; ++k)
                form->AdoItem.setValue(QLatin1String(fields[k]), k == 0 ? 6 : 2);
            form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
            form->AdoItem.post();

            testsupport::Workstation b(db, 1);
            testsupport::ScriptedPrompter other;
            b.dm.prompter = &other;
            const std::unique_ptr<framework::TfrmBase2> bill = makeWindow(b.dm);
            framework::TfrmBase2& note = *bill;
            ASSERT_TRUE(note.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("S9")));
            other.expectMessage(QStringLiteral("真的要反审"), core::Ok);
            ASSERT_TRUE(note.runTool(QStringLiteral("bbReCheckup")));
            ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Master WHERE ListNO = 'S9' AND State = 0")), 1);
            if (!c.wholeNote) {
                ASSERT_TRUE(note.runTool(QStringLiteral("bbEdit")));
                ASSERT_TRUE(note.AdoItem.locate(QStringLiteral("ID"), sampleLine));
                if (c.deleteLine) {
                    ASSERT_TRUE(note.runTool(QStringLiteral("bbDel")));
                } else {
                    note.AdoItem.edit();
                    for (int k = 0; k < 4; ++k)
                        note.AdoItem.setValue(QLatin1String(fields[k]), c.line[k]);
                    note.AdoItem.post();
                }
            }

            ASSERT_TRUE(save());
            ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item WHERE ProductID = :i AND Make_ListNO = '样品'"),
                            { { QStringLiteral("i"), sampleLine } }),
                      1);

            if (c.wholeNote)
                other.expectMessage(QStringLiteral("真的要删除"), core::Yes);
            if (!c.refusal.isEmpty())
                other.expectMessage(c.refusal);
            note.runTool(c.wholeNote ? QStringLiteral("bbAlldel") : QStringLiteral("bbSave"));
            EXPECT_EQ(other.pending(), 0);
            const QVariantMap stored = storedRow(QStringLiteral("Sale_Item"), QStringLiteral("ID"), sampleLine);
            EXPECT_FALSE(stored.isEmpty());
            const Line want = c.refusal.isEmpty() ? c.line : Line{ 12, 4, 4, 4 };
            for (int k = 0; k < 4 && !stored.isEmpty(); ++k)
                EXPECT_DOUBLE_EQ(stored.value(QLatin1String(fields[k])).toDouble(), want[k]) << fields[k];
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Master WHERE ListNO = 'S9'")), 1);
            if (!c.wholeNote) {
                // Refused: the edits are kept for the clerk to mend.
                EXPECT_EQ(note.editing(), !c.refusal.isEmpty());
                EXPECT_EQ(note.AdoItem.locate(QStringLiteral("ID"), sampleLine), !c.deleteLine);
            }
            form.reset();
        }
    }
}

} // namespace
