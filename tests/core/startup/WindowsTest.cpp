// The real windows of the start: splash, login dialog and main window frame,
// driven offscreen. ERP_SHOT_DIR, when set, receives pictures of them.
#include "StartupFixture.h"

#include "core/ui/Login.h"
#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "core/ui/Shadow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

namespace startuptest {

namespace {

void shot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("ERP_SHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

TEST_F(StartupTest, RealWindowsFromSplashToMainWindow)
{
    writeSettings();
    core::QtPrompter qt;
    dm.prompter = &qt;
    core::registerLoginView();
    core::TfrmMain main(dm);
    core::TfrmShadow splash;
    hooks.showProgress = [&](const QString& t, int s, int n) {
        splash.ShowProgress(t, s, n);
        shot(splash, "splash");
    };
    hooks.hideSplash = [&] { splash.hide(); };
    hooks.showMainWindow = [&](bool maximised) { main.ShowAtStart(maximised); };
    db::IniFile(app + QStringLiteral("Setting.INI")).writeInteger(QStringLiteral("USER SETTING"), QStringLiteral("WindowState"), 0);

    // Plays the user: a wrong password first (its message box is closed),
    // then the empty password of the new installation.
    int step = 0;
    bool clicking = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        auto* login = qobject_cast<core::TfrmLoginView*>(w);
        if (login && !clicking) {
            EXPECT_EQ(login->windowTitle(), QStringLiteral("系统登录"));
            EXPECT_EQ(login->txtUserId()->text(), QStringLiteral("system"));
            login->txtUserPW()->setText(step == 0 ? QStringLiteral("wrong") : QString());
            shot(*login, "login");
            ++step;
            // Clicked from the event loop, so this driver can close the box it opens.
            clicking = true;
            QTimer::singleShot(0, login, [login, &clicking] {
                login->BitBtnlogin()->click();
                clicking = false;
            });
        } else if (w && !login) {
            w->close();
        }
    });
    driver.start(50);
    ASSERT_TRUE(core::StartProgram(dm, app, hooks));
    driver.stop();
    EXPECT_EQ(step, 2);
    EXPECT_EQ(splash.labelText(), QStringLiteral("正在获取操作员权限..."));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowTitle(), core::AppTitle);
    EXPECT_EQ(main.size(), QSize(990, 730));
    EXPECT_NE(main.mdiArea(), nullptr);
    shot(main, "main");

    // Closing writes the window state, then asks; No keeps the window.
    testsupport::ScriptedPrompter answers;
    dm.prompter = &answers;
    answers.expectMessage(QStringLiteral("真的要退出青石送货单软件吗？  "), core::No);
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(answers.messages().size(), 1);
    EXPECT_EQ(answers.messages()[0].caption, core::AppTitle);
    EXPECT_EQ(answers.messages()[0].defaultButton, core::No);
    EXPECT_EQ(db::IniFile(app + QStringLiteral("Setting.INI")).readInteger(QStringLiteral("USER SETTING"), QStringLiteral("WindowState"), 9), 0);
    answers.expectMessage(QStringLiteral("真的要退出"), core::Yes);
    EXPECT_TRUE(main.close());
}

} // namespace startuptest
