/*
 * Puts Qt widgets on the administration forms: two windows for roles and user rights, and modal
 * dialogs for the password, the role name and the system parameters. The windows build their
 * widgets around the grid of ToolFormView, hand clicks to the form, and refill from the form's
 * data when it signals a change. The dialogs copy what was typed into the form, let the form
 * decide, and stay open when it refuses. The system parameter dialog differs in that each edit
 * goes into the form at once, and only the confirm button asks the form to write.
 */
#include "system/ui/AdminViews.h"

#include "core/DataModule.h"
#include "core/ui/QtPrompter.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "system/Password.h"
#include "system/SysParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace admin::ui {

// ---- roles -------------------------------------------------------------------------

RoleView::RoleView(admin::TfrmRole* form, QWidget* parent) : ToolFormView(form, &form->AdoListData, parent), m_role(form)
{
    // Building belongs in this constructor's body: createGridArea() is virtual, and while the base
    // constructor runs the override here cannot be reached.
    build();
    m_grid->setRowSelect(true);
    connect(form, &admin::TfrmRole::treeChanged, this, &RoleView::fillTree);
    connect(form, &admin::TfrmRole::checksChanged, this, &RoleView::fillChecks);
    connect(form, &framework::ToolForm::buttonsChanged, this, &RoleView::refreshTools);
    connect(form, &framework::ToolForm::statusChanged, this, &RoleView::refreshStatus);
    connect(form, &framework::ToolForm::closeRequested, this, [this] { framework::closeView(this); });
}

// Lays out the role tree on the left, and on the right the tab bar above the grid and the
// operation check list. The handlers for current item, tab and check state also fire when code
// changes the widgets, so each of them tests m_filling first.
QWidget* RoleView::createGridArea()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The root node is only a heading and has no parent, so it never reaches the form as a
        // role name. The item is null when the tree loses its current item.
        if (!m_filling && item && item->parent())
            m_grid->model()->guard([&] { m_role->TreeView1Change(item->text(0)); });
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->parent())
            trigger(QStringLiteral("bbEdit"));
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_tree->itemAt(at);
        // Right 1 is also what callFormShow() uses to enable the check list, so both ways of
        // changing rights open and close together.
        if (!item || !m_role->right(1))
            return;
        // Selecting the node first runs TreeView1Change() for it. SelectAllClick() is given no
        // role name, so without this step it would follow the role selected before the right
        // click.
        m_tree->setCurrentItem(item);
        QMenu menu;
        QAction* grant = menu.addAction(QStringLiteral("授予全部权限"));
        QAction* revoke = menu.addAction(QStringLiteral("撤消全部权限"));
        grant->setEnabled(item->parent() != nullptr);
        revoke->setEnabled(item->parent() != nullptr);
        // The position arrives in viewport coordinates, so the viewport does the mapping. The
        // result is null when the menu is dismissed, and then no rights are touched.
        QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(at));
        if (chosen)
            m_grid->model()->guard([&] { m_role->SelectAllClick(chosen == grant ? 1 : 0); });
        refreshTools();
    });
    split->addWidget(m_tree);

    auto* right = new QWidget;
    auto* box = new QVBoxLayout(right);
    box->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("TabSet1"));
    // A tab bar also emits this when its first tab is added or its current tab is removed, which
    // happens each time callFormShow() rebuilds the tabs.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (!m_filling)
            m_grid->model()->guard([&] { m_role->TabSet1Change(i); });
    });
    box->addWidget(m_tabs);
    auto* lower = new QSplitter(Qt::Horizontal);
    // With this policy Qt builds the context menu from the grid's own actions, so adding the two
    // actions below is all it takes.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* all = new QAction(QStringLiteral("全选"), m_grid);
    auto* none = new QAction(QStringLiteral("全清"), m_grid);
    connect(all, &QAction::triggered, this, [this] { m_grid->model()->guard([&] { m_role->N1Click(1); }); refreshTools(); });
    connect(none, &QAction::triggered, this, [this] { m_grid->model()->guard([&] { m_role->N1Click(0); }); refreshTools(); });
    m_grid->addAction(all);
    m_grid->addAction(none);
    lower->addWidget(m_grid);
    m_checks = new QListWidget;
    m_checks->setObjectName(QStringLiteral("CheckListBox1"));
    // Emitted for any change to an item, including the flags and check state set in fillChecks();
    // without the test each refill would be sent to the form as clicks.
    connect(m_checks, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling)
            return;
        const int row = m_checks->row(item);
        const bool on = item->checkState() == Qt::Checked;
        m_grid->model()->guard([&] { m_role->CheckListBox1ClickCheck(row, on); });
        refreshTools();
    });
    lower->addWidget(m_checks);
    lower->setStretchFactor(0, 3);
    box->addWidget(lower, 1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    return split;
}

// Lets the form load first, since the tabs, the current tab and the role nodes are read from it
// afterwards. The tabs are rebuilt from nothing, so showing the form again does not double them.
void RoleView::callFormShow()
{
    m_role->FormShow();
    m_filling = true;
    while (m_tabs->count())
        m_tabs->removeTab(0);
    for (const auto& t : m_role->tabs)
        m_tabs->addTab(t.caption);
    // currentTab may be negative; -1, for example, becomes tab 0.
    m_tabs->setCurrentIndex(qMax(0, m_role->currentTab));
    // The flag is released before the two fills because each of them sets and clears it itself.
    m_filling = false;
    fillTree();
    fillChecks();
    m_grid->setReadOnly(true);
    m_checks->setEnabled(m_role->right(1));
}

// Rebuilds the tree from roleNodes and selects the node of the form's current role, or the root
// when no node matches. The flag stays set until the selection is made, so the form is not told of
// a role change it caused itself.
void RoleView::fillTree()
{
    m_filling = true;
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, { QStringLiteral("角色列表") });
    QTreeWidgetItem* current = root;
    for (const QString& name : m_role->roleNodes) {
        auto* node = new QTreeWidgetItem(root, { name });
        // The nodes carry only names, so the id is looked up by name and compared with
        // currentRoleID. The lookup moves the cursor of ADORole.
        if (m_role->ADORole.locate(QStringLiteral("RoleName"), name)
            && m_role->ADORole.asInt(QStringLiteral("RoleID")) == m_role->currentRoleID)
            current = node;
    }
    root->setExpanded(true);
    m_tree->setCurrentItem(current);
    m_filling = false;
}

// Refills the check list from checks(). The row number is what CheckListBox1ClickCheck() receives
// on a click, so the rows must stay in the order of the captions, unsorted and without extra
// entries.
void RoleView::fillChecks()
{
    // The list is null until createGridArea() has made it.
    if (!m_checks)
        return;
    m_filling = true;
    m_checks->clear();
    const admin::OperationChecks c = m_role->checks();
    for (int i = 0; i < c.captions.size(); ++i) {
        auto* item = new QListWidgetItem(c.captions.at(i), m_checks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.checked.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

// ---- user rights -------------------------------------------------------------------

PopedomView::PopedomView(admin::PopedomForm* form, QWidget* parent)
    : ToolFormView(form, form->page(0).rows.get(), parent), m_popedom(form)
{
    build();
    connect(form, &admin::PopedomForm::treeChanged, this, &PopedomView::fillTree);
    connect(form, &framework::ToolForm::buttonsChanged, this, &PopedomView::refreshTools);
    connect(form, &framework::ToolForm::statusChanged, this, &PopedomView::refreshStatus);
    connect(form, &framework::ToolForm::closeRequested, this, [this] { framework::closeView(this); });
}

// The grids are child widgets and outlive this body, as Qt deletes them in the QWidget destructor.
// Detaching the extra ones here means they no longer refer to the form's page datasets by then;
// m_grid is left to the base class, which was given its dataset.
PopedomView::~PopedomView()
{
    for (framework::DBGrid* g : m_grids)
        if (g != m_grid)
            g->setDataset(nullptr);
}

// Makes one tab with a grid for each page of the form. Tab index, position in m_grids and page
// number are the same, and RzPageControl1Change() depends on that when it gets the tab index.
QWidget* PopedomView::createGridArea()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    // This signal comes from mouse clicks and not from code selecting an item, so fillTree() needs
    // no flag to keep the form quiet.
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { m_grid->model()->guard([&] { m_popedom->TreeView1Click(item->text(0)); }); });
    split->addWidget(m_tree);
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    for (int i = 0; i < m_popedom->pageCount(); ++i) {
        // Page 0 reuses the base class's grid, already bound to that page's rows through the
        // constructor. The others get their dataset, prompter and a name here: page 1 becomes
        // DBGrid2.
        framework::DBGrid* g = i == 0 ? m_grid : new framework::DBGrid;
        if (i > 0) {
            g->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
            g->setDataset(m_popedom->page(i).rows.get());
            g->setPrompter(&m_popedom->dm().prompt());
        }
        g->setEnterMovesLikeTab(true);
        m_grids << g;
        m_pages->addTab(g, m_popedom->page(i).caption);
    }
    // Connected after the tabs are added, because adding the first one already changes the current
    // index and would reach the form as a page change.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int i) { m_popedom->RzPageControl1Change(i); });
    split->addWidget(m_pages);
    split->setStretchFactor(1, 1);
    return split;
}

void PopedomView::callFormShow()
{
    // The tree is not filled here; fillTree() runs when the form emits treeChanged.
    m_popedom->FormShow();
}

void PopedomView::fillTree()
{
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, { QStringLiteral("操作员列表") });
    for (const QString& node : m_popedom->userNodes) {
        auto* item = new QTreeWidgetItem(root, { node });
        // The closing bracket is part of the match, so user 01 selects the node starting with [01]
        // and not the one starting with [012].
        if (node.startsWith(QLatin1Char('[') + m_popedom->currentUser + QLatin1Char(']')))
            m_tree->setCurrentItem(item);
    }
    root->setExpanded(true);
}

// ---- dialogs -----------------------------------------------------------------------

namespace {

// Builds the button row shared by the password and role name dialogs. Only cancel is connected:
// the caller connects the accept signal itself, because the dialog may close only after the form
// has agreed.
QDialogButtonBox* okCancel(QDialog& d, const QString& ok, const QString& cancel)
{
    auto* buttons = new QDialogButtonBox(&d);
    QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("Btn_Apply"));
    okButton->setDefault(true);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    return buttons;
}

// Runs the password change as a modal dialog and returns true only when the form has closed itself
// after a successful apply. The entries are handed over on each attempt, and the checking is left
// to Btn_ApplyClick().
bool runPassword(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<admin::TfrmPassword&>(form);
    QDialog d(parent);
    d.setWindowTitle(f.caption());
    auto* layout = new QFormLayout(&d);
    layout->addRow(new QLabel(QStringLiteral("该功能主要应用于密码的修改,新改密码和验证密码必须一致.")));
    QLineEdit* edits[3];
    const char* labels[3] = { "原来密码：", "新改密码：", "验证密码：" };
    for (int i = 0; i < 3; ++i) {
        edits[i] = new QLineEdit;
        edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edits[i]->setEchoMode(QLineEdit::Password);
        layout->addRow(QString::fromUtf8(labels[i]), edits[i]);
    }
    QDialogButtonBox* buttons = okCancel(d, QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"));
    layout->addRow(buttons);
    f.FormActivate();
    QObject::connect(edits[0], &QLineEdit::returnPressed, edits[1], qOverload<>(&QWidget::setFocus));
    QObject::connect(edits[1], &QLineEdit::returnPressed, edits[2], qOverload<>(&QWidget::setFocus));
    // The lambda uses locals by reference, which holds because exec() below does not return before
    // the dialog is finished.
    auto apply = [&] {
        f.Edit1 = edits[0]->text();
        f.Edit2 = edits[1]->text();
        f.Edit3 = edits[2]->text();
        f.Btn_ApplyClick();
        if (f.Closed) {
            d.accept();
            return;
        }
        // After a refusal the form says which entry to correct. Anything other than Focus::New
        // leads back to the old password, and selecting the text lets the next keystroke replace
        // it.
        QLineEdit* e = f.focus == admin::TfrmPassword::Focus::New ? edits[1] : edits[0];
        e->setFocus();
        e->selectAll();
    };
    QObject::connect(edits[2], &QLineEdit::returnPressed, &d, apply);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, apply);
    edits[0]->setFocus();
    return d.exec() == QDialog::Accepted;
}

// RoleName works both ways: it fills the edit at the start and takes the typed name before each
// attempt. After a refusal it keeps the refused text, and the dialog stays open with the cursor in
// the edit.
bool runEditRole(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<admin::TfrmEditRole&>(form);
    QDialog d(parent);
    d.setWindowTitle(f.caption());
    auto* layout = new QFormLayout(&d);
    auto* name = new QLineEdit(f.RoleName);
    name->setObjectName(QStringLiteral("edtRoleName"));
    layout->addRow(QStringLiteral("角色名称："), name);
    QDialogButtonBox* buttons = okCancel(d, QStringLiteral("确定(&Y)"), QStringLiteral("取消(&C)"));
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        f.RoleName = name->text();
        if (f.Btn_ApplyClick())
            d.accept();
        else
            name->setFocus();
    });
    return d.exec() == QDialog::Accepted;
}

// One editor per control kind, bound to the form.
QWidget* paramEditor(admin::TfrmSysParam& f, const admin::ParamControl& c, QList<std::function<void()>>& refreshers)
{
    db::Dataset& ds = f.ADOQuery1;
    // The editors are created without a parent; the layout the caller puts them into takes them
    // over. In each case the stored value is set before the change signal is connected or through
    // a call that does not emit it, so opening the window changes nothing in the form.
    switch (c.kind) {
    case admin::ParamKind::Check: {
        auto* box = new QCheckBox(c.caption);
        box->setObjectName(c.field);
        box->setToolTip(c.hint);
        box->setChecked(ds.asBool(c.field));
        // The list is held by reference, so a box also reaches refreshers added by controls built
        // after it. The list must therefore live as long as the dialog runs.
        QObject::connect(box, &QCheckBox::toggled, box, [&f, &refreshers, field = c.field](bool on) {
            f.ADOQuery1.setValue(field, on ? 1 : 0);
            for (const auto& r : refreshers)
                r();
        });
        return box;
    }
    case admin::ParamKind::Spin: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(c.caption));
        auto* spin = new QSpinBox;
        spin->setObjectName(c.field);
        // The range has to come first, because a spin box clamps the value it is given to the
        // range it has at that moment.
        spin->setRange(c.min, c.max);
        spin->setValue(ds.asInt(c.field));
        spin->setToolTip(c.hint);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [&f, field = c.field](int v) { f.ADOQuery1.setValue(field, v); });
        h->addWidget(spin);
        h->addWidget(new QLabel(c.suffix));
        h->addStretch();
        // The row belongs to the product picture setting and is shown only while isProductUsePic
        // is ticked. Hiding the whole row takes its label and suffix along.
        if (c.field == QLatin1String("iRowHeightP"))
            refreshers << [row, &f] { row->setVisible(f.ADOQuery1.asBool(QStringLiteral("isProductUsePic"))); };
        return row;
    }
    case admin::ParamKind::Edit:
    case admin::ParamKind::Caption: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        if (!c.caption.isEmpty())
            h->addWidget(new QLabel(c.caption));
        auto* edit = new QLineEdit;
        // A caption's name gets the page as a prefix, so one field name used on two pages still
        // gives two distinct object names.
        edit->setObjectName(c.kind == admin::ParamKind::Edit ? c.field : c.page + QLatin1Char('_') + c.field);
        if (c.kind == admin::ParamKind::Edit) {
            edit->setText(ds.asString(c.field));
            QObject::connect(edit, &QLineEdit::textEdited, edit, [&f, field = c.field](const QString& t) { f.ADOQuery1.setValue(field, t); });
        } else {
            const QString key = admin::TfrmSysParam::captionKey(c);
            // Captions are not columns of the SysParam row, so they are read from and written to
            // the form's captions, under a key of page, table and field.
            edit->setText(f.captions.value(key));
            QObject::connect(edit, &QLineEdit::textEdited, edit, [&f, key](const QString& t) { f.captions[key] = t; });
            // The control is copied into the refresher, which runs again on each box toggle and
            // unlocks the edit according to captionWritable().
            refreshers << [edit, &f, c] { edit->setReadOnly(!f.captionWritable(c)); };
        }
        h->addWidget(edit);
        return row;
    }
    case admin::ParamKind::Combo: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(c.caption));
        auto* combo = new QComboBox;
        combo->setObjectName(c.field);
        combo->addItems(c.items);
        // A field missing from indexes yields 0, which selects the first entry. Filling an empty
        // combo selects entry 0 as well, another reason to connect the signal only afterwards.
        combo->setCurrentIndex(f.indexes.value(c.field));
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [&f, field = c.field](int i) { f.indexes[field] = i; });
        h->addWidget(combo, 1);
        return row;
    }
    case admin::ParamKind::Radio: {
        auto* group = new QGroupBox(c.caption);
        group->setObjectName(c.field);
        auto* v = new QVBoxLayout(group);
        auto* buttons = new QButtonGroup(group);
        for (int i = 0; i < c.items.size(); ++i) {
            auto* r = new QRadioButton(c.items.at(i));
            r->setChecked(f.indexes.value(c.field) == i);
            // The button id is the item's index, so the id from the click can be stored in indexes
            // unchanged.
            buttons->addButton(r, i);
            v->addWidget(r);
        }
        QObject::connect(buttons, &QButtonGroup::idClicked, group, [&f, field = c.field](int i) { f.indexes[field] = i; });
        return group;
    }
    }
    return nullptr;
}

// Builds the parameter window from the declared controls. FormShow() must run first, because the
// pages, the dataset values, the captions and the indexes are all read while the widgets are made.
bool runSysParam(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<admin::TfrmSysParam&>(form);
    f.FormShow();
    QDialog d(parent);
    d.setWindowTitle(f.caption());
    d.resize(720, 560);
    auto* layout = new QVBoxLayout(&d);
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("RzPageControl1"));
    QList<std::function<void()>> refreshers;
    for (const QString& page : f.visiblePages) {
        auto* body = new QWidget;
        auto* grid = new QGridLayout(body);
        int row = 0;
        if (page == QStringLiteral("公共设置")) {
            // The name is not one of the parameters this window writes: it
            // is shown as it is, never taken as typed.
            auto* company = new QLineEdit(f.CompanyName);
            company->setObjectName(QStringLiteral("edtCompany"));
            company->setReadOnly(true);
            QPalette p = company->palette();
            p.setColor(QPalette::Base, company->palette().color(QPalette::Window));
            company->setPalette(p);
            const QString how = admin::TfrmSysParam::CompanyHint();
            company->setToolTip(how);
            grid->addWidget(new QLabel(QStringLiteral("公司名称：")), row, 0);
            grid->addWidget(company, row++, 1);
            auto* hint = new QLabel(how);
            hint->setObjectName(QStringLiteral("lblCompanyHint"));
            hint->setWordWrap(true);
            hint->setStyleSheet(QStringLiteral("QLabel { color: #606060; }"));
            grid->addWidget(hint, row++, 0, 1, 2);
        }
        // A value of 1 means column 0 of this row is taken and column 1 is still free for a
        // caption edit. A box in row 3 followed by its caption fills (3,0) and (3,1), and the next
        // control starts row 4; a box followed by another box leaves (3,1) empty.
        int col = 0;
        // Controls of one group stand two a row in a frame of its caption.
        QGroupBox* frame = nullptr;
        QGridLayout* inFrame = nullptr;
        int frameCell = 0;
        for (const admin::ParamControl& c : admin::SysParamControls()) {
            if (c.page != page)
                continue;
            QWidget* w = paramEditor(f, c, refreshers);
            if (!c.group.isEmpty()) {
                // A frame lasts only as long as neighbours name the same group. An ungrouped
                // control in between ends it, and the same group named later opens a second frame.
                if (!frame || frame->title() != c.group) {
                    // The half-filled row must be left first, or the frame would be laid over the
                    // control already standing in it.
                    if (col == 1) {
                        ++row;
                        col = 0;
                    }
                    frame = new QGroupBox(c.group);
                    inFrame = new QGridLayout(frame);
                    frameCell = 0;
                    grid->addWidget(frame, row++, 0, 1, 2);
                }
                // Cells 0, 1 and 2 land at (0,0), (0,1) and (1,0).
                inFrame->addWidget(w, frameCell / 2, frameCell % 2);
                ++frameCell;
                continue;
            }
            frame = nullptr;
            if (c.kind == admin::ParamKind::Caption && col == 1) {
                grid->addWidget(w, row++, 1);   // beside its check box
                col = 0;
                continue;
            }
            if (col == 1) {
                ++row;
                col = 0;
            }
            grid->addWidget(w, row, 0);
            col = 1;
        }
        // Whether or not the last row is half filled, the row after it is empty, so it takes the
        // spare height and the controls stay at the top.
        grid->setRowStretch(row + 1, 1);
        auto* scroll = new QScrollArea;
        scroll->setWidget(body);
        scroll->setWidgetResizable(true);
        pages->addTab(scroll, page);
    }
    // No box has emitted a toggle so far, so this first round sets the visibility and the
    // read-only state to match the stored values.
    for (const auto& r : refreshers)
        r();
    layout->addWidget(pages, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // A failed write returns false and leaves the window open with the edits still in the form.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (f.RzDialogButtons1ClickOk())
            d.accept();
    });
    layout->addWidget(buttons);
    return d.exec() == QDialog::Accepted;
}

} // namespace

// Links each dialog kind to the function that shows it. The name must equal the form's
// dialogKind(), as with SysParam, and the function must fit that form: the views cast with
// static_cast, which does not check the type.
void registerAdminDialogViews()
{
    core::QtPrompter::registerDialogView(QStringLiteral("Password"), runPassword);
    core::QtPrompter::registerDialogView(QStringLiteral("EditRole"), runEditRole);
    core::QtPrompter::registerDialogView(QStringLiteral("SysParam"), runSysParam);
}

} // namespace admin::ui
