/*
 * Gives each report test its own database and data module, with a scripted prompter in place of
 * the user. SetUp connects the prompter and makes the module the shared core::TDM instance, and
 * TearDown takes that instance away again, so code that asks for it finds the module of the
 * running test. The writers insert rows directly through the module's connection, bypassing the
 * editor and its checks. A test therefore calls them before the code that is to read the rows, and
 * a form that is already open does not learn of them by itself.
 */
#pragma once
// A data module on the whole schema, the test's prompter, and small writers
// of report definitions, grants and a sales table the reports read.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QRect>
#include <gtest/gtest.h>

namespace reporttest {

// One row of ReportConfig. Tests fill it with a braced list in member order and leave off the
// tail, so a new member belongs at the end, with a default.
struct Control {
    int group;
    int kind;
    QString name;
    QString cs;
    QRect rect = QRect(20, 10, 120, 22);
    int isNum = 0;
    QString operSign;
    QString defaultValue;
    int number = 1;
};

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.dm.prompter = &prompter;
        core::TDM::setInstance(&db.dm);
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }

    db::Connection& conn() { return db.conn(); }

    void node(int id, const QString& name, int father, const QString& front = {}, const QString& last = {})
    {
        // The values are bound as parameters, so a name such as O'Neil needs no quoting.
        conn().exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId, frontSQL, lastSQL) VALUES (:i, :n, :f, :fs, :ls)"),
                    { { QStringLiteral("i"), id }, { QStringLiteral("n"), name }, { QStringLiteral("f"), father },
                      { QStringLiteral("fs"), front }, { QStringLiteral("ls"), last } });
    }
    void control(const Control& c)
    {
        // group is the ID of the ReportInfo row that owns the control. The rectangle is stored as
        // four columns; the default one gives 20, 10, 120 and 22.
        conn().exec(QStringLiteral("INSERT INTO ReportConfig (GroupID, KindID, Number, KJName, KJLeft, KJTop, KJWidth, KJHeight, "
                                   "CS, IsNum, OperSign, DefaultValue) VALUES (:g, :k, :no, :n, :l, :t, :w, :h, :cs, :num, :op, :d)"),
                    { { QStringLiteral("g"), c.group }, { QStringLiteral("k"), c.kind }, { QStringLiteral("no"), c.number },
                      { QStringLiteral("n"), c.name }, { QStringLiteral("l"), c.rect.x() }, { QStringLiteral("t"), c.rect.y() },
                      { QStringLiteral("w"), c.rect.width() }, { QStringLiteral("h"), c.rect.height() },
                      { QStringLiteral("cs"), c.cs }, { QStringLiteral("num"), c.isNum }, { QStringLiteral("op"), c.operSign },
                      { QStringLiteral("d"), c.defaultValue } });
    }
    // The user holds role; the role is granted the report with the operations H, I, J.
    void grantReport(int role, int reportId, const QString& popedom = QStringLiteral("111"), int browse = 1)
    {
        conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (:r, :m, 88, :b, :p)"),
                    { { QStringLiteral("r"), role }, { QStringLiteral("m"), reportId }, { QStringLiteral("b"), browse },
                      { QStringLiteral("p"), popedom } });
        // Granting a second report to the same role adds another RolePopedomSet row but must not
        // repeat the user's membership, so that row is inserted just once.
        if (conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE UserId = :u AND RoleID = :r"),
                          { { QStringLiteral("u"), db.dm.CurrentUserId }, { QStringLiteral("r"), role } }).toInt() == 0)
            conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, 1)"),
                        { { QStringLiteral("u"), db.dm.CurrentUserId }, { QStringLiteral("r"), role } });
    }
    // RptSale(BillNO, Customer, Create_Date, Qty) with a few rows.
    void salesTable()
    {
        // The column types come from the connection's dialect, so the same statement creates the
        // table on either back end.
        const db::Dialect& d = conn().dialect();
        conn().exec(QStringLiteral("CREATE TABLE RptSale (BillNO %1, Customer %1, Create_Date %2, Qty %3)")
                        .arg(d.textType(20), d.dateTimeType(), d.intType()));
        // Two rows sit on the first and last second of 1 March 2009, and the others fall on the
        // days before and after, so a whole-day condition must find exactly two. The quantities
        // add up to 18, which tests use to notice a changed row.
        const struct {
            const char* bill;
            QString customer;
            QDateTime at;
            int qty;
        } rows[] = {
            { "D090301-001", QStringLiteral("华强"), QDateTime(QDate(2009, 3, 1), QTime(0, 0)), 3 },
            { "D090301-002", QStringLiteral("新华"), QDateTime(QDate(2009, 3, 1), QTime(23, 59, 59)), 5 },
            { "D090302-001", QStringLiteral("O'Neil"), QDateTime(QDate(2009, 3, 2), QTime(10, 0)), 8 },
            { "D090228-001", QStringLiteral("华联"), QDateTime(QDate(2009, 2, 28), QTime(12, 0)), 2 },
        };
        for (const auto& r : rows)
            conn().exec(QStringLiteral("INSERT INTO RptSale VALUES (:b, :c, :t, :q)"),
                        { { QStringLiteral("b"), QLatin1String(r.bill) }, { QStringLiteral("c"), r.customer },
                          { QStringLiteral("t"), r.at }, { QStringLiteral("q"), r.qty } });
    }
    int count(const QString& sql) { return conn().scalar(sql).toInt(); }

    // Declared before db so that it is destroyed after it: db.dm keeps a pointer to this prompter.
    testsupport::ScriptedPrompter prompter;
    testsupport::ModuleDb db;
};

} // namespace reporttest
