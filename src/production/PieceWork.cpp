/*
 * Builds and runs the SQL that carries output lines into the table PieceWorkData of a separate
 * wage database, and checks beforehand that this database can be reached. An audit only receives
 * lists of statements to run before and after its own state change, whereas the export runs the
 * same kinds of statement itself in one transaction. Both follow one pattern: delete the old rows,
 * insert new ones, fill in employee names, then purge rows whose output line is gone. The link is
 * MakeID, which holds the ID of the output line; rows without it are left alone.
 */
#include "production/PieceWork.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "db/Connection.h"
#include "db/Schema.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace production {

namespace {

const QString kPieceWork = QStringLiteral("PieceWorkData");
const QString kEmployee = QStringLiteral("Employee");
// Both INSERT forms below share this list, so their SELECT columns have to keep exactly this order
// and number.
const QString kColumns = QStringLiteral("(MakeID, EmployeeID, ProductNO, ProcessID, ProcessNo, ProcessName, QTY, MPrice, WorkDate, "
                                        "Creater, CreateDate, Memo, SourceType)");

bool attached(db::Connection& c, const QString& name)
{
    QSqlQuery q = c.query(QStringLiteral("PRAGMA database_list"));
    while (q.next())
        if (q.value(1).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool sqliteWageTables(db::Connection& c, const QString& name)
{
    // The count is 2 only when both names are there, as tables or as views. The schema name goes
    // into the text unquoted, so the caller has to have checked it as an identifier first.
    return c.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type IN ('table','view')"
                                   " AND lower(name) IN ('pieceworkdata', 'employee')")
                        .arg(name))
               .toInt()
        == 2;
}

struct Names {
    QString pieceWork;
    QString employee;
};

Names wageNames(core::TDM& dm, const QString& hr)
{
    // The name is spliced into statements unquoted, so anything but a plain identifier throws
    // before a statement is built.
    if (!db::SchemaInstaller::isSafeIdentifier(hr))
        throw db::DbError(WageDatabaseRefusal());
    const db::Dialect& d = dm.conn().dialect();
    return { d.hrTable(hr, kPieceWork), d.hrTable(hr, kEmployee) };
}

// The inserts of output bills and of both workers of output cards, for the
// output lines (alias a, header b) the condition selects.
QStringList inserts(core::TDM& dm, const QString& table, const QString& condition)
{
    const db::Dialect& d = dm.conn().dialect();
    const QString from = QStringLiteral(" FROM Output_Item a INNER JOIN Output_Master b ON a.ListNO = b.ListNO WHERE ");
    // Fills the last five columns: WorkDate, Creater, CreateDate, Memo and SourceType. CreateDate
    // is the date of the bill, not the time of writing, and the export relies on that when it
    // deletes by date.
    const QString tail = QStringLiteral("b.Create_Date, b.Creator, b.Create_Date, a.Memo1, 1");
    QStringList out;
    out << QStringLiteral("INSERT INTO %1 %2 SELECT a.ID, a.EmployeeID, a.ProductNO, a.ProcessID, a.ProcessNo, a.ProcessName,"
                          " a.JJQty, a.MPrice, %3")
                   .arg(table, kColumns, tail)
            + from + QStringLiteral("COALESCE(b.MakeID, 0) = 0 AND ") + condition;
    const QString key = d.concat({ QStringLiteral("b.MakeNO"), QStringLiteral("'-'"), d.castText(QStringLiteral("a.ID")) });
    // The suffix turns the same text into the first worker's columns, EmployeeID and Qty, and then
    // the second's, EmployeeID1 and Qty1. With MakeNO "K7" and line ID 31 both rows get the
    // process key "K7-31". The condition is appended after arg(), so a percent sign in it is not
    // taken for a placeholder.
    for (const QString& worker : { QString(), QStringLiteral("1") }) {
        out << QStringLiteral("INSERT INTO %1 %2 SELECT a.ID, a.EmployeeID%3, b.ProductNO, %4, %4, a.ProcessName, a.Qty%3, a.MPrice, %5")
                       .arg(table, kColumns, worker, key, tail)
                + from
                + QStringLiteral("COALESCE(b.MakeID, 0) <> 0 AND COALESCE(a.EmployeeID%1, 0) <> 0 AND COALESCE(a.Qty%1, 0) <> 0 AND ")
                      .arg(worker)
                + condition;
    }
    return out;
}

// Rows of the output lines without their worker's number get number and name
// from Employee; the wage product's own rows keep theirs.
QString nameFill(const Names& n)
{
    // Only %1 is filled here; %2 stays open for the column picked below. The IN test on Employee
    // limits the update to workers that exist there, as the subquery would otherwise write NULL
    // over their names.
    const QString pick = QStringLiteral("(SELECT e.%2 FROM %1 e WHERE e.EmployeeID = PieceWorkData.EmployeeID)").arg(n.employee);
    return QStringLiteral("UPDATE %1 SET EmployeeNo = %2, EmployeeName = %3"
                          " WHERE EmployeeNo IS NULL AND MakeID IS NOT NULL AND EmployeeID IN (SELECT EmployeeID FROM %4)")
        .arg(n.pieceWork, pick.arg(QStringLiteral("EmployeeNo")), pick.arg(QStringLiteral("EmployeeName")), n.employee);
}

// Goes over the whole table and not just one bill. The NOT NULL test spares the rows that belong
// to the wage product.
QString purge(const Names& n)
{
    return QStringLiteral("DELETE FROM %1 WHERE MakeID IS NOT NULL AND MakeID NOT IN (SELECT ID FROM Output_Item)").arg(n.pieceWork);
}

} // namespace

QString WageDatabaseRefusal() { return QStringLiteral("\"工资数据库\"设置不正确,请先修正相关设置！"); }

bool PrepareWageDatabase(core::TDM& dm, const QString& name)
{
    if (!dm.ADOConnection1 || !db::SchemaInstaller::isSafeIdentifier(name))
        return false;
    db::Connection& c = dm.conn();
    try {
        const db::Dialect& d = c.dialect();
        if (d.isPostgres())
            return c.tableExists(d.hrTable(name, kPieceWork)) && c.tableExists(d.hrTable(name, kEmployee));
        if (!attached(c, name)) {
            if (c.inTransaction())
                return false;
            const QString file = c.params().hrDatabase.compare(name, Qt::CaseInsensitive) == 0 && !c.params().hrFile.isEmpty()
                ? c.params().hrFile
                : core::HRDatabaseFile(dm.AppPath, name);
            // SQLite's ATTACH would create a missing file, so its existence is checked first.
            if (!QFileInfo::exists(file))
                return false;
            c.exec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(db::quoted(file), name));
        }
        if (!sqliteWageTables(c, name))
            return false;
    } catch (const db::DbError&) {
        return false;
    }
    // SQLite cannot leave write-ahead logging inside a transaction, so the switch is tried only
    // outside one.
    if (!c.inTransaction()) {
        try {
            // A write-ahead log commits each file on its own; the rollback
            // journal commits both files of one transaction together.
            c.exec(QStringLiteral("PRAGMA main.journal_mode = DELETE"));
        } catch (const db::DbError&) {
            // Another connection holds the file: it stays as it was.
        }
    }
    return true;
}

PieceWorkSteps AuditPieceWork(core::TDM& dm, const QString& hr, const QString& listNO)
{
    const Names n = wageNames(dm, hr);
    PieceWorkSteps s;
    // The old rows go before the new ones are inserted, so auditing a bill again does not double
    // its wages. The inserts select by ListNO alone, because they run before the audited state is
    // written.
    s.before << RemovePieceWork(dm, hr, listNO);
    s.before << inserts(dm, n.pieceWork, QStringLiteral("a.ListNO = %1").arg(db::quoted(listNO)));
    s.after << nameFill(n) << purge(n);
    return s;
}

// Finds the rows through the lines the bill has now. Rows of lines already deleted from
// Output_Item are not reached here; the purge takes those.
QString RemovePieceWork(core::TDM& dm, const QString& hr, const QString& listNO)
{
    const Names n = wageNames(dm, hr);
    return QStringLiteral("DELETE FROM %1 WHERE MakeID IN (SELECT ID FROM Output_Item WHERE ListNO = %2)")
        .arg(n.pieceWork, db::quoted(listNO));
}

void ExportPieceWork(core::TDM& dm, const QString& hr, const QDate& from, const QDate& to)
{
    const Names n = wageNames(dm, hr);
    db::Connection& c = dm.conn();
    const db::Dialect& d = c.dialect();
    const QString start = d.dayStartLiteral(from);
    // The end is the start of the following day and is excluded. For 1 to 3 March the range runs
    // up to but not including 4 March, so a bill made at 15:00 on the 3rd is still covered.
    const QString end = d.dayStartLiteral(to.addDays(1));
    db::Transaction t(c);
    // Deletes the rows of the range whatever the state of their bill, while the inserts below take
    // only bills with State 1. Rows of a bill that is no longer audited therefore disappear here.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE MakeID IS NOT NULL AND CreateDate >= %2 AND CreateDate < %3")
               .arg(n.pieceWork, start, end));
    for (const QString& s : inserts(dm, n.pieceWork,
                                    QStringLiteral("b.State = 1 AND b.Create_Date >= %1 AND b.Create_Date < %2").arg(start, end)))
        c.exec(s);
    c.exec(nameFill(n));
    c.exec(purge(n));
    t.commit();
}

} // namespace production
