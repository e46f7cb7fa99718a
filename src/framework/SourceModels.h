#pragma once
// A line picked from a source line - an order line, a production line, a
// sample delivery's line - is that source line's product, so it keeps the
// source line's model (ProductNO), or the model of the source line's product
// where the product record names it otherwise: a delivery note never prints
// a model its order line and product do not have. Typed over in the cell,
// the model goes back with a word (KeepSourceModel); put there any other
// way, the save refuses it inside its transaction (SourceModelRefusal, from
// the window's takeOpenQuantities, after the source lines' save lock). The
// cell and the save take the same models.
//
// A line that names two source lines - one output from a production line
// names the order line behind it too - is held to the nearest: sources are
// listed nearest first, and the first that names a source line for the line
// decides its model. The production line's model is what was made, though
// its order line may read another model since.
//
// A line of a material bill picked from a purchase line or a requirement
// line is that line's material the same way: its source is weighed on the
// material (GoodsNO, shown by code and name) instead of the model. A
// receipt line that kept its purchase line but named another material would
// count that material as received on the purchase line.

#include "db/Dataset.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace core {
class TDM;
}

namespace framework {

struct SourceModel {
    QString column;                        // the source line's id in the lines (ProductID, MakeID, MakeWGID)
    QString table;                         // the source lines' table (Order_Item); it has ProductNO and P_ID
    QString key = QStringLiteral("ID");    // their id there
    QString noun;                          // the source bill as the messages name it ("订单")
    // Only the lines whose column onlyField passes takes name a line of
    // this table (one column may name lines of two tables). Empty: every line.
    QString onlyField;
    std::function<bool(const QVariant&)> takes;
    // What the line keeps of its source line: the model (ProductNO), or the
    // material (GoodsNO; typed as GoodsNO, GoodsNO_BM or GoodsName; the
    // messages call it "物料").
    enum class Kept { Model, Material };
    Kept kept = Kept::Model;
    // A line picked as a total keeps its source lines' ids in this column
    // (WhereSQL), read back by totalIds; each of them is its source. A line
    // whose total names none is tied by column. Empty: no such lines.
    QString totalColumn;
    std::function<QList<qint64>(const QString&)> totalIds;
    // Whether SourceModelRefusal weighs the lines tied through this source.
    // False where the window's save weighs them itself, under its own lock
    // and in its own words (the outgoing bills' batches, which a receipt
    // may also have given another material meanwhile): the cell still
    // keeps the source's material.
    bool refusedAtSave = true;
};

// When field is ProductNO and the current row of lines is tied to a source
// line of sources (the nearest that names one): a model the save takes stays
// - the one the row was read with while it keeps that source line, the
// source line's, or its product's; any other goes back to the one the row
// had as read (while it keeps its source line, else the source line's) with
// "选取的订单明细行不能修改[型号]！". Either way it returns true: the line
// keeps its source's product, and the caller's product look-up is not for it
// (the caller's field handlers are held off meanwhile). False for an untied
// row, or one whose source line is gone (the save refuses that).
// For a source kept by material, field is GoodsNO, GoodsNO_BM or GoodsName:
// text typed there other than the line's own puts the line's back, and a
// number other than the one the line had (as read, else its source line's)
// puts that back, with "选取的采购订单明细行不能修改[物料]！".
bool KeepSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines, const QString& field);

// A line made from another of the bill (Ctrl+R copies a line with its
// source line) is tied to that source line as it stands now: where the
// model copied is one the save would refuse (the source line reads another
// model since the line copied was stored), the copy takes the source line's
// model, as the cell would put it back, and nobody is told - the clerk
// typed nothing. The copy takes the source line's product (P_ID) with it,
// whatever product the line copied carried: a model and a product of two
// lines never meet in one. A copy that so takes another model or product
// takes the source line's texts of it too (类型, 规格, 材料, 彩胶, 单位), as
// a pick of the source line would give them; one that keeps its line's
// product keeps the texts copied. (A source line without a product gives
// none: a copy whose model went back then has none either.) For the current row of
// lines; an untied row, or one whose source line is gone, is left as it is.
void TakeSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines);

// The product of a line held to its source line's model, for a bill that
// links typed models (framework::LinkTypedModel) when the line's texts
// change: the line keeps its source line's product whatever its 类型, 规格
// or 材料 say - the product it was stored with while it shows the model it
// was stored with, else its source line's. 0: the line keeps the product
// it has (its model is one the save refuses, the source line reading
// another since). None for a line whose model is free (tied to no source
// line of sources, or to one gone or without a product): it is looked up
// by its texts.
std::optional<int> HeldSourceProduct(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines);

// Inside the save's transaction: the first line the cache brings in with a
// model (new, or changed) that is neither its nearest source line's nor that
// line's product's, named with both ("选取的订单明细行不能修改[型号]：“XYZ9”应为“A100”，
// 请改回后再保存！"); empty when every one keeps its source's. A line that
// came with its source line's product, which the source line no longer
// has (another workstation gave it another model since the pick), is named
// as such: "选取的订单明细行的[型号]已改为“B200”，本行仍为“A100”，请重新选取后再保存！".
// For a source kept by material: the first line the cache brings in (new,
// its material or its link changed) naming another material than its source
// line's, named by both codes ("选取的采购订单明细行不能修改[物料]：“M002”应为
// “M001”，请改回后再保存！").
QString SourceModelRefusal(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines);

// When the current row of lines is tied to a source line of a source kept by
// material: tells the clerk "选取的采购订单明细行不能修改[物料]！" and returns
// true (the material picker of the code column is not opened for it).
bool TellSourceMaterialKept(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines);

} // namespace framework
