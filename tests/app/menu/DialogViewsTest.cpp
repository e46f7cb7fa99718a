// Every dialog form a window can open has a view at the desk: a form whose
// kind has no view opens nothing but "尚无界面" there. Every registered window
// is made as the menu makes it and every tool of its toolbar and menus that
// does not write, print or leave is run - a bill window's with a new bill in
// editing and a line added, its header and line buttons (finders, pickers)
// pressed too - on a site as installed and on one that switches on the
// alternative picks (quotas, batches, outside issues...). Every dialog that
// reaches the prompter is recorded and cancelled. The pickers registered by
// class name for other areas are made as well.

#include "app/AllWindows.h"
#include "core/InitialData.h"
#include "core/MainMenu.h"
#include "core/ui/Login.h"
#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "framework/Base2.h"
#include "framework/PickerRegistry.h"
#include "framework/ToolForm.h"
#include "framework/printing/ui/PrintUi.h"
#include "framework/ui/FindViews.h"
#include "framework/ui/PickerViews.h"

#include <QApplication>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Answers as DefaultAnswers does; every dialog form is recorded (kind ->
// caption and the window that opened it) and cancelled.
class DialogRecorder : public testsupport::DefaultAnswers {
public:
    bool runDialog(core::DialogForm& form) override
    {
        Seen& s = seen[form.dialogKind()];
        s.caption = form.caption();
        s.openedBy.insert(window);
        return false;
    }
    struct Seen {
        QString caption;
        QSet<QString> openedBy;
    };
    QMap<QString, Seen> seen;
    QString window;
};

// Tools that write, delete, audit, print, export or leave, and the
// navigation: none of them opens a dialog form of its own.
const QSet<QString> NotRun = {
    QStringLiteral("bbAddList"), QStringLiteral("Add_1"),   QStringLiteral("Add_2"),       QStringLiteral("bbEdit"),
    QStringLiteral("bbAlldel"),  QStringLiteral("bbSave"),  QStringLiteral("bbCancel"),    QStringLiteral("bbRefresh"),
    QStringLiteral("bbCheckup"), QStringLiteral("bbReCheckup"), QStringLiteral("bbAdd"),   QStringLiteral("bbDel"),
    QStringLiteral("bbFirst"),   QStringLiteral("bbPrior"), QStringLiteral("bbNext"),      QStringLiteral("bbLast"),
    QStringLiteral("bbSaveAs"),  QStringLiteral("bbPrints"), QStringLiteral("bbIsPrintPreview"),
    QStringLiteral("bbPrintSetup"), QStringLiteral("bbPrint"), QStringLiteral("bbExit"),   QStringLiteral("bbClose"),
    QStringLiteral("bbExcel"),   QStringLiteral("bbExport"), QStringLiteral("bbPost"),     QStringLiteral("bbDelete"),
};

bool runnable(const framework::ToolItem& t)
{
    const QString n = t.name;
    if (NotRun.contains(n) || t.stateOf == QLatin1String("bbPrint") || t.menuOf == QLatin1String("bbPrints"))
        return false;
    // Print, export and closing items of the list and query windows.
    for (const char* word : { "Print", "Excel", "Exit", "Close", "Save", "Del", "Check" })
        if (n.contains(QLatin1String(word), Qt::CaseInsensitive))
            return false;
    return true;
}

void pressEverything(framework::TfrmBase2& f)
{
    if (f.toolState(QStringLiteral("bbAddList")).enabled)
        f.runTool(QStringLiteral("bbAddList"));
    if (f.editing())
        f.runTool(QStringLiteral("bbAdd"));
    for (const framework::ToolItem& t : f.toolItems())
        if (runnable(t) && f.toolState(t.stateOf.isEmpty() ? t.name : t.stateOf).enabled)
            f.runTool(t.name);
    if (f.editing()) {
        for (const framework::HeaderEditor& e : std::as_const(f.headerEditors))
            if (e.onButton)
                e.onButton();
        if (f.AdoItem.active())
            for (const framework::CellButton& b : std::as_const(f.lineButtons))
                if (b.onClick)
                    b.onClick(std::max(f.AdoItem.recNo() - 1, 0));
        f.runTool(QStringLiteral("bbCancel"));
    }
}

void pressEverything(framework::ToolForm& f)
{
    // A list's 新增 may open a picker (the lines a closing list takes).
    for (const framework::ToolItem& t : f.toolItems())
        if ((runnable(t) || t.name == QLatin1String("bbAdd")) && f.toolState(t.name).enabled)
            f.runTool(t.name);
    if (f.toolState(QStringLiteral("bbCancel")).enabled)
        f.runTool(QStringLiteral("bbCancel"));
}

template <class Form>
Form* formOf(QWidget& w)
{
    for (QObject* o : w.findChildren<QObject*>())
        if (auto* f = dynamic_cast<Form*>(o))
            return f;
    return nullptr;
}

} // namespace

TEST(DialogViews, EveryDialogAWindowCanOpenHasItsView)
{
    testsupport::ModuleDb m;
    DialogRecorder prompter;
    m.dm.prompter = &prompter;
    m.dm.CurrentUserId = core::SystemUserId;
    core::TDM::setInstance(&m.dm);
    // What the program registers at its start.
    printing::ui::installPrintUi();
    framework::registerFindViews();
    framework::registerPickerViews();
    app::registerAllWindows();
    core::registerLoginView();
    const auto& registry = core::WindowRegistry::instance();

    QList<core::WindowRequest> requests;
    for (const core::MenuItemDef& item : core::MainMenuItems())
        if (item.action == core::MenuAction::Child)
            for (const QString& cls : item.classes)
                requests.append({ cls, item.caption, item.tag });
    for (const QString& cls : registry.classNames())
        requests.append({ cls, {}, 0 });

    // As installed, and with the switches that put another pick on a bill's buttons.
    const std::function<void(core::SysParams&)> sites[] = {
        [](core::SysParams&) {},
        [](core::SysParams& p) {
            p.isUseGoodsRation = true;
            p.isGetGInID = true;
            p.isUseMakeTWOut = true;
            p.isGetHZ = true;
            p.isUsePIn = true;
        },
    };
    const core::SysParams installed = m.dm.sys;
    int windows = 0;
    for (const auto& site : sites) {
        m.dm.sys = installed;
        site(m.dm.sys);
        QSet<QString> walked;
        for (const core::WindowRequest& r : std::as_const(requests)) {
            if (!registry.isRegistered(r.className) || registry.isDialog(r.className))
                continue;
            const QString key = r.className + QLatin1Char('/') + QString::number(r.moduleNO);
            if (walked.contains(key))
                continue;
            walked.insert(key);
            SCOPED_TRACE(key.toStdString());
            prompter.window = r.className;
            std::unique_ptr<QWidget> w(registry.createChild(m.dm, r));
            ASSERT_NE(w, nullptr);
            // A tool that leaves the window closes it; the test deletes it.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->show();
            QApplication::processEvents();
            if (auto* bill = formOf<framework::TfrmBase2>(*w))
                pressEverything(*bill);
            else if (auto* tools = formOf<framework::ToolForm>(*w))
                pressEverything(*tools);
            QApplication::processEvents();
            w->close();
            QApplication::processEvents();
            ++windows;
        }
    }
    m.dm.sys = installed;
    prompter.window = QStringLiteral("(registered picker)");
    for (const QString& cls : framework::RegisteredPickers()) {
        std::unique_ptr<framework::TfrmGetBase1> picker = framework::CreatePicker(m.dm, cls);
        ASSERT_NE(picker, nullptr) << cls.toStdString();
        prompter.runDialog(*picker);
    }

    EXPECT_GT(windows, 0);
    // The quota pick of 领料出库 is among them (a bill window's alternative pick).
    EXPECT_TRUE(prompter.seen.contains(QStringLiteral("GetData7")));
    for (auto it = prompter.seen.cbegin(); it != prompter.seen.cend(); ++it) {
        const QStringList by(it->openedBy.cbegin(), it->openedBy.cend());
        EXPECT_TRUE(core::QtPrompter::hasDialogView(it.key()))
            << "the dialog " << it->caption.toStdString() << " (" << it.key().toStdString() << ") of "
            << by.join(QLatin1Char(',')).toStdString() << " has no view";
        std::printf("dialog %s %s: %s\n", qPrintable(it.key()), qPrintable(it->caption),
                    core::QtPrompter::hasDialogView(it.key()) ? "has a view" : "NO VIEW");
    }
    core::TDM::setInstance(nullptr);
}
