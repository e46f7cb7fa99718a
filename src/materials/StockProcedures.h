#pragma once
// The stock procedures (C++ functions in the procedure registry, run on
// either back end).
//
// p_MakeGoodsInAll_ViewTemp and p_MakeGoodsStockMX_PD_ViewTemp make, for the
// caller's session, a scratch view named @sVieName (replacing one of that
// name): the batches of V_GoodsInAll (IsGet, GIN_ID, BillNO, Create_Date,
// GoodsNO, Price, Summary, Qty, sizes), or the movement rows of
// @VGoodsStockMXName ("V_GoodsStockMX" or "V_GoodsStockMXb": IsGet, GoodsNO,
// GIN_ID, ListNO, sign, Qty, sizes), of the depot @DepotNO, dated from
// @sStartDate to the end of @sEndDate ("yyyy-m-d"; empty: no bound). The
// materials are values, never SQL text: @strGoodsNO a list of material
// numbers ("17", "(17)", "17,23"), @GoodsCode a text the material code
// contains, @TypeName a text the category name contains (each taken
// literally; empty: no bound). Anything else is refused. The caller drops
// the view (core::MakeGoodsInView / MakeGoodsStockView return the guard).
//
// JXC (@DepotNO, @StartDate, @EndDate, optional @UserId) sums the audited
// movement rows per depot and material: F before the start; In (receipt
// side), Out (issues, returns, sales, outside issues), MoveIn, MoveOut and SC
// (stock-taking differences) within the period; E = F + In - Out + MoveIn -
// MoveOut + SC. Amounts at the valuation price of each row's batch (the
// slave view's CostPrice, as the stock query values stock), prices = amount /
// quantity (0 at quantity 0). An empty @DepotNO covers every depot, or, with @UserId, the
// depots that user may see. Rows whose figures are all 0 are left out.

#include "db/Dialect.h"
#include "db/ProcedureRegistry.h"

#include <QDate>
#include <QList>

namespace materials {

void registerStockProcedures(db::ProcedureRegistry& reg);

// "expr contains text": case-blind LIKE with the text taken literally.
QString containsLike(const db::Dialect& d, const QString& expr, const QString& text);

// A list of material numbers from "17", "(17)", " 17, 23 "; false (and an
// empty list) when the text holds anything else.
bool parseGoodsNumbers(const QString& text, QList<int>& numbers);

} // namespace materials
