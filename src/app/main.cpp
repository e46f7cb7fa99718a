// Program entry: the start-up sequence with the real windows, then the
// message loop. The program folder is the executable's folder. The one
// switch, --encipher-password, prints the PassWord text of a password and
// ends without a window.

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
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstring>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

// QZDRP --encipher-password [program folder]: the password is read from
// standard input, not taken from the command line, where every user of the
// machine could see it in the process list. Typed at a terminal it is not
// echoed.
int encipherPassword(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QCoreApplication::applicationDirPath();
    QTextStream out(stdout);
    QTextStream err(stderr);
    termios saved {};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        err << QStringLiteral("数据库密码：") << Qt::flush;
    }
    QFile stdIn;
    stdIn.open(stdin, QIODevice::ReadOnly);
    QBuffer line;
    line.setData(stdIn.readLine());
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << Qt::endl;
    }
    line.open(QIODevice::ReadOnly);
    return app::encipherPasswordCommand(folder, line, out, err);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], app::EncipherPasswordSwitch) == 0)
        return encipherPassword(argc, argv);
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
    hooks.upgradeData = [](db::Connection& c, const std::function<void()>& upgrading) { app::upgradeDatabaseData(c, upgrading); };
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
