#include "framework/ui/DBGrid.h"
#include "framework/ui/DBGridParts.h"

#include "core/DataModule.h"
#include "core/GridModel.h"
#include "db/Dataset.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace framework {

// ---- layout ----------------------------------------------------------------------

int DBGrid::defaultWidth(int column) const
{
    const db::FieldDef* f = m_model->fieldDef(column);
    if (!f)
        return 60;
    const QFontMetrics fm = m_view->fontMetrics();
    // The title as the header draws it: its font, each line of a two-level
    // title, the header's margins.
    const QHeaderView* header = m_view->horizontalHeader();
    int caption = 0;
    for (const QString& line : m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
        caption = qMax(caption, header->fontMetrics().horizontalAdvance(line));
    caption += 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    // The rows the grid opens with; a long list is judged by its first page.
    QStringList values;
    const int rows = qMin(m_model->rowCount(), 50);
    for (int r = 0; r < rows; ++r)
        values << m_model->data(m_model->index(r, column), Qt::DisplayRole).toString();
    return GridLayout::openingWidth(*f, caption, values, [&fm](const QString& t) { return fm.horizontalAdvance(t); });
}

int DBGrid::openedWidth(const QString& field, int logical) const
{
    // A column keeps the width it opened at (or was given since) when a
    // designed layout is applied again, as the lines of the next bill are.
    const int known = m_layout.indexOf(field);
    if (known >= 0 && m_layout.columns.at(known).width > 0)
        return m_layout.columns.at(known).width;
    return defaultWidth(logical);
}

GridLayout DBGrid::currentLayout() const
{
    GridLayout l;
    l.sections = m_layout.sections;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const db::FieldDef* f = m_model->fieldDef(logical);
        if (!f)
            continue;
        GridLayoutColumn c;
        c.field = f->name;
        c.caption = f->label();
        c.visible = !m_view->isColumnHidden(logical);
        c.width = c.visible ? m_view->columnWidth(logical) : 0;
        if (!c.visible) {
            const int known = m_layout.indexOf(f->name);
            c.width = known >= 0 ? m_layout.columns.at(known).width : defaultWidth(logical);
        }
        c.sizeColumn = f->tag == GridLayout::SizeFieldTag;
        c.sortable = GridLayout::isSortable(*f);
        c.own = GridLayout::isOwnColumn(*f);
        l.columns.append(c);
    }
    l.frozenCols = m_frozenCount;
    return l;
}

void DBGrid::captureLayout()
{
    if (!m_applying && dataset() && dataset()->active())
        m_layout = currentLayout();
    updateFooters();
}

void DBGrid::applyLayout(const GridLayout& layout)
{
    m_applying = true;
    QHeaderView* header = m_view->horizontalHeader();
    // Columns measured as their dataset opened were measured before the
    // window named and formatted them (the after-open step comes after the
    // grid hears of the rows): the window's first layout measures them again,
    // by the titles and texts the clerk sees, as a save or refresh would.
    const QSet<QString> justOpened = std::exchange(m_justOpened, {});
    m_openingColumns.clear();
    int target = 0;
    for (const GridLayoutColumn& c : layout.columns) {
        const int logical = m_model->columnOf(c.field);
        if (logical < 0)
            continue;
        const int from = header->visualIndex(logical);
        if (from != target)
            header->moveSection(from, target);
        // The program's own columns stay out of sight whatever a layout says.
        const bool shown = c.visible && !GridLayout::isOwnColumn(*m_model->fieldDef(logical));
        m_view->setColumnHidden(logical, !shown);
        if (shown)
            m_view->setColumnWidth(logical, c.width > 0                            ? c.width
                                            : justOpened.contains(c.field.toLower()) ? defaultWidth(logical)
                                                                                     : openedWidth(c.field, logical));
        ++target;
    }
    m_frozenCount = qMax(0, layout.frozenCols);
    m_applying = false;
    m_layout = currentLayout();
    m_layout.sections = layout.sections;
    // A column hidden for now shows later at the width the layout gives it,
    // or, measured as it opened, at the width its title and texts need.
    for (GridLayoutColumn& c : m_layout.columns) {
        if (c.visible)
            continue;
        const int given = layout.indexOf(c.field);
        if (given >= 0 && layout.columns.at(given).width > 0)
            c.width = layout.columns.at(given).width;
        else if (justOpened.contains(c.field.toLower()))
            c.width = defaultWidth(m_model->columnOf(c.field));
    }
    updateFrozen();
    updateFooters();
}

void DBGrid::onModelReset()
{
    const db::Dataset* ds = dataset();
    m_justOpened.clear();
    m_openingColumns.clear();
    if (!ds)
        return;
    // A dataset closed to be read again (after a save, a refresh, the next
    // bill) shows only the columns it declares meanwhile: the layout the
    // clerk saw is kept for its next opening, never measured again from
    // whatever rows that brings.
    if (!ds->active() && !m_layout.columns.isEmpty()) {
        m_reopening = true;
        return;
    }
    const bool reopened = std::exchange(m_reopening, false);
    GridLayout designed = GridLayout::fromDataset(*ds);
    // A reopen, sort or filter keeps the columns the user arranged; new
    // columns (size columns, another query) start from the designed layout,
    // each as wide as it opens (GridLayout::openingWidth).
    QStringList before, now;
    for (const GridLayoutColumn& c : m_layout.columns)
        before << c.field.toLower();
    for (const GridLayoutColumn& c : designed.columns)
        now << c.field.toLower();
    before.sort();
    now.sort();
    const bool rows = m_model->rowCount() > 0;
    if (!before.isEmpty() && before == now) {
        GridLayout keep = m_layout;
        // Opened again: which columns show is the window's call for this
        // opening, as on a fresh one; widths and order stay.
        if (reopened)
            for (GridLayoutColumn& c : keep.columns)
                if (const int i = designed.indexOf(c.field); i >= 0)
                    c.visible = designed.columns.at(i).visible;
        // Columns that opened on no rows (a list filled after it is shown)
        // widen once to the first rows that come, as if they had opened on them.
        if (rows && !m_unmeasured.isEmpty()) {
            for (GridLayoutColumn& c : keep.columns) {
                const int logical = m_model->columnOf(c.field);
                if (logical >= 0 && m_unmeasured.contains(c.field.toLower()))
                    c.width = qMax(c.width, defaultWidth(logical));
            }
            m_unmeasured.clear();
        }
        applyLayout(keep);
        // A dataset opened anew (or for the first time, over the columns it
        // declared) shows what its window's after-open step shows.
        if (reopened || m_unopenedLayout)
            for (const GridLayoutColumn& c : keep.columns)
                m_openingColumns.insert(c.field.toLower());
    } else {
        m_unmeasured.clear();
        for (int i = 0; i < designed.columns.size(); ++i) {
            designed.columns[i].width = defaultWidth(i);
            if (!rows)
                m_unmeasured.insert(designed.columns[i].field.toLower());
        }
        designed.sections = m_layout.sections;
        applyLayout(designed);
        for (const GridLayoutColumn& c : designed.columns) {
            m_justOpened.insert(c.field.toLower());
            m_openingColumns.insert(c.field.toLower());
        }
    }
    m_unopenedLayout = !ds->active();
    syncCurrentFromDataset(ds->currentRow());
    layoutFilterRow();
}

void DBGrid::hideOwnColumns()
{
    bool hid = false;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const db::FieldDef* f = m_model->fieldDef(c);
        if (!f)
            continue;
        // A column laid out as its dataset opened that the window then hid
        // (no layout came between) is out of sight as the window says,
        // captioned or not.
        const bool hiddenAsItOpened = !f->visible && m_openingColumns.contains(f->name.toLower());
        if ((GridLayout::isOwnColumn(*f) || hiddenAsItOpened) && !m_view->isColumnHidden(c)) {
            m_view->setColumnHidden(c, true);
            hid = true;
        }
    }
    m_openingColumns.clear();
    if (!hid)
        return;
    captureLayout();
    updateFrozen();
    layoutFilterRow();
}

bool DBGrid::isFrozenColumn(int logical) const
{
    if (m_frozenCount <= 0)
        return false;
    const QHeaderView* header = m_view->horizontalHeader();
    int seen = 0;
    for (int visual = 0; visual < header->count() && seen < m_frozenCount; ++visual) {
        const int l = header->logicalIndex(visual);
        if (m_view->isColumnHidden(l))
            continue;
        if (l == logical)
            return true;
        ++seen;
    }
    return false;
}

int DBGrid::frozenWidth() const
{
    return m_frozen->isVisible() ? m_frozen->width() : 0;
}

void DBGrid::setFrozenColumns(int n)
{
    m_frozenCount = qMax(0, n);
    m_layout.frozenCols = m_frozenCount;
    updateFrozen();
}

void DBGrid::updateFrozen()
{
    if (!m_frozen)
        return;
    QHeaderView* header = m_view->horizontalHeader();
    int width = 0;
    int frozenShown = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const bool frozen = isFrozenColumn(logical);
        QHeaderView* fh = m_frozen->horizontalHeader();
        if (fh->visualIndex(logical) != visual && logical < fh->count())
            fh->moveSection(fh->visualIndex(logical), visual);
        m_frozen->setColumnHidden(logical, !frozen);
        if (frozen) {
            m_frozen->setColumnWidth(logical, m_view->columnWidth(logical));
            width += m_view->columnWidth(logical);
            ++frozenShown;
        }
    }
    if (frozenShown == 0) {
        m_frozen->hide();
        updateFooters();
        return;
    }
    m_frozen->horizontalHeader()->setFixedHeight(header->height());
    m_frozen->setGeometry(m_view->verticalHeader()->width() + m_view->frameWidth(), m_view->frameWidth(), width,
                          m_view->viewport()->height() + header->height());
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    m_frozen->show();
    updateFooters();
}

void DBGrid::loadLayout(const QString& iniPath, const QString& reportName)
{
    m_iniPath = iniPath;
    m_reportName = reportName;
    GridLayout l = currentLayout();
    const GridLayout opened = l;
    l.load(iniPath, reportName);
    // A width the user stored is kept as it is.
    for (const GridLayoutColumn& c : l.columns) {
        const int known = opened.indexOf(c.field);
        if (known < 0 || opened.columns.at(known).width != c.width)
            m_unmeasured.remove(c.field.toLower());
    }
    applyLayout(l);
    buildColumnMenu();
}

void DBGrid::setLayoutStore(const QString& iniPath, const QString& reportName)
{
    m_iniPath = iniPath;
    m_reportName = reportName;
    buildColumnMenu();
}

void DBGrid::saveLayout()
{
    if (m_reportName.isEmpty())
        return;
    currentLayout().save(m_iniPath, m_reportName);
}

void DBGrid::resetLayout()
{
    if (m_reportName.isEmpty())
        return;
    m_layout.reset(m_iniPath, m_reportName);
    loadLayout(m_iniPath, m_reportName);
}

void DBGrid::toggleFrozen()
{
    GridLayout l = currentLayout();
    int n = 0;
    if (l.frozenCols <= 0) {
        if (m_rowSelect) {
            core::Prompter* p = m_prompter ? m_prompter : core::TDM::instance().prompter;
            QString answer;
            if (p && p->input(QString(), QStringLiteral("请输入左则冻结列数:"), answer))
                n = l.frozenCountFromText(answer);
        } else {
            const QModelIndex cur = m_view->currentIndex();
            n = cur.isValid() ? l.frozenCountAt(m_view->horizontalHeader()->visualIndex(cur.column())) : 0;
        }
    }
    if (m_reportName.isEmpty()) {   // no store yet: the freeze holds for this grid only
        l.frozenCols = l.frozenCols > 0 ? 0 : n;
    } else {
        l.toggleFrozen(m_iniPath, m_reportName, n);
    }
    setFrozenColumns(l.frozenCols);
    buildColumnMenu();
}

void DBGrid::toggleColumn(int position)
{
    GridLayout l = currentLayout();
    if (position < 0 || position >= l.columns.size())
        return;
    l.setColumnVisible(m_iniPath, m_reportName, position, !l.columns.at(position).visible);
    applyLayout(l);
    buildColumnMenu();
}

void DBGrid::buildColumnMenu()
{
    const QList<QAction*> actions = m_setField->actions();
    for (int i = 3; i < actions.size(); ++i) {
        if (actions.at(i)->objectName().contains(QStringLiteral("Tarvo_"))) {
            m_setField->removeAction(actions.at(i));
            delete actions.at(i);
        }
    }
    if (!actions.isEmpty())
        actions.first()->setEnabled(!m_reportName.isEmpty());
    const GridLayout l = currentLayout();
    const QList<ColumnMenuItem> items = l.columnMenu();
    for (int i = 0; i < items.size(); ++i) {
        QAction* a = m_setField->addAction(items.at(i).caption);
        // The item names its column by position; the clerk reads its caption only.
        a->setObjectName(items.at(i).name);
        a->setCheckable(true);
        a->setChecked(items.at(i).checked);
        const int position = items.at(i).position;
        connect(a, &QAction::triggered, this, [this, position] {
            toggleColumn(position);
            // The submenu opens again where it was, so several columns can be
            // switched in a row.
            QTimer::singleShot(0, this, [this] {
                m_menu->popup(m_lastMenuPos);
                m_menu->setActiveAction(m_setField->menuAction());
                QApplication::postEvent(m_menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier,
                                                              QStringLiteral("c")));
            });
        });
    }
    if (QAction* frozen = m_menu->findChild<QAction*>(QStringLiteral("miFrozenCols")))
        frozen->setText(l.frozenCaption());
}

void DBGrid::showMenu(const QPoint& globalPos)
{
    if (!m_menuEnabled)
        return;
    m_lastMenuPos = globalPos;
    buildColumnMenu();
    m_menu->popup(globalPos);
}

// ---- the data module's grid model --------------------------------------------------

void DBGrid::applyGridModel(const core::GridModel& grid)
{
    GridLayout l = currentLayout();
    GridLayout ordered;
    ordered.sections = l.sections;
    ordered.frozenCols = l.frozenCols;
    QList<ColumnFooter> footers;
    for (const ColumnFooter& f : m_footers) {
        const core::GridColumn* c = grid.column(f.field);
        if (f.kind != FooterKind::Sum || !c || c->sumFooter)
            footers.append(f);
    }
    for (const core::GridColumn& c : grid.columns) {
        const int idx = l.indexOf(c.fieldName);
        if (idx < 0)
            continue;
        GridLayoutColumn col = l.columns.takeAt(idx);
        col.visible = c.visible;
        ordered.columns.append(col);
        setColumnReadOnly(c.fieldName, c.readOnly);
        const bool hasFooter = std::any_of(footers.cbegin(), footers.cend(), [&](const ColumnFooter& f) {
            return f.field.compare(c.fieldName, Qt::CaseInsensitive) == 0;
        });
        if (c.sumFooter && !hasFooter)
            footers.append({ c.fieldName, FooterKind::Sum, {} });
    }
    ordered.columns.append(l.columns);   // columns the model does not know keep their place at the end
    applyLayout(ordered);
    setFooters(footers);
    // Size columns take their size type's labels from the fields.
    if (m_model->columnCount() > 0)
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, m_model->columnCount() - 1);
}

void DBGrid::fillGridModel(core::GridModel& grid) const
{
    grid.dataset = dataset();
    grid.columns.clear();
    const GridLayout l = currentLayout();
    for (const GridLayoutColumn& c : l.columns) {
        core::GridColumn g;
        g.fieldName = c.field;
        g.visible = c.visible;
        g.readOnly = !m_model->columnEditable(m_model->columnOf(c.field)) && !isReadOnly();
        g.sumFooter = std::any_of(m_footers.cbegin(), m_footers.cend(), [&](const ColumnFooter& f) {
            return f.kind == FooterKind::Sum && f.field.compare(c.field, Qt::CaseInsensitive) == 0;
        });
        grid.columns.append(g);
    }
    const QModelIndex cur = m_view->currentIndex();
    grid.selectedColumn = cur.isValid() ? m_view->horizontalHeader()->visualIndex(cur.column()) : -1;
    grid.editing = !isReadOnly();
}

// ---- cursor and sorting ---------------------------------------------------------------

QString DBGrid::currentField() const
{
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? m_model->fieldName(cur.column()) : QString();
}

void DBGrid::setCurrentField(const QString& field)
{
    const int col = m_model->columnOf(field);
    if (col < 0)
        return;
    const int row = qMax(0, m_view->currentIndex().row());
    if (row < m_model->rowCount())
        m_view->setCurrentIndex(m_model->index(row, col));
}

int DBGrid::firstEditableColumn() const
{
    const QHeaderView* header = m_view->horizontalHeader();
    int firstShown = -1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (m_view->isColumnHidden(logical) || m_view->columnWidth(logical) == 0)
            continue;
        if (firstShown < 0)
            firstShown = logical;
        // The grid may still be read-only while 增行 puts the bill into editing.
        if (m_model->columnWritable(logical))
            return logical;
    }
    return firstShown;
}

void DBGrid::syncCurrentFromDataset(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    int col = m_view->currentIndex().column();
    // Rows told anew (a walk over the lines) leave the cursor in its column.
    if (col < 0 && !m_fieldBeforeReset.isEmpty())
        col = m_model->columnOf(m_fieldBeforeReset);
    m_fieldBeforeReset.clear();
    const bool added = row == m_insertedRow;
    m_insertedRow = -1;
    // A new row starts where a row is typed from, not in the column the
    // cursor last stood in (an amount, a remark).
    if (added && !m_rowSelect && m_view->currentIndex().row() != row)
        col = firstEditableColumn();
    if (col < 0 || m_view->isColumnHidden(col)) {
        const QHeaderView* header = m_view->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            if (!m_view->isColumnHidden(header->logicalIndex(visual))) {
                col = header->logicalIndex(visual);
                break;
            }
        }
    }
    if (col < 0)
        return;
    const QModelIndex target = m_model->index(row, col);
    if (m_view->currentIndex() == target)
        return;
    m_syncing = true;
    m_view->selectionModel()->setCurrentIndex(
        target, m_rowSelect ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                            : QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void DBGrid::moveNext()
{
    const QModelIndex to = nextCell(false);
    if (to.isValid() && to != m_view->currentIndex())
        m_view->setCurrentIndex(to);
}

void DBGrid::titleClicked(int logical)
{
    if (m_titleSort)
        sortByTitle(m_model->fieldName(logical), QApplication::keyboardModifiers() & Qt::ControlModifier);
}

void DBGrid::sortByTitle(const QString& field, bool several)
{
    db::Dataset* ds = dataset();
    const db::FieldDef* f = m_model->fieldDef(m_model->columnOf(field));
    if (!ds || !f || !GridLayout::isSortable(*f))
        return;
    if (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert) {
        if (!m_model->guard([ds] { ds->post(); }))
            return;
    }
    auto it = std::find_if(m_sortMarks.begin(), m_sortMarks.end(),
                           [&](const SortMark& m) { return m.field.compare(f->name, Qt::CaseInsensitive) == 0; });
    if (it != m_sortMarks.end()) {
        const bool descending = !it->descending;
        if (!several)
            m_sortMarks.clear();
        else
            m_sortMarks.erase(it);
        m_sortMarks.append({ f->name, descending });
    } else {
        if (!several)
            m_sortMarks.clear();
        m_sortMarks.append({ f->name, false });
    }
    const QString text = GridLayout::sortText(*ds, m_sortMarks);
    QHash<QString, bool> marks;
    for (const SortMark& m : m_sortMarks)
        marks.insert(m.field, m.descending);
    if (ds->active() && !m_model->guard([&] { ds->setSort(text); }))
        return;
    m_model->setSortMarks(marks);
    Q_EMIT sortChanged(text);
}

} // namespace framework
