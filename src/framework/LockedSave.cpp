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
    if (sorted.size() == 1) {
        c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:t), hashtext(:n))"),
               { { QStringLiteral("t"), key }, { QStringLiteral("n"), sorted.first() } });
        return;
    }
    // Many numbers (the source lines of a long note) in one statement, each
    // lock taken in the list's order: one round trip, not one per number.
    QStringList quoted;
    quoted.reserve(sorted.size());
    for (QString n : std::as_const(sorted))
        quoted << QLatin1Char('"') + n.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""))
                      + QLatin1Char('"');
    c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:t), hashtext(u.n))"
                          " FROM unnest(CAST(:n AS text[])) WITH ORDINALITY AS u(n, i) ORDER BY u.i"),
           { { QStringLiteral("t"), key }, { QStringLiteral("n"), QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}') } });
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
