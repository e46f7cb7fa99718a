#include "framework/ui/Base2View.h"

#include "framework/Base2_Page.h"
#include "framework/Base3.h"
#include "framework/HeaderButtons.h"
#include "core/GridModel.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetChangeObserver.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/HeaderBinding.h"
#include "framework/ui/ListViews.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace framework {

Base2View::Base2View(TfrmBase2* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    if (!m_form->parent())
        m_form->setParent(this);
    setWindowTitle(m_form->caption());

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    m_toolBar = addToolBar(this, box);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    box->addWidget(splitter, 1);

    m_list = new DBGrid(splitter);
    m_list->setObjectName(QStringLiteral("DBGrid2"));
    m_list->setRowSelect(true);
    m_list->setReadOnly(true);
    m_list->setDataset(&m_form->AdoMaster);
    m_list->setFrozenColumns(m_form->frozenListColumns);
    m_list->model()->setRowBackground(
        [this](int row) { return m_form->billPrinted(row) ? QColor(187, 218, 156) : QColor(); });
    // The list shows the columns the form names, in that order.
    connect(m_list->model(), &QAbstractItemModel::modelReset, this, &Base2View::applyListColumns);

    auto* panel2 = new QWidget(splitter);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* right = new QVBoxLayout(panel2);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    m_header = new QFrame(panel2);
    m_header->setObjectName(QStringLiteral("Panel1"));
    m_header->setFrameShape(QFrame::StyledPanel);
    buildHeader(m_header);
    right->addWidget(m_header);

    m_lines = new DBGrid(panel2);
    m_lines->setObjectName(QStringLiteral("DBGrid1"));
    m_lines->setDataset(&m_form->AdoItem);
    m_lines->setFooters(m_form->lineFooters);
    m_lines->setColumnMenuEnabled(true);
    m_lines->setPrompter(&m_form->dm().prompt());
    m_lines->setTypingBlocked([this](const QString& field) { return m_form->IsLookupOnlyColumn(field); });
    // Down or Tab past the last line adds one exactly when 增行 could.
    m_lines->setAppendAllowed([this] {
        const ToolState add = m_form->toolState(QStringLiteral("bbAdd"));
        return add.enabled && add.visible;
    });
    right->addWidget(createLinesArea(), 1);

    splitter->addWidget(m_list);
    splitter->addWidget(panel2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ kListPaneWidth, 800 });
    m_splitter = splitter;
    // The list pane takes the width of its columns as the window opens,
    // never the width the lines need (see fitListPane).
    connect(splitter, &QSplitter::splitterMoved, this, [this] { m_paneMovedByUser = true; });
    connect(m_list->model(), &QAbstractItemModel::modelReset, this, [this] {
        if (!m_paneSettled)
            queueListPaneFit();
    });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    const int widths[4] = { 100, 100, 0, 400 };
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(status);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (widths[i] > 0)
            m_status[i]->setMinimumWidth(widths[i]);
        if (i == 2) {
            m_progress = new QProgressBar(status);
            m_progress->setMaximumWidth(200);
            m_progress->hide();
            status->addWidget(m_progress);
            m_status[i]->hide();
            continue;
        }
        status->addWidget(m_status[i], i == 3 ? 1 : 0);
    }
    box->addWidget(status);

    buildToolBar();

    // Keeps the header editors on the current bill.
    m_masterObserver = std::make_unique<DatasetChangeObserver>([this] { refreshHeader(); }, false);
    m_form->AdoMaster.addObserver(m_masterObserver.get());

    connect(m_form, &TfrmBase2::buttonsChanged, this, &Base2View::refreshTools);
    connect(m_form, &TfrmBase2::statusChanged, this, &Base2View::refreshStatus);
    connect(m_form, &TfrmBase2::linesReloaded, this, &Base2View::applyLineLayout);
    // Lines that come to need more width (size columns shown, a bill of
    // more columns) take it back from the list.
    connect(m_form, &TfrmBase2::linesReloaded, this, &Base2View::queueListPaneFit);
    connect(m_form, &TfrmBase2::lineColumnsChanged, this, &Base2View::queueListPaneFit);
    connect(m_form, &TfrmBase2::lineColumnsChanged, this, &Base2View::applyLineColumns);
    connect(m_form, &TfrmBase2::focusLines, this, [this] {
        commitHeader();
        m_lines->view()->setFocus();
    });
    connect(m_form, &TfrmBase2::closeRequested, this, [this] { closeView(this); });

    guarded([this] { m_form->FormCreate(); });
    refreshTools();
    refreshStatus();
    refreshHeader();
}

Base2View::~Base2View()
{
    // A header editor that holds the focus loses it while the window goes
    // (a top-level window is closed by its destructor); what it signals then
    // must not reach this view, whose form is already gone.
    for (QWidget* child : findChildren<QWidget*>())
        child->disconnect(this);
    // The grids let go of the datasets before an adopted form (a child
    // created before them) goes away with its datasets.
    m_form->AdoMaster.removeObserver(m_masterObserver.get());
    for (DBGrid* g : { m_list, m_lines, m_subLines })
        if (g)
            g->setDataset(nullptr);
    qDeleteAll(m_bindings);
    if (m_form->parent() == this)
        delete m_form;
}

QWidget* Base2View::createLinesArea()
{
    auto* base3 = qobject_cast<TfrmBase3*>(m_form);
    auto* paged = qobject_cast<TfrmBase2_Page*>(m_form);
    if (!base3 && !paged)
        return m_lines;
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_pages->addTab(m_lines, QStringLiteral("单据明细"));
    m_pages->widget(0)->setObjectName(QStringLiteral("TabSheet1"));
    QWidget* second = createSecondPage();
    second->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->addTab(second, base3 ? base3->page1Caption : paged->page1Caption);
    connect(m_pages, &QTabWidget::currentChanged, this, [this, base3, paged](int page) {
        if (m_syncingPage)
            return;
        guarded([&] {
            if (base3)
                base3->RzPageControl1Change(page);
            else
                paged->setPage(page);
        });
        syncPage();
    });
    if (base3) {
        // Sub-lines of the current line stand out.
        m_subLines->model()->setRowBackground([base3](int row) {
            return base3->isSubLineOfCurrentLine(row) ? QColor(255, 210, 210) : QColor();
        });
        connect(m_lines->model(), &DatasetModel::currentRowChanged, m_subLines->model(), &DatasetModel::refreshAll);
        connect(m_lines->view(), &QAbstractItemView::doubleClicked, this, [this, base3] {
            guarded([base3] { base3->DBGrid1DblClick(); });
            syncPage();
        });
    }
    return m_pages;
}

QWidget* Base2View::createSecondPage()
{
    db::Dataset* detail = nullptr;
    QList<ColumnFooter> footers;
    if (auto* base3 = qobject_cast<TfrmBase3*>(m_form)) {
        detail = &base3->ADODetail;
        footers = base3->subLineFooters;
    } else if (auto* paged = qobject_cast<TfrmBase2_Page*>(m_form)) {
        detail = &paged->ADODetail;
    }
    m_subLines = new DBGrid(this);
    m_subLines->setObjectName(QStringLiteral("DBGridEh1"));
    m_subLines->setDataset(detail);
    m_subLines->setFooters(footers);
    m_subLines->setPrompter(&m_form->dm().prompt());
    return m_subLines;
}

void Base2View::setSecondPage(QWidget* page)
{
    if (!m_pages || !page)
        return;
    const QString caption = m_pages->tabText(1);
    QWidget* old = m_pages->widget(1);
    m_pages->removeTab(1);
    if (old != m_subLines)
        old->deleteLater();
    else
        old->hide();
    page->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->insertTab(1, page, caption);
}

void Base2View::syncPage()
{
    if (!m_pages)
        return;
    int page = m_pages->currentIndex();
    if (auto* base3 = qobject_cast<TfrmBase3*>(m_form))
        page = base3->currentPage();
    else if (auto* paged = qobject_cast<TfrmBase2_Page*>(m_form))
        page = paged->currentPage();
    if (page == m_pages->currentIndex())
        return;
    m_syncingPage = true;
    m_pages->setCurrentIndex(page);
    m_syncingPage = false;
}

void Base2View::queueListPaneFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(this, &Base2View::fitListPane, Qt::QueuedConnection);
}

void Base2View::fitListPane()
{
    m_fitQueued = false;
    // A pane the clerk sized stays as it is.
    if (m_paneMovedByUser || !isVisible())
        return;
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2 || sizes[0] + sizes[1] <= 0)
        return;
    const auto shownWidth = [](const DBGrid* grid) {
        const QTableView* v = grid->view();
        int w = v->verticalHeader()->width() + 2 * v->frameWidth() + 4;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c))
                w += v->columnWidth(c);
        return w;
    };
    // The list shows its columns whole (a bill number or date cut at the
    // pane's edge reads as another) as far as the lines keep the width
    // their columns need; never narrower than designed. The same whether
    // the window opens on bills or on none.
    const int total = sizes[0] + sizes[1];
    // Room for a scroll bar in both: the list may come to more bills than it shows.
    const int listNeed = shownWidth(m_list) + m_list->view()->verticalScrollBar()->sizeHint().width();
    const int linesNeed = shownWidth(m_lines) + m_lines->view()->verticalScrollBar()->sizeHint().width();
    // Whatever the lines need, the list shows whole the column that names
    // the bill (its number, or the production order a requirement reads
    // by): the first one after the state mark.
    const QTableView* listView = m_list->view();
    int nameNeed = listView->verticalHeader()->width() + 2 * listView->frameWidth() + 4
                   + listView->verticalScrollBar()->sizeHint().width();
    const QHeaderView* header = listView->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (listView->isColumnHidden(c))
            continue;
        nameNeed += listView->columnWidth(c);
        const db::FieldDef* f = m_list->model()->fieldDef(c);
        if (f && f->name.compare(QLatin1String("State"), Qt::CaseInsensitive) != 0)
            break;
    }
    int want = std::max(kListPaneWidth, std::min(listNeed, total - linesNeed));
    // Once the bills and their lines are shown, a save, a refresh or the
    // next bill leave the panes where the clerk saw them, but for lines
    // that need more than they have; only the window changing size fits
    // them anew.
    if (m_paneSettled && !m_resized)
        want = std::min(want, sizes[0]);
    want = std::max(want, std::min(nameNeed, total / 2));
    m_resized = false;
    if (want != sizes[0])
        m_splitter->setSizes({ want, total - want });
    if (m_form->AdoMaster.active() && m_form->AdoItem.active())
        m_paneSettled = true;
}

void Base2View::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_resized = true;
    queueListPaneFit();
}

QWidget* Base2View::headerPanel() const
{
    return m_header;
}

QWidget* Base2View::headerEditor(const QString& field) const
{
    for (const HeaderBinding* b : m_bindings) {
        if (b->decl.field.compare(field, Qt::CaseInsensitive) == 0)
            return b->line ? b->line : b->widget;
    }
    return nullptr;
}

QLabel* Base2View::statusPanel(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[panel] : nullptr;
}

bool Base2View::guarded(const std::function<void()>& step)
{
    return m_lines->model()->guard(step);
}

// ---- toolbar ---------------------------------------------------------------------

void Base2View::buildToolBar()
{
    const QList<ToolItem> items = m_form->toolItems();
    // Every action first, so that the drop-downs find their entries.
    createToolActions(this, items, m_actions, [this](const QString& name) { return trigger(name); }, true);
    QList<ToolItem> onBar = items;
    if (const auto* carried = dynamic_cast<const HeaderButtons*>(m_form)) {
        const QStringList off = carried->offToolbarItems();
        onBar.erase(std::remove_if(onBar.begin(), onBar.end(), [&off](const ToolItem& it) { return off.contains(it.name); }),
                    onBar.end());
    }
    fillToolBar(m_toolBar, onBar, m_actions, buildToolMenus(this, items, m_actions));
}

void Base2View::dropUntouchedRows()
{
    // A line a grid added that nothing was typed into is no line of the
    // bill: no tool and no closing question ever sees it.
    for (DBGrid* g : { m_lines, m_subLines })
        if (g)
            g->dropUntouchedRow();
}

bool Base2View::finishTyping()
{
    for (DBGrid* g : { m_lines, m_subLines })
        if (g && !g->finishTyping())
            return false;
    return true;
}

bool Base2View::trigger(const QString& itemName)
{
    // A tool started from the keys (Ctrl+S) finds the cell still being
    // typed: its figure goes to the line first, as leaving the cell does
    // (a click on the tool has done so already); one the cell refuses
    // stops the tool, and the keys stay in that cell. 取消 drops it with
    // the rest of the edits.
    if (itemName != QLatin1String("bbCancel") && !finishTyping()) {
        refreshTools();
        return false;
    }
    commitHeader();
    // 删行 on the line the grid added past the last one (Down, Tab or Enter
    // once too often) takes that line away and nothing else: the bill's own
    // 删行 would act on the stored line above it.
    if (itemName == QLatin1String("bbDel")) {
        DBGrid* shown = m_pages && m_subLines && m_pages->currentWidget() == m_subLines ? m_subLines : m_lines;
        if (shown->takeAwayAppendedRow()) {
            refreshTools();
            return true;
        }
    }
    dropUntouchedRows();
    const bool ran = m_form->runTool(itemName);
    refreshTools();
    // A save that did not go through leaves the bill to be mended: the keys
    // typed next belong to the cell the lines show as current, however the
    // save was started. The refusal's box took the focus from whatever held
    // it (a cell editor it closed, a toolbar button that was clicked), and
    // the window would hand the keys to its first field, the bill number.
    if (itemName == QLatin1String("bbSave") && m_form->editing())
        m_lines->takeKeys();
    return ran;
}

void Base2View::refreshTools()
{
    applyToolStates(m_actions, [this](const QString& name) { return m_form->toolState(name); });
    for (auto it = m_itemButtons.cbegin(); it != m_itemButtons.cend(); ++it) {
        const ToolState s = m_form->toolState(it.key());
        it.value()->setEnabled(s.enabled);
        it.value()->setVisible(s.visible);
    }
    m_header->setEnabled(m_form->headerEnabled());
    const bool ro = m_form->headerReadOnly();
    for (HeaderBinding* b : m_bindings) {
        // A form may change an editor's own read-only flag as its record
        // changes (rights per column, a combo tied to a check box).
        for (const HeaderEditor& e : m_form->headerEditors)
            if (e.field == b->decl.field)
                b->decl.readOnly = e.readOnly;
        b->setReadOnly(b->decl.readOnly || b->decl.kind == EditorKind::Label || (b->decl.tag != 8 && ro));
    }
    m_list->setEnabled(m_form->listEnabled());
    m_lines->setReadOnly(m_form->lineGridReadOnly());
    m_lines->setCellButtons(m_form->lineButtons);
    syncPage();
    if (m_subLines)
        m_subLines->setReadOnly(m_form->lineGridReadOnly());
    if (auto* base3 = qobject_cast<TfrmBase3*>(m_form)) {
        // 查找记录 shows the filter rows of both grids while it is down.
        m_lines->setFilterRowVisible(base3->filterRowsShown());
        if (m_subLines) {
            m_subLines->setCellButtons(base3->subLineButtons);
            m_subLines->setFilterRowVisible(base3->filterRowsShown());
        }
    }
}

void Base2View::refreshStatus()
{
    for (int i = 0; i < 4; ++i)
        m_status[i]->setText(m_form->statusText(i));
    const int max = m_form->progressMaximum();
    m_progress->setVisible(max > 0);
    if (max > 0) {
        m_progress->setMaximum(max);
        m_progress->setValue(m_form->progressValue());
    }
}

void Base2View::applyListColumns()
{
    if (m_form->listColumns.isEmpty())
        return;
    GridLayout l = m_list->currentLayout();
    GridLayout shown;
    shown.frozenCols = m_form->frozenListColumns;
    for (const QString& name : m_form->listColumns) {
        const int i = l.indexOf(name);
        if (i < 0)
            continue;
        GridLayoutColumn c = l.columns.takeAt(i);
        c.visible = true;
        shown.columns.append(c);
    }
    for (GridLayoutColumn& c : l.columns)
        c.visible = false;
    shown.columns.append(l.columns);
    m_list->applyLayout(shown);
}

void Base2View::applyLineLayout()
{
    m_lines->applyLayout(m_form->lineLayout);
    m_lines->setLayoutStore(m_form->dm().UserConfigFile, m_form->dm().form.ReportName);
    m_lines->setFooters(m_form->lineFooters);
    applyLineColumns();
    m_lines->setReadOnly(m_form->lineGridReadOnly());
}

void Base2View::applyLineColumns()
{
    // Size columns, their labels and sum footers as the form decides them.
    core::GridModel grid;
    m_form->fillLineGrid(grid);
    m_lines->applyGridModel(grid);
}

// ---- header panel ------------------------------------------------------------------

void Base2View::buildHeader(QFrame* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const QFontMetrics fm = fontMetrics();
    for (const HeaderEditor& ed : m_form->headerEditors) {
        QLineEdit* line = nullptr;
        QWidget* w = createHeaderWidget(ed, panel, line);
        if (QToolButton* button = headerButton(w)) {
            const auto onButton = ed.onButton;
            connect(button, &QToolButton::clicked, this, [this, onButton] {
                if (!onButton || !m_form->headerEnabled())
                    return;
                commitHeader();
                guarded([this, onButton] {
                    m_form->takeFormContext();
                    onButton();
                });
                refreshHeader();
            });
        }
        if (ed.width > 0)
            w->setMinimumWidth(ed.width * fm.averageCharWidth() + 12);
        auto* binding = new HeaderBinding(ed, w, line);
        m_bindings.append(binding);

        QWidget* input = line ? line : w;
        input->installEventFilter(this);
        if (auto* e = qobject_cast<QLineEdit*>(input)) {
            connect(e, &QLineEdit::textEdited, this, [this, binding] {
                binding->dirty = true;
                beginHeaderEdit();
            });
            connect(e, &QLineEdit::editingFinished, this, [this] { commitHeader(); });
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(input)) {
            connect(m, &QPlainTextEdit::textChanged, this, [this, binding] {
                binding->dirty = true;
                beginHeaderEdit();
            });
        } else if (auto* c = qobject_cast<QComboBox*>(input)) {
            connect(c, &QComboBox::currentTextChanged, this, [this, binding] {
                binding->dirty = true;
                commitHeader();
            });
        } else if (auto* d = qobject_cast<QDateEdit*>(input)) {
            connect(d, &QDateEdit::dateChanged, this, [this, binding] {
                binding->dirty = true;
                commitHeader();
            });
        } else if (auto* b = qobject_cast<QCheckBox*>(input)) {
            connect(b, &QCheckBox::toggled, this, [this, binding] {
                binding->dirty = true;
                commitHeader();
            });
        }

        const int col = ed.column * 2;
        if (ed.kind != EditorKind::Check) {
            auto* label = new QLabel(ed.caption, panel);
            label->setBuddy(input);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(label, ed.row, col);
        }
        grid->addWidget(w, ed.row, col + 1, 1, qMax(1, ed.columnSpan * 2 - 1));
    }
    // Tool items the window carries on header buttons, one above the other
    // right of the editors.
    if (const auto* carried = dynamic_cast<const HeaderButtons*>(m_form)) {
        const int buttonColumn = grid->columnCount();
        int buttonRow = 0;
        for (const HeaderButtons::Button& hb : carried->headerButtons()) {
            auto* b = new QPushButton(hb.caption, panel);
            b->setObjectName(hb.name);
            b->setFocusPolicy(Qt::NoFocus);
            const QString item = hb.item;
            connect(b, &QPushButton::clicked, this, [this, item] { trigger(item); });
            grid->addWidget(b, buttonRow++, buttonColumn);
            m_itemButtons.insert(item, b);
        }
    }
    // Editors keep their size; spare width goes to the right.
    grid->setColumnStretch(grid->columnCount(), 1);
    if (m_form->headerEditors.isEmpty() && m_itemButtons.isEmpty())
        panel->hide();
}

QPushButton* Base2View::headerItemButton(const QString& objectName) const
{
    for (QPushButton* b : m_itemButtons)
        if (b->objectName() == objectName)
            return b;
    return nullptr;
}

void Base2View::beginHeaderEdit()
{
    // The first key in a header editor puts the bill into editing, as a
    // data-aware edit does, so 保存 and 取消 are there at once.
    db::Dataset& ds = m_form->AdoMaster;
    if (ds.active() && !ds.isEmpty() && ds.state() == db::DatasetState::Browse)
        guarded([&ds] { ds.edit(); });
}

void Base2View::commitHeader()
{
    db::Dataset& ds = m_form->AdoMaster;
    for (HeaderBinding* b : m_bindings)
        b->commit(ds, m_form->dm().prompt(), [this](const std::function<void()>& step) { return guarded(step); });
}

void Base2View::refreshHeader()
{
    for (HeaderBinding* b : m_bindings) {
        QWidget* input = b->line ? b->line : b->widget;
        if (b->dirty && input->hasFocus())
            continue;   // the user is typing there; the record gets it on leaving
        b->show(m_form->AdoMaster);
        // A bill that shows its lines' sizes reads 尺码 ticked.
        if (m_form->LineSizes && b->decl.field == m_form->SizeUseField && m_form->billUsesSizes())
            if (auto* box = qobject_cast<QCheckBox*>(b->widget)) {
                const QSignalBlocker block(box);
                box->setChecked(true);
            }
    }
}

bool Base2View::eventFilter(QObject* watched, QEvent* e)
{
    // A drop-down being opened offers what its list holds now.
    if (qobject_cast<QComboBox*>(watched)) {
        const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
        if (e->type() == QEvent::MouseButtonPress
            || (key && (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier))))
            syncHeaderLists();
    }
    // Enter moves on like Tab in the header, as in the grids.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit*>(watched)) {
            commitHeader();
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- life cycle --------------------------------------------------------------------

void Base2View::activateForm()
{
    if (!m_shown) {
        m_activatePending = true;
        return;
    }
    guarded([this] { m_form->FormActivate(); });
    syncHeaderLists();
}

void Base2View::syncHeaderLists()
{
    bool changed = false;
    guarded([&] { changed = m_form->ReadHeaderLists(); });
    if (!changed)
        return;
    for (HeaderBinding* b : m_bindings) {
        if (b->decl.listType.isEmpty())
            continue;
        for (const HeaderEditor& e : m_form->headerEditors) {
            if (e.field != b->decl.field || e.pickList == b->decl.pickList)
                continue;
            b->decl.pickList = e.pickList;
            if (auto* c = qobject_cast<QComboBox*>(b->widget)) {
                const QSignalBlocker block(c);
                const QString text = c->currentText();
                c->clear();
                c->addItems(e.pickList);
                c->setCurrentText(text);
                if (!c->isEditable())
                    c->setCurrentIndex(c->findText(text));
            }
        }
    }
}

void Base2View::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    guarded([this] { m_form->FormShow(); });
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub) {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                        activateForm();
                });
    }
    if (!sub || sub->isActiveWindow() || m_activatePending || !sub->mdiArea()) {
        m_activatePending = false;
        activateForm();
    }
    refreshTools();
    refreshStatus();
    refreshHeader();
}

void Base2View::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    // The keys were in the lines (a cell being typed, which the closing
    // question's box would end) or nowhere in particular.
    const QWidget* typing = QApplication::focusWidget();
    const bool inLines = !typing || !isAncestorOf(typing) || m_lines->isAncestorOf(typing);
    // The cell being typed is left before the question: a figure it
    // refuses keeps the window open and the keys in that cell.
    if (!finishTyping()) {
        refreshTools();
        e->ignore();
        return;
    }
    commitHeader();
    dropUntouchedRows();
    bool closed = false;
    guarded([&] { closed = m_form->closeWindow(); });
    if (!closed) {
        refreshTools();
        // Still open: a save the closing question started was refused, or
        // the clerk chose to go on; the keys go back to the current cell.
        if (m_form->editing() && inLines)
            m_lines->takeKeys();
        e->ignore();
        return;
    }
    m_closed = true;
    e->accept();
}

} // namespace framework
