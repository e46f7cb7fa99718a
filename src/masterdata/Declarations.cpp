/*
 * Builds the column and editor descriptions the list windows declare, and holds small queries over
 * T_System and search codes. The builders only fill structs; LabelFields and HideFields change a
 * dataset's existing fields and skip absent ones. RowValue shields callers, FillEmptyRecoll among
 * them, from the driver's spelling of column names.
 */
#include "masterdata/Declarations.h"

#include "core/DataModule.h"
#include "core/GetPinYin.h"
#include "framework/FindList.h"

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

void LabelFields(db::Dataset& ds, std::initializer_list<std::pair<const char*, const char*>> labels)
{
    // Field names are read as Latin-1, but the labels are Chinese and have to be decoded as UTF-8.
    for (const auto& [field, label] : labels)
        if (ds.hasField(QLatin1String(field)))
            ds.field(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
}

void HideFields(db::Dataset& ds, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).visible = false;
}

QStringList SystemList(core::TDM& dm, const QString& listName)
{
    QStringList out;
    // The query has a single column, so first() gets it whatever case its name comes back in.
    for (const QVariantMap& r :
         dm.conn().rows(QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = :t ORDER BY SystemNO"),
                        { { QStringLiteral("t"), listName } }))
        out << r.first().toString();
    return out;
}

QVariant RowValue(const QVariantMap& row, const QString& name)
{
    // A linear scan, because the map's own lookup is case-sensitive; an absent column gives an
    // invalid QVariant.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QString AskFindWhere(core::TDM& dm, db::Dataset& list)
{
    framework::TfrmFindList finder(dm);
    finder.LoadFieldList(nullptr, &list);
    finder.FormActivate();
    // Cleared before the dialog runs, so a clause left from an earlier search is not returned as
    // this one's.
    dm.form.FindWhere.clear();
    if (!dm.prompt().runDialog(finder))
        return {};
    return dm.form.FindWhere;
}

void FillEmptyRecoll(core::TDM& dm, const QString& table, const QString& keyField, const QString& nameField, int width)
{
    db::Connection& c = dm.conn();
    // Wrapping the column lets one comparison with '' find both NULL and empty codes.
    const QString empty = c.dialect().isNull(QStringLiteral("Recoll"), QStringLiteral("''"));
    db::Transaction tx(c);
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ''").arg(keyField, nameField, table, empty)))
        c.exec(QStringLiteral("UPDATE %1 SET Recoll = :r WHERE %2 = :k").arg(table, keyField),
               { { QStringLiteral("r"), core::GetPinYinCode(RowValue(r, nameField).toString(), 4, 255).left(width) },
                 { QStringLiteral("k"), RowValue(r, keyField) } });
    tx.commit();
}

} // namespace masterdata
