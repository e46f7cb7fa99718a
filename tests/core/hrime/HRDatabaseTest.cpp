// The wage database of the sister product, reached on the main connection.

#include "../startup/StartupFixture.h"
#include "core/Settings.h"

#include <QFileInfo>

namespace {

using core::HRConnectResult;

class HRDatabaseTest : public startuptest::StartupTest {
protected:
    HRDatabaseTest()
    {
        // The program folder is the test database's folder, so the wage file
        // the fixture creates is where the program looks for it on SQLite.
        app = tdb.dir() + QLatin1Char('/');
        dm.AppPath = app;
    }
    void setHR(const QString& name)
    {
        db::IniFile(app + QStringLiteral("Setting.INI")).writeString(core::UserSettingSection, QStringLiteral("HRDatabase"), name);
    }
    int employees(db::Connection& c)
    {
        return c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(c.dialect().hrTable(dm.HRDatabase, QStringLiteral("Employee")))).toInt();
    }
};

TEST_F(HRDatabaseTest, EmptyNameIsNotConfiguredAndClearsTheOldName)
{
    dm.HRDatabase = QStringLiteral("OLD");
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::NotConfigured);   // no Setting.INI, no connection
    EXPECT_TRUE(dm.HRDatabase.isEmpty());
    setHR(QString());
    dm.ADOConnection1 = &tdb.conn();
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::NotConfigured);
}

// The name is read afresh and matched without regard to case, as both back
// ends resolve unquoted names; a connection opened without the wage file
// attached gets it attached on demand.
TEST_F(HRDatabaseTest, ConnectsOnAConnectionOpenedWithoutIt)
{
    tdb.createHrDatabase();
    tdb.conn().exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo) VALUES (1, 'E1')")
                        .arg(tdb.conn().dialect().hrTable(tdb.hrDatabase(), QStringLiteral("Employee"))));
    db::ConnectionParams p = tdb.params();
    p.hrDatabase.clear();
    p.hrFile.clear();
    auto c = db::Connection::open(p);
    dm.ADOConnection1 = c.get();
    setHR(tdb.hrDatabase().toUpper());

    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Connected);
    EXPECT_EQ(dm.HRDatabase, tdb.hrDatabase().toUpper());
    EXPECT_EQ(employees(*c), 1);
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Connected);   // again: already attached
}

TEST_F(HRDatabaseTest, UnreachableNamesFailWithoutSideEffects)
{
    dm.ADOConnection1 = &tdb.conn();
    tdb.conn().exec(QStringLiteral("CREATE TABLE Probe (ID integer)"));
    const char* names[] = { "NoSuchHR", "QZHR; DROP TABLE Probe", "a.b", "select" };
    for (const char* name : names) {
        setHR(QString::fromUtf8(name));
        // Inside an open transaction: a failed look-up must not spoil it.
        db::Transaction t(tdb.conn());
        tdb.conn().exec(QStringLiteral("INSERT INTO Probe (ID) VALUES (1)"));
        EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Failed) << name;
        tdb.conn().exec(QStringLiteral("INSERT INTO Probe (ID) VALUES (2)"));
        EXPECT_NO_THROW(t.commit()) << name;
    }
    EXPECT_EQ(tdb.conn().scalar(QStringLiteral("SELECT count(*) FROM Probe")).toInt(), 8);
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("NoSuchHR.db")));   // no empty wage file made

    setHR(QStringLiteral("QZHR"));
    dm.ADOConnection1 = nullptr;
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Failed);
}

// Start-up through Setting.INI: a bad wage-database name only fails the
// wage windows, never the main connection.
TEST_F(HRDatabaseTest, StartUpChain)
{
    tdb.createHrDatabase();
    writeSettings();
    setHR(QStringLiteral("QZHR-2"));
    ASSERT_TRUE(core::ConnectDatabase(dm));
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Failed);

    setHR(tdb.hrDatabase());
    ASSERT_TRUE(core::ConnectDatabase(dm));
    EXPECT_EQ(core::ConnectHRDatabase(dm), HRConnectResult::Connected);
    EXPECT_EQ(employees(dm.conn()), 0);
}

} // namespace
