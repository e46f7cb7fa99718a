#pragma once
// TfrmGoodsMove "物料调拨管理" (1008, GoodsMove_Master, "DB" with the suffix
// "-00"): materials moved from one material depot (调出仓库, FromDepotNO, one
// the user may work in) to another (调入仓库, ToDepotNO, any material depot).
// A transfer is an outgoing movement of the from-depot - each line charged
// at save to the from-depot's batches (a line picked by batch to that batch,
// the others oldest batch first, marked "Settle") - and an incoming one of
// the to-depot: each line is a batch of its own there (ID + 4000000).
//
// Lines are typed (a typed material proposes the from-depot's stock of it),
// picked as stock totals (bbGetHZ "选取库存...", Ctrl+H) or as single batches
// (bbGetMX "选取库存明细...", Ctrl+M, only with isGetGInID) of the from-depot;
// picking reads the bill's lines again first and is offered whenever lines
// may be added. The save refuses only a zero quantity (a negative line
// passes) and tests no depot; the audit refuses under the stock-taking lock
// of either depot and when both depots are the same; the un-audit under the
// lock of either depot.
//
// A line whose to-depot batch is already charged by any bill cannot be
// deleted, nor can a bill holding such a line; deleting a bill deletes its
// charges on the from-depot batches. The list shows the bills with either
// depot among the user's depots.

#include "materials/OutgoingBill.h"

namespace materials {

class TfrmGoodsMove : public TfrmOutgoingBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1008;
    explicit TfrmGoodsMove(core::TDM& dm, QObject* parent = nullptr);

    void open();

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    void bbAlldelClick() override;
    QStringList stockDepotFields() const override { return { QStringLiteral("FromDepotNO"), QStringLiteral("ToDepotNO") }; }
    QString ListTail() const override;

    void bbGetHZExecute() override;
    void bbGetMXExecute() override;

    // Every material depot (the to-depot combo), (code, name).
    QList<QPair<QString, QString>> ToDepots;

protected:
    bool CheckBill() override;
    QString StockRefusal() const override;

private:
    void buildHeader();
    // Lines may be added (an open bill the user may change).
    bool mayPick() const;
};

} // namespace materials
