/*
 * Shows a form's grid together with an optional tree on the left and an optional page of editors
 * for the current record, which shares tabs with the grid or takes its place. The SidePanels
 * object is the shared state: a user's choice is written into it, its callbacks run, and
 * refreshPanels() then copies the state back to the widgets. While that copying moves the tree or
 * the tabs, m_syncing is set so that their signals are not taken for the user's. Editors are tied
 * to fields by HeaderBinding objects, and dataset changes come back through an observer that calls
 * refreshRecord(). Steps that may fail go through guarded(). The panels and the record dataset
 * must outlive the view, because the destructor still detaches from both.
 */
#include "framework/ui/SideListView.h"

#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetChangeObserver.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/HeaderBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace framework {

namespace {

// Puts texts and nesting into one string, so that refreshTree() can tell by one comparison whether
// the tree must be rebuilt. A with a child B gives "A{B{}}", while A and B side by side give
// "A{}B{}".
QString treeSignature(const QList<SideNode>& nodes)
{
    QString s;
    for (const SideNode& n : nodes)
        s += n.text + QLatin1Char('{') + treeSignature(n.children) + QLatin1Char('}');
    return s;
}

// A null parent adds to the top level. Items keep the order of the nodes, which lets a path of
// indexes mean the same place in treeNodes and in the widget.
void addNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const QList<SideNode>& nodes)
{
    for (const SideNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.text);
        addNodes(tree, item, n.children);
    }
}

// Climbs from the item to the root and puts each index in front, so the second child of the first
// top-level item gives {0, 1}. A null item gives an empty path. treeItem() goes the other way.
QList<int> pathOf(const QTreeWidget* tree, QTreeWidgetItem* item)
{
    QList<int> path;
    while (item) {
        QTreeWidgetItem* parent = item->parent();
        path.prepend(parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item));
        item = parent;
    }
    return path;
}

// The entry of a list that typed text names: the entry itself, else the one
// whose name or number it is (an entry "[number] name"); -1 when it names
// none, or several.
int entryNamed(const QComboBox* box, const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return -1;
    // A match of the whole entry wins at once, before names and numbers are tried.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).trimmed().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        const QString entry = box->itemText(i).trimmed();
        // For "[12] Bolts" close is 3, so the name is what follows it, "Bolts", and the number is
        // the two characters between the brackets, "12". Entries without a bracketed start are
        // skipped.
        const qsizetype close = entry.startsWith(QLatin1Char('[')) ? entry.indexOf(QLatin1Char(']')) : -1;
        if (close < 0)
            continue;
        if (entry.mid(close + 1).trimmed().compare(text, Qt::CaseInsensitive) != 0
            && entry.mid(1, close - 1).trimmed().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the text ambiguous: with "[1] Bolt" and "[2] Bolt", typing "bolt"
        // gives -1 while "2" still finds the second.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

// Turns the image number from sideNodeImage() into a standard icon; a number without a case of its
// own, such as 1, gets the plain file icon.
QStyle::StandardPixmap pictureOf(int image)
{
    switch (image) {
    case 0:
        return QStyle::SP_DirClosedIcon;
    case 2:
        return QStyle::SP_DirOpenIcon;
    case 3:
        return QStyle::SP_FileLinkIcon;
    default:
        return QStyle::SP_FileIcon;
    }
}

} // namespace

// Without panels from the caller the view makes and owns an empty set. The initialiser of m_panels
// reads m_ownPanels, so m_ownPanels must stay declared before it in the class.
SideListView::SideListView(ToolForm* form, SidePanels* panels, db::Dataset* rows, FormLife life, QWidget* parent)
    : ToolFormView(form, rows, parent), m_ownPanels(panels ? nullptr : new SidePanels),
      m_panels(panels ? panels : m_ownPanels.get()), m_life(std::move(life))
{
    build();
    if (m_panels->recordDataset) {
        m_observer = std::make_unique<DatasetChangeObserver>([this] { refreshRecord(); });
        m_panels->recordDataset->addObserver(m_observer.get());
    }
    m_panels->sidePanelsChanged = [this] { refreshPanels(); };
    connect(form, &ToolForm::buttonsChanged, this, &SideListView::refreshRecord);
    // The handler is looked for only here, so it must be set before the view is made. It may
    // change anything the panels hold, hence the refreshes after it.
    if (m_panels->gridDoubleClick) {
        m_grid->setRowDoubleClick(true);
        connect(m_grid, &DBGrid::rowDoubleClicked, this, [this] {
            guarded([this] { m_panels->gridDoubleClick(); });
            refreshPanels();
            refreshTools();
            refreshStatus();
        });
    }
    refreshPanels();
}

SideListView::SideListView(TfrmBase1* form, SidePanels* panels, QWidget* parent)
    : SideListView(form, panels, &form->AdoItem,
                   FormLife{ [form] { form->FormCreate(); }, [form] { form->FormShow(); },
                             [form] { form->FormActivate(); } },
                   parent)
{
}

// The callback captures this view and the dataset holds a bare pointer to the observer, so both
// are detached before the members go. recordDataset must still be the one the observer was added
// to. The bindings are plain pointers owned by the view.
SideListView::~SideListView()
{
    m_panels->sidePanelsChanged = nullptr;
    if (m_observer)
        m_panels->recordDataset->removeObserver(m_observer.get());
    qDeleteAll(m_bindings);
}

void SideListView::callFormCreate()
{
    if (m_life.create)
        m_life.create();
}

// The form's own show step may fill the tree, the lists and the focus field, so the panels are
// refreshed after it.
void SideListView::callFormShow()
{
    if (m_life.show)
        m_life.show();
    refreshPanels();
}

void SideListView::callFormActivate()
{
    if (m_life.activate)
        m_life.activate();
}

// Runs the step under the grid model's guard; a false result tells the caller that the step did
// not go through.
bool SideListView::guarded(const std::function<void()>& step)
{
    return m_grid->model()->guard(step);
}

// The result is the grid, the tabs or the record page alone, and with a tree that area becomes the
// right side of a splitter.
QWidget* SideListView::createGridArea()
{
    QWidget* area = m_grid;
    if (!m_panels->recordEditors.isEmpty()) {
        buildRecordPage();
        if (!m_panels->gridPageCaption.isEmpty()) {
            m_pages = new QTabWidget(this);
            m_pages->setObjectName(QStringLiteral("PageControl1"));
            m_pages->addTab(m_grid, m_panels->gridPageCaption);
            m_pages->addTab(m_record, m_panels->recordPageCaption);
            // Connected after both addTab() calls: the first tab added becomes current, and its
            // signal would overwrite the currentPage set by the form.
            connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
                if (!m_syncing)
                    m_panels->currentPage = page;
            });
            area = m_pages;
        } else {
            // The record page stands in place of the grid; the grid stays off the screen.
            m_grid->hide();
            area = m_record;
        }
    }
    if (!m_panels->hasTree)
        return area;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    buildTree(splitter);
    splitter->addWidget(m_tree);
    splitter->addWidget(area);
    // Only the right side stretches, so the tree keeps its width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 200, 700 });
    return splitter;
}

void SideListView::buildTree(QWidget* parent)
{
    m_tree = new QTreeWidget(parent);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        updateImages();
        if (m_syncing || !now)
            return;
        // The path must be stored before TreeView1Change() runs, since the panels learn the
        // selected node from it.
        m_panels->treePath = pathOf(m_tree, now);
        guarded([this] { m_panels->TreeView1Change(); });
        refreshPanels();
        refreshTools();
        refreshStatus();
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, &SideListView::updateImages);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &SideListView::updateImages);
}

// Recomputes the icon of each item with a work list, because a new current item changes the
// picture of the old one as well.
void SideListView::updateImages()
{
    if (!m_tree)
        return;
    QList<QTreeWidgetItem*> todo;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        todo << m_tree->topLevelItem(i);
    while (!todo.isEmpty()) {
        QTreeWidgetItem* item = todo.takeFirst();
        const int image = sideNodeImage(item->childCount() > 0, item->isExpanded(), item == m_tree->currentItem());
        item->setIcon(0, style()->standardIcon(pictureOf(image)));
        for (int i = 0; i < item->childCount(); ++i)
            todo << item->child(i);
    }
}

// Follows the indexes down from the top level: {0, 2} is the third child of the first item. An
// empty path or an index out of range gives null.
QTreeWidgetItem* SideListView::treeItem(const QList<int>& path) const
{
    if (!m_tree || path.isEmpty())
        return nullptr;
    QTreeWidgetItem* item = m_tree->topLevelItem(path.first());
    for (int i = 1; item && i < path.size(); ++i)
        item = item->child(path.at(i));
    return item;
}

void SideListView::buildRecordPage()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("RecordPage"));
    scroll->setWidgetResizable(true);
    auto* panel = new QWidget(scroll);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const QFontMetrics fm = fontMetrics();
    int lastRow = 0;
    for (const HeaderEditor& ed : m_panels->recordEditors) {
        QLineEdit* line = nullptr;
        QWidget* w = createHeaderWidget(ed, panel, line);
        // The width is counted in characters: 20 at an average of 7 pixels gives 152 with the 12
        // extra.
        if (ed.width > 0)
            w->setMinimumWidth(ed.width * fm.averageCharWidth() + 12);
        auto* binding = new HeaderBinding(ed, w, line);
        m_bindings.append(binding);
        QWidget* input = binding->input();
        input->installEventFilter(this);
        const auto commit = [this, binding] {
            if (!m_panels->recordDataset)
                return;
            binding->commit(*m_panels->recordDataset, m_form->dm().prompt(),
                            [this](const std::function<void()>& step) { return guarded(step); });
        };
        if (auto* e = qobject_cast<QLineEdit*>(input)) {
            // textEdited comes only from the user's typing, so text set by code does not return
            // here as an edit.
            connect(e, &QLineEdit::textEdited, this, [this, binding, commit] {
                binding->dirty = true;
                beginEdit();
                commit();
            });
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(input)) {
            connect(m, &QPlainTextEdit::textChanged, this, [this, binding, commit] {
                binding->dirty = true;
                beginEdit();
                commit();
            });
        } else if (auto* c = qobject_cast<QComboBox*>(input)) {
            // An entry of a list with values of its own (pickValues, a
            // category's id behind its text) stores its value; the window
            // may fill that list only when it is shown, after this page is
            // built, so which kind a box is is asked when it changes.
            connect(c, &QComboBox::currentIndexChanged, this, [this, binding](int index) {
                // The box sends both an index and a text signal, and each handler tests
                // pickValues, so just one of them stores a given change.
                if (!m_panels->pickValues.contains(binding->decl.field))
                    return;
                const QStringList values = m_panels->pickValues.value(binding->decl.field);
                db::Dataset* ds = m_panels->recordDataset;
                if (!ds || !ds->active() || ds->isEmpty() || index < 0 || index >= values.size())
                    return;
                const QString value = values.at(index);
                // An equal value is not written, which spares the row a needless edit. With values
                // "7" and "9", choosing index 1 stores "9"; if that fails, refreshRecord() puts
                // the box back to the stored value.
                if (ds->asString(binding->decl.field) != value && !guarded([&] { ds->setValue(binding->decl.field, value); }))
                    refreshRecord();
            });
            connect(c, &QComboBox::currentTextChanged, this, [this, binding, commit] {
                // Committing the text here would store the displayed name in place of the value
                // behind it.
                if (m_panels->pickValues.contains(binding->decl.field))
                    return;
                binding->dirty = true;
                commit();
            });
        } else if (auto* d = qobject_cast<QDateEdit*>(input)) {
            connect(d, &QDateEdit::dateChanged, this, [binding, commit] {
                binding->dirty = true;
                commit();
            });
        } else if (auto* b = qobject_cast<QCheckBox*>(input)) {
            connect(b, &QCheckBox::toggled, this, [binding, commit] {
                binding->dirty = true;
                commit();
            });
        }
        // Each layout column takes two grid columns, label then input: column 1 has its label in 2
        // and its input in 3.
        const int col = ed.column * 2;
        if (ed.kind != EditorKind::Check) {
            auto* label = new QLabel(ed.caption, panel);
            label->setBuddy(input);
            label->setAlignment(Qt::AlignRight | (ed.kind == EditorKind::Memo ? Qt::AlignTop : Qt::AlignVCenter));
            grid->addWidget(label, ed.row, col);
        }
        // A span of 2 covers three grid columns: its own input and the next pair's label and
        // input. The lower limit of 1 covers a span of 0.
        grid->addWidget(w, ed.row, col + 1, 1, qMax(1, ed.columnSpan * 2 - 1));
        lastRow = qMax(lastRow, ed.row);
    }
    // An empty row and an empty column after the last ones take the spare room, so the editors
    // stay together at the top left.
    grid->setRowStretch(lastRow + 1, 1);
    grid->setColumnStretch(grid->columnCount(), 1);
    scroll->setWidget(panel);
    m_record = scroll;
}

void SideListView::beginEdit()
{
    // The first key in an editor puts the row into editing, as a data-aware
    // edit does, so 保存 and 取消 are there at once.
    db::Dataset* ds = m_panels->recordDataset;
    // Only a row in the Browse state is switched; one already being edited or inserted is left
    // alone, and an empty dataset has no row to edit.
    if (ds && ds->active() && !ds->isEmpty() && ds->state() == db::DatasetState::Browse)
        guarded([ds] { ds->edit(); });
}

// Returns the input widget itself, not the wrapper placed in the layout, and null when no editor
// has the field.
QWidget* SideListView::recordEditor(const QString& field) const
{
    for (HeaderBinding* b : m_bindings)
        if (b->decl.field.compare(field, Qt::CaseInsensitive) == 0)
            return b->input();
    return nullptr;
}

// The order matters for the focus: the page is switched and the record page enabled first, since a
// disabled editor cannot take the cursor.
void SideListView::refreshPanels()
{
    refreshTree();
    if (m_pages && m_pages->currentIndex() != m_panels->currentPage) {
        m_syncing = true;
        m_pages->setCurrentIndex(m_panels->currentPage);
        m_syncing = false;
    }
    refreshRecord();
    if (!m_panels->focusField.isEmpty()) {
        const QString field = m_panels->focusField;
        // The request counts once; left in place, it would pull the cursor back at each later
        // refresh.
        m_panels->focusField.clear();
        if (QWidget* w = recordEditor(field)) {
            w->setFocus();
            if (auto* e = qobject_cast<QLineEdit*>(w); e && m_panels->focusSelectAll)
                e->selectAll();
        }
    }
}

void SideListView::refreshTree()
{
    if (!m_tree)
        return;
    // Clearing the tree and setting the current item both signal a change, which would otherwise
    // run TreeView1Change() as if the user had clicked.
    m_syncing = true;
    const QString signature = treeSignature(m_panels->treeNodes);
    // An unchanged tree is not rebuilt, so branches the user has closed stay closed.
    if (signature != m_treeSignature) {
        m_treeSignature = signature;
        m_tree->clear();
        addNodes(m_tree, nullptr, m_panels->treeNodes);
        m_tree->expandAll();
    }
    QTreeWidgetItem* item = treeItem(m_panels->treePath);
    if (m_tree->currentItem() != item)
        m_tree->setCurrentItem(item);
    m_tree->setEnabled(m_panels->treeEnabled);
    m_syncing = false;
    updateImages();
}

void SideListView::refreshRecord()
{
    db::Dataset* ds = m_panels->recordDataset;
    for (HeaderBinding* b : m_bindings) {
        const QString& f = b->decl.field;
        // keepWritable lifts only the read-only state of the whole record; a field that is
        // read-only by its declaration or listed in readOnlyFields stays so.
        const bool ro = b->decl.readOnly || b->decl.kind == EditorKind::Label
                        || m_panels->readOnlyFields.contains(f, Qt::CaseInsensitive)
                        || (m_panels->recordReadOnly && !m_panels->keepWritable.contains(f, Qt::CaseInsensitive));
        b->setReadOnly(ro);
        if (!ds)
            continue;
        // The editor being typed into keeps its text (and cursor) while it
        // holds what the row holds.
        QWidget* input = b->input();
        if (input->hasFocus() && ds->active() && !ds->isEmpty() && ds->hasField(f)
            && b->edited().toString() == ds->value(f).toString())
            continue;
        if (auto* c = qobject_cast<QComboBox*>(input); c && m_panels->pickValues.contains(f)) {
            makeTypeable(c);
            // The entry of the stored value (the list may have changed since the editor was made).
            const QSignalBlocker block(c);
            QStringList entries = b->decl.pickList;
            for (const HeaderEditor& ed : m_panels->recordEditors)
                if (ed.field == f)
                    entries = ed.pickList;
            if (c->count() != entries.size()) {
                c->clear();
                c->addItems(entries);
            }
            const bool has = ds->active() && !ds->isEmpty() && ds->hasField(f);
            // The position of the stored value is the position of its entry: with values "7" and
            // "9", a stored "9" selects index 1. An unknown value or a missing row gives -1, no
            // entry.
            c->setCurrentIndex(has ? int(m_panels->pickValues.value(f).indexOf(ds->asString(f))) : -1);
            continue;
        }
        b->show(*ds);
    }
    // The page is disabled only when there is a dataset without a current row and the record is
    // read-only.
    if (m_record)
        m_record->setEnabled(!ds || (ds->active() && !ds->isEmpty()) || !m_panels->recordReadOnly);
}

void SideListView::makeTypeable(QComboBox* box)
{
    // A list with values of its own (a category behind its text) takes the
    // name typed into it, as the boxes that look a record up do: the clerk
    // need not open the list to find the entry.
    if (box->isEditable())
        return;
    const QSignalBlocker block(box);
    box->setEditable(true);
    // Typed text must not become a new entry, as entries and pickValues are matched by position.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    QLineEdit* edit = box->lineEdit();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, [this, box] { takeTypedEntry(box); });
}

// Runs when editing ends, by Enter or by leaving the box, and does nothing if the text is still
// that of the current entry.
void SideListView::takeTypedEntry(QComboBox* box)
{
    QLineEdit* edit = box->lineEdit();
    const int current = box->currentIndex();
    const QString shown = current >= 0 ? box->itemText(current) : QString();
    if (!edit || edit->text() == shown)
        return;
    const int found = entryNamed(box, edit->text());
    // Typing "12" while "[12] Bolts" is current finds the same index; nothing is stored then, and
    // the full text is put back below.
    if (found >= 0 && found != current) {
        box->setCurrentIndex(found);   // stored as a chosen entry is
        return;
    }
    // Text that names no entry leaves the record with the one it had.
    const QSignalBlocker block(box);
    edit->setText(shown);
}

bool SideListView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Enter moves on to the next editor, except in a memo, where it starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit*>(watched)) {
            focusNextChild();
            return true;
        }
        const QString text = key->text();
        // Keys without printable text, such as Backspace, and Ctrl shortcuts are not put to
        // acceptsKey. A refused character is swallowed by returning true, so it never reaches the
        // editor.
        if (m_panels->acceptsKey && !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
            for (HeaderBinding* b : m_bindings)
                if (b->input() == watched && !m_panels->acceptsKey(b->decl.field, text.at(0)))
                    return true;
        }
    }
    return ToolFormView::eventFilter(watched, e);
}

} // namespace framework
