// The main window offscreen: menus from the model, opening registered
// windows, the side bar and the exit question with children that refuse to close.

#include "core/InitialData.h"
#include "core/ui/Main.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBox>
#include <gtest/gtest.h>

using testsupport::ModuleDb;
using testsupport::ScriptedPrompter;

namespace {

// A child with pending edits: its close asks whether to save them.
class PendingChild : public QWidget {
public:
    explicit PendingChild(core::TDM& dm) : m_dm(dm) {}

protected:
    void closeEvent(QCloseEvent* e) override
    {
        const int answer = m_dm.prompt().message(QStringLiteral("是否保存对窗口 [") + windowTitle() + QStringLiteral("] 的更改？"),
                                                 core::AppTitle, core::Icon::Question, core::Yes | core::No | core::Cancel, core::Yes);
        if (answer == core::Cancel)
            e->ignore();
        else
            e->accept();
    }

private:
    core::TDM& m_dm;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.dm.prompter = &prompter;
        m.dm.CurrentUserId = core::SystemUserId;
        core::TDM::setInstance(&m.dm);
        saved = core::WindowRegistry::instance();
        auto& r = core::WindowRegistry::instance();
        r.clear();
        r.registerChild(QStringLiteral("TfrmOrder"), [](core::TDM& dm, const core::WindowRequest&) {
            ++created;
            return new PendingChild(dm);
        });
        created = 0;
    }
    void TearDown() override
    {
        core::WindowRegistry::instance() = saved;
        core::TDM::setInstance(nullptr);
    }

    ModuleDb m;
    ScriptedPrompter prompter;
    core::WindowRegistry saved;
    static inline int created = 0;
};

} // namespace

TEST_F(MainWindowTest, AnItemClickedTwiceOpensOneChildAndUnregisteredItemsAreDisabled)
{
    core::TfrmMain w(m.dm);
    w.resize(990, 730);
    w.show();
    w.FormShow();   // the administrator of a new database may browse everything

    QAction* order = w.itemAction(QStringLiteral("dxItem701"));
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->isEnabled());
    order->trigger();
    order->trigger();
    EXPECT_EQ(created, 1);
    ASSERT_EQ(w.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w.mdiArea()->subWindowList().at(0)->windowTitle(), QStringLiteral("销售订单管理"));
    // Its title icon is the program's, not the toolkit's badge.
    ASSERT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.mdiArea()->subWindowList().at(0)->windowIcon().cacheKey(), w.windowIcon().cacheKey());

    EXPECT_FALSE(w.itemAction(QStringLiteral("dxItem501"))->isEnabled());   // TfrmCustomers not registered here
    EXPECT_TRUE(w.itemAction(QStringLiteral("dxItem501"))->isVisible());

    // The side bar: one group per main module, its items run the menu items.
    ASSERT_TRUE(w.sideBar()->isVisibleTo(&w));
    EXPECT_GE(w.sideBar()->count(), 7);
    EXPECT_EQ(w.sideBar()->itemText(0), QStringLiteral("基础信息"));
    EXPECT_EQ(w.sideBar()->currentIndex(), 1);
    EXPECT_EQ(w.statusPanel(0)->text(), QStringLiteral("  操作员：【张三】"));

    // Opening through the data module's hook (a drill-down) makes a new instance.
    EXPECT_TRUE(core::OpenDrillDown(m.dm, QStringLiteral("TfrmOrder"), QStringLiteral("240101001")));
    EXPECT_EQ(created, 2);
    EXPECT_FALSE(core::OpenDrillDown(m.dm, QStringLiteral("TfrmNobody"), QString()));

    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes)
        .expectMessage(QStringLiteral("是否保存"), core::No)
        .expectMessage(QStringLiteral("是否保存"), core::No);
    w.close();
    EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, AChildThatStaysOpenStopsTheExit)
{
    core::TfrmMain w(m.dm);
    w.show();
    w.FormShow();
    w.itemAction(QStringLiteral("dxItem701"))->trigger();

    prompter.expectMessage(QStringLiteral("真的要退出"), core::No);
    EXPECT_FALSE(w.close());

    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes).expectMessage(QStringLiteral("是否保存"), core::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);

    // The item asks the same question and is stopped the same way.
    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes).expectMessage(QStringLiteral("是否保存"), core::Cancel);
    w.itemAction(QStringLiteral("dxBarLargeButton7"))->trigger();
    EXPECT_TRUE(w.isVisible());

    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes).expectMessage(QStringLiteral("是否保存"), core::No);
    EXPECT_TRUE(w.close());
}

// Windows opened while others are open stay whole inside the work area, big
// ones included, however many are open.
TEST_F(MainWindowTest, NewChildrenOpenWholeInsideTheWorkArea)
{
    auto& r = core::WindowRegistry::instance();
    for (const char* cls : { "TfrmProductType", "TfrmBaseInfo" }) {
        r.registerChild(QString::fromLatin1(cls), [](core::TDM&, const core::WindowRequest&) {
            auto* big = new QWidget;
            big->setMinimumSize(700, 480);
            return big;
        });
    }
    core::TfrmMain w(m.dm);
    w.resize(990, 730);
    w.show();
    w.FormShow();
    QApplication::processEvents();
    const QRect area = w.mdiArea()->viewport()->rect();
    const char* const items[] = { "dxItem701", "dxItem601", "dxItem521" };
    for (const char* item : items) {
        SCOPED_TRACE(item);
        QAction* a = w.itemAction(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
        const QList<QMdiSubWindow*> open = w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
        ASSERT_FALSE(open.isEmpty());
        QMdiSubWindow* sub = open.last();
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                    << sub->width() << "x" << sub->height();
    }
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 3);
    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes).expectMessage(QStringLiteral("是否保存"), core::No);
    EXPECT_TRUE(w.close());
}
