#include "masterdata/LockedWrite.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "framework/LockedSave.h"

namespace masterdata {

void WriteLocked(db::Connection& c, const QString& table, const std::function<void()>& step)
{
    if (!db::SchemaInstaller::isSafeIdentifier(table))
        throw db::DbError(QStringLiteral("数据表名称无效：%1").arg(table));
    // The shared save lock of the whole table, the one the list windows of
    // the base take too; step runs its own test and refuses by throwing.
    framework::SaveUnderLock(c, table, {}, {}, step);
}

} // namespace masterdata
