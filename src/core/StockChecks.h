#pragma once
// Material stock checks of the data module. Material stock is never stored:
// it is summed from the signed movement rows of the stock views through
// scratch views that the stock procedures make for a depot, a date range and
// a material selection (materials/StockProcedures.h).
//
// The stock test of an outgoing document's save (isCheckGStockQty):
//   core::ResetGoodsUsed(dm);
//   for each line:
//     if (!core::ReserveGoodsQty(dm, lines)) {
//         lines.setValue("StockQty", core::GetGoodsStockQty(dm, depot, listNO, goodsNO));
//         lines.post();
//         if (!core::ReserveGoodsQty(dm, lines))  -> refuse, showing lines' StockQty (what is left)
//     }
// CheckGoodsStock runs exactly this over every line. Run it inside the save's
// transaction after the depot is locked (materials/OutgoingBill.h), so that
// two workstations cannot both pass the test on one quantity.

#include "core/DataModule.h"
#include "db/ProcedureRegistry.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace db {
class Dataset;
}

namespace core {

// Which materials a stock view covers, given as values: material numbers,
// a text the material code contains, a text the category name contains
// (taken literally). Empty: every material.
struct MaterialSelection {
    QList<int> goodsNos;
    QString codeContains;
    QString typeContains;
    static MaterialSelection of(int goodsNO) { return MaterialSelection { { goodsNO }, {}, {} }; }
};

// The scratch view of a stock procedure; dropped when the guard goes (also
// after an error).
using StockViewGuard = std::unique_ptr<db::TempView>;

// p_MakeGoodsInAll_ViewTemp: the depot's batches (V_GoodsInAll columns) dated
// from start to the end of the end date (null dates: no bound).
StockViewGuard MakeGoodsInView(TDM& dm, const QString& depotNO, const QDate& startDate, const QDate& endDate,
                               const QString& viewName, const MaterialSelection& materials);
// p_MakeGoodsStockMX_PD_ViewTemp: the depot's movement rows of stockView
// ("V_GoodsStockMX" or "V_GoodsStockMXb"): IsGet, GoodsNO, GIN_ID, ListNO, sign, Qty, sizes.
StockViewGuard MakeGoodsStockView(TDM& dm, const QString& depotNO, const QDate& startDate, const QDate& endDate,
                                  const QString& viewName, const MaterialSelection& materials,
                                  const QString& stockView = QStringLiteral("V_GoodsStockMXb"));

// Stock of one material in a depot, leaving out the document listNO (its
// own saved lines must not count twice). 0 without movements. With a day, the
// stock a bill of that day may take: the least of the running stock at the
// end of that day and of every later day (see LeastStockFromDay).
double GetGoodsStockQty(TDM& dm, const QString& depotNO, const QString& listNO, int goodsNO, const QDate& day = {});

// The stock a bill of day may take in a depot, per material of goodsNos and
// per field ("Qty" and each of sizeFields), leaving out the document listNO:
// the least running stock over the end of day and every later day, as the
// stock query sums the movements. A bill dated back must leave every later
// day's stock at or above 0, not only today's; without a day, the stock of
// every movement. A material without movements is absent (its stock is 0).
QHash<int, QHash<QString, double>> LeastStockFromDay(TDM& dm, const QString& depotNO, const QString& listNO,
                                                     const QList<int>& goodsNos, const QDate& day,
                                                     const QStringList& sizeFields = {});

// The stock of one material in a depot at the end of day (field: Qty or a
// size column), every movement up to then summed as the stock test sums
// them, the document listNO left out: what 物料库存查询 of that day shows
// with unaudited documents included.
double StockOnDay(TDM& dm, const QString& depotNO, const QString& listNO, int goodsNO, const QDate& day,
                  const QString& field = QStringLiteral("Qty"));

// A quantity worked from many others (a batch's remainder after its
// charges, a depot's stock summed from its movements), as the ledger keeps
// quantities: double precision, told apart only beyond 1e-9 (two stored
// quantities nearer than that are the same). A sum of many charges of 0.1
// carries an error in its last digits that a display rounds away and a
// comparison does not (55 shown, 54.9999999999999 left): it is rounded to 9
// decimals (at most 15 significant digits) before it is filled into a line
// or weighed.
double KeptQuantity(double v);

// How a refusal names what the stock has left for a bill: "只剩余6M". A
// stock already below 0 (a line saved without the stock test took more than
// there was) has nothing left, and the words say by how much it is short:
// "已无剩余（已短缺4M）".
QString StockLeftWords(double left, const QString& unit);

// Empties the reservations of the document being saved.
void ResetGoodsUsed(TDM& dm);
// Reserves the current line's Qty against its StockQty less what earlier
// lines of the material reserved: true (and the line posted) when it fits;
// else the line is left in edit with StockQty := StockQty - reserved.
bool ReserveGoodsQty(TDM& dm, db::Dataset& line);
// The whole save-time test over every row of lines (see the top of this
// file). True when every line fits; false with the refused line current,
// its StockQty holding what is left for it. readStockFirst: each line's
// StockQty is read from the database before its reservation, so that a
// save holding the depot lock tests against what other workstations have
// saved meanwhile, not against the stock shown when the line was entered.
bool CheckGoodsStock(TDM& dm, db::Dataset& lines, const QString& depotNO, const QString& listNO, bool readStockFirst = false);
// The same test, each line's stock read first, with the stock given by
// stockOf(row (1-based), material): a save that read the stock of every
// material of its lines once under its lock weighs them all against it.
bool CheckGoodsStock(TDM& dm, db::Dataset& lines, const std::function<double(int, int)>& stockOf);

// The stock-taking lock: true, with text := GoodsName(GoodsNO_BM), when a
// line of the document listNO (in dm.form.ItemTable) holds a material that an
// audited stock-taking of the same depot dated on or after date has counted.
// An empty depot matches nothing.
bool FindGoodsInOpenCheck(TDM& dm, const QString& depotNO, const QString& listNO, QString& text, const QDate& date);
// True when the view (a document line view such as V_GoodsIN) holds an
// unaudited line dated up to the end of date of a material the stock-taking
// checkListNO counts; extraCondition (the caller's own SQL, e.g. "AND
// DepotNO = 'A'") narrows it.
bool HasOpenBillsOfCheckGoods(TDM& dm, const QString& view, const QString& checkListNO,
                              const QString& extraCondition, const QDate& date);

} // namespace core
