/*
 * Gathers the columns to compare and hands the bill's stored lines, selected by its ListNO, to the
 * lines dataset for checking.
 */
#include "framework/LinesAsRead.h"

#include "core/Sizes.h"
#include "framework/Base2.h"

namespace framework {

void RequireLinesAsRead(const TfrmBase2& bill, db::Dataset& lines, const QString& table, const QStringList& basis)
{
    // Without an open, non-empty master there is no ListNO to select by.
    if (bill.inserting() || !bill.AdoMaster.active() || bill.AdoMaster.isEmpty())
        return;
    QStringList compared = basis;
    for (const auto& s : core::SizeList(bill.dm()))
        compared << s.first;
    lines.requireRowsAsRead(table, QStringLiteral("ListNO"), bill.AdoMaster.asString(QStringLiteral("ListNO")), compared);
}

} // namespace framework
