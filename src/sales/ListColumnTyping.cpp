/*
 * Matches the field, ignoring case, against ProductListColumns and resolves its text through the
 * list at the same index, so both orders must agree.
 */
#include "sales/ListColumnTyping.h"

#include "db/Dataset.h"
#include "sales/SalesCommon.h"

namespace sales {

std::optional<QString> ListColumnEntry(const db::Dataset& ds, const QString& field, const QStringList (&lists)[5])
{
    for (int i = 0; i < 5; ++i)
        if (field.compare(QLatin1String(ProductListColumns[i]), Qt::CaseInsensitive) == 0)
            return ListEntryByNumber(lists[i], ds.asString(field));
    return std::nullopt;
}

} // namespace sales
