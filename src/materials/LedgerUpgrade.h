#pragma once
// One-time data steps of the material ledger that an upgrade runs on a
// database an older version wrote (app::upgradeDatabaseData runs each once).

#include "db/Connection.h"

namespace materials {

// An outside issue's sizes are those of what comes back: the material sent
// out leaves the depot by its quantity alone (LineSizesLeaveDepot). Older
// versions charged those sizes to the batches too, so a batch kept less of
// a size than 物料库存查询 shows and a bill of that size was refused. The
// charges of outside issues keep their batches and quantities and lose
// their sizes, as a save charges them now.
void ChargeOutsideIssuesByQuantity(db::Connection& c);

// A database written before a line kept one charge per batch: repeated rows of a line and batch become one (their figures
// added), the database then keeps it so (a unique index), and a spread line
// whose charges no longer add up to it (a move lost a row) gives them up and
// waits for 数据结转 as a line with no charge does.
void MergeRepeatedCharges(db::Connection& c);

// Sheets audited before a stock-taking's loss was a line of the ledger kept
// it as a batch of its own below 0 that carried nothing, valued at the book
// price: what was left was then valued wrongly. Each audited loss (oldest
// sheet first) is placed on the batches of its day where the day still
// holds it, as the audit places one now (materials/CountLoss.h), its
// 盈亏金额 (and so its 实盘金额) then following what it took. A loss its day
// no longer holds, or whose short sizes come to more than it (which a new
// audit refuses), stays as stored. One row of DataUpgradeLog per sheet with
// a loss, naming the lines placed with their figures before and after and
// those left as stored with why.
void PlaceStoredCountLosses(db::Connection& c);

} // namespace materials
