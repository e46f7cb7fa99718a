// A bill dated back picks single batches (选取库存明细) at the desk, through
// the real main window and its dialogs, on a new site's setting (the stock
// test off, as a new database has it) and with the stock test on. M4 came
// in on 12-01 (5 at 1.00) and 12-03 (10 at 1.20); an issue of 12-11 took 5,
// the 12-01 batch. An issue dated 12-05 lists both batches with all they
// hold, 5 and 10 (the 12-11 issue's charge moves on to the 12-03 batch when
// the 12-01 one is taken), and gives the two ticked 10 together, the
// least stock from 12-05 on; saved and audited, no batch is charged beyond
// what it holds, and 物料库存查询 and 物料库存汇总表 show nothing left, worth
// nothing - under either setting. What the test writes into the database
// directly is what its windows need beforehand (the depot, the department,
// the material and its two audited receipts).

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/ui/Application.h"
#include "core/ui/Main.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QDateTime on(int day, int hour = 9)
{
    return QDateTime(QDate(2024, 12, day), QTime(hour, 0));
}

void seed(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('部门信息', '01', '裁断车间')"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '辅料', 0)"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, Recoll, State)"
                          " SELECT 4, 'M4', '鞋带', TypeID, 'M', 1.2, 'XD', 0 FROM GoodsType WHERE TypeNO = '01'"));
    const struct {
        const char* listNO;
        int day;
        double qty, price;
    } receipts[] = { { "R1", 1, 5, 1.00 }, { "R2", 3, 10, 1.20 } };
    for (const auto& r : receipts) {
        const db::Params p { { QStringLiteral("l"), QString::fromLatin1(r.listNO) },
                             { QStringLiteral("b"), QStringLiteral("RK") + QString::fromLatin1(r.listNO) },
                             { QStringLiteral("t"), c.bindValue(on(r.day)) },
                             { QStringLiteral("q"), r.qty },
                             { QStringLiteral("p"), r.price } };
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderNO, ProviderName, Create_Date)"
                              " VALUES (:l, :b, 1, '01', 1, 1, '供应商甲', :t)"),
               p);
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) VALUES (:l, 4, 'M4', '鞋带', 'M', :q, :p)"),
               p);
    }
}

// 系统 → 参数设置: a new database has the stock test off; 选取物料入库明细 is
// ticked, and the stock test as stockTest says; 确定.
void setParameters(qtwalk::Desktop& d, bool stockTest)
{
    d.step(QStringLiteral("参数设置"));
    d.expectDialog(QStringLiteral("系统参数"), [&](QDialog& dlg) {
        auto* pages = dlg.findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
        ASSERT_NE(pages, nullptr);
        const auto tick = [&](const QString& field, bool on) {
            auto* box = dlg.findChild<QCheckBox*>(field);
            ASSERT_NE(box, nullptr) << field.toStdString();
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->isAncestorOf(box)) {
                    pages->setCurrentIndex(i);
                    if (auto* scroll = qobject_cast<QScrollArea*>(pages->widget(i)))
                        scroll->ensureWidgetVisible(box);
                }
            QApplication::processEvents();
            if (box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            EXPECT_EQ(box->isChecked(), on) << field.toStdString();
        };
        auto* test = dlg.findChild<QCheckBox*>(QStringLiteral("isCheckGStockQty"));
        ASSERT_NE(test, nullptr);
        EXPECT_TRUE(test->text().startsWith(QStringLiteral("物料库存不足时,不允许出库")));
        EXPECT_FALSE(test->isChecked()) << "a new database has the stock test off";
        tick(QStringLiteral("isGetGInID"), true);
        tick(QStringLiteral("isCheckGStockQty"), stockTest);
        qtwalk::Desktop::pressOk(dlg);
    });
    QAction* item = nullptr;
    for (QAction* m : d.main().menuBar()->actions())
        if (m->text() == QStringLiteral("系统(&S)") && m->menu())
            for (QAction* a : m->menu()->actions())
                if (a->text() == QStringLiteral("参数设置"))
                    item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();
    d.expectNothingPending();
    EXPECT_TRUE(d.dm().sys.isGetGInID);
    EXPECT_EQ(d.dm().sys.isCheckGStockQty, stockTest);
}

// What each batch of M4 holds and what the bills charged to it, as
// "RKR1 5/5" (received / charged), oldest first.
std::string batches(qtwalk::Desktop& d)
{
    QStringList out;
    for (const QVariantMap& r : d.db().conn().rows(QStringLiteral(
             "SELECT b.BillNO, b.Qty, (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.GIN_ID = b.GIN_ID) AS Charged"
             " FROM V_GoodsInAll b WHERE b.GoodsNO = 4 ORDER BY b.Create_Date"))) {
        QString billNO;
        double qty = 0, charged = 0;
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            if (it.key().compare(QLatin1String("BillNO"), Qt::CaseInsensitive) == 0)
                billNO = it.value().toString();
            else if (it.key().compare(QLatin1String("Qty"), Qt::CaseInsensitive) == 0)
                qty = it.value().toDouble();
            else if (it.key().compare(QLatin1String("Charged"), Qt::CaseInsensitive) == 0)
                charged = it.value().toDouble();
        }
        out << QStringLiteral("%1 %2/%3").arg(billNO).arg(qty).arg(charged);
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// Sums a column of the grid's rows of M4 as the cells show them.
double sumOf(qtwalk::Desktop& d, framework::DBGrid* g, const QString& field)
{
    double sum = 0;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (d.cell(g, r, QStringLiteral("GoodsNO_BM")) == QLatin1String("M4"))
            sum += d.cell(g, r, field).remove(QLatin1Char(',')).toDouble();
    return sum;
}

} // namespace

TEST(DeskBackDatedPick, TheBatchPickOffersWhatTheSaveGivesWithTheStockTestOffAndOn)
{
    ASSERT_TRUE(core::LoadChineseTranslations());
    const struct Setting {
        const char* name;
        bool stockTest;
    } settings[] = { { "不检查库存（新装的设置）", false }, { "检查库存", true } };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        qtwalk::Desktop d;
        d.checkTexts(true);
        seed(d);
        d.db().clock.set(on(11));
        setParameters(d, s.stockTest);

        // The issue of 12-11, typed: it takes the 12-01 batch.
        d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("领料出库管理"));
        d.click(QStringLiteral("新建"));
        d.choose(QStringLiteral("仓库名称"), QStringLiteral("01"));
        d.choose(QStringLiteral("领料部门"), QStringLiteral("裁断车间"));
        d.click(QStringLiteral("增行"));
        d.typeCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"), QStringLiteral("M4"));
        d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("5"));
        d.click(QStringLiteral("保存"));
        d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
        d.click(QStringLiteral("审核"));
        d.expectNothingPending();
        ASSERT_EQ(batches(d), "RKR1 5/5, RKR2 10/0") << d.where().toStdString();

        // The issue dated 12-05: 选取库存明细, 入库日期 unticked, M4, 查询.
        d.db().clock.set(on(5));
        d.click(QStringLiteral("新建"));
        d.choose(QStringLiteral("领料部门"), QStringLiteral("裁断车间"));
        QStringList offered;
        d.expectDialog(QStringLiteral("选取物料库存明细"), [&](QDialog& p) {
            auto* byDate = p.findChild<QCheckBox*>(QStringLiteral("cbDate"));
            auto* code = p.findChild<QLineEdit*>(QStringLiteral("edCode"));
            auto* find = p.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
            auto* g = p.findChild<framework::DBGrid*>();
            ASSERT_TRUE(byDate && code && find && g);
            ASSERT_TRUE(byDate->isChecked());
            QTest::mouseClick(byDate, Qt::LeftButton, {}, QPoint(6, byDate->height() / 2));
            QTest::mouseClick(code, Qt::LeftButton);
            QTest::keyClicks(code, QStringLiteral("M4"));
            QTest::mouseClick(find, Qt::LeftButton);
            QApplication::processEvents();
            for (int r = 0; r < g->model()->rowCount(); ++r)
                offered << d.cell(g, r, QStringLiteral("Create_Date")) + QLatin1Char(' ') + d.cell(g, r, QStringLiteral("SQty"));
            d.screenshotOf(p, QStringLiteral("back-dated-batch-pick-") + (s.stockTest ? QStringLiteral("test-on") : QStringLiteral("test-off")));
            qtwalk::Desktop::tickRows(p, QStringLiteral("Create_Date"), { QStringLiteral("2024-12-1"), QStringLiteral("2024-12-3") });
        });
        d.click(QStringLiteral("选取库存明细..."));
        d.expectNothingPending();
        EXPECT_EQ(offered.join(QStringLiteral(", ")).toStdString(), "2024-12-1 5, 2024-12-3 10") << "each batch with all it holds for 12-05";
        framework::DBGrid* lines = d.lines();
        ASSERT_EQ(lines->model()->rowCount(), 2) << d.where().toStdString();
        EXPECT_EQ(d.cell(lines, 0, QStringLiteral("Qty")).toStdString(), "5") << d.where().toStdString();
        EXPECT_EQ(d.cell(lines, 1, QStringLiteral("Qty")).toStdString(), "5") << d.where().toStdString() << ": 10 in all from 12-05 on";
        d.click(QStringLiteral("保存"));
        d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
        d.click(QStringLiteral("审核"));
        d.expectNothingPending();
        EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE State = 1")).toInt(), 2);
        // No batch beyond what it holds: the 12-11 issue moved on to 12-03.
        EXPECT_EQ(batches(d), "RKR1 5/5, RKR2 10/10") << d.where().toStdString();
        d.screenshot(QStringLiteral("back-dated-issue-") + (s.stockTest ? QStringLiteral("test-on") : QStringLiteral("test-off")));
        EXPECT_TRUE(d.close());
        d.expectNothingPending();

        // After the audits: nothing left, worth nothing.
        d.db().clock.set(on(12));
        d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存查询"));
        d.click(QStringLiteral("查询"));
        EXPECT_EQ(sumOf(d, d.lines(), QStringLiteral("StockQty")), 0) << d.where().toStdString();
        EXPECT_EQ(sumOf(d, d.lines(), QStringLiteral("StockMoney")), 0) << d.where().toStdString();
        EXPECT_TRUE(d.close());
        d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存汇总表"));
        d.choose(QStringLiteral("仓库名称"), QStringLiteral("01"));
        d.click(QStringLiteral("查询"));
        framework::DBGrid* summary = d.lines();
        ASSERT_EQ(summary->model()->rowCount(), 1) << d.where().toStdString();
        EXPECT_EQ(d.cell(summary, 0, QStringLiteral("GoodsNO_BM")).toStdString(), "M4");
        EXPECT_EQ(d.cell(summary, 0, QStringLiteral("InQty")).toDouble(), 15) << d.where().toStdString();
        EXPECT_EQ(d.cell(summary, 0, QStringLiteral("OutQty")).toDouble(), 15) << d.where().toStdString();
        EXPECT_EQ(d.cell(summary, 0, QStringLiteral("EQty")).toDouble(), 0) << d.where().toStdString();
        EXPECT_EQ(d.cell(summary, 0, QStringLiteral("EMoney")).toDouble(), 0) << d.where().toStdString();
        d.screenshot(QStringLiteral("back-dated-stock-summary-") + (s.stockTest ? QStringLiteral("test-on") : QStringLiteral("test-off")));
        EXPECT_TRUE(d.close());
        d.expectNothingPending();
    }
}
