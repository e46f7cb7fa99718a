#include "masterdata/LockedWrite.h"

#include "db/Connection.h"
#include "db/Schema.h"

namespace masterdata {

void WriteLocked(db::Connection& c, const QString& table, const std::function<void()>& step)
{
    if (!db::SchemaInstaller::isSafeIdentifier(table))
        throw db::DbError(QStringLiteral("数据表名称无效：%1").arg(table));
    db::Transaction tx(c);
    // PostgreSQL: a lock that lets others read but not write until the end.
    // SQLite: any writing statement takes the database's write lock for the
    // rest of the transaction, even one that touches no row.
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table));
    else
        c.exec(QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(table));
    step();
    tx.commit();
}

} // namespace masterdata
