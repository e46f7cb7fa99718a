#include "framework/ui/PickerViews.h"

#include "core/ui/QtPrompter.h"
#include "framework/GetGoods.h"
#include "framework/PicturePreview.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace framework {

namespace {

QImage pictureOf(const TfrmGetGoods& goods)
{
    return goods.picture.isEmpty() ? QImage() : DecodePicture(goods.picture);
}

} // namespace

LookupDialogView::LookupDialogView(LookupDialog& form, QWidget* parent)
    : QDialog(parent), m_form(form), m_picker(qobject_cast<TfrmGetBase1*>(&form))
{
    setWindowTitle(form.caption());
    setObjectName(form.dialogKind());
    resize(820, 520);
    auto* box = new QVBoxLayout(this);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* rows = new QVBoxLayout(panel1);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // Many filters (the order pickers have nine) wrap into rows, so that every
    // box keeps a width one can read and type into.
    QHBoxLayout* filters = nullptr;
    const QList<QWidget*> editors = layFilterRows(form.filters, panel1, rows, 5, 90, filters);
    for (int i = 0; i < editors.size(); ++i) {
        const FilterControl& f = form.filters.at(i);
        QWidget* w = editors.at(i);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            connect(e, &QLineEdit::textEdited, this, [this, name = f.name] {
                readFilters();
                m_grid->model()->guard([&] { m_form.filterEdited(name); });
            });
            e->installEventFilter(this);
        }
        m_filters.insert(f.name, w);
    }
    if (!form.findCaption.isEmpty()) {
        auto* findButton = new QPushButton(form.findCaption, panel1);
        findButton->setObjectName(QStringLiteral("BitBtn3"));
        findButton->setToolTip(form.findHint);
        connect(findButton, &QPushButton::clicked, this, &LookupDialogView::find);
        filters->addWidget(findButton);
    }
    filters->addStretch(1);
    box->addWidget(panel1);

    auto* middle = new QHBoxLayout;
    m_grid = new DBGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataset(form.gridDataset());
    m_grid->setAppendAtEnd(false);
    m_grid->setToolTip(form.gridHint);
    m_grid->setColumnMenuEnabled(true);
    m_grid->setPrompter(&form.dm().prompt());
    m_grid->view()->viewport()->installEventFilter(this);
    m_grid->view()->installEventFilter(this);
    middle->addWidget(m_grid, 1);
    if (auto* goods = qobject_cast<TfrmGetGoods*>(&form)) {
        m_picture = new QLabel(QStringLiteral("无图片"), this);
        m_picture->setObjectName(QStringLiteral("Image1"));
        m_picture->setToolTip(QStringLiteral("双击可以放大"));
        m_picture->setFixedSize(200, 200);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setFrameShape(QFrame::Box);
        m_picture->setScaledContents(true);
        m_picture->setVisible(false);
        m_picture->installEventFilter(this);
        middle->addWidget(m_picture);
        Q_UNUSED(goods);
    }
    box->addLayout(middle, 1);

    m_info = new QLabel(form.infoText, this);
    m_info->setObjectName(QStringLiteral("Label1"));
    m_info->setVisible(!form.infoText.isEmpty());
    box->addWidget(m_info);

    auto* panel2 = new QHBoxLayout;
    if (m_picker)
        buildPickerExtras(panel2);
    if (auto* goods = qobject_cast<TfrmGetGoods*>(&form)) {
        m_pictureSwitch = new QCheckBox(QStringLiteral("显示图片"), this);
        m_pictureSwitch->setObjectName(QStringLiteral("CheckBox1"));
        connect(m_pictureSwitch, &QCheckBox::toggled, this, [this, goods](bool on) {
            m_grid->model()->guard([&] { goods->CheckBox1Click(on); });
            refresh();
        });
        panel2->addWidget(m_pictureSwitch);
    }
    panel2->addStretch(1);
    auto* ok = new QPushButton(form.okCaption, this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setToolTip(form.okHint);
    ok->setDefault(false);
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(form.cancelCaption, this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    cancel->setToolTip(form.cancelHint);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &LookupDialogView::acceptIfRow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    panel2->addWidget(ok);
    panel2->addWidget(cancel);
    box->addLayout(panel2);

    auto* findKey = new QAction(this);
    findKey->setShortcut(QKeySequence(form.findShortcut));
    connect(findKey, &QAction::triggered, this, &LookupDialogView::find);
    addAction(findKey);
    auto* okKey = new QAction(this);
    okKey->setShortcuts({ QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter")) });
    connect(okKey, &QAction::triggered, this, &LookupDialogView::acceptIfRow);
    addAction(okKey);

    connect(m_grid, &DBGrid::rowDoubleClicked, this, [this] {
        if (m_picker) {
            m_grid->model()->guard([this] { m_picker->DBGridEh1DblClick(); });
            m_grid->view()->viewport()->update();
        } else {
            acceptIfRow();
        }
    });
    connect(&form, &LookupDialog::changed, this, &LookupDialogView::refresh);
    refresh();
}

void LookupDialogView::buildPickerExtras(QBoxLayout* bottom)
{
    // Ticked rows are drawn on pink. The cells keep the grid's own editors
    // and their rules: a figure typed is written as the cell is left, and
    // one the cell refuses keeps the keys there.
    m_grid->model()->setRowBackground([this](int row) { return m_picker->isTicked(row) ? QColor(255, 210, 210) : QColor(); });
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_tickAll = new QCheckBox(QStringLiteral("全部勾取"), this);
    m_tickAll->setObjectName(QStringLiteral("CheckBoxAll"));
    m_tickAll->setToolTip(QStringLiteral("快捷键[Ctrl+A]"));
    connect(m_tickAll, &QCheckBox::toggled, this, [this](bool on) {
        m_grid->model()->guard([&] { m_picker->CheckBoxAllClick(on); });
        m_grid->view()->viewport()->update();
    });
    bottom->addWidget(m_tickAll);
    const QString names[] = { QStringLiteral("全部"), QStringLiteral("已选"), QStringLiteral("未选") };
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(names[i], this);
        r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        r->setChecked(i == 0);
        connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                m_grid->model()->guard([&] { m_picker->RadioGroup1Click(i); });
        });
        m_choices << r;
        bottom->addWidget(r);
    }
    auto* selectKey = new QAction(this);
    selectKey->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    connect(selectKey, &QAction::triggered, this, [this] {
        m_grid->model()->guard([this] { m_picker->bbSelectExecute(); });
    });
    addAction(selectKey);
    auto* rangeKey = new QAction(this);
    rangeKey->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    connect(rangeKey, &QAction::triggered, this, [this] {
        m_grid->model()->guard([this] { m_picker->bbGetExecute(); });
    });
    addAction(rangeKey);
}

QRadioButton* LookupDialogView::choice(int index) const
{
    return index >= 0 && index < m_choices.size() ? m_choices.at(index) : nullptr;
}

void LookupDialogView::readFilters()
{
    for (FilterControl& f : m_form.filters)
        if (QWidget* w = m_filters.value(f.name))
            f.text = filterEditorText(w);
}

void LookupDialogView::refresh()
{
    setWindowTitle(m_form.caption());
    for (const FilterControl& f : m_form.filters) {
        QWidget* w = m_filters.value(f.name);
        if (!w)
            continue;
        showFilterInEditor(f, w);
        // A hidden filter takes its caption with it.
        for (QLabel* label : findChildren<QLabel*>())
            if (label->buddy() == w)
                label->setVisible(f.visible);
    }
    if (m_grid->dataset() != m_form.gridDataset())
        m_grid->setDataset(m_form.gridDataset());
    m_grid->setFooters(m_form.footers);
    m_grid->setCellButtons(m_form.buttons);
    m_info->setText(m_form.infoText);
    m_info->setVisible(!m_form.infoText.isEmpty());
    if (m_picker) {
        const QSignalBlocker block(m_tickAll);
        m_tickAll->setChecked(m_picker->CheckBoxAll);
        m_tickAll->setVisible(m_picker->CheckBoxAllVisible);
        m_grid->view()->viewport()->update();
    }
    if (auto* goods = qobject_cast<TfrmGetGoods*>(&m_form)) {
        m_picture->setVisible(goods->CheckBox1);
        const QImage img = pictureOf(*goods);
        if (img.isNull()) {
            m_picture->setPixmap(QPixmap());
            m_picture->setText(QStringLiteral("无图片"));
        } else {
            m_picture->setPixmap(QPixmap::fromImage(img));
        }
    }
}

void LookupDialogView::find()
{
    readFilters();
    m_grid->model()->guard([this] { m_form.find(); });
    followColumns();
    // A picker's columns are made anew by each run (its size columns, the
    // first run's user fields): the layout the user saved is laid on them
    // every time, not only on the rows shown with the dialog.
    if (m_picker && m_form.gridDataset() && m_form.gridDataset()->active())
        m_grid->loadLayout(m_form.dm().UserConfigFile, m_form.caption());
    m_grid->view()->setFocus();
    refresh();
}

// A form titles and hides its columns in its after-open handler, which runs
// after the grid took the new columns as the query made them (keys and
// internal columns shown, titled by their field names). A new set of
// columns is laid out again from what the form made of them, then from the
// user's saved layout.
void LookupDialogView::followColumns()
{
    db::Dataset* ds = m_form.gridDataset();
    if (!ds || !ds->active())
        return;
    QStringList names;
    for (int i = 0; i < ds->fieldCount(); ++i)
        names << ds->fieldAt(i).name.toLower();
    if (names == m_columns)
        return;
    m_columns = names;
    m_grid->setDataset(nullptr);
    m_grid->setDataset(ds);
    m_grid->loadLayout(m_form.dm().UserConfigFile, m_form.caption());
}

void LookupDialogView::acceptIfRow()
{
    // 确定 from the keys (Ctrl+Enter) finds the cell still being typed: its
    // figure goes to the row before the rows are taken, and one the cell
    // refuses stops the pick with the keys in that cell. A click on 确定 has
    // left the cell already, and a refusal there ate the click.
    if (!m_grid->finishTyping())
        return;
    if (m_picker) {
        // The caller takes the ticked rows only: rows listed but none ticked
        // (a row merely clicked) would close the picker and take nothing
        // without a word. Under 未选 the ticked rows are out of sight.
        db::Dataset& rows = m_picker->AdoGetData;
        if (rows.active() && m_picker->RadioGroup1 != 2 && rows.recordCount() > 0) {
            bool ticked = false;
            for (int r = 0; r < rows.recordCount() && !ticked; ++r)
                ticked = m_picker->isTicked(r);
            if (!ticked) {
                m_form.dm().prompt().info(QStringLiteral("没有勾取要选取的记录。\n双击一行可勾取它；选中多行后按 Ctrl+G "
                                                         "勾取选中的行；“全部勾取”勾取所有行。"));
                return;
            }
        }
        m_grid->model()->guard([this] { m_picker->bbOKExecute(); });
        accept();
        return;
    }
    if (m_form.canAccept())
        accept();
}

void LookupDialogView::takeCurrentRow()
{
    // A picker that ticks its rows takes those ticked; with none ticked, the
    // row the cursor is on.
    if (m_picker) {
        db::Dataset& rows = m_picker->AdoGetData;
        bool ticked = false;
        for (int r = 0; rows.active() && r < rows.recordCount() && !ticked; ++r)
            ticked = m_picker->isTicked(r);
        if (!ticked && rows.active() && !rows.isEmpty() && rows.currentRow() >= 0) {
            m_grid->model()->guard([this] { m_picker->DBGridEh1DblClick(); });
            m_grid->view()->viewport()->update();
        }
    }
    acceptIfRow();
}

void LookupDialogView::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    m_grid->model()->guard([this] { m_form.FormShow(); });
    followColumns();
    refresh();
    // A finder is typed into first. A picker that opens with rows is there
    // to take one: the focus on the grid lets Enter take the highlighted row
    // (otherwise the first button, a refresh, would have it).
    if (QWidget* box = m_filters.value(m_form.focusFilter)) {
        box->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(box))
            e->selectAll();
    } else if (db::Dataset* ds = m_form.gridDataset(); ds && ds->active() && !ds->isEmpty()) {
        m_grid->view()->setFocus();
    }
}

bool LookupDialogView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_grid->view()->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) && m_picker) {
        const QModelIndex at = m_grid->view()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (at.isValid()) {
            if (e->type() == QEvent::MouseButtonPress)
                m_picker->DBGridEh1MouseDown(at.row() + 1);
            else
                m_picker->DBGridEh1MouseUp(at.row() + 1);
        }
    } else if (watched == m_picture && e->type() == QEvent::MouseButtonDblClick) {
        if (auto* goods = qobject_cast<TfrmGetGoods*>(&m_form))
            m_grid->model()->guard([goods] { goods->Image1DblClick(); });
    } else if (watched == m_grid->view() && e->type() == QEvent::KeyPress) {
        // Enter takes the row, as the button "选用(Enter)" says, in every
        // picker; Ctrl+Enter stays the button's own shortcut. In a cell
        // being typed Enter is the cell's: the figure is written and the
        // cursor moves on, as in the lines of a bill.
        const auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            takeCurrentRow();
            return true;
        }
    } else if (e->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter in the box a finder opens in goes on to its rows, on the
        // row the filter left current: the clerk takes it with a second Enter.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == m_filters.value(m_form.focusFilter)) {
            m_grid->view()->setFocus();
            return true;
        }
        // Down arrow in a filter box goes on to the grid's next row.
        if (key == Qt::Key_Down) {
            m_grid->view()->setFocus();
            if (auto* ds = m_form.gridDataset(); ds && ds->active())
                m_grid->model()->guard([ds] { ds->next(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- the date dialog and the picture preview ----------------------------------------------

namespace {

bool runChooseDlg(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<TfrmChooseDlg&>(form);
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("ChooseDlg"));
    dlg.setWindowTitle(f.caption());
    auto* box = new QVBoxLayout(&dlg);
    box->addWidget(new QLabel(f.Label1, &dlg));
    auto* date = new QDateEdit(f.date.isValid() ? f.date : QDate::currentDate(), &dlg);
    date->setObjectName(QStringLiteral("RzDateTimeEdit1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    box->addWidget(date);
    box->addWidget(new QLabel(f.Label2, &dlg));
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    box->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    f.date = date->date();
    return true;
}

bool runPicPreview(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<TfrmPicPreview&>(form);
    QDialog dlg(parent, Qt::Tool);
    dlg.setObjectName(QStringLiteral("PicPreview"));
    dlg.setWindowTitle(f.caption());
    auto* box = new QVBoxLayout(&dlg);
    box->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel(&dlg);
    image->setObjectName(QStringLiteral("Image1"));
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(f.image()));
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(image);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : dlg.screen();
    dlg.resize(f.windowSize(screen ? screen->availableSize() : QSize(1024, 768)));
    QObject::connect(image, &QWidget::customContextMenuRequested, &dlg, [&](const QPoint& pos) {
        QMenu menu(&dlg);
        QAction* save = menu.addAction(QStringLiteral("另存为..."));
        save->setObjectName(QStringLiteral("N4"));
        if (menu.exec(image->mapToGlobal(pos)) != save)
            return;
        try {
            f.N4Click(core::TDM::instance().prompt());
        } catch (const std::exception& e) {
            core::TDM::instance().prompt().error(QString::fromUtf8(e.what()));
        }
    });
    dlg.exec();   // Esc closes it
    return true;
}

bool runLookup(core::DialogForm& form, QWidget* parent)
{
    auto* lookup = dynamic_cast<LookupDialog*>(&form);
    if (!lookup)
        return false;
    LookupDialogView view(*lookup, parent);
    return view.exec() == QDialog::Accepted;
}

} // namespace

void registerPickerViews()
{
    for (const char* kind : { "GetBase1", "GetGoods", "FindCustomers", "FindProviders", "GetPrice", "GetEmployee",
                              "GetCustomer" })
        core::QtPrompter::registerDialogView(QLatin1String(kind), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("ChooseDlg"), runChooseDlg);
    core::QtPrompter::registerDialogView(QStringLiteral("PicPreview"), runPicPreview);
}

} // namespace framework
