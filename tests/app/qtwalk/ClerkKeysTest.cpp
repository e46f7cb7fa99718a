// What a clerk's keys and mouse meet at the windows themselves
// (qtwalk::Desktop): after a refused cell the keys typed on go into that
// cell; rows marked with Ctrl or Shift are the rows audited; columns stay
// where the clerk saw them. Each test starts from a new database; what it
// writes into the database directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/MainMenu.h"
#include "core/ui/Main.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "sales/ReSale.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QList<QPair<QString, QString>> kSizes = { { "Size01", "35" }, { "Size02", "36" }, { "Size03", "37" },
                                                { "Size04", "38" }, { "Size05", "39" }, { "Size06", "40" } };

int count(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql).toInt();
}

// Keys sent to whatever holds the keyboard focus, as the window system
// delivers them ('\t' is Tab); where each key went is told on failure.
QString typeAtFocus(qtwalk::Desktop& d, const QString& keys)
{
    // A box just closed hands the activation back to the main window, as
    // the window system does; the keyboard goes where the window keeps it.
    if (!QApplication::activeWindow()) {
        d.main().activateWindow();
        QApplication::processEvents();
    }
    QStringList went;
    for (const QChar ch : keys) {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return went.join(QLatin1Char(' ')) + QStringLiteral(" | no focus for '%1'").arg(ch);
        went << QStringLiteral("%1→%2").arg(ch == QLatin1Char('\t') ? QStringLiteral("Tab") : QString(ch),
                                            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                      : w->objectName());
        if (ch == QLatin1Char('\t'))
            QTest::keyClick(w, Qt::Key_Tab);
        else
            QTest::keyClick(w, ch.toLatin1());
        QApplication::processEvents();
    }
    return went.join(QLatin1Char(' '));
}

// 销售订单管理, 新建: an order of 华南鞋业 with one line of A100 (类型 女鞋),
// with 尺码 ticked on the 女鞋 size type where asked. Returns the lines' grid.
framework::DBGrid* newOrderOfA100(qtwalk::Desktop& d, bool sizes)
{
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    if (sizes) {
        d.tick(QStringLiteral("尺码"), true);
        d.choose(QStringLiteral("尺码类型"), QStringLiteral("女鞋"));
    }
    framework::DBGrid* g = d.addPickedLine(0, QStringLiteral("A100"));
    d.typeCell(g, 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
    return g;
}

// The sales data, 销售订单管理 opened and 新建: the order of one line of
// A100, no sizes. Returns the lines' grid.
framework::DBGrid* openNewOrderOfA100(qtwalk::Desktop& d)
{
    d.seedSales();
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    return newOrderOfA100(d, false);
}

// The sales data and the size type 01 女鞋 (35 to 40); 销售订单管理 opened
// and, unless told otherwise, 新建 pressed.
void openOrdersWithSizeType(qtwalk::Desktop& d, bool startNew = true)
{
    d.seedSales();
    d.db().conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03, Size04, Size05, Size06) "
                                      "VALUES ('01', '女鞋', 1, '35', '36', '37', '38', '39', '40')"));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    if (startNew)
        d.click(QStringLiteral("新建"));
}

// Ctrl+S where the keys are.
void pressCtrlS()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
}

// A figure no cell of a bill or list takes.
const char* const kTooLarge = "99999999999999999999";

// A figure typed into a cell, left open, and how the clerk then goes to a
// tool of the window: Ctrl+S at the keyboard, a click on 保存, or a click
// on the window's close box.
enum class LeaveBy { CtrlS, Save, CloseBox };
struct LeftOpen {
    const char* name;
    const char* typed;
    LeaveBy by;
};

// Goes to the tool as c says; true when the window went.
bool leave(qtwalk::Desktop& d, const LeftOpen& c)
{
    switch (c.by) {
    case LeaveBy::CtrlS:
        pressCtrlS();
        break;
    case LeaveBy::Save:
        d.click(QStringLiteral("保存"));
        break;
    case LeaveBy::CloseBox:
        return d.clickCloseBox();
    }
    return !d.window();
}

bool inside(QWidget* w, QWidget* area)
{
    return w && area && (w == area || area->isAncestorOf(w));
}

// Clicks the first line's cell and, in the step named what, types a number
// too large for it and Tab at the keyboard; the refusal must read message
// and is answered.
void typeTooLargeAndAnswer(qtwalk::Desktop& d, framework::DBGrid* g, const QString& field, const QString& what,
                           const QString& message)
{
    d.clickCell(g, 0, field);
    g->view()->setFocus();   // where the click puts the keyboard

    d.step(what);
    d.expect(message);
    typeAtFocus(d, QStringLiteral("99999999999999999999\t"));
    d.expectNothingPending();
}

} // namespace

// 销售订单管理: a size too large is refused; the keys typed after the box
// is answered go on in the size cells (35, 36, 37), never into the header,
// and the order is saved under its own number.
TEST(ClerkKeys, KeysTypedAfterARefusedSizeGoOnInTheSizeCells)
{
    qtwalk::Desktop d(kSizes);
    openOrdersWithSizeType(d);
    auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("订单号")));
    ASSERT_NE(number, nullptr);
    const QString billNO = number->text();
    ASSERT_FALSE(billNO.isEmpty());
    framework::DBGrid* g = newOrderOfA100(d, true);
    typeTooLargeAndAnswer(d, g, QStringLiteral("Size01"), QStringLiteral("type a size too large into 35, Tab, answer the box"),
                          QStringLiteral("[35]的数值太大"));
    d.screenshot(QStringLiteral("refused-size-keys"));
    d.step(QStringLiteral("go on typing 2 Tab 3 Tab 4 Tab"));
    const QString went = typeAtFocus(d, QStringLiteral("2\t3\t4\t"));
    EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString() << ": " << went.toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size01")), QStringLiteral("2")) << went.toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size02")), QStringLiteral("3")) << went.toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size03")), QStringLiteral("4")) << went.toStdString();
    EXPECT_EQ(number->text(), billNO) << went.toStdString();
    d.screenshot(QStringLiteral("refused-size-keys-went-on"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE BillNO = '%1' AND Customer = '华南鞋业'").arg(billNO)), 1)
        << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Size01 = 2 AND Size02 = 3 AND Size03 = 4")), 1)
        << d.where().toStdString();
}

namespace {

// Clicks the cell with the modifier held (Ctrl or Shift), as a clerk marks rows.
void clickWith(framework::DBGrid* g, int row, const QString& field, Qt::KeyboardModifiers mods)
{
    QTableView* v = g->view();
    const QModelIndex at = v->model()->index(row, g->model()->columnOf(field));
    v->scrollTo(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(at).center());
    QApplication::processEvents();
}

} // namespace

// 销售退货管理: rows marked by Ctrl+click are audited, all of them and only
// they; rows marked by Shift+click are un-audited.
TEST(ClerkKeys, RowsMarkedWithCtrlOrShiftAreAuditedAndUnaudited)
{
    qtwalk::Desktop d;
    d.seedSales();
    db::Connection& c = d.db().conn();
    // Listed in date order: A100, B200, C300, D400.
    int minutes = -40;
    for (const char* product : { "A100", "B200", "C300", "D400" }) {
        c.exec(QStringLiteral("INSERT INTO ReSale (Create_Date, CustomerNO, Customer, ProductNO, Qty, Price) VALUES (:d, 1, '华南鞋业', :p, 2, 50)"),
               { { QStringLiteral("d"), d.db().clock.now().addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) },
                 { QStringLiteral("p"), QLatin1String(product) } });
        minutes += 10;
    }
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售退货管理"));
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 4);
    const QString audited = QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1 AND ProductNO IN (%1)");

    d.step(QStringLiteral("mark A100 and C300 with Ctrl+click, 审核"));
    d.clickCell(g, 0, QStringLiteral("ProductNO"));
    clickWith(g, 2, QStringLiteral("ProductNO"), Qt::ControlModifier);
    d.screenshot(QStringLiteral("returns-marked-by-ctrl-click"));
    d.expectDialog(QStringLiteral("ChooseDlg"), qtwalk::Desktop::pressOk);
    d.click(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(d, audited.arg(QStringLiteral("'A100', 'C300'"))), 2) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")), 2) << d.where().toStdString();
    d.screenshot(QStringLiteral("returns-audited-by-ctrl-click"));

    d.step(QStringLiteral("mark B200 to D400 with Shift+click, 审核"));
    d.clickCell(g, 1, QStringLiteral("ProductNO"));
    clickWith(g, 3, QStringLiteral("ProductNO"), Qt::ShiftModifier);
    EXPECT_TRUE(d.enabled(QStringLiteral("bbCheckup"))) << d.where().toStdString();
    EXPECT_TRUE(d.enabled(QStringLiteral("bbReCheckup"))) << d.where().toStdString();
    d.expectDialog(QStringLiteral("ChooseDlg"), qtwalk::Desktop::pressOk);
    d.click(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")), 4) << d.where().toStdString();

    d.step(QStringLiteral("mark A100 and D400 with Ctrl+click, 反审"));
    d.clickCell(g, 0, QStringLiteral("ProductNO"));
    clickWith(g, 3, QStringLiteral("ProductNO"), Qt::ControlModifier);
    d.expect(QStringLiteral("真的要反审所选数据吗"));
    d.click(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(count(d, audited.arg(QStringLiteral("'B200', 'C300'"))), 2) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")), 2) << d.where().toStdString();
}

namespace {

QString differences(const QMap<QString, int>& before, const QMap<QString, int>& after)
{
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key(), -1) != it.value())
            out << QStringLiteral("%1 %2→%3").arg(it.key()).arg(it.value()).arg(after.value(it.key(), -1));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            out << QStringLiteral("%1 new %2").arg(it.key()).arg(it.value());
    return out.join(QStringLiteral(", "));
}

} // namespace

// 销售订单管理: after 保存 the bill list keeps its pane and the lines keep
// their columns, 型号 as wide as before.
TEST(ClerkKeys, AfterASaveTheOrderWindowKeepsItsColumns)
{
    qtwalk::Desktop d;
    framework::DBGrid* g = openNewOrderOfA100(d);
    d.typeCell(g, 0, QStringLiteral("Qty"), QStringLiteral("10"));
    auto* splitter = d.window()->widget()->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    ASSERT_NE(splitter, nullptr);
    const QList<int> panes = splitter->sizes();
    const QMap<QString, int> lines = qtwalk::Desktop::widths(g);
    d.screenshot(QStringLiteral("order-before-save"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 1) << d.where().toStdString();
    QApplication::processEvents();
    d.screenshot(QStringLiteral("order-after-save"));
    EXPECT_EQ(splitter->sizes(), panes) << d.where().toStdString();
    EXPECT_EQ(differences(lines, qtwalk::Desktop::widths(g)), QString()) << d.where().toStdString();
}

// 销售订单管理: a 型号 typed into a line that names one product fills 单位
// and 单价 as the picked one of the line above does.
TEST(ClerkKeys, ATypedModelFillsUnitAndPriceAsAPickedOneDoes)
{
    qtwalk::Desktop d;
    framework::DBGrid* g = openNewOrderOfA100(d);
    ASSERT_EQ(d.cell(g, 0, QStringLiteral("Unit")), QStringLiteral("双")) << d.where().toStdString();

    d.step(QStringLiteral("增行, type A100 into 型号"));
    d.click(QStringLiteral("增行"));
    d.typeCell(g, 1, QStringLiteral("ProductNO"), QStringLiteral("A100"));
    for (const char* field : { "Unit", "Price" })
        EXPECT_EQ(d.cell(g, 1, QLatin1String(field)), d.cell(g, 0, QLatin1String(field))) << field << ": " << d.where().toStdString();
    d.screenshot(QStringLiteral("typed-model-filled"));
    d.click(QStringLiteral("取消"));
}

// 销售退货管理: a number too large for 退货数 is refused; the keys typed after
// the box is answered go on in that cell, never elsewhere.
TEST(ClerkKeys, KeysTypedAfterARefusedCellOfAListGoOnInThatCell)
{
    qtwalk::Desktop d;
    d.seedSales();
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售退货管理"));
    framework::DBGrid* g = d.lines();
    d.click(QStringLiteral("新增"));
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    typeTooLargeAndAnswer(d, g, QStringLiteral("Qty"), QStringLiteral("type a 退货数 too large, Tab, answer the box"),
                          QStringLiteral("[退货数]的数值太大"));
    d.step(QStringLiteral("go on typing 2 Tab"));
    const QString went = typeAtFocus(d, QStringLiteral("2\t"));
    EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString() << ": " << went.toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Qty")), QStringLiteral("2")) << went.toStdString();
    d.screenshot(QStringLiteral("returns-refused-qty-went-on"));
    d.click(QStringLiteral("取消"));
}

// A bill of three lines with the cursor in the second line's 数量: a save
// refused for the bill as a whole (another workstation deleted its customer
// meanwhile) leaves the cursor there, on the order and on both
// editions of the delivery note.
TEST(ClerkKeys, ARefusedSaveKeepsTheCurrentLine)
{
    const struct {
        const char* window;
        int softType;
    } windows[] = {
        { "销售订单管理", 0 },
        { "销售发货管理", 0 },
        { "销售发货管理", 1 },
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window + std::to_string(w.softType));
        qtwalk::Desktop d;
        d.seedSales();
        d.dm().sys.iSoftType = w.softType;
        d.open(QStringLiteral("销售管理(&S)"), QString::fromUtf8(w.window));
        d.click(QStringLiteral("新建"));
        d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
        framework::DBGrid* g = d.lines();
        for (int row = 0; row < 3; ++row) {
            d.addPickedLine(row, QStringLiteral("A100"));
            const int type = g->model()->columnOf(QStringLiteral("Type"));
            if (type >= 0 && !g->view()->isColumnHidden(type) && d.cell(g, row, QStringLiteral("Type")).isEmpty())
                d.typeCell(g, row, QStringLiteral("Type"), QStringLiteral("女鞋"));
            d.typeCell(g, row, QStringLiteral("Qty"), QString::number(row + 1));
        }
        d.db().conn().exec(QStringLiteral("DELETE FROM Customers WHERE CustomerNO = 1"));
        d.clickCell(g, 1, QStringLiteral("Qty"));

        d.step(QStringLiteral("保存 naming the customer another workstation deleted"));
        d.expect(QStringLiteral("客户“华南鞋业”已被删除，请重新选择客户！"));
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        EXPECT_EQ(g->view()->currentIndex().row(), 1) << d.where().toStdString();
        EXPECT_EQ(g->currentField().toStdString(), "Qty") << d.where().toStdString();
        EXPECT_EQ(d.cell(g, g->view()->currentIndex().row(), QStringLiteral("Qty")), QStringLiteral("2")) << d.where().toStdString();
        d.screenshot(QStringLiteral("refused-save-keeps-line-%1").arg(w.softType));
        d.click(QStringLiteral("取消"));
    }
}

// 销售订单管理: a save refused (客户名称 left empty) while a size is being
// typed, started by a click on 保存, by Ctrl+S or by the closing question;
// after the box is answered the keys typed on go into the size cells (35,
// 36), never into the header's 订单号, and the order is saved under its
// own number.
TEST(ClerkKeys, KeysTypedAfterARefusedSaveGoOnInTheCell)
{
    enum class Start { Click, Shortcut, Closing };
    const struct {
        const char* name;
        Start start;
    } starts[] = { { "click", Start::Click }, { "shortcut", Start::Shortcut }, { "closing", Start::Closing } };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        qtwalk::Desktop d(kSizes);
        openOrdersWithSizeType(d);
        auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("订单号")));
        ASSERT_NE(number, nullptr);
        const QString billNO = number->text();
        d.tick(QStringLiteral("尺码"), true);
        d.choose(QStringLiteral("尺码类型"), QStringLiteral("女鞋"));
        framework::DBGrid* g = d.addPickedLine(0, QStringLiteral("A100"));
        d.typeCell(g, 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
        d.clickCell(g, 0, QStringLiteral("Size01"));
        g->view()->setFocus();   // where the click puts the keyboard
        typeAtFocus(d, QStringLiteral("1"));

        d.step(QStringLiteral("保存 with 客户名称 empty (%1), answer the box").arg(QLatin1String(s.name)));
        if (s.start == Start::Closing)
            d.expect(QStringLiteral("是否保存对单据"), QStringLiteral("Yes"));
        d.expect(QStringLiteral("[客户名称]不能为空"));
        if (s.start == Start::Click) {
            d.click(QStringLiteral("保存"));
        } else if (s.start == Start::Shortcut) {
            pressCtrlS();
        } else {
            EXPECT_FALSE(d.close()) << d.where().toStdString();
        }
        d.expectNothingPending();
        d.screenshot(QStringLiteral("refused-save-%1").arg(QLatin1String(s.name)));
        d.step(QStringLiteral("go on typing 5 Tab 7 Tab"));
        const QString went = typeAtFocus(d, QStringLiteral("5\t7\t"));
        EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString() << ": " << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size01")), QStringLiteral("5")) << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size02")), QStringLiteral("7")) << went.toStdString();
        EXPECT_EQ(number->text(), billNO) << went.toStdString();
        d.screenshot(QStringLiteral("refused-save-%1-went-on").arg(QLatin1String(s.name)));

        d.step(QStringLiteral("name the customer, 保存"));
        d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
        d.click(QStringLiteral("保存"));
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE BillNO = '%1'").arg(billNO)), 1) << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Size01 = 5 AND Size02 = 7")), 1) << d.where().toStdString();
    }
}

namespace {

// The column of the line a clerk types into: the window's quantity when
// it can be typed, else the first number, else the first text (shown,
// editable, not filled by a picker only).
QString typedColumn(framework::DBGrid* g, int row, const QString& qtyField)
{
    // A column the lines are sorted by moves the line away as it is typed.
    QStringList sortedBy;
    for (const QString& part : g->dataset()->sort().split(QLatin1Char(','), Qt::SkipEmptyParts))
        sortedBy << part.trimmed().section(QLatin1Char(' '), 0, 0);
    const auto typed = [g, row, &sortedBy](int c) {
        const db::FieldDef* f = g->model()->fieldDef(c);
        return f && !g->view()->isColumnHidden(c) && !g->typingBlocked(f->name)
               && !sortedBy.contains(f->name, Qt::CaseInsensitive)
               && (g->model()->flags(g->model()->index(row, c)) & Qt::ItemIsEditable);
    };
    const int qty = g->model()->columnOf(qtyField);
    if (!qtyField.isEmpty() && qty >= 0 && typed(qty))
        return qtyField;
    const QHeaderView* header = g->view()->horizontalHeader();
    for (const bool number : { true, false })
        for (int visual = 0; visual < header->count(); ++visual) {
            const int c = header->logicalIndex(visual);
            const db::FieldDef* f = g->model()->fieldDef(c);
            if (!typed(c))
                continue;
            const bool isNumber = f->type == db::FieldType::Float || f->type == db::FieldType::Integer;
            if (isNumber == number && (number || f->type == db::FieldType::String))
                return f->name;
        }
    return {};
}

// Every bill window whose new line takes typing (工艺指导书, 投产库存调整 and
// 托外入库管理 fill theirs from pickers only), by menu and item, with the
// system parameters iSoftType and isLaL it is opened under.
struct BillWindow {
    const char* menu;
    const char* item;
    int softType;
    bool lal;
};
const BillWindow kTypedBills[] = {
    { "产品管理(&P)", "产品BOM表", 0, false },        { "产品管理(&P)", "材料BOM表", 0, false },
    { "产品管理(&P)", "报价单", 0, false },
    { "销售管理(&S)", "销售订单管理", 0, false },     { "销售管理(&S)", "销售订单管理", 0, true },
    { "销售管理(&S)", "订单扣库存", 0, false },       { "销售管理(&S)", "销售发货管理", 0, false },
    { "销售管理(&S)", "销售发货管理", 1, false },     { "销售管理(&S)", "销售出库单", 0, false },
    { "生产管理(&P)", "生产指令单", 0, false },
    { "生产管理(&P)", "产量录入", 0, false },         { "生产管理(&P)", "车间生产计划", 0, false },
    { "生产管理(&P)", "车间完工入库", 0, false },     { "生产管理(&P)", "半成品再产指令", 0, false },
    { "生产管理(&P)", "产品入库单", 0, false },       { "生产管理(&P)", "生产计划单", 0, false },
    { "采购管理(&S)", "物料需求分析", 0, false },     { "采购管理(&S)", "采购订单管理", 0, false },
    { "采购管理(&S)", "领料计划单", 0, false },       { "采购管理(&S)", "产品采购计划单", 0, false },
    { "采购管理(&S)", "产品采购入库单", 0, false },   { "物料管理(&M)", "物料入库管理", 0, false },
    { "物料管理(&M)", "厂商退货管理", 0, false },     { "物料管理(&M)", "领料出库管理", 0, false },
    { "物料管理(&M)", "车间退料管理", 0, false },     { "物料管理(&M)", "物料销售管理", 0, false },
    { "物料管理(&M)", "材料外加工", 0, false },       { "物料管理(&M)", "托外出库管理", 0, false },     { "物料管理(&M)", "物料调拨管理", 0, false },
    { "物料管理(&M)", "物料盘点管理", 0, false },
};

} // namespace

namespace {

// A new bill's line being typed: its grid, row, the column a clerk types a
// figure into, and the window's header panel.
struct NewLine {
    framework::DBGrid* g = nullptr;
    int row = 0;
    QString field;
    QWidget* header = nullptr;
};

QStringList headerTexts(QWidget* header)
{
    QStringList texts;
    for (QLineEdit* e : header->findChildren<QLineEdit*>())
        texts << e->text();
    return texts;
}

// For every bill of kTypedBills, on a new database with the sales data: the
// window opened, 新建, 增行, and walk given the new line; then whatever the
// bill holds, the window goes without a question.
void eachNewLine(const std::function<void(qtwalk::Desktop&, const NewLine&)>& walk)
{
    for (const BillWindow& b : kTypedBills) {
        SCOPED_TRACE(b.item + std::to_string(b.softType) + (b.lal ? " LaL" : ""));
        qtwalk::Desktop d;
        d.seedSales();
        d.dm().sys.iSoftType = b.softType;
        d.dm().sys.isLaL = b.lal;
        [&d, &b, &walk] {
            d.open(QString::fromUtf8(b.menu), QString::fromUtf8(b.item));
            d.click(QStringLiteral("新建"));
            d.click(QStringLiteral("增行"));
            NewLine line;
            line.g = d.lines();
            ASSERT_GT(line.g->model()->rowCount(), 0) << d.where().toStdString();
            const QModelIndex at = line.g->view()->currentIndex();
            line.row = at.row() >= 0 ? at.row() : line.g->model()->rowCount() - 1;
            line.field = typedColumn(line.g, line.row, d.dm().form.QtyField);
            ASSERT_FALSE(line.field.isEmpty()) << d.where().toStdString() << ": nothing to type in the lines";
            line.header = d.window()->widget()->findChild<QWidget*>(QStringLiteral("Panel1"));
            ASSERT_NE(line.header, nullptr);
            walk(d, line);
        }();
        if (d.window() && d.enabled(QStringLiteral("取消")))
            d.click(QStringLiteral("取消"));
        d.close();
    }
}

} // namespace

// Every bill window whose new line takes typing: a new bill with one line
// that names nothing, a number being typed into the line, 保存 clicked with the mouse and refused, the
// box answered: the keys typed on go into that cell, and Tab moves on in
// the lines, never into the header.
TEST(ClerkKeys, EveryBillKeepsTheKeysInTheCellAfterASaveRefusedByAClick)
{
    eachNewLine([](qtwalk::Desktop& d, const NewLine& l) {
        const QStringList before = headerTexts(l.header);
        d.clickCell(l.g, l.row, l.field);
        l.g->view()->setFocus();   // where the click puts the keyboard
        typeAtFocus(d, QStringLiteral("1"));

        d.step(QStringLiteral("click 保存 on a line that names nothing, answer the box"));
        d.expect(QString());   // whichever refusal the window makes first
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        ASSERT_TRUE(d.enabled(QStringLiteral("保存"))) << d.where().toStdString() << ": the save was not refused";
        d.step(QStringLiteral("go on typing 5 Tab into %1").arg(l.field));
        const QString went = typeAtFocus(d, QStringLiteral("5\t"));
        EXPECT_TRUE(inside(QApplication::focusWidget(), l.g)) << d.where().toStdString() << ": " << went.toStdString();
        EXPECT_EQ(d.cell(l.g, l.row, l.field).toDouble(), 5.0) << l.field.toStdString() << ": " << went.toStdString();
        EXPECT_EQ(headerTexts(l.header), before) << went.toStdString();
    });
}

// Every bill window whose new line takes typing: a new bill, 增行, a number
// typed into the line and left with Tab; then Tab on the line's last cell,
// once from the cell and once from its editor (F2), as the clerk goes on
// through a line. The cursor goes to the next line's first editable cell -
// a line added where 增行 could add one, else it stays - the keys stay in
// the lines, and what is typed next never reaches a header field.
TEST(ClerkKeys, EveryBillTabsFromALinesLastCellToTheNextLineNeverIntoTheHeader)
{
    eachNewLine([](qtwalk::Desktop& d, const NewLine& l) {
        const QStringList before = headerTexts(l.header);
        d.clickCell(l.g, l.row, l.field);
        l.g->view()->setFocus();   // where the click puts the keyboard
        d.step(QStringLiteral("type 1 Tab into %1").arg(l.field));
        typeAtFocus(d, QStringLiteral("1\t"));
        const QString last = qtwalk::Desktop::lastShownField(l.g);
        const QString first = l.g->model()->fieldName(l.g->firstEditableColumn());
        for (const bool f2 : { false, true }) {
            d.clickCell(l.g, l.row, last);
            l.g->view()->setFocus();
            if (f2) {
                QTest::keyClick(l.g->view(), Qt::Key_F2);
                QApplication::processEvents();
            }
            const int rows = l.g->model()->rowCount();
            const bool adds = d.enabled(QStringLiteral("增行"));
            d.step(QStringLiteral("Tab on %1, the last cell of line %2%3").arg(last).arg(l.row + 1).arg(f2 ? QStringLiteral(" being typed") : QString()));
            const QString went = typeAtFocus(d, QStringLiteral("\t"));
            ASSERT_TRUE(inside(QApplication::focusWidget(), l.g)) << d.where().toStdString() << ": " << went.toStdString();
            if (adds) {
                EXPECT_EQ(l.g->model()->rowCount(), rows + 1) << d.where().toStdString();
                EXPECT_EQ(l.g->view()->currentIndex().row(), l.row + 1) << d.where().toStdString();
                EXPECT_EQ(l.g->currentField(), first) << d.where().toStdString();
            } else {
                EXPECT_EQ(l.g->model()->rowCount(), rows) << d.where().toStdString();
            }
            d.step(QStringLiteral("type 7 where the keys are"));
            typeAtFocus(d, QStringLiteral("7"));
            EXPECT_TRUE(inside(QApplication::focusWidget(), l.g)) << d.where().toStdString();
            EXPECT_EQ(headerTexts(l.header), before) << d.where().toStdString();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);   // the 7 goes
            QApplication::processEvents();
        }
    });
}

namespace {

// Clicks the cell and types text at the keyboard as a clerk does over a
// selected cell - the first key opens it (or F2 first, where told) - then
// Enter; nothing is selected by hand.
void typeOverCell(qtwalk::Desktop& d, framework::DBGrid* g, int row, const QString& field, const QString& text, bool f2)
{
    // A box just closed hands the activation back to the main window, as
    // the window system does.
    if (!QApplication::activeWindow()) {
        d.main().activateWindow();
        QApplication::processEvents();
    }
    // A click on the cell the cursor is on would open it once the double
    // click's time is up, taking no keys before.
    if (g->view()->currentIndex().row() != row || g->currentField() != field)
        d.clickCell(g, row, field);
    g->view()->setFocus();   // where the click puts the keyboard
    d.step(QStringLiteral("type %1 over %2 of row %3%4").arg(text, field).arg(row + 1).arg(f2 ? QStringLiteral(" after F2") : QString()));
    if (f2)
        QTest::keyClick(g->view(), Qt::Key_F2);
    for (const QChar ch : text) {
        ASSERT_NE(QApplication::focusWidget(), nullptr) << d.where().toStdString() << ": no widget holds the keys";
        qtwalk::Desktop::typeKeys(QApplication::focusWidget(), QString(ch));
        QApplication::processEvents();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

// 仓库信息设置: typed over a selected 仓库类型 cell - opened by the key
// typed or by F2 - the type typed replaces the one it held; a type that is
// not 材料仓库 or 成品仓库 is refused in the cell, naming the column, and
// the cell keeps its type. 保存 refuses a changed depot whose type, stored
// before the list was closed, is neither ("仓库"), and writes nothing; given
// a type of the list it is saved. The order lines' 单位 pick list is typed
// over the same way.
TEST(ClerkKeys, TypingOverAPickListCellReplacesWhatItHolds)
{
    qtwalk::Desktop d;
    d.seedSales();
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '甲仓', '成品仓库'), ('02', '乙仓', '仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('计量单位', '02', '箱')"));
    const auto stored = [&c](const char* depot) {
        return c.scalar(QStringLiteral("SELECT %1 FROM Depot WHERE DepotNO = '%2'")
                            .arg(QStringLiteral("Depot || '/' || DepotType"), QLatin1String(depot)))
            .toString();
    };
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("仓库信息设置"));
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("成品仓库"));
    typeOverCell(d, g, 0, QStringLiteral("DepotType"), QStringLiteral("材料仓库"), false);
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("材料仓库")) << d.where().toStdString();
    typeOverCell(d, g, 0, QStringLiteral("DepotType"), QStringLiteral("成品仓库"), true);
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("成品仓库")) << d.where().toStdString();

    d.expect(QStringLiteral("[仓库类型]只能是“材料仓库”或“成品仓库”，不能是“仓库”，请重新选择！"));
    typeOverCell(d, g, 0, QStringLiteral("DepotType"), QStringLiteral("仓库"), false);
    d.expectNothingPending();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("成品仓库")) << d.where().toStdString();
    EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString();
    EXPECT_EQ(g->currentField(), QStringLiteral("DepotType")) << d.where().toStdString();

    typeOverCell(d, g, 0, QStringLiteral("DepotType"), QStringLiteral("材料仓库"), false);
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("材料仓库")) << d.where().toStdString();
    d.typeCell(g, 1, QStringLiteral("Depot"), QStringLiteral("丙仓"));
    d.expect(QStringLiteral("[仓库类型]只能是“材料仓库”或“成品仓库”，不能是“仓库”，请重新选择！"));
    d.click(QStringLiteral("保存"));
    d.expectNothingPending();
    EXPECT_EQ(stored("01"), QStringLiteral("甲仓/成品仓库")) << "nothing written";
    EXPECT_EQ(stored("02"), QStringLiteral("乙仓/仓库"));
    typeOverCell(d, g, 1, QStringLiteral("DepotType"), QStringLiteral("成品仓库"), false);
    EXPECT_EQ(d.cell(g, 1, QStringLiteral("DepotType")), QStringLiteral("成品仓库")) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 1, QStringLiteral("Depot")), QStringLiteral("丙仓")) << d.where().toStdString();
    d.click(QStringLiteral("保存"));
    d.expectNothingPending();
    EXPECT_EQ(stored("01"), QStringLiteral("甲仓/材料仓库"));
    EXPECT_EQ(stored("02"), QStringLiteral("丙仓/成品仓库"));
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    g = newOrderOfA100(d, false);
    ASSERT_EQ(d.cell(g, 0, QStringLiteral("Unit")), QStringLiteral("双")) << d.where().toStdString();
    for (const bool f2 : { false, true }) {
        const QString unit = f2 ? QStringLiteral("双") : QStringLiteral("箱");
        typeOverCell(d, g, 0, QStringLiteral("Unit"), unit, f2);
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Unit")), unit) << d.where().toStdString();
    }
    d.click(QStringLiteral("取消"));
}

// 仓库信息设置: a type outside the closed list left in the cell being typed
// and the cell then left by Tab, by a click on 保存 or by Ctrl+S: the box
// names the column; the cursor stays on that cell of that depot with the
// type it held, the name typed into the row before is kept, nothing is
// written; the keys typed on go into the cell and Tab moves on in the row.
TEST(ClerkKeys, AClosedListCellLeftByAnyKeyAfterARefusalKeepsTheCursorAndTheRow)
{
    enum class By { Tab, Save, CtrlS };
    const struct {
        const char* name;
        By by;
    } cases[] = { { "Tab", By::Tab }, { "保存", By::Save }, { "Ctrl+S", By::CtrlS } };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        qtwalk::Desktop d;
        d.seedSales();
        db::Connection& c = d.db().conn();
        c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '甲仓', '成品仓库'), ('02', '乙仓', '材料仓库')"));
        const auto stored = [&c] {
            return c.scalar(QStringLiteral("SELECT Depot || '/' || DepotType FROM Depot WHERE DepotNO = '01'")).toString();
        };
        const auto typeText = [&d](const QString& text) {
            for (const QChar ch : text) {
                ASSERT_NE(QApplication::focusWidget(), nullptr) << d.where().toStdString() << ": no widget holds the keys";
                qtwalk::Desktop::typeKeys(QApplication::focusWidget(), QString(ch));
                QApplication::processEvents();
            }
        };
        d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("仓库信息设置"));
        framework::DBGrid* g = d.lines();
        d.typeCell(g, 0, QStringLiteral("Depot"), QStringLiteral("甲仓改"));
        if (!QApplication::activeWindow()) {
            d.main().activateWindow();
            QApplication::processEvents();
        }
        if (g->view()->currentIndex().row() != 0 || g->currentField() != QStringLiteral("DepotType"))
            d.clickCell(g, 0, QStringLiteral("DepotType"));
        g->view()->setFocus();
        d.step(QStringLiteral("type 仓库 over 仓库类型, then %1").arg(QString::fromUtf8(k.name)));
        d.expect(QStringLiteral("[仓库类型]只能是“材料仓库”或“成品仓库”，不能是“仓库”，请重新选择！"));
        typeText(QStringLiteral("仓库"));
        switch (k.by) {
        case By::Tab:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            break;
        case By::Save:
            d.click(QStringLiteral("保存"));
            break;
        case By::CtrlS:
            pressCtrlS();
            break;
        }
        d.expectNothingPending();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("成品仓库")) << d.where().toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Depot")), QStringLiteral("甲仓改")) << d.where().toStdString();
        EXPECT_EQ(g->view()->currentIndex().row(), 0) << d.where().toStdString();
        EXPECT_EQ(g->currentField(), QStringLiteral("DepotType")) << d.where().toStdString();
        EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString();
        EXPECT_EQ(stored(), QStringLiteral("甲仓/成品仓库")) << "nothing written";

        d.step(QStringLiteral("go on typing 材料仓库 Tab"));
        typeText(QStringLiteral("材料仓库"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("DepotType")), QStringLiteral("材料仓库")) << d.where().toStdString();
        EXPECT_EQ(g->view()->currentIndex().row(), 0) << d.where().toStdString();
        EXPECT_EQ(g->currentField(), QStringLiteral("Memo")) << d.where().toStdString();
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        EXPECT_EQ(stored(), QStringLiteral("甲仓改/材料仓库"));
    }
}

namespace {

// What takes the focus from a cell being typed: a click with the mouse.
enum class Away { Save, CloseBox, CloseBoxOfTheMaximizedWindow, OtherCell, HeaderField };

struct AwayCase {
    const char* name;
    Away away;
    const char* shot;   // the screenshots' name
};

// Clicks, with the cell being typed, what takes the focus from it.
void clickAway(qtwalk::Desktop& d, framework::DBGrid* g, int row, const QString& otherField, Away away)
{
    switch (away) {
    case Away::Save:
        d.click(QStringLiteral("保存"));
        break;
    case Away::CloseBox:
    case Away::CloseBoxOfTheMaximizedWindow:
        EXPECT_FALSE(d.clickCloseBox()) << d.where().toStdString() << ": the window went";
        break;
    case Away::OtherCell:
        d.clickCell(g, row, otherField);
        break;
    case Away::HeaderField: {
        d.step(QStringLiteral("click into 客户名称"));
        QWidget* w = d.editor(QStringLiteral("客户名称"));
        ASSERT_NE(w, nullptr) << d.where().toStdString();
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            w = combo->lineEdit();
        QTest::mouseClick(w, Qt::LeftButton);
        QApplication::processEvents();
        break;
    }
    }
}

// Before the cell is typed: the window as it stands normally, or maximized.
void placeWindow(qtwalk::Desktop& d, Away away)
{
    if (away == Away::CloseBox) {
        d.window()->showNormal();
        d.window()->setGeometry(10, 10, 1180, 640);
    } else {
        d.window()->showMaximized();
    }
    QApplication::processEvents();
}

} // namespace

// 销售订单管理: a size too large for 35 typed without leaving the cell,
// then a click - on 保存, on the window's close box, on another cell, into
// the header - refuses it; after the box is answered the keys typed on go
// into 35, 36 and 37, the click did nothing else (no save, no question, the
// window open, no other cell), and the order is saved under its own number.
TEST(ClerkKeys, KeysTypedAfterAFigureRefusedByAClickGoOnInTheRefusedCell)
{
    const AwayCase clicks[] = {
        { "保存", Away::Save, "save" },
        { "the close box", Away::CloseBox, "close-box" },
        { "the close box of the maximized window", Away::CloseBoxOfTheMaximizedWindow, "close-box-maximized" },
        { "the cell 38", Away::OtherCell, "other-cell" },
        { "客户名称", Away::HeaderField, "header-field" },
    };
    for (const AwayCase& c : clicks) {
        SCOPED_TRACE(c.name);
        qtwalk::Desktop d(kSizes);
        openOrdersWithSizeType(d, false);
        placeWindow(d, c.away);
        d.click(QStringLiteral("新建"));
        auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("订单号")));
        ASSERT_NE(number, nullptr);
        const QString billNO = number->text();
        framework::DBGrid* g = newOrderOfA100(d, true);
        d.clickCell(g, 0, QStringLiteral("Size01"));
        g->view()->setFocus();   // where the click puts the keyboard
        typeAtFocus(d, QStringLiteral("99999999999999999999"));

        d.step(QStringLiteral("click %1 with 35 too large, answer the box").arg(QString::fromUtf8(c.name)));
        d.expect(QStringLiteral("[35]的数值太大"));
        clickAway(d, g, 0, QStringLiteral("Size04"), c.away);
        d.expectNothingPending();
        ASSERT_NE(d.window(), nullptr);
        EXPECT_TRUE(d.window()->isVisible()) << d.where().toStdString();
        EXPECT_TRUE(d.enabled(QStringLiteral("保存"))) << d.where().toStdString() << ": the click went on to save";
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master")), 0) << d.where().toStdString();
        d.screenshot(QStringLiteral("refused-by-a-click-on-%1").arg(QLatin1String(c.shot)));

        d.step(QStringLiteral("go on typing 2 Tab 3 Tab 4 Tab"));
        const QString went = typeAtFocus(d, QStringLiteral("2\t3\t4\t"));
        EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString() << ": " << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size01")), QStringLiteral("2")) << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size02")), QStringLiteral("3")) << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size03")), QStringLiteral("4")) << went.toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size04")), QString()) << went.toStdString();
        EXPECT_EQ(number->text(), billNO) << went.toStdString();
        d.screenshot(QStringLiteral("refused-by-a-click-on-%1-went-on").arg(QLatin1String(c.shot)));

        d.click(QStringLiteral("保存"));
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE BillNO = '%1'").arg(billNO)), 1) << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master")), 1) << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Size01 = 2 AND Size02 = 3 AND Size03 = 4 AND Qty = 9")), 1)
            << d.where().toStdString();
    }
}

// 销售订单管理: Ctrl+S with a size still being typed saves it with the
// line; a size too large stops the save, and the keys stay in its cell.
TEST(ClerkKeys, CtrlSTakesTheCellBeingTypedAndStopsAtARefusedOne)
{
    const struct {
        const char* typed;
        int stored;
    } cases[] = { { "7", 1 }, { "99999999999999999999", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        qtwalk::Desktop d(kSizes);
        openOrdersWithSizeType(d);
        framework::DBGrid* g = newOrderOfA100(d, true);
        d.clickCell(g, 0, QStringLiteral("Size02"));
        g->view()->setFocus();
        typeAtFocus(d, QString::fromLatin1(c.typed));

        d.step(QStringLiteral("Ctrl+S in the cell being typed"));
        if (!c.stored)
            d.expect(QStringLiteral("[36]的数值太大"));
        pressCtrlS();
        d.expectNothingPending();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Size02 = 7 AND Qty = 7")), c.stored) << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master")), c.stored) << d.where().toStdString();
        if (c.stored)
            continue;
        const QString went = typeAtFocus(d, QStringLiteral("7\t"));
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size02")), QStringLiteral("7")) << went.toStdString();
        d.click(QStringLiteral("保存"));
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Size02 = 7 AND Qty = 7")), 1) << d.where().toStdString();
    }
}

namespace {

struct MenuItem {
    QString menu;
    QString item;
};

// The bill windows of the menus: every item that opens a window with a
// bill list, 新建, 增行 and 保存, as the clerk finds them.
QList<MenuItem> billWindowsOfTheMenus()
{
    QList<MenuItem> bills;
    qtwalk::Desktop d;
    for (const core::MenuItemDef& def : core::MainMenuItems()) {
        if (def.action != core::MenuAction::Child)
            continue;
        QAction* item = d.main().itemAction(def.component);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        QString menu;
        for (QAction* m : d.main().menuBar()->actions())
            if (m->menu() && m->menu()->actions().contains(item))
                menu = m->text();
        if (menu.isEmpty())
            continue;
        d.open(menu, item->text());
        if (d.action(QStringLiteral("bbAddList")) && d.action(QStringLiteral("bbAdd")) && d.action(QStringLiteral("bbSave"))
            && d.grid(QStringLiteral("DBGrid1")))
            bills.append({ menu, item->text() });
        EXPECT_TRUE(d.close()) << d.where().toStdString();
    }
    return bills;
}

// The figure column of the line a clerk types into: the window's quantity
// when it can be typed, else the first shown one that can.
QString figureColumn(framework::DBGrid* g, int row, const QString& qtyField)
{
    QStringList sortedBy;
    for (const QString& part : g->dataset()->sort().split(QLatin1Char(','), Qt::SkipEmptyParts))
        sortedBy << part.trimmed().section(QLatin1Char(' '), 0, 0);
    const auto typed = [g, row, &sortedBy](int c) {
        const db::FieldDef* f = g->model()->fieldDef(c);
        return f && f->type == db::FieldType::Float && !g->view()->isColumnHidden(c) && !g->typingBlocked(f->name)
               && !sortedBy.contains(f->name, Qt::CaseInsensitive)
               && (g->model()->flags(g->model()->index(row, c)) & Qt::ItemIsEditable);
    };
    const int qty = g->model()->columnOf(qtyField);
    if (!qtyField.isEmpty() && qty >= 0 && typed(qty))
        return qtyField;
    const QHeaderView* header = g->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int c = header->logicalIndex(visual); typed(c))
            return g->model()->fieldDef(c)->name;
    return {};
}

QStringList headerTexts(qtwalk::Desktop& d)
{
    QStringList texts;
    if (auto* header = d.window()->widget()->findChild<QWidget*>(QStringLiteral("Panel1")))
        for (QLineEdit* e : header->findChildren<QLineEdit*>())
            texts << e->text();
    return texts;
}

} // namespace

// Every bill window of the menus (and the sales windows under the settings
// that change their lines): a figure too large typed into a new line
// without leaving the cell, then a click on 保存 or on the window's close
// box (maximized and not) refuses it; after the box is answered the
// window is open, nothing was saved, and the keys typed on go into that
// cell, never into the header.
TEST(ClerkKeys, EveryBillKeepsTheKeysInACellThatRefusedTheFigureWhenClickedAway)
{
    struct Bill {
        MenuItem window;
        int softType = 0;
        bool lal = false;
    };
    QList<Bill> bills;
    for (const MenuItem& m : billWindowsOfTheMenus())
        bills.append({ m });
    ASSERT_GT(bills.size(), 20) << "the menus offer too few bill windows";
    bills.append({ { QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理") }, 0, true });
    bills.append({ { QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理") }, 1, false });
    // Their lines are filled by pickers only: nothing to type a figure into.
    const QStringList pickedLinesOnly = { QStringLiteral("工艺指导书"), QStringLiteral("投产库存调整"), QStringLiteral("托外入库管理") };
    const AwayCase clicks[] = {
        { "保存", Away::Save, "save" },
        { "the close box of the maximized window", Away::CloseBoxOfTheMaximizedWindow, "close-box-maximized" },
        { "the close box", Away::CloseBox, "close-box" },
    };
    QStringList untyped;
    QStringList checked;
    for (const Bill& b : bills) {
        SCOPED_TRACE((b.window.item + QString::number(b.softType) + (b.lal ? QStringLiteral(" LaL") : QString())).toStdString());
        qtwalk::Desktop d;
        d.seedSales();
        d.dm().sys.iSoftType = b.softType;
        d.dm().sys.isLaL = b.lal;
        [&] {
            d.open(b.window.menu, b.window.item);
            ASSERT_NE(d.window(), nullptr);
            d.click(QStringLiteral("新建"));
            d.click(QStringLiteral("增行"));
            framework::DBGrid* g = d.lines();
            ASSERT_GT(g->model()->rowCount(), 0) << d.where().toStdString();
            const int row = g->view()->currentIndex().row() >= 0 ? g->view()->currentIndex().row() : g->model()->rowCount() - 1;
            const QString field = figureColumn(g, row, d.dm().form.QtyField);
            if (field.isEmpty()) {
                untyped << b.window.item;
                return;
            }
            checked << b.window.item;
            const QStringList header = headerTexts(d);
            for (const AwayCase& c : clicks) {
                SCOPED_TRACE(c.name);
                placeWindow(d, c.away);
                d.clickCell(g, row, field);
                g->view()->setFocus();   // where the click puts the keyboard
                typeAtFocus(d, QStringLiteral("99999999999999999999"));

                d.step(QStringLiteral("click %1 with %2 too large, answer the box").arg(QString::fromUtf8(c.name), field));
                d.expect(QStringLiteral("的数值太大"));
                clickAway(d, g, row, {}, c.away);
                d.expectNothingPending();
                ASSERT_TRUE(d.window() && d.window()->isVisible()) << d.where().toStdString() << ": the window went";
                ASSERT_TRUE(d.enabled(QStringLiteral("保存"))) << d.where().toStdString() << ": the click went on to save";

                d.step(QStringLiteral("go on typing 5 Tab into %1").arg(field));
                const QString went = typeAtFocus(d, QStringLiteral("5\t"));
                EXPECT_TRUE(inside(QApplication::focusWidget(), g)) << d.where().toStdString() << ": " << went.toStdString();
                EXPECT_EQ(d.cell(g, row, field).toDouble(), 5.0) << field.toStdString() << ": " << went.toStdString();
                EXPECT_EQ(headerTexts(d), header) << went.toStdString();
            }
        }();
        // Whatever the bill holds, the window goes without a question.
        if (d.window() && d.enabled(QStringLiteral("取消")))
            d.click(QStringLiteral("取消"));
        d.close();
    }
    for (const QString& w : untyped)
        EXPECT_TRUE(pickedLinesOnly.contains(w)) << w.toStdString() << ": its new line takes no typed figure";
    std::printf("figures refused by a click in: %s\n", qPrintable(checked.join(QStringLiteral(", "))));
}
// 销售退货管理, a list whose rows are typed: 退货数 still being typed when
// the row is saved by Ctrl+S or a click on 保存, or the window closed by
// its close box, goes to the row first; a figure too large stops the save
// or the close, and the keys typed on go into that cell.
TEST(ClerkKeys, AListTakesTheCellBeingTypedBeforeItsToolsAndStopsAtARefusedOne)
{
    const LeftOpen cases[] = {
        { "Ctrl+S", "7", LeaveBy::CtrlS },
        { "Ctrl+S, too large", kTooLarge, LeaveBy::CtrlS },
        { "保存, too large", kTooLarge, LeaveBy::Save },
        { "the close box, too large", kTooLarge, LeaveBy::CloseBox },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtwalk::Desktop d;
        d.seedSales();
        d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售退货管理"));
        framework::DBGrid* g = d.lines();
        d.click(QStringLiteral("新增"));
        d.typeCell(g, 0, QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
        d.typeCell(g, 0, QStringLiteral("ProductNO"), QStringLiteral("A100"));
        d.clickCell(g, 0, QStringLiteral("Qty"));
        g->view()->setFocus();   // where the click puts the keyboard
        typeAtFocus(d, QString::fromLatin1(c.typed));

        d.step(QStringLiteral("%1 with 退货数 being typed").arg(QString::fromUtf8(c.name)));
        const bool refused = QLatin1String(c.typed) != QLatin1String("7");
        if (refused)
            d.expect(QStringLiteral("[退货数]的数值太大"));
        EXPECT_FALSE(leave(d, c)) << d.where().toStdString() << ": the window went";
        d.expectNothingPending();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE Qty = 7")), refused ? 0 : 1) << d.where().toStdString();
        if (!refused)
            continue;
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale")), 0) << d.where().toStdString();
        ASSERT_TRUE(d.window() && d.window()->isVisible()) << d.where().toStdString();
        d.step(QStringLiteral("go on typing 7 Tab, 保存"));
        const QString went = typeAtFocus(d, QStringLiteral("7\t"));
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Qty")), QStringLiteral("7")) << went.toStdString();
        d.click(QStringLiteral("保存"));
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE Qty = 7")), 1) << d.where().toStdString();
    }
}

// 报表设计, a report opened: the 左边距 of its control still being typed
// when Ctrl+S saves the design or the window's close box closes it goes to
// the row first; a figure the cell refuses stops the save or the close, and
// the keys typed on go into that cell.
TEST(ClerkKeys, TheReportDesignerTakesTheCellBeingTypedBeforeItsToolsAndStopsAtARefusedOne)
{
    const LeftOpen cases[] = {
        { "Ctrl+S", "35", LeaveBy::CtrlS },
        { "Ctrl+S, not a number", kTooLarge, LeaveBy::CtrlS },
        { "the close box", "35", LeaveBy::CloseBox },
        { "the close box, not a number", kTooLarge, LeaveBy::CloseBox },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtwalk::Desktop d;
        db::Connection& conn = d.db().conn();
        conn.exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId) VALUES (1, '销售报表', 0)"));
        conn.exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId, frontSQL) VALUES (2, '客户清单', 1, 'SELECT Customer FROM Customers')"));
        conn.exec(QStringLiteral("INSERT INTO ReportConfig (GroupID, KindID, Number, KJName, KJLeft, KJTop, KJWidth, KJHeight, CS, IsNum)"
                                 " VALUES (2, 1, 1, 'Edit001', 20, 10, 120, 22, 'Customer', 0)"));
        const auto left = [&] { return count(d, QStringLiteral("SELECT KJLeft FROM ReportConfig WHERE KJName = 'Edit001'")); };
        d.open(QStringLiteral("工具(&T)"), QStringLiteral("报表设计(&E)"));
        auto* tree = d.window()->widget()->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        d.clickNode(QStringLiteral("客户清单"));
        d.step(QStringLiteral("open 客户清单"));
        const QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral("客户清单"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << d.where().toStdString();
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
        QApplication::processEvents();
        framework::DBGrid* g = d.grid(QStringLiteral("DBGridEh1"));
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
        d.clickCell(g, 0, QStringLiteral("KJLeft"));
        g->view()->setFocus();   // where the click puts the keyboard
        typeAtFocus(d, QString::fromLatin1(c.typed));

        d.step(QStringLiteral("%1 with 左边距 being typed").arg(QString::fromUtf8(c.name)));
        const bool refused = QLatin1String(c.typed) != QLatin1String("35");
        if (refused)
            d.expect(QStringLiteral("“99999999999999999999”不是左边距的有效值。"));
        else if (c.by == LeaveBy::CloseBox)
            d.expect(QStringLiteral("是否保存对窗口 [报表设计] 的更改？"), QStringLiteral("是"));
        EXPECT_EQ(leave(d, c), c.by == LeaveBy::CloseBox && !refused) << d.where().toStdString();
        d.expectNothingPending();
        EXPECT_EQ(left(), refused ? 20 : 35) << d.where().toStdString();
        if (!refused)
            continue;
        ASSERT_TRUE(d.window() && d.window()->isVisible()) << d.where().toStdString();
        d.step(QStringLiteral("go on typing 35 Tab, Ctrl+S"));
        const QString went = typeAtFocus(d, QStringLiteral("35\t"));
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("KJLeft")), QStringLiteral("35")) << went.toStdString();
        pressCtrlS();
        EXPECT_EQ(left(), 35) << d.where().toStdString();
    }
}

namespace {

// A list window of rows typed in its grid, as the main menu opens it: two
// records typed at the keyboard, each cell's text typed where the cursor
// stands and left with Tab, the row left from its last cell (still being
// typed) by the key under test; then 保存 and what is stored.
struct TypedList {
    const char* menu;
    const char* item;
    const char* node;   // the tree node clicked first, or nullptr
    bool sizes;         // the site's sizes 35 to 40 exist
    QList<QPair<QString, QString>> first, second;
    const char* stored;   // a query of the rows typed, each row's columns joined by '/'
    const char* expected;
};

// Types the row's cells from the cell the cursor stands on to the row's last
// shown cell; leaves that cell with leave (Tab or Down) unless it is 0.
void typeRow(qtwalk::Desktop& d, framework::DBGrid* g, const QList<QPair<QString, QString>>& cells, Qt::Key leave)
{
    const QString last = qtwalk::Desktop::lastShownField(g);
    for (int steps = 0; steps < 64; ++steps) {
        const QString field = g->currentField();
        for (const auto& [f, text] : cells)
            if (f == field)
                for (const QChar ch : text) {
                    QWidget* w = QApplication::focusWidget();
                    ASSERT_NE(w, nullptr) << d.where().toStdString() << ": no widget holds the keys in " << field.toStdString();
                    qtwalk::Desktop::typeKeys(w, QString(ch));
                    QApplication::processEvents();
                }
        if (field == last) {
            if (leave != 0) {
                QTest::keyClick(QApplication::focusWidget(), leave);
                QApplication::processEvents();
            }
            return;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_NE(g->currentField(), field) << d.where().toStdString() << ": Tab stayed in " << field.toStdString();
    }
    FAIL() << d.where().toStdString() << ": the row's last cell " << last.toStdString() << " was never reached";
}

} // namespace

// Every list of 基础信息, and 用户管理: the clerk types a record into the row
// 新增 added and goes on at the keyboard - from its last cell, still being
// typed, with Tab or Down - into the next record. The grid takes the text
// being typed and adds the next row, so both records are saved as typed:
// nothing lost, nothing typed over the row before.
TEST(ClerkKeys, EveryTypedListTakesTheNextRowOnTabOrDownFromTheLastCellBeingTyped)
{
    using P = QPair<QString, QString>;
    const QList<TypedList> lists = {
        { "基础信息(&B)", "仓库信息设置", nullptr, false,
          { P("DepotNO", "01"), P("Depot", "材料仓"), P("DepotType", "材料仓库"), P("Memo", "主料") },
          { P("DepotNO", "02"), P("Depot", "成品仓"), P("DepotType", "成品仓库"), P("Memo", "M2") },
          "SELECT DepotNO, Depot, DepotType, Memo FROM Depot WHERE DepotNO IN ('01', '02') ORDER BY DepotNO",
          "01/材料仓/材料仓库/主料|02/成品仓/成品仓库/M2" },
        { "基础信息(&B)", "尺码设置", nullptr, false, { P("NO", "1"), P("Size", "36") }, { P("NO", "2"), P("Size", "37") },
          "SELECT NO, Size FROM Size ORDER BY NO", "1/36|2/37" },
        { "基础信息(&B)", "尺码对照表", nullptr, true,
          { P("TypeNO", "01"), P("TypeName", "女鞋"), P("Size01", "35"), P("Size06", "40") },
          { P("TypeNO", "02"), P("TypeName", "男鞋"), P("Size02", "36"), P("Size06", "40") },
          "SELECT TypeNO, TypeName, Size01, Size02, Size06 FROM SizeDefine ORDER BY TypeNO", "01/女鞋/35//40|02/男鞋//36/40" },
        { "基础信息(&B)", "基础资料设定", "部门信息", false,
          { P("SystemNO", "01"), P("SystemName", "裁断部"), P("Memo", "一楼") },
          { P("SystemNO", "02"), P("SystemName", "针车部"), P("Memo", "二楼") },
          "SELECT SystemNO, SystemName, Memo FROM T_System WHERE SystemType = '部门信息' ORDER BY SystemNO",
          "01/裁断部/一楼|02/针车部/二楼" },
        { "基础信息(&B)", "基础资料设定", "产品类型", false,
          { P("SystemNO", "01"), P("SystemName", "女鞋"), P("Memo", "a") },
          { P("SystemNO", "02"), P("SystemName", "男鞋"), P("Memo", "b") },
          "SELECT SystemNO, SystemName, Memo FROM T_System WHERE SystemType = '产品类型' ORDER BY SystemNO",
          "01/女鞋/a|02/男鞋/b" },
        { "基础信息(&B)", "供应商类型", nullptr, false,
          { P("TypeNO", "01"), P("TypeName", "面料商"), P("Memo", "a") },
          { P("TypeNO", "02"), P("TypeName", "辅料商"), P("Memo", "b") },
          "SELECT TypeNO, TypeName, Memo FROM ProvidersType ORDER BY TypeNO", "01/面料商/a|02/辅料商/b" },
        { "基础信息(&B)", "生产车间设置", nullptr, false,
          { P("WShopID", "1"), P("WShopNO", "01"), P("WShopName", "裁断车间"), P("WSAllName", "裁断"), P("Memo", "a") },
          { P("WShopID", "2"), P("WShopNO", "02"), P("WShopName", "针车车间"), P("WSAllName", "针车"), P("Memo", "b") },
          "SELECT WShopID, WShopNO, WShopName, WSAllName, Memo FROM Workshop WHERE WShopNO IN ('01', '02') ORDER BY WShopNO",
          "1/01/裁断车间/裁断/a|2/02/针车车间/针车/b" },
        { "系统(&S)", "用户管理", nullptr, false, { P("UserId", "u1"), P("UserName", "n1") },
          { P("UserId", "u2"), P("UserName", "n2") },
          "SELECT UserId, UserName FROM UserInfo WHERE UserId IN ('u1', 'u2') ORDER BY UserId", "u1/n1|u2/n2" },
    };
    for (const TypedList& l : lists)
        for (const Qt::Key leave : { Qt::Key_Tab, Qt::Key_Down }) {
            const QString what = QStringLiteral("%1%2, the last cell left by %3")
                                     .arg(QString::fromUtf8(l.item), l.node ? QStringLiteral(" → ") + QString::fromUtf8(l.node) : QString(),
                                          leave == Qt::Key_Tab ? QStringLiteral("Tab") : QStringLiteral("Down"));
            SCOPED_TRACE(what.toStdString());
            qtwalk::Desktop d(l.sizes ? kSizes : QList<QPair<QString, QString>>{});
            d.open(QString::fromUtf8(l.menu), QString::fromUtf8(l.item));
            if (l.node)
                d.clickNode(QString::fromUtf8(l.node));
            d.click(QStringLiteral("新增"));
            framework::DBGrid* g = d.lines();
            ASSERT_NE(g, nullptr);
            const int before = g->model()->rowCount();
            g->view()->setFocus();   // where 新增 leaves the keys
            d.step(what + QStringLiteral(": the first record"));
            typeRow(d, g, l.first, leave);
            EXPECT_EQ(g->model()->rowCount(), before + 1) << d.where().toStdString() << ": the next row";
            EXPECT_EQ(g->view()->currentIndex().row(), before) << d.where().toStdString();
            EXPECT_EQ(g->currentField(), g->model()->fieldName(g->firstEditableColumn())) << d.where().toStdString();
            d.step(what + QStringLiteral(": the second record"));
            typeRow(d, g, l.second, Qt::Key(0));
            d.click(QStringLiteral("保存"));
            d.expectNothingPending();
            EXPECT_EQ(d.storedRows(QString::fromUtf8(l.stored)).toStdString(), l.expected) << d.where().toStdString();
            EXPECT_TRUE(d.close()) << d.where().toStdString();
        }
}
