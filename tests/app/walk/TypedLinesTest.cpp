// Every line typed by hand into a bill is stored under that bill. Each bill
// window is opened by class name as the main menu opens it (the manager
// logged in, the factory's master data typed in), a new bill gets its
// header, 增行 and a line typed by its code or model (the window's look-ups
// fill the rest), 保存; the line must then be read back from the bill's own
// rows (ListNO) and shown by the window after 刷新. A bill window whose line
// grid takes typed lines but has no case below fails the sweep, so a new
// window cannot slip past it.

#include "fixtures/FactoryWalk.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "db/IniFile.h"
#include "core/ui/WindowRegistry.h"
#include "framework/Base2.h"
#include "framework/GetBase1.h"
#include "materials/GoodsCheck.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <utility>

namespace {

using Values = QList<std::pair<const char*, QVariant>>;

struct TypedLine {
    const char* className;
    Values header;          // set in order, as the clerk fills the header
    Values line;            // typed into the new line, in column order
    const char* keyField;   // the typed value read back by
    bool wageSystem = false;   // the line names a piece-work employee of the wage database
    bool runningNumber = false;   // the header names an audited production line by its running number (RunningNumber)
};

const QString RunningNumber = QStringLiteral("LS-001");

const QVariant Depot = walkdata::MaterialDepot;
const QVariant Shop = walkdata::CuttingShop;
const QVariant Cutting = QStringLiteral("裁断车间");
const QVariant Tannery = walkdata::Supplier1;
const QVariant Customer = walkdata::Customer1;
const QVariant Monthly = QStringLiteral("月结");
const QVariant Laces = QStringLiteral("M004");
const QVariant Model = QStringLiteral("A100");
const QVariant Ladies = walkdata::ProductType;
const QVariant Pairs = QStringLiteral("双");

Values materialLine(double qty)
{
    return { { "GoodsNO_BM", Laces }, { "Qty", qty } };
}
Values outputLine()
{
    return { { "ProductNO", Model }, { "Type", Ladies }, { "Unit", Pairs }, { "ProcessName", QStringLiteral("压机") }, { "Qty", 10.0 },
             { "EmployeeName", QStringLiteral("王一") } };
}
const Values productLine = { { "ProductNO", Model }, { "Type", Ladies }, { "Unit", Pairs }, { "Qty", 10.0 }, { "Price", 120.0 } };

// In the order a site works, so that stock typed in by the receipt is there to issue.
const TypedLine Cases[] = {
    { "TfrmGoodsIN", { { "DepotNO", Depot }, { "ProviderName", Tannery }, { "PayType", Monthly } }, materialLine(50), "GoodsNO_BM" },
    { "TfrmGoodsReOut", { { "DepotNO", Depot }, { "DeptName", Cutting } }, materialLine(2), "GoodsNO_BM" },
    { "TfrmGoodsMachining", { { "DepotNO", Depot }, { "ProviderName", Tannery }, { "PayType", Monthly } },
      { { "GoodsNO_BM", Laces }, { "Qty", 2.0 }, { "Qty1", 2.0 }, { "Processing", QStringLiteral("电绣") } }, "GoodsNO_BM" },
    { "TfrmGoodsOut", { { "DepotNO", Depot }, { "DeptName", Cutting } }, materialLine(1), "GoodsNO_BM" },
    { "TfrmGoodsReIN", { { "DepotNO", Depot }, { "ProviderName", Tannery }, { "PayType", Monthly } }, materialLine(1), "GoodsNO_BM" },
    { "TfrmGoodsSale", { { "DepotNO", Depot }, { "ProviderName", Customer }, { "PayType", Monthly } }, materialLine(1), "GoodsNO_BM" },
    { "TfrmGoodsMove", { { "FromDepotNO", Depot }, { "ToDepotNO", walkdata::SundriesDepot } }, materialLine(1), "GoodsNO_BM" },
    { "TfrmGoodsOutTW", { { "DepotNO", Depot }, { "ProviderName", Tannery } },
      { { "GoodsNO_BM", Laces }, { "Qty", 1.0 }, { "GoodsNO_BM1", QStringLiteral("M005") }, { "Qty1", 1.0 } }, "GoodsNO_BM" },
    { "TfrmGoodsCheck", { { "DepotNO", Depot } }, { { "GoodsNO_BM", Laces }, { "FactQty", 45.0 } }, "GoodsNO_BM" },
    { "TfrmMaterielRequirement", { { "SaleOrder", QStringLiteral("SC-1") } }, materialLine(5), "GoodsNO_BM" },
    { "TfrmStockPlanning", { { "ProviderName", Tannery } }, materialLine(15), "GoodsNO_BM" },
    { "TfrmOutPlanning", {}, materialLine(5), "GoodsNO_BM" },
    { "TfrmQuotedPrice", { { "Customer", Customer }, { "ProductNO", Model }, { "Type", Ladies } },
      { { "Item", QStringLiteral("鞋面") }, { "Qty", 1.0 }, { "Price", 20.0 } }, "Item" },
    { "TfrmOrder", { { "Customer", Customer } }, productLine, "ProductNO" },
    { "TfrmOrder_LaL", { { "Customer", Customer } }, productLine, "ProductNO" },
    { "TfrmSale", { { "Customer", Customer } }, productLine, "ProductNO" },
    { "TfrmSaleOut", { { "Customer", Customer } }, productLine, "ProductNO" },
    { "TfrmSaleCK", { { "Customer", Customer } }, productLine, "ProductNO" },
    { "TfrmMake", {}, productLine, "ProductNO" },
    { "TfrmMakeWs", { { "WShopNO", Shop } }, productLine, "ProductNO" },
    { "TfrmMakeWsIn", { { "WShopNO", Shop } }, productLine, "ProductNO" },
    { "TfrmProductIn", { { "DepotNO", walkdata::ProductDepot } }, productLine, "ProductNO" },
    { "TfrmBOM", { { "ProductNO", QStringLiteral("C300") }, { "Type", Ladies }, { "Customer", walkdata::Customer2 } }, materialLine(1),
      "GoodsNO_BM" },
    { "TfrmMakePlan", {}, productLine, "ProductNO" },
    { "TfrmOrderDeductStock", {}, productLine, "ProductNO" },
    { "TfrmMakeTransPlan", { { "WShopNO", Shop } }, productLine, "ProductNO" },
    { "TfrmMakeWG", { { "ProviderName", Tannery } }, productLine, "ProductNO" },
    { "TfrmProductInWG", { { "DepotNO", walkdata::ProductDepot }, { "ProviderName", Tannery } }, productLine, "ProductNO" },
    { "TfrmCraft", { { "ProductNO", Model }, { "LastNO", QStringLiteral("L-1") } }, { { "Item", QStringLiteral("鞋面") } }, "Item" },
    { "TfrmGoodsBOM", { { "MaterialName", QStringLiteral("黄牛皮") }, { "MUnit", QStringLiteral("平方尺") } }, materialLine(1), "GoodsNO_BM" },
    { "TfrmMakeAllot", {}, productLine, "ProductNO" },
    { "TfrmOutput_LaL", { { "MakeNO", RunningNumber } }, { { "ProcessName", QStringLiteral("包装") }, { "Qty", 10.0 } }, "ProcessName", true,
      true },
    { "TfrmOutput", {}, outputLine(), "ProductNO", true },
};

// Bill windows whose grid takes 增行 but whose line is only made by a pick:
// an outside receipt's material, name and unit are its issue's result
// material (read-only), so a line added by hand cannot be saved at all.
const QStringList PickedLinesOnly = { QStringLiteral("TfrmGoodsINTW") };

// The table a bill window keeps its lines in, as its line dataset reads them.
QString lineTable(const framework::TfrmBase2& f)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\bFROM\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption).match(f.AdoItem.sql().join(QLatin1Char(' ')));
    return m.captured(1);
}

// Answers every message with its default button and keeps its text.
class Recorder : public testsupport::DefaultAnswers {
public:
    int message(const QString& text, const QString& caption, core::Icon icon, int buttons, int defaultButton) override
    {
        texts << text;
        return DefaultAnswers::message(text, caption, icon, buttons, defaultButton);
    }
    QStringList texts;
};

class TypedLines : public ::testing::Test {
protected:
    testsupport::ScriptedPrompter installing;
    Recorder prompter;
    testsupport::ModuleDb db;

    void SetUp() override
    {
        db.dm.prompter = &installing;
        walkdata::install(db.dm);
        db.dm.prompter = &prompter;
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }

    // The wage database of the sister product with one press worker, 王一.
    void installWageSystem()
    {
        if (wageSystem)
            return;
        wageSystem = true;
        db.tdb.createHrDatabase();
        const QString hr = db.tdb.hrDatabase();
        db::IniFile(db.dm.AppPath + QStringLiteral("Setting.INI")).writeString(QStringLiteral("USER SETTING"), QStringLiteral("HRDatabase"), hr);
        db.conn().exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo, EmployeeName, Recoll, WorkState) VALUES (1, '001', :m, '', 0)")
                           .arg(db.conn().dialect().hrTable(hr, QStringLiteral("Employee"))),
                       { { QStringLiteral("m"), QStringLiteral("王一") } });
        db.dm.HRDatabase = hr;
        db.dm.sys.UseQZHR = true;
    }
    bool wageSystem = false;

    // An audited production order whose A100 line carries the running number RunningNumber.
    void auditRunningNumber()
    {
        walkdata::Window w(db.dm, QStringLiteral("TfrmMake"));
        auto& f = w.form<framework::TfrmBase2>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        for (const auto& [field, value] : productLine)
            if (f.AdoItem.hasField(QLatin1String(field)))
                f.AdoItem.setValue(QLatin1String(field), value);
        f.AdoItem.setValue(QStringLiteral("MakeNO"), RunningNumber);
        f.AdoItem.post();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(f.editing()) << prompter.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheckup"))) << prompter.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Make_Item a JOIN Make_Master b ON a.ListNO = b.ListNO "
                                                  "WHERE b.State = 1 AND a.MakeNO = :n"),
                                   { { QStringLiteral("n"), RunningNumber } })
                      .toInt(),
                  1)
            << prompter.texts.join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(TypedLines, EveryLineTypedIntoABillIsStoredUnderThatBill)
{
    QSet<QString> covered;
    // One case: its failures stop it, not the sweep.
    auto typeOne = [&](const TypedLine& c) {
        const QString cls = QString::fromLatin1(c.className);
        if (c.wageSystem)
            installWageSystem();
        if (c.runningNumber) {
            ASSERT_NO_FATAL_FAILURE(auditRunningNumber());
        }
        walkdata::Window w(db.dm, cls);
        auto& f = w.form<framework::TfrmBase2>();
        prompter.texts.clear();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        for (const auto& [field, value] : c.header)
            if (f.AdoMaster.hasField(QLatin1String(field)))
                f.AdoMaster.setValue(QLatin1String(field), value);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd"))) << prompter.texts.join(QLatin1Char('|')).toStdString();
        // A column the window's lines do not have (单价 of a production line) is left out.
        for (const auto& [field, value] : c.line)
            if (f.AdoItem.hasField(QLatin1String(field)))
                f.AdoItem.setValue(QLatin1String(field), value);
        f.AdoItem.post();
        const QString listNO = f.AdoMaster.asString(QStringLiteral("ListNO"));
        const QString typed = f.AdoItem.asString(QLatin1String(c.keyField));
        ASSERT_FALSE(typed.isEmpty());
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(f.editing()) << prompter.texts.join(QLatin1Char('|')).toStdString();

        const QString table = lineTable(f);
        ASSERT_FALSE(table.isEmpty());
        EXPECT_EQ(db.conn()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = :l AND %2 = :v").arg(table, QLatin1String(c.keyField)),
                              { { QStringLiteral("l"), listNO }, { QStringLiteral("v"), typed } })
                      .toInt(),
                  1)
            << "the typed line is stored under its bill";
        EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO IS NULL OR ListNO = ''").arg(table)).toInt(), 0)
            << "no line stored without a bill";
        for (const char* step : { "saved", "refreshed" }) {
            EXPECT_TRUE(f.AdoItem.active() && f.AdoItem.locate(QLatin1String(c.keyField), typed))
                << "the window shows the line when " << step;
            f.runTool(QStringLiteral("bbRefresh"));
        }
    };
    for (const TypedLine& c : Cases) {
        SCOPED_TRACE(c.className);
        covered.insert(QString::fromLatin1(c.className));
        try {
            typeOne(c);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // Every bill window whose line grid takes typed lines is among the cases.
    QStringList uncovered;
    const auto& registry = core::WindowRegistry::instance();
    for (const QString& cls : registry.classNames()) {
        if (registry.isDialog(cls) || covered.contains(cls))
            continue;
        walkdata::Window w(db.dm, cls);
        auto* f = w.findForm<framework::TfrmBase2>();
        if (!f || !f->toolState(QStringLiteral("bbAddList")).enabled)
            continue;
        prompter.texts.clear();
        f->runTool(QStringLiteral("bbAddList"));
        if (f->editing() && f->toolState(QStringLiteral("bbAdd")).enabled && !f->lineGridReadOnly() && !PickedLinesOnly.contains(cls))
            uncovered << cls;
        f->runTool(QStringLiteral("bbCancel"));
    }
    EXPECT_EQ(uncovered.join(QLatin1Char(',')).toStdString(), "") << "bill windows taking typed lines without a case";
    QStringList checked(covered.cbegin(), covered.cend());
    checked.sort();
    std::printf("typed lines checked in: %s\n", qPrintable(checked.join(QStringLiteral(", "))));
}

// ---- picks that read the stored lines again -----------------------------------------------

// Answers every picker by 查询, 全部勾取 and 确定; the question before unsaved
// lines are dropped with No; other messages with their default button.
class PickAnswers : public Recorder {
public:
    int message(const QString& text, const QString& caption, core::Icon icon, int buttons, int defaultButton) override
    {
        if (text.contains(QStringLiteral("后将放弃这些修改"))) {
            texts << text;
            ++asked;
            return core::No;
        }
        return Recorder::message(text, caption, icon, buttons, defaultButton);
    }
    bool runDialog(core::DialogForm& form) override
    {
        auto* picker = dynamic_cast<framework::TfrmGetBase1*>(&form);
        if (!picker)
            return false;
        picker->bbFindExecute();
        if (!picker->AdoGetData.active() || picker->AdoGetData.isEmpty())
            return false;
        ++offered;
        picker->CheckBoxAllClick(true);
        picker->bbOKExecute();
        return true;
    }
    int asked = 0;
    int offered = 0;
};

// The stored lines a pick offers: 50 laces received today into the material
// depot against purchase line 999 (a batch, a receipt line to return), an
// audited requirement of 12 laces (for purchase orders and issue plans), an
// audited outside-processing issue of laces into glue, and today's audited
// production line of A100 for customer 1 (its audited bill of materials).
void seedSources(testsupport::ModuleDb& db)
{
    db::Connection& c = db.conn();
    const QVariant now = c.bindValue(db.dm.clk().now());
    const QString depot = walkdata::MaterialDepot;
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderNO, ProviderName, Create_Date)"
                          " VALUES ('SRC-R', 'RK-SRC', 1, :p, 1, 1, :s, :d)"),
           { { QStringLiteral("p"), depot }, { QStringLiteral("s"), walkdata::Supplier1 }, { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price, spID)"
                          " VALUES ('SRC-R', 4, 'M004', '鞋带', '对', 50, 0.5, 999)"));
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, BillType, State, Create_Date)"
                          " VALUES ('SRC-Q', 'XQ-SRC', '订单物料需求', 1, :d)"),
           { { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, P_Qty, Price,"
                          " SaleOrder, ProductNO, ProviderNO, ProviderName) VALUES ('SRC-Q', 4, 'M004', '鞋带', '对', 12, 10, 0.5,"
                          " 'SC-SRC', 'A100', 1, :s)"),
           { { QStringLiteral("s"), walkdata::Supplier1 } });
    c.exec(QStringLiteral("INSERT INTO GoodsOutTW_Master (ListNO, BillNO, DepotNO, State, ProviderNO, ProviderName, Create_Date)"
                          " VALUES ('SRC-T', 'TW-SRC', :p, 1, 1, :s, :d)"),
           { { QStringLiteral("p"), depot }, { QStringLiteral("s"), walkdata::Supplier1 }, { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO GoodsOutTW_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, GoodsNO1, Qty1)"
                          " VALUES ('SRC-T', 4, 'M004', '鞋带', '对', 2, 5, 2)"));
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, Create_Date) VALUES ('SRC-M', 'SC-SRC', 'A', 1, :d)"),
           { { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, Customer, Unit, Qty) VALUES ('SRC-M', 'A100', :t, :c, '双', 10)"),
           { { QStringLiteral("t"), walkdata::ProductType }, { QStringLiteral("c"), walkdata::Customer1 } });
}

class UnsavedLinesPicks : public TypedLines {
protected:
    PickAnswers answers;
    void SetUp() override
    {
        TypedLines::SetUp();
        seedSources(db);
        db.dm.sys.isGetGInID = true;
        db.dm.prompter = &answers;
    }
};

// Every pick of every bill window, run on a bill holding a line typed and
// not saved, keeps that line unless the clerk agreed to drop it: a pick that
// reads the stored lines again asks first, and on 否 changes nothing. The
// picks known to read the lines again must have asked (their sources are
// there). 托外入库 takes its lines only by a pick: its unsaved lines are
// those of a first pick. 生成盘点单 loads the sheet anew in the same way.
TEST_F(UnsavedLinesPicks, EveryPickThatReadsTheStoredLinesAgainAsksBeforeItDropsUnsavedOnes)
{
    QStringList asking, offeredOnly;
    auto pendingLines = [](const framework::TfrmBase2& f) { return f.AdoItem.active() ? f.AdoItem.recordCount() : -1; };
    auto tryPicks = [&](framework::TfrmBase2& f, const QString& cls, const QString& keyField, const QString& typed) {
        for (const framework::ToolItem& item : f.toolItems()) {
            // A transfer's stock picks go with 增行 rather than the edit state.
            if (!(item.pick || item.caption.startsWith(QStringLiteral("选取"))) || !f.toolState(item.name).enabled)
                continue;
            SCOPED_TRACE(item.name.toStdString());
            const QString pick = cls + QLatin1Char('.') + item.name;
            const int before = pendingLines(f);
            answers.asked = answers.offered = 0;
            f.runTool(item.name);
            if (answers.asked > 0) {
                asking << pick;
                EXPECT_EQ(pendingLines(f), before) << pick.toStdString() << ": 否 leaves the lines as they were";
                EXPECT_EQ(answers.offered, 0) << pick.toStdString() << ": asked before its picker opens, 否 opens none";
            } else if (answers.offered > 0) {
                offeredOnly << pick;
            }
            EXPECT_TRUE(f.AdoItem.active() && f.AdoItem.locate(keyField, typed))
                << pick.toStdString() << " dropped the unsaved line " << typed.toStdString();
        }
    };
    for (const TypedLine& c : Cases) {
        const QString cls = QString::fromLatin1(c.className);
        SCOPED_TRACE(c.className);
        if (c.wageSystem || c.runningNumber)
            continue;   // their picks take from production lines the wage system feeds; none reads the lines again
        try {
            walkdata::Window w(db.dm, cls);
            auto& f = w.form<framework::TfrmBase2>();
            ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
            for (const auto& [field, value] : c.header)
                if (f.AdoMaster.hasField(QLatin1String(field)))
                    f.AdoMaster.setValue(QLatin1String(field), value);
            ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
            for (const auto& [field, value] : c.line)
                if (f.AdoItem.hasField(QLatin1String(field)))
                    f.AdoItem.setValue(QLatin1String(field), value);
            // Told from picked lines of the same material by its note.
            QString keyField = QLatin1String(c.keyField);
            if (f.AdoItem.hasField(QStringLiteral("Memo1"))) {
                f.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("手工录入"));
                keyField = QStringLiteral("Memo1");
            }
            f.AdoItem.post();
            const QString typed = f.AdoItem.asString(keyField);
            tryPicks(f, cls, keyField, typed);
            if (cls == QLatin1String("TfrmGoodsCheck")) {
                answers.asked = 0;
                const int before = pendingLines(f);
                f.AdoMaster.setValue(QStringLiteral("GoodsType"), QString());   // every category
                dynamic_cast<materials::TfrmGoodsCheck&>(f).BitBtn1Click();
                if (answers.asked > 0)
                    asking << cls + QStringLiteral(".生成盘点单");
                EXPECT_EQ(pendingLines(f), before);
                EXPECT_TRUE(f.AdoItem.locate(keyField, typed)) << "生成盘点单 dropped the typed line";
            }
            f.runTool(QStringLiteral("bbCancel"));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    {
        // 托外入库: a first pick, then the second one finds its lines unsaved.
        SCOPED_TRACE("TfrmGoodsINTW");
        walkdata::Window w(db.dm, QStringLiteral("TfrmGoodsINTW"));
        auto& f = w.form<framework::TfrmBase2>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::MaterialDepot);
        answers.asked = 0;
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSelect")));
        ASSERT_EQ(answers.asked, 0) << "nothing to drop yet";
        ASSERT_GT(f.AdoItem.recordCount(), 0) << "the outside issue is offered";
        f.AdoItem.first();
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("第一次选取"));
        f.AdoItem.post();
        tryPicks(f, QStringLiteral("TfrmGoodsINTW"), QStringLiteral("Memo1"), QStringLiteral("第一次选取"));
        f.runTool(QStringLiteral("bbCancel"));
    }
    const QStringList mustAsk = { QStringLiteral("TfrmGoodsOut.bbGetMX"),      QStringLiteral("TfrmGoodsReIN.bbSelect"),
                                  QStringLiteral("TfrmGoodsMove.bbGetHZ"),     QStringLiteral("TfrmGoodsMove.bbGetMX"),
                                  QStringLiteral("TfrmGoodsOutTW.bbGetMX"),    QStringLiteral("TfrmGoodsCheck.生成盘点单"),
                                  QStringLiteral("TfrmMaterielRequirement.bbSelect"), QStringLiteral("TfrmStockPlanning.bbSelect"),
                                  QStringLiteral("TfrmOutPlanning.bbSelect"),  QStringLiteral("TfrmGoodsINTW.bbSelect"),
                                  QStringLiteral("TfrmMakeAllot.bbSelect") };
    for (const QString& pick : mustAsk)
        EXPECT_TRUE(asking.contains(pick)) << pick.toStdString() << " did not ask (asked: " << asking.join(QLatin1Char(',')).toStdString()
                                           << "; took lines without asking: " << offeredOnly.join(QLatin1Char(',')).toStdString() << ')';
    std::printf("picks that asked: %s\npicks that added lines and kept the typed ones: %s\n", qPrintable(asking.join(QStringLiteral(", "))),
                qPrintable(offeredOnly.join(QStringLiteral(", "))));
}

} // namespace
