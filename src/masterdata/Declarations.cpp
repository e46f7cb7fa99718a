#include "masterdata/Declarations.h"

namespace masterdata {

db::FieldDef ColumnDef(const QString& name, const QString& label, int width, bool visible, db::FieldType type)
{
    db::FieldDef f;
    f.name = name;
    f.type = type;
    f.displayLabel = label;
    f.displayWidth = width;
    f.visible = visible;
    return f;
}

framework::HeaderEditor EditorAt(const QString& field, const QString& caption, int row, int column,
                                 framework::EditorKind kind, int span, int width)
{
    framework::HeaderEditor e;
    e.field = field;
    e.caption = caption;
    e.kind = kind;
    e.row = row;
    e.column = column;
    e.columnSpan = span;
    e.width = width;
    return e;
}

QVariant RowValue(const QVariantMap& row, const QString& name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

} // namespace masterdata
