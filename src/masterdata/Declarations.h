#pragma once
// Small helpers the master-data windows declare their columns and editors
// with, and read rows returned by Connection::rows (column names as the
// driver spells them).

#include "db/Dataset.h"
#include "framework/FormTypes.h"

#include <QVariantMap>
#include <initializer_list>
#include <utility>

namespace core {
class TDM;
}

namespace masterdata {

// A grid column: label, display width (characters), visibility, type.
db::FieldDef ColumnDef(const QString& name, const QString& label, int width, bool visible = true,
                       db::FieldType type = db::FieldType::String);
// An editor of the record page at (row, column), spanning span columns.
framework::HeaderEditor EditorAt(const QString& field, const QString& caption, int row, int column,
                                 framework::EditorKind kind = framework::EditorKind::Text, int span = 1, int width = 20);
// The value of a column of a row, whatever case the driver gave its name.
QVariant RowValue(const QVariantMap& row, const QString& name);
// Display labels of the fields the dataset has (others are skipped).
void LabelFields(db::Dataset& ds, std::initializer_list<std::pair<const char*, const char*>> labels);
// Hides the fields the dataset has.
void HideFields(db::Dataset& ds, std::initializer_list<const char*> names);
// The entries of a lookup list of T_System, in SystemNO order.
QStringList SystemList(core::TDM& dm, const QString& listName);
// The combined finder over a list: the WHERE clause it built, empty when cancelled or nothing was asked.
QString AskFindWhere(core::TDM& dm, db::Dataset& list);
// Gives every row of table without a search code the code of its name
// (cut to width), in one transaction.
void FillEmptyRecoll(core::TDM& dm, const QString& table, const QString& keyField, const QString& nameField, int width);

} // namespace masterdata
