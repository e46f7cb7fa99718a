#include "framework/ui/DBGrid.h"
#include "framework/ui/DBGridParts.h"

#include "core/DataModule.h"
#include "core/GridModel.h"
#include "db/Dataset.h"
#include "db/FigureText.h"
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
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace framework {

namespace {

QString cellButtonCaption(const CellButton& b)
{
    return b.caption.isEmpty() ? QStringLiteral("…") : b.caption;
}

// Where a cell's button sits: at the right edge, as wide as its caption;
// a whole-cell button fills the cell.
QRect cellButtonRect(const QRect& cell, const CellButton& b, const QFontMetrics& fm)
{
    if (b.wholeCell)
        return cell;
    const int w = qBound(16, fm.horizontalAdvance(cellButtonCaption(b)) + 10, cell.width());
    return { cell.right() - w + 1, cell.top(), w, cell.height() };
}

// What is left of the mouse click that took the focus from a cell whose
// figure was refused - its press, delivered after the refusal's box, and
// its release - goes nowhere: the click was aimed at 保存, the window's
// close box, another cell or a header field, and the bill is to be mended
// in the refused cell first. Only that one click: a key or a new press
// ends it, and so does the event loop coming round without the press.
class RestOfClickEater : public QObject {
public:
    static void eatRestOfClick() { new RestOfClickEater(); }

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_pressEaten) {
                finish();
                return false;
            }
            m_pressEaten = true;
            return true;
        case QEvent::MouseButtonRelease:
            finish();
            return true;
        case QEvent::KeyPress:
            finish();
            return false;
        default:
            return false;
        }
    }

private:
    RestOfClickEater() : QObject(qApp)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!m_pressEaten)
                finish();
        });
    }
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        deleteLater();
    }

    bool m_pressEaten = false;
    bool m_done = false;
};

// Cell editors by field: a combo box for pick lists, a date edit for dates,
// a line edit otherwise (read-only for lookup-only columns). Enter commits
// and moves on like Tab.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
        if (!f)
            return nullptr;
        if (const CellButton* b = m_grid->cellButton(f->name); b && b->wholeCell)
            return nullptr;
        if (!f->pickList.isEmpty() && !m_grid->typingBlocked(f->name)) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(f->pickList);
            return combo;
        }
        if (f->type == db::FieldType::DateTime && !m_grid->typingBlocked(f->name)) {
            auto* edit = new QDateTimeEdit(parent);
            edit->setCalendarPopup(true);
            const bool withTime = f->displayFormat.contains(QLatin1Char('h'), Qt::CaseInsensitive);
            edit->setDisplayFormat(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
            return edit;
        }
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (f->size > 0 && (f->type == db::FieldType::String || f->type == db::FieldType::Memo))
            line->setMaxLength(f->size);
        line->setReadOnly(m_grid->typingBlocked(f->name));
        return line;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentText(v.toString());
            // Held selected, as a text cell's value is: what is typed
            // replaces it, the key that opened the cell included.
            if (QLineEdit* line = combo->lineEdit())
                line->selectAll();
        } else if (auto* dt = qobject_cast<QDateTimeEdit*>(editor)) {
            const QDateTime when = v.toDateTime();
            dt->setDateTime(when.isValid() ? when : QDateTime(QDate::currentDate(), QTime()));
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(v.toString());
            line->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText());
        } else if (auto* dt = qobject_cast<QDateTimeEdit*>(editor)) {
            model->setData(index, dt->dateTime());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (!line->isReadOnly())
                model->setData(index, line->text());
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
        const CellButton* b = f ? m_grid->cellButton(f->name) : nullptr;
        if (!b || !b->wholeCell)
            QStyledItemDelegate::paint(p, option, index);
        if (!b)
            return;
        QStyleOptionButton button;
        button.rect = cellButtonRect(option.rect, *b, option.fontMetrics);
        button.text = cellButtonCaption(*b);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, p, w);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The refusal's message box takes the focus from the editor while
        // its value is being committed: that is no leaving of the cell, and
        // the value is not committed (and refused) a second time.
        if (m_committing && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
            return false;
        // The focus leaves the cell being typed for another widget (a
        // toolbar button, the window's close box, another cell, a header
        // field) or another window: the figure is written as the cell is
        // left. A refused one keeps the keys in its cell, and the click
        // that took the focus goes no further.
        if (event->type() == QEvent::FocusOut && qobject_cast<QWidget*>(object)) {
            const int refusals = m_grid->model()->refusals();
            m_committing = true;
            const bool done = QStyledItemDelegate::eventFilter(object, event);
            m_committing = false;
            if (m_grid->model()->refusals() != refusals) {
                keepKeysOnCell();
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
                    RestOfClickEater::eatRestOfClick();
            }
            return done;
        }
        if (event->type() == QEvent::KeyPress && m_grid->enterMovesLikeTab()) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if (isEnter(key) && editor) {
                const bool refused = !commit(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                // A refused value keeps the cursor on its cell, to be typed again.
                if (refused)
                    keepKeysOnCell();
                else
                    m_grid->moveNext();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                const bool refused = !commit(editor);
                const bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
                Q_EMIT closeEditor(editor, refused ? QAbstractItemDelegate::NoHint
                                           : back  ? QAbstractItemDelegate::EditPreviousItem
                                                   : QAbstractItemDelegate::EditNextItem);
                if (refused)
                    keepKeysOnCell();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // The cell being typed is left for a tool of its window (Ctrl+S, 保存,
    // the close box): its figure is written and the editor closed; a
    // refused figure keeps the keys in its cell. False when refused.
    bool finishTyping(QWidget* editor)
    {
        const bool refused = !commit(editor);
        Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (refused)
            keepKeysOnCell();
        return !refused;
    }

private:
    // Writes the editor's value to the row; false when it was refused.
    bool commit(QWidget* editor)
    {
        const int refused = m_grid->model()->refusals();
        m_committing = true;
        Q_EMIT commitData(editor);
        m_committing = false;
        return m_grid->model()->refusals() == refused;
    }

    // After a refusal the keys the clerk goes on typing belong to the
    // refused cell: the grid takes the focus back from the closed editor
    // (the window, given back by the message box, would otherwise hand it
    // to its first field, the header's bill number).
    void keepKeysOnCell() { m_grid->takeKeys(); }

    DBGrid* m_grid;
    bool m_committing = false;
};

} // namespace
DBGrid::DBGrid(QWidget* parent) : QWidget(parent)
{
    m_model = new DatasetModel(nullptr, this);
    m_view = new GridView(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridDelegate(this, m_view));
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->setFixedWidth(18);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    m_frozen = new FrozenView(this, m_view);
    m_frozen->setModel(m_model);
    m_frozen->setItemDelegate(new GridDelegate(this, m_frozen));
    m_frozen->setSelectionModel(m_view->selectionModel());
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setEditTriggers(m_view->editTriggers());
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->stackUnder(m_frozen);
    m_frozen->hide();
    m_view->viewport()->installEventFilter(this);
    m_frozen->viewport()->installEventFilter(this);

    m_footerBar = new FooterBar(this);
    m_footerBar->setObjectName(QStringLiteral("FooterRow"));
    m_footerBar->hide();
    m_filterRow = new FilterRow(this);
    m_filterRow->hide();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_filterRow);
    box->addWidget(m_view);
    box->addWidget(m_footerBar);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_setField = m_menu->addMenu(QStringLiteral("设置显示列(&C)"));
    m_setField->menuAction()->setObjectName(QStringLiteral("miSetField"));
    QAction* save = m_setField->addAction(QStringLiteral("保存列设置(&S)"), this, &DBGrid::saveLayout);
    save->setObjectName(QStringLiteral("save"));
    save->setEnabled(false);
    m_setField->addAction(QStringLiteral("还原默认设置(&R)"), this, &DBGrid::resetLayout)
        ->setObjectName(QStringLiteral("reset"));
    m_setField->addSeparator()->setObjectName(QStringLiteral("N3"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("miTemp1"));
    m_menu->addAction(QStringLiteral("冻结左则列(&F)"), this, &DBGrid::toggleFrozen)
        ->setObjectName(QStringLiteral("miFrozenCols"));

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        captureLayout();
        updateFrozen();
        layoutFilterRow();
    });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        captureLayout();
        updateFrozen();
        layoutFilterRow();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footerBar, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DBGrid::layoutFilterRow);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showMenu(m_view->viewport()->mapToGlobal(pos)); });
    // The frozen view covers the frozen columns: a double click there is on the same row.
    for (QTableView* v : { static_cast<QTableView*>(m_view), static_cast<QTableView*>(m_frozen) })
        connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
            if (m_rowSelect || m_rowDoubleClick || !m_model->columnEditable(i.column()))
                Q_EMIT rowDoubleClicked(i.row());
        });

    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const db::Dataset* ds = dataset();
        m_fieldBeforeReset = ds && ds->active() ? currentField() : QString();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::onModelReset);
    // The window hides its own columns as its rows open, after the grid laid them out.
    connect(m_model, &DatasetModel::opened, this, &DBGrid::hideOwnColumns);
    connect(m_model, &DatasetModel::currentRowChanged, this, &DBGrid::syncCurrentFromDataset);
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(m_model, signal, this, &DBGrid::updateFooters);
    // A row added on its own (增行, the Down arrow, a copied line) - not a
    // page of rows read in - is typed from its first editable column once
    // the cursor comes to it.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_insertedRow = first == last ? first : -1; });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DBGrid::updateFooters);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !current.isValid())
                    return;
                m_model->moveTo(current.row());
            });
}

DBGrid::~DBGrid()
{
    // The user's row filter belongs to this grid, not to the form's dataset.
    if (db::Dataset* ds = dataset(); ds && ds->hasGridFilter())
        ds->setGridFilter({});
}

void DBGrid::setDataset(db::Dataset* dataset)
{
    if (db::Dataset* old = this->dataset(); old && old != dataset && old->hasGridFilter())
        old->setGridFilter({});
    m_layout = GridLayout();
    m_model->setDataset(dataset);
    onModelReset();
    applyFilterRow();
}

db::Dataset* DBGrid::dataset() const
{
    return m_model->dataset();
}

QTableView* DBGrid::view() const
{
    return m_view;
}

void DBGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
}

bool DBGrid::isReadOnly() const
{
    return m_model->isReadOnly();
}

void DBGrid::setRowSelect(bool on)
{
    m_rowSelect = on;
    const auto behaviour = on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems;
    m_view->setSelectionBehavior(behaviour);
    m_frozen->setSelectionBehavior(behaviour);
    const auto triggers = on ? QAbstractItemView::NoEditTriggers : m_view->editTriggers();
    m_view->setEditTriggers(triggers);
    m_frozen->setEditTriggers(triggers);
}

void DBGrid::setRowDoubleClick(bool on)
{
    m_rowDoubleClick = on;
    if (m_rowSelect)
        return;
    // A click on the current cell would open it once the double click's
    // time is up, under whatever the window opened meanwhile.
    for (QTableView* v : { static_cast<QTableView*>(m_view), static_cast<QTableView*>(m_frozen) }) {
        QAbstractItemView::EditTriggers triggers = v->editTriggers();
        triggers.setFlag(QAbstractItemView::DoubleClicked, !on);
        triggers.setFlag(QAbstractItemView::SelectedClicked, !on);
        v->setEditTriggers(triggers);
    }
}

void DBGrid::setTitleHints(const QHash<QString, QString>& hintByField)
{
    m_model->setTitleHints(hintByField);
}

void DBGrid::setColumnReadOnly(const QString& field, bool on)
{
    m_model->setColumnReadOnly(field, on);
}

namespace {

QVariantList rowValues(const db::Dataset& ds)
{
    QVariantList values;
    for (int i = 0; i < ds.fieldCount(); ++i)
        values << ds.value(i);
    return values;
}

} // namespace

bool DBGrid::canAppend(bool pastTypedRow) const
{
    const db::Dataset* ds = dataset();
    if (!m_appendAtEnd || m_rowSelect || isReadOnly() || !ds || !ds->active())
        return false;
    if (m_appendAllowed && !m_appendAllowed())
        return false;
    if (ds->state() != db::DatasetState::Insert)
        return true;
    // Down or Tab past a new row being typed posts it and adds the next in a
    // grid whose window says when rows may be added (a bill's lines); a new
    // row nobody typed into stays the last one.
    return pastTypedRow && m_appendAllowed && ds->modified() && !appendedRowUntouched();
}

bool DBGrid::appendedRowUntouched() const
{
    // The values the window fills into a row as the grid adds it (a next
    // number) are no typing: only a cell typed or picked since makes it a
    // record.
    const db::Dataset* ds = dataset();
    return m_appendedRow && ds && ds->active() && ds->state() == db::DatasetState::Insert
           && rowValues(*ds) == m_appendedValues;
}

void DBGrid::takeKeys()
{
    m_view->setFocus(Qt::OtherFocusReason);
    if (QWidget* window = m_view->window(); window && !window->isActiveWindow())
        window->activateWindow();
}

bool DBGrid::finishTyping()
{
    for (QTableView* v : { static_cast<QTableView*>(m_view), static_cast<QTableView*>(m_frozen) }) {
        QWidget* editor = v->indexWidget(v->currentIndex());
        auto* delegate = dynamic_cast<GridDelegate*>(v->itemDelegate());
        if (editor && delegate)
            return delegate->finishTyping(editor);
    }
    return true;
}

void DBGrid::dropUntouchedRow()
{
    db::Dataset* ds = dataset();
    if (appendedRowUntouched())
        m_model->guard([ds] { ds->cancel(); });
    m_appendedRow = false;
}

bool DBGrid::onAppendedRow() const
{
    const db::Dataset* ds = dataset();
    return m_appendedRow && ds && ds->active() && ds->state() == db::DatasetState::Insert;
}

bool DBGrid::takeAwayAppendedRow()
{
    if (!onAppendedRow())
        return false;
    db::Dataset* ds = dataset();
    m_appendedRow = false;
    m_model->guard([ds] { ds->cancel(); });
    return true;
}

bool DBGrid::columnShown(int logical) const
{
    return !m_view->isColumnHidden(logical) && m_view->columnWidth(logical) > 0;
}

QModelIndex DBGrid::nextCell(bool back)
{
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid())
        return {};
    const QHeaderView* header = m_view->horizontalHeader();
    const int step = back ? -1 : 1;
    for (int visual = header->visualIndex(cur.column()) + step; visual >= 0 && visual < header->count(); visual += step)
        if (const int logical = header->logicalIndex(visual); columnShown(logical))
            return m_model->index(cur.row(), logical);
    if (back) {
        if (cur.row() == 0)
            return {};
        for (int visual = header->count() - 1; visual >= 0; --visual)
            if (const int logical = header->logicalIndex(visual); columnShown(logical))
                return m_model->index(cur.row() - 1, logical);
        return {};
    }
    if (cur.row() + 1 < m_model->rowCount()) {
        const int col = firstEditableColumn();
        return col < 0 ? QModelIndex() : m_model->index(cur.row() + 1, col);
    }
    return appendRow(true) ? m_view->currentIndex() : QModelIndex();
}

bool DBGrid::appendRow(bool pastTypedRow)
{
    if (!canAppend(pastTypedRow))
        return false;
    // Down pressed while the last cell is still being typed: what was typed
    // goes to its row before the next one is added (a refused figure keeps
    // the keys in its cell, and no row is added).
    bool added = true;
    const auto append = [this, &added] {
        if (m_appendBy)
            added = m_appendBy();
        else
            dataset()->append();
    };
    if (!finishTyping() || !canAppend(pastTypedRow) || !m_model->guard(append) || !added)
        return false;
    m_appendedRow = true;
    m_appendedValues = rowValues(*dataset());
    const int row = dataset()->currentRow();
    const int col = firstEditableColumn();
    if (row >= 0 && row < m_model->rowCount() && col >= 0)
        m_view->setCurrentIndex(m_model->index(row, col));
    return true;
}

// ---- footers ---------------------------------------------------------------------

void DBGrid::setFooters(const QList<ColumnFooter>& footers)
{
    m_footers.clear();
    for (const ColumnFooter& f : footers) {
        if (f.kind != FooterKind::None)
            m_footers.append(f);
    }
    m_footerBar->setVisible(!m_footers.isEmpty());
    updateFooters();
}

QString DBGrid::footerText(const db::Dataset& ds, const ColumnFooter& footer)
{
    if (footer.kind == FooterKind::Static)
        return footer.text;
    if (footer.kind == FooterKind::None || !ds.active())
        return {};
    const int rows = ds.recordCount();
    if (footer.kind == FooterKind::Count)
        return QString::number(rows);
    const int idx = ds.fieldIndex(footer.field);
    if (idx < 0)
        return {};
    // An amount is totalled as the lines show it: the total never tells the
    // clerk another figure than the lines above it add up to.
    const db::FieldDef& def = ds.fieldAt(idx);
    const int shown = def.totalAsShown && def.type == db::FieldType::Float && !def.displayFormat.trimmed().isEmpty()
                          ? db::maskDecimals(def.displayFormat)
                          : -1;
    double sum = 0;
    bool blank = true;
    for (int row = 0; row < rows; ++row) {
        const QVariant v = ds.valueAt(row, idx);
        blank = blank && (!v.isValid() || v.isNull());
        sum += shown < 0 ? v.toDouble() : db::figureShown(v.toDouble(), shown);
    }
    // A total over cells that are all blank is blank, as the print has it
    // (over no lines it is 0).
    if (footer.kind == FooterKind::Sum && rows > 0 && blank)
        return {};
    const double value = footer.kind == FooterKind::Average ? (rows > 0 ? sum / rows : 0.0) : sum;
    const QString format = !footer.text.isEmpty() ? footer.text : ds.fieldAt(idx).displayFormat;
    // Without a format, two decimals at most: what is left of the sum's
    // binary error is not shown.
    return db::formatFloat(format.isEmpty() ? QStringLiteral("0.##") : format, value);
}

QString DBGrid::footerText(const QString& field) const
{
    if (!dataset())
        return {};
    for (const ColumnFooter& f : m_footers) {
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return footerText(*dataset(), f);
    }
    return {};
}

QColor DBGrid::footerBackground(const db::FieldDef* field)
{
    return field ? DatasetModel::tintColor(field->footerBackground) : QColor();
}

QColor DBGrid::footerBackground(const QString& field) const
{
    // Drawn while the grid shows its footer row (see FooterBar).
    if (m_footers.isEmpty())
        return {};
    return footerBackground(m_model->fieldDef(m_model->columnOf(field)));
}

void DBGrid::updateFooters()
{
    if (!m_footerBar->isVisible())
        return;
    // A total wider than its column widens the column, so that the footer
    // shows the whole figure (the bar elides what still does not fit).
    static thread_local bool widening = false;
    if (!widening && dataset()) {
        widening = true;
        const QFontMetrics fm = m_footerBar->fontMetrics();
        for (const ColumnFooter& f : m_footers) {
            // Only a column in sight: widening one the layout is about to
            // hide (a field kept for its footer, a size not used) left it a
            // caption-less gap among the columns.
            const int logical = m_model->columnOf(f.field);
            const db::FieldDef* def = logical < 0 ? nullptr : m_model->fieldDef(logical);
            if (!def || !def->visible || m_view->isColumnHidden(logical) || m_view->columnWidth(logical) == 0)
                continue;
            const int needed = fm.horizontalAdvance(footerText(*dataset(), f)) + 10;
            if (m_view->columnWidth(logical) < needed)
                m_view->setColumnWidth(logical, needed);
        }
        widening = false;
    }
    m_footerBar->update();
}

// ---- cell buttons --------------------------------------------------------------

void DBGrid::setCellButtons(const QList<CellButton>& buttons)
{
    m_cellButtons = buttons;
    m_view->viewport()->update();
    m_frozen->viewport()->update();
}

const CellButton* DBGrid::cellButton(const QString& field) const
{
    for (const CellButton& b : m_cellButtons)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    QTableView* view = watched == m_frozen->viewport() ? static_cast<QTableView*>(m_frozen) : m_view;
    if (watched != view->viewport() || m_cellButtons.isEmpty())
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = view->indexAt(at);
    const db::FieldDef* f = index.isValid() ? m_model->fieldDef(index.column()) : nullptr;
    const CellButton* b = f ? cellButton(f->name) : nullptr;
    if (!b || !cellButtonRect(view->visualRect(index), *b, view->fontMetrics()).contains(at))
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonRelease)
        queueCellButton(index.row(), f->name);
    return true;
}

void DBGrid::queueCellButton(int row, const QString& field)
{
    if (std::exchange(m_cellButtonQueued, true))
        return;
    QTimer::singleShot(0, this, [this, row, field] {
        m_cellButtonQueued = false;
        pressCellButton(row, field);
    });
}

bool DBGrid::pressCellButton(int row, const QString& field)
{
    const CellButton* b = cellButton(field);
    if (!b || !b->onClick || row < 0 || row >= m_model->rowCount())
        return false;
    const auto onClick = b->onClick;   // the handler may replace the buttons
    m_model->moveTo(row);
    setCurrentField(field);
    onClick(row);
    return true;
}

// ---- filter row ------------------------------------------------------------------

void DBGrid::setFilterRowVisible(bool on)
{
    if (filterRowVisible() == on)
        return;
    m_filterRow->setVisible(on);
    if (on)
        layoutFilterRow();
    applyFilterRow();
}

bool DBGrid::filterRowVisible() const
{
    return !m_filterRow->isHidden();
}

void DBGrid::setFilterText(const QString& field, const QString& text)
{
    m_filterTexts.insert(field.toLower(), text);
    if (QLineEdit* e = m_filterRow->box(field); e->text() != text)
        e->setText(text);
    applyFilterRow();
}

QString DBGrid::filterText(const QString& field) const
{
    return m_filterTexts.value(field.toLower());
}

void DBGrid::layoutFilterRow()
{
    if (!m_filterRow->isHidden())
        m_filterRow->layoutBoxes();
}

void DBGrid::applyFilterRow()
{
    db::Dataset* ds = dataset();
    if (!ds)
        return;
    QList<QPair<QString, QString>> wanted;
    if (filterRowVisible())
        for (auto it = m_filterTexts.cbegin(); it != m_filterTexts.cend(); ++it)
            if (!it.value().trimmed().isEmpty() && ds->hasField(it.key()))
                wanted.append({ it.key(), it.value().trimmed() });
    if (wanted.isEmpty()) {
        if (ds->hasGridFilter())
            ds->setGridFilter({});
        return;
    }
    if (ds->state() != db::DatasetState::Browse)
        return;   // a row being edited stays put; the filter follows at the next change
    ds->setGridFilter([wanted](const db::Dataset& d, int) {
        for (const auto& [field, text] : wanted) {
            if (!d.hasField(field))
                continue;   // another query came in: its columns have boxes of their own
            const QVariant v = d.value(field);
            const QString shown = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                                      : v.toString();
            if (!shown.contains(text, Qt::CaseInsensitive))
                return false;
        }
        return true;
    });
}

} // namespace framework
