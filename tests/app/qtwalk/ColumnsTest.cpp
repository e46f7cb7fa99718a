// Columns where the clerk saw them, at the real windows (qtwalk::Desktop):
// a bill saved keeps its lines in view beside the bill list, and every
// window shows its columns at the same widths whether it opened empty or on
// stored rows, in browse and in 修改, after 保存 and when opened again. Each
// test starts from a new database; what it writes into the database
// directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QList<QPair<QString, QString>> kSizes = { { "Size01", "35" }, { "Size02", "36" }, { "Size03", "37" },
                                                { "Size04", "38" }, { "Size05", "39" }, { "Size06", "40" } };

int count(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql).toInt();
}

// A customer and a supplier, the product A100, the size type 01 (35-40) and
// an audited order of A100 with a quantity in every size: size k holds
// k × perSize pairs, at the price given.
void seed(qtwalk::Desktop& d, int perSize, double price)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('产品类型', '01', '女鞋'), "
                          "('计量单位', '01', '双')"));
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('1', '皮料')"));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO, State) VALUES (1, '鸿达皮革', 'HDPG', '1', 0)"));
    c.exec(QStringLiteral("INSERT INTO Product (ListNO, Customer, ProductNO, TypeID, Unit, Price, State) "
                          "VALUES ('P1', '华南鞋业', 'A100', 0, '双', :p, 0)"),
           { { QStringLiteral("p"), price } });
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03, Size04, Size05, Size06) "
                          "VALUES ('01', '女鞋', 1, '35', '36', '37', '38', '39', '40')"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, "
                          "SizeTypeNO, Create_Date) VALUES ('O1', 'D261212-001', 1, 1, '华南鞋业', 1, '华南鞋业', 1, '01', :d)"),
           { { QStringLiteral("d"), d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price, Size01, Size02, Size03, Size04, "
                          "Size05, Size06) VALUES ('O1', 'A100', '女鞋', '双', :q, :p, :s1, :s2, :s3, :s4, :s5, :s6)"),
           { { QStringLiteral("q"), 21 * perSize },
             { QStringLiteral("p"), price },
             { QStringLiteral("s1"), perSize },
             { QStringLiteral("s2"), 2 * perSize },
             { QStringLiteral("s3"), 3 * perSize },
             { QStringLiteral("s4"), 4 * perSize },
             { QStringLiteral("s5"), 5 * perSize },
             { QStringLiteral("s6"), 6 * perSize } });
}

// 新建 with sizes of type 01, the order's line taken through the picker
// of the button and the title given.
void takeTheOrder(qtwalk::Desktop& d, const QString& picker)
{
    d.click(QStringLiteral("新建"));
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    d.expectDialog(picker, [](QDialog& p) { qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") }); });
    d.click(QStringLiteral("选取订单明细..."));
}

// Where a shown column does not start where the one before it ends (a
// hidden column still taking width: an empty column without a caption).
QString gaps(framework::DBGrid* g)
{
    QStringList out;
    QTableView* v = g->view();
    int end = -1;
    QString before;
    for (int visual = 0; visual < v->horizontalHeader()->count(); ++visual) {
        const int c = v->horizontalHeader()->logicalIndex(visual);
        if (v->isColumnHidden(c))
            continue;
        const int at = v->horizontalHeader()->sectionPosition(c);
        if (end >= 0 && at != end)
            out << QStringLiteral("%1 px after %2").arg(at - end).arg(before);
        end = at + v->columnWidth(c);
        before = v->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// 销售发货管理 at the usual size of the window: after 保存 the bill list
// keeps its pane, and the sizes from 37 and 金额 are in view without the
// scroll bar.
TEST(Columns, DeliveryNoteShowsItsSizesAndAmountAfterASave)
{
    qtwalk::Desktop d(kSizes);
    seed(d, 10, 20);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    takeTheOrder(d, QStringLiteral("选取订单未发明细"));
    auto* splitter = d.window()->widget()->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    ASSERT_NE(splitter, nullptr);
    const QList<int> panes = splitter->sizes();
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT SUM(Size06) FROM Sale_Item")), 60) << d.where().toStdString();
    QApplication::processEvents();
    d.screenshot(QStringLiteral("delivery-note-after-save"));
    EXPECT_EQ(splitter->sizes(), panes) << d.where().toStdString();
    framework::DBGrid* g = d.lines();
    QTableView* v = g->view();
    for (const char* field : { "Size03", "Size04", "Size05", "Size06", "Money" }) {
        const QRect cell = v->visualRect(v->model()->index(0, g->model()->columnOf(QLatin1String(field))));
        EXPECT_TRUE(cell.isValid() && cell.right() < v->viewport()->width())
            << field << " ends at " << cell.right() << " in lines " << v->viewport()->width() << " px wide";
    }
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0) << d.where().toStdString();
}

namespace {

struct WindowCase {
    const char* menu;
    const char* item;
    const char* shot;   // name of its screenshots
    std::function<void(qtwalk::Desktop&)> makeOne;   // in the window opened empty, a bill or row saved by 保存
};

} // namespace

// Bills and lists: the widths a window shows after its first 保存 (it
// opened on no rows) are the widths of 修改, of the next 保存, of the
// window opened again on the stored rows and of 修改 there.
TEST(Columns, WindowsKeepTheirWidthsThroughEditSaveAndReopening)
{
    const QList<WindowCase> cases = {
        { "生产管理(&P)", "生产指令单", "production-order",
          [](qtwalk::Desktop& d) { takeTheOrder(d, QStringLiteral("选取订单未投明细")); } },
        { "销售管理(&S)", "销售发货管理", "delivery-note",
          [](qtwalk::Desktop& d) { takeTheOrder(d, QStringLiteral("选取订单未发明细")); } },
        { "销售管理(&S)", "销售订单管理", "sales-order",
          [](qtwalk::Desktop& d) {
              d.click(QStringLiteral("新建"));
              d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
              d.click(QStringLiteral("增行"));
              d.expectDialog(QStringLiteral("产品资料"), [](QDialog& p) {
                  qtwalk::Desktop::pickRow(p, QStringLiteral("ProductNO"), QStringLiteral("A100"));
              });
              d.pressCell(d.lines(), 0, QStringLiteral("ProductNO"));
              d.typeCell(d.lines(), 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
              d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("1200"));
          } },
        { "销售管理(&S)", "销售订单管理", "sales-order-by-size",
          [](qtwalk::Desktop& d) {
              d.click(QStringLiteral("新建"));
              d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
              d.tick(QStringLiteral("尺码"), true);
              d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
              d.click(QStringLiteral("增行"));
              d.expectDialog(QStringLiteral("产品资料"), [](QDialog& p) {
                  qtwalk::Desktop::pickRow(p, QStringLiteral("ProductNO"), QStringLiteral("A100"));
              });
              d.pressCell(d.lines(), 0, QStringLiteral("ProductNO"));
              d.typeCell(d.lines(), 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
              // 35 to 38 only: 39 and 40 are hidden after 保存.
              for (const char* size : { "Size01", "Size02", "Size03", "Size04" })
                  d.typeCell(d.lines(), 0, QLatin1String(size), QStringLiteral("1000"));
          } },
        { "采购管理(&S)", "采购订单管理", "purchase-order",
          [](qtwalk::Desktop& d) {
              d.db().conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll)"
                                                " VALUES (4, 'M004', '鞋带', '对', 0.5, 'XD')"));
              d.click(QStringLiteral("新建"));
              d.type(QStringLiteral("供应商"), QStringLiteral("鸿达皮革"));
              d.click(QStringLiteral("增行"));
              d.typeCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"), QStringLiteral("M004"));
              d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("1500"));
          } },
        { "财务管理(&F)", "收款单管理", "receipts",
          [](qtwalk::Desktop& d) {
              d.addRow({ { QStringLiteral("BillNO"), QStringLiteral("SK0001") },
                          { QStringLiteral("Customer"), QStringLiteral("华南鞋业") },
                          { QStringLiteral("FactMoney"), QStringLiteral("14400") } });
          } },
        { "财务管理(&F)", "付款单管理", "payments",
          [](qtwalk::Desktop& d) {
              d.addRow({ { QStringLiteral("BillNO"), QStringLiteral("FK0001") },
                          { QStringLiteral("ProviderName"), QStringLiteral("鸿达皮革") },
                          { QStringLiteral("FactMoney"), QStringLiteral("14400") } });
          } },
        { "销售管理(&S)", "销售退货管理", "returns",
          [](qtwalk::Desktop& d) {
              d.addRow({ { QStringLiteral("Customer"), QStringLiteral("华南鞋业") },
                          { QStringLiteral("ProductNO"), QStringLiteral("A100") },
                          { QStringLiteral("Qty"), QStringLiteral("2") },
                          { QStringLiteral("Price"), QStringLiteral("1234.5") } });
          } },
        { "财务管理(&F)", "其他应收款", "other-receivables",
          [](qtwalk::Desktop& d) {
              d.addRow({ { QStringLiteral("Customer"), QStringLiteral("华南鞋业") },
                          { QStringLiteral("Money"), QStringLiteral("14400") } });
          } },
    };
    for (const WindowCase& w : cases) {
        SCOPED_TRACE(w.item);
        // Four-figure sizes and prices: texts wider than their titles.
        qtwalk::Desktop d(kSizes);
        seed(d, 1000, 1234.5);
        const QString menu = QString::fromUtf8(w.menu), item = QString::fromUtf8(w.item), shot = QString::fromUtf8(w.shot);
        d.open(menu, item);
        w.makeOne(d);
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        const QMap<QString, int> saved = qtwalk::Desktop::widths(d.lines());
        ASSERT_FALSE(saved.isEmpty()) << d.where().toStdString();
        const auto expectSaved = [&](const QString& now) {
            QApplication::processEvents();
            const QString moved = qtwalk::Desktop::widthChanges(saved, qtwalk::Desktop::widths(d.lines()));
            EXPECT_TRUE(moved.isEmpty()) << now.toStdString() << ": " << moved.toStdString() << " " << d.where().toStdString();
            EXPECT_EQ(gaps(d.lines()).toStdString(), "") << now.toStdString() << ": a caption-less gap among the columns";
        };
        EXPECT_EQ(gaps(d.lines()).toStdString(), "") << "saved: a caption-less gap among the columns";
        d.step(QStringLiteral("修改, 保存"));
        d.click(QStringLiteral("修改"));
        expectSaved(QStringLiteral("修改"));
        d.click(QStringLiteral("保存"));
        expectSaved(QStringLiteral("保存"));
        d.step(QStringLiteral("open the window again on the stored rows, 修改"));
        ASSERT_TRUE(d.close()) << d.where().toStdString();
        d.open(menu, item);
        expectSaved(QStringLiteral("opened again"));
        d.screenshot(shot + QStringLiteral("-opened-again"));
        d.click(QStringLiteral("修改"));
        expectSaved(QStringLiteral("修改 after opening again"));
        d.screenshot(shot + QStringLiteral("-edit"));
        d.click(QStringLiteral("取消"));
    }
}

// 收款单管理: a width the clerk gave a column and stored (保存列设置) is the
// width the window opens with next time, beside the others as they were.
TEST(Columns, StoredWidthsComeBackWhenTheReceiptsOpenAgain)
{
    qtwalk::Desktop d(kSizes);
    seed(d, 10, 20);
    const QString menu = QStringLiteral("财务管理(&F)"), item = QStringLiteral("收款单管理");
    d.open(menu, item);
    d.addRow({ { QStringLiteral("BillNO"), QStringLiteral("SK0001") },
                { QStringLiteral("Customer"), QStringLiteral("华南鞋业") },
                { QStringLiteral("FactMoney"), QStringLiteral("14400") } });
    d.click(QStringLiteral("保存"));
    framework::DBGrid* g = d.lines();
    // As the clerk drags the title's edge, then 设置显示列 → 保存列设置.
    g->view()->horizontalHeader()->resizeSection(g->model()->columnOf(QStringLiteral("Customer")), 200);
    g->saveLayout();
    const QMap<QString, int> stored = qtwalk::Desktop::widths(g);
    ASSERT_EQ(stored.value(QStringLiteral("Customer")), 200);
    ASSERT_TRUE(d.close()) << d.where().toStdString();
    d.open(menu, item);
    const QString moved = qtwalk::Desktop::widthChanges(stored, qtwalk::Desktop::widths(d.lines()));
    EXPECT_TRUE(moved.isEmpty()) << moved.toStdString() << " " << d.where().toStdString();
    d.screenshot(QStringLiteral("receipts-stored-widths-opened-again"));
}

namespace {

// The widths the grid's shown columns take together, and what its viewport shows of them.
int columnsWidth(framework::DBGrid* g)
{
    int w = 0;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->view()->isColumnHidden(c))
            w += g->view()->columnWidth(c);
    return w;
}

struct PaneCase {
    const char* menu;
    const char* item;
    const char* shot;
    std::function<void(qtwalk::Desktop&)> store;   // the bills the window opens on; none: opened empty
};

void storeBills(qtwalk::Desktop& d, const QString& master, const QString& item, const QString& number, const QString& more,
                const QString& values)
{
    db::Connection& c = d.db().conn();
    const QString now = d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (int i = 1; i <= 3; ++i)
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, Create_Date%2) VALUES ('L%3', '%4-%5', 0, '%6'%7)")
                   .arg(master, more)
                   .arg(i)
                   .arg(number)
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .arg(now, values));
    if (!item.isEmpty())
        for (int i = 1; i <= 3; ++i)
            c.exec(QStringLiteral("INSERT INTO %1 (ListNO, Qty) VALUES ('L%2', 10)").arg(item).arg(i));
}

} // namespace

// A bill window opened on stored bills or on none: the bill list shows its
// columns whole as far as the lines keep the width theirs need, and never
// takes that width; the bill numbers and dates read whole.
TEST(Columns, TheBillListFitsItsColumnsAndLeavesTheLinesTheirWidth)
{
    const QList<PaneCase> cases = {
        { "销售管理(&S)", "销售订单管理", "order-three-bills",
          [](qtwalk::Desktop& d) {
              storeBills(d, QStringLiteral("Order_Master"), QStringLiteral("Order_Item"), QStringLiteral("D261216"),
                         QStringLiteral(", CustomerNO, Customer, Place"), QStringLiteral(", 1, '华南鞋业', '华南鞋业'"));
          } },
        { "销售管理(&S)", "销售订单管理", "order-empty", {} },
        { "物料管理(&M)", "领料出库管理", "issue-three-bills",
          [](qtwalk::Desktop& d) {
              storeBills(d, QStringLiteral("GoodsOut_Master"), QStringLiteral("GoodsOut_Item"), QStringLiteral("LL261216"),
                         QStringLiteral(", BillType, DepotNO, DeptName"), QStringLiteral(", 4, 'C1', '针车车间'"));
          } },
        { "物料管理(&M)", "领料出库管理", "issue-empty", {} },
        { "采购管理(&S)", "采购订单管理", "purchase-three-bills",
          [](qtwalk::Desktop& d) {
              storeBills(d, QStringLiteral("StockPlanning_Master"), QStringLiteral("StockPlanning_Item"), QStringLiteral("CG261216"),
                         QStringLiteral(", BillType, ProviderNO, ProviderName"), QStringLiteral(", '采购订单', 1, '鸿达皮革'"));
          } },
        { "采购管理(&S)", "物料需求分析", "requirement-three-bills",
          [](qtwalk::Desktop& d) {
              storeBills(d, QStringLiteral("MaterielRequirement_Master"), QStringLiteral("MaterielRequirement_Item"),
                         QStringLiteral("XQ261216"), QStringLiteral(", BillType, SaleOrder, ProductNO, P_Qty"),
                         QStringLiteral(", '订单物料需求', 'SC261216-001', 'A100', '60'"));
          } },
        { "生产管理(&P)", "产品入库单", "product-in-three-bills",
          [](qtwalk::Desktop& d) {
              storeBills(d, QStringLiteral("ProductWGIn_Master"), QStringLiteral("ProductWGIn_Item"), QStringLiteral("R261216"),
                         QStringLiteral(", BillType"), QStringLiteral(", 'A'"));
          } },
    };
    for (const PaneCase& w : cases) {
        SCOPED_TRACE(w.shot);
        qtwalk::Desktop d(kSizes);
        seed(d, 10, 20);
        d.db().conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('C1', '材料仓', '材料仓库')"));
        if (w.store)
            w.store(d);
        d.open(QString::fromUtf8(w.menu), QString::fromUtf8(w.item));
        QApplication::processEvents();
        d.screenshot(QStringLiteral("list-pane-%1").arg(QLatin1String(w.shot)));
        auto* splitter = d.window()->widget()->findChild<QSplitter*>(QStringLiteral("Splitter1"));
        ASSERT_NE(splitter, nullptr);
        framework::DBGrid* list = d.grid(QStringLiteral("DBGrid2"));
        framework::DBGrid* lines = d.lines();
        ASSERT_TRUE(list && lines);
        const int listShows = list->view()->viewport()->width();
        const int linesShow = lines->view()->viewport()->width();
        const QString panes = QStringLiteral("list pane %1 of %2 px: its columns %3 px in %4; lines' columns %5 px in %6")
                                  .arg(splitter->sizes().value(0))
                                  .arg(splitter->sizes().value(0) + splitter->sizes().value(1))
                                  .arg(columnsWidth(list))
                                  .arg(listShows)
                                  .arg(columnsWidth(lines))
                                  .arg(linesShow);
        // The column naming the bill (the first after the state mark): its right edge in the list.
        int nameRight = 0;
        QString nameField;
        {
            QTableView* v = list->view();
            for (int visual = 0; visual < v->horizontalHeader()->count() && nameField.isEmpty(); ++visual) {
                const int c = v->horizontalHeader()->logicalIndex(visual);
                if (v->isColumnHidden(c) || list->model()->fieldName(c).compare(QLatin1String("State"), Qt::CaseInsensitive) == 0)
                    continue;
                nameField = list->model()->fieldName(c);
                nameRight = v->columnViewportPosition(c) + v->columnWidth(c);
            }
        }
        // The lines get the width their columns need before the list does,
        // but for the column naming the bill.
        EXPECT_TRUE(columnsWidth(lines) <= linesShow || splitter->sizes().value(0) <= 145 || listShows - nameRight <= 40)
            << panes.toStdString();
        // The list shows its columns whole unless the lines need that width:
        // a list cut short leaves the lines no more than room for a scroll bar.
        EXPECT_TRUE(columnsWidth(list) <= listShows || linesShow - columnsWidth(lines) <= 40) << panes.toStdString();
        EXPECT_EQ(list->view()->horizontalScrollBar()->maximum() > 0, columnsWidth(list) > listShows) << panes.toStdString();
        // Whatever the lines need, the column naming the bill is in view whole.
        EXPECT_LE(nameRight, listShows) << "the column " << nameField.toStdString() << " is cut; " << panes.toStdString();
        // Each shown bill's number and date read whole in their columns.
        const QFontMetrics fm = list->view()->fontMetrics();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            for (const char* field : { "BillNO", "Create_Date" }) {
                const int c = list->model()->columnOf(QLatin1String(field));
                if (c < 0 || list->view()->isColumnHidden(c))
                    continue;
                const QString text = list->model()->index(row, c).data(Qt::DisplayRole).toString();
                EXPECT_LE(fm.horizontalAdvance(text) + 6, list->view()->columnWidth(c)) << field << " \"" << text.toStdString() << '"';
            }
    }
}
