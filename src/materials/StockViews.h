#pragma once
// The stock views, declared in the schema registry for both back ends and
// written again from [Size] whenever they are (re)created, so each carries one
// column per size.
//
//   V_GoodsStockMX, V_GoodsStockMXb   one row per movement line of any state:
//       GoodsNO, DepotNO, Sign (+1 in, -1 out), Qty, Price, State,
//       Create_Date, GIN_ID, ListNO, MoveKind, sizes. Stock = SUM(Sign * Qty).
//       In rows: GoodsIN_Item (outside machining with the quantity handed
//       back), transfers at ToDepotNO, audited stock-taking lines (PLQty; sizes
//       counted minus the book of GoodsCheck_Detail). Out rows: GoodsOut_Item,
//       transfers at FromDepotNO, GoodsOutTW_Item (its quantity alone: its
//       sizes are those of what comes back). GIN_ID is the batch of an in
//       row, the batch an out line names, else NULL. MoveKind: 1 in, 2 out,
//       3 transfer in, 4 transfer out, 5 stock-taking. Readers that count
//       audited documents add State = 1.
//       In V_GoodsStockMX an out line charged to batches it does not name
//       also gives two rows per charge, both of the line's kind, sign, price
//       and document: the charge out of its batch (GIN_ID the batch) and
//       the charge back into the line's own row (negative quantity). Every
//       sum over the rows is the line's, whatever the charges (stock never
//       depends on them), while the stock of each batch, and so its value
//       at the batch's price, is what the charges left. V_GoodsStockMXb
//       (the stock test at save) gives the lines alone.
//   V_GoodsStockMX_Slave, _SlaveR     per GIN_ID the material's texts and the
//       batch's valuation price CostPrice (receipt line: settled FactPrice,
//       else Price; transfer and stock-taking: the price booked); a movement
//       without a batch is looked up as GIN_ID = -GoodsNO and valued at
//       Goods.CostPrice (stockSlaveKey() writes the join key). _SlaveR adds
//       ProviderName, SaleOrder, ProductNO, Memo1.
//   V_GoodsInAll                      one row per batch: IsGet, GIN_ID, BillNO,
//       Create_Date, GoodsNO, Price, Summary, Qty, sizes, DepotNO, State.
//   V_GoodsOutSettle                  one row per outgoing document that has
//       a line without batch, picking condition or charge row: DepotNO (of its
//       batches), ListNO, Create_Date, ItemName (its line table).
//   V_GoodsIN, V_GoodsOut, V_GoodsMove, V_GoodsOutTW, V_GoodsCheck
//       one row per document line (a bill without lines gives one row) with
//       ListNO, BillNO, State, DepotNO, Create_Date, GoodsNO and the other
//       columns the finders show. V_GoodsMove.DepotNO is the sending depot,
//       ToDepotNO beside it.
//
// Every branch is a plain join of a master and its lines under UNION ALL, so
// material, depot and date conditions reach the line and master indexes.

#include "db/Schema.h"

namespace materials {

void registerStockViews(db::SchemaRegistry& reg);

// The join key of a movement row (alias a) into the slave views.
QString stockSlaveKey(const QString& alias = QStringLiteral("a"));

} // namespace materials
