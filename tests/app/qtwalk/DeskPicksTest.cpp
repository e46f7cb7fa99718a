// Picks at the desk, through the real main window and the real dialogs: the
// material requirement's production-line picker opens the product-bill
// picker from a click or a double click on 挑选BOM (never a text editor in
// that cell) and says which ticked lines lack a bill of materials when none
// has one; the batch pick of an issue asks before it drops a line typed and
// not yet saved; a pick takes the figure still being typed in its grid and
// stops at one the cell refuses. What each test writes into the database directly is what
// its windows need beforehand. Screenshots go where Desktop::screenshot puts them.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int count(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql).toInt();
}

int columnOf(framework::DBGrid* g, const QString& field)
{
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (const db::FieldDef* f = g->model()->fieldDef(c); f && f->name.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// A text editor open in a cell of the grid.
bool cellEditorOpen(framework::DBGrid* g)
{
    for (QLineEdit* e : g->view()->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return true;
    return false;
}

void seedMaterial(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('部门信息', '01', '裁断车间')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll) VALUES (4, 'M004', '鞋带', '对', 0.5, 'XD')"));
}

// An audited product bill B1 for A100 女鞋 that names no customer (2 pairs
// of laces a pair), and today's audited production order SC-1 whose A100
// line is for the customer 华南鞋业: the picker lists it without a match.
void seedRequirement(qtwalk::Desktop& d)
{
    seedMaterial(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, State, ProductNO, Type) VALUES ('B1', 'BOM-1', 1, 'A100', '女鞋')"));
    c.exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, OrderNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Sign, IsSize)"
                          " VALUES ('B1', 1, 4, 'M004', '鞋带', '对', 2, 0, 0)"));
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, Create_Date) VALUES ('M1', 'SC-1', 'A', 1, :d)"),
           { { QStringLiteral("d"), d.dm().clk().now() } });
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, Customer, Unit, Qty) VALUES ('M1', 'A100', '女鞋', '华南鞋业', '双', 10)"));
}

// In a picker: 查询; its grid.
framework::DBGrid* findRows(QDialog& picker)
{
    auto* g = picker.findChild<framework::DBGrid*>();
    auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
    EXPECT_TRUE(g && find) << "the picker " << picker.windowTitle().toStdString() << " has a grid and 查询";
    if (find && g && g->model()->rowCount() == 0)
        QTest::mouseClick(find, Qt::LeftButton);
    QApplication::processEvents();
    return g;
}

// In the production-line picker: 查询, and the one row's cells.
framework::DBGrid* findProductionLines(QDialog& picker)
{
    auto* g = picker.findChild<framework::DBGrid*>();
    EXPECT_NE(g, nullptr);
    if (!g)
        return nullptr;
    auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
    EXPECT_NE(find, nullptr);
    if (find)
        QTest::mouseClick(find, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(g->model()->rowCount(), 1) << "the audited production line is offered";
    return g;
}

} // namespace

// A click, or a double click, anywhere in the 挑选BOM cell opens 选取产品BOM表
// with the line's model and type in its filters; the bill chosen there
// ticks the line and the pick expands it.
TEST(DeskPicks, TheBomCellOfTheRequirementPickerOpensTheBomPicker)
{
    for (const bool doubleClick : { false, true }) {
        SCOPED_TRACE(doubleClick ? "double click" : "click");
        qtwalk::Desktop d;
        seedRequirement(d);
        d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("物料需求分析"));
        d.click(QStringLiteral("新建"));
        bool editorSeen = true;
        d.expectDialog(QStringLiteral("选取指令数据"), [&](QDialog& p) {
            framework::DBGrid* g = findProductionLines(p);
            if (!g || g->model()->rowCount() == 0) {
                p.reject();
                return;
            }
            EXPECT_EQ(g->model()->index(0, columnOf(g, QStringLiteral("BOM_BillNO"))).data().toString(), QString())
                << "no bill of materials of the customer matches";
            const int bomColumn = columnOf(g, QStringLiteral("BOM_ListNO"));
            ASSERT_GE(bomColumn, 0);
            QTableView* v = g->view();
            v->scrollTo(v->model()->index(0, bomColumn));
            QApplication::processEvents();
            const QRect cell = v->visualRect(v->model()->index(0, bomColumn));
            // Its left part: a click there is the button's as well.
            const QPoint at(cell.left() + 4, cell.center().y());
            ASSERT_TRUE(!v->isColumnHidden(bomColumn) && v->viewport()->rect().contains(cell.center())) << "the 挑选BOM cell is in sight";
            d.expectDialog(QStringLiteral("选取产品BOM表"), [&](QDialog& bom) {
                editorSeen = cellEditorOpen(g);
                // The line's model and type are set out in the filters.
                for (const auto& [box, text] : { std::pair{ "RzEdit1", "A100" }, std::pair{ "RzEdit2", "女鞋" } }) {
                    auto* e = bom.findChild<QLineEdit*>(QLatin1String(box));
                    EXPECT_EQ(e ? e->text() : QStringLiteral("(no box)"), QString::fromUtf8(text)) << box;
                }
                auto* find = bom.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
                ASSERT_NE(find, nullptr) << "the product-bill picker has no 查询";
                QTest::mouseClick(find, Qt::LeftButton);
                QApplication::processEvents();
                qtwalk::Desktop::pickRow(bom, QStringLiteral("BillNO"), QStringLiteral("BOM-1"));
            });
            // A double click as the window system delivers it: press,
            // release, press with the double click, release.
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
            if (doubleClick) {
                QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
            }
            QApplication::processEvents();
            EXPECT_FALSE(cellEditorOpen(g)) << "the 挑选BOM cell is not typed into";
            EXPECT_NE(g->model()->index(0, columnOf(g, QStringLiteral("IsGet"))).data(Qt::EditRole).toInt(), 0)
                << "the chosen bill ticks the line";
            EXPECT_EQ(g->model()->index(0, columnOf(g, QStringLiteral("BOM_BillNO"))).data().toString(), QStringLiteral("BOM-1"));
            d.screenshotOf(p, doubleClick ? QStringLiteral("requirement-pick-bom-dblclick") : QStringLiteral("requirement-pick-bom"));
            auto* ok = p.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton);
            QApplication::processEvents();
        });
        d.click(QStringLiteral("选取生产计划、BOM表..."));
        EXPECT_FALSE(editorSeen) << "no text editor was open when the product-bill picker came";
        ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
        EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M004"));
        EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("Qty")), QStringLiteral("20"));
        if (!doubleClick)
            d.screenshot(QStringLiteral("requirement-picked"));
        d.expectNothingPending();
        d.expect(QStringLiteral("是否保存"), QStringLiteral("否"));
        d.close();
    }
}

// 全部勾取 and 确定 on lines none of which carries a bill of materials: the
// clerk is told which, and the bill stays as it was.
TEST(DeskPicks, ARequirementPickWithoutABillOfMaterialsSaysWhichLinesLackOne)
{
    qtwalk::Desktop d;
    seedRequirement(d);
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("物料需求分析"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取指令数据"), [](QDialog& p) {
        findProductionLines(p);
        qtwalk::Desktop::pickAll(p);
    });
    d.expect(QStringLiteral("指令单号SC-1：A100 女鞋 华南鞋业，10双"));
    d.click(QStringLiteral("选取生产计划、BOM表..."));
    d.expectNothingPending();
    EXPECT_EQ(d.lines()->model()->rowCount(), 0);
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE BOM_ListNO IS NOT NULL")), 0) << "nothing written";
    d.screenshot(QStringLiteral("requirement-no-bom"));
}

namespace {

// Today's audited receipt RK1 of 40 M004 into the depot 01, batches offered;
// 领料出库管理 opened, 新建, the depot and the workshop chosen.
void newIssueWithABatch(qtwalk::Desktop& d)
{
    seedMaterial(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderName, Create_Date)"
                          " VALUES ('R1', 'RK1', 1, '01', 1, '供应商甲', :d)"),
           { { QStringLiteral("d"), d.dm().clk().now() } });
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R1', 4, 40, 0.5)"));
    d.dm().sys.isGetGInID = true;
    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("领料出库管理"));
    d.click(QStringLiteral("新建"));
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("01"));
    d.choose(QStringLiteral("领料部门"), QStringLiteral("裁断车间"));
}

} // namespace

// 领料出库管理: a line typed, then 选取库存明细: the window asks before the
// picker opens; 否 keeps the typed line and opens nothing, 是 opens the
// picker and takes the batch ticked there.
TEST(DeskPicks, TheBatchPickOfAnIssueAsksBeforeItDropsATypedLine)
{
    qtwalk::Desktop d;
    newIssueWithABatch(d);
    d.click(QStringLiteral("增行"));
    d.typeCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"), QStringLiteral("M004"));
    d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("25"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    for (const bool goOn : { false, true }) {
        SCOPED_TRACE(goOn ? "是" : "否");
        d.expect(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), goOn ? QStringLiteral("是") : QStringLiteral("否"));
        if (goOn)
            d.expectDialog(QStringLiteral("选取物料库存明细"), [](QDialog& p) {
                framework::DBGrid* g = findRows(p);
                EXPECT_EQ(g ? g->model()->rowCount() : 0, 1) << "the batch of the receipt is offered";
                qtwalk::Desktop::pickAll(p);
            });
        d.click(QStringLiteral("选取库存明细..."));
        d.expectNothingPending();
        ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
        EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("Qty")), goOn ? QStringLiteral("40") : QStringLiteral("25"))
            << (goOn ? "the batch's 40 taken in place of the typed line" : "the typed line kept, nothing taken");
        if (!goOn)
            d.screenshot(QStringLiteral("issue-batch-pick-kept"));
    }
    d.expect(QStringLiteral("是否保存"), QStringLiteral("否"));
    d.close();
}


namespace {

// How the clerk ends the pick with a figure still being typed in a cell.
enum class EndBy { CtrlEnter, ClickOk, Enter };

// Sends the keys to whatever holds the keyboard focus ('\n' is Ctrl+Enter).
void typeAtFocus(const QString& keys)
{
    for (const QChar ch : keys) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QApplication::processEvents();
    }
}

} // namespace

// 选取库存明细 of 领料出库管理, the batch ticked and its 库存数 typed over
// without leaving the cell: 确定 (Ctrl+Enter, or a click) takes the figure
// typed. A figure the cell refuses stops the pick however it was ended
// (Ctrl+Enter, a click on 确定, Enter): the picker stays, the keys typed on
// after the box go into that cell, and the pick then takes them.
TEST(DeskPicks, APickTakesTheFigureBeingTypedAndStopsAtOneTheCellRefuses)
{
    const struct {
        const char* name;
        EndBy by;
        const char* typed;
    } cases[] = {
        { "Ctrl+Enter", EndBy::CtrlEnter, "30" },
        { "a click on 确定", EndBy::ClickOk, "30" },
        { "Ctrl+Enter, too large", EndBy::CtrlEnter, "99999999999999999999" },
        { "a click on 确定, too large", EndBy::ClickOk, "99999999999999999999" },
        { "Enter, too large", EndBy::Enter, "99999999999999999999" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool refused = QLatin1String(c.typed) != QLatin1String("30");
        qtwalk::Desktop d;
        newIssueWithABatch(d);
        d.expectDialog(QStringLiteral("选取物料库存明细"), [&](QDialog& p) {
            framework::DBGrid* g = findRows(p);
            ASSERT_EQ(g ? g->model()->rowCount() : 0, 1) << "the batch of the receipt is offered";
            auto* all = p.findChild<QCheckBox*>(QStringLiteral("CheckBoxAll"));
            ASSERT_NE(all, nullptr);
            QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(5, all->height() / 2));
            d.clickCell(g, 0, QStringLiteral("SQty"));
            g->view()->setFocus();   // where the click puts the keyboard
            typeAtFocus(QString::fromLatin1(c.typed));
            ASSERT_TRUE(cellEditorOpen(g)) << "the figure is being typed";

            d.step(QStringLiteral("end the pick by %1").arg(QString::fromUtf8(c.name)));
            if (refused)
                d.expect(QStringLiteral("[库存数]的数值太大"));
            switch (c.by) {
            case EndBy::CtrlEnter:
                typeAtFocus(QStringLiteral("\n"));
                break;
            case EndBy::ClickOk:
                QTest::mouseClick(p.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
                break;
            case EndBy::Enter:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
            }
            QApplication::processEvents();
            d.expectNothingPending();
            if (!refused)
                return;
            ASSERT_TRUE(p.isVisible()) << d.where().toStdString() << ": the pick went on";
            EXPECT_EQ(d.cell(g, 0, QStringLiteral("SQty")), QStringLiteral("40")) << d.where().toStdString();
            QWidget* keys = QApplication::focusWidget();
            EXPECT_TRUE(keys && (keys == g->view() || g->view()->isAncestorOf(keys))) << d.where().toStdString();
            d.screenshotOf(p, QStringLiteral("batch-pick-refused-figure"));

            d.step(QStringLiteral("go on typing 30, Ctrl+Enter"));
            typeAtFocus(QStringLiteral("30\n"));
            if (p.isVisible()) {
                ADD_FAILURE() << d.where().toStdString() << ": the picker stayed";
                p.reject();
            }
        });
        d.click(QStringLiteral("选取库存明细..."));
        d.expectNothingPending();
        ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
        EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("Qty")), QStringLiteral("30")) << d.where().toStdString();
        d.expect(QStringLiteral("是否保存"), QStringLiteral("否"));
        d.close();
    }
}

// A double click on a cell the picker only shows ticks its row, or unticks
// it, as the ✓ column then reads; 全部勾取 follows the rows (cleared by a row
// unticked, set when every row is ticked), and 确定 takes what is shown
// ticked: 选取订单明细 of 生产指令单 on a size cell, 选取库存 of 领料出库管理 on
// the material's name.
TEST(DeskPicks, ADoubleClickOnAShownCellTicksTheRowAsTheTickColumnReads)
{
    const struct {
        const char* name;
        QList<QPair<QString, QString>> sizes;
        std::function<void(qtwalk::Desktop&)> setUp;
        const char* pick;
        const char* picker;
        const char* cell;
    } cases[] = {
        { "production order", { { "Size01", "38" }, { "Size02", "39" } },
          [](qtwalk::Desktop& d) {
              d.seedSales();
              db::Connection& c = d.db().conn();
              c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02) VALUES ('01', '女鞋', 1, '38', '39')"));
              c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, "
                                    "SizeTypeNO, Create_Date) VALUES ('O1', 'D1', 1, 1, '华南鞋业', 1, '华南鞋业', 1, '01', :d)"),
                     { { QStringLiteral("d"), d.db().clock.now().addDays(-1) } });
              c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price, Size01, Size02) "
                                    "VALUES ('O1', 'A100', '女鞋', '双', 30, 20, 10, 20)"));
              d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("生产指令单"));
              d.click(QStringLiteral("新建"));
          },
          "选取订单明细...", "选取订单未投明细", "Size01" },
        { "issue", {}, [](qtwalk::Desktop& d) { newIssueWithABatch(d); }, "选取库存...", "选取物料库存", "GoodsName" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtwalk::Desktop d(c.sizes);
        c.setUp(d);
        d.expectDialog(QString::fromUtf8(c.picker), [&](QDialog& p) {
            framework::DBGrid* g = findRows(p);
            auto* all = p.findChild<QCheckBox*>(QStringLiteral("CheckBoxAll"));
            ASSERT_TRUE(g && all && g->model()->rowCount() == 1) << "the one row is offered";
            const int column = columnOf(g, QString::fromUtf8(c.cell));
            const int tick = columnOf(g, QStringLiteral("IsGet"));
            ASSERT_TRUE(column >= 0 && tick >= 0);
            QTableView* v = g->view();
            const auto doubleClick = [&] {
                const QModelIndex at = v->model()->index(0, column);
                v->scrollTo(at);
                QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
                QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
                QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
                QApplication::processEvents();
            };
            const auto shows = [&](bool ticked, const char* after) {
                EXPECT_EQ(g->model()->index(0, tick).data(Qt::EditRole).toInt() != 0, ticked) << "the ✓ column after " << after;
                EXPECT_EQ(all->isChecked(), ticked) << "全部勾取 after " << after;
                EXPECT_FALSE(cellEditorOpen(g)) << "no editor after " << after;
            };
            doubleClick();
            shows(true, "a double click");
            doubleClick();
            shows(false, "a second double click");
            QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
            QApplication::processEvents();
            shows(true, "全部勾取");
            doubleClick();
            shows(false, "a double click after 全部勾取");
            doubleClick();
            shows(true, "one more double click");
            QTest::mouseClick(p.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            QApplication::processEvents();
        });
        d.click(QString::fromUtf8(c.pick));
        d.expectNothingPending();
        EXPECT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString() << ": the ticked row is taken";
        d.expect(QStringLiteral("是否保存"), QStringLiteral("否"));
        d.close();
    }
}
