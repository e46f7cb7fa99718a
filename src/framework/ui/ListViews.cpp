#include "framework/ui/ListViews.h"

#include "framework/Base1_Check.h"
#include "framework/FBase1_Page.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace framework {

// ---- shared window ---------------------------------------------------------------------

ToolFormView::ToolFormView(ToolForm* form, db::Dataset* rows, QWidget* parent)
    : QWidget(parent), m_form(form), m_rows(rows)
{
    if (!m_form->parent())
        m_form->setParent(this);
}

ToolFormView::~ToolFormView()
{
    // The adopted form (and its datasets) may go before the grids: the grids
    // let go of them first.
    if (m_grid)
        m_grid->setDataset(nullptr);
}

void ToolFormView::build()
{
    setWindowTitle(m_form->caption());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_toolBar = addToolBar(this, box);
    if (!m_form->filters.isEmpty()) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setFrameShape(QFrame::StyledPanel);
        buildFilters(panel);
        box->addWidget(panel);
    }
    m_grid = new DBGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(m_rows);
    m_grid->setFooters(m_form->gridFooters);
    m_grid->setColumnMenuEnabled(true);
    m_grid->setPrompter(&m_form->dm().prompt());
    m_grid->setToolTip(m_form->gridHint);
    m_grid->setTitleHints(m_form->gridTitleHints);
    m_grid->model()->setPendingRows(m_form->pendingRows);
    // A list whose 新增 adds rows to the grid's own rows: Down or Tab past the
    // last row adds one exactly when 新增 could, past a row just typed too, as
    // a bill's lines do, whichever view shows the list. The next record typed
    // goes into a row of its own, never over the last cell of the one before.
    if (auto* list = qobject_cast<TfrmBase1*>(m_form); list && m_rows == &list->AdoItem) {
        m_grid->setAppendAllowed([list] { return list->toolState(QStringLiteral("bbAdd")).enabled; });
        // The row added is the row 新增 adds, with what 新增 fills in.
        m_grid->setAppendRowBy([list] { return list->appendGridRow(); });
    }
    box->addWidget(createGridArea(), 1);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("StatusPanel0"));
    m_status->setMinimumWidth(120);
    status->addWidget(m_status);
    box->addWidget(status);
    buildToolBar();

    connect(m_form, &ToolForm::buttonsChanged, this, &ToolFormView::refreshTools);
    connect(m_form, &ToolForm::statusChanged, this, &ToolFormView::refreshStatus);
    connect(m_form, &ToolForm::layoutChanged, this, [this] {
        m_grid->applyLayout(m_form->gridLayout);
        // A window sets its footers as its rows open, before the layout.
        m_grid->setFooters(m_form->gridFooters);
        m_grid->setLayoutStore(m_form->dm().UserConfigFile, m_form->dm().form.ReportName.isEmpty()
                                                                 ? m_form->caption()
                                                                 : m_form->dm().form.ReportName);
    });
    connect(m_form, &ToolForm::closeRequested, this, [this] { closeView(this); });
    m_grid->model()->guard([this] { callFormCreate(); });
    refreshTools();
}

QWidget* ToolFormView::createGridArea()
{
    return m_grid;
}

DBGrid* ToolFormView::shownGrid() const
{
    if (!m_grid)
        return nullptr;
    // A page of a QTabWidget sits in the tab widget's stack.
    QWidget* stack = m_grid->parentWidget();
    if (auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
        if (auto* shown = qobject_cast<DBGrid*>(pages->currentWidget()))
            return shown;
    return m_grid;
}

void createToolActions(QWidget* view, const QList<ToolItem>& items, QHash<QString, QAction*>& actions,
                       const std::function<bool(const QString&)>& trigger, bool statusTips)
{
    for (const ToolItem& it : items) {
        auto* a = new QAction(it.caption, view);
        a->setObjectName(it.name);
        a->setToolTip(it.hint);
        if (statusTips)
            a->setStatusTip(it.hint);
        a->setCheckable(it.checkable);
        if (!it.shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(it.shortcut));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            view->addAction(a);   // shortcuts of drop-down entries work too
        }
        const QString name = it.name;
        QObject::connect(a, &QAction::triggered, view, [trigger, name] { trigger(name); });
        actions.insert(it.name, a);
    }
}

QHash<QString, QMenu*> buildToolMenus(QWidget* view, const QList<ToolItem>& items,
                                      const QHash<QString, QAction*>& actions)
{
    QHash<QString, QMenu*> menus;
    for (const ToolItem& it : items) {
        if (it.menuOf.isEmpty())
            continue;
        QMenu*& menu = menus[it.menuOf];
        if (!menu) {
            menu = new QMenu(view);
            menu->setObjectName(it.menuOf == QLatin1String("bbAddList") ? QStringLiteral("AddsMenu")
                                : it.menuOf == QLatin1String("bbQuery") ? QStringLiteral("QueryMenu")
                                : it.menuOf == QLatin1String("bbPrints") ? QStringLiteral("PrintMenu")
                                                                          : it.menuOf + QStringLiteral("Menu"));
        }
        if (it.separatorBefore)
            menu->addSeparator();
        menu->addAction(actions.value(it.name));
    }
    return menus;
}

void fillToolBar(QToolBar* bar, const QList<ToolItem>& items, const QHash<QString, QAction*>& actions,
                 const QHash<QString, QMenu*>& menus)
{
    for (const ToolItem& it : items) {
        if (!it.menuOf.isEmpty())
            continue;
        if (it.separatorBefore)
            bar->addSeparator();
        QAction* a = actions.value(it.name);
        bar->addAction(a);
        if (QMenu* menu = menus.value(it.name)) {
            a->setMenu(menu);
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
}

QToolBar* addToolBar(QWidget* view, QVBoxLayout* box)
{
    auto* bar = new QToolBar(QStringLiteral("工具栏"), view);
    bar->setObjectName(QStringLiteral("dxBarManager1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    box->addWidget(bar);
    return bar;
}

void applyToolStates(const QHash<QString, QAction*>& actions, const std::function<ToolState(const QString&)>& stateOf)
{
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        const ToolState s = stateOf(it.key());
        QAction* a = it.value();
        a->setEnabled(s.enabled);
        a->setVisible(s.visible);
        if (a->isCheckable())
            a->setChecked(s.checked);
    }
}

void closeView(QWidget* view)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget()))
        sub->close();
    else
        view->close();
}

void ToolFormView::buildToolBar()
{
    const QList<ToolItem> items = m_form->toolItems();
    createToolActions(this, items, m_actions, [this](const QString& name) { return trigger(name); }, false);
    fillToolBar(m_toolBar, items, m_actions, buildToolMenus(this, items, m_actions));
}

QWidget* createFilterEditor(const FilterControl& f, QWidget* parent)
{
    QWidget* w = nullptr;
    if (f.kind == EditorKind::CodeName) {
        auto* c = new CodeNameCombo(parent);
        c->setItems(f.items, f.itemNames);
        c->setCurrentIndex(c->findText(f.text));
        w = c;
    } else if (f.kind == EditorKind::Combo || f.kind == EditorKind::ComboList) {
        auto* c = new QComboBox(parent);
        c->setEditable(f.kind == EditorKind::Combo);
        c->addItems(f.items);
        c->setCurrentText(f.text);
        w = c;
    } else if (f.kind == EditorKind::Date) {
        auto* d = new QDateEdit(QDate::fromString(f.text, Qt::ISODate), parent);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        w = d;
    } else if (f.kind == EditorKind::Check) {
        auto* b = new QCheckBox(f.caption, parent);
        b->setChecked(f.text == QLatin1String("1"));
        w = b;
    } else {
        w = new QLineEdit(f.text, parent);
    }
    w->setObjectName(f.name);
    w->setVisible(f.visible);
    if (!f.hint.isEmpty())
        w->setToolTip(f.hint);
    return w;
}

QString filterEditorText(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* d = qobject_cast<const QDateEdit*>(w))
        return d->date().toString(Qt::ISODate);
    if (auto* b = qobject_cast<const QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

void showFilterInEditor(const FilterControl& f, QWidget* w)
{
    const QSignalBlocker block(w);
    w->setVisible(f.visible);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != f.text)
            e->setText(f.text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        if (items != f.items) {
            if (auto* coded = dynamic_cast<CodeNameCombo*>(c)) {
                coded->setItems(f.items, f.itemNames);
            } else {
                c->clear();
                c->addItems(f.items);
            }
        }
        c->setCurrentIndex(c->findText(f.text));
        if (c->isEditable())
            c->setCurrentText(f.text);
    } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
        const QDate date = QDate::fromString(f.text, Qt::ISODate);
        if (date.isValid())
            d->setDate(date);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->setChecked(f.text == QLatin1String("1"));
    }
}

QList<QWidget*> layFilterRows(const QList<FilterControl>& filters, QWidget* parent, QVBoxLayout* rows, int perRow,
                              int minWidth, QHBoxLayout*& lastRow)
{
    QList<QWidget*> editors;
    QHBoxLayout* row = nullptr;
    int inRow = 0;
    for (const FilterControl& f : filters) {
        // A box without a caption of its own completes the one before it (a
        // period's second date, the number of a condition): never a row alone.
        const bool continues = f.caption == QStringLiteral("至") || (f.caption.isEmpty() && f.kind != EditorKind::Check);
        if (!row || (inRow >= perRow && !continues)) {
            if (row)
                row->addStretch(1);
            row = new QHBoxLayout;
            rows->addLayout(row);
            inRow = 0;
        }
        QLabel* label = nullptr;
        if (!f.caption.isEmpty() && f.kind != EditorKind::Check) {
            label = new QLabel(f.caption, parent);
            row->addWidget(label);
        }
        QWidget* w = createFilterEditor(f, parent);
        if (label) {
            label->setBuddy(w);
            label->setVisible(f.visible);
        }
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
            w->setMinimumWidth(minWidth);
        row->addWidget(w);
        editors << w;
        ++inRow;
    }
    if (!row) {
        row = new QHBoxLayout;
        rows->addLayout(row);
    }
    lastRow = row;
    return editors;
}

void ToolFormView::buildFilters(QWidget* panel)
{
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    QHBoxLayout* row = nullptr;
    const QList<QWidget*> editors = layFilterRows(m_form->filters, panel, rows, 7, 80, row);
    for (int i = 0; i < editors.size(); ++i) {
        const FilterControl& f = m_form->filters.at(i);
        QWidget* w = editors.at(i);
        m_filters.insert(f.name, w);
        // Only what the user does reaches the form: the boxes shown again
        // after it are set with their signals blocked.
        const QString name = f.name;
        auto changed = [this, name] { filterEdited(name); };
        if (auto* b = qobject_cast<QCheckBox*>(w))
            connect(b, &QCheckBox::clicked, this, changed);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            connect(c, &QComboBox::activated, this, changed);
        else if (auto* d = qobject_cast<QDateEdit*>(w))
            connect(d, &QDateEdit::dateChanged, this, changed);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            connect(e, &QLineEdit::editingFinished, this, changed);
    }
    row->addStretch(1);
}

void ToolFormView::writeFilters()
{
    for (const FilterControl& f : m_form->filters) {
        QWidget* w = m_filters.value(f.name);
        if (!w)
            continue;
        showFilterInEditor(f, w);
        // A hidden filter takes its caption with it; a caption the form
        // changed (another tab) is shown.
        if (w->parentWidget())
            for (QLabel* label : w->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label->buddy() == w) {
                    label->setVisible(f.visible);
                    label->setText(f.caption);
                }
    }
}

void ToolFormView::readFilters()
{
    for (FilterControl& f : m_form->filters)
        if (QWidget* w = m_filters.value(f.name))
            f.text = filterEditorText(w);
}

void ToolFormView::filterEdited(const QString& name)
{
    readFilters();
    auto shown = [this] {
        QStringList out;
        for (const FilterControl& f : m_form->filters)
            out << f.text << f.caption << (f.visible ? QStringLiteral("1") : QStringLiteral("0"));
        return out;
    };
    const QStringList before = shown();
    m_grid->model()->guard([&] { m_form->FilterChanged(name); });
    if (shown() != before)
        writeFilters();
}

bool ToolFormView::finishTyping()
{
    for (DBGrid* g : { m_grid, shownGrid() })
        if (g && !g->finishTyping())
            return false;
    return true;
}

bool ToolFormView::trigger(const QString& itemName)
{
    // A tool started from the keys (Ctrl+S) finds the cell still being
    // typed: its figure goes to the row first, as leaving the cell does;
    // one the cell refuses stops the tool, the keys staying in that cell.
    // 取消 drops it with the rest of the edits.
    if (itemName != QLatin1String("bbCancel") && !finishTyping()) {
        refreshTools();
        return false;
    }
    // 删除 on the row the grid added past the last one (Enter, Tab or Down
    // once too often) takes that row away and nothing else: the window's
    // own 删除 would act on the stored row above it.
    if (itemName == QLatin1String("bbDel") && m_grid->takeAwayAppendedRow()) {
        refreshTools();
        return true;
    }
    // A row the grid added that nothing was typed into is no record: the
    // tool never sees it.
    m_grid->dropUntouchedRow();
    readFilters();
    // A print follows the columns on the screen, those of the page shown.
    m_form->gridLayout = m_grid->currentLayout();
    if (DBGrid* shown = shownGrid(); shown && shown != m_grid)
        m_form->takeShownGrid(shown->dataset(), shown->currentLayout(), shown->footers());
    else
        m_form->takeShownGrid(nullptr, {}, {});
    const bool ran = m_form->runTool(itemName);
    writeFilters();
    refreshTools();
    // A row added in the grid is typed from its first column on, wherever
    // the cursor stood in the row before.
    db::Dataset* ds = m_grid ? m_grid->dataset() : nullptr;
    if (ran && itemName == QLatin1String("bbAdd") && ds && ds->state() == db::DatasetState::Insert) {
        for (const GridLayoutColumn& c : m_grid->currentLayout().columns) {
            if (c.visible) {
                m_grid->setCurrentField(c.field);
                break;
            }
        }
        m_grid->view()->setFocus();
    }
    return ran;
}

void ToolFormView::refreshTools()
{
    applyToolStates(m_actions, [this](const QString& name) { return m_form->toolState(name); });
    if (m_grid) {
        m_grid->setReadOnly(m_form->gridReadOnly());
        m_grid->setCellButtons(m_form->gridButtons);
        const QAction* find = m_actions.value(QStringLiteral("bbFind"));
        m_grid->setFilterRowVisible(find && find->isCheckable() && m_form->toolState(QStringLiteral("bbFind")).checked);
    }
}

void ToolFormView::refreshStatus()
{
    m_status->setText(m_form->statusText(0));
}

void ToolFormView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    m_grid->model()->guard([this] { callFormShow(); });
    writeFilters();
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub)
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                m_grid->model()->guard([this] { callFormActivate(); });
        });
    if (!sub || sub->isActiveWindow() || !sub->mdiArea())
        m_grid->model()->guard([this] { callFormActivate(); });
    refreshTools();
    refreshStatus();
}

void ToolFormView::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    // The cell being typed is left before the closing question: a figure
    // it refuses keeps the window open and the keys in that cell.
    if (!finishTyping()) {
        refreshTools();
        e->ignore();
        return;
    }
    m_grid->dropUntouchedRow();
    bool closed = false;
    m_grid->model()->guard([&] { closed = m_form->closeWindow(); });
    if (!closed) {
        // The pending changes stay; the window gets out of the way.
        refreshTools();
        e->ignore();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->showMinimized();
        return;
    }
    m_closed = true;
    e->accept();
}

// ---- list bases -------------------------------------------------------------------------

Base1View::Base1View(TfrmBase1* form, QWidget* parent) : ToolFormView(form, &form->AdoItem, parent), m_list(form)
{
    build();
    if (auto* check = qobject_cast<TfrmBase1_Check*>(form)) {
        m_grid->view()->viewport()->installEventFilter(this);
        if (check->MultiSelect) {
            QTableView* table = m_grid->view();
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // What the audit walks is what the grid shows marked; rows read
            // again, sorted, added or deleted move or lose their marks without
            // a change of selection being signalled.
            const auto tell = [check, table] {
                QList<int> rows;
                for (const QItemSelectionRange& range : table->selectionModel()->selection())
                    for (int r = range.top(); r <= range.bottom(); ++r)
                        rows << r + 1;
                check->setMarkedRows(rows);
            };
            connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, tell);
            connect(m_grid->model(), &QAbstractItemModel::modelReset, this, tell);
            for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
                connect(m_grid->model(), signal, this, tell);
        }
    }
}

bool Base1View::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        auto* check = qobject_cast<TfrmBase1_Check*>(m_list);
        const QModelIndex at = m_grid->view()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (check && at.isValid()) {
            if (e->type() == QEvent::MouseButtonPress)
                check->DBGrid1MouseDown(at.row() + 1);
            else
                check->DBGrid1MouseUp(at.row() + 1);
        }
    }
    return ToolFormView::eventFilter(watched, e);
}

// ---- query bases ------------------------------------------------------------------------

FBase1View::FBase1View(TfrmFBase1* form, QWidget* parent) : ToolFormView(form, &form->AdoItem, parent), m_query(form)
{
    build();
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->model()->setRowBackground([this](int row) { return m_query->RowColour ? m_query->RowColour(row) : QColor(); });
    connect(form, &TfrmFBase1::focusGrid, this, [this] { m_grid->view()->setFocus(); });
    connect(m_grid, &DBGrid::rowDoubleClicked, this, [this](int) { m_grid->model()->guard([this] { m_query->DBGrid1DblClick(); }); });
}

FBase1View::~FBase1View()
{
    if (m_grid2)
        m_grid2->setDataset(nullptr);
}

QWidget* FBase1View::createGridArea()
{
    auto* paged = qobject_cast<TfrmFBase1_Page*>(m_query);
    if (!paged)
        return m_grid;
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_pages->addTab(m_grid, paged->TabSheet1Caption);
    m_grid2 = new DBGrid(m_pages);
    m_grid2->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid2->setDataset(&paged->AdoItem1);
    m_grid2->setReadOnly(true);
    m_grid2->setRowSelect(true);
    m_pages->addTab(m_grid2, paged->TabSheet2Caption);
    connect(paged, &TfrmFBase1_Page::grid2LayoutChanged, this, [this, paged] {
        m_grid2->applyLayout(paged->grid2Layout);
        m_grid2->setLayoutStore(paged->dm().UserConfigFile, paged->pageReportName(1));
        m_grid2->setFooters(paged->grid2Footers);
    });
    // A window without a second caption shows its first page alone.
    if (paged->TabSheet2Caption.isEmpty())
        m_pages->tabBar()->setVisible(false);
    connect(m_pages, &QTabWidget::currentChanged, this, [this, paged](int page) {
        readFilters();
        m_grid->model()->guard([&] { paged->RzPageControl1Change(page); });
        refreshTools();
    });
    return m_pages;
}

} // namespace framework
