#include "framework/ui/HeaderBinding.h"

#include "core/Prompter.h"
#include "db/Dataset.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DatasetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>

namespace framework {

namespace {

// A null date shows as blank: the earliest date of the edit stands for it.
const QDate NullDate(1900, 1, 1);

// The properties of a one-line edit: it shows a proposal; the clerk has
// typed there since its record became new.
const char* const ProposalProperty = "showsProposal";
const char* const TypedProperty = "typedByClerk";

// Selects the whole text of a one-line edit showing a proposal when it takes
// the focus. A click that gives it the focus would put the cursor where it
// landed: that press is taken here, the text staying selected.
class ProposalSelection : public QObject {
public:
    explicit ProposalSelection(QLineEdit* edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_edit)
            return false;
        const bool proposal = m_edit->property(ProposalProperty).toBool() && !m_edit->isReadOnly();
        switch (e->type()) {
        case QEvent::FocusIn:
            m_clickFocus = proposal && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
            if (proposal)
                m_edit->selectAll();
            break;
        case QEvent::FocusOut:
            m_clickFocus = false;
            break;
        case QEvent::MouseButtonPress:
            if (!proposal || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
                break;
            if (!m_edit->hasFocus())
                m_edit->setFocus(Qt::MouseFocusReason);
            if (!m_clickFocus)
                break;
            // The click that brought the focus: the text stays selected.
            m_clickFocus = false;
            m_edit->selectAll();
            return true;
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* m_edit;
    bool m_clickFocus = false;
};

QLineEdit* oneLineEdit(const HeaderBinding& b)
{
    if (b.line)
        return b.line;
    return qobject_cast<QLineEdit*>(b.widget);
}

} // namespace

HeaderBinding::HeaderBinding(const HeaderEditor& decl, QWidget* widget, QLineEdit* line)
    : decl(decl), widget(widget), line(line)
{
    if (QLineEdit* e = oneLineEdit(*this)) {
        new ProposalSelection(e);
        // Typed over, it is the clerk's.
        QObject::connect(e, &QLineEdit::textEdited, e, [e] {
            e->setProperty(ProposalProperty, false);
            e->setProperty(TypedProperty, true);
        });
    }
}

QWidget* HeaderBinding::input() const
{
    return line ? static_cast<QWidget*>(line) : widget;
}

bool HeaderBinding::showsProposal() const
{
    const QLineEdit* e = oneLineEdit(*this);
    return e && e->property(ProposalProperty).toBool();
}

QVariant HeaderBinding::edited() const
{
    if (auto* e = qobject_cast<QLineEdit*>(widget))
        return e->text();
    if (line)
        return line->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(widget))
        return m->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(widget))
        return c->currentText();
    if (auto* d = qobject_cast<QDateEdit*>(widget))
        return d->date() == NullDate ? QVariant() : QVariant(QDateTime(d->date(), QTime()));
    if (auto* b = qobject_cast<QCheckBox*>(widget))
        return b->isChecked() ? 1 : 0;
    return {};
}

void HeaderBinding::show(const db::Dataset& ds)
{
    const bool has = ds.active() && !ds.isEmpty() && ds.hasField(decl.field);
    const QVariant v = has ? ds.value(decl.field) : QVariant();
    const QString text = v.isNull() ? QString() : has ? DatasetModel::editText(ds.field(decl.field), v) : v.toString();
    QLineEdit* edit = oneLineEdit(*this);
    const QString before = edit ? edit->text() : QString();
    // After the shown value is set (below): a value the window put into a
    // new record is a proposal until the clerk types there; once he has,
    // the box is his for the rest of the record (his text shown as the
    // record keeps it included).
    const ScopeExit proposal([&] {
        if (!edit)
            return;
        const bool newRecord = has && (ds.state() == db::DatasetState::Insert || ds.updateStatus() == db::UpdateStatus::Inserted);
        if (!newRecord)
            edit->setProperty(TypedProperty, false);
        if (!newRecord || edit->text().isEmpty() || edit->property(TypedProperty).toBool())
            edit->setProperty(ProposalProperty, false);
        else if (edit->text() != before)
            edit->setProperty(ProposalProperty, true);
        if (edit->property(ProposalProperty).toBool() && edit->hasFocus())
            edit->selectAll();
    });
    const QSignalBlocker block(widget);
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        // A number kept to its width (a customer's or supplier's 0001) reads
        // as the lists show it, also where it is typed (a new record's
        // proposed number); typed over, "0005" is taken as 5.
        const bool code = has && ds.field(decl.field).type == db::FieldType::Integer
                          && !ds.field(decl.field).displayFormat.isEmpty();
        e->setText(code ? ds.displayText(ds.currentRow(), ds.fieldIndex(decl.field)) : text);
    } else if (line) {
        const QSignalBlocker b2(line);
        line->setText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget)) {
        m->setPlainText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
        c->setCurrentText(text);
        if (!c->isEditable())
            c->setCurrentIndex(c->findText(text));
    } else if (auto* d = qobject_cast<QDateEdit*>(widget)) {
        const QDate date = v.toDateTime().date();
        d->setDate(date.isValid() ? date : NullDate);
    } else if (auto* b = qobject_cast<QCheckBox*>(widget)) {
        b->setChecked(v.toInt() != 0);
    } else if (auto* l = qobject_cast<QLabel*>(widget)) {
        l->setText(has && decl.kind == EditorKind::Label ? ds.displayText(ds.currentRow(), ds.fieldIndex(decl.field))
                                                         : text);
    }
    dirty = false;
}

void HeaderBinding::setReadOnly(bool ro)
{
    if (auto* e = qobject_cast<QLineEdit*>(widget))
        e->setReadOnly(ro);
    if (line)
        line->setReadOnly(ro);
    if (auto* m = qobject_cast<QPlainTextEdit*>(widget))
        m->setReadOnly(ro);
    if (auto* c = qobject_cast<QComboBox*>(widget))
        c->setEnabled(!ro);
    if (auto* d = qobject_cast<QDateEdit*>(widget))
        d->setReadOnly(ro);
    if (auto* b = qobject_cast<QCheckBox*>(widget))
        b->setEnabled(!ro);
}

void HeaderBinding::commit(db::Dataset& ds, core::Prompter& prompter,
                           const std::function<bool(const std::function<void()>&)>& apply)
{
    if (!dirty)
        return;
    dirty = false;
    if (!ds.active() || ds.isEmpty() || !ds.hasField(decl.field))
        return;
    const db::FieldDef& f = ds.field(decl.field);
    QVariant v = edited();
    if (v.typeId() == QMetaType::QString) {
        bool ok = true;
        v = DatasetModel::valueFromText(f.type, v.toString(), &ok);
        if (!ok) {
            prompter.warn(DatasetModel::invalidValue(edited().toString(), editorCaption(decl)));
            show(ds);
            return;
        }
    }
    const QString tooLarge = DatasetModel::tooLargeNumber(f, v, decl.caption);
    if (!tooLarge.isEmpty()) {
        prompter.warn(tooLarge);
        show(ds);
        return;
    }
    // A figure is kept as typed: the field's display format only shows it.
    const QVariant old = ds.value(decl.field);
    if (old == v && old.isNull() == v.isNull())
        return;
    if (!apply([&] { ds.setValue(decl.field, v); }))
        show(ds);   // refused: show what the record holds
}

QWidget* createHeaderWidget(const HeaderEditor& ed, QWidget* parent, QLineEdit*& line)
{
    line = nullptr;
    QWidget* w = nullptr;
    const QFontMetrics fm = parent->fontMetrics();
    switch (ed.kind) {
    case EditorKind::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->setMaximumHeight(fm.height() * 3 + 10);
        w = m;
        break;
    }
    case EditorKind::Date: {
        auto* d = new QDateEdit(parent);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumDate(NullDate);
        d->setSpecialValueText(QStringLiteral(" "));
        w = d;
        break;
    }
    case EditorKind::Combo:
    case EditorKind::ComboList: {
        auto* c = new QComboBox(parent);
        c->setEditable(ed.kind == EditorKind::Combo);
        c->addItems(ed.pickList);
        w = c;
        break;
    }
    case EditorKind::CodeName: {
        auto* c = new CodeNameCombo(parent);
        c->setItems(ed.pickList, ed.pickNames);
        w = c;
        break;
    }
    case EditorKind::Check:
        w = new QCheckBox(ed.caption, parent);
        break;
    case EditorKind::Button: {
        auto* holder = new QWidget(parent);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        line = new QLineEdit(holder);
        auto* button = new QToolButton(holder);
        button->setText(QStringLiteral("…"));
        button->setObjectName(ed.field + QStringLiteral("Button"));
        h->addWidget(line, 1);
        h->addWidget(button);
        w = holder;
        break;
    }
    case EditorKind::Label:
        w = new QLabel(parent);
        break;
    case EditorKind::Text:
        w = new QLineEdit(parent);
        break;
    }
    w->setObjectName(ed.field);
    if (!ed.hint.isEmpty())
        (line ? static_cast<QWidget*>(line) : w)->setToolTip(ed.hint);
    return w;
}

QToolButton* headerButton(QWidget* holder)
{
    return holder->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace framework
