/*
 * Sets up the TfrmGoodsReIN window as a sale; all behaviour is inherited.
 */
#include "materials/GoodsSale.h"

namespace materials {

TfrmGoodsSale::TfrmGoodsSale(core::TDM& dm, QObject* parent)
    : TfrmGoodsReIN(dm, OutgoingKind::Sale, QStringLiteral("物料销售管理"), ModuleNo, QStringLiteral("XS"), parent)
{
}

} // namespace materials
