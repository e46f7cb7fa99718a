#pragma once
// Small shared routines of the data module: comma lists, category trees,
// numbers with units, module names, refreshing copied master columns in a
// document's lines, the source keys of picked lines, copying a picked
// customer, a workshop's display name.

#include "core/DataModule.h"

#include <QString>

namespace db {
class Dataset;
}

namespace core {

// The statement a query, paged query or picker base is about to run: while
// dm.form.TopClause is set (a window's first, columns-only run) the same
// statement limited to no rows, and TopClause is emptied so that the next
// run returns rows. Derived builders set TopClause and leave it out of
// their SQL text; its value only says "no rows".
QString TakeTopClause(TDM& dm, const QString& sql);

// Leading and trailing commas removed, runs of commas collapsed: ",,a,,b,,," -> "a,b".
QString TidyCommaList(const QString& text);

// The ids of every descendant of parentId in table (column idColumn, parent
// column ParentID), depth first, comma-separated; a cycle in the tree is
// walked once. Empty when there is none.
QString GetSubTypeIDs(TDM& dm, const QString& idColumn, const QString& parentId, const QString& table);
// id followed by its descendants: for "IN (...)" conditions.
QString GetTypeAndSubTypeIDs(TDM& dm, const QString& idColumn, const QString& id, const QString& table);

// "12.5kg" -> 12.5 and "kg"; "30" -> 30 and "". False, with number 0 and
// rest the whole text, when the text does not begin with a number (or the
// number part holds more than one ".").
bool SplitNumberAndUnit(const QString& text, double& number, QString& rest);

// A menu caption as text reads: without the accelerator mark a menu draws as
// an underline ("报表设计(&E)" -> "报表设计", "&File" -> "File"; "&&" stays
// one "&"). Module names are stored with their marks.
QString WithoutAccelerator(const QString& caption);

// ModuleName of the [Module] row; empty when none.
QString GetModuleName(TDM& dm, const QString& moduleNO);

// The lines of document listNO in lineTable take the current GoodsNO_BM,
// GoodsName and Unit of their material (Goods by GoodsNO).
void RefreshGoodsFields(TDM& dm, const QString& listNO, const QString& lineTable);
// The same from Product (by P_ID = Product.ID): ProductNO, Spec, Materials, CaiJiao, Unit.
void RefreshProductFields(TDM& dm, const QString& listNO, const QString& lineTable);

// The source keys that the unsaved lines (ID 0 or empty) of ds already use:
// the field's value, or for a summary line the keys inside the parentheses of
// its WhereSQL; comma-separated. The cursor is not moved.
QString CollectPickedKeys(const db::Dataset& ds, const QString& fieldName);

// Copies a picked customer row into target: fieldName alone when given; else
// every picker field naming targets in its lookupResultField (";"-separated)
// goes to the first of them the target has, read-only or not.
void CopyPickedCustomer(const db::Dataset& picker, db::Dataset& target, const QString& fieldName = {});

// WSAllName of the workshop section, or its WShopName when empty.
QString GetWorkshopDisplayName(TDM& dm, const QString& workshopId);

} // namespace core
