#include "framework/ui/DBGrid.h"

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
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace framework {

namespace {

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

bool isTyping(const QKeyEvent* e)
{
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Where a cell's button sits: at the right edge, as wide as its caption.
QRect cellButtonRect(const QRect& cell, const QString& caption, const QFontMetrics& fm)
{
    const int w = qBound(16, fm.horizontalAdvance(caption) + 10, cell.width());
    return { cell.right() - w + 1, cell.top(), w, cell.height() };
}

QString cellButtonCaption(const CellButton& b)
{
    return b.caption.isEmpty() ? QStringLiteral("…") : b.caption;
}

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
        QStyledItemDelegate::paint(p, option, index);
        const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
        const CellButton* b = f ? m_grid->cellButton(f->name) : nullptr;
        if (!b)
            return;
        QStyleOptionButton button;
        button.rect = cellButtonRect(option.rect, cellButtonCaption(*b), option.fontMetrics);
        button.text = cellButtonCaption(*b);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, p, w);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
            const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
            const CellButton* b = f ? m_grid->cellButton(f->name) : nullptr;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (b && mouse->button() == Qt::LeftButton
                && cellButtonRect(option.rect, cellButtonCaption(*b), option.fontMetrics).contains(mouse->position().toPoint())) {
                if (type == QEvent::MouseButtonRelease) {
                    const QString field = f->name;
                    const int row = index.row();
                    // After the event: the handler may open a dialog or reload the grid.
                    QTimer::singleShot(0, m_grid, [grid = m_grid, row, field] { grid->pressCellButton(row, field); });
                }
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_grid->enterMovesLikeTab()) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if (isEnter(key) && editor) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_grid->moveNext();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DBGrid* m_grid;
};

} // namespace

// The left columns that stay put: a second view over the same model and
// selection, laid over the main view's left edge.
class FrozenView : public QTableView {
public:
    explicit FrozenView(QWidget* parent) : QTableView(parent) {}
    bool editAt(const QModelIndex& index, EditTrigger trigger, QEvent* event) { return edit(index, trigger, event); }
};

class GridView : public QTableView {
public:
    explicit GridView(DBGrid* grid) : QTableView(grid), m_grid(grid) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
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
        if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier && m_grid->canAppend()
            && currentIndex().row() == model()->rowCount() - 1) {
            m_grid->model()->guard([this] { m_grid->dataset()->append(); });
            return;
        }
        QTableView::keyPressEvent(e);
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
        p.setPen(palette().color(QPalette::Mid));
        for (const ColumnFooter& f : m_grid->m_footers) {
            const int logical = model->columnOf(f.field);
            if (logical < 0 || view->isColumnHidden(logical))
                continue;
            int x;
            if (m_grid->isFrozenColumn(logical)) {
                x = m_grid->m_frozen->horizontalHeader()->sectionViewportPosition(logical);
            } else {
                x = view->horizontalHeader()->sectionViewportPosition(logical);
                if (x < covered)
                    continue;
            }
            const QRect cell(offset + x, 1, view->columnWidth(logical), height() - 2);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
            const db::FieldDef* def = model->fieldDef(logical);
            const bool numeric = def && (def->type == db::FieldType::Integer || def->type == db::FieldType::Float);
            p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | (numeric && f.kind != FooterKind::Static ? Qt::AlignRight : Qt::AlignLeft),
                       m_grid->footerText(f.field));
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

    m_frozen = new FrozenView(m_view);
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

    m_footerBar = new FooterBar(this);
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
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (m_rowSelect || !m_model->columnEditable(i.column()))
            Q_EMIT rowDoubleClicked(i.row());
    });

    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::onModelReset);
    connect(m_model, &DatasetModel::currentRowChanged, this, &DBGrid::syncCurrentFromDataset);
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(m_model, signal, this, &DBGrid::updateFooters);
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

void DBGrid::setColumnReadOnly(const QString& field, bool on)
{
    m_model->setColumnReadOnly(field, on);
}

bool DBGrid::canAppend() const
{
    const db::Dataset* ds = dataset();
    return m_appendAtEnd && !m_rowSelect && !isReadOnly() && ds && ds->active()
        && ds->state() != db::DatasetState::Insert;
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
    double sum = 0;
    for (int row = 0; row < rows; ++row)
        sum += ds.valueAt(row, idx).toDouble();
    const double value = footer.kind == FooterKind::Average ? (rows > 0 ? sum / rows : 0.0) : sum;
    const QString format = !footer.text.isEmpty() ? footer.text : ds.fieldAt(idx).displayFormat;
    if (!format.isEmpty())
        return db::formatFloat(format, value);
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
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

void DBGrid::updateFooters()
{
    if (m_footerBar->isVisible())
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

// ---- layout ----------------------------------------------------------------------

int DBGrid::defaultWidth(int column) const
{
    const db::FieldDef* f = m_model->fieldDef(column);
    if (!f)
        return 60;
    const QFontMetrics fm = m_view->fontMetrics();
    const int title = fm.horizontalAdvance(f->label()) + 16;
    if (f->displayWidth > 0)
        return qMax(f->displayWidth * fm.averageCharWidth() + 10, 24);
    if (f->type == db::FieldType::DateTime)
        return qMax(title, fm.horizontalAdvance(QStringLiteral("2024-01-01")) + 16);
    return qMax(title, 60);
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
        l.columns.append(c);
    }
    l.frozenCols = m_frozenCount;
    return l;
}

void DBGrid::captureLayout()
{
    if (!m_applying)
        m_layout = currentLayout();
    updateFooters();
}

void DBGrid::applyLayout(const GridLayout& layout)
{
    m_applying = true;
    QHeaderView* header = m_view->horizontalHeader();
    int target = 0;
    for (const GridLayoutColumn& c : layout.columns) {
        const int logical = m_model->columnOf(c.field);
        if (logical < 0)
            continue;
        const int from = header->visualIndex(logical);
        if (from != target)
            header->moveSection(from, target);
        m_view->setColumnHidden(logical, !c.visible);
        if (c.visible)
            m_view->setColumnWidth(logical, c.width > 0 ? c.width : defaultWidth(logical));
        ++target;
    }
    m_frozenCount = qMax(0, layout.frozenCols);
    m_applying = false;
    m_layout = currentLayout();
    m_layout.sections = layout.sections;
    updateFrozen();
    updateFooters();
}

void DBGrid::onModelReset()
{
    const db::Dataset* ds = dataset();
    if (!ds)
        return;
    GridLayout designed = GridLayout::fromDataset(*ds);
    for (int i = 0; i < designed.columns.size(); ++i) {
        if (designed.columns[i].width <= 0)
            designed.columns[i].width = defaultWidth(i);
    }
    // A reopen, sort or filter keeps the columns the user arranged; new
    // columns (size columns, another query) start from the designed layout.
    QStringList before, now;
    for (const GridLayoutColumn& c : m_layout.columns)
        before << c.field.toLower();
    for (const GridLayoutColumn& c : designed.columns)
        now << c.field.toLower();
    before.sort();
    now.sort();
    if (!before.isEmpty() && before == now) {
        const GridLayout keep = m_layout;
        applyLayout(keep);
    } else {
        designed.sections = m_layout.sections;
        applyLayout(designed);
    }
    syncCurrentFromDataset(ds->currentRow());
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
    l.load(iniPath, reportName);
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
        a->setObjectName(items.at(i).name);
        a->setToolTip(items.at(i).hint);
        a->setStatusTip(items.at(i).hint);
        a->setCheckable(true);
        a->setChecked(items.at(i).checked);
        connect(a, &QAction::triggered, this, [this, i] {
            toggleColumn(i);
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

void DBGrid::syncCurrentFromDataset(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    int col = m_view->currentIndex().column();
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
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid())
        return;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int visual = header->visualIndex(cur.column()) + 1; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!m_view->isColumnHidden(logical)) {
            m_view->setCurrentIndex(m_model->index(cur.row(), logical));
            return;
        }
    }
    int first = -1;
    for (int visual = 0; visual < header->count() && first < 0; ++visual) {
        if (!m_view->isColumnHidden(header->logicalIndex(visual)))
            first = header->logicalIndex(visual);
    }
    if (cur.row() + 1 < m_model->rowCount()) {
        m_view->setCurrentIndex(m_model->index(cur.row() + 1, first));
    } else if (canAppend()) {
        if (m_model->guard([this] { dataset()->append(); }))
            setCurrentField(m_model->fieldName(first));
    }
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
