#pragma once
// Inside of the DBGrid: the views, the footer row and the filter row it is
// made of. Shared by its source files (DBGrid.cpp, DBGrid_Layout.cpp). Not
// for other code.

#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace framework {

inline bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

inline bool isTyping(const QKeyEvent* e)
{
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Tab and Shift+Tab in a grid whose cells are typed: the keys stay in the
// grid, whatever cell the cursor stands on.
inline bool isCellTab(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

inline bool isBackTab(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Backtab || e->modifiers().testFlag(Qt::ShiftModifier);
}

// The left columns that stay put: a second view over the same model and
// selection, laid over the main view's left edge.
class FrozenView : public QTableView {
public:
    FrozenView(DBGrid* grid, QWidget* parent) : QTableView(parent), m_grid(grid) {}
    bool editAt(const QModelIndex& index, EditTrigger trigger, QEvent* event) { return edit(index, trigger, event); }

protected:
    // Tab out of a cell typed here goes where it goes in the grid.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (!m_grid->rowSelect() && (action == MoveNext || action == MovePrevious))
            return m_grid->nextCell(action == MovePrevious);
        return QTableView::moveCursor(action, modifiers);
    }
    // A cell of a column that is not frozen is typed in the main view.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    DBGrid* m_grid;
};

class GridView : public QTableView {
public:
    explicit GridView(DBGrid* grid) : QTableView(grid), m_grid(grid) {}
    bool editAt(const QModelIndex& index, EditTrigger trigger, QEvent* event) { return edit(index, trigger, event); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Tab never hands the keys on to the header: it moves from cell to
        // cell, from a line's last cell to the next line (see nextCell).
        if (isCellTab(e) && !m_grid->rowSelect() && tabKeyNavigation()) {
            const QModelIndex to = m_grid->nextCell(isBackTab(e));
            if (to.isValid() && to != currentIndex())
                setCurrentIndex(to);
            e->accept();
            return;
        }
        const QString field = m_grid->currentField();
        if (state() != EditingState && isTyping(e) && m_grid->typingBlocked(field)) {
            e->accept();   // a lookup-only column takes its value from the picker only
            return;
        }
        if (state() != EditingState && isEnter(e) && m_grid->enterMovesLikeTab()) {
            if (m_grid->rowSelect())
                QWidget::focusNextPrevChild(true);   // a list hands Enter on like Tab
            else
                m_grid->moveNext();
            return;
        }
        if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier && currentIndex().row() == model()->rowCount() - 1
            && m_grid->appendRow(true))
            return;
        QTableView::keyPressEvent(e);
    }

    // Tab out of a cell being typed (the delegate's next or previous item)
    // goes where Tab goes: never round to the first row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (!m_grid->rowSelect() && (action == MoveNext || action == MovePrevious))
            return m_grid->nextCell(action == MovePrevious);
        return QTableView::moveCursor(action, modifiers);
    }

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Cells of frozen columns are edited in the frozen view that covers them.
        if (index.isValid() && m_grid->isFrozenColumn(index.column()) && m_grid->m_frozen->isVisible()
            && trigger != NoEditTriggers)
            return m_grid->m_frozen->editAt(index, trigger, event);
        return QTableView::edit(index, trigger, event);
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QTableView::scrollTo(index, hint);
        if (!index.isValid() || m_grid->isFrozenColumn(index.column()))
            return;
        const int left = visualRect(index).left();
        const int covered = m_grid->frozenWidth();
        if (left < covered)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - covered);
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QTableView::resizeEvent(e);
        m_grid->updateFrozen();
    }

private:
    DBGrid* m_grid;
};

inline bool FrozenView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && !m_grid->isFrozenColumn(index.column()) && trigger != NoEditTriggers)
        return m_grid->m_view->editAt(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

// The footer row under the grid, cell for cell under the columns.
class FooterBar : public QWidget {
public:
    explicit FooterBar(DBGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        QTableView* view = m_grid->m_view;
        DatasetModel* model = m_grid->m_model;
        const int offset = view->frameWidth() + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
        const int covered = m_grid->frozenWidth();
        // Where the cell of a shown column lies; false: out of sight.
        const auto place = [&](int logical, int& x) {
            if (logical < 0 || view->isColumnHidden(logical))
                return false;
            if (m_grid->isFrozenColumn(logical)) {
                x = m_grid->m_frozen->horizontalHeader()->sectionViewportPosition(logical);
                return true;
            }
            x = view->horizontalHeader()->sectionViewportPosition(logical);
            return x >= covered;
        };
        // A column's footer tint, under a total or under a blank cell.
        for (int logical = 0; logical < model->columnCount(); ++logical) {
            const QColor tint = DBGrid::footerBackground(model->fieldDef(logical));
            int x = 0;
            if (tint.isValid() && place(logical, x))
                p.fillRect(QRect(offset + x, 1, view->columnWidth(logical), height() - 2), tint);
        }
        p.setPen(palette().color(QPalette::Mid));
        for (const ColumnFooter& f : m_grid->m_footers) {
            const int logical = model->columnOf(f.field);
            int x = 0;
            if (!place(logical, x))
                continue;
            const QRect cell(offset + x, 1, view->columnWidth(logical), height() - 2);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
            const db::FieldDef* def = model->fieldDef(logical);
            const bool numeric = def && (def->type == db::FieldType::Integer || def->type == db::FieldType::Float);
            // Never cut on the left, where what is left reads as another
            // number: what does not fit ends visibly in "…".
            const QRect room = cell.adjusted(3, 0, -3, 0);
            p.drawText(room, Qt::AlignVCenter | (numeric && f.kind != FooterKind::Static ? Qt::AlignRight : Qt::AlignLeft),
                       fontMetrics().elidedText(m_grid->footerText(f.field), Qt::ElideRight, room.width()));
        }
    }

private:
    DBGrid* m_grid;
};

// The filter row under the titles: one box per shown column, laid cell for
// cell over the columns like the footer row.
class FilterRow : public QWidget {
public:
    explicit FilterRow(DBGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 10);
    }

    QLineEdit* box(const QString& field)
    {
        const QString key = field.toLower();
        if (QLineEdit* e = m_boxes.value(key))
            return e;
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("filter_") + field);
        e->setFrame(true);
        e->setText(m_grid->m_filterTexts.value(key));
        QObject::connect(e, &QLineEdit::textEdited, m_grid, [grid = m_grid, key](const QString& text) {
            grid->m_filterTexts.insert(key, text);
            grid->applyFilterRow();
        });
        m_boxes.insert(key, e);
        return e;
    }

    void layoutBoxes()
    {
        QTableView* view = m_grid->m_view;
        DatasetModel* model = m_grid->m_model;
        const int offset = view->frameWidth() + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
        const int covered = m_grid->frozenWidth();
        QSet<QString> shown;
        for (int logical = 0; logical < model->columnCount(); ++logical) {
            const db::FieldDef* f = model->fieldDef(logical);
            if (!f || view->isColumnHidden(logical))
                continue;
            int x;
            if (m_grid->isFrozenColumn(logical)) {
                x = m_grid->m_frozen->horizontalHeader()->sectionViewportPosition(logical);
            } else {
                x = view->horizontalHeader()->sectionViewportPosition(logical);
                if (x < covered)
                    continue;
            }
            const int width = view->columnWidth(logical);
            if (offset + x >= this->width() || width <= 0)
                continue;
            QLineEdit* e = box(f->name);
            e->setGeometry(offset + x, 1, width, height() - 2);
            e->show();
            shown.insert(f->name.toLower());
        }
        for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
            if (!shown.contains(it.key()))
                it.value()->hide();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutBoxes(); }

private:
    DBGrid* m_grid;
    QHash<QString, QLineEdit*> m_boxes;
};

} // namespace framework
