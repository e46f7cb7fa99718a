// The administration windows open from the main window's menu with the
// program's own registry (offscreen). With ERP_SCREENSHOT_DIR set, the main
// window and each window are saved there as pictures.

#include "app/AllWindows.h"
#include "core/InitialData.h"
#include "core/ui/Main.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBox>
#include <gtest/gtest.h>

namespace {

// Does nothing unless ERP_SCREENSHOT_DIR is set. The ERP_TEST_DB value goes into the file name, so
// runs against different databases keep separate pictures.
void snapshot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events must run first, or the grab could show a stale window.
    QApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-") + qEnvironmentVariable("ERP_TEST_DB")
                  + QStringLiteral(".png"));
}

} // namespace

TEST(AdminViews, EveryAdministrationItemOpensItsWindowFromTheMenu)
{
    // Declared before the main window, which holds a reference to m.dm and so must be destroyed
    // first.
    testsupport::ModuleDb m;
    testsupport::ScriptedPrompter prompter;
    m.dm.prompter = &prompter;
    m.dm.CurrentUserId = core::SystemUserId;
    core::TDM::setInstance(&m.dm);
    app::registerAllWindows();

    core::TfrmMain w(m.dm);
    w.resize(1100, 760);
    w.show();
    w.FormShow();
    EXPECT_TRUE(w.sideBar()->isVisibleTo(&w));
    snapshot(w, "main");

    const struct {
        const char* component;
        const char* caption;
    } items[] = {
        { "dxItem106", "操作日志" }, { "dxItem103", "用户管理" }, { "dxItem102", "角色管理" }, { "dxItem104", "用户权限" },
    };
    for (const auto& it : items) {
        QAction* a = w.itemAction(QLatin1String(it.component));
        ASSERT_NE(a, nullptr) << it.component;
        ASSERT_TRUE(a->isEnabled()) << it.component;
        a->trigger();
        // Earlier windows stay open, so if the trigger opened nothing the previous one could still
        // be active; the distinct captions expose that.
        QMdiSubWindow* sub = w.mdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr) << it.component;
        EXPECT_EQ(sub->windowTitle(), QString::fromUtf8(it.caption));
        sub->showMaximized();
        snapshot(w, it.component);
        EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    // One subwindow per item, so none replaced or reused another.
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 4);
    // These are only looked up in the registry, not opened.
    for (const char* own : { "TfrmPassword", "TfrmSysParam", "TfrmSetIME", "DatabaseBackup", "DatabaseRestore", "SystemInitialize",
                             "CompactDatabase", "ReportDesigner" })
        EXPECT_TRUE(core::WindowRegistry::instance().isRegistered(QLatin1String(own))) << own;

    // The answer is queued before close() because closing asks for confirmation; Yes lets it
    // return true.
    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes);
    EXPECT_TRUE(w.close());
    // m is local, so the global pointer to its dm is cleared before it goes out of scope.
    core::TDM::setInstance(nullptr);
}
