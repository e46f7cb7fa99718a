/*
 * Edits quantity, price, piece count, piece price and conversion rate as linked number fields.
 * Each change goes to the form's setter at once, and then all fields are reloaded from the form,
 * so the arithmetic stays in the form and the dialog only displays it. A flag keeps that reload
 * from being taken for user input.
 */
#include "materials/ui/UnitDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace materials::ui {

namespace {

// The wide range replaces the spin box default of 0 to 99.99, which would clamp larger or negative
// values. Keyboard tracking reports each keystroke, so the linked fields follow while the user
// types.
QDoubleSpinBox* numberBox(QWidget* parent, int decimals)
{
    auto* b = new QDoubleSpinBox(parent);
    b->setRange(-1e12, 1e12);
    b->setDecimals(decimals);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setKeyboardTracking(true);
    return b;
}

} // namespace

UnitDialog::UnitDialog(TfrmChooseDlg2& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setWindowTitle(form.caption());
    setMinimumWidth(263);
    resize(263, 280);
    const core::SysParams& s = form.dm().sys;
    auto* main = new QVBoxLayout(this);
    auto* mainUnit = new QGroupBox(QStringLiteral("主单位"), this);
    auto* f1 = new QFormLayout(mainUnit);
    m_qty = numberBox(mainUnit, s.QtyPoint_G);
    m_costPrice = numberBox(mainUnit, s.PricePoint);
    m_unit = new QLineEdit(mainUnit);
    m_unit->setReadOnly(true);
    f1->addRow(QStringLiteral("数量："), m_qty);
    f1->addRow(QStringLiteral("单价："), m_costPrice);
    f1->addRow(QStringLiteral("单位："), m_unit);
    auto* pieceUnit = new QGroupBox(QStringLiteral("辅助单位"), this);
    auto* f2 = new QFormLayout(pieceUnit);
    m_piece = numberBox(pieceUnit, 4);
    m_pieceUnit = new QComboBox(pieceUnit);
    m_pieceUnit->setEditable(true);
    m_pieceUnit->addItems(form.pieceUnits);
    m_piecePrice = numberBox(pieceUnit, s.PricePoint);
    f2->addRow(QStringLiteral("件数："), m_piece);
    f2->addRow(QStringLiteral("单位："), m_pieceUnit);
    f2->addRow(QStringLiteral("单价："), m_piecePrice);
    auto* f3 = new QFormLayout;
    m_rate = numberBox(this, 4);
    f3->addRow(QStringLiteral("换算率："), m_rate);
    main->addWidget(mainUnit);
    main->addWidget(pieceUnit);
    main->addLayout(f3);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Plain Return moves between the number fields, so this shortcut confirms from any of them.
    auto* ok = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), this);
    connect(ok, &QShortcut::activated, this, &QDialog::accept);

    // Ties a field to its setter in the form and gives it the Return key handling of
    // eventFilter().
    auto wire = [this](QDoubleSpinBox* box, void (TfrmChooseDlg2::*setter)(double)) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, setter](double v) {
            if (m_refreshing)
                return;
            (m_form.*setter)(v);
            refresh();
        });
        box->installEventFilter(this);
    };
    wire(m_qty, &TfrmChooseDlg2::setQty);
    wire(m_costPrice, &TfrmChooseDlg2::setCostPrice);
    wire(m_piece, &TfrmChooseDlg2::setPiece);
    wire(m_piecePrice, &TfrmChooseDlg2::setPiecePrice);
    wire(m_rate, &TfrmChooseDlg2::setRate);
    // Connected after addItems(), which selects the first entry of an empty combo box and would
    // otherwise overwrite the form's unit. The text needs no recalculation, so it is stored
    // without a refresh.
    connect(m_pieceUnit, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_form.PieceUnit = t; });
    refresh();
}

void UnitDialog::refresh()
{
    // setValue() emits valueChanged, and the boxes round to their decimals. With the flag unset, a
    // rate of 0.33333 would be shown as 0.3333 and written back as that.
    m_refreshing = true;
    m_qty->setValue(m_form.Qty);
    m_costPrice->setValue(m_form.CostPrice);
    m_unit->setText(m_form.Unit);
    m_piece->setValue(m_form.Piece);
    m_pieceUnit->setCurrentText(m_form.PieceUnit);
    m_piecePrice->setValue(m_form.PiecePrice);
    m_rate->setValue(m_form.Rate);
    m_refreshing = false;
}

void UnitDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_piece->setFocus();
    // Selected so that the first digit typed replaces the old count.
    m_piece->selectAll();
}

bool UnitDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            focusNextChild();
            // Consumes the key, which would otherwise reach the dialog and press its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// False means cancelled or a form of another type. Edits are already in the form by then and
// Cancel does not undo them, so the caller must go by the result.
bool RunUnitDialog(core::DialogForm& form, QWidget* parent)
{
    auto* dlg = dynamic_cast<TfrmChooseDlg2*>(&form);
    if (!dlg)
        return false;
    UnitDialog view(*dlg, parent);
    return view.exec() == QDialog::Accepted;
}

} // namespace materials::ui
