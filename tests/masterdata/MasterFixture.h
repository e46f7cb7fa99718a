#pragma once
// A data module on the whole schema, the scripted prompter, a user whose
// rights for a window's module a test sets, and a way to make one statement
// kind fail on one table (a trigger), to see that nothing half-done stays.

#include "core/DataModule.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestDb.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace mastertest {

// A column of a row read back, whatever case the driver gave its name.
inline QVariant RowColumn(const QVariantMap& row, const char* name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}
inline int RowValueInt(const QVariantMap& row, const char* name) { return RowColumn(row, name).toInt(); }
inline bool RowValueIsNull(const QVariantMap& row, const char* name) { return RowColumn(row, name).isNull(); }

class MasterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.dm.prompter = &prompter;
        core::TDM::setInstance(&db.dm);
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }

    void grant(int module, const QString& rights)
    {
        db.conn().exec(QStringLiteral("DELETE FROM RolePopedomSet WHERE RoleID = 77 AND ModuleNO = :m"),
                       { { QStringLiteral("m"), module } });
        db.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                      "VALUES (77, :m, 1, 1, :p)"),
                       { { QStringLiteral("m"), module }, { QStringLiteral("p"), rights } });
        if (db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE RoleID = 77")).toInt() == 0)
            db.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 77, 1)"),
                           { { QStringLiteral("u"), db.dm.CurrentUserId } });
    }

    // A window as the view opens it: created, shown, activated, with rights.
    template <class Form>
    std::unique_ptr<Form> open(const QString& rights = QStringLiteral("11111111"))
    {
        auto f = std::make_unique<Form>(db.dm);
        grant(f->Tag(), rights);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }

    QStringList logRows()
    {
        QStringList out;
        for (const QVariantMap& r : db.conn().rows(QStringLiteral("SELECT Operation FROM OperationLog ORDER BY ID")))
            out << r.first().toString();
        return out;
    }

    int count(const QString& sql) { return db.conn().scalar(sql).toInt(); }

    // Every statement of kind ("INSERT", "UPDATE", "DELETE") on table fails from now on.
    void failOn(const QString& table, const QString& kind)
    {
        const QString name = QStringLiteral("fail_%1_%2").arg(table, kind).toLower();
        if (testsupport::testBackend() == db::Backend::SQLite) {
            db.conn().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                               .arg(name, kind, table));
        } else {
            db.conn().exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected'; END $$ "
                                          "LANGUAGE plpgsql").arg(name));
            db.conn().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                               .arg(name, kind, table));
        }
    }

    testsupport::ScriptedPrompter prompter;
    testsupport::ModuleDb db;
};

} // namespace mastertest
