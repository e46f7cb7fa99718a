#include "core/OperationLog.h"

#include "core/DataModule.h"

namespace core {

bool WriteOperationLog(TDM& dm, const QString& moduleName, const QString& operation)
{
    if (!dm.ADOConnection1)
        return false;
    try {
        db::Connection& c = dm.conn();
        db::Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO OperationLog (UserName, ComputerName, MAC, IPAddr, ModuleName, Operation) "
                              "VALUES (:UserName, :ComputerName, :MAC, :IPAddr, :ModuleName, :Operation)"),
               { { QStringLiteral("UserName"), QStringLiteral("(") + dm.CurrentUserId + QStringLiteral(") ") + dm.CurrentUserName },
                 { QStringLiteral("ComputerName"), dm.OpComputerName },
                 { QStringLiteral("MAC"), dm.OpMAC },
                 { QStringLiteral("IPAddr"), dm.OpIPAddr },
                 { QStringLiteral("ModuleName"), moduleName },
                 { QStringLiteral("Operation"), operation } });
        t.commit();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace core
