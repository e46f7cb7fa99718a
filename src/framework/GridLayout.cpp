/*
 * Builds a column list from a dataset's fields, lays the user's stored order, widths, visibility
 * and frozen count over it, and passes the result on to the dataset or a grid model. fromDataset
 * has to come first, because load only rearranges columns that already exist; loadForDataset runs
 * the two in that order. Saving and loading meet through the suffixes in sections and the Field
 * keys, so both sides need the same ones. load and setColumnVisible keep frozenCols below the
 * visible non-size column count, while toggleFrozen takes the number it is given.
 */
#include "framework/GridLayout.h"

#include "core/GridModel.h"

#include "db/Dataset.h"
#include "db/IniFile.h"

#include <QDateTime>

namespace framework {

namespace {

// The same key is used in the order, size and visible sections, which is what ties a column's
// three entries together.
QString key(int i)
{
    return QStringLiteral("Field") + QString::number(i);
}

const QString FrozenKey = QStringLiteral("FrozenCols");

} // namespace

bool GridLayout::isSortable(const db::FieldDef& f)
{
    // A picture is never a sort key.
    if (f.type == db::FieldType::Blob)
        return false;
    // A lookup without key fields has nothing sortText could put in its place, so it cannot be
    // sorted.
    return f.kind == db::FieldKind::Data || (f.kind == db::FieldKind::Lookup && !f.keyFields.isEmpty());
}

bool GridLayout::isOwnColumn(const db::FieldDef& f)
{
    // A hidden field CustID labelled "custid" is own; labelled "Customer" it is merely hidden, and
    // the column menu still offers it.
    return !f.visible && (f.displayLabel.trimmed().isEmpty() || f.displayLabel.trimmed().compare(f.name, Qt::CaseInsensitive) == 0);
}

GridLayout GridLayout::fromDataset(const db::Dataset& ds)
{
    GridLayout layout;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const db::FieldDef& f = ds.fieldAt(i);
        GridLayoutColumn c;
        c.field = f.name;
        c.caption = f.label();
        c.width = 0;   // the grid opens it at openingWidth
        c.visible = f.visible;
        c.sizeColumn = f.tag == SizeFieldTag;
        c.sortable = isSortable(f);
        c.own = isOwnColumn(f);
        layout.columns.append(c);
    }
    return layout;
}

// The cap limits only what the values ask for. With a caption of 50, displayWidth 10 and charWidth
// 8 the width starts at 80; a widest value of 100 raises it to 112, one of 500 to 320, but a
// caption of 400 stays 400.
int GridLayout::openingWidth(const db::FieldDef& f, int captionWidth, const QStringList& values,
                              const std::function<int(const QString&)>& textWidth, int charWidth)
{
    constexpr int cellMargin = 12;   // the cell's own margins and grid line
    int width = captionWidth;
    if (f.displayWidth > 0) {
        width = qMax(width, f.displayWidth * charWidth);
    } else {
        width = qMax(width, 60);
        // Day 28 and month 12 have two digits each, so the sample is not short where a format
        // drops leading zeros. Text of size 30 is measured as 14 zeros, of size 6 as 6. Other
        // fields leave this empty and keep the floor of 60.
        QString typical;
        if (f.type == db::FieldType::DateTime)
            typical = db::formatDateTime(f.displayFormat, QDateTime(QDate(2026, 12, 28), QTime(0, 0)));
        else if (f.type == db::FieldType::String && f.size > 0)
            typical = QString(qMin(f.size, 14), QLatin1Char('0'));
        if (!typical.isEmpty())
            width = qMax(width, textWidth(typical) + cellMargin);
    }
    int widest = 0;
    for (const QString& v : values)
        widest = qMax(widest, textWidth(v));
    // With no rows, or only empty texts, the margin alone must not count as a width.
    if (widest > 0)
        width = qMax(width, qMin(widest + cellMargin, MaxOpeningWidth));
    return width;
}

int GridLayout::indexOf(const QString& field) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int GridLayout::countColumns(int lastIndex, bool visible) const
{
    // An index past the end is cut to the last column. For the columns visible, size, hidden,
    // visible the result is 2 for true and 2 for false; the two always add up to the columns
    // examined, which frozenCountAt relies on.
    const int last = lastIndex < 0 ? int(columns.size()) - 1 : qMin(lastIndex, int(columns.size()) - 1);
    int sizes = 0;
    int others = 0;
    for (int i = 0; i <= last; ++i) {
        const GridLayoutColumn& c = columns.at(i);
        if (c.sizeColumn)
            ++sizes;
        else if (c.visible == visible)
            ++others;
    }
    return visible ? others : others + sizes;
}

int GridLayout::storedFrozen(const QString& iniPath, const QString& reportName) const
{
    const db::IniFile ini(iniPath);
    // An absent count reads as 0, which callers treat as nothing to freeze.
    return ini.readInteger(reportName + sections.grid, FrozenKey, 0);
}

void GridLayout::writeFrozen(const QString& iniPath, const QString& reportName) const
{
    db::IniFile ini(iniPath);
    ini.writeInteger(reportName + sections.grid, FrozenKey, frozenCols);
}

bool GridLayout::load(const QString& iniPath, const QString& reportName)
{
    // Cleared first, so that a stored count that no longer fits leaves the grid unfrozen instead
    // of keeping the previous count.
    frozenCols = 0;
    db::IniFile ini(iniPath);
    bool intact = true;
    for (int i = 0; i < columns.size() && intact; ++i) {
        const QString name = ini.readString(reportName + sections.order, key(i)).trimmed();
        // A gap is a size column's place, and the moves around it put that column there. Designed
        // A, S, B with Field0=B and Field2=A: B moves to 0 giving B, A, S; position 1 is skipped;
        // A moves to 2 giving B, S, A.
        if (name.isEmpty())
            continue;
        // Positions handled before a failed search keep the order, width and visibility they were
        // just given.
        const int from = indexOf(name);
        if (from < 0) {
            // The window lost a column since the layout was saved: the stored
            // order no longer describes it, so forget it and keep the rest as is.
            reset(iniPath, reportName);
            intact = false;
            break;
        }
        const int width = ini.readInteger(reportName + sections.size, key(i), 0);
        const bool visible = ini.readInteger(reportName + sections.visible, key(i), 0) != 0;
        columns.move(from, i);
        // A missing width would make the column vanish; keep the designed one.
        if (width > 0)
            columns[i].width = width;
        columns[i].visible = visible && !columns[i].own;
    }
    // Read after the loop, since the limit depends on the visibility just loaded: with 5 visible
    // columns a stored 4 is taken and a stored 5 ignored.
    const int frozen = storedFrozen(iniPath, reportName);
    if (frozen > 0 && frozen < visibleDataColumns())
        frozenCols = frozen;
    return intact;
}

void GridLayout::save(const QString& iniPath, const QString& reportName) const
{
    db::IniFile ini(iniPath);
    ini.beginUpdate();
    ini.writeInteger(reportName + sections.grid, FrozenKey, frozenCols);
    // Keys of an earlier, longer layout would otherwise outlive this one and
    // drag columns into the positions the size columns leave free.
    ini.eraseSection(reportName + sections.order);
    ini.eraseSection(reportName + sections.size);
    ini.eraseSection(reportName + sections.visible);
    for (int i = 0; i < columns.size(); ++i) {
        const GridLayoutColumn& c = columns.at(i);
        if (c.sizeColumn)
            continue;
        // The index counts the skipped size columns too, because load uses it as the target
        // position. Numbering without gaps would shift every column behind a size column.
        ini.writeString(reportName + sections.order, key(i), c.field);
        ini.writeInteger(reportName + sections.size, key(i), c.width);
        ini.writeInteger(reportName + sections.visible, key(i), c.visible ? 1 : 0);
    }
    ini.endUpdate();
}

// Only the file changes; the columns in memory keep their current order and widths.
void GridLayout::reset(const QString& iniPath, const QString& reportName) const
{
    db::IniFile ini(iniPath);
    ini.beginUpdate();
    ini.eraseSection(reportName + sections.order);
    ini.eraseSection(reportName + sections.size);
    ini.eraseSection(reportName + sections.visible);
    ini.endUpdate();
}

void GridLayout::setColumnVisible(const QString& iniPath, const QString& reportName, int index, bool visible)
{
    if (index < 0 || index >= columns.size())
        return;
    GridLayoutColumn& c = columns[index];
    if (c.own)
        return;
    // Tested before the flag changes, so the count still includes this column. With 5 visible and
    // 4 frozen, hiding one would leave 4 visible and all of them frozen. The 0 is not written to
    // the file, so the stored count is still there when a column is shown again.
    if (c.visible && !visible && frozenCols >= visibleDataColumns() - 1)
        frozenCols = 0;
    c.visible = visible;
    // The flag is already set here, so the shown column counts: a stored 3 does not fit 3 visible
    // columns but fits once the fourth appears.
    if (visible) {
        const int frozen = storedFrozen(iniPath, reportName);
        if (frozen > 0 && frozen < visibleDataColumns())
            frozenCols = frozen;
    }
}

QList<ColumnMenuItem> GridLayout::columnMenu() const
{
    QList<ColumnMenuItem> items;
    // Name and position carry the index in columns, not the place in the menu, so that position
    // can go straight to setColumnVisible. An own column at 1 leaves Tarvo_0 and Tarvo_2.
    for (int i = 0; i < columns.size(); ++i) {
        const GridLayoutColumn& c = columns.at(i);
        if (!c.own)
            items.append({ QStringLiteral("Tarvo_") + QString::number(i), c.caption, c.field, c.visible, i });
    }
    return items;
}

// n is not checked against the visible columns here; frozenCountAt and frozenCountFromText deliver
// it within range. The written 0 of an unfreeze also stops setColumnVisible from freezing again
// later.
int GridLayout::toggleFrozen(const QString& iniPath, const QString& reportName, int n)
{
    if (frozenCols > 0)
        frozenCols = 0;
    else if (n > 0)
        frozenCols = n;
    writeFrozen(iniPath, reportName);
    return frozenCols;
}

int GridLayout::frozenCountAt(int index) const
{
    if (index < 0 || index >= columns.size())
        return 0;
    // Taking the hidden and size columns of 0..index from index leaves the visible ones before it:
    // for visible, hidden, size, visible and index 3 that is 3 - 2 = 1. A hidden column at index 0
    // would give -1, hence the floor.
    return qMax(0, index - countColumns(index, false));
}

int GridLayout::frozenCountFromText(const QString& text) const
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n >= visibleDataColumns())
        return 0;
    return n;
}

QString GridLayout::frozenCaption() const
{
    return frozenCols > 0 ? QStringLiteral("取消冻结列(&F)") : QStringLiteral("冻结左则列(&F)");
}

QString GridLayout::sortText(const db::Dataset& ds, const QList<SortMark>& marks)
{
    QStringList parts;
    for (const SortMark& m : marks) {
        // A mark whose field the dataset lacks is dropped, so the text names only existing fields.
        const int idx = ds.fieldIndex(m.field);
        if (idx < 0)
            continue;
        const db::FieldDef& f = ds.fieldAt(idx);
        QString name = f.name;
        // Key fields "A;B" become "A, B". The replacement works in place, so it is done on a copy
        // and the field definition stays as it is.
        if (f.kind == db::FieldKind::Lookup && !f.keyFields.isEmpty())
            name = QString(f.keyFields).replace(QLatin1Char(';'), QStringLiteral(", "));
        parts << (m.descending ? name + QStringLiteral(" DESC") : name);
    }
    return parts.join(QStringLiteral(", "));
}

GridLayout GridLayout::loadForDataset(const QString& iniPath, const QString& reportName, db::Dataset& ds,
                                      int charWidth)
{
    GridLayout layout = fromDataset(ds);
    layout.load(iniPath, reportName);
    for (const GridLayoutColumn& c : layout.columns) {
        db::FieldDef& f = ds.field(c.field);
        f.visible = c.visible;
        // Pixels become whole characters: 100 / 8 gives 12, and a width of 5 gives 0, raised to 1.
        // Width 0 means nothing was stored, and the field keeps its own display width.
        if (c.width > 0 && charWidth > 0)
            f.displayWidth = qMax(1, c.width / charWidth);
    }
    return layout;
}

void FillGridModel(core::GridModel& grid, db::Dataset* ds, const GridLayout& layout, const QList<ColumnFooter>& footers)
{
    grid.dataset = ds;
    grid.columns.clear();
    // Without a dataset the grid is left with no columns, not with those of an earlier call.
    if (!ds)
        return;
    for (const GridLayoutColumn& c : layout.columns) {
        if (!ds->hasField(c.field))
            continue;
        core::GridColumn col;
        col.fieldName = c.field;
        col.visible = c.visible;
        grid.columns << col;
    }
    if (grid.columns.isEmpty())
        grid.setColumnsFromFields();
    for (core::GridColumn& col : grid.columns) {
        col.readOnly = ds->field(col.fieldName).readOnly;
        // All footers of a column are applied: a sum sets its own flag, while the others share
        // footerExpr, where the last one that sets it wins.
        for (const ColumnFooter& f : footers) {
            if (f.field.compare(col.fieldName, Qt::CaseInsensitive) != 0)
                continue;
            switch (f.kind) {
            case FooterKind::Sum: col.sumFooter = true; break;
            case FooterKind::Count: col.footerExpr = QStringLiteral("Count"); break;
            case FooterKind::Average: col.footerExpr = QStringLiteral("Avg"); break;
            case FooterKind::Static:
                if (!f.text.isEmpty())
                    col.footerExpr = QLatin1Char('[') + f.text + QLatin1Char(']');
                break;
            case FooterKind::None: break;
            }
        }
    }
}

} // namespace framework
