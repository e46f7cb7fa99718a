#pragma once
// A stock-taking's loss as a line of the material ledger.
//
// What a count finds short of a material (its 盈亏数量 below 0, and for a
// count by sizes each size it found short while others were found over)
// leaves the batches of the count's day as an issue of that day would take
// them: oldest first, a short size off batches holding that size, spread
// charges of bills dated later moving on to batches of their own days where
// they must (BatchAllocation.h, LaterCharges.h, ChargeArrangement.h). The
// charges are rows of GoodsOutAll_Detail under the sheet's ListNO, one per
// line and batch, DetailNO2 the line's ID. No outgoing line owns them: the
// walk, the flow and settlement count them as room taken and never move
// them, so a bill dated back later goes around them and never moves the
// sheet's money. The loss is valued at what it took (each charge at its
// batch's price as it stands: a receipt's price settled later moves it),
// and the line's PLAmount holds its whole difference at the audit: the gain
// (a batch of its own at PLPrice, as before) less what the loss took. The
// audited sheet's 实盘金额 is its book and that difference (GoodsCheck.h).
// The stock views leave the loss in the batches it charged (StockViews.h).
//
// A line whose PLAmount is empty keeps the older form: its loss is a batch of
// its own below 0 at PLPrice (a sheet audited before, whose day no longer
// held its loss when the upgrade came, or whose short sizes came to more
// than its loss; or, with the stock test off, a loss no arrangement of the
// day's batches carries, later bills' spread charges moved on as far as the
// stock from that day on lets them). A new audit refuses a line whose short sizes its loss cannot
// carry: its book holds more in its sizes than in its quantity (a sized
// material sent out, or counted, by quantity alone), and a charge by sizes
// takes as much as its sizes while one by quantity would leave the sizes
// on the batches that 物料库存查询 no longer shows.

#include "core/DataModule.h"

#include <QDate>
#include <QList>
#include <QString>

namespace materials {

// Inside the audit's transaction, the depot locked, the sheet's lines and
// book rows (GoodsCheck_Detail) written while the sheet is not yet audited:
// places the loss of each line of the sheet and writes each line's PLAmount.
// byDay: with the stock test, charges of later bills move on, and a loss the
// day's batches cannot carry is refused: the refusal in words (the caller
// rolls back, nothing stays). Without it the loss takes what the batches of
// the day have left, the newest beyond what it holds, as an issue then does.
QString PlaceCountLosses(core::TDM& dm, const QString& listNO, const QDate& day, const QString& depotNO, bool byDay);

// What a stock-taking line's difference is worth as the ledger values it
// now, as an SQL expression over the line (alias a) and the table
// CountLossTakenTable joined as lt on lt.ListNO = a.ListNO AND
// lt.DetailNO2 = a.ID: a placed line's gain at its price less what its loss
// took at its batches' prices as they stand (a receipt's price settled
// later moves the sheet with 物料库存查询); a line in the older form at the
// price its audit kept, or (audited before that price was kept) counted
// money less book money.
QString CountDifferenceMoneySql();
// The loss charges of stock-taking lines, a row per line (ListNO,
// DetailNO2, Qty, Money at the batches' prices now), of the sheets that
// listCondition (over c.ListNO) names.
QString CountLossTakenTable(const QString& listCondition);
// What an audited line's counted stock is worth per unit in the ledger, as
// an SQL expression over the same line and lt: its book money and its
// difference valued now, over the counted quantity; a line counted 0 keeps
// its price.
QString CountedPriceSql();

// The upgrade's part, for a sheet audited before (its lines' PLAmount
// empty): the loss of each of those lines is placed where the batches of
// its day still hold it (charges of later bills moving on as far as they
// must), and the line's PLAmount set; a line whose day no longer holds its
// loss, or whose short sizes come to more than its loss, keeps the older
// form. Returns the lines with a loss: those placed with what their
// difference (and 实盘金额) was worth before and now, and those kept with
// why.
struct PlacedLoss {
    qint64 id = 0;
    int goodsNO = 0;
    QString code, name;
    double lost = 0;
    double before = 0;
    double now = 0;
    double countedBefore = 0;   // 实盘金额 as the sheet showed it before (counted at its price)
    double bookMoney = 0;       // 库存金额: now 实盘金额 is it and the difference
    bool placed = true;
    QString kept;               // why not (placed false)
};
QList<PlacedLoss> PlaceStoredCountLoss(core::TDM& dm, const QString& listNO, const QDate& day, const QString& depotNO);

} // namespace materials
