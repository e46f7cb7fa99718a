#include "app/Install.h"

#include "app/AllTables.h"
#include "core/InitialData.h"
#include "core/Settings.h"
#include "db/IniFile.h"
#include "db/Refusal.h"
#include "db/Schema.h"
#include "framework/GetProduct.h"
#include "masterdata/RecordUses.h"
#include "materials/LedgerUpgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QIODevice>
#include <QTextStream>

namespace app {

void installDatabase(db::Connection& c, const QString& textKey)
{
    db::SchemaRegistry& reg = db::SchemaRegistry::instance();
    // A test may have declared a table of its own first; the full declaration
    // is what counts, so only its presence spares registering again.
    if (!reg.table(QStringLiteral("SysParam")))
        registerAllTables(reg);
    // One unit: a database never keeps the tables without the data that
    // lets anyone log in (the start would take it for installed).
    db::Transaction tx(c);
    db::SchemaInstaller(c, reg).install();
    core::installInitialData(c, textKey);
    tx.commit();
}

void upgradeDatabaseData(db::Connection& c, const std::function<void()>& upgrading)
{
    const struct {
        const char* name;
        void (*run)(db::Connection&);
    } steps[] = {
        { "LinkTypedModels", [](db::Connection& conn) { framework::LinkStoredTypedModels(conn); } },
        { "RetireNumbersOfGoneRecords", [](db::Connection& conn) { masterdata::RetireNumbersOfGoneRecords(conn); } },
        { "OutsideIssueChargesByQuantity", [](db::Connection& conn) { materials::ChargeOutsideIssuesByQuantity(conn); } },
        { "MergeRepeatedCharges", [](db::Connection& conn) { materials::MergeRepeatedCharges(conn); } },
        { "PlaceCountLosses", [](db::Connection& conn) { materials::PlaceStoredCountLosses(conn); } },
    };
    // One look-up for every step: a start after them reads the steps done
    // once, however many steps there are.
    QSet<QString> doneBefore;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT Step FROM DataUpgrade")))
        doneBefore.insert(r.first().toString());
    for (const auto& step : steps) {
        if (doneBefore.contains(QLatin1String(step.name)))
            continue;
        const db::Params name{ { QStringLiteral("step"), QLatin1String(step.name) } };
        const QString done = QStringLiteral("SELECT COUNT(*) FROM DataUpgrade WHERE Step = :step");
        if (upgrading)
            upgrading();
        for (;;) {
            try {
                db::Transaction tx(c);
                // Another workstation may have done it since the look-up.
                if (c.scalar(done, name).toInt() == 0) {
                    step.run(c);
                    c.exec(QStringLiteral("INSERT INTO DataUpgrade (Step) VALUES (:step)"), name);
                }
                tx.commit();
                break;
            } catch (const db::DbError& e) {
                // Another workstation holds the write lock, on SQLite most
                // likely running this very step for its start: this start
                // waits for it (the step was rolled back whole) rather than
                // ending, and then finds it done.
                if (db::refusalOfText(e.message()) != db::Refusal::Busy)
                    throw;
                if (upgrading)
                    upgrading();
            }
        }
    }
}

int encipherPasswordCommand(const QString& folder, QIODevice& in, QTextStream& out, QTextStream& err)
{
    const QFileInfo dir(folder);
    if (!dir.isDir()) {
        err << QStringLiteral("程序文件夹“%1”不存在。").arg(folder) << Qt::endl;
        return 2;
    }
    const QString appPath = QDir(dir.absoluteFilePath()).absolutePath() + QLatin1Char('/');
    // One line; a password may begin or end with blanks, so only the line
    // end goes.
    QByteArray line = in.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const db::IniFile ini(core::SettingFile(appPath));
    if (!ini.valueExists(core::SecretsSection, QStringLiteral("TextKey")))
        err << QStringLiteral("注意：%1 中没有 [Security] TextKey，密文按内置的公开密钥生成；"
                              "请先写好本单位的 TextKey，再生成 PassWord。")
                   .arg(QDir::toNativeSeparators(ini.path()))
            << Qt::endl;
    out << core::EncipheredPassWord(appPath, QString::fromLocal8Bit(line)) << Qt::endl;
    return 0;
}

} // namespace app
