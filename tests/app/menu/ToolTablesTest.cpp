// A bill window's toolItems() is the one table of its tools: every item in it
// carries what it does, so that a tool added without its handler fails here
// instead of doing nothing when clicked. Every registered bill window is
// walked, as each menu item opens it (its module number decides its kind)
// and once more as code opens it.

#include "app/AllWindows.h"
#include "core/InitialData.h"
#include "core/MainMenu.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "core/Prompter.h"
#include "framework/Base2.h"
#include "framework/ui/Base2View.h"

#include <QApplication>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

TEST(ToolTables, EveryToolOfEveryBillWindowHasItsHandler)
{
    testsupport::ModuleDb m;
    // Whatever a window says while it is made and shown is answered with its
    // default: this test reads tool tables, the menu test checks the messages.
    testsupport::DefaultAnswers prompter;
    m.dm.prompter = &prompter;
    m.dm.CurrentUserId = core::SystemUserId;
    core::TDM::setInstance(&m.dm);
    app::registerAllWindows();
    const auto& registry = core::WindowRegistry::instance();

    QList<core::WindowRequest> requests;
    for (const core::MenuItemDef& item : core::MainMenuItems()) {
        if (item.action != core::MenuAction::Child)
            continue;
        for (const QString& cls : item.classes)
            requests.append({ cls, item.caption, item.tag });
    }
    for (const QString& cls : registry.classNames())
        requests.append({ cls, {}, 0 });

    int bills = 0;
    QSet<QString> walked;
    for (const core::WindowRequest& r : std::as_const(requests)) {
        if (!registry.isRegistered(r.className) || registry.isDialog(r.className))
            continue;
        const QString key = r.className + QLatin1Char('/') + QString::number(r.moduleNO);
        if (walked.contains(key))
            continue;
        walked.insert(key);
        SCOPED_TRACE(QStringLiteral("%1 (%2)").arg(r.className).arg(r.moduleNO).toStdString());
        std::unique_ptr<QWidget> w(registry.createChild(m.dm, r));
        ASSERT_NE(w, nullptr);
        auto* view = dynamic_cast<framework::Base2View*>(w.get());
        if (!view)
            continue;
        ++bills;
        // Shown, so that the items made at show (print templates, report
        // menus) are in the table too.
        w->show();
        QApplication::processEvents();
        QSet<QString> names;
        for (const framework::ToolItem& t : view->form().toolItems()) {
            EXPECT_TRUE(bool(t.run)) << t.name.toStdString() << " has no handler";
            EXPECT_FALSE(names.contains(t.name)) << t.name.toStdString() << " stands twice";
            names.insert(t.name);
        }
        w->close();
        QApplication::processEvents();
    }
    EXPECT_GT(bills, 0);
    core::TDM::setInstance(nullptr);
}
