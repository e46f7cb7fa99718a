/*
 * Copies the heir offer into parallel lists, so one itemIndex picks both the name and the TypeID;
 * an index out of range yields 0.
 */
#include "masterdata/ChooseType.h"

namespace masterdata {

void TfrmChooseType::FormShow(db::Connection& c)
{
    const HeirOffer offer = OfferHeirs(c, CategoryTable, deletedTypeId);
    Edit1 = offer.deletedName;
    items = offer.typeNames;
    itemTypeIds = offer.typeIds;
    itemIndex = offer.preselected;
}

int TfrmChooseType::heirTypeId() const
{
    return itemIndex >= 0 && itemIndex < itemTypeIds.size() ? itemTypeIds.at(itemIndex) : 0;
}

} // namespace masterdata
