// Every window the main menu can open opens from it, for the system user who
// holds every right, on a freshly installed database: no message box, a
// caption, and it closes again without asking anything. A window whose class
// is not built yet stays a disabled item. With ERP_SCREENSHOT_DIR set, each
// window is saved there as a picture (named after its class).

#include "app/AllWindows.h"
#include "core/InitialData.h"
#include "core/MainMenu.h"
#include "core/ui/Main.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <gtest/gtest.h>

namespace {

void snapshot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + qEnvironmentVariable("ERP_TEST_DB") + QStringLiteral(".png"));
}

} // namespace

TEST(MainMenu, EveryBuiltWindowOpensFromItsMenuItemAndClosesQuietly)
{
    testsupport::ModuleDb m;
    testsupport::ScriptedPrompter prompter;
    m.dm.prompter = &prompter;
    m.dm.CurrentUserId = core::SystemUserId;
    core::TDM::setInstance(&m.dm);
    app::registerAllWindows();

    core::TfrmMain w(m.dm);
    w.resize(1200, 800);
    w.show();
    w.FormShow();

    const auto& registry = core::WindowRegistry::instance();
    QSet<QString> opened;
    int unbuilt = 0;
    for (const core::MenuItemDef& item : core::MainMenuItems()) {
        if (item.action != core::MenuAction::Child)
            continue;
        QAction* a = w.itemAction(item.component);
        ASSERT_NE(a, nullptr) << item.component.toStdString();
        const QString cls = item.target(m.dm);
        if (!registry.isRegistered(cls)) {
            EXPECT_FALSE(a->isEnabled()) << item.component.toStdString() << " opens the unbuilt " << cls.toStdString();
            ++unbuilt;
            continue;
        }
        if (opened.contains(cls))
            continue;   // a second item over the same class: the first one showed it
        opened.insert(cls);
        SCOPED_TRACE(QStringLiteral("%1 (%2, %3)").arg(item.component, item.caption, cls).toStdString());
        ASSERT_TRUE(a->isEnabled());

        const qsizetype before = prompter.messages().size();
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = w.mdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->windowTitle().isEmpty());
        EXPECT_EQ(prompter.messages().size(), before) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        sub->showMaximized();
        snapshot(w, cls);
        EXPECT_TRUE(sub->close());
        QApplication::processEvents();
        EXPECT_EQ(prompter.messages().size(), before) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(opened.isEmpty());
    std::printf("%lld windows opened from the menu, %d items not built\n", static_cast<long long>(opened.size()), unbuilt);

    prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes);
    EXPECT_TRUE(w.close());
    core::TDM::setInstance(nullptr);
}
