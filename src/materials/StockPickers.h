#pragma once
// The two stock pickers through which an outgoing document (issue, transfer,
// outside-processing issue) takes its lines from its depot's stock. The
// caller sets DepotNO, shows the picker (no rows until 查询) and, on OK,
// appends a line for every ticked row (AdoGetData filtered "IsGet= 1") whose
// SQty is above 0:
//   TfrmGetDataStockPD "选取物料库存": one row per material with the depot's
//     stock (SQty), valued at the cost price (Price, Money); a line from it is
//     spread over batches at save.
//   TfrmGetDataGInID "选取物料库存明细": one row per batch with a remainder
//     above 0 as quantities are kept (Qty, charged AQty, remainder SQty,
//     GIN_ID), offering no more of a material than the depot holds; a line
//     from it carries GIN_ID and is charged wholly to that batch. Given the
//     bill's day (BillDate), it offers what a bill of that day can take: the
//     batches of its day or before, with what is left of them after the
//     charges that stay where they are (of bills of its day or before, and
//     of lines naming their batch; a later bill's spread charge moves on to
//     a batch of its own day, as the outgoing save moves it with the stock
//     test on or off): every such batch with what it can give, no more than
//     the least stock of its day and every later day, which caps the rows
//     taken together too (OfferedInAll). The offer is the same whatever the
//     setting, as the save's moves are.
// Filter texts are matched literally ('%' and '_' match themselves).

#include "framework/GetBase1.h"

#include <QDate>
#include <QHash>

namespace materials {

class TfrmGetDataStockPD : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetDataStockPD(core::TDM& dm, QObject* parent = nullptr);
    QString DepotNO;
    QStringList depotItems;       // "code|name" of the material depots the user may use
    void FormShow() override;
    void bbFindExecute() override;
};

class TfrmGetDataGInID : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetDataGInID(core::TDM& dm, QObject* parent = nullptr);
    QString DepotNO;
    QDate BillDate;   // the picking bill's day; empty: the stock of every movement
    // After 查询: per material, what the rows listed may give together (the
    // least stock from the bill's day on).
    QHash<int, double> OfferedInAll;
    void FormShow() override;
    void bbFindExecute() override;
};

// "SELECT DepotNO, Depot FROM Depot" of the material depots the user may
// see (withRights false: every material depot), as (code, name) pairs in
// code order.
QList<QPair<QString, QString>> MaterialDepots(core::TDM& dm, bool withRights = true);
// "SELECT TypeName from GoodsType Order by TypeNO".
QStringList MaterialTypeNames(core::TDM& dm);

} // namespace materials
