/*
 * Redirects one print by swapping shared print settings around the bill's own print handler.
 */
#include "framework/BillPrint.h"

#include "framework/Base2.h"

namespace framework {

void PrintWithLayout(TfrmBase2& bill, int module, const QString& name)
{
    core::PrintContext& p = bill.dm().print;
    // These must be copies, because the guard writes them back after both members have changed.
    const QString folder = p.PrintSetFolder;
    const QString key = bill.PrintKey;
    const ScopeExit restore([&] {
        p.PrintSetFolder = folder;
        bill.PrintKey = key;
    });
    if (module != 0)
        p.PrintSetFolder = folder + QString::number(module) + QLatin1Char('/');
    bill.PrintKey = name;
    bill.bbPrintClick();
}

} // namespace framework
