/*
 * Shows the report window and the report designer as widgets over form objects that hold the data
 * and do the work. User input goes from a widget to a form method; the form answers with signals,
 * and the view refills its widgets from the form's fields. ParameterPanel serves both windows,
 * either editing a row of parameter values or showing a design whose mouse events go to the drag
 * component. Refilling runs with signals blocked or m_filling set, so that it is not taken for
 * user input.
 */
#include "framework/printing/reports/ui/ReportViews.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/WindowFactories.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace printing::ui {

namespace {

QFont parameterFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

// Items of a two-column list: the first column at 1 pixel, the second at
// 32, a line between them at 30.
class TwoColumnDelegate : public QStyledItemDelegate {
public:
    // The second column is looked up by row number, so it must be in the same order as the combo
    // box's own items.
    TwoColumnDelegate(QStringList second, QObject* parent) : QStyledItemDelegate(parent), m_second(std::move(second)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? QColor(0, 1, 128) : QColor(244, 244, 240));
        p->setPen(selected ? Qt::white : Qt::black);
        const QRect r = option.rect;
        p->drawText(r.adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        // value() yields an empty string for a row past the end, so a shorter second list leaves
        // blanks.
        p->drawText(r.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_second.value(index.row()));
        p->setPen(QColor(128, 1, 128));
        p->drawLine(r.left() + 30, r.top(), r.left() + 30, r.bottom());
    }

private:
    QStringList m_second;
};

// Builds the widget for one control kind; the parent owns it. Both modes of ParameterPanel use it,
// and geometry and current values are left to the caller. Any kind other than label, edit or date
// becomes a combo box.
QWidget* makeControl(int kind, const QString& name, const QString& text, const QStringList& items, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (kind) {
    case KindLabel: {
        auto* l = new QLabel(text, parent);
        l->setFont(parameterFont());
        l->setAttribute(Qt::WA_TranslucentBackground);
        w = l;
        break;
    }
    case KindEdit:
        w = new QLineEdit(text, parent);
        break;
    case KindDate: {
        auto* d = new QDateEdit(parent);
        d->setCalendarPopup(true);
        w = d;
        break;
    }
    default: {
        auto* c = new QComboBox(parent);
        // Editable, so the user can also type a text that is not in the list.
        c->setEditable(true);
        c->addItems(items);
        w = c;
        break;
    }
    }
    // The object name carries the control's name in its own letter case. writeValues and
    // eventFilter read it back to find the field or the design control.
    w->setObjectName(name);
    return w;
}

// Asks for the kind of a new control. The radio buttons get their position in kindCaptions as id,
// so the checked id is itself the kind. Cancelling leaves the form untouched, and its
// ChosenComponentKind keeps the value it had, -1 on a new form.
class TypeDialog : public QDialog {
public:
    TypeDialog(TfrmCType& form, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(form.caption());
        auto* box = new QVBoxLayout(this);
        auto* group = new QGroupBox(QStringLiteral("组件类型"), this);
        auto* inner = new QVBoxLayout(group);
        auto* buttons = new QButtonGroup(this);
        const QStringList captions = TfrmCType::kindCaptions();
        for (int i = 0; i < captions.size(); ++i) {
            auto* r = new QRadioButton(captions[i], group);
            buttons->addButton(r, i);
            inner->addWidget(r);
            r->setChecked(i == form.itemIndex);
        }
        box->addWidget(group);
        auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
        auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(ok);
        row->addWidget(cancel);
        box->addLayout(row);
        connect(ok, &QPushButton::clicked, this, [this, &form, buttons] {
            // Must come before Btn_ApplyClick, which copies itemIndex into ChosenComponentKind.
            form.itemIndex = buttons->checkedId();
            form.Btn_ApplyClick();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
};

void fillTreeWidget(QTreeWidget* tree, const QList<ReportNode>& nodes)
{
    tree->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < nodes.size(); ++i) {
        const ReportNode& n = nodes[i];
        // Items are looked up by the parent's index, so a parent has to stand before its children
        // in nodes.
        auto* item = n.parent < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(items[n.parent]);
        item->setText(0, n.name);
        // The index in nodes is the link between a tree item and the form; nodeIndexOf reads it
        // back. It holds only until the list changes, after which the tree has to be filled again.
        item->setData(0, Qt::UserRole, i);
        items << item;
    }
    tree->expandAll();
}

int nodeIndexOf(const QTreeWidgetItem* item)
{
    // -1 stands for "no node", as with a click on the empty part of the tree.
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* itemOf(QTreeWidget* tree, int index)
{
    // Walks the whole tree. An index of -1 matches no item, so a form without a selection gets
    // null here.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (nodeIndexOf(*it) == index)
            return *it;
    return nullptr;
}

QTreeWidget* makeTree(QWidget* parent, const QString& title)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderLabel(title);
    return tree;
}

} // namespace

// ---- ParameterPanel ---------------------------------------------------------------------

ParameterPanel::ParameterPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ParameterPanel"));
    // A plain child widget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

namespace {
// Tab moves through the editors from top to bottom.
void orderTabsByTop(const QList<QWidget*>& widgets)
{
    // Labels are left out because they take no input. The sort is stable, so editors with the same
    // top keep the order in which they were passed.
    QList<QWidget*> editors;
    for (QWidget* w : widgets)
        if (!qobject_cast<QLabel*>(w))
            editors << w;
    std::stable_sort(editors.begin(), editors.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (int i = 1; i < editors.size(); ++i)
        QWidget::setTabOrder(editors[i - 1], editors[i]);
}
} // namespace

// Deletes the widgets at once and forgets both the row and the design. After this, a change
// callback still held by an old design finds m_design null in followDesign and does nothing.
void ParameterPanel::clear()
{
    for (QWidget* w : std::as_const(m_controls))
        delete w;
    for (QWidget* h : std::as_const(m_handles))
        delete h;
    m_controls.clear();
    m_handles.clear();
    m_row = nullptr;
    m_design = nullptr;
}

void ParameterPanel::showParameters(const QList<ParameterControl>& controls, db::Dataset* row)
{
    // Widgets of the previous report go first. clear() also resets m_row, so the new row can only
    // be set after it.
    clear();
    m_row = row;
    int bottom = 0;
    for (const ParameterControl& pc : controls) {
        QWidget* w = makeControl(pc.kind, pc.name, pc.caption, pc.items, this);
        w->setGeometry(pc.rect);
        bottom = qMax(bottom, pc.rect.bottom());
        // A control takes its value from the field that bears its name. Combo boxes are blanked
        // instead, because adding items selects the first one; BuildReportSQL skips an empty
        // value, so an untouched list sets no condition.
        if (row && row->active() && row->hasField(pc.name)) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(row->asString(pc.name));
            else if (auto* d = qobject_cast<QDateEdit*>(w))
                d->setDate(row->asDateTime(pc.name).date());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentText(QString());
        }
        w->show();
        // Keyed in lower case so that lookups do not depend on the letter case of a name.
        m_controls.insert(pc.name.toLower(), w);
    }
    // Leaves 10 pixels below the lowest control. One at top 10 with height 22 has its bottom at
    // 31, which gives a minimum height of 41.
    setMinimumHeight(bottom + 10);
    orderTabsByTop(m_controls.values());
}

// Copies what the editors show into the parameter row, the reverse of showParameters. Nothing is
// written without an active row. Labels match none of the casts and are passed over, and a date is
// stored as midnight of its day.
void ParameterPanel::writeValues()
{
    if (!m_row || !m_row->active() || m_row->isEmpty())
        return;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        // The map's key is in lower case, so the name is taken from the widget.
        const QString name = it.value()->objectName();
        if (!m_row->hasField(name))
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            m_row->setValue(name, e->text());
        else if (auto* d = qobject_cast<QDateEdit*>(it.value()))
            m_row->setValue(name, QDateTime(d->date(), QTime(0, 0)));
        else if (auto* c = qobject_cast<QComboBox*>(it.value()))
            m_row->setValue(name, c->currentText());
    }
}

// Rebuilds the panel as a design area over the given design, which it uses but does not own. Null
// only empties the panel and detaches it, which has to happen before a design goes away while the
// panel lives on.
void ParameterPanel::showDesign(TCustomClass* design)
{
    clear();
    m_design = design;
    if (!design)
        return;
    for (const auto& dc : design->Controls) {
        QWidget* w = makeControl(dc->kind, dc->name, dc->text, dc->items, this);
        if (auto* d = qobject_cast<QDateEdit*>(w)) {
            d->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
            d->setDate(dc->date);
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            // The delegate draws only the drop-down list. The view does not take ownership of it,
            // so the combo box is made its parent.
            if (dc->ownerDrawn)
                c->view()->setItemDelegate(new TwoColumnDelegate(dc->second, c));
            if (c->count() > 0)
                c->setCurrentIndex(0);
        }
        // Every mouse event of the control goes to the drag component.
        w->installEventFilter(this);
        // The inner line edit of a combo box or date edit receives the mouse itself, so a filter
        // on the outer widget alone would miss those events.
        for (QWidget* child : w->findChildren<QWidget*>())
            child->installEventFilter(this);
        w->setCursor(Qt::SizeAllCursor);
        w->show();
        m_controls.insert(dc->name.toLower(), w);
    }
    // A handle's position in m_handles is its number: eventFilter passes it to the dragger, and
    // followDesign uses it to pick the matching entry of Handles.
    for (int i = 0; i < DragHandleCount; ++i) {
        auto* h = new QWidget(this);
        h->setObjectName(QStringLiteral("DragPoint%1").arg(i));
        h->setAutoFillBackground(true);
        QPalette p = h->palette();
        p.setColor(QPalette::Window, Qt::black);
        h->setPalette(p);
        h->setCursor(HandleCursor(i));
        h->installEventFilter(this);
        m_handles << h;
    }
    // The panel adds itself to the design's callback and keeps the earlier one, which runs first.
    // The QPointer covers a panel deleted while the design still holds this function; a panel that
    // was only detached returns early in followDesign.
    auto previous = design->onChanged;
    QPointer<ParameterPanel> self(this);
    design->onChanged = [previous, self] {
        if (previous)
            previous();
        if (self)
            self->followDesign();
    };
    // The dragger reports through its own callback, so it is given the extended one; a drag then
    // moves the widgets on this panel as well.
    if (design->Dragger)
        design->Dragger->onChanged = design->onChanged;
    // No widget has a position yet, because showDesign leaves geometry to this call. The tab order
    // after it compares tops and needs them set.
    followDesign();
    orderTabsByTop(m_controls.values());
}

void ParameterPanel::followDesign()
{
    if (!m_design)
        return;
    int right = 0, bottom = 0;
    // Rectangles flow from the design to the widgets, never back. A control for which the panel
    // has no widget is skipped.
    for (const auto& dc : m_design->Controls)
        if (QWidget* w = m_controls.value(dc->name.toLower())) {
            w->setGeometry(dc->rect);
            right = qMax(right, dc->rect.right());
            bottom = qMax(bottom, dc->rect.bottom());
        }
    TDragClass* drag = m_design->Dragger.get();
    for (int i = 0; i < m_handles.size(); ++i) {
        QWidget* h = m_handles[i];
        // Handles appear only when the dragger shows them and has a current control.
        const bool on = drag && drag->HandlesVisible && drag->current();
        h->setVisible(on);
        if (on) {
            h->setGeometry(drag->Handles[size_t(i)].rect());
            // Keeps the handle on top of controls that overlap it.
            h->raise();
        }
    }
    // Makes room for the scroll area to reach beyond the outermost control. With a single control
    // at (20, 10) sized 120 x 22, right is 139 and bottom 31, so the minimum is 159 x 51.
    setMinimumSize(right + 20, bottom + 20);
}

bool ParameterPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_design || !m_design->Dragger)
        return QWidget::eventFilter(watched, e);
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease
        && t != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, e);
    auto* me = static_cast<QMouseEvent*>(e);
    // Screen coordinates are used because the widget moves under the pointer during a drag, which
    // would shift positions measured relative to it.
    const QPoint screen = me->globalPosition().toPoint();
    TDragClass& drag = *m_design->Dragger;
    // -1 when the event does not come from a handle; it then belongs to a control or one of its
    // parts.
    const int handle = int(m_handles.indexOf(qobject_cast<QWidget*>(watched)));
    if (handle >= 0) {
        if (t == QEvent::MouseButtonPress)
            drag.HandleMouseDown(handle, screen, me->button());
        else if (t == QEvent::MouseMove)
            drag.HandleMouseMove(handle, screen, me->buttons(), me->modifiers());
        else if (t == QEvent::MouseButtonRelease)
            drag.HandleMouseUp(handle, me->button());
        return true;
    }
    // The control (or a part of it, such as a combo box's edit).
    QWidget* w = qobject_cast<QWidget*>(watched);
    // Climbs to the direct child of the panel, which is the widget that bears the control's name.
    // An event from a combo box's inner edit ends up at the combo box.
    while (w && w->parentWidget() != this)
        w = w->parentWidget();
    if (!w)
        return QWidget::eventFilter(watched, e);
    DesignControl* dc = m_design->control(w->objectName());
    if (!dc)
        return QWidget::eventFilter(watched, e);
    if (t == QEvent::MouseButtonPress) {
        drag.ControlMouseDown(dc, screen, me->button());
        // The click is reported after the dragger has handled the press, so the listener meets the
        // dragger's updated state.
        if (m_design->OnControlClick)
            m_design->OnControlClick(dc->name);
    } else if (t == QEvent::MouseMove) {
        drag.ControlMouseMove(dc, screen, me->buttons(), me->modifiers());
    } else if (t == QEvent::MouseButtonRelease) {
        drag.ControlMouseUp(dc);
    }
    // The event stops here, so the controls do not react as live editors: no caret is placed, no
    // list drops down and no text gets selected.
    return true;
}

// ---- shared toolbar -----------------------------------------------------------------------

ReportWindowBase::ReportWindowBase(framework::ToolForm* form, QWidget* parent) : QWidget(parent), m_toolForm(form)
{
    // A form without a parent becomes the window's child and is destroyed with it. The factories
    // below rely on this and keep no pointer.
    if (!form->parent())
        form->setParent(this);
    // Closing destroys the window instead of hiding it, so the next opening starts with a new
    // form.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(form->caption());
}

void ReportWindowBase::buildToolBar(QVBoxLayout* box)
{
    QToolBar* bar = framework::addToolBar(this, box);
    const QList<framework::ToolItem> items = m_toolForm->toolItems();
    // Every action runs through trigger(), which starts the tool by its item name and updates the
    // buttons afterwards.
    framework::createToolActions(this, items, m_actions, [this](const QString& n) { return trigger(n); }, false);
    framework::fillToolBar(bar, items, m_actions, framework::buildToolMenus(this, items, m_actions));
    connect(m_toolForm, &framework::ToolForm::buttonsChanged, this, &ReportWindowBase::refreshTools);
    connect(m_toolForm, &framework::ToolForm::closeRequested, this, [this] { framework::closeView(this); });
    refreshTools();
}

void ReportWindowBase::refreshTools()
{
    // Button states are asked from the form each time and not stored here, so this may be called
    // as often as needed.
    framework::applyToolStates(m_actions, [this](const QString& n) { return m_toolForm->toolState(n); });
}

bool ReportWindowBase::trigger(const QString& itemName)
{
    const bool ran = m_toolForm->runTool(itemName);
    // A tool may change what is possible next, so the states are read again whether or not it ran.
    refreshTools();
    return ran;
}

// ---- report window -------------------------------------------------------------------------

ReportView::ReportView(TfrmReport* form, QWidget* parent) : ReportWindowBase(form, parent), m_form(form)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    buildToolBar(box);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = makeTree(split, QStringLiteral("报表查询"));
    auto* right = new QWidget(split);
    right->setObjectName(QStringLiteral("RightPanel"));
    auto* rbox = new QVBoxLayout(right);
    rbox->setContentsMargins(0, 0, 0, 0);
    m_area = new QGroupBox(QStringLiteral("查询条件"), right);
    m_area->setObjectName(QStringLiteral("ConditionArea"));
    auto* abox = new QVBoxLayout(m_area);
    abox->setContentsMargins(2, 2, 2, 2);
    m_panel = new ParameterPanel(m_area);
    abox->addWidget(m_panel);
    rbox->addWidget(m_area);
    m_grid = new framework::DBGrid(right);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(&form->AdoItem);
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->setColumnMenuEnabled(true);
    m_grid->setPrompter(&form->dm().prompt());
    rbox->addWidget(m_grid, 1);
    // The hint is a child of the grid and in no layout, so it floats over the rows. Its size and
    // place therefore have to be set by hand, here and in followParameters.
    m_hint = new QLabel(TfrmReport::HintText(), m_grid);
    m_hint->setObjectName(QStringLiteral("HintPanel"));
    m_hint->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid gray; padding: 12px; }"));
    m_hint->adjustSize();
    split->setStretchFactor(1, 1);
    split->setSizes({ 180, 620 });
    box->addWidget(split, 1);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(status);
        status->addWidget(m_status[i], i == 0 ? 2 : 1);
    }
    box->addWidget(status);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        m_grid->model()->guard([this, item] {
            // Qt does not support exceptions that leave a slot, so a database error is shown here
            // instead of travelling into the event loop.
            try {
                m_form->TreeView1Change(nodeIndexOf(item));
            } catch (const db::DbError& e) {
                m_form->dm().prompt().error(e.message());
            }
        });
    });
    connect(m_form, &TfrmReport::treeChanged, this, &ReportView::fillTree);
    connect(m_form, &TfrmReport::parametersChanged, this, &ReportView::followParameters);
    connect(m_form, &TfrmReport::resultChanged, this, [this] {
        m_hint->setVisible(m_form->HintVisible);
        m_grid->buildColumnMenu();
    });
    connect(m_form, &framework::ToolForm::statusChanged, this, &ReportView::followStatus);
    // Runs after the connections are made, so signals sent while the form starts up already reach
    // the view. The three calls below then show the form's state even if it sent none.
    m_grid->model()->guard([this] { m_form->FormCreate(); });
    fillTree();
    followParameters();
    followStatus();
}

ReportView::~ReportView()
{
    // The dataset lives inside the form, which as a child of this window may be destroyed before
    // the grid. The grid has to let go of it first.
    m_grid->setDataset(nullptr);
}

void ReportView::fillTree()
{
    // Clearing the tree and setting the current item would otherwise emit currentItemChanged and
    // run TreeView1Change, although the user selected nothing.
    QSignalBlocker block(m_tree);
    fillTreeWidget(m_tree, m_form->Nodes);
    if (QTreeWidgetItem* item = itemOf(m_tree, m_form->SelectedIndex))
        m_tree->setCurrentItem(item);
}

void ReportView::followParameters()
{
    m_panel->showParameters(m_form->ParameterControls, &m_form->ParameterRow);
    // Visibility and height come from the form, which decides whether the report has parameters to
    // show; the group box gets 20 pixels more than the form asks for.
    m_area->setVisible(m_form->ParameterAreaVisible);
    m_area->setFixedHeight(m_form->ParameterAreaHeight + 20);
    m_hint->setText(m_form->CurrentHint());
    m_hint->adjustSize();
    m_hint->setVisible(m_form->HintVisible);
    // Centres the hint across the grid and places it a third of the way down the spare height. A
    // grid of 620 x 400 with a hint of 200 x 100 puts it at (210, 100). The lower limit of 0 keeps
    // its top left corner visible in a small grid.
    m_hint->move(qMax(0, (m_grid->width() - m_hint->width()) / 2), qMax(0, (m_grid->height() - m_hint->height()) / 3));
}

void ReportView::followStatus()
{
    // The form's two texts go to the first and the third label.
    m_status[0]->setText(m_form->statusText(0));
    m_status[2]->setText(m_form->statusText(1));
}

bool ReportView::trigger(const QString& itemName)
{
    // Tools work on the form's parameter row and not on the widgets, so what was typed has to
    // reach the row before any tool runs.
    m_panel->writeValues();
    return ReportWindowBase::trigger(itemName);
}

void ReportView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A window is shown again after being hidden or minimised, but the form's start-up must run
    // only once.
    if (m_shown)
        return;
    m_shown = true;
    m_form->FormShow();
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub)
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            // Reacts only to the change from inactive to active; other changes, such as maximising
            // an active window, are ignored.
            if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                m_form->FormActivate();
        });
    // Outside an MDI subwindow no state change will ever arrive, so the form is activated
    // directly. The same is done when the subwindow already counts as active or has no MDI area.
    if (!sub || sub->isActiveWindow() || !sub->mdiArea())
        m_form->FormActivate();
    // The hint's place depends on the grid's size, which was not final in the constructor.
    followParameters();
}

void ReportView::closeEvent(QCloseEvent* e)
{
    // The form decides whether the window may close; a refusal has to be passed on with ignore(),
    // or Qt would close it anyway.
    if (!m_form->closeWindow()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// ---- designer -------------------------------------------------------------------------------

ReportEditView::ReportEditView(TfrmReportEdit* form, QWidget* parent) : ReportWindowBase(form, parent), m_form(form)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    buildToolBar(box);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = makeTree(split, QStringLiteral("报表"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clicks and keys never start an edit. Renaming goes through the form, which asks for it with
    // renameRequested, so a double click is free to open a report.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* right = new QSplitter(Qt::Vertical, split);
    m_scroll = new QScrollArea(right);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    // The panel keeps its own size and is scrolled; followDesign sizes it explicitly for that
    // reason.
    m_scroll->setWidgetResizable(false);
    m_grid = new framework::DBGrid(right);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataset(&form->DBGridEh1);
    m_grid->setTitleHints(form->gridTitleHints);
    m_grid->setAppendAtEnd(false);
    m_grid->setEnterMovesLikeTab(true);
    // The panes hold the SQL of the report opened by a double click, which
    // a single click elsewhere in the tree does not change: their title
    // names that report.
    auto* sql = new QWidget(right);
    auto* sqlBox = new QVBoxLayout(sql);
    sqlBox->setContentsMargins(0, 2, 0, 0);
    sqlBox->setSpacing(2);
    m_sqlTitle = new QLabel(sql);
    m_sqlTitle->setObjectName(QStringLiteral("SqlTitle"));
    sqlBox->addWidget(m_sqlTitle);
    m_memo1 = new QPlainTextEdit(sql);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    sqlBox->addWidget(m_memo1, 1);
    m_memo2 = new QPlainTextEdit(right);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    right->setSizes({ 220, 160, 140, 60 });
    split->setStretchFactor(1, 1);
    split->setSizes({ 180, 620 });
    box->addWidget(split, 1);

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    QHash<QString, QAction*> popupActions;
    for (const framework::ToolItem& it : TfrmReportEdit::popupItems()) {
        if (it.separatorBefore)
            popup->addSeparator();
        QAction* a = popup->addAction(it.caption);
        a->setObjectName(it.name);
        const QString name = it.name;
        connect(a, &QAction::triggered, this, [this, name] { m_form->runPopup(name); });
        popupActions.insert(it.name, a);
    }
    popup->addSeparator();
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this, popup, popupActions](const QPoint& pos) {
        QTreeWidgetItem* item = m_tree->itemAt(pos);
        // Has to run before popupEnabled is read, since the form is told here which node the menu
        // is for. Without a node no menu appears.
        if (!m_form->TreeView1ContextPopup(nodeIndexOf(item)))
            return;
        // An item missing from popupEnabled reads as false and is greyed out.
        for (auto it = popupActions.cbegin(); it != popupActions.cend(); ++it)
            it.value()->setEnabled(m_form->popupEnabled.value(it.key()));
        popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_form->TreeView1Change(nodeIndexOf(item)); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        try {
            m_form->TreeView1DblClick(nodeIndexOf(item));
        } catch (const db::DbError& e) {
            m_form->dm().prompt().error(e.message());
        }
        // Kept on the open report, the tree marks that one again.
        if (QTreeWidgetItem* selected = itemOf(m_tree, m_form->SelectedIndex); selected && selected != m_tree->currentItem()) {
            // Marking the item again only corrects the display; unblocked, it would run
            // TreeView1Change as if the user had moved there.
            QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(selected);
        }
    });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_filling)
            return;
        const int index = nodeIndexOf(item);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (index < 0 || index >= m_form->Nodes.size())
            return;
        bool ok = false;
        // The form checks and stores the new name. ok stays false on a refusal and on a database
        // error alike, and both lead to the old text being put back.
        try {
            ok = m_form->TreeView1Edited(item->text(0));
        } catch (const db::DbError& e) {
            m_form->dm().prompt().error(e.message());
        }
        if (!ok) {
            // Restoring the text also counts as an item change, which must not be handled as a
            // further rename.
            QSignalBlocker block(m_tree);
            item->setText(0, m_form->Nodes[index].name);
        }
    });
    connect(m_form, &TfrmReportEdit::renameRequested, this, [this](int index) {
        if (QTreeWidgetItem* item = itemOf(m_tree, index)) {
            // Changing the flags emits itemChanged, which the handler above would take for a
            // finished edit. The block is lifted before the editor opens, because the accepted
            // text has to arrive through that same signal.
            QSignalBlocker block(m_tree);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            block.unblock();
            m_tree->editItem(item);
        }
    });
    connect(m_memo1, &QPlainTextEdit::textChanged, this, [this] {
        // While the memo is being filled, the form's text is the source. Writing it back could
        // alter it, since the editor turns "\r\n" into "\n", and an untouched report could then
        // look edited.
        if (!m_filling)
            m_form->Memo1 = m_memo1->toPlainText();
    });
    connect(m_memo2, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_form->Memo2 = m_memo2->toPlainText();
    });
    connect(m_form, &TfrmReportEdit::treeChanged, this, &ReportEditView::fillTree);
    connect(m_form, &TfrmReportEdit::designChanged, this, &ReportEditView::followDesign);
    m_grid->model()->guard([this] { m_form->FormCreate(); });
    fillTree();
    followDesign();
}

ReportEditView::~ReportEditView()
{
    // The form owns both the grid's dataset and the design, and it may be destroyed before these
    // widgets. Grid and panel are therefore detached while the form still exists.
    m_grid->setDataset(nullptr);
    if (m_panel)
        m_panel->showDesign(nullptr);
}

void ReportEditView::fillTree()
{
    // Makes the itemChanged handler ignore the texts being set; the blocker below also keeps the
    // selection from reaching the form.
    m_filling = true;
    {
        QSignalBlocker block(m_tree);
        fillTreeWidget(m_tree, m_form->Nodes);
        if (QTreeWidgetItem* item = itemOf(m_tree, m_form->SelectedIndex))
            m_tree->setCurrentItem(item);
    }
    m_filling = false;
    followTitle();
}

void ReportEditView::followTitle()
{
    const QString name = m_form->currentReportName();
    m_sqlTitle->setText(name.isEmpty() ? QStringLiteral("SQL语句（没有打开的报表）")
                                       : QStringLiteral("报表“%1”的SQL语句").arg(name));
}

void ReportEditView::followDesign()
{
    // A fresh design area for every report opened.
    auto* panel = new ParameterPanel;
    // With no report open DesignControls may be null, which gives an empty panel.
    panel->showDesign(m_form->DesignControls.get());
    panel->adjustSize();
    // Fills the visible part of the scroll area even when the controls need less: a panel with a
    // minimum of 159 x 51 in a 600 x 200 viewport becomes 600 x 200.
    panel->resize(qMax(panel->minimumWidth(), m_scroll->viewport()->width()),
                  qMax(panel->minimumHeight(), m_scroll->viewport()->height()));
    // Detached before it is deleted, so the old panel no longer follows the design.
    if (m_panel)
        m_panel->showDesign(nullptr);
    m_scroll->setWidget(panel);   // deletes the previous one
    m_panel = panel;
    // Setting the memo texts emits textChanged; the flag keeps both handlers from writing to the
    // form.
    m_filling = true;
    m_memo1->setPlainText(m_form->Memo1);
    m_memo2->setPlainText(m_form->Memo2);
    m_filling = false;
    // What is typed belongs to the report open in the design area; with
    // none open there is nothing to keep it, so the panes take nothing.
    const bool open = m_form->CurrentReportID != 0;
    for (QPlainTextEdit* memo : { m_memo1, m_memo2 }) {
        // The editors are locked and take the window's background colour while CurrentReportID is
        // 0, so the state can be seen.
        memo->setReadOnly(!open);
        QPalette p = memo->palette();
        p.setColor(QPalette::Base, open ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
        memo->setPalette(p);
    }
    m_memo1->setPlaceholderText(open ? QStringLiteral("报表的主体SQL语句（查询条件接在其后）")
                                     : QStringLiteral("双击左边的报表，打开后才能编辑它的SQL语句"));
    m_memo2->setPlaceholderText(open ? QStringLiteral("接在查询条件之后的SQL语句，如 ORDER BY、GROUP BY") : QString());
    followTitle();
}

bool ReportEditView::trigger(const QString& itemName)
{
    // A tool started from the keys (Ctrl+S) finds the control's cell still
    // being typed: its figure goes to the row first, as leaving the cell
    // does; one the cell refuses stops the tool, the keys staying in that
    // cell. 取消 drops it with the rest of the edits.
    if (itemName != QLatin1String("UndelBtn") && !m_grid->finishTyping()) {
        // The refused tool did not run, but the buttons are still brought in line with the form's
        // present state.
        refreshTools();
        return false;
    }
    return ReportWindowBase::trigger(itemName);
}

void ReportEditView::closeEvent(QCloseEvent* e)
{
    // The cell being typed is left before the closing question: a figure
    // it refuses keeps the window open and the keys in that cell.
    if (!m_grid->finishTyping()) {
        refreshTools();
        e->ignore();
        return;
    }
    // Asked only after the cell's value has reached the row, so the form counts it among the
    // pending changes.
    if (!m_form->closeWindow()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// ---- registration ---------------------------------------------------------------------------

void registerReportWindows(core::WindowRegistry& registry)
{
    registry.registerChild(QStringLiteral("TfrmReport"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        // The request's caption and module number take precedence; a module number that is not
        // positive falls back to 301. The view takes over the new form through its base class.
        auto* form = new TfrmReport(dm, framework::requestCaption(r, QStringLiteral("报表查询(&Q)")),
                                    r.moduleNO > 0 ? r.moduleNO : 301);
        return new ReportView(form);
    });
    registry.registerChild(QStringLiteral("TfrmReportEdit"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        auto* form = new TfrmReportEdit(dm, framework::requestCaption(r, QStringLiteral("报表设计(&E)")),
                                        r.moduleNO > 0 ? r.moduleNO : 302);
        return new ReportEditView(form);
    });
    core::QtPrompter::registerDialogView(QStringLiteral("CType"), [](core::DialogForm& form, QWidget* parent) {
        // The prompter passes dialogs as their base type. A form of another class is answered with
        // false, the same result as a cancelled dialog.
        auto* type = dynamic_cast<TfrmCType*>(&form);
        if (!type)
            return false;
        TypeDialog dialog(*type, parent);
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace printing::ui
