/*
 * Settles what a window's datasets and grids show: field captions, column visibility, user-defined
 * fields, dynamic numeric columns, footers and editability. Captions and visibility are looked up
 * in the FieldConfig table first and in Setting.INI second. A value found only in the INI is
 * written back to FieldConfig, so the next lookup of that field and group finds it in the
 * database. User-defined fields come from FieldDefine and are woven into a dataset while the
 * matching SELECT text is returned to the caller. The remaining functions adjust a Dataset or
 * GridModel handed in, partly from state kept on the TDM such as form.LookupOnlyField.
 */
#include "core/Captions.h"

#include "core/GridModel.h"
#include "core/ServiceUtil.h"
#include "core/Settings.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "db/Schema.h"

namespace core {

namespace {

// Serves as the section name in Setting.INI, but is not written to FieldConfig: there the rows of
// this group are the ones whose TableName is NULL or empty.
const QString kProductGroup = QStringLiteral("FieldDL");

// A row can be found and still hold a NULL value; callers then go on to the INI, and ownGroup
// decides whether storing the result updates that row or inserts a new one.
struct ConfigRow {
    bool found = false;
    bool ownGroup = false;   // the row belongs to the group asked for
    QVariant value;
};

// The rows of a group: the product captions have no table name, every other
// group carries its name.
QString groupCondition(const QString& group, const QString& placeholder = QStringLiteral(":g"))
{
    // The product condition contains no placeholder, so callers bind the group parameter only for
    // the other groups.
    return group == kProductGroup ? QStringLiteral("COALESCE(TableName, '') = ''") : QStringLiteral("TableName = ") + placeholder;
}

// The first FieldConfig row of the field (and group, by table): the value of
// column. Looked up by the field alone, a row of the group itself comes first.
ConfigRow readConfig(TDM& dm, const QString& group, const QString& fieldName, bool byTable, const QString& column)
{
    db::Connection& c = dm.conn();
    // The column name is spliced into the SQL text, so it must be a fixed name from the code; the
    // field and group values are bound.
    QString sql = QStringLiteral("SELECT %1, CASE WHEN %2 THEN 1 ELSE 0 END AS OwnGroup FROM FieldConfig WHERE FieldName = :f")
                      .arg(column, groupCondition(group, QStringLiteral(":g1")));
    db::Params p { { QStringLiteral("f"), fieldName } };
    if (group != kProductGroup)
        p.insert(QStringLiteral("g1"), group);
    if (byTable) {
        // The group condition appears a second time under its own placeholder name, bound to the
        // same value as the first.
        sql += QStringLiteral(" AND ") + groupCondition(group, QStringLiteral(":g2"));
        if (group != kProductGroup)
            p.insert(QStringLiteral("g2"), group);
    }
    // A row holding the value before one that lacks it.
    sql += QStringLiteral(" ORDER BY OwnGroup DESC, CASE WHEN %1 IS NULL THEN 1 ELSE 0 END").arg(column);
    // Only the first row in that order counts. Without byTable, a row of the group itself with
    // NULL still beats another group's filled row, so the INI is consulted; another group's value
    // is used only when the group has no row.
    const auto rows = c.rows(sql + c.dialect().limit(1), p);
    if (rows.empty())
        return {};
    return { true, detail::column(rows.front(), QStringLiteral("OwnGroup")).toInt() == 1, detail::column(rows.front(), column) };
}

// Stores a value found in Setting.INI into FieldConfig, in the group it was
// read from only: into that group's row that lacks it, or a new row of the
// group (a row of another group with the same field name is not touched).
void storeConfig(TDM& dm, const QString& group, const QString& fieldName, const QString& column, const QVariant& value,
                 bool ownRowExists)
{
    db::Connection& c = dm.conn();
    db::Params p { { QStringLiteral("f"), fieldName }, { QStringLiteral("v"), value } };
    const bool product = group == kProductGroup;
    if (!product)
        p.insert(QStringLiteral("g"), group);
    if (ownRowExists) {
        // The IS NULL test keeps a value already present from being overwritten by the one from
        // the INI.
        c.exec(QStringLiteral("UPDATE FieldConfig SET %1 = :v WHERE FieldName = :f AND %1 IS NULL AND %2")
                   .arg(column, groupCondition(group)),
               p);
    } else if (product) {
        c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, %1) VALUES (:f, :v)").arg(column), p);
    } else {
        c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName, %1) VALUES (:f, :g, :v)").arg(column), p);
    }
}

struct UserField {
    QString name;
    int type = 0;
    QString label;
    int width = 0;
};

std::vector<UserField> usedUserFields(TDM& dm, const QString& table)
{
    // The parenthesis opened before the TableName test is closed in either branch below. Rows
    // without a table name apply to every table.
    QString sql = QStringLiteral("SELECT ID, FieldType, FieldName, DisplayLabel, DisplayWidth FROM FieldDefine\n"
                                 "WHERE (isUsed = 1) AND (\n(COALESCE(TableName, '') = '')");
    db::Params p;
    if (!table.isEmpty()) {
        sql += QStringLiteral(" OR (TableName = :t))");
        p.insert(QStringLiteral("t"), table);
    } else {
        sql += QStringLiteral(")");
    }
    sql += QStringLiteral("\nORDER BY NO, ID");
    std::vector<UserField> out;
    for (const QVariantMap& r : dm.conn().rows(sql, p)) {
        UserField f;
        f.name = detail::column(r, QStringLiteral("FieldName")).toString().trimmed();
        // A definition without a name is called after its ID: ID 12 gives Col12.
        if (f.name.isEmpty())
            f.name = QStringLiteral("Col") + detail::column(r, QStringLiteral("ID")).toString();
        // The name is written into the caller's SELECT list: a name that
        // cannot be a column is not offered.
        if (!db::SchemaInstaller::isSafeIdentifier(f.name))
            continue;
        f.type = detail::column(r, QStringLiteral("FieldType")).toInt();
        f.label = detail::column(r, QStringLiteral("DisplayLabel")).toString();
        f.width = detail::column(r, QStringLiteral("DisplayWidth")).toInt();
        out.push_back(f);
    }
    return out;
}

db::FieldType userFieldType(int fieldType)
{
    // A NULL FieldType reads as 0 and so becomes a Float; numbers not listed become String.
    switch (fieldType) {
    case 0: return db::FieldType::Float;
    case 1: return db::FieldType::Integer;
    case 2: return db::FieldType::DateTime;
    case 8: return db::FieldType::Bool;
    default: return db::FieldType::String;
    }
}

} // namespace

QString ReadFieldConfigLabel(TDM& dm, const QString& group, const QString& fieldName, bool byTable,
                             const QString& defaultText)
{
    const ConfigRow row = readConfig(dm, group, fieldName, byTable, QStringLiteral("DisplayLable"));
    // A stored empty label is not NULL: it is returned as it is, and neither the INI nor
    // defaultText is used.
    if (row.found && !row.value.isNull())
        return row.value.toString();
    const QString value = db::IniFile(SettingFile(dm.AppPath)).readString(group, fieldName);
    // The default text is not stored, so a caption added to the INI later is still picked up.
    if (value.isEmpty())
        return defaultText;
    storeConfig(dm, group, fieldName, QStringLiteral("DisplayLable"), value, row.ownGroup);
    return value;
}

bool ReadFieldConfigVisible(TDM& dm, const QString& group, const QString& fieldName, bool byTable)
{
    const ConfigRow row = readConfig(dm, group, fieldName, byTable, QStringLiteral("Visible"));
    if (row.found && !row.value.isNull())
        return row.value.toInt() != 0;
    const db::IniFile ini(SettingFile(dm.AppPath));
    // The key with the _V suffix goes first; the plain field name is read only when that one is
    // empty. With neither, the field counts as not visible and nothing is stored.
    QString value = ini.readString(group, fieldName + QStringLiteral("_V"));
    if (value.isEmpty())
        value = ini.readString(group, fieldName);
    if (value.isEmpty())
        return false;
    // Text that is not a whole number converts to 0 and gives false.
    const bool visible = value.trimmed().toInt() != 0;
    storeConfig(dm, group, fieldName, QStringLiteral("Visible"), visible ? 1 : 0, row.ownGroup);
    return visible;
}

void ApplyProductCaptions(TDM& dm, db::Dataset& ds)
{
    // These two fields are expected in the dataset, as they are not tested with hasField; the four
    // below are optional.
    for (const QString& name : { QStringLiteral("ProductNO"), QStringLiteral("Type") }) {
        const QString caption = ReadFieldConfigLabel(dm, kProductGroup, name, false);
        if (!caption.isEmpty())
            ds.field(name).displayLabel = caption;
    }
    for (const QString& name : { QStringLiteral("Spec"), QStringLiteral("Materials"), QStringLiteral("CaiJiao"),
                                 QStringLiteral("ProviderName") }) {
        if (!ds.hasField(name))
            continue;
        const QString caption = ReadFieldConfigLabel(dm, kProductGroup, name, false);
        if (!caption.isEmpty())
            ds.field(name).displayLabel = caption;
    }
}

void SetCaptionLabel(TDM& dm, QString& labelText, const QString& fieldName)
{
    const QString caption = ReadFieldConfigLabel(dm, kProductGroup, fieldName, false);
    if (!caption.isEmpty())
        labelText = caption + QStringLiteral("：");
}

QString GetProductFieldCaption(TDM& dm, const QString& fieldName, const QString& defaultText)
{
    // The default is applied here rather than passed down, so that a stored but empty label also
    // gives defaultText.
    const QString caption = ReadFieldConfigLabel(dm, kProductGroup, fieldName, false);
    return caption.isEmpty() ? defaultText : caption;
}

QString ReadSiteText(TDM& dm, const QString& key)
{
    const db::IniFile ini(SettingFile(dm.AppPath));
    // The section has its own switch: unless isUse is present and not 0, every key reads as empty.
    if (!ini.exists() || ini.readInteger(QStringLiteral("gs"), QStringLiteral("isUse"), 0) == 0)
        return {};
    return ini.readString(QStringLiteral("gs"), key);
}

QString AddUserFields(TDM& dm, db::Dataset& ds, int fieldIndex, bool readOnly, const QString& table, const QString& alias)
{
    const std::vector<UserField> fields = usedUserFields(dm, table);
    if (fields.empty())
        return {};
    // The user fields go right after fieldIndex: the fields behind it step
    // aside and come back after them.
    std::vector<db::FieldDef> behind;
    // Copies are taken before anything is removed, since removing shifts the indexes. A fieldIndex
    // of -1 moves all fields aside, putting the user fields first.
    for (int i = qMax(fieldIndex + 1, 0); i < ds.fieldCount(); ++i)
        behind.push_back(ds.fieldAt(i));
    for (const db::FieldDef& f : behind)
        ds.removeField(f.name);
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QString list;
    for (const UserField& u : fields) {
        // A field of the same name at or before fieldIndex gives way to the user's definition and
        // moves to the new position.
        if (ds.hasField(u.name))
            ds.removeField(u.name);
        db::FieldDef f;
        f.name = u.name;
        f.type = userFieldType(u.type);
        f.displayLabel = u.label;
        f.displayWidth = u.width;
        f.readOnly = readOnly;
        ds.addField(f);
        // Each name gets a leading comma, so the result can be appended straight to a SELECT list:
        // alias p with Col12 and Col15 gives ",p.Col12,p.Col15".
        list += QLatin1Char(',') + prefix + u.name;
    }
    // A field whose name a user field has taken is not put back; the user's definition stands.
    for (const db::FieldDef& f : behind) {
        if (!ds.hasField(f.name))
            ds.addField(f);
    }
    return list;
}

void LoadUserFieldNames(TDM& dm, const QString& table)
{
    dm.UserFieldNames.clear();
    for (const UserField& u : usedUserFields(dm, table)) {
        // The picker-taking handlers read 20 names at most.
        if (dm.UserFieldNames.size() == 20)
            break;
        dm.UserFieldNames << u.name;
    }
    // Set from the capped list, so the count and the names agree.
    dm.UserFieldCount = int(dm.UserFieldNames.size());
}

void ClearLookupOnlyFields(TDM& dm)
{
    // Empties the entries but keeps their slots; SetLookupOnlyColumns skips empty ones.
    for (QString& f : dm.form.LookupOnlyField)
        f.clear();
}

void SetLookupOnlyColumns(TDM& dm, GridModel& grid)
{
    if (!grid.dataset)
        return;
    for (const QString& entry : dm.form.LookupOnlyField) {
        if (entry.isEmpty())
            continue;
        // A leading asterisk marks a column that stays editable: "*Spec" makes Spec writable,
        // "Spec" makes it read-only.
        const bool writable = entry.startsWith(QLatin1Char('*'));
        const QString name = writable ? entry.mid(1) : entry;
        if (!grid.dataset->field(name).visible)
            continue;
        if (GridColumn* c = grid.column(name))
            c->readOnly = !writable;
    }
}

void SetSumFooters(const db::Dataset& query, GridModel& grid)
{
    for (int i = query.fieldCount() - 1; i >= 0; --i) {
        const db::FieldDef& f = query.fieldAt(i);
        // Size columns are recognised by their field's tag, not by name.
        if (f.tag != SizeFieldTag)
            continue;
        if (GridColumn* c = grid.column(f.name))
            c->sumFooter = true;
    }
}

void AddDynamicFields(db::Dataset& target, const db::Dataset& list, int displayWidth, const QString& displayFormat,
                      const QString& captionPrefix, const QString& namePrefix)
{
    const int allName = list.fieldIndex(QStringLiteral("AllName"));
    for (int row = 0; row < list.recordCount(); ++row) {
        QString prefix = captionPrefix;
        // A captionPrefix given by the caller wins over the row's AllName. Otherwise AllName "A"
        // and Name "B" give the caption "A|B".
        if (prefix.isEmpty() && allName >= 0) {
            const QString all = list.valueAt(row, allName).toString().trimmed();
            if (!all.isEmpty())
                prefix = all + QLatin1Char('|');
        }
        db::FieldDef f;
        // With a namePrefix the fields are numbered from 1 by row, so "F" gives F1, F2 and so on,
        // and FName is not read.
        f.name = namePrefix.isEmpty() ? list.valueAt(row, QStringLiteral("FName")).toString().trimmed()
                                      : namePrefix + QString::number(row + 1);
        f.type = db::FieldType::Float;
        f.displayLabel = prefix + list.valueAt(row, QStringLiteral("Name")).toString();
        f.displayFormat = displayFormat;
        f.displayWidth = displayWidth;
        f.tag = 6;
        target.addField(f);
    }
}

void SetGridEditing(GridModel& grid, const QString& fieldName)
{
    // Editing is switched off only while the named field's column is selected; with no valid
    // selection it is switched on. Names are compared without regard to case.
    const bool onField = grid.selectedColumn >= 0 && grid.selectedColumn < grid.columns.size()
        && grid.columns.at(grid.selectedColumn).fieldName.toLower() == fieldName.toLower();
    grid.editing = !onField;
}

int CountGridColumns(const GridModel& grid, int lastIndex, bool visible)
{
    // A negative lastIndex means all columns, and one past the end is cut back to the last column.
    const int last = lastIndex < 0 ? int(grid.columns.size()) - 1 : qMin(lastIndex, int(grid.columns.size()) - 1);
    int sizes = 0;
    int others = 0;
    for (int i = 0; i <= last; ++i) {
        const GridColumn& c = grid.columns.at(i);
        // A column without a dataset field behind it cannot be a size, so it is counted by its
        // visible flag alone.
        const int idx = grid.dataset ? grid.dataset->fieldIndex(c.fieldName) : -1;
        if (idx >= 0 && grid.dataset->fieldAt(idx).tag == SizeFieldTag)
            ++sizes;
        else if (c.visible == visible)
            ++others;
    }
    // Size columns count as not visible whatever their own flag says. With 3 visible columns, 1
    // hidden and 5 sizes, true gives 3 and false gives 1 + 5 = 6.
    return visible ? others : others + sizes;
}

void ShowOrderIDColumn(TDM& dm, db::Dataset& ds)
{
    // With the setting off, or without a ProductID field, the dataset stays as it was; otherwise
    // ProductID itself is shown, read-only, under the order ID caption.
    if (!dm.sys.isShowOrderID || !ds.hasField(QStringLiteral("ProductID")))
        return;
    db::FieldDef& f = ds.field(QStringLiteral("ProductID"));
    f.readOnly = true;
    f.visible = true;
    f.tag = 0;
    f.displayLabel = QStringLiteral("订单ID");
    f.displayWidth = 8;
}

} // namespace core
