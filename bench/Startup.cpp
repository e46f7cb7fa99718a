// The first start of the program on an empty database, from the splash to
// the login dialog, against running the schema statements of the same
// tables and views bare in one transaction (on PostgreSQL in one round trip).
#include "BenchCommon.h"

#include "app/AllTables.h"
#include "app/Install.h"
#include "core/DESCrypt.h"
#include "core/DataModule.h"
#include "core/Startup.h"
#include "core/ui/Shadow.h"
#include "db/IniFile.h"
#include "db/Schema.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

void firstStart()
{
    testsupport::TestDatabase tdb;
    QTemporaryDir prog;
    const QString app = prog.path() + QLatin1Char('/');
    testsupport::writeSettingsFor(app, tdb.params());
    core::TDM dm;
    testsupport::ScriptedPrompter prompter;
    dm.prompter = &prompter;
    core::TDM::setInstance(&dm);
    bool reachedLogin = false;
    prompter.expectDialog(QStringLiteral("Login"), [&](core::DialogForm&) {
        reachedLogin = true;
        return false;
    });
    core::TfrmShadow splash;
    splash.show();
    core::StartupHooks hooks;
    hooks.showProgress = [&](const QString& text, int step, int n) { splash.ShowProgress(text, step, n); };
    hooks.hideSplash = [&] { splash.hide(); };
    hooks.installDatabase = [&](db::Connection& c) { app::installDatabase(c, dm.secrets.TextKey); };
    core::RunStartup(dm, app, hooks);
    core::TDM::setInstance(nullptr);
    dm.adoptConnection(nullptr);
    if (!reachedLogin)
        throw db::DbError(QStringLiteral("the start did not reach the login dialog"));
}

void bareSchema()
{
    testsupport::TestDatabase tdb;
    db::Connection& c = tdb.conn();
    const db::SchemaRegistry& reg = db::SchemaRegistry::instance();
    db::SchemaInstaller installer(c, reg);
    QStringList statements;
    for (const db::TableDef* t : reg.tables())
        statements << installer.createStatements(*t, {});
    for (const db::ViewDef* v : reg.views())
        statements << QStringLiteral("CREATE VIEW %1 AS %2").arg(v->name, v->sqlFor(c.backend()));
    QSqlDatabase db = c.database();
    db.transaction();
    QSqlQuery q(db);
    if (c.dialect().isPostgres()) {
        // PostgreSQL takes all of them in one round trip, as the installer
        // sends new tables and views.
        const QString all = statements.join(QStringLiteral(";\n"));
        bool ok = q.exec(all);
        while (ok && q.nextResult())
            ;
        if (!ok || q.lastError().isValid())
            throw db::DbError(q.lastError().text(), all.left(200));
    } else {
        for (const QString& s : statements)
            if (!q.exec(s))
                throw db::DbError(q.lastError().text(), s);
    }
    db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        app::registerAllTables();
        double b = 0, s = 0;
        const double ratio = bench::medianRatio(5, bareSchema, firstStart, &b, &s);
        bench::report(QStringLiteral("first_start"), ratio, 3, b, s);
        qunsetenv("PGOPTIONS");
    });
}
