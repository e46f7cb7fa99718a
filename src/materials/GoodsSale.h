#pragma once
// TfrmGoodsSale "物料销售管理" (1010, GoodsOut_Master kind 7, "XS"): materials of
// one depot sold to a customer at a price entered per line. It is the
// return-to-supplier window (GoodsReIN.h) with the customer (typed: active
// customers by name or search code; the button: the customer finder) in
// ProviderNO / ProviderName, lines typed only (no receipt picker, no column
// lock), no order and product columns, and "…请核对后再销售！" when the stock
// is short.

#include "materials/GoodsReIN.h"

namespace materials {

class TfrmGoodsSale : public TfrmGoodsReIN {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1010;
    explicit TfrmGoodsSale(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace materials
