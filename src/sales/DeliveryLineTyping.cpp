/*
 * Reacts to a field typed on a delivery line by replacing the text with what it stands for: a
 * product record, a pick-list entry or a supplier's full name. Results are written back with the
 * caller's quiet flag raised, so the line's own change handling can tell them from typing.
 */
#include "sales/DeliveryLineTyping.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/FindProviders.h"
#include "framework/GetProduct.h"
#include "sales/SalesCommon.h"

namespace sales {

bool TypeDeliveryLineField(core::TDM& d, const db::Dataset& master, db::Dataset& ds, const QString& field,
                           int mustUseSource, bool& quiet, const std::function<void()>& typedModel)
{
    if (field.compare(QLatin1String("ProductNO"), Qt::CaseInsensitive) == 0) {
        if (!d.sys.isGetPrice) {
            // The field counts as handled even when no typedModel was given.
            if (typedModel)
                typedModel();
            return true;
        }
        const QString typed = ds.asString(QStringLiteral("ProductNO"));
        const QString customer = d.sys.isNOCustomerOfProduct ? QString() : master.asString(QStringLiteral("Customer"));
        Quietly(quiet, [&] {
            framework::PickProduct(d, ds, typed, customer, 1, d.sys.isMustUseProduct ? mustUseSource : d.sys.iResourceType,
                                   d.sys.isMustUseProduct, false, false);
        });
        return true;
    }
    for (int i = 0; i < 5; ++i)
        if (field.compare(QLatin1String(ProductListColumns[i]), Qt::CaseInsensitive) == 0) {
            const QString typed = ds.asString(field);
            const QString entry = ListEntryByNumber(ds.field(field).pickList, typed);
            // Text that stands for no other entry is left as typed, without a second write.
            if (entry != typed)
                Quietly(quiet, [&] { ds.setValue(field, entry); });
            return true;
        }
    if (field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0) {
        TypeLineProvider(d, ds, field, quiet);
        return true;
    }
    return false;
}

void TypeLineProvider(core::TDM& d, db::Dataset& ds, const QString& field, bool& quiet)
{
    QString name = ds.asString(field).trimmed();
    // The empty test comes first, so clearing the cell starts no search. FindProvider puts the
    // full name into name, which is read only after the call has succeeded.
    const QVariant shown = name.isEmpty() || framework::FindProvider(d, 0, name) != 0 ? QVariant(name) : ds.valueBeforeChange();
    Quietly(quiet, [&] { ds.setValue(field, shown); });
}

} // namespace sales
