// 物料盘点管理 as the clerk meets it: the real main window offscreen, the
// window opened from 物料管理's menu, worked through its toolbar and its line
// grid. Once audited, each line's 实盘金额 is what the counted stock is worth
// in the ledger, its 库存金额 and 盈亏金额 together, on the screen and on
// paper, and the sheet's total is what 物料库存查询 (opened from 报表) values
// those materials at on the count's day; 反审 gives the counted figures back.

#include "OutsideFixture.h"
#include "PrintedColumn.h"

#include "app/AllWindows.h"
#include "core/ui/Main.h"
#include "fixtures/PrintCapture.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

using namespace outsidetest;

namespace {

// The amount columns of the sheet, under their two-level titles.
const QList<QPair<QString, QString>> kAmounts {
    { QStringLiteral("OriginalMoney"), QStringLiteral("库存\n金额") },
    { QStringLiteral("PLMoney"), QStringLiteral("盈亏\n金额") },
    { QStringLiteral("Money"), QStringLiteral("实盘\n金额") },
};

// One line of the sheet as the grid shows it: 实盘单价, 库存金额, 盈亏金额, 实盘金额.
struct Shown {
    QString price, book, difference, counted;
    bool operator==(const Shown& o) const
    {
        return price == o.price && book == o.book && difference == o.difference && counted == o.counted;
    }
};

std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << (s.price + QLatin1Char('|') + s.book + QLatin1Char('|') + s.difference + QLatin1Char('|') + s.counted).toStdString();
}

struct AuditedSheetWindow : ::testing::Test, Outside {
    std::unique_ptr<core::TfrmMain> main;

    AuditedSheetWindow()
    {
        l.dm().sys.MoneyPoint = 2;
        l.dm().sys.BillDays = 30;   // the audited sheet stays in the window's list
        // Today is the count's day: a new sheet and 物料库存查询 start on it.
        l.mdb.clock.set(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, 341, QStringLiteral("11111"));
        core::TDM::setInstance(&l.dm());
        app::registerAllWindows();
        main = std::make_unique<core::TfrmMain>(l.dm());
        main->resize(1280, 800);
        main->show();
        main->FormShow();
    }
    ~AuditedSheetWindow() override
    {
        prompter().expectMessage(QStringLiteral("真的要退出"), core::Yes);
        EXPECT_TRUE(main->close());
        QApplication::processEvents();
        main.reset();
        core::TDM::setInstance(nullptr);
    }

    // The window the menu item opens: its view (nullptr when none opened).
    QWidget* open(const QString& menu, const QString& item)
    {
        QAction* found = nullptr;
        for (QAction* m : main->menuBar()->actions())
            if (m->text() == menu && m->menu())
                for (QAction* a : m->menu()->actions())
                    if (a->text() == item)
                        found = a;
        if (!found || !found->isEnabled())
            return nullptr;
        found->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        if (!sub || sub->windowTitle() != item)
            return nullptr;
        sub->showMaximized();
        QApplication::processEvents();
        return sub->widget();
    }

    // Closes the window of the view, as its close box does.
    static void closeWindow(QWidget* view)
    {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget()))
            sub->close();
        QApplication::processEvents();
    }

    static int rowOf(framework::DBGrid* g, const QString& code)
    {
        const int col = g->model()->columnOf(QStringLiteral("GoodsNO_BM"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, col).data().toString() == code)
                return r;
        return -1;
    }
    static QString cell(framework::DBGrid* g, int row, const QString& field)
    {
        const int col = g->model()->columnOf(field);
        return col < 0 ? QStringLiteral("?") : g->model()->index(row, col).data().toString();
    }
    static Shown line(framework::DBGrid* g, const QString& code)
    {
        const int r = rowOf(g, code);
        return { cell(g, r, QStringLiteral("Price")), cell(g, r, QStringLiteral("OriginalMoney")), cell(g, r, QStringLiteral("PLMoney")),
                 cell(g, r, QStringLiteral("Money")) };
    }
    // The three amounts of every line and of the footer add up as they read.
    static void expectTheAmountsAddUp(framework::DBGrid* g)
    {
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            SCOPED_TRACE(cell(g, r, QStringLiteral("GoodsNO_BM")).toStdString());
            EXPECT_NEAR(cell(g, r, QStringLiteral("OriginalMoney")).toDouble() + cell(g, r, QStringLiteral("PLMoney")).toDouble(),
                        cell(g, r, QStringLiteral("Money")).toDouble(), 1e-9);
        }
        EXPECT_NEAR(g->footerText(QStringLiteral("OriginalMoney")).toDouble() + g->footerText(QStringLiteral("PLMoney")).toDouble(),
                    g->footerText(QStringLiteral("Money")).toDouble(), 1e-9)
            << "the footer";
    }
    // The print's amount and price columns read what the grid shows: each
    // line, then the total under the amounts.
    void expectThePrintAsShown(framework::Base2View& view)
    {
        framework::DBGrid* g = view.lineGrid();
        testsupport::PrintCapture out;
        ASSERT_TRUE(view.trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        QList<QPair<QString, QString>> columns = kAmounts;
        columns << qMakePair(QStringLiteral("Price"), QStringLiteral("实盘\n单价"));
        for (const auto& [field, title] : columns) {
            SCOPED_TRACE(title.toStdString());
            QStringList shown;
            for (int r = 0; r < g->model()->rowCount(); ++r)
                shown << cell(g, r, field);
            // A price has no total: its footer cell is blank.
            shown << g->footerText(field);
            EXPECT_EQ(printedColumn(out.shown.back(), title), shown);
        }
    }
};

} // namespace

// Depot A, 2024-03-20. M001 牛皮: 10 at 2.00 (03-18) and 10 at 2.50 (03-19),
// 5 sent out by 托外出库 (of the 2.00) and 5 back by 托外入库 at 0.35: 20 on
// the book worth 36.75, 1.8375 each. M002 布料: 4 at 3.00 and 4 at 3.50, 8
// worth 26.00. M003 成品鞋面: 2 at 4.10. Counted 18, 3 and 5. Audited, the
// loss of M001 takes 2 of the 2.00 (-4.00): its counted 18 are worth 32.75,
// not 18 × 1.8375 = 33.08; the loss of M002 takes 4 at 3.00 and 1 at 3.50
// (-15.50), its 3 worth 10.50 (3.50 each); M003 gains 3 at its book price
// (12.30), 5 worth 20.50. Each line, the footer and the print add up, and
// the total is 物料库存查询's 63.75. 反审 shows the counted figures again,
// 审核 the booked ones; a receipt price settled later (2.00 to 2.10)
// moves 盈亏金额 and 实盘金额 together.
TEST_F(AuditedSheetWindow, AnAuditedSheetsColumnsAddUpAsTheLedgerValuesThem)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.00 }, { 2, 4, {}, 3.00 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 19),
              { { 1, 10, {}, 2.50 }, { 2, 4, {}, 3.50 }, { 3, 2, {}, 4.10 } });
    outsideIssue(QDate(2024, 3, 19), { { 1, 5, 0.35, 1, 5 } });
    ASSERT_EQ(prompter().pending(), 0) << prompter().messageTexts().join(u'|').toStdString();
    l.receipt(QStringLiteral("TW1"), 2, QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 5, {}, 0.35 } });

    auto* view = qobject_cast<framework::Base2View*>(open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料盘点管理")));
    ASSERT_TRUE(view);
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    ASSERT_TRUE(view->trigger(QStringLiteral("BitBtn1")));
    framework::DBGrid* lines = view->lineGrid();
    ASSERT_EQ(lines->model()->rowCount(), 3);
    for (const auto& [code, counted] : { qMakePair(QStringLiteral("M001"), QStringLiteral("18")), qMakePair(QStringLiteral("M002"), QStringLiteral("3")),
                                         qMakePair(QStringLiteral("M003"), QStringLiteral("5")) }) {
        const int r = rowOf(lines, code);
        ASSERT_GE(r, 0) << code.toStdString();
        ASSERT_TRUE(lines->model()->setData(lines->model()->index(r, lines->model()->columnOf(QStringLiteral("FactQty"))), counted, Qt::EditRole));
    }
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    ASSERT_FALSE(form.editing()) << prompter().messageTexts().join(u'|').toStdString();

    // Saved: the counted stock at the price counted, as before the audit.
    const QMap<QString, Shown> counted {
        { QStringLiteral("M001"), { QStringLiteral("1.84"), QStringLiteral("36.75"), QStringLiteral("-3.68"), QStringLiteral("33.08") } },
        { QStringLiteral("M002"), { QStringLiteral("3.25"), QStringLiteral("26.00"), QStringLiteral("-16.25"), QStringLiteral("9.75") } },
        { QStringLiteral("M003"), { QStringLiteral("4.10"), QStringLiteral("8.20"), QStringLiteral("12.30"), QStringLiteral("20.50") } },
    };
    const QMap<QString, Shown> booked {
        { QStringLiteral("M001"), { QStringLiteral("1.82"), QStringLiteral("36.75"), QStringLiteral("-4.00"), QStringLiteral("32.75") } },
        { QStringLiteral("M002"), { QStringLiteral("3.50"), QStringLiteral("26.00"), QStringLiteral("-15.50"), QStringLiteral("10.50") } },
        { QStringLiteral("M003"), { QStringLiteral("4.10"), QStringLiteral("8.20"), QStringLiteral("12.30"), QStringLiteral("20.50") } },
    };
    const auto expectShown = [&](const QMap<QString, Shown>& want, const QStringList& footers) {
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            EXPECT_EQ(line(lines, it.key()), it.value()) << it.key().toStdString();
        QStringList shown;
        for (const auto& amount : kAmounts)
            shown << lines->footerText(amount.first);
        EXPECT_EQ(shown, footers);
    };
    {
        SCOPED_TRACE("saved");
        expectShown(counted, { QStringLiteral("70.95"), QStringLiteral("-7.63"), QStringLiteral("63.33") });
    }

    const auto auditAndCheck = [&](const char* when) {
        SCOPED_TRACE(when);
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
        EXPECT_EQ(prompter().pending(), 0) << prompter().messageTexts().join(u'|').toStdString();
        ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1);
        expectShown(booked, { QStringLiteral("70.95"), QStringLiteral("-7.20"), QStringLiteral("63.75") });
        expectTheAmountsAddUp(lines);
        expectThePrintAsShown(*view);
    };
    auditAndCheck("audited");

    // 物料库存查询 of the count's day, opened from its menu item, values
    // what was counted as the sheet does.
    auto* stock = qobject_cast<framework::FBase1View*>(open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存查询")));
    ASSERT_TRUE(stock);
    ASSERT_TRUE(stock->trigger(QStringLiteral("bbFind")));
    EXPECT_EQ(stock->grid()->footerText(QStringLiteral("StockMoney")), lines->footerText(QStringLiteral("Money")));
    EXPECT_EQ(stock->grid()->footerText(QStringLiteral("StockQty")).toDouble(), 26);
    closeWindow(stock);
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    QApplication::processEvents();

    // 反审: the sheet shows what was counted again; audited again, what the ledger booked.
    prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbReCheckup")));
    ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 0);
    {
        SCOPED_TRACE("un-audited");
        expectShown(counted, { QStringLiteral("70.95"), QStringLiteral("-7.63"), QStringLiteral("63.33") });
    }
    auditAndCheck("audited again");

    // The 2.00 receipt settled at 2.10: what the loss took is worth 4.20 now,
    // and the counted M001 36.75 - 4.20.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = 2.10 WHERE Price = 2.00"));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbRefresh")));
    EXPECT_EQ(line(lines, QStringLiteral("M001")),
              (Shown { QStringLiteral("1.81"), QStringLiteral("36.75"), QStringLiteral("-4.20"), QStringLiteral("32.55") }));
    expectTheAmountsAddUp(lines);
    expectThePrintAsShown(*view);
    EXPECT_EQ(prompter().pending(), 0);
}

// Figures that round: M001 2 at 0.5025 in depot B (1.005, shown 1.01),
// counted 4: the gain of 2 at the book price is 1.005 too. The line shows
// 1.01 + 1.01 = 2.02 as its 实盘金额, as its total does, so that what the
// sheet shows adds up (the ledger holds 2.01, which 物料库存查询 rounds
// from the whole).
TEST_F(AuditedSheetWindow, TheAmountsAddUpAsTheLineShowsThem)
{
    l.receipt(QStringLiteral("RB1"), 1, QStringLiteral("B"), QDate(2024, 3, 19), { { 1, 2, {}, 0.5025 } });
    auto* view = qobject_cast<framework::Base2View*>(open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料盘点管理")));
    ASSERT_TRUE(view);
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("B"));
    ASSERT_TRUE(view->trigger(QStringLiteral("BitBtn1")));
    framework::DBGrid* lines = view->lineGrid();
    ASSERT_EQ(lines->model()->rowCount(), 1);
    ASSERT_TRUE(lines->model()->setData(lines->model()->index(0, lines->model()->columnOf(QStringLiteral("FactQty"))), QStringLiteral("4"),
                                        Qt::EditRole));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    ASSERT_FALSE(form.editing());
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
    ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'|').toStdString();
    EXPECT_EQ(line(lines, QStringLiteral("M001")),
              (Shown { QStringLiteral("0.50"), QStringLiteral("1.01"), QStringLiteral("1.01"), QStringLiteral("2.02") }));
    EXPECT_EQ(lines->footerText(QStringLiteral("Money")), QStringLiteral("2.02"));
    expectTheAmountsAddUp(lines);
    expectThePrintAsShown(*view);
}
