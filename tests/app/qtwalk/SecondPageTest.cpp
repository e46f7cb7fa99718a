// The second page of a bill whose sub-lines are still empty shows the
// columns a clerk reads, by their captions: never the bill's keys.

#include "Desktop.h"

#include "framework/ui/DBGrid.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

// One Desktop serves both cases: each window is closed before the next one opens, and the check
// for leftover prompts comes once, after the loop. A failed ASSERT leaves the whole test, so the
// second case does not run after it.
TEST(SecondPage, AnEmptySecondPageShowsNoKeyColumns)
{
    struct Case {
        const char* menu;
        const char* item;
    };
    qtwalk::Desktop d;
    for (const Case& c : { Case{ "生产管理(&P)", "投产库存调整" }, Case{ "物料管理(&M)", "托外入库管理" } }) {
        d.step(QString::fromUtf8(c.item));
        d.open(QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
        ASSERT_NE(d.window(), nullptr) << d.where().toStdString();
        auto* pages = d.window()->findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
        ASSERT_NE(pages, nullptr) << d.where().toStdString();
        pages->setCurrentIndex(1);
        QApplication::processEvents();
        // The lookup needs both the type and the name, so a plain widget called TabSheet2 would
        // not match, just a DBGrid.
        auto* second = d.window()->findChild<framework::DBGrid*>(QStringLiteral("TabSheet2"));
        // Gathered for the failure text below, which then names the grids the window does have.
        QStringList grids;
        for (auto* g : d.window()->findChildren<framework::DBGrid*>())
            grids << g->objectName();
        ASSERT_NE(second, nullptr) << d.where().toStdString() << " grids: " << grids.join(QLatin1Char(',')).toStdString()
                                   << " window " << d.window()->windowTitle().toStdString();
        const QStringList titles = qtwalk::Desktop::titles(second);
        // The comparison takes the whole caption and minds case: "ID" fails the test, a longer
        // caption containing it does not.
        for (const char* key : { "ID", "ListNO", "DetailNO" })
            EXPECT_FALSE(titles.contains(QLatin1String(key))) << d.where().toStdString() << ": " << titles.join(QLatin1Char('|')).toStdString();
        d.close();
    }
    d.expectNothingPending();
}
