// The production documents driven as a user would: numbering, picking order
// lines one by one and as groups, the save's checks and allocation rows,
// the line and bill guards, the line tools and the copy.

#include "fixtures/ProductionDb.h"
#include "fixtures/SourceBooks.h"
#include "fixtures/TestBillForm.h"
#include "fixtures/WhileAsked.h"
#include "fixtures/Workstations.h"
#include "masterdata/Products.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "framework/printing/PrintService.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <functional>
#include <limits>
#include <memory>

using testsupport::MakeLineRow;

namespace {

using Sizes = QMap<QString, double>;

class MakeTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
    }

public:   // case tables call these through the test object
    core::TDM& tdm() { return dm(); }
    template <class Form>
    Form& openBill()
    {
        auto f = std::make_unique<Form>(dm());
        Form& ref = *f;
        form = std::move(f);
        form->open();
        return ref;
    }

    // The next pick ticks these rows (line pickers by ProductID, group pickers by ProductNO).
    void tick(const QList<int>& ids, const QStringList& products = {})
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [ids, products](core::DialogForm& dlg) {
            auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
                const bool byId = p.AdoGetData.hasField(QStringLiteral("ProductID"))
                    && ids.contains(p.AdoGetData.asInt(QStringLiteral("ProductID")));
                if (byId || products.contains(p.AdoGetData.asString(QStringLiteral("ProductNO"))))
                    p.DBGridEh1DblClick();
            }
            return true;
        });
    }

    // Make_Detail (or the plan's) of a bill: ProductID -> {Qty, Size38, Size39, Size40}.
    QMap<int, QList<double>> detail(const QString& table = QStringLiteral("Make_Detail"))
    {
        QMap<int, QList<double>> out;
        db::Dataset ds(&conn());
        ds.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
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

    // No production orders, and with salesOrders no sales orders either, for the next case of a table.
    void clearMakes(bool salesOrders)
    {
        for (const char* table : { "Make_Master", "Make_Item", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        if (salesOrders)
            for (const char* table : { "Order_Item", "Order_Master" })
                conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // The lines and their shares as stored: sizes that add up, shares that add up to their line.
    void expectStored()
    {
        expectSizesAddUp(QStringLiteral("Make_Item"));
        expectSizesAddUp(QStringLiteral("Make_Detail"));
        expectSharesAddUp(QStringLiteral("Make_Item"), QStringLiteral("Make_Detail"));
    }

    // The first stored Make_Item line: {Qty, Size38, Size39, Size40}.
    QList<double> firstLine()
    {
        const QVariantMap row = storedRow(QStringLiteral("Make_Item"), QStringLiteral("ID"), conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Make_Item")));
        QList<double> v;
        for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
            v << row.value(QLatin1String(f)).toDouble();
        return v;
    }

    void setSizes(const Sizes& sizes, double qty)
    {
        for (const char* s : { "Size38", "Size39", "Size40" })
            form->AdoItem.setValue(QLatin1String(s), sizes.value(QLatin1String(s)));
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
    }

    bool save()
    {
        const bool ran = form->runTool(QStringLiteral("bbSave"));
        return ran && !form->editing();
    }

    std::unique_ptr<production::TfrmMakeBill> form;
};

TEST_F(MakeTest, FirstNumbersOfTheDayPerDocument)
{
    struct Case {
        std::function<production::TfrmMakeBill&(MakeTest&)> open;
        const char* number;
        const char* type;
    };
    const Case cases[] = {
        { [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMake>(); }, "S240305-01", "A" },
        { [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmOrderDeductStock>(); }, "K240305-01", "D" },
        { [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakeWG>(); }, "PW240305-01", "C" },
        { [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakePlan>(); }, "S240305-01", "A" },
    };
    for (const Case& c : cases) {
        production::TfrmMakeBill& f = c.open(*this);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillNO")), QLatin1String(c.number));
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillType")), QLatin1String(c.type));
        f.runTool(QStringLiteral("bbCancel"));
    }
    // The plans number apart from the production orders: both may hold one number.
    orders();
    insertMake(QStringLiteral("M9"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 5 } });
    auto& make = openBill<production::TfrmMake>();
    make.runTool(QStringLiteral("bbAddList"));
    EXPECT_EQ(make.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("S240305-02"));
    make.runTool(QStringLiteral("bbCancel"));
    auto& plan = openBill<production::TfrmMakePlan>();
    plan.runTool(QStringLiteral("bbAddList"));
    tick({ L2 });
    ASSERT_TRUE(plan.runTool(QStringLiteral("bbGetMX")));
    EXPECT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakePlan_Master WHERE BillNO = 'S240305-01'")), 1);
}

TEST_F(MakeTest, PickedLinesSaveOneAllocationRowEach)
{
    orders();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    tick({ L1, L3 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Order_BillNO")), QStringLiteral("D240305-001"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Customer")), QStringLiteral("华南鞋业"));
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 40);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("OrderQty")), 40);
    ASSERT_TRUE(save());
    const QMap<int, QList<double>> expected = { { L1, { 40, 10, 20, 10 } }, { L3, { 20, 10, 10, 0 } } };
    EXPECT_EQ(detail(), expected);
    // Saving again gives the same rows.
    f.runTool(QStringLiteral("bbEdit"));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), expected);
    // What is saved is no longer offered.
    production::TfrmGetOrder1 p(dm());
    p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
    p.bbFindExecute();
    EXPECT_EQ(p.AdoGetData.recordCount(), 1);   // L2
}

TEST_F(MakeTest, AGroupLineIsSpreadOverItsOrderLinesAtSave)
{
    struct Case {
        const char* what;
        bool sized;
        Sizes sizes;
        double qty;
        QMap<int, QList<double>> (*expected)(int l1, int l2);
        QList<double> l2Open;
    };
    const Case cases[] = {
        { "by size", true, { { "Size38", 15 }, { "Size39", 20 }, { "Size40", 10 } }, 45,
          [](int l1, int l2) { return QMap<int, QList<double>>{ { l1, { 40, 10, 20, 10 } }, { l2, { 5, 5, 0, 0 } } }; },
          { 5, 0, 5, 0 } },
        { "by quantity, the excess to the last", false, {}, 60,
          [](int l1, int l2) { return QMap<int, QList<double>>{ { l1, { 40, 0, 0, 0 } }, { l2, { 20, 0, 0, 0 } } }; },
          {} },
    };
    for (const Case& c : cases) {
        conn().exec(QStringLiteral("DELETE FROM Make_Master"));
        conn().exec(QStringLiteral("DELETE FROM Make_Item"));
        conn().exec(QStringLiteral("DELETE FROM Make_Detail"));
        conn().exec(QStringLiteral("DELETE FROM Order_Item"));
        conn().exec(QStringLiteral("DELETE FROM Order_Master"));
        conn().exec(QStringLiteral("DELETE FROM OrderRepeal"));
        conn().exec(QStringLiteral("DELETE FROM OrderClose"));
        orders();
        dm().sys.isGetHZ = true;
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), c.sized ? 1 : 0);
        tick({}, { QStringLiteral("A100") });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ"))) << c.what;
        ASSERT_EQ(f.AdoItem.recordCount(), 1) << c.what;
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2));
        EXPECT_TRUE(f.AdoItem.value(QStringLiteral("ProductID")).isNull());
        f.AdoItem.edit();
        setSizes(c.sizes, c.qty);
        ASSERT_TRUE(save()) << c.what;
        EXPECT_EQ(detail(), c.expected(L1, L2)) << c.what;
        // Saving twice gives the same rows.
        f.runTool(QStringLiteral("bbEdit"));
        ASSERT_TRUE(save()) << c.what;
        EXPECT_EQ(detail(), c.expected(L1, L2)) << c.what;
        if (!c.l2Open.isEmpty()) {
            production::TfrmGetOrder1 p(dm());
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.bbFindExecute();
            ASSERT_EQ(p.AdoGetData.recordCount(), 2) << c.what;   // L2 and L3
            p.AdoGetData.first();
            EXPECT_EQ(p.AdoGetData.asInt(QStringLiteral("ProductID")), L2);
            EXPECT_EQ((QList<double>{ p.AdoGetData.asFloat(QStringLiteral("SQty")), p.AdoGetData.asFloat(QStringLiteral("Size38")),
                                      p.AdoGetData.asFloat(QStringLiteral("Size39")), p.AdoGetData.asFloat(QStringLiteral("Size40")) }),
                      c.l2Open);
        }
    }
}

// A group whose stored price is no finite number cannot be told in a
// statement: the pick is refused with a message and adds no line.
TEST_F(MakeTest, AGroupPriceThatIsNoNumberAddsNoLine)
{
    orders();
    conn().exec(QStringLiteral("UPDATE Order_Item SET Price = :p WHERE ProductID IN (:a, :b)"),
                { { QStringLiteral("p"), std::numeric_limits<double>::infinity() }, { QStringLiteral("a"), L1 }, { QStringLiteral("b"), L2 } });
    dm().sys.isGetHZ = true;
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({}, { QStringLiteral("A100") });
    prompter.expectMessage(QStringLiteral("不是有效的数字"));
    f.runTool(QStringLiteral("bbGetHZ"));
    EXPECT_EQ(f.AdoItem.recordCount(), 0);
}

TEST_F(MakeTest, AGroupWithNothingOpenSavesWithoutRows)
{
    orders();
    dm().sys.isGetHZ = true;
    auto& f = openBill<production::TfrmOrderDeductStock>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({}, { QStringLiteral("B200") });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    // Another bill takes the group's only line before this one is saved.
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L3, 20 } });
    ASSERT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ListNO <> 'M1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ListNO <> 'M1' AND DetailNO1 IS NULL")), 1);
    // A raw condition never runs again: a group picked when nothing was open finds nothing.
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE 1=1' WHERE ListNO <> 'M1'"));
    f.runTool(QStringLiteral("bbRefresh"));
    f.runTool(QStringLiteral("bbEdit"));
    ASSERT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail WHERE ListNO <> 'M1'")), 0);
}

TEST_F(MakeTest, SaveChecksStopWithNothingWritten)
{
    orders();
    struct Case {
        const char* what;
        std::function<void(MakeTest&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        { "number", [](MakeTest& t) { t.form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral(" ")); }, "[指令单号]不能为空，请先输入！" },
        // A picked line keeps its order line's model: the empty model is
        // that of a line no longer tied to one.
        { "product",
          [](MakeTest& t) {
              t.form->AdoItem.setValue(QStringLiteral("ProductID"), QVariant());
              t.form->AdoItem.setValue(QStringLiteral("ProductNO"), QString());
          },
          "[型号]不能为空，请先输入！" },
        { "type", [](MakeTest& t) { t.form->AdoItem.setValue(QStringLiteral("Type"), QString()); }, "[类型]不能为空，请先输入！" },
        { "unit", [](MakeTest& t) { t.form->AdoItem.setValue(QStringLiteral("Unit"), QString()); }, "[单位]不能为空，请先输入！" },
        { "qty", [](MakeTest& t) { t.form->AdoItem.setValue(QStringLiteral("Qty"), 0); }, "[数量]不能为零，请先输入！" },
        { "sizes",
          [](MakeTest& t) {
              t.form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
              t.form->AdoItem.setValue(QStringLiteral("Size38"), 3.0);
              t.form->AdoItem.setValue(QStringLiteral("Qty"), 7.0);
          },
          "[总数量]与各尺码的数量之和不相等，请修正！" },
        { "worker",
          [](MakeTest& t) { t.tdm().sys.MustJiTai = true; },
          "[生产人]不能为空，请先输入！" },
        { "worker in the wage database",
          [](MakeTest& t) {
              t.tdm().sys.MustJiTai = t.tdm().sys.UseQZHR = true;
              t.form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("张三"));
              t.form->AdoItem.setValue(QStringLiteral("EmployeeID"), 0);
          },
          "[生产人]输入有误，与工资系统中的资料没有对应，请先修正！" },
        { "machine",
          [](MakeTest& t) {
              t.tdm().sys.MustJiTai = true;
              t.form->AdoMaster.setValue(QStringLiteral("MakeType"), QStringLiteral("大压机"));
          },
          "[机台]不能为空，请先输入！" },
    };
    for (const Case& c : cases) {
        dm().sys.MustJiTai = dm().sys.UseQZHR = false;
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        tick({ L1 });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        f.AdoItem.edit();
        c.spoil(*this);
        prompter.expectMessage(QString::fromUtf8(c.message));
        f.runTool(QStringLiteral("bbSave"));
        EXPECT_TRUE(f.editing()) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master")), 0) << c.what;
        EXPECT_EQ(prompter.messages().back().caption, QStringLiteral("提示")) << c.what;
        f.runTool(QStringLiteral("bbCancel"));
    }
    // The purchase plan wants its supplier.
    auto& wg = openBill<production::TfrmMakeWG>();
    ASSERT_TRUE(wg.runTool(QStringLiteral("bbAddList")));
    tick({ L1 });
    ASSERT_TRUE(wg.runTool(QStringLiteral("bbGetMX")));
    prompter.expectMessage(QStringLiteral("\"供应商\"不能为空，请输入后再保存！"));
    wg.runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master")), 0);
}

// A line of B200 typed by hand, its 类型 chosen after the model was linked,
// and B200 deleted on another workstation meanwhile: the link made again as
// the save posts the line keeps the deleted product, and the save refuses it
// by name with the line kept as typed.
TEST_F(MakeTest, ATypedLineWhoseProductWasDeletedMeanwhileIsRefused)
{
    const int b200 = count(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'B200'"));
    ASSERT_NE(b200, 0);
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    f.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("B200"));
    f.AdoItem.setValue(QStringLiteral("Qty"), 7);
    f.AdoItem.post();
    ASSERT_EQ(f.AdoItem.asInt(QStringLiteral("P_ID")), b200);
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("女鞋"));
    {
        testsupport::Workstation a(db, 1);
        masterdata::TfrmProduct products(a.dm);
        testsupport::grantModuleRights(conn(), a.dm.CurrentUserId, products.Tag(), QStringLiteral("11111111"));
        products.FormCreate();
        products.FormShow();
        products.FormActivate();
        ASSERT_TRUE(products.AdoItem.locate(QStringLiteral("ID"), b200));
        products.runTool(QStringLiteral("bbDel"));
    }
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'B200'")), 0);

    prompter.expectMessage(QStringLiteral("产品“B200”已被删除，请重新选择产品！"));
    f.runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_TRUE(f.editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 0);
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("P_ID")), b200);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Type")), QStringLiteral("女鞋"));
}

TEST_F(MakeTest, LinesOthersRestOnAreGuardedAndSoIsTheirBill)
{
    orders();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1, L2 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_TRUE(save());
    const int line = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Make_Item")).toInt();
    struct Case {
        const char* table;
        const char* column;
        const char* message;
    };
    const Case cases[] = {
        { "Output_Item", "MakeID", "此条指令已经核算计件工资" },
        { "MakeAllot_Detail", "MakeID", "此条记录在投产库存调减中已使用" },
        { "MakeWs_Item", "MakeID", "车间生产计划" },
        // A product receipt names the bill the window is.
        { "ProductWGIn_Item", "MakeWGID", "本条生产指令单明细已有产品入库，不能再更改此条记录！" },
    };
    for (const Case& c : cases) {
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, %2) VALUES ('X', :id)").arg(QLatin1String(c.table), QLatin1String(c.column)),
                    { { QStringLiteral("id"), line } });
        // Deleting the line, or the bill, is refused.
        f.runTool(QStringLiteral("bbEdit"));
        f.AdoItem.first();
        prompter.expectMessage(QString::fromUtf8(c.message));
        f.runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(f.AdoItem.recordCount(), 2) << c.table;
        f.runTool(QStringLiteral("bbCancel"));
        prompter.expectMessage(QString::fromUtf8(c.message));
        f.runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail")), 2) << c.table;
        conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(c.table)));
    }
    // With nothing resting on it the bill goes with its allocation rows.
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f.runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Detail")), 0);
}

// A card (产量录入(卡)) names its production line in its header alone, its
// process lines name none. Stored on another workstation after A pressed 删行
// (before 保存), or while A's question to delete the bill is open, it keeps
// the line and the bill, as an output line would.
TEST_F(MakeTest, AProductionLineACardNamesKeepsItsLineAndBill)
{
    orders();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1, L2 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_TRUE(save());
    const int line = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Make_Item")).toInt();
    const auto cardElsewhere = [this, line] {
        testsupport::Workstation other(db, 1);
        other.dm.conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, MakeID, MakeNO)"
                                            " VALUES ('C1', '240305-001', 0, :m, 'LS001')"),
                             { { QStringLiteral("m"), line } });
        other.dm.conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, ProcessName, Qty) VALUES ('C1', '裁断', 10)"));
    };
    const QString refusal = QStringLiteral("此条指令已经核算计件工资，不能再更改此条记录！");

    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ID"), line));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbDel")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    cardElsewhere();
    prompter.expectMessage(refusal);
    EXPECT_FALSE(save());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), line } }), 1);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbCancel")));

    for (const char* t : { "Output_Master", "Output_Item" })
        conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    testsupport::WhileAsked asking(prompter, QStringLiteral("真的要删除"), cardElsewhere);
    dm().prompter = &asking;
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes).expectMessage(refusal);
    f.runTool(QStringLiteral("bbAlldel"));
    dm().prompter = &prompter;
    EXPECT_TRUE(asking.acted());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 2);
}

TEST_F(MakeTest, CopiedBillKeepsItsAllocationNumbersUnique)
{
    orders();
    dm().sys.isGetHZ = true;
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L3 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    tick({}, { QStringLiteral("A100") });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    // The picked line's sizes ticked 尺码; the total is cut to 10 pairs of 38.
    EXPECT_TRUE(f.AdoMaster.asBool(QStringLiteral("IsUseSize")));
    f.AdoItem.edit();
    setSizes({ { QStringLiteral("Size38"), 10 } }, 10);
    ASSERT_TRUE(save());
    const QString source = f.AdoMaster.asString(QStringLiteral("ListNO"));
    prompter.expectInput(QStringLiteral("S240305-01"));
    ASSERT_TRUE(f.runTool(QStringLiteral("Add_2")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    ASSERT_TRUE(save());
    const QString copy = f.AdoMaster.asString(QStringLiteral("ListNO"));
    // Each copied line keeps the quantity it was saved with, the summary line
    // cut to part of its sizes as well.
    const QString quantities = QStringLiteral("SELECT Qty AS q FROM Make_Item WHERE ListNO = :l ORDER BY ProductNO, Qty");
    const auto before = conn().rows(quantities, { { QStringLiteral("l"), source } });
    const auto after = conn().rows(quantities, { { QStringLiteral("l"), copy } });
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_DOUBLE_EQ(after[i].value(QStringLiteral("q")).toDouble(), before[i].value(QStringLiteral("q")).toDouble()) << i;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ListNO = :l AND Qty = 10"), { { QStringLiteral("l"), copy } }), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT DetailNO1) FROM Make_Item WHERE ListNO = :l"), { { QStringLiteral("l"), copy } }), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ListNO = :l AND ProductID = :p"),
                    { { QStringLiteral("l"), copy }, { QStringLiteral("p"), L3 } }),
              1);
}

TEST_F(MakeTest, LineToolsCopyNumberAndFill)
{
    orders();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("S250101-01"));
    tick({ L1, L2, L3 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    // Ctrl+R: a copy of the current line before it, keeping its order line.
    f.AdoItem.first();
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("MachineNO"), QStringLiteral("M-7"));
    f.AdoItem.setValue(QStringLiteral("EmployeeID"), 9);
    f.AdoItem.post();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRedo")));
    ASSERT_EQ(f.AdoItem.recordCount(), 4);
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("ProductID")), L1);
    EXPECT_TRUE(f.AdoItem.asString(QStringLiteral("MachineNO")).isEmpty());
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Size39")), 20);
    // Ctrl+W numbers the lines from the bill number.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbMakeNO")));
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("MakeNO")), QStringLiteral("010101001"));
    f.AdoItem.last();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("MakeNO")), QStringLiteral("010101004"));
    // Ctrl+G copies the first marked row's machine down; workers' ids stay.
    f.CurrentColumn = QStringLiteral("MachineNO");
    f.MarkFirst = 4;
    f.MarkLast = 2;
    prompter.expectMessage(QStringLiteral("真的要执行选中区域的值自动复制的操作吗？"), core::Ok);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbTheSame")));
    QStringList machines;
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next())
        machines << f.AdoItem.asString(QStringLiteral("MachineNO"));
    EXPECT_EQ(machines, (QStringList{ {}, "M-7", "M-7", "M-7" }));
    f.AdoItem.setRecNo(2);
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("EmployeeID")), 9);
    // Both lines of L1 count for it.
    ASSERT_TRUE(save());
    EXPECT_DOUBLE_EQ(detail().value(L1).at(0), 80);
}

TEST_F(MakeTest, PurchasePlanMemoNumbersAndReceiptGuard)
{
    orders();
    db.clock.set(QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
    auto& f = openBill<production::TfrmMakeWG>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    EXPECT_EQ(f.AdoMaster.asDateTime(QStringLiteral("Complete_Date")).date(), QDate(2025, 1, 3));
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '鞋材厂', 'XCC', 0)"));
    f.AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("鞋材厂"));
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("ProviderNO")), 1);
    tick({ L1, L2, L3 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    f.AdoItem.first();
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("0101-01-009 旧"));
    f.AdoItem.post();
    f.AdoItem.last();
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("急"));
    f.AdoItem.post();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbMakeNo")));
    QStringList memos;
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next())
        memos << f.AdoItem.asString(QStringLiteral("Memo1"));
    EXPECT_EQ(memos, (QStringList{ "0101-01-009 旧", "0101-01-002", "0101-01-003 急" }));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail().size(), 3);
    const int line = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Make_Item")).toInt();
    conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, MakeWGID, Qty) VALUES ('R1', :id, 5)"), { { QStringLiteral("id"), line } });
    f.runTool(QStringLiteral("bbEdit"));
    f.AdoItem.first();
    prompter.expectMessage(QStringLiteral("本条采购计划已有产品入库，不能再更改此条记录！"));
    f.runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(f.AdoItem.recordCount(), 3);
}

TEST_F(MakeTest, AnUnreachableWageDatabaseKeepsTheWindowClosed)
{
    // A wage database named in the settings that cannot be reached.
    db::IniFile(dm().AppPath + QStringLiteral("Setting.INI"))
        .writeString(core::UserSettingSection, QStringLiteral("HRDatabase"), QStringLiteral("QZHRMissing"));
    production::TfrmMake make(dm());
    prompter.expectMessage(QStringLiteral("\"人事数据库\"连接失败,请先修正相关设置！"));
    EXPECT_FALSE(make.mayOpen());
    production::TfrmMakePlan plan(dm());
    prompter.expectMessage(QStringLiteral("\"人事工资数据库\"连接失败,请先修正相关设置！"));
    EXPECT_FALSE(plan.mayOpen());
    production::TfrmOrderDeductStock stock(dm());
    EXPECT_TRUE(stock.mayOpen());
}

} // namespace

namespace {

TEST_F(MakeTest, WithLaLEachLinePrintsUpToSixProcessesOfItsType)
{
    orders();
    dm().sys.isLaL = true;
    for (int i = 1; i <= 7; ++i)
        conn().exec(QStringLiteral("INSERT INTO MPrice (Type, ProcessName, ProcessNO) VALUES ('男鞋', :n, :no)"),
                    { { QStringLiteral("n"), QStringLiteral("工序%1").arg(i) }, { QStringLiteral("no"), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) } });
    auto& f = openBill<production::TfrmMake>();
    EXPECT_EQ(printing::subDetail(dm()), &f.ADOProcessName);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    f.AdoItem.first();
    f.LoadProcesses();
    ASSERT_EQ(f.ADOProcessName.recordCount(), 6);
    f.ADOProcessName.first();
    EXPECT_EQ(f.ADOProcessName.asString(QStringLiteral("ProcessName")), QStringLiteral("工序1"));
    // A type without processes prints one empty row.
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("女鞋"), true);   // a locked column with isLaL
    f.AdoItem.post();
    f.LoadProcesses();
    ASSERT_EQ(f.ADOProcessName.recordCount(), 1);
    EXPECT_TRUE(f.ADOProcessName.asString(QStringLiteral("ProcessName")).isEmpty());
}

} // namespace

namespace {

TEST_F(MakeTest, WithLaLStoredLinesChangeOnlyColourSerialQuantityAndRemark)
{
    orders();
    dm().sys.isLaL = true;
    dm().sys.isUseMakeNO = true;
    const struct {
        const char* bill;
        std::function<production::TfrmMakeBill&(MakeTest&)> open;
        const char* items;
    } cases[] = {
        { "production order", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMake>(); }, "Make_Item" },
        { "production plan", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakePlan>(); }, "MakePlan_Item" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bill);
        production::TfrmMakeBill& f = c.open(*this);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        // The pick fills the locked columns.
        tick({ L1 });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100"));
        EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Size39")), 20);
        ASSERT_TRUE(save());

        production::TfrmMakeBill& g = c.open(*this);
        ASSERT_TRUE(g.runTool(QStringLiteral("bbEdit")));
        g.AdoItem.first();
        for (const char* locked : { "ProductNO", "Type", "Unit", "Customer", "Order_BillNO" }) {
            EXPECT_TRUE(g.AdoItem.field(QLatin1String(locked)).readOnly) << locked;
            EXPECT_THROW(g.AdoItem.setValue(QLatin1String(locked), QStringLiteral("1")), db::DbError) << locked;
        }
        // The sizes stay open with the quantity: they say which part is made.
        for (const char* open : { "Size38", "Size39", "Size40" })
            EXPECT_FALSE(g.AdoItem.field(QLatin1String(open)).readOnly) << open;
        if (g.AdoItem.hasField(QStringLiteral("Price")))
            EXPECT_TRUE(g.AdoItem.field(QStringLiteral("Price")).readOnly);
        g.AdoItem.edit();
        g.AdoItem.setValue(QStringLiteral("ColorNO"), QStringLiteral("C-9"));
        g.AdoItem.setValue(QStringLiteral("MakeNO"), QStringLiteral("0001"));
        g.AdoItem.setValue(QStringLiteral("Qty"), 40);
        g.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("加急"));
        g.AdoItem.post();
        // Ctrl+R copies the line into a new one, locked like it.
        ASSERT_TRUE(g.runTool(QStringLiteral("bbRedo")));
        ASSERT_EQ(g.AdoItem.recordCount(), 2);
        EXPECT_EQ(g.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100"));
        EXPECT_TRUE(g.AdoItem.field(QStringLiteral("ProductNO")).readOnly);
        g.AdoItem.remove();
        ASSERT_TRUE(save());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ColorNO = 'C-9' AND MakeNO = '0001' AND Qty = 40"
                                       " AND Memo1 = '加急' AND ProductNO = 'A100'")
                            .arg(QLatin1String(c.items))),
                  1);
    }
    // Without isLaL the lines are typed freely.
    dm().sys.isLaL = false;
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    EXPECT_FALSE(f.AdoItem.field(QStringLiteral("ProductNO")).readOnly);
}

// Part of an order line goes into production with the sizes of that part.
// The pick ticks 尺码; a clerk who unticks it and lowers 数量 is refused, 尺码
// ticked again and the line current, until the sizes say which part it is;
// with isLaL the sizes stay open among the locked columns for just that.
TEST_F(MakeTest, PartOfAnOrderLineGoesIntoProductionWithItsSizes)
{
    orders();
    const struct {
        const char* what;
        bool lal;
        bool untick;
    } cases[] = { { "尺码 unticked", false, true }, { "isLaL, 尺码 ticked", true, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec(QStringLiteral("DELETE FROM Make_Master"));
        conn().exec(QStringLiteral("DELETE FROM Make_Item"));
        conn().exec(QStringLiteral("DELETE FROM Make_Detail"));
        dm().sys.isLaL = c.lal;
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        tick({ L1, L2 });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 2);
        EXPECT_TRUE(f.AdoMaster.asBool(QStringLiteral("IsUseSize")));
        if (c.untick)
            f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        f.AdoItem.first();
        ASSERT_EQ(f.AdoItem.asInt(QStringLiteral("ProductID")), L1);
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), 30);
        f.AdoItem.last();
        prompter.expectMessage(QStringLiteral("[总数量]与各尺码的数量之和不相等，请修正！"));
        EXPECT_FALSE(save());
        EXPECT_TRUE(f.AdoMaster.asBool(QStringLiteral("IsUseSize")));
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("ProductID")), L1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 0);
        // The part is 10 of 38, 10 of 39 and 10 of 40: 数量 follows.
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Size39"), 10);
        EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 30);
        ASSERT_TRUE(save());
        expectSizesAddUp(QStringLiteral("Make_Item"));
        expectSizesAddUp(QStringLiteral("Make_Detail"));
        EXPECT_EQ(detail().value(L1), (QList<double>{ 30, 10, 10, 10 }));
        EXPECT_EQ(openOf(L1, QStringLiteral("Make_Detail")), (QList<double>{ 10, 0, 10, 0 }));
    }
}

// A group over a model whose order lines are partly sized comes as a line of
// the sized lines with their sizes and a line of the others' quantity, and
// saves untouched: size by size over the first, by quantity over the others.
TEST_F(MakeTest, AGroupOverPartlySizedOrderLinesComesAsOneLineOfEachKind)
{
    const QList<int> o = insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1,
                                     { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } }, { "A100", 20, 5 } },
                                     1);
    dm().sys.isGetHZ = true;
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    tick({}, { QStringLiteral("A100") });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1)").arg(o[0]));
    f.AdoItem.last();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1)").arg(o[1]));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), (QMap<int, QList<double>>{ { o[0], { 40, 10, 20, 10 } }, { o[1], { 20, 0, 0, 0 } } }));
    expectSizesAddUp(QStringLiteral("Make_Item"));
    expectSizesAddUp(QStringLiteral("Make_Detail"));
    for (int line : o)
        EXPECT_EQ(openOf(line, QStringLiteral("Make_Detail")), (QList<double>{ 0, 0, 0, 0 }));
}

// A size produced beyond its order shows below 0: a pick, by line as by
// group, takes none of it and the other sizes only up to the open quantity,
// and the clerk is told which size was over-taken.
TEST_F(MakeTest, APickOverAnOverTakenSizeTakesOnlyWhatIsOpen)
{
    dm().sys.isGetHZ = true;
    for (const bool groups : { false, true }) {
        SCOPED_TRACE(groups ? "bbGetHZ" : "bbGetMX");
        clearMakes(true);
        const int l1 = insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1,
                                   { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } }, 1)
                           .at(0);
        insertUse(QStringLiteral("Make_Detail"), l1, 20, { { QStringLiteral("Size38"), 15 }, { QStringLiteral("Size39"), 5 } });
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        tick({ l1 }, groups ? QStringList{ QStringLiteral("A100") } : QStringList{});
        prompter.expectMessage(groups ? QStringLiteral("\nA100：38码超出5双") : QStringLiteral("D240305-001 A100：38码超出5双"));
        ASSERT_TRUE(f.runTool(groups ? QStringLiteral("bbGetHZ") : QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        EXPECT_EQ((QList<double>{ f.AdoItem.asFloat(QStringLiteral("Qty")), f.AdoItem.asFloat(QStringLiteral("Size38")),
                                  f.AdoItem.asFloat(QStringLiteral("Size39")), f.AdoItem.asFloat(QStringLiteral("Size40")) }),
                  (QList<double>{ 20, 0, 15, 5 }));
        ASSERT_TRUE(save());
        expectSizesAddUp(QStringLiteral("Make_Item"));
        expectSizesAddUp(QStringLiteral("Make_Detail"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE Size38 < 0 OR Size39 < 0 OR Size40 < 0")), 0);
        EXPECT_EQ(openOf(l1, QStringLiteral("Make_Detail")), (QList<double>{ 0, -5, 0, 5 }));
    }
}

// A line stored before the rule with sizes that do not add up, received in
// part: a remark on the production order saves and leaves the line as it
// was; the receipt's guard still refuses a change of the line.
TEST_F(MakeTest, AnOlderLineInUseNeverLocksItsProductionOrder)
{
    orders();
    dm().sys.isMustCheck = false;
    const QList<int> ids = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                      { { L1, 30, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } });
    conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, MakeWGID, Qty) VALUES ('R1', :id, 5)"),
                { { QStringLiteral("id"), ids.at(0) } });
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("先做39码"));
    ASSERT_TRUE(save());
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE Memo = '先做39码'")), 1);
    EXPECT_EQ(firstLine(), (QList<double>{ 30, 10, 20, 10 }));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    f.AdoItem.first();
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size39"), 10);
    prompter.expectMessage(QStringLiteral("本条生产指令单明细已有产品入库，不能再更改此条记录！"));
    EXPECT_THROW(f.AdoItem.post(), db::Abort);
}

// With isLaL the sizes of a picked line are open, but no size takes more
// than its order line has open of it for production: moving pairs from
// one size to another is refused with the size and its open pairs named.
TEST_F(MakeTest, APickedLineTakesNoSizeBeyondItsOrderLine)
{
    orders();
    dm().sys.isLaL = true;
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size38"), 20);
    f.AdoItem.setValue(QStringLiteral("Size39"), 10);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 40);
    prompter.expectMessage(QStringLiteral("尺码[38]超出了订单未投产的数量：该尺码还有10双未投产，请修正！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 0);
    // Within what is open: part of the line, 10 of each size.
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size38"), 10);
    ASSERT_TRUE(save());
    EXPECT_EQ(openOf(L1, QStringLiteral("Make_Detail")), (QList<double>{ 10, 0, 10, 0 }));
    // A second order takes what is left, but not of size 38.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Size39")), 10);
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size38"), 5);
    f.AdoItem.setValue(QStringLiteral("Size39"), 5);
    prompter.expectMessage(QStringLiteral("尺码[38]超出了订单未投产的数量：该尺码还有0双未投产，请修正！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 1);
}

// Where the site uses no sizes, a saved part raised later takes the pairs
// the order lines still have open, in size order: L1 picked alone, lowered
// to 30 and raised to 35; L1 and L2 as a group, lowered to 30 and raised to
// 45. The order lines keep open sizes that add up, none below 0.
TEST_F(MakeTest, ARaisedPartWhereSizesAreNotUsedTakesWhatTheOrderLinesHaveOpen)
{
    orders();
    dm().sys.isNoUseSize = true;
    dm().sys.isGetHZ = true;
    dm().sys.isMustCheck = false;
    struct Case {
        const char* what;
        bool group;
        double raised;
        QList<double> lowered, stored;              // the line: Qty, Size38, Size39, Size40
        QList<double> l1, l2;                       // open after the raise
        QMap<int, QList<double>> shares;            // Make_Detail after the raise (by L1, L2)
    };
    const Case cases[] = {
        { "picked line", false, 35, { 30, 10, 20, 0 }, { 35, 10, 20, 5 }, { 5, 0, 0, 5 }, { 10, 5, 5, 0 },
          { { 1, { 35, 10, 20, 5 } } } },
        { "group", true, 45, { 30, 15, 15, 0 }, { 45, 15, 25, 5 }, { 5, 0, 0, 5 }, { 0, 0, 0, 0 },
          { { 1, { 35, 10, 20, 5 } }, { 2, { 10, 5, 5, 0 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMakes(false);
        auto setQty = [this](double qty) {
            form->AdoItem.first();
            form->AdoItem.edit();
            form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        };
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        tick(c.group ? QList<int>{} : QList<int>{ L1 }, c.group ? QStringList{ QStringLiteral("A100") } : QStringList{});
        ASSERT_TRUE(f.runTool(c.group ? QStringLiteral("bbGetHZ") : QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        setQty(30);
        ASSERT_TRUE(save());
        expectStored();
        EXPECT_EQ(firstLine(), c.lowered);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        setQty(c.raised);
        ASSERT_TRUE(save());
        expectStored();
        EXPECT_EQ(firstLine(), c.stored);
        QMap<int, QList<double>> shares;
        for (auto it = c.shares.cbegin(); it != c.shares.cend(); ++it)
            shares.insert(it.key() == 1 ? L1 : L2, it.value());
        EXPECT_EQ(detail(), shares);
        EXPECT_EQ(openOf(L1, QStringLiteral("Make_Detail")), c.l1);
        EXPECT_EQ(openOf(L2, QStringLiteral("Make_Detail")), c.l2);
    }
}

// A group line whose sizes the clerk moved (50 = 38:25 39:15 40:10 over L1
// and L2) gives no order line more than its open quantity while the other
// has some open: L2 its own sizes, L1 the rest with 38 over-taken by 10.
// With isLaL the group line is held to what the group has open of each
// size, as a picked line is to its order line.
TEST_F(MakeTest, AGroupLineWithMovedSizesOverTakesASizeButNoOrderLine)
{
    dm().sys.isGetHZ = true;
    for (const bool lal : { false, true }) {
        SCOPED_TRACE(lal ? "isLaL" : "without isLaL");
        clearMakes(true);
        orders();
        dm().sys.isLaL = lal;
        auto& f = openBill<production::TfrmMake>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        tick({}, { QStringLiteral("A100") });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        f.AdoItem.edit();
        setSizes({ { QStringLiteral("Size38"), 25 }, { QStringLiteral("Size39"), 15 }, { QStringLiteral("Size40"), 10 } }, 50);
        if (lal) {
            prompter.expectMessage(QStringLiteral("尺码[38]超出了订单未投产的数量：该尺码还有15双未投产，请修正！"));
            EXPECT_FALSE(save());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 0);
            // Within the group's open sizes (5 pairs of 39 fewer than it has).
            f.AdoItem.edit();
            setSizes({ { QStringLiteral("Size38"), 15 }, { QStringLiteral("Size39"), 20 }, { QStringLiteral("Size40"), 10 } }, 45);
            ASSERT_TRUE(save());
            EXPECT_EQ(detail(), (QMap<int, QList<double>>{ { L1, { 40, 10, 20, 10 } }, { L2, { 5, 5, 0, 0 } } }));
            EXPECT_EQ(openOf(L1, QStringLiteral("Make_Detail")), (QList<double>{ 0, 0, 0, 0 }));
            EXPECT_EQ(openOf(L2, QStringLiteral("Make_Detail")), (QList<double>{ 5, 0, 5, 0 }));
        } else {
            ASSERT_TRUE(save());
            EXPECT_EQ(detail(), (QMap<int, QList<double>>{ { L1, { 40, 20, 10, 10 } }, { L2, { 10, 5, 5, 0 } } }));
            EXPECT_EQ(openOf(L1, QStringLiteral("Make_Detail")), (QList<double>{ 0, -10, 10, 0 }));
            EXPECT_EQ(openOf(L2, QStringLiteral("Make_Detail")), (QList<double>{ 0, 0, 0, 0 }));
        }
        expectStored();
    }
}

// Under isLaL a picked line is held to what its order line has open of each
// size; a single foot is told as its column holds it, in feet: 12 left feet
// of an order line of 左10 右10 are refused with 10 只 open.
TEST_F(MakeTest, TheSizeRefusalCountsASingleFootInFeet)
{
    db.setSizes({ { QStringLiteral("Size36"), QStringLiteral("左脚") }, { QStringLiteral("Size37"), QStringLiteral("右脚") } });
    dm().sys.isLaL = true;
    dm().sys.isMustCheck = false;
    const int line = insertOrder(QStringLiteral("O9"), QStringLiteral("D240305-009"), 1,
                                 { { "A100", 10, 5, { { "Size36", 10 }, { "Size37", 10 } } } }, 1)
                         .first();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    tick({ line });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size36"), 12);
    f.AdoItem.setValue(QStringLiteral("Size37"), 10);
    f.AdoItem.setValue(QStringLiteral("Qty"), 11);
    prompter.expectMessage(QStringLiteral("尺码[左脚]超出了订单未投产的数量：该尺码还有10只未投产，请修正！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item")), 0);
}

TEST_F(MakeTest, AuditWantsTheMachineOfABigPress)
{
    orders();
    auto& f = openBill<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ L1 });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_TRUE(save());
    conn().exec(QStringLiteral("UPDATE Make_Master SET MakeType = '大压机'"));
    f.runTool(QStringLiteral("bbRefresh"));
    dm().sys.MustJiTai = true;
    prompter.expectMessage(QStringLiteral("[机台]不能为空，请先输入！"));
    f.runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE State = 1")), 0);
    conn().exec(QStringLiteral("UPDATE Make_Item SET MachineNO = 'J1'"));
    f.runTool(QStringLiteral("bbRefresh"));
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f.runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE State = 1")), 1);
}

// A line picked from an order line keeps the order line's model where the
// bill puts that order line into production (生产指令单, 生产计划单); the
// purchase plan names what is bought, so its picked line's 型号 is typed as
// any column: B200 typed over A100 stays, is stored as typed, and
// the plan's share still goes to its order line, whose production grows by
// what the plan took.
TEST_F(MakeTest, APurchasePlansPickedModelIsTypedWhereTheOtherBillsKeepTheOrderLines)
{
    orders();
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '鞋材厂', 'XCC', 0)"));
    const int a100 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'")).toInt();
    conn().exec(QStringLiteral("UPDATE Order_Item SET P_ID = :p WHERE ProductID = :i"), { { QStringLiteral("p"), a100 }, { QStringLiteral("i"), L1 } });
    const struct {
        const char* bill;
        std::function<production::TfrmMakeBill&(MakeTest&)> open;
        const char* tables;   // Make or MakePlan
        bool typed;           // the picked model may be typed over
        double produced;      // what the bill adds to its order line's production
    } cases[] = {
        { "生产指令单", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMake>(); }, "Make", false, 40 },
        { "生产计划单", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakePlan>(); }, "MakePlan", false, 0 },
        { "产品采购计划单", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakeWG>(); }, "Make", true, 40 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bill);
        for (const char* prefix : { "Make", "MakePlan" })
            for (const char* table : { "_Master", "_Item", "_Detail" })
                conn().exec(QStringLiteral("DELETE FROM %1%2").arg(QLatin1String(prefix), QLatin1String(table)));
        QMap<int, double> produced = testsupport::NetProduction(conn());
        auto& f = c.open(*this);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        if (c.typed)   // the purchase plan wants its supplier
            f.AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("鞋材厂"));
        tick({ L1 });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        f.AdoItem.edit();
        if (!c.typed)
            prompter.expectMessage(QStringLiteral("选取的订单明细行不能修改[型号]！"));
        f.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("B200"));
        const QString model = c.typed ? QStringLiteral("B200") : QStringLiteral("A100");
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProductNO")), model);
        f.AdoItem.post();
        EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        const QString item = QLatin1String(c.tables) + QStringLiteral("_Item");
        const QString detailTable = QLatin1String(c.tables) + QStringLiteral("_Detail");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductID = :i AND ProductNO = :m").arg(item),
                        { { QStringLiteral("i"), L1 }, { QStringLiteral("m"), model } }),
                  1);
        EXPECT_EQ(detail(detailTable), (QMap<int, QList<double>>{ { L1, { 40, 10, 20, 10 } } }));
        expectSizesAddUp(item);
        expectSharesAddUp(item, detailTable);
        if (c.produced != 0)
            produced[L1] += c.produced;
        EXPECT_EQ(testsupport::NetProduction(conn()), produced);
        EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
        EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
        EXPECT_EQ(testsupport::LinesWhoseProductAndModelDisagree(conn()), QStringList());
        form.reset();
    }
}

// A stored line of A100 (10 of order line L1, 38:5 39:5) whose order line reads B200
// since: Ctrl+R, or 复制单据来新建 of the stored bill, copies it with the order
// line's model, as the cell would put it back, and the bill saves without a
// word to the clerk, in each bill that keeps a picked line's order line; the
// stored line keeps its model.
TEST_F(MakeTest, ACopiedLineTakesTheModelItsOrderLineReadsNow)
{
    orders();
    const int b200 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'B200'")).toInt();
    conn().exec(QStringLiteral("UPDATE Order_Item SET ProductNO = 'B200', P_ID = :p WHERE ProductID = :i"),
                { { QStringLiteral("p"), b200 }, { QStringLiteral("i"), L1 } });
    const struct {
        const char* bill;
        std::function<production::TfrmMakeBill&(MakeTest&)> open;
        const char* type;
        bool plan;
    } cases[] = {
        { "生产指令单", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMake>(); }, "A", false },
        { "生产计划单", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmMakePlan>(); }, "A", true },
        { "订单扣库存", [](MakeTest& t) -> production::TfrmMakeBill& { return t.openBill<production::TfrmOrderDeductStock>(); }, "D", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bill);
        const QString item = c.plan ? QStringLiteral("MakePlan_Item") : QStringLiteral("Make_Item");
        const QString detailTable = c.plan ? QStringLiteral("MakePlan_Detail") : QStringLiteral("Make_Detail");
        for (const bool wholeBill : { false, true }) {
            SCOPED_TRACE(wholeBill ? "复制单据来新建" : "Ctrl+R");
            for (const char* prefix : { "Make", "MakePlan" })
                for (const char* table : { "_Master", "_Item", "_Detail" })
                    conn().exec(QStringLiteral("DELETE FROM %1%2").arg(QLatin1String(prefix), QLatin1String(table)));
            insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QLatin1String(c.type),
                       { { L1, 10, { { "Size38", 5 }, { "Size39", 5 } } } }, c.plan);
            auto& f = c.open(*this);
            if (wholeBill) {
                prompter.expectInput(QStringLiteral("S240305-01"), QStringLiteral("被复制"));
                ASSERT_TRUE(f.runTool(QStringLiteral("Add_2")));
                ASSERT_EQ(f.AdoItem.recordCount(), 1);
            } else {
                ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("M1")));
                ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
                f.AdoItem.first();
                ASSERT_TRUE(f.runTool(QStringLiteral("bbRedo")));
                ASSERT_EQ(f.AdoItem.recordCount(), 2);
            }
            EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
            EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(prompter.pending(), 0);
            for (const char* model : { "A100", "B200" })
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductID = :i AND ProductNO = :m").arg(item),
                                { { QStringLiteral("i"), L1 }, { QStringLiteral("m"), QLatin1String(model) } }),
                          1)
                    << model;
            EXPECT_EQ(detail(detailTable), (QMap<int, QList<double>>{ { L1, { 20, 10, 10, 0 } } }));
            expectSharesAddUp(item, detailTable);
            EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
            EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
            EXPECT_EQ(testsupport::LinesWhoseProductAndModelDisagree(conn()), QStringList());
            form.reset();
        }
    }
}

} // namespace
