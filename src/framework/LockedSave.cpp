#include "framework/LockedSave.h"

#include <algorithm>

namespace framework {

void LockForSave(db::Connection& c, const QString& table, const QStringList& numbers)
{
    if (!c.inTransaction())
        throw db::DbError(QStringLiteral("保存锁只能在事务中使用。"));
    if (!c.dialect().isPostgres())
        return;   // the immediate write transaction is the lock
    const QString key = table.toLower();
    if (numbers.isEmpty()) {
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:t))"), { { QStringLiteral("t"), key } });
        return;
    }
    // Always in the same order, so that two saves holding several numbers
    // cannot each wait for the other.
    QStringList sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const QString& n : sorted)
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:t), hashtext(:n))"),
               { { QStringLiteral("t"), key }, { QStringLiteral("n"), n } });
}

QString SaveUnderLock(db::Connection& c, const QString& table, const QStringList& numbers,
                      const std::function<QString()>& test, const std::function<void()>& write)
{
    db::Transaction t(c);
    LockForSave(c, table, numbers);
    const QString refusal = test ? test() : QString();
    if (!refusal.isEmpty()) {
        t.rollback();
        return refusal;
    }
    write();
    t.commit();
    return {};
}

} // namespace framework
