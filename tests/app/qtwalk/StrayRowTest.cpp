// The blank row a grid adds when the clerk presses Down, Tab or Enter once
// too often on the last row, and what the tools the clerk presses next do
// with it: 删除 and 删行 take that row away and nothing stored; 保存 and the
// closing question never see it; and a row added so is the row 新增 adds.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString columnsOf(qtwalk::Desktop& d, const QString& table, const QStringList& columns, const QString& order)
{
    return d.storedRows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(QStringLiteral(", ")), table, order));
}

enum class Leave { Down, Tab, Enter };

const char* leaveName(Leave l)
{
    return l == Leave::Down ? "Down" : l == Leave::Tab ? "Tab" : "Enter";
}

// The clerk on the last row: clicks its last shown cell, types text over
// it when given, and leaves it by the key: the grid adds a blank row.
void leaveLastRow(qtwalk::Desktop& d, framework::DBGrid* g, const QString& text, Leave leave)
{
    const int last = g->model()->rowCount() - 1;
    const QString field = qtwalk::Desktop::lastShownField(g);
    d.clickCell(g, last, field);
    QTableView* v = g->view();
    v->setFocus();
    QWidget* keys = v;
    if (!text.isEmpty()) {
        QTest::keyClick(v, Qt::Key_F2);
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << d.where().toStdString() << ": the cell opens no text editor";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        qtwalk::Desktop::typeKeys(editor, text);
        keys = editor;
    }
    const Qt::Key key = leave == Leave::Down ? Qt::Key_Down : leave == Leave::Tab ? Qt::Key_Tab : Qt::Key_Return;
    QTest::keyClick(keys, key);
    QApplication::processEvents();
    ASSERT_EQ(g->model()->rowCount(), last + 2) << d.where().toStdString() << ": " << leaveName(leave) << " added no row";
}

struct StoredList {
    const char* menu;
    const char* item;
    const char* node;         // the tree node clicked first, or nullptr
    const char* seed;         // the stored rows
    const char* table;
    QStringList columns;      // read back, in this order
    const char* order;
    const char* memo;         // what is typed over the last row's last cell (the Enter and Tab cases)
};

} // namespace

// Every list typed in its grid, with stored rows: the clerk leaves the last
// row by Down (untouched), Tab or Enter (its last cell typed over), takes
// the blank row away with 删除 and saves. Every stored row stays stored,
// the one typed over with what was typed.
TEST(StrayRow, DeleteOnTheRowAListAddedTakesThatRowAndNothingStored)
{
    const QList<StoredList> lists = {
        { "基础信息(&B)", "仓库信息设置", nullptr,
          "INSERT INTO Depot (DepotNO, Depot, DepotType, Memo) VALUES ('01', '一仓', '材料仓库', 'a'), ('02', '二仓', '材料仓库', 'b'),"
          " ('03', '三仓', '成品仓库', 'c'), ('04', '四仓', '成品仓库', 'd')",
          "Depot", { "DepotNO", "Depot", "Memo" }, "DepotNO", "改" },
        { "基础信息(&B)", "供应商类型", nullptr,
          "INSERT INTO ProvidersType (TypeNO, TypeName, Memo) VALUES ('01', '面料商', 'a'), ('02', '辅料商', 'b'), ('03', '鞋底商', 'c')",
          "ProvidersType", { "TypeNO", "TypeName", "Memo" }, "TypeNO", "改" },
        { "基础信息(&B)", "基础资料设定", "部门信息",
          "INSERT INTO T_System (SystemType, SystemNO, SystemName, Memo) VALUES ('部门信息', '01', '裁断部', 'a'),"
          " ('部门信息', '02', '针车部', 'b'), ('部门信息', '03', '成型部', 'c')",
          "T_System WHERE SystemType = '部门信息'", { "SystemNO", "SystemName", "Memo" }, "SystemNO", "改" },
        { "系统(&S)", "用户管理", nullptr,
          "INSERT INTO UserInfo (UserId, UserName) VALUES ('u1', 'n1'), ('u2', 'n2'), ('u3', 'n3')",
          "UserInfo", { "UserId", "UserName" }, "UserId", nullptr },
    };
    for (const StoredList& l : lists)
        for (const Leave leave : { Leave::Down, Leave::Tab, Leave::Enter }) {
            const QString what = QStringLiteral("%1, the last row left by %2").arg(QString::fromUtf8(l.item), QLatin1String(leaveName(leave)));
            SCOPED_TRACE(what.toStdString());
            qtwalk::Desktop d;
            d.db().conn().exec(QString::fromUtf8(l.seed));
            const QString before = columnsOf(d, QString::fromUtf8(l.table), l.columns, QString::fromUtf8(l.order));
            d.open(QString::fromUtf8(l.menu), QString::fromUtf8(l.item));
            if (l.node)
                d.clickNode(QString::fromUtf8(l.node));
            framework::DBGrid* g = d.lines();
            ASSERT_NE(g, nullptr);
            const int stored = g->model()->rowCount();
            ASSERT_GT(stored, 1) << "the stored rows are listed";
            // Tab and Enter leave a cell typed over; Down leaves the row as it was.
            const QString typed = leave == Leave::Down || !l.memo ? QString() : QString::fromUtf8(l.memo);
            if (leave != Leave::Down && !l.memo)
                continue;
            d.step(what);
            leaveLastRow(d, g, typed, leave);
            d.step(what + QStringLiteral(", 删除"));
            d.click(QStringLiteral("删除"));
            d.expectNothingPending();
            EXPECT_EQ(g->model()->rowCount(), stored) << d.where().toStdString() << ": only the blank row goes";
            if (d.enabled(QStringLiteral("保存")))
                d.click(QStringLiteral("保存"));
            d.expectNothingPending();
            QString expected = before;
            if (!typed.isEmpty()) {
                // The last row's last shown column is its 备注.
                const int cut = expected.lastIndexOf(QLatin1Char('/'));
                expected = expected.left(cut + 1) + typed;
            }
            EXPECT_EQ(columnsOf(d, QString::fromUtf8(l.table), l.columns, QString::fromUtf8(l.order)).toStdString(), expected.toStdString())
                << d.where().toStdString();
            EXPECT_TRUE(d.close()) << d.where().toStdString();
        }
}

namespace {

// A material depot, a workshop and two materials; the stock test off.
void seedIssue(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('部门信息', '01', '裁断车间')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll) VALUES"
                          " (4, 'M004', '鞋带', '对', 0.5, 'XD'), (5, 'M005', '鞋垫', '双', 1.5, 'XDD')"));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderName, Create_Date)"
                          " VALUES ('R1', 'RK1', 1, '01', 1, '供应商甲', :d)"),
           { { QStringLiteral("d"), d.dm().clk().now().addDays(-1) } });
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R1', 4, 40, 0.5), ('R1', 5, 40, 1.5)"));
}

// 领料出库管理, 新建, the depot and the workshop chosen, a line per material
// typed with its quantity.
void typeIssue(qtwalk::Desktop& d, const QList<QPair<QString, QString>>& lines)
{
    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("领料出库管理"));
    d.click(QStringLiteral("新建"));
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("01"));
    d.choose(QStringLiteral("领料部门"), QStringLiteral("裁断车间"));
    int row = 0;
    for (const auto& [code, qty] : lines) {
        d.click(QStringLiteral("增行"));
        d.typeCell(d.lines(), row, QStringLiteral("GoodsNO_BM"), code);
        d.typeCell(d.lines(), row, QStringLiteral("Qty"), qty);
        ++row;
    }
}

const QString kIssueLines = QStringLiteral("SELECT GoodsNO, Qty FROM GoodsOut_Item ORDER BY GoodsNO");
const QString kCharges = QStringLiteral("SELECT DetailNO2, GIN_ID, Qty FROM GoodsOutAll_Detail ORDER BY GIN_ID");

} // namespace

// A bill's lines: the line the grid added past the last one goes with 删行,
// and only it: on a new bill the typed line stays, on a stored bill opened
// with 修改 the stored lines and their charges stay after 保存.
TEST(StrayRow, DeleteLineOnTheLineABillAddedTakesThatLineAndNothingStored)
{
    for (const Leave leave : { Leave::Down, Leave::Tab, Leave::Enter }) {
        SCOPED_TRACE(leaveName(leave));
        qtwalk::Desktop d;
        seedIssue(d);
        typeIssue(d, { { QStringLiteral("M004"), QStringLiteral("5") } });
        framework::DBGrid* g = d.lines();
        d.step(QStringLiteral("a new bill: the last line left by %1, 删行").arg(QLatin1String(leaveName(leave))));
        leaveLastRow(d, g, {}, leave);
        d.click(QStringLiteral("删行"));
        ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString() << ": the typed line stays";
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M004"));
        d.click(QStringLiteral("增行"));
        d.typeCell(g, 1, QStringLiteral("GoodsNO_BM"), QStringLiteral("M005"));
        d.typeCell(g, 1, QStringLiteral("Qty"), QStringLiteral("7"));
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        ASSERT_EQ(d.storedRows(kIssueLines).toStdString(), "4/5|5/7") << d.where().toStdString();
        const QString charges = d.storedRows(kCharges);
        EXPECT_EQ(charges.count(QLatin1Char('|')), 1) << "each line charged to its batch";

        d.step(QStringLiteral("the stored bill: 修改, the last line left by %1, 删行, 保存").arg(QLatin1String(leaveName(leave))));
        d.click(QStringLiteral("修改"));
        leaveLastRow(d, g, {}, leave);
        d.click(QStringLiteral("删行"));
        EXPECT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
        if (d.enabled(QStringLiteral("保存")))
            d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        EXPECT_EQ(d.storedRows(kIssueLines).toStdString(), "4/5|5/7") << d.where().toStdString();
        EXPECT_EQ(d.storedRows(kCharges), charges)
            << d.where().toStdString() << ": the charges as before";
        if (d.enabled(QStringLiteral("取消")))
            d.click(QStringLiteral("取消"));
        EXPECT_TRUE(d.close()) << d.where().toStdString();
    }
}

// A bill closed (or the program quit) with the blank line the grid added:
// 是 to the closing question saves the lines typed, and nothing asks for
// the line nobody typed.
TEST(StrayRow, ClosingABillWithTheBlankLineSavesTheLinesTyped)
{
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "the program quit" : "the window closed");
        qtwalk::Desktop d;
        seedIssue(d);
        typeIssue(d, { { QStringLiteral("M004"), QStringLiteral("5") } });
        leaveLastRow(d, d.lines(), {}, Leave::Down);
        if (quit) {
            d.step(QStringLiteral("the program closed"));
            d.expect(QStringLiteral("真的要退出"), QStringLiteral("Yes"));
            d.expect(QStringLiteral("是否保存"), QStringLiteral("是"));
            EXPECT_TRUE(d.main().close()) << d.where().toStdString();
            QApplication::processEvents();
        } else {
            d.expect(QStringLiteral("是否保存"), QStringLiteral("是"));
            EXPECT_TRUE(d.close()) << d.where().toStdString();
        }
        d.expectNothingPending();
        EXPECT_EQ(d.storedRows(kIssueLines).toStdString(), "4/5") << d.where().toStdString();
        if (quit)
            d.main().show();   // for the desktop's own closing
    }
}

// A list whose 新增 fills in what the clerk does not type (the category
// selected, a proposed number, the supplier type selected): the row Down
// adds past the last one is that row, and it is stored with them.
TEST(StrayRow, ARowTypedPastTheLastOneIsTheRowAddWouldAdd)
{
    struct Case {
        const char* item;
        const char* node;
        QStringList seed;
        QList<QPair<QString, QString>> cells;   // typed into the new row
        const char* stored;                     // the new row as stored
        const char* expected;
    };
    const QList<Case> cases = {
        { "物料资料", "皮料",
          { QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '原材料', 0)"),
            QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) SELECT '0101', '皮料', TypeID FROM GoodsType WHERE TypeNO = '01'"),
            QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, Recoll, State) "
                           "SELECT 1, 'M001', '牛皮', TypeID, '米', 2, 'NP', 0 FROM GoodsType WHERE TypeNO = '0101'") },
          { { QStringLiteral("GoodsName"), QStringLiteral("羊皮") }, { QStringLiteral("Recoll"), QStringLiteral("YP") },
            { QStringLiteral("Unit"), QStringLiteral("米") } },
          "SELECT t.TypeNO, g.GoodsNO_BM FROM Goods g JOIN GoodsType t ON t.TypeID = g.TypeID WHERE g.GoodsName = '羊皮'", "0101/M002" },
        { "供应商资料", "鞋底商",
          { QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('01', '面料商'), ('02', '鞋底商')"),
            QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO, State) VALUES (1, '供应商甲', 'GYSJ', '02', 0)") },
          { { QStringLiteral("ProviderName"), QStringLiteral("供应商乙") }, { QStringLiteral("Recoll"), QStringLiteral("GYSY") } },
          "SELECT TypeNO, ProviderNO FROM Providers WHERE ProviderName = '供应商乙'", "02/2" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        qtwalk::Desktop d;
        for (const QString& s : k.seed)
            d.db().conn().exec(s);
        d.open(QStringLiteral("基础信息(&B)"), QString::fromUtf8(k.item));
        d.clickNode(QString::fromUtf8(k.node));
        framework::DBGrid* g = d.lines();
        ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
        d.step(QStringLiteral("Down from the last row, the new row typed"));
        leaveLastRow(d, g, {}, Leave::Down);
        for (const auto& [field, text] : k.cells)
            if (g->model()->columnOf(field) >= 0)
                d.typeCell(g, 1, field, text);
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        EXPECT_EQ(d.storedRows(QString::fromUtf8(k.stored)).toStdString(), k.expected) << d.where().toStdString();
        EXPECT_TRUE(d.close()) << d.where().toStdString();
    }
}
