// Program entry: the start-up sequence with the real windows, then the
// message loop. The program folder is the executable's folder.

#include "app/AllTables.h"
#include "app/AllWindows.h"
#include "app/Install.h"
#include "core/DataModule.h"
#include "core/Startup.h"
#include "core/ui/Application.h"
#include "core/ui/Login.h"
#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "core/ui/Shadow.h"
#include "framework/printing/ui/PrintUi.h"
#include "framework/ui/FindViews.h"
#include "framework/ui/PickerViews.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    core::Application app(argc, argv);
    QApplication::setApplicationName(core::AppTitle);
    core::LoadChineseTranslations();
    app::registerAllTables();
    printing::ui::installPrintUi();
    framework::registerFindViews();
    framework::registerPickerViews();
    app::registerAllWindows();

    core::TDM dm;
    core::TDM::setInstance(&dm);
    core::QtPrompter prompter;
    dm.prompter = &prompter;
    core::registerLoginView();

    auto mainWindow = std::make_unique<core::TfrmMain>(dm);
    auto splash = std::make_unique<core::TfrmShadow>();

    core::StartupHooks hooks;
    hooks.showProgress = [&](const QString& text, int step, int n) { splash->ShowProgress(text, step, n); };
    hooks.hideSplash = [&] { splash->hide(); };
    hooks.installDatabase = [&](db::Connection& c) { app::installDatabase(c, dm.secrets.TextKey); };
    hooks.showMainWindow = [&](bool maximised) {
        prompter.setParent(mainWindow.get());
        mainWindow->ShowAtStart(maximised);
    };
    const bool started = core::StartProgram(dm, QApplication::applicationDirPath() + QLatin1Char('/'), hooks);
    splash.reset();
    if (!started)
        return 0;
    return app.exec();
}
