#pragma once
// The size grid: one float field per row of table [Size] (named by its
// SizeNO, Tag 8) on every size-carrying dataset, shown and labelled per size
// type (a SizeDefine row), summed into the line quantity (a size named 左脚
// or 右脚 counts half a pair), with sum footers, hidden when unused, listed
// for printing, and filled from an assortment (配码).

#include "core/DataModule.h"

#include <QList>
#include <QPair>
#include <QString>

namespace db {
class Dataset;
}

namespace core {

class GridModel;

constexpr int SizeFieldTag = 8;

// The size list: (SizeNO, Size) of every [Size] row in [NO], [Size] order.
// Read once and kept in dm; reload re-reads it. Rows whose SizeNO is not a
// plain identifier cannot be columns and are left out.
const QList<QPair<QString, QString>>& SizeList(TDM& dm, bool reload = false);

// Appends one float field per size (name SizeNO, label Size, width
// dm.SizeColumnWidth, format "0.#" with isShow0 else "#.#", Tag 8) to a closed
// dataset; withTotal: a change of a size field runs UpdateRowTotal. A size
// field already declared is replaced.
void AddSizeFields(TDM& dm, db::Dataset& ds, bool withTotal);
// Frees the dataset's size fields (Tag 8), before they are added again.
void RemoveSizeFields(db::Dataset& ds);

// The row total in pairs of the dataset's current row (0 while
// dm.SizeTotalEnabled is off). Only the [Size] name 左脚/右脚 halves a size,
// never a size type's label; dm.CountFeetAsPairs counts them whole.
double SumSizeQty(TDM& dm, const db::Dataset& ds);
// What one of size sizeName (its [Size] name) counts for in that total.
double SizePairWeight(TDM& dm, const QString& sizeName);
// The unit a count of that size is told in: "只" for a single foot counted
// half a pair, else "双".
QString SizeCountUnit(TDM& dm, const QString& sizeName);
// The same for the current row of dm.print.dsPrintItem (0 when unset).
double SumSizeQty(TDM& dm);
// Writes SumSizeQty into the field dm.form.QtyField of ds's current row.
void UpdateRowTotal(TDM& dm, db::Dataset& ds);

// Shows and labels the size fields the size type uses and hides the others;
// show false hides every size field; an empty type number changes nothing.
// A pending edit is posted first; when that fails nothing changes.
void ApplySizeType(TDM& dm, bool show, db::Dataset& ds, const QString& typeNO);

// A sum footer under every size column whose field is visible.
void SetSizeFooters(TDM& dm, GridModel& grid);

// Display mode: shows the size columns that hold quantities (showAll: every
// size the type uses) and hides the other size columns. Print mode: leaves the
// columns and lists those sizes as "SizeNO/label/width×7/," in
// dm.print.PrintSizeList. Returns the list (empty in display mode).
QString ShowUsedSizeColumns(TDM& dm, bool showAll, GridModel& grid, bool forPrint);

// TypeNO of the default size type (IsSign first, then the lowest TypeNO);
// empty when SizeDefine is empty.
QString GetDefaultSizeType(TDM& dm);

// True when text is not empty and all digits 0-9; otherwise false, and text
// becomes its first offending character (unchanged when empty).
bool CheckDigitsOnly(QString& text);

// Setting.INI [USER SETTING] DefaultSize: write stores value and returns
// empty; read returns it, "38" when absent.
QString DefaultSizeSetting(TDM& dm, const QString& value, bool write);

// The SizeNO whose label in the size type (the first SizeDefine row when
// typeNO is empty) equals label exactly; empty when none or label is blank.
QString FindSizeNOByLabel(TDM& dm, const QString& typeNO, const QString& label);
// The first SizeNO in [Size].NO order that the size type uses; empty when none.
QString FirstSizeNOOfType(TDM& dm, const QString& typeNO);

// Writes an assortment into the size fields of ds's current row: digit i ×
// multiplier into the i-th size from startSizeNO (from the first size when
// empty), added to the field with add; without add every other size becomes
// 0. The row total is computed once at the end (when the fields carry the
// total). Returns false, changing nothing, when digits holds a non-digit.
bool ApplyAssortment(TDM& dm, db::Dataset& ds, bool add, const QString& digits, const QString& startSizeNO,
                     double multiplier);
// The same on the current row of dm.print.dsPrintItem (false when unset).
bool ApplyAssortment(TDM& dm, bool add, const QString& digits, const QString& startSizeNO, double multiplier);

} // namespace core
