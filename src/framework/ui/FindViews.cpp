/*
 * Puts two headless search forms on screen as modal dialogs. The form holds the state and the
 * dialog only mirrors it: widgets are loaded from the form, and what the user entered is copied
 * back before a form handler runs. The single-field finder loads once and writes back when the
 * search starts. The condition finder makes repeated round trips, toForm, then a handler, then
 * fromForm, because choosing a field can change the operators and the visible editor. Both dialogs
 * hold the form by reference, so it has to outlive them.
 */
#include "framework/ui/FindViews.h"

#include "core/ui/QtPrompter.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace framework {

// ---- 查找记录 -------------------------------------------------------------------------

FindRecordDialog::FindRecordDialog(TfrmFind& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setWindowTitle(form.caption());
    auto* grid = new QGridLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Edit1"));
    m_fields = new QComboBox(this);
    m_fields->setObjectName(QStringLiteral("ComboBox1"));
    m_whole = new QCheckBox(QStringLiteral("全字匹配 (&W)"), this);
    m_fromFirst = new QCheckBox(QStringLiteral("从首行开始查找(&C)"), this);
    auto* labelText = new QLabel(QStringLiteral("查找目标 (&N)："), this);
    labelText->setBuddy(m_text);
    auto* labelField = new QLabel(QStringLiteral("查找字段 (&F)："), this);
    labelField->setBuddy(m_fields);
    grid->addWidget(labelText, 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(labelField, 1, 0);
    grid->addWidget(m_fields, 1, 1);
    grid->addWidget(m_whole, 2, 1);
    grid->addWidget(m_fromFirst, 3, 1);
    auto* buttons = new QVBoxLayout;
    auto* find = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
    find->setObjectName(QStringLiteral("Find"));
    find->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 4, 1);

    m_fields->addItems(form.fieldCaptions);
    // An index past the list selects nothing: with 3 captions, a stored 3 becomes -1, while 2 is
    // kept.
    m_fields->setCurrentIndex(form.fieldIndex < form.fieldCaptions.size() ? form.fieldIndex : -1);
    m_text->setText(form.text);
    m_text->selectAll();
    m_whole->setChecked(form.wholeWord);
    m_fromFirst->setChecked(form.fromFirst);
    // Connected after the initial values are set, so loading the box does not call
    // ComboBox1Change.
    connect(m_fields, &QComboBox::currentIndexChanged, this, [this](int i) { m_form.ComboBox1Change(i); });
    connect(find, &QPushButton::clicked, this, &FindRecordDialog::findNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// FindClick takes its input from the form, so all four values are copied first. The dialog closes
// with OK whatever the search finds. Cancel skips this copy, leaving the form's text and both
// options as they were.
void FindRecordDialog::findNext()
{
    m_form.fieldIndex = m_fields->currentIndex();
    m_form.text = m_text->text();
    m_form.wholeWord = m_whole->isChecked();
    m_form.fromFirst = m_fromFirst->isChecked();
    m_form.FindClick();
    accept();
}

// ---- 组合查找 -------------------------------------------------------------------------

FindListDialog::FindListDialog(TfrmFindList& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setWindowTitle(form.caption());
    resize(560, 380);
    auto* box = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    m_fields = new QComboBox(this);
    m_fields->setObjectName(QStringLiteral("ComboBox1"));
    auto* group = new QGroupBox(QStringLiteral("条件关系"), this);
    auto* radios = new QHBoxLayout(group);
    m_and = new QRadioButton(QStringLiteral("并且 (AND)"), group);
    m_or = new QRadioButton(QStringLiteral("或者 (OR)"), group);
    radios->addWidget(m_and);
    radios->addWidget(m_or);
    m_operators = new QComboBox(this);
    m_operators->setObjectName(QStringLiteral("ComboBox2"));
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("Edit1"));
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QLocale(QLocale::Chinese, QLocale::China).dateFormat(QLocale::LongFormat));
    top->addWidget(group, 0, 0, 1, 3);
    top->addWidget(m_fields, 1, 0);
    top->addWidget(m_operators, 1, 1);
    top->addWidget(m_value, 1, 2);
    // Shares cell (1, 2) with m_value. The form's editVisible and dateVisible decide in fromForm
    // which of them shows; with both set they would overlap.
    top->addWidget(m_date, 1, 2);
    box->addLayout(top);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press
        // one. Here Enter moves between the inputs instead, see eventFilter.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* add = button("btAdd", QStringLiteral("添加(&A)"));
    QPushButton* del = button("btDel", QStringLiteral("删除(&D)"));
    QPushButton* clear = button("btClear", QStringLiteral("清空(&C)"));
    buttons->addStretch();
    QPushButton* find = button("btFind", QStringLiteral("查找(&F)"));
    QPushButton* cancel = button("btCancel", QStringLiteral("取消(&C)"));
    box->addLayout(buttons);

    m_grid = new DBGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setRowSelect(true);
    m_grid->setReadOnly(true);
    m_grid->setTitleSort(false);
    // The conditions bypass toForm and fromForm: the grid is bound directly to the dataset inside
    // the form.
    m_grid->setDataset(&form.ClientDataSet1);
    box->addWidget(m_grid, 1);

    for (QWidget* w : { static_cast<QWidget*>(m_fields), static_cast<QWidget*>(m_operators),
                        static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_date) })
        w->installEventFilter(this);

    fromForm();
    m_value->selectAll();
    m_fields->setFocus();

    connect(m_fields, &QComboBox::currentIndexChanged, this, [this](int i) {
        // fromForm refills this box and sets its index, which emits this same signal. Without the
        // guard, selectField would run again in the middle of loading and toForm would read
        // half-filled widgets.
        if (m_loading)
            return;
        // fromForm overwrites every input, so the current entries go into the form first;
        // otherwise the AND/OR choice, for one, would fall back to the form's older value.
        toForm();
        m_form.selectField(i);
        fromForm();
    });
    connect(add, &QPushButton::clicked, this, &FindListDialog::add);
    // Delete and clear work on the form alone. Without a fromForm afterwards, a condition still
    // being typed stays in the editors.
    connect(del, &QPushButton::clicked, this, [this] { m_form.btDelClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { m_form.btClearClick(); });
    connect(find, &QPushButton::clicked, this, &FindListDialog::find);
    connect(cancel, &QPushButton::clicked, this, &FindListDialog::cancel);
}

// The field index is left out: it reaches the form through selectField when the box changes.
void FindListDialog::toForm()
{
    m_form.andChosen = m_and->isChecked();
    m_form.operatorIndex = m_operators->currentIndex();
    m_form.editText = m_value->text();
    m_form.date = m_date->date();
}

void FindListDialog::fromForm()
{
    m_loading = true;
    // A fresh box has 0 entries and is filled here; later calls with an equal count keep the list.
    if (m_fields->count() != m_form.fieldCaptions.size()) {
        m_fields->clear();
        m_fields->addItems(m_form.fieldCaptions);
    }
    m_fields->setCurrentIndex(m_form.fieldIndex);
    (m_form.andChosen ? m_and : m_or)->setChecked(true);
    // Rebuilt on every call, since the operators may differ by field. Filling an empty box selects
    // its first entry, so the form's index must be set last.
    m_operators->clear();
    m_operators->addItems(m_form.operators);
    m_operators->setCurrentIndex(m_form.operatorIndex);
    m_value->setText(m_form.editText);
    m_value->setVisible(m_form.editVisible);
    // Without a valid date in the form the editor keeps the one it shows, and the next toForm
    // stores that.
    if (m_form.date.isValid())
        m_date->setDate(m_form.date);
    m_date->setVisible(m_form.dateVisible);
    m_loading = false;
}

void FindListDialog::add()
{
    toForm();
    m_form.btAddClick();
    fromForm();
    m_fields->setFocus();
}

// A false result from btFindClick keeps the dialog open with the entries untouched.
void FindListDialog::find()
{
    toForm();
    if (m_form.btFindClick())
        accept();
}

void FindListDialog::cancel()
{
    m_form.btCancelClick();
    reject();
}

bool FindListDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Works like Tab. Returning true keeps the key from the input and from the dialog.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        // A number field takes digits only (no sign, no decimal point).
        const QString text = key->text();
        if (watched == m_value && !text.isEmpty() && text.at(0).isPrint() && !m_form.ComboBox1KeyPress(text.at(0)))
            return true;
        // Backspace carries a control character, which fails the isPrint test above, so the form
        // is asked about it separately as '\b'.
        if (watched == m_value && key->key() == Qt::Key_Backspace && !m_form.ComboBox1KeyPress(QLatin1Char('\b')))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void registerFindViews()
{
    core::QtPrompter::registerDialogView(QStringLiteral("Find"), [](core::DialogForm& form, QWidget* parent) {
        auto* finder = dynamic_cast<TfrmFind*>(&form);
        // False stands both for a form of another type and for a cancelled dialog.
        if (!finder)
            return false;
        FindRecordDialog dialog(*finder, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    core::QtPrompter::registerDialogView(QStringLiteral("FindList"), [](core::DialogForm& form, QWidget* parent) {
        auto* finder = dynamic_cast<TfrmFindList*>(&form);
        if (!finder)
            return false;
        FindListDialog dialog(*finder, parent);
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace framework
