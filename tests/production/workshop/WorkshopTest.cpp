// The workshop chain driven as a user would: plans and completion receipts
// of workshops in three sections, what each picker offers per size, the
// allocation rows per order line, the receipt's renumbering and the
// workshop rights.

#include "fixtures/ProductionDb.h"
#include "fixtures/SourceBooks.h"
#include "production/MakeWs.h"
#include "production/WorkshopChain.h"

#include <functional>
#include <memory>
#include <tuple>

namespace {

using Sizes = QMap<QString, double>;
// What a picker offers per production line: {SQty, Size38, Size39, Size40}.
using Offer = QMap<int, QList<double>>;

class WorkshopTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterWorkshopPickers();
        int role = 300;
        for (int module : { 806, 807 }) {
            conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                       "VALUES (:r, :m, 1, 1, '11111111111')"),
                        { { QStringLiteral("r"), role }, { QStringLiteral("m"), module } });
            conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, 1)"),
                        { { QStringLiteral("u"), dm().CurrentUserId }, { QStringLiteral("r"), role } });
            ++role;
        }
        struct Shop {
            int section;
            const char* no;
            const char* name;
            int top;
        };
        for (const Shop& s : { Shop{ 1, "W1", "裁断", 1 }, Shop{ 2, "W2", "针车一", 0 }, Shop{ 2, "W2b", "针车二", 0 },
                               Shop{ 3, "W3", "成型", 0 } }) {
            conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName, isUseTop) "
                                       "VALUES (:i, :n, :m, :m, :t)"),
                        { { QStringLiteral("i"), s.section },
                          { QStringLiteral("n"), QString::fromUtf8(s.no) },
                          { QStringLiteral("m"), QString::fromUtf8(s.name) },
                          { QStringLiteral("t"), s.top } });
            grantWorkshop(QString::fromUtf8(s.no));
        }
        orders();
        line = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                          { { L1, 45, { { "Size38", 15 }, { "Size39", 20 }, { "Size40", 10 } } } })
                   .first();
    }

public:
    void grantWorkshop(const QString& no)
    {
        conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES (:u, :w, 1)"),
                    { { QStringLiteral("u"), dm().CurrentUserId }, { QStringLiteral("w"), no } });
    }

    // What the picker of a document offers to the workshop's section.
    Offer offered(bool plan, const QString& shop)
    {
        std::unique_ptr<production::TfrmGetWorkshopLines> p;
        if (plan)
            p = std::make_unique<production::TfrmGetData8>(dm());
        else
            p = std::make_unique<production::TfrmGetData12>(dm());
        p->SectionNumber = production::SectionOf(dm(), shop).value_or(0);
        p->UseTop = !plan && production::ReceivesFromOrder(dm(), shop);
        p->setFilterText(QLatin1String(production::TfrmGetWorkshopLines::DateBox), QStringLiteral("0"));
        p->find();
        Offer out;
        for (p->AdoGetData.first(); !p->AdoGetData.eof(); p->AdoGetData.next()) {
            QList<double>& v = out[p->AdoGetData.asInt(QStringLiteral("MakeID"))];
            for (const char* f : { "SQty", "Size38", "Size39", "Size40" })
                v << p->AdoGetData.asFloat(QLatin1String(f));
        }
        return out;
    }

    template <class Form>
    Form& openBill()
    {
        auto f = std::make_unique<Form>(dm());
        Form& ref = *f;
        form = std::move(f);
        form->open();
        return ref;
    }

    // A new bill of the workshop with every offered line picked; said: the
    // message the pick then shows, when it shows one.
    void newBillPickingAll(const QString& shop, const QString& said = {})
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("WShopNO"), shop);
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& dlg) {
            auto& p = dynamic_cast<production::TfrmGetWorkshopLines&>(dlg);
            p.setFilterText(QLatin1String(production::TfrmGetWorkshopLines::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                p.DBGridEh1DblClick();
            return true;
        });
        if (!said.isEmpty())
            prompter.expectMessage(said);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGet")));
    }

    void setLine(double qty, const Sizes& sizes)
    {
        form->AdoItem.first();
        form->AdoItem.edit();
        for (const char* s : { "Size38", "Size39", "Size40" })
            form->AdoItem.setValue(QLatin1String(s), sizes.value(QLatin1String(s)));
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        form->AdoItem.post();
    }

    bool save()
    {
        const bool ran = form->runTool(QStringLiteral("bbSave"));
        return ran && !form->editing();
    }

    // Section 1 (W1) received the whole production line (45 = 15/20/10),
    // audited, before: its receipt S0 of model (and product, 0 for none).
    void receivedBySectionOne(const QString& model, int product)
    {
        conn().exec(QStringLiteral("INSERT INTO MakeWsIn_Master (ListNO, BillNO, WShopNO, State, IsUseSize, SizeTypeNO)"
                                   " VALUES ('S0', 'MR0', 'W1', 1, 1, '01')"));
        conn().exec(QStringLiteral("INSERT INTO MakeWsIn_Item (ListNO, MakeID, ProductID, P_ID, ProductNO, Type, Unit, Qty, Size38, Size39, Size40)"
                                   " VALUES ('S0', :m, :p, :i, :n, '男鞋', '双', 45, 15, 20, 10)"),
                    { { QStringLiteral("m"), line },
                      { QStringLiteral("p"), L1 },
                      { QStringLiteral("i"), product == 0 ? QVariant() : QVariant(product) },
                      { QStringLiteral("n"), model } });
    }

    void auditAll(const QString& master) { conn().exec(QStringLiteral("UPDATE %1 SET State = 1").arg(master)); }

    // Allocation rows per order line: {Qty, Size38, Size39, Size40}.
    QMap<int, QList<double>> detail(const QString& table)
    {
        QMap<int, QList<double>> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT * FROM %1").arg(table))) {
            auto col = [&r](const char* name) {
                for (auto it = r.begin(); it != r.end(); ++it)
                    if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                        return it.value();
                return QVariant();
            };
            QList<double>& v = out[col("ProductID").toInt()];
            if (v.isEmpty())
                v = { 0, 0, 0, 0 };
            int i = 0;
            for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
                v[i++] += col(f).toDouble();
        }
        return out;
    }

    // The production line made 40 = 38:10 39:20 40:10, as its order line L1.
    void lineOfForty()
    {
        conn().exec(QStringLiteral("UPDATE Make_Item SET Qty = 40, Size38 = 10 WHERE ID = :i"), { { QStringLiteral("i"), line } });
    }

    // What the production line (40 = 10/20/10) has open beyond the lines of
    // table: {Qty, Size38, Size39, Size40}.
    QList<double> openBeyond(const QString& table)
    {
        QList<double> open{ 40, 10, 20, 10 };
        const QVariantMap r = conn()
                                  .rows(QStringLiteral("SELECT SUM(Qty) AS q, SUM(Size38) AS s38, SUM(Size39) AS s39, SUM(Size40) AS s40"
                                                       " FROM %1 WHERE MakeID = :i")
                                            .arg(table),
                                        { { QStringLiteral("i"), line } })
                                  .front();
        int i = 0;
        for (const char* f : { "q", "s38", "s39", "s40" }) {
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                if (it.key().compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                    open[i] -= it.value().toDouble();
            ++i;
        }
        return open;
    }

    // The current line: {Qty, Size38, Size39, Size40}.
    QList<double> current()
    {
        QList<double> v;
        for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
            v << form->AdoItem.asFloat(QLatin1String(f));
        return v;
    }

    int line = 0;
    std::unique_ptr<production::TfrmMakeWsBill> form;
};

TEST_F(WorkshopTest, SectionsPassTheLineOnInOrder)
{
    // Section 2 waits for section 1's audited completions.
    EXPECT_TRUE(offered(true, QStringLiteral("W2")).isEmpty());
    EXPECT_EQ(offered(false, QStringLiteral("W1")).value(line), (QList<double>{ 45, 15, 20, 10 }));   // 接指令
    // Without 接指令 nothing was planned for section 1, so nothing can be received.
    conn().exec(QStringLiteral("UPDATE Workshop SET isUseTop = 0 WHERE WShopNO = 'W1'"));
    EXPECT_TRUE(offered(false, QStringLiteral("W1")).isEmpty());
    conn().exec(QStringLiteral("UPDATE Workshop SET isUseTop = 1 WHERE WShopNO = 'W1'"));

    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W1"));
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 45);
    EXPECT_EQ(form->AdoItem.asString(QStringLiteral("Make_BillNO")), QStringLiteral("S240305-01"));
    ASSERT_TRUE(save());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("MR240305-01"));
    // Received, not yet audited: W1 has nothing left, section 2 still nothing.
    EXPECT_TRUE(offered(false, QStringLiteral("W1")).isEmpty());
    EXPECT_TRUE(offered(true, QStringLiteral("W2")).isEmpty());
    auditAll(QStringLiteral("MakeWsIn_Master"));
    EXPECT_EQ(offered(true, QStringLiteral("W2")).value(line), (QList<double>{ 45, 15, 20, 10 }));

    // W2 plans part; W2b shares the pool and gets the rest.
    openBill<production::TfrmMakeWs>();
    newBillPickingAll(QStringLiteral("W2"));
    setLine(30, { { "Size38", 15 }, { "Size39", 15 } });
    ASSERT_TRUE(save());
    EXPECT_EQ(offered(true, QStringLiteral("W2b")).value(line), (QList<double>{ 15, 0, 5, 10 }));
    newBillPickingAll(QStringLiteral("W2b"));
    ASSERT_TRUE(save());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("MR240305-02"));
    EXPECT_TRUE(offered(true, QStringLiteral("W2")).isEmpty());
    EXPECT_EQ(detail(QStringLiteral("MakeWs_Detail")), (QMap<int, QList<double>>{ { L1, { 45, 15, 20, 10 } } }));

    // W2 reports 35 of the 45 planned for its section; W3 waits for the audit.
    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W2"));
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 45);
    setLine(35, { { "Size38", 15 }, { "Size39", 10 }, { "Size40", 10 } });
    ASSERT_TRUE(save());
    EXPECT_EQ(offered(false, QStringLiteral("W2b")).value(line), (QList<double>{ 10, 0, 10, 0 }));
    EXPECT_TRUE(offered(true, QStringLiteral("W3")).isEmpty());
    auditAll(QStringLiteral("MakeWsIn_Master"));
    EXPECT_EQ(offered(true, QStringLiteral("W3")).value(line), (QList<double>{ 35, 15, 10, 10 }));
    EXPECT_EQ(detail(QStringLiteral("MakeWsIn_Detail")), (QMap<int, QList<double>>{ { L1, { 80, 30, 30, 20 } } }));
}

// Where the site uses no sizes, a plan or completion line of the first
// section lowered and raised again takes what its production line (40 =
// 10/20/10) still has open for the section, in size order: 30 keeps
// 10/20/0, 35 takes 5 of 40 (10/20/5), 40 the other 5, and 30 then 40 again
// the same. After each save the production line and the order line have
// open sizes that add up to their open quantity, none below 0, and the
// allocation rows add up to the line.
TEST_F(WorkshopTest, ARaisedPartWhereSizesAreNotUsedTakesWhatItsLineHasOpenForTheSection)
{
    lineOfForty();
    dm().sys.isNoUseSize = true;
    const struct {
        double qty;
        QList<double> line;   // Qty, Size38, Size39, Size40 as stored
        QList<double> open;   // of the production line and of L1 after the save
    } steps[] = {
        { 30, { 30, 10, 20, 0 }, { 10, 0, 0, 10 } }, { 35, { 35, 10, 20, 5 }, { 5, 0, 0, 5 } },
        { 40, { 40, 10, 20, 10 }, { 0, 0, 0, 0 } },  { 30, { 30, 10, 20, 0 }, { 10, 0, 0, 10 } },
        { 40, { 40, 10, 20, 10 }, { 0, 0, 0, 0 } },
    };
    for (const bool plan : { true, false }) {
        SCOPED_TRACE(plan ? "plan" : "completion");
        if (plan)
            openBill<production::TfrmMakeWs>();
        else
            openBill<production::TfrmMakeWsIn>();
        const QString item = plan ? QStringLiteral("MakeWs_Item") : QStringLiteral("MakeWsIn_Item");
        const QString detailTable = plan ? QStringLiteral("MakeWs_Detail") : QStringLiteral("MakeWsIn_Detail");
        newBillPickingAll(QStringLiteral("W1"));
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        bool first = true;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.qty);
            if (!first)
                ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
            first = false;
            form->AdoItem.first();
            form->AdoItem.edit();
            form->AdoItem.setValue(QStringLiteral("Qty"), step.qty);
            form->AdoItem.post();
            ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            form->AdoItem.first();
            EXPECT_EQ(current(), step.line);
            EXPECT_EQ(openBeyond(item), step.open);
            EXPECT_EQ(openOf(L1, detailTable), step.open);
            expectSizesAddUp(item);
            expectSizesAddUp(detailTable);
            expectSharesAddUp(item, detailTable);
        }
    }
    EXPECT_EQ(prompter.pending(), 0);
}

// The production line 40 = 10/20/10 planned for the first section as
// 20/10/0 (30, sizes moved): 10 is open, 38 open below 0. The next plan's
// pick takes 10 = 0/10/0 and names 38 as taken beyond; saved, the line has
// 0 open with 38 at -10 (the over-plan named) and 40 at 10.
TEST_F(WorkshopTest, APickTakesOnlySizesOpenAboveZeroAndNamesTheOthers)
{
    lineOfForty();
    openBill<production::TfrmMakeWs>();
    newBillPickingAll(QStringLiteral("W1"));
    setLine(30, { { "Size38", 20 }, { "Size39", 10 } });
    ASSERT_TRUE(save());
    EXPECT_EQ(offered(true, QStringLiteral("W1")).value(line), (QList<double>{ 10, -10, 10, 10 }));
    newBillPickingAll(QStringLiteral("W1"), QStringLiteral("下列明细的尺码已超出订单数量，超出的尺码未带入，其余尺码按数量从小码取齐，"
                                                          "请核对各尺码数量：\nS240305-01 A100：38码超出10双"));
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(current(), (QList<double>{ 10, 0, 10, 0 }));
    ASSERT_TRUE(save());
    EXPECT_EQ(openBeyond(QStringLiteral("MakeWs_Item")), (QList<double>{ 0, -10, 0, 10 }));
    expectSizesAddUp(QStringLiteral("MakeWs_Item"));
    expectSizesAddUp(QStringLiteral("MakeWs_Detail"));
    expectSharesAddUp(QStringLiteral("MakeWs_Item"), QStringLiteral("MakeWs_Detail"));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(WorkshopTest, SummaryLinesSpreadOverTheirOrderLines)
{
    // A production line standing for L1 and L2 (50 ordered); another plan already holds 30 of L1.
    conn().exec(QStringLiteral("DELETE FROM Make_Item"));
    const int group = insertMake(QStringLiteral("M2"), QStringLiteral("S240305-02"), QStringLiteral("A"), { { 0, 50 } }).first();
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = :w WHERE ID = :i"),
                { { QStringLiteral("w"), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2) },
                  { QStringLiteral("i"), group } });
    insertUse(QStringLiteral("MakeWsIn_Detail"), L1, 30, {}, QStringLiteral("OTHER"));
    // A line whose condition is not an id list (an old raw condition) saves without rows.
    const int raw = insertMake(QStringLiteral("M3"), QStringLiteral("S240305-03"), QStringLiteral("A"), { { 0, 5 } }).first();
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE b.CustomerNO = 1 AND d.Area = ''x''' WHERE ID = :i"),
                { { QStringLiteral("i"), raw } });
    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W1"));
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    ASSERT_TRUE(save());
    // L1 had 10 left, L2 takes the remainder of the 50.
    const auto rows = detail(QStringLiteral("MakeWsIn_Detail"));
    EXPECT_DOUBLE_EQ(rows.value(L1).value(0), 40);
    EXPECT_DOUBLE_EQ(rows.value(L2).value(0), 40);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeWsIn_Item WHERE DetailNO1 IS NULL")), 1);
}

TEST_F(WorkshopTest, ReceiptNumberTakenMeanwhileIsRenumberedOnAsking)
{
    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W1"));
    // Another workstation saved under the same number first.
    conn().exec(QStringLiteral("INSERT INTO MakeWsIn_Master (ListNO, BillNO, WShopNO, State) VALUES ('X9', 'MR240305-01', 'W1', 0)"));
    prompter.expectMessage(QStringLiteral("编号 \"MR240305-01\" 已被其他用户使用，\r\n系统将为此单据生成新编号！"), core::Cancel);
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeWsIn_Item")), 0);
    prompter.expectMessage(QStringLiteral("已被其他用户使用"), core::Ok);
    ASSERT_TRUE(save());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("MR240305-02"));

    // The plan asks nothing: the number it proposed, taken, gives way to the
    // series' next free one, and the clerk is told; a typed one is refused.
    openBill<production::TfrmMakeWs>();
    auditAll(QStringLiteral("MakeWsIn_Master"));
    newBillPickingAll(QStringLiteral("W2"));
    conn().exec(QStringLiteral("INSERT INTO MakeWs_Master (ListNO, BillNO, WShopNO, State) VALUES ('X8', 'MR240305-01', 'W2', 0),"
                               " ('X7', 'MR240305-05', 'W2', 0)"));
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("MR240305-05"));
    prompter.expectMessage(QStringLiteral("单据编号必须唯一"));
    EXPECT_FALSE(save());
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("MR240305-01"));
    prompter.expectMessage(QStringLiteral("单据编号“MR240305-01”已被其他单据使用，本单已改用下一个编号“MR240305-06”保存。"));
    ASSERT_TRUE(save());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("MR240305-06"));
}

TEST_F(WorkshopTest, SaveChecksStopWithNothingWritten)
{
    conn().exec(QStringLiteral("UPDATE MakeWsIn_Master SET State = 1"));
    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W1"));
    struct Case {
        const char* field;
        QVariant value;
        const char* message;
    };
    const Case cases[] = {
        { "Unit", QString(), "[单位]不能为空，请先输入！" },
        { "Qty", 0, "[数量]不能为零，请先输入！" },
        { "Qty", 44, "[总数量]与各尺码的数量之和不相等，请修正！" },
    };
    for (const Case& c : cases) {
        form->AdoItem.first();
        const QVariant before = form->AdoItem.value(QLatin1String(c.field));
        form->AdoItem.edit();
        form->AdoItem.setValue(QLatin1String(c.field), c.value);
        form->AdoItem.post();
        prompter.expectMessage(QString::fromUtf8(c.message));
        EXPECT_FALSE(save()) << c.message;
        form->AdoItem.edit();
        form->AdoItem.setValue(QLatin1String(c.field), before);
        form->AdoItem.post();
    }
    form->AdoMaster.setValue(QStringLiteral("WShopNO"), QString());
    prompter.expectMessage(QStringLiteral("[生产车间]不能为空，请输入后再进行！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeWsIn_Master")), 0);
}

// Another workstation deletes the workshop while a receipt for it is being
// typed: the save refuses it by name and writes nothing, the lines kept.
TEST_F(WorkshopTest, ABillOfAWorkshopDeletedMeanwhileIsRefusedByName)
{
    openBill<production::TfrmMakeWsIn>();
    newBillPickingAll(QStringLiteral("W1"));
    ASSERT_GT(form->AdoItem.recordCount(), 0);
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    other->exec(QStringLiteral("DELETE FROM Workshop WHERE WShopNO = 'W1'"));
    prompter.expectMessage(QStringLiteral("生产车间“裁断”已被删除，请重新选择生产车间！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_GT(form->AdoItem.recordCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MakeWsIn_Master")), 0);
}

TEST_F(WorkshopTest, WorkshopRightsLimitCombosAndLists)
{
    openBill<production::TfrmMakeWs>();
    // The plan never offers the first section.
    QStringList shops;
    for (const auto& w : form->Workshops)
        shops << w.first;
    EXPECT_EQ(shops, (QStringList{ QStringLiteral("W2"), QStringLiteral("W2b"), QStringLiteral("W3") }));
    conn().exec(QStringLiteral("INSERT INTO MakeWs_Master (ListNO, BillNO, WShopNO, State) VALUES ('X1', 'MR1', 'W2', 0)"));
    conn().exec(QStringLiteral("DELETE FROM Popedom WHERE WShopNO IS NOT NULL"));
    auto& f = openBill<production::TfrmMakeWs>();
    EXPECT_TRUE(f.Workshops.isEmpty());
    EXPECT_EQ(f.AdoMaster.recordCount(), 0);
    // No workshop to default to: 新建 leaves it empty and the save asks for it.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    EXPECT_TRUE(f.AdoMaster.asString(QStringLiteral("WShopNO")).isEmpty());
    prompter.expectMessage(QStringLiteral("[生产车间]不能为空"));
    EXPECT_FALSE(save());
}

TEST_F(WorkshopTest, ABillsWorkshopIsFixedWhileItHasLines)
{
    auto workshopLocked = [this] {
        for (const framework::HeaderEditor& e : form->headerEditors)
            if (e.field == QLatin1String("WShopNO"))
                return e.readOnly;
        return false;
    };
    // What section 2 may take: W1's audited completions (for a plan), W2's audited plan (for a receipt).
    const struct {
        const char* bill;
        const char* source;   // the bill tables of what the picker offers
        const char* shop;
        std::function<void(WorkshopTest&)> open;
    } cases[] = {
        { "plan", "MakeWsIn", "W1", [](WorkshopTest& t) { t.openBill<production::TfrmMakeWs>(); } },
        { "completion receipt", "MakeWs", "W2", [](WorkshopTest& t) { t.openBill<production::TfrmMakeWsIn>(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bill);
        conn().exec(QStringLiteral("INSERT INTO %1_Master (ListNO, BillNO, WShopNO, State) VALUES ('S0', 'MR0', :w, 1)").arg(QLatin1String(c.source)),
                    { { QStringLiteral("w"), QLatin1String(c.shop) } });
        conn().exec(QStringLiteral("INSERT INTO %1_Item (ListNO, MakeID, ProductNO, Type, Unit, Qty) VALUES ('S0', :m, 'A100', '男鞋', '双', 45)")
                        .arg(QLatin1String(c.source)),
                    { { QStringLiteral("m"), line } });
        c.open(*this);
        newBillPickingAll(QStringLiteral("W2"));
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        EXPECT_TRUE(workshopLocked());
        ASSERT_TRUE(save());
        // Opened again, the stored lines keep it fixed.
        c.open(*this);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        EXPECT_TRUE(workshopLocked());
        // Without lines the workshop may be chosen again.
        form->AdoItem.remove();
        EXPECT_FALSE(workshopLocked());
        ASSERT_TRUE(form->runTool(QStringLiteral("bbCancel")));
    }
}

// The two bills of a workshop: the receipt of section 1, the plan of section 2.
const struct WorkshopBill {
    const char* name;
    const char* table;
    const char* shop;
    bool plan;
} kWorkshopBills[] = {
    { "车间完工入库", "MakeWsIn", "W1", false },
    { "车间生产计划", "MakeWs", "W2", true },
};

// A dispatch of a production line records what that line made: a line of
// 车间生产计划 or 车间完工入库 picked with 选取生产指令 keeps the production
// line's model, whatever its order line reads - one changed after
// production, or one a production line stored long ago never matched. The
// order line's model typed over it goes back; 保存 stores it, the shares
// add up to the line, and the order line's production stays what it was.
TEST_F(WorkshopTest, ALineOfAProductionLineKeepsItsModelWhateverItsOrderLineReads)
{
    // 订单必须审核: the order is audited again after its change.
    dm().sys.isMustCheck = true;
    conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1"));
    const int a100 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'")).toInt();
    const int b200 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'B200'")).toInt();
    const auto setModel = [this](const char* table, const char* key, int id, const char* model, int product) {
        conn().exec(QStringLiteral("UPDATE %1 SET ProductNO = :m, P_ID = :p WHERE %2 = :i").arg(QLatin1String(table), QLatin1String(key)),
                    { { QStringLiteral("m"), QString::fromUtf8(model) }, { QStringLiteral("p"), product }, { QStringLiteral("i"), id } });
    };
    const struct {
        const char* name;
        const char* made;      // the production line's model
        const char* ordered;   // its order line's
        std::function<void()> apply;
    } histories[] = {
        { "order line changed from A100 to B200 after production", "A100", "B200",
          [&] {
              conn().exec(QStringLiteral("UPDATE Order_Master SET State = 0 WHERE ListNO = 'O1'"));
              setModel("Order_Item", "ProductID", L1, "B200", b200);
              conn().exec(QStringLiteral("UPDATE Order_Master SET State = 1 WHERE ListNO = 'O1'"));
          } },
        { "production line stored by an older version as B200, its order line A100", "B200", "A100",
          [&] { setModel("Make_Item", "ID", line, "B200", b200); } },
    };
    for (const auto& h : histories)
        for (const auto& b : kWorkshopBills) {
            SCOPED_TRACE(std::string(h.name) + " / " + b.name);
            for (const char* t : { "MakeWs_Master", "MakeWs_Item", "MakeWs_Detail", "MakeWsIn_Master", "MakeWsIn_Item", "MakeWsIn_Detail" })
                conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
            setModel("Order_Item", "ProductID", L1, "A100", a100);
            setModel("Make_Item", "ID", line, "A100", a100);
            h.apply();
            const QString made = QString::fromUtf8(h.made);
            if (b.plan) {
                receivedBySectionOne(made, 0);
                openBill<production::TfrmMakeWs>();
            } else {
                openBill<production::TfrmMakeWsIn>();
            }
            const QMap<int, double> produced = testsupport::NetProduction(conn());
            newBillPickingAll(QString::fromUtf8(b.shop));
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            EXPECT_EQ(form->AdoItem.asString(QStringLiteral("ProductNO")), made);
            form->AdoItem.edit();
            prompter.expectMessage(QStringLiteral("选取的生产指令单明细行不能修改[型号]！"));
            form->AdoItem.setValue(QStringLiteral("ProductNO"), QString::fromUtf8(h.ordered));
            EXPECT_EQ(form->AdoItem.asString(QStringLiteral("ProductNO")), made);
            form->AdoItem.post();
            EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(prompter.pending(), 0);
            const QString item = QLatin1String(b.table) + QStringLiteral("_Item");
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MakeID = :m AND ProductNO = :n AND Qty = 45").arg(item),
                            { { QStringLiteral("m"), line }, { QStringLiteral("n"), made } }),
                      1);
            expectSharesAddUp(item, QLatin1String(b.table) + QStringLiteral("_Detail"));
            EXPECT_EQ(detail(QLatin1String(b.table) + QStringLiteral("_Detail")), (QMap<int, QList<double>>{ { L1, { 45, 15, 20, 10 } } }));
            EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
            EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
            EXPECT_EQ(testsupport::NetProduction(conn()), produced);
            form.reset();
        }
}

// A bill of 车间完工入库 or 车间生产计划 of the production line (A100,
// product a100) stored; the production line then reads B200 (product b200,
// as an older version stored it). 复制单据来新建 of the stored bill takes
// B200 with b200 together, as a copy takes its source line's; the stored
// line keeps A100 with a100.
TEST_F(WorkshopTest, ACopyTakesItsProductionLinesModelAndProductTogether)
{
    conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1"));
    const int a100 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'")).toInt();
    const int b200 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'B200'")).toInt();
    for (const auto& b : kWorkshopBills) {
        SCOPED_TRACE(b.name);
        for (const char* t : { "MakeWs_Master", "MakeWs_Item", "MakeWs_Detail", "MakeWsIn_Master", "MakeWsIn_Item", "MakeWsIn_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        conn().exec(QStringLiteral("UPDATE Make_Item SET ProductNO = 'A100', P_ID = :p"), { { QStringLiteral("p"), a100 } });
        const auto open = [&] {
            if (b.plan)
                openBill<production::TfrmMakeWs>();
            else
                openBill<production::TfrmMakeWsIn>();
        };
        if (b.plan)
            receivedBySectionOne(QStringLiteral("A100"), a100);
        open();
        newBillPickingAll(QString::fromUtf8(b.shop));
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        setLine(15, { { "Size38", 15 } });
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        const QString stored = form->AdoMaster.asString(QStringLiteral("BillNO"));
        conn().exec(QStringLiteral("UPDATE Make_Item SET ProductNO = 'B200', P_ID = :p"), { { QStringLiteral("p"), b200 } });
        open();
        prompter.expectInput(stored, QStringLiteral("被复制"));
        ASSERT_TRUE(form->runTool(QStringLiteral("Add_2")));
        form->AdoMaster.setValue(QStringLiteral("WShopNO"), QString::fromUtf8(b.shop));
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        EXPECT_EQ(form->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
        EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("P_ID")), b200);
        setLine(10, { { "Size39", 10 } });
        EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompter.pending(), 0);
        const QString item = QLatin1String(b.table) + QStringLiteral("_Item");
        for (const auto& [model, product, qty] : { std::tuple{ "A100", a100, 15 }, std::tuple{ "B200", b200, 10 } })
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MakeID = :m AND ProductNO = :n AND P_ID = :p AND Qty = :q"
                                           " AND ListNO <> 'S0'")
                                .arg(item),
                            { { QStringLiteral("m"), line }, { QStringLiteral("n"), QLatin1String(model) }, { QStringLiteral("p"), product },
                              { QStringLiteral("q"), qty } }),
                      1)
                << model;
        expectSharesAddUp(item, QLatin1String(b.table) + QStringLiteral("_Detail"));
        EXPECT_EQ(testsupport::LinesOffTheirSourceProduct(conn()), QStringList());
        EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
        EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
        form.reset();
    }
}

} // namespace
