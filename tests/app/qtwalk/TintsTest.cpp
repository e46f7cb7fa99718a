// The tints of figure columns and their footer cells, and the colours of the
// rows not yet written, as the clerk meets them at the real windows
// (qtwalk::Desktop): a bill's lines, a list, a picker, a query and a report
// of each area, the cell's background read from the grid and the footer
// cell's from the footer row as drawn. Each test starts from a new database;
// what it writes into the database directly is what its windows need
// beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/Tints.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QColor kGreen(192, 220, 192);
const QColor kInfo(255, 255, 225);
const QColor kTicked(255, 210, 210);

// What every window of the table reads: the sales lists, a customer, the
// product A100, a supplier, a material depot, the laces M001 and the
// buckles M002, an audited
// order of 10 pairs of A100, an audited receipt of 10 laces, an audited
// receipt of money from the customer - all of today.
void seed(qtwalk::Desktop& d)
{
    d.seedSales();
    db::Connection& c = d.db().conn();
    const db::Params today = { { QStringLiteral("d"), d.dm().clk().now() } };
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('付款方式', '01', '现金')"));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll, State) "
                          "VALUES (1, 'M001', '鞋带', '对', 0.5, 'XD', 0), (2, 'M002', '鞋扣', '个', 2.35, 'XK', 0)"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date)"
                          " VALUES ('O1', 'D1', 1, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           today);
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, P_ID, ProductNO, Type, Unit, Qty, Price) "
                          "SELECT 'O1', ID, 'A100', '女鞋', '双', 10, 120 FROM Product WHERE ProductNO = 'A100'"));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderNO, ProviderName, Create_Date)"
                          " VALUES ('R1', 'RK1', 1, '01', 1, 1, '供应商甲', :d)"),
           today);
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R1', 1, 10, 0.5)"));
    c.exec(QStringLiteral("INSERT INTO Receive (Create_Date, BillNO, CustomerNO, Customer, Money, FactMoney, State) "
                          "VALUES (:d, 'SK1', 1, '华南鞋业', 100, 100, 1)"),
           today);
}

int columnOf(framework::DBGrid* g, const QString& field)
{
    return g->model()->columnOf(field);
}

// The background of the field's cell in the first row, as the grid's model gives it.
QColor cellTint(framework::DBGrid* g, const QString& field)
{
    const int c = columnOf(g, field);
    if (c < 0 || g->model()->rowCount() == 0)
        return QColor(Qt::black);   // reads as no tint that is asked for
    const QVariant v = g->model()->index(0, c).data(Qt::BackgroundRole);
    return v.isValid() ? v.value<QColor>() : QColor();
}

// The footer cell under the field as the footer row draws it (a pixel of its
// left edge, where no figure is written); invalid where the footer row does
// not show it or draws it in the row's own colour.
QColor footerTint(framework::DBGrid* g, const QString& field)
{
    QWidget* bar = g->findChild<QWidget*>(QStringLiteral("FooterRow"));
    const int c = columnOf(g, field);
    QTableView* v = g->view();
    if (!bar || !bar->isVisible() || c < 0 || v->isColumnHidden(c))
        return {};
    if (g->model()->rowCount() > 0)
        v->scrollTo(g->model()->index(0, c));
    QApplication::processEvents();
    const int offset = v->frameWidth() + (v->verticalHeader()->isVisible() ? v->verticalHeader()->width() : 0);
    const int x = offset + v->horizontalHeader()->sectionViewportPosition(c) + 2;
    const QImage shot = bar->grab().toImage();
    if (x < 0 || x >= shot.width())
        return {};
    const QColor drawn = shot.pixelColor(x, shot.height() / 2);
    return drawn == bar->palette().color(QPalette::Window) ? QColor() : drawn;
}

// A field and the tints its cells and its footer cell are drawn in
// (invalid: none).
struct Tinted {
    const char* field;
    QColor cell;
    QColor footer;
};

void expectTints(qtwalk::Desktop& d, framework::DBGrid* g, const QString& grid, const QList<Tinted>& fields)
{
    ASSERT_NE(g, nullptr) << d.where().toStdString() << ": no grid " << grid.toStdString();
    ASSERT_GT(g->model()->rowCount(), 0) << d.where().toStdString() << ": " << grid.toStdString() << " lists no row";
    for (const Tinted& t : fields) {
        const QString f = QLatin1String(t.field);
        EXPECT_EQ(cellTint(g, f), t.cell) << grid.toStdString() << " " << t.field << ": its cells";
        EXPECT_EQ(footerTint(g, f), t.footer) << grid.toStdString() << " " << t.field << ": its footer cell";
    }
}

// In a picker: 查询 when it lists nothing yet; its grid.
framework::DBGrid* listed(QDialog& picker)
{
    auto* g = picker.findChild<framework::DBGrid*>();
    if (g && g->model()->rowCount() == 0)
        if (auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3")))
            QTest::mouseClick(find, Qt::LeftButton);
    QApplication::processEvents();
    return g;
}

// A window of the table: how the clerk comes to its grid (and to a picker
// on the way), then what is read there.
struct TintCase {
    const char* menu;
    const char* item;
    std::function<void(qtwalk::Desktop&)> walk;
};

// 新建 on the receipt of materials with its header filled, 增行, and the
// material picker of the line's code: the lace, tinted where the picker
// shows its cost price, is taken.
void receiveLaces(qtwalk::Desktop& d)
{
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("供应商甲"));
    d.choose(QStringLiteral("收料仓库"), QStringLiteral("01"));
    d.choose(QStringLiteral("付款方式"), QStringLiteral("现金"));
    d.click(QStringLiteral("增行"));
    d.step(QStringLiteral("the code's picker"));
    d.expectDialog(QStringLiteral("物料资料"), [&d](QDialog& p) {
        d.step(QStringLiteral("the material picker"));
        expectTints(d, listed(p), QStringLiteral("物料资料 picker"),
                    { { "CostPrice", kGreen, kGreen }, { "GoodsName", {}, {} } });
        qtwalk::Desktop::pickRow(p, QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
    });
    d.pressCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"));
    d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("10"));
    d.step(QStringLiteral("the receipt's lines"));
    expectTints(d, d.lines(), QStringLiteral("物料入库管理 lines"),
                { { "Qty", kInfo, kInfo }, { "Money", kGreen, kGreen }, { "Price", {}, {} } });
    d.click(QStringLiteral("取消"));
}

// The main grid of a list, query or report, after 查询 when it opened empty.
void readMainGrid(qtwalk::Desktop& d, const QList<Tinted>& fields)
{
    framework::DBGrid* g = d.lines();
    if (g && g->model()->rowCount() == 0 && d.action(QStringLiteral("查询")) && d.enabled(QStringLiteral("查询")))
        d.click(QStringLiteral("查询"));
    d.step(QStringLiteral("the grid of %1").arg(d.window() ? d.window()->windowTitle() : QString()));
    expectTints(d, g, d.window() ? d.window()->windowTitle() : QString(), fields);
}

} // namespace

// Every kind of grid of every area draws the tints of its figure columns
// and footer cells: green for money, the tooltip yellow for quantities,
// where each window has them; a column without one keeps the plain colours.
TEST(Tints, FigureColumnsAndFootersAreTintedWhereTheWindowsHaveThem)
{
    const TintCase cases[] = {
        // a picker and a bill's lines
        { "物料管理(&M)", "物料入库管理", receiveLaces },
        { "销售管理(&S)", "销售订单管理",
          [](qtwalk::Desktop& d) {
              d.click(QStringLiteral("新建"));
              d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
              framework::DBGrid* g = d.addPickedLine(0, QStringLiteral("A100"));
              d.typeCell(g, 0, QStringLiteral("Qty"), QStringLiteral("10"));
              d.step(QStringLiteral("the order's lines"));
              expectTints(d, g, QStringLiteral("销售订单管理 lines"), { { "Qty", kInfo, {} }, { "Money", kGreen, {} } });
              d.click(QStringLiteral("取消"));
          } },
        // a picker over order lines
        { "销售管理(&S)", "销售发货管理",
          [](qtwalk::Desktop& d) {
              d.click(QStringLiteral("新建"));
              d.expectDialog(QStringLiteral("选取订单未发明细"), [&d](QDialog& p) {
                  d.step(QStringLiteral("the order picker"));
                  framework::DBGrid* g = listed(p);
                  expectTints(d, g, QStringLiteral("order picker"), { { "SQty", kGreen, kGreen }, { "AQty", {}, {} } });
                  p.reject();
              });
              d.click(QStringLiteral("选取订单明细..."));
              d.click(QStringLiteral("取消"));
          } },
        // queries
        { "销售管理(&S)", "订单明细查询",
          [](qtwalk::Desktop& d) { readMainGrid(d, { { "Qty", {}, kInfo }, { "Money", {}, kGreen } }); } },
        { "物料管理(&M)", "物料入库明细",
          [](qtwalk::Desktop& d) { readMainGrid(d, { { "Qty", kInfo, kInfo }, { "Money", {}, kGreen } }); } },
        // a list and a report
        { "财务管理(&F)", "收款单管理",
          [](qtwalk::Desktop& d) { readMainGrid(d, { { "Money", kGreen, kGreen }, { "FactMoney", {}, {} } }); } },
        { "财务管理(&F)", "客户应收账款",
          [](qtwalk::Desktop& d) {
              readMainGrid(d, { { "FirstM", kGreen, kGreen }, { "LastM", kGreen, kGreen }, { "Credit", {}, {} } });
          } },
    };
    for (const TintCase& w : cases) {
        SCOPED_TRACE(w.item);
        qtwalk::Desktop d;
        seed(d);
        ASSERT_NE(d.open(QString::fromUtf8(w.menu), QString::fromUtf8(w.item)), nullptr);
        w.walk(d);
        d.expectNothingPending();
    }
}

// A ticked row of a picker is drawn in its own colour over the column's
// tint, and the tint is back once the tick is taken off.
TEST(Tints, ATickedRowKeepsItsColourOverTheTint)
{
    qtwalk::Desktop d;
    seed(d);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取订单未发明细"), [&d](QDialog& p) {
        framework::DBGrid* g = listed(p);
        ASSERT_TRUE(g && g->model()->rowCount() == 1) << "the open order line is offered";
        QTableView* v = g->view();
        const QModelIndex at = g->model()->index(0, columnOf(g, QStringLiteral("ProductNO")));
        for (const QColor& expected : { kTicked, kGreen }) {
            d.step(expected == kTicked ? QStringLiteral("tick the row") : QStringLiteral("untick the row"));
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
            QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
            QApplication::processEvents();
            EXPECT_EQ(cellTint(g, QStringLiteral("SQty")), expected) << d.where().toStdString();
        }
        p.reject();
    });
    d.click(QStringLiteral("选取订单明细..."));
    d.click(QStringLiteral("取消"));
    d.expectNothingPending();
}

// The tint stays with its column: hidden and shown again through the
// column menu, and after the layout is saved and the window opened anew.
TEST(Tints, ATintStaysWithItsColumnThroughTheColumnMenuAndASavedLayout)
{
    qtwalk::Desktop d;
    seed(d);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("订单明细查询"));
    readMainGrid(d, { { "Money", {}, kGreen } });
    framework::DBGrid* g = d.lines();
    ASSERT_NE(g, nullptr);
    // The 金额 item of the column menu names the column by its place in the layout.
    int position = -1;
    const auto columns = g->currentLayout().columns;
    for (int i = 0; i < columns.size() && position < 0; ++i)
        if (columns.at(i).field.compare(QLatin1String("Money"), Qt::CaseInsensitive) == 0)
            position = i;
    ASSERT_GE(position, 0);
    d.step(QStringLiteral("hide 金额 and show it again"));
    g->toggleColumn(position);
    EXPECT_TRUE(g->view()->isColumnHidden(columnOf(g, QStringLiteral("Money")))) << d.where().toStdString();
    g->toggleColumn(position);
    EXPECT_EQ(footerTint(g, QStringLiteral("Money")), kGreen) << d.where().toStdString();
    d.step(QStringLiteral("save the layout, open the window again"));
    g->saveLayout();
    ASSERT_TRUE(d.close());
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("订单明细查询"));
    readMainGrid(d, { { "Qty", {}, kInfo }, { "Money", {}, kGreen } });
    d.expectNothingPending();
}

namespace {

// A list whose 新增 adds a row, and how that row is drawn until it is written.
struct PendingCase {
    const char* item;
    QColor colour;   // invalid: the plain colour
    bool italic;
};

} // namespace

// A row added and not yet written is drawn as its window draws it: blue in
// the customers, suppliers, sizes and materials, italic too in the
// suppliers and materials; the plain colour in a list that does not mark it.
TEST(Tints, ARowAddedAndNotYetWrittenIsDrawnAsItsWindowMarksIt)
{
    const PendingCase cases[] = {
        { "客户档案", QColor(Qt::blue), false },  { "尺码设置", QColor(Qt::blue), false },
        { "供应商资料", QColor(Qt::blue), true }, { "物料资料", QColor(Qt::blue), true },
        { "仓库信息设置", QColor(), false },
    };
    for (const PendingCase& w : cases) {
        SCOPED_TRACE(w.item);
        qtwalk::Desktop d;
        db::Connection& c = d.db().conn();
        // A category under a top one: 新增 of the materials adds to it.
        c.exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName, ParentID) VALUES (1, '01', '辅料', 0), (2, '0101', '鞋带类', 1)"));
        c.exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('1', '皮料')"));
        ASSERT_NE(d.open(QStringLiteral("基础信息(&B)"), QString::fromUtf8(w.item)), nullptr);
        d.click(QStringLiteral("新增"));
        framework::DBGrid* g = d.lines();
        ASSERT_NE(g, nullptr);
        db::Dataset* ds = g->dataset();
        ASSERT_TRUE(ds && ds->currentRow() >= 0) << "新增 adds a row";
        d.step(QStringLiteral("the row 新增 added"));
        const QModelIndex at = g->model()->index(ds->currentRow(), g->firstEditableColumn());
        const QVariant colour = at.data(Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid() ? colour.value<QColor>() : QColor(), w.colour) << d.where().toStdString();
        const QVariant font = at.data(Qt::FontRole);
        EXPECT_EQ(font.isValid() && font.value<QFont>().italic(), w.italic) << d.where().toStdString();
        d.click(QStringLiteral("取消"));
        d.expectNothingPending();
    }
}
