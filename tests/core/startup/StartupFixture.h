#pragma once
// A program folder with a Setting.INI that reaches the test database, a data
// module with a fixed clock and a scripted prompter, and the start-up hooks
// recorded.

#include "app/Install.h"
#include "core/DESCrypt.h"
#include "core/DataModule.h"
#include "core/Login.h"
#include "core/Startup.h"
#include "db/IniFile.h"
#include "fixtures/FullSchema.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace startuptest {

class StartupTest : public ::testing::Test {
protected:
    StartupTest() : clock(QDateTime::currentDateTime())
    {
        app = prog.path() + QLatin1Char('/');
        dm.prompter = &prompter;
        dm.clock = &clock;
        core::TDM::setInstance(&dm);
        hooks.showProgress = [this](const QString& text, int, int) { progress << text; };
        hooks.installDatabase = [this](db::Connection& c) { app::installDatabase(c, dm.secrets.TextKey); };
        hooks.upgradeData = [](db::Connection& c, const std::function<void()>& upgrading) { app::upgradeDatabaseData(c, upgrading); };
        hooks.showMainWindow = [this](bool maximised) { mainShown = maximised ? 2 : 1; };
    }
    ~StartupTest() override
    {
        core::TDM::setInstance(nullptr);
        qunsetenv("PGOPTIONS");
    }

    // Setting.INI naming the test database (the server's schema reached
    // through the client's own options, as a site would set its search path).
    void writeSettings() { testsupport::writeSettingsFor(app, tdb.params()); }

    // The login dialog played with the given (id, password) tries.
    void expectLogin(const QList<QPair<QString, QString>>& tries)
    {
        prompter.expectDialog(QStringLiteral("Login"), [tries](core::DialogForm& f) {
            auto& login = dynamic_cast<core::TfrmLogin&>(f);
            for (const auto& t : tries) {
                login.txtUserId = t.first;
                login.txtUserPW = t.second;
                login.BitBtnloginClick();
                if (login.ModalResult != core::TfrmLogin::Result::None)
                    break;
            }
            return login.ModalResult == core::TfrmLogin::Result::Ok;
        });
    }

    testsupport::TestDatabase tdb;
    QTemporaryDir prog;
    QString app;
    core::FixedClock clock;
    testsupport::ScriptedPrompter prompter;
    core::TDM dm;
    core::StartupHooks hooks;
    QStringList progress;
    int mainShown = 0;   // 0 not shown, 1 normal, 2 maximised
};

} // namespace startuptest
