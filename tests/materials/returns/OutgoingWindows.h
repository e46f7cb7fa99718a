#pragma once
// The five outgoing windows of the material ledger, for tests that walk each
// of them the same way: its line and master tables, the header field of its
// issuing depot, and how a test opens it.

#include "materials/GoodsMove.h"
#include "materials/GoodsOut.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsReIN.h"
#include "materials/GoodsSale.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace returnstest {

struct Window {
    const char* name;
    QString lineTable, masterTable, depotField;
    bool outside;   // 托外出库: a line's sizes are those of what comes back
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(core::TDM&)> open;
};

template <class Form>
std::unique_ptr<materials::TfrmOutgoingBill> openIn(core::TDM& dm)
{
    auto f = std::make_unique<Form>(dm);
    f->open();
    return f;
}

inline const QList<Window>& windows()
{
    const QString out = QStringLiteral("GoodsOut_Item"), outMaster = QStringLiteral("GoodsOut_Master"), depot = QStringLiteral("DepotNO");
    static const QList<Window> all = {
        { "领料出库", out, outMaster, depot, false, openIn<materials::TfrmGoodsOut> },
        { "物料销售", out, outMaster, depot, false, openIn<materials::TfrmGoodsSale> },
        { "厂商退货", out, outMaster, depot, false, openIn<materials::TfrmGoodsReIN> },
        { "物料调拨", QStringLiteral("GoodsMove_Item"), QStringLiteral("GoodsMove_Master"), QStringLiteral("FromDepotNO"), false,
          openIn<materials::TfrmGoodsMove> },
        { "托外出库", QStringLiteral("GoodsOutTW_Item"), QStringLiteral("GoodsOutTW_Master"), depot, true, openIn<materials::TfrmGoodsOutTW> },
    };
    return all;
}

// A new bill of the window dated at, its header filled as a clerk fills it
// (depot A, to depot B, the workshop, the pay type, the supplier or customer).
inline std::unique_ptr<materials::TfrmOutgoingBill> newBillOf(const Window& w, core::TDM& dm, const QDateTime& at)
{
    auto f = w.open(dm);
    f->bbAddListClick();
    db::Dataset& m = f->AdoMaster;
    m.setValue(QStringLiteral("Create_Date"), at);
    const bool sale = dynamic_cast<materials::TfrmGoodsSale*>(f.get()) != nullptr;
    const QList<QPair<QString, QString>> header {
        { w.depotField, QStringLiteral("A") },           { QStringLiteral("ToDepotNO"), QStringLiteral("B") },
        { QStringLiteral("DeptName"), QStringLiteral("裁断车间") }, { QStringLiteral("PayType"), QStringLiteral("现金") },
        { QStringLiteral("ProviderName"), sale ? QStringLiteral("客户乙") : QStringLiteral("供应商甲") },
    };
    for (const auto& [field, value] : header)
        if (m.hasField(field))
            m.setValue(field, value);
    return f;
}

} // namespace returnstest
