#pragma once
// Site customisations served to every form: captions and column visibility
// (table FieldConfig, filled once per value from the older caption sections
// of Setting.INI), site texts (Setting.INI [gs]), user-defined fields (table
// FieldDefine) as run-time dataset fields, and small grid routines the
// document and report forms share.

#include "core/DataModule.h"

#include <QString>

namespace db {
class Dataset;
}

namespace core {

class GridModel;

// The caption of field in caption group `group` ("FieldDL", "Sale_Item",
// "Receivable"): FieldConfig's DisplayLable, else Setting.INI [group] field
// (stored into FieldConfig at once), else defaultText. byTable: the row must
// also carry TableName = group.
QString ReadFieldConfigLabel(TDM& dm, const QString& group, const QString& fieldName, bool byTable,
                             const QString& defaultText = {});
// The visibility: FieldConfig's Visible, else Setting.INI [group] field + "_V",
// else [group] field (a number, non-numbers 0; stored into FieldConfig); false
// when found nowhere.
bool ReadFieldConfigVisible(TDM& dm, const QString& group, const QString& fieldName, bool byTable);

// Display labels of the product columns from the "FieldDL" captions:
// ProductNO and Type (the dataset must have them when a caption exists),
// Spec, Materials, CaiJiao and ProviderName where present.
void ApplyProductCaptions(TDM& dm, db::Dataset& ds);
// labelText becomes the field's "FieldDL" caption + "：" when there is one.
void SetCaptionLabel(TDM& dm, QString& labelText, const QString& fieldName);
// The "FieldDL" caption of a field, else defaultText.
QString GetProductFieldCaption(TDM& dm, const QString& fieldName, const QString& defaultText);

// Setting.INI [gs] key when [gs] isUse is non-zero; else empty.
QString ReadSiteText(TDM& dm, const QString& key);

// Adds the used user-defined fields of `table` (and those of no table) to a
// closed dataset, placed after the field at fieldIndex, in [NO], ID order:
// name FieldName (or "Col" + ID), type by FieldType (0 float, 1 integer,
// 2 date, 8 Boolean, else text), label, width, read-only as asked. Returns
// "," + alias + "." + name per field for the caller's SELECT list. A
// FieldName that is not a plain identifier is left out.
QString AddUserFields(TDM& dm, db::Dataset& ds, int fieldIndex, bool readOnly, const QString& table,
                      const QString& alias);
// dm.UserFieldNames / UserFieldCount := the same fields' names (20 at most).
void LoadUserFieldNames(TDM& dm, const QString& table);

// Empties dm.form.LookupOnlyField1..8.
void ClearLookupOnlyFields(TDM& dm);
// Columns named in LookupOnlyField1..8 become read-only ("*" + name: writable
// again), where their field is visible.
void SetLookupOnlyColumns(TDM& dm, GridModel& grid);
// A sum footer under the column of every size field (Tag 8) of query.
void SetSumFooters(const db::Dataset& query, GridModel& grid);
// One float field (Tag 6) per row of list in target: named namePrefix + row
// number, or the row's FName without a prefix; labelled captionPrefix (or the
// row's AllName + "|") + the row's Name.
void AddDynamicFields(db::Dataset& target, const db::Dataset& list, int displayWidth, const QString& displayFormat,
                      const QString& captionPrefix, const QString& namePrefix);
// Grid editing off while the selected column shows fieldName, on otherwise.
void SetGridEditing(GridModel& grid, const QString& fieldName);
// Among columns 0..lastIndex (-1: all): visible true counts the visible
// non-size columns; false the hidden non-size columns plus all size columns.
int CountGridColumns(const GridModel& grid, int lastIndex, bool visible);
// With isShowOrderID and a ProductID field: that field read-only, visible,
// Tag 0, labelled "订单ID", width 8.
void ShowOrderIDColumn(TDM& dm, db::Dataset& ds);

} // namespace core
