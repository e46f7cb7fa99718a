// An order line changed on one workstation - its 型号, or its 规格 naming
// another product of the same model - and posted while nothing used it,
// while another workstation produces or delivers from it. The order's save
// checks the changed line again under the lock the production order and the
// delivery note take on the order lines they pick, so the later of the two
// is refused in the line guard's words and nothing of it is stored; a line
// nobody took saves. With 必须审核 on, a pick meets the order's 反审: it lands
// while the order is audited, or sees it open and is refused; so does a pick
// of the stock adjustment, of output in order mode (under its own switch)
// and of the cancellation and closing registers.

#include "core/Sizes.h"
#include "fixtures/ProductionDb.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeAllot.h"
#include "production/Output.h"
#include "production/OutputPickers.h"
#include "sales/Delivery.h"
#include "sales/Order.h"
#include "sales/OrderRegisters.h"

#include <functional>
#include <memory>

namespace {

// A document that takes order lines.
struct Taker {
    const char* name;
    std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)> make;
    QString item, detail;
    QString usedWords;   // the line guard's refusal of a change of a line it took
};

const QList<Taker>& takers()
{
    static const QList<Taker> kinds = {
        { "生产指令单", [](core::TDM& d) { auto f = std::make_unique<production::TfrmMake>(d); f->open(); return f; },
          QStringLiteral("Make_Item"), QStringLiteral("Make_Detail"),
          QStringLiteral("在生产指令中已经使用，不能再更改此条销售记录！\n要多订可以新增一行") },
        { "销售发货", [](core::TDM& d) { auto f = std::make_unique<sales::TfrmSale>(d); f->open(); return f; },
          QStringLiteral("Sale_Item"), QStringLiteral("Sale_Detail"),
          QStringLiteral("在销售发货中已经使用，不能再更改此条销售记录！\n要多订可以新增一行") },
    };
    return kinds;
}

// What the clerk types over the order line A100 标准.
struct Change {
    const char* name;
    const char* field;
    const char* value;
    const char* product;   // the model and 规格 the line then holds (the product they name, if any)
    const char* spec;
};

const Change kChanges[] = {
    { "规格", "Spec", "加宽", "A100", "加宽" },
    { "型号", "ProductNO", "B200", "B200", "标准" },
};

// Ticks, in the picker the window opens, the rows whose ProductID is line
// (0: every row), dates not limited.
std::function<bool(core::DialogForm&)> tick(int line, const char* kind = nullptr)
{
    return [line, kind](core::DialogForm& form) {
        auto& g = dynamic_cast<framework::TfrmGetBase1&>(form);
        g.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        if (kind)
            g.setFilterText(QLatin1String(production::TfrmGetOrder5::KindBox), QString::fromUtf8(kind));
        if (auto* output = dynamic_cast<production::TfrmOutputPicker*>(&g))
            output->setFilterText(QLatin1String(production::TfrmOutputPicker::ProcessFilter), QStringLiteral("压机"));
        g.find();
        for (g.AdoGetData.first(); !g.AdoGetData.eof(); g.AdoGetData.next())
            if (line == 0 || g.AdoGetData.asInt(QStringLiteral("ProductID")) == line)
                g.DBGridEh1DblClick();
        return true;
    };
}

class OrderLineChange : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        dm().sys.isMustCheck = false;
        // A second product of model A100.
        conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('A100', '加宽', '双', 28)"));
    }

    int productID(const char* model, const char* spec)
    {
        return count(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = :m AND Spec = :s"),
                     { { QStringLiteral("m"), QString::fromUtf8(model) }, { QStringLiteral("s"), QString::fromUtf8(spec) } });
    }

    // Order O1 (D240305-001) of state: L A100 标准 100, M B200 加宽 40, each
    // naming its product.
    QList<int> order(int state)
    {
        for (const char* t : { "Order_Master", "Order_Item", "Sale_Master", "Sale_Item", "Sale_Detail", "Make_Master",
                               "Make_Item", "Make_Detail", "MakeAllot_Item", "MakeAllot_Detail", "Output_Master", "Output_Item",
                               "Output_Detail", "OrderRepeal", "OrderClose" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        const QList<int> lines = insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1,
                                             { { "A100", 100, 5 }, { "B200", 40, 6 } }, state);
        conn().exec(QStringLiteral("UPDATE Order_Item SET Spec = '标准', P_ID = :p WHERE ProductID = :l"),
                    { { QStringLiteral("p"), productID("A100", "标准") }, { QStringLiteral("l"), lines[0] } });
        conn().exec(QStringLiteral("UPDATE Order_Item SET Spec = '加宽', P_ID = :p WHERE ProductID = :l"),
                    { { QStringLiteral("p"), productID("B200", "加宽") }, { QStringLiteral("l"), lines[1] } });
        return lines;
    }

    // On window a (the order, in 修改): the change typed over order line
    // `line` and posted.
    static void typeChange(sales::TfrmOrder& a, int line, const Change& c)
    {
        ASSERT_TRUE(a.AdoItem.locate(QStringLiteral("ProductID"), line));
        a.AdoItem.edit();
        a.AdoItem.setValue(QLatin1String(c.field), QString::fromUtf8(c.value));
        a.AdoItem.post();
    }

    // The taker's part of a held run: t's window picks 80 of order line
    // `line` and saves it, the save held open while the other part runs.
    static auto takeHeld(const Taker& t, int line)
    {
        return [&t, line](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
            const auto a = t.make(w.dm);
            pickLine(*a, w.prompter, line);
            hold([&] { a->runTool(QStringLiteral("bbSave")); });
            EXPECT_FALSE(a->editing()) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
        };
    }

    // On window f, 新建 and order line `line` picked (80 of it); not saved.
    static void pickLine(framework::TfrmBase2& f, testsupport::RecordingPrompter& p, int line)
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F1"));
        p.dialog = tick(line);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), 80);
        f.AdoItem.post();
    }

    // On d: order O1 taken back from its audit (反审), its line `line`
    // given 规格 加宽, saved.
    static void unauditAndChange(core::TDM& d, testsupport::RecordingPrompter& p, int line)
    {
        p.answerYes = true;
        sales::TfrmOrder b(d);
        b.open();
        ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
        b.runTool(QStringLiteral("bbReCheckup"));
        ASSERT_TRUE(b.runTool(QStringLiteral("bbEdit")));
        typeChange(b, line, kChanges[0]);
        ASSERT_TRUE(b.runTool(QStringLiteral("bbSave")));
    }

    // The stored order line: model, 规格, product.
    QStringList storedLine(int line)
    {
        const QVariantMap r = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), line);
        return { r.value(QStringLiteral("ProductNO")).toString(), r.value(QStringLiteral("Spec")).toString(),
                 QString::number(r.value(QStringLiteral("P_ID")).toInt()) };
    }
    QStringList lineOf(const char* model, const char* spec)
    {
        return { QString::fromUtf8(model), QString::fromUtf8(spec), QString::number(productID(model, spec)) };
    }
};

// B changes L and posts it (nobody uses it yet); A, on its own workstation,
// produces or delivers 80 of L and saves; B saves. Then the same with A's
// save under way while B saves (B waits at the order lines' lock and sees
// A's take). B is refused in the line guard's words: the order keeps L as A
// took it, B keeps its edits, A's take stands as saved.
TEST_F(OrderLineChange, ALineAnotherWorkstationTookAfterThePostIsRefusedAtTheSave)
{
    const bool postgres = conn().dialect().isPostgres();
    for (const Taker& t : takers())
        for (const Change& c : kChanges)
            for (const bool held : { false, true }) {
                SCOPED_TRACE(std::string(t.name) + " " + c.name + (held ? " 同时保存" : " 先后保存"));
                const QList<int> lines = order(0);
                QStringList told;
                bool posted = false, bSaved = false;
                if (!held) {
                    sales::TfrmOrder b(dm());
                    b.open();
                    ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
                    ASSERT_TRUE(b.runTool(QStringLiteral("bbEdit")));
                    typeChange(b, lines[0], c);
                    {
                        testsupport::Workstation w(db, 1);
                        const auto a = t.make(w.dm);
                        pickLine(*a, w.prompter, lines[0]);
                        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
                        ASSERT_FALSE(a->editing()) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
                    }
                    prompter.expectMessage(t.usedWords);
                    b.runTool(QStringLiteral("bbSave"));
                    EXPECT_EQ(prompter.pending(), 0);
                    bSaved = !b.editing();
                    ASSERT_TRUE(b.AdoItem.locate(QStringLiteral("ProductID"), lines[0]));
                    posted = b.AdoItem.asString(QLatin1String(c.field)) == QString::fromUtf8(c.value);
                    EXPECT_TRUE(posted) << "B's edit is kept";
                } else {
                    const QStringList errors = testsupport::RunWhileHeld(
                        db,
                        takeHeld(t, lines[0]),
                        [&](testsupport::Workstation& w) {
                            sales::TfrmOrder b(w.dm);
                            b.open();
                            ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
                            ASSERT_TRUE(b.runTool(QStringLiteral("bbEdit")));
                            // Where the take is not committed yet, the post passes.
                            try {
                                typeChange(b, lines[0], c);
                                posted = true;
                            } catch (const db::Abort&) {
                                b.AdoItem.cancel();
                            }
                            if (posted) {
                                b.runTool(QStringLiteral("bbSave"));
                                bSaved = !b.editing();
                                ASSERT_TRUE(b.AdoItem.locate(QStringLiteral("ProductID"), lines[0]));
                                EXPECT_EQ(b.AdoItem.asString(QLatin1String(c.field)), QString::fromUtf8(c.value)) << "B's edit is kept";
                            }
                            told = w.prompter.texts;
                        });
                    ASSERT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
                    // On SQLite (one writer at a time) A's take may be committed
                    // before B posts: the line guard then refuses the post itself.
                    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
                    EXPECT_TRUE(told.first().startsWith(t.usedWords)) << told.first().toStdString();
                }
                EXPECT_FALSE(bSaved);
                if (!held || postgres)
                    EXPECT_TRUE(posted);
                EXPECT_EQ(storedLine(lines[0]), lineOf("A100", "标准"));
                EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ProductID = :l").arg(t.detail),
                                { { QStringLiteral("l"), lines[0] } }),
                          80);
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductNO = 'A100' AND P_ID = :p").arg(t.item),
                                { { QStringLiteral("p"), productID("A100", "标准") } }),
                          1);
            }
}

// Nothing uses L, or another workstation took only the order's other line
// M: B's change of L saves, naming the product its model and 规格 name.
TEST_F(OrderLineChange, AChangedLineNobodyTookSaves)
{
    for (const Change& c : kChanges)
        for (const bool otherLineTaken : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (otherLineTaken ? " 另一行已被取用" : ""));
            const QList<int> lines = order(0);
            sales::TfrmOrder b(dm());
            b.open();
            ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
            ASSERT_TRUE(b.runTool(QStringLiteral("bbEdit")));
            typeChange(b, lines[0], c);
            if (otherLineTaken) {
                testsupport::Workstation w(db, 1);
                const auto a = takers()[0].make(w.dm);
                pickLine(*a, w.prompter, lines[1]);
                a->AdoItem.edit();
                a->AdoItem.setValue(QStringLiteral("Qty"), 30);
                a->AdoItem.post();
                ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
                ASSERT_FALSE(a->editing()) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
            }
            ASSERT_TRUE(b.runTool(QStringLiteral("bbSave")));
            EXPECT_FALSE(b.editing());
            EXPECT_EQ(prompter.messages().size(), 0);
            EXPECT_EQ(storedLine(lines[0]), lineOf(c.product, c.spec));
        }
}

// 必须审核 on, order O1 audited. A picks L on a production order or a
// delivery; B takes the order back from its audit (反审), changes L and
// saves. A's save, after B's, is refused: the order is no longer audited;
// nothing of A is stored. With A's save under way when B presses 反审, B
// waits for it: the un-audit sees A's take.
TEST_F(OrderLineChange, APickMeetsTheOrdersUnauditInEitherOrder)
{
    dm().sys.isMustCheck = true;
    const bool postgres = conn().dialect().isPostgres();
    const auto unaudit = &OrderLineChange::unauditAndChange;
    const QString stateOfO1 = QStringLiteral("SELECT COALESCE(State, 0) FROM Order_Master WHERE ListNO = 'O1'");
    for (const Taker& t : takers()) {
        SCOPED_TRACE(t.name);
        {
            SCOPED_TRACE("反审在先");
            const QList<int> lines = order(1);
            testsupport::Workstation w(db, 1);
            const auto a = t.make(w.dm);
            pickLine(*a, w.prompter, lines[0]);
            {
                testsupport::Workstation other(db, 2);
                unaudit(other.dm, other.prompter, lines[0]);
            }
            ASSERT_EQ(count(stateOfO1), 0);
            a->runTool(QStringLiteral("bbSave"));
            EXPECT_TRUE(a->editing());
            ASSERT_EQ(w.prompter.texts.size(), 1) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(w.prompter.texts.first().startsWith(QStringLiteral("订单“D240305-001”没有审核，不能%1！")
                                                                 .arg(t.detail == QLatin1String("Make_Detail") ? QStringLiteral("投产")
                                                                                                               : QStringLiteral("发货"))))
                << w.prompter.texts.first().toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.item)), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.detail)), 0);
            EXPECT_EQ(storedLine(lines[0]), lineOf("A100", "加宽"));
        }
        {
            SCOPED_TRACE("取用在先");
            const QList<int> lines = order(1);
            int takesSeen = -1;
            const QStringList errors = testsupport::RunWhileHeld(
                db,
                takeHeld(t, lines[0]),
                [&](testsupport::Workstation& w) {
                    w.prompter.answerYes = true;
                    sales::TfrmOrder b(w.dm);
                    b.open();
                    ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
                    b.runTool(QStringLiteral("bbReCheckup"));
                    // What the un-audit's own workstation sees once it is through.
                    takesSeen = w.dm.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.detail)).toInt();
                });
            ASSERT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(count(stateOfO1), 0);
            EXPECT_EQ(takesSeen, 1) << (postgres ? "the un-audit went by a pick under way" : "");
            EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ProductID = :l").arg(t.detail),
                            { { QStringLiteral("l"), lines[0] } }),
                      80);
        }
    }
}

// The other windows whose pickers offer, with the site's switch on, only
// audited orders' lines.
struct Picked {
    std::shared_ptr<QObject> window;
    std::function<void()> save;
    std::function<bool()> unsaved;   // the pick still in the window, not stored
};

struct OtherPick {
    const char* name;
    const char* doing;   // as the refusal says it
    // The site's switches, on the test's data module before the workstations copy it.
    std::function<void(core::TDM&)> site;
    // What the window needs stored beside the order (on the test's thread).
    std::function<void(testsupport::ProductionTest&)> prepare;
    // On d: the window opened, order line `line` picked, not saved.
    std::function<Picked(core::TDM&, testsupport::RecordingPrompter&, int line)> pick;
    const char* stored;   // what the window stored against order line :l
};

Picked registerPick(std::shared_ptr<sales::TfrmOrderRegister> reg, testsupport::RecordingPrompter& p, int line)
{
    reg->open();
    p.dialog = tick(line);
    EXPECT_TRUE(reg->runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(reg->AdoItem.recordCount(), 1);
    return { reg, [reg] { reg->runTool(QStringLiteral("bbSave")); }, [reg] { return reg->AdoItem.hasPendingUpdates(); } };
}

const QList<OtherPick>& otherPicks()
{
    static const QList<OtherPick> kinds = {
        { "投产库存调整", "投产", [](core::TDM& d) { d.sys.isMustCheck = true; },
          [](testsupport::ProductionTest& t) {
              // Stock made without an order line, to move onto the order line.
              t.insertMake(QStringLiteral("M9"), QStringLiteral("S240301-09"), QStringLiteral("A"), { { 0, 20 } });
          },
          [](core::TDM& d, testsupport::RecordingPrompter& p, int line) -> Picked {
              auto f = std::make_shared<production::TfrmMakeAllot>(d);
              f->open();
              EXPECT_TRUE(f->runTool(QStringLiteral("bbAddList")));
              f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
              p.dialog = tick(line);
              EXPECT_TRUE(f->runTool(QStringLiteral("bbSelect")));
              EXPECT_EQ(f->AdoItem.recordCount(), 1);
              p.dialog = tick(0, "备货库存");
              EXPECT_TRUE(f->runTool(QStringLiteral("bbGetMaked")));
              EXPECT_EQ(f->ADODetail.recordCount(), 1);
              f->ADODetail.edit();
              f->ADODetail.setValue(QStringLiteral("Qty"), 10);
              f->ADODetail.post();
              return { f, [f] { f->runTool(QStringLiteral("bbSave")); }, [f] { return f->editing(); } };
          },
          "SELECT COUNT(*) FROM Make_Detail WHERE ProductID = :l" },
        { "产量录入", "录入产量",
          [](core::TDM& d) {
              // Its switch is its own: orders must be audited for output only.
              d.sys.IsMakeMustCheck = true;
              d.sys.isMustCheck = false;
              d.sys.isUseOrderForOutput = true;
              d.sys.UseQZHR = false;
          },
          [](testsupport::ProductionTest&) {},
          [](core::TDM& d, testsupport::RecordingPrompter& p, int line) -> Picked {
              auto f = std::make_shared<production::TfrmOutput>(d);
              f->open();
              EXPECT_TRUE(f->runTool(QStringLiteral("bbAddList")));
              p.dialog = tick(line);
              EXPECT_TRUE(f->runTool(QStringLiteral("bbGetMX")));
              EXPECT_EQ(f->AdoItem.recordCount(), 1);
              f->AdoItem.edit();
              for (const auto& s : core::SizeList(d))
                  if (f->AdoItem.hasField(s.first))
                      f->AdoItem.setValue(s.first, QVariant());
              f->AdoItem.setValue(QStringLiteral("Qty"), 30);
              f->AdoItem.setValue(QStringLiteral("EmployeeID"), 1);
              f->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
              f->AdoItem.post();
              return { f, [f] { f->runTool(QStringLiteral("bbSave")); }, [f] { return f->editing(); } };
          },
          "SELECT COUNT(*) FROM Output_Detail WHERE ProductID = :l" },
        { "订单撤消登记", "撤消",
          [](core::TDM& d) {
              d.sys.isMustCheck = true;
              d.sys.OrderRepealKind = 0;
          },
          [](testsupport::ProductionTest&) {},
          [](core::TDM& d, testsupport::RecordingPrompter& p, int line) {
              return registerPick(std::make_shared<sales::TfrmOrderRepeal>(d), p, line);
          },
          "SELECT COUNT(*) FROM OrderRepeal WHERE ProductID = :l" },
        { "订单关闭登记", "关闭", [](core::TDM& d) { d.sys.isMustCheck = true; },
          [](testsupport::ProductionTest&) {},
          [](core::TDM& d, testsupport::RecordingPrompter& p, int line) {
              return registerPick(std::make_shared<sales::TfrmOrderClose>(d), p, line);
          },
          "SELECT COUNT(*) FROM OrderClose WHERE ProductID = :l" },
    };
    return kinds;
}

// As above for the other windows picking order lines: a pick saved after
// the order's 反审 is refused in the same words, nothing of it stored, the
// pick kept in the window; a pick under way when 反审 is pressed lands
// first, and the un-audit sees it.
TEST_F(OrderLineChange, AnotherWindowsPickMeetsTheOrdersUnauditInEitherOrder)
{
    const bool postgres = conn().dialect().isPostgres();
    const core::SysParams as = dm().sys;
    grantModules(700, { 803, 804, 704, 708 });
    for (const OtherPick& k : otherPicks()) {
        SCOPED_TRACE(k.name);
        dm().sys = as;
        k.site(dm());
        {
            SCOPED_TRACE("反审在先");
            const QList<int> lines = order(1);
            k.prepare(*this);
            testsupport::Workstation w(db, 1);
            const Picked a = k.pick(w.dm, w.prompter, lines[0]);
            {
                testsupport::Workstation other(db, 2);
                unauditAndChange(other.dm, other.prompter, lines[0]);
            }
            ASSERT_EQ(count(QStringLiteral("SELECT COALESCE(State, 0) FROM Order_Master WHERE ListNO = 'O1'")), 0);
            a.save();
            EXPECT_TRUE(a.unsaved());
            EXPECT_EQ(w.prompter.texts.size(), 1) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(w.prompter.texts.value(0).startsWith(QStringLiteral("订单“D240305-001”没有审核，不能%1！").arg(QString::fromUtf8(k.doing))))
                << w.prompter.texts.value(0).toStdString();
            EXPECT_EQ(count(QLatin1String(k.stored), { { QStringLiteral("l"), lines[0] } }), 0);
            EXPECT_EQ(storedLine(lines[0]), lineOf("A100", "加宽"));
        }
        {
            SCOPED_TRACE("取用在先");
            const QList<int> lines = order(1);
            k.prepare(*this);
            int takesSeen = -1;
            const QStringList errors = testsupport::RunWhileHeld(
                db,
                [&](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
                    const Picked a = k.pick(w.dm, w.prompter, lines[0]);
                    hold([&] { a.save(); });
                    EXPECT_FALSE(a.unsaved()) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
                },
                [&](testsupport::Workstation& w) {
                    w.prompter.answerYes = true;
                    sales::TfrmOrder b(w.dm);
                    b.open();
                    ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
                    b.runTool(QStringLiteral("bbReCheckup"));
                    takesSeen = w.dm.conn().scalar(QString::fromLatin1(k.stored), { { QStringLiteral("l"), lines[0] } }).toInt();
                });
            ASSERT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(State, 0) FROM Order_Master WHERE ListNO = 'O1'")), 0);
            EXPECT_GE(takesSeen, 1) << (postgres ? "the un-audit went by a pick under way" : "");
        }
    }
    dm().sys = as;
}

} // namespace
