#include "core/OperationLog.h"

#include "core/DataModule.h"
#include "db/Refusal.h"

#include <optional>

namespace core {

namespace {

// Every row carries the program's own time of the operation, kept or written
// at once alike: the column's default would be the database's clock (UTC on
// SQLite, rounded to the next second on PostgreSQL), not the one the bills
// are stamped with. Binding cuts it to its second as it does the bills'.
const QString kInsert = QStringLiteral("INSERT INTO OperationLog (UserName, ComputerName, MAC, IPAddr, ModuleName, Operation, MDate) "
                                       "VALUES (:UserName, :ComputerName, :MAC, :IPAddr, :ModuleName, :Operation, :MDate)");

db::Params rowOf(const TDM& dm, const QString& moduleName, const QString& operation)
{
    return { { QStringLiteral("UserName"), QStringLiteral("(") + dm.CurrentUserId + QStringLiteral(") ") + dm.CurrentUserName },
             { QStringLiteral("ComputerName"), dm.OpComputerName },
             { QStringLiteral("MAC"), dm.OpMAC },
             { QStringLiteral("IPAddr"), dm.OpIPAddr },
             { QStringLiteral("ModuleName"), moduleName },
             { QStringLiteral("Operation"), operation },
             { QStringLiteral("MDate"), dm.clock ? dm.clk().now() : QDateTime::currentDateTime() } };
}

// SQLite waits for another connection's write lock as long as its busy
// timeout; none while this lives.
class NoWait {
public:
    explicit NoWait(db::Connection& c) : m_c(c)
    {
        if (!c.dialect().isSQLite() || c.inTransaction())
            return;
        m_wait = c.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
        c.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        m_set = true;
    }
    ~NoWait()
    {
        if (m_set) {
            try {
                m_c.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_wait));
            } catch (...) {
            }
        }
    }
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    db::Connection& m_c;
    int m_wait = 0;
    bool m_set = false;
};

enum class Wait { ForLock, Never };

bool writeLog(TDM& dm, const QString& moduleName, const QString& operation, Wait wait)
{
    if (!dm.ADOConnection1)
        return false;
    const db::Params row = rowOf(dm, moduleName, operation);
    try {
        db::Connection& c = dm.conn();
        std::optional<NoWait> noWait;
        if (wait == Wait::Never)
            noWait.emplace(c);
        // Rows kept earlier go first, in a transaction of their own making
        // only: one the caller rolls back would take them along.
        const bool writesKept = !c.inTransaction() && !dm.keptLogRows.isEmpty();
        db::Transaction t(c);
        if (writesKept)
            for (const QVariantMap& kept : std::as_const(dm.keptLogRows))
                c.exec(kInsert, kept);
        c.exec(kInsert, row);
        t.commit();
        if (writesKept)
            dm.keptLogRows.clear();
        return true;
    } catch (const db::DbError& e) {
        if (wait == Wait::Never && db::refusalOfText(e.message()) == db::Refusal::Busy) {
            dm.keptLogRows << row;
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace

bool WriteOperationLog(TDM& dm, const QString& moduleName, const QString& operation)
{
    return writeLog(dm, moduleName, operation, Wait::ForLock);
}

bool WriteQueryLog(TDM& dm, const QString& moduleName, const QString& operation)
{
    return writeLog(dm, moduleName, operation, Wait::Never);
}

} // namespace core
