#pragma once
// 计量单位转换: the Qt dialog of TfrmChooseDlg2. Each box typed into sets
// the others by the form's rules; Enter moves to the next box.

#include "materials/GoodsIN.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace materials::ui {

class UnitDialog : public QDialog {
    Q_OBJECT
public:
    UnitDialog(TfrmChooseDlg2& form, QWidget* parent = nullptr);

    QDoubleSpinBox* qtyBox() const { return m_qty; }
    QDoubleSpinBox* pieceBox() const { return m_piece; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    TfrmChooseDlg2& m_form;
    bool m_refreshing = false;
    QDoubleSpinBox* m_qty = nullptr;
    QDoubleSpinBox* m_costPrice = nullptr;
    QLineEdit* m_unit = nullptr;
    QDoubleSpinBox* m_piece = nullptr;
    QComboBox* m_pieceUnit = nullptr;
    QDoubleSpinBox* m_piecePrice = nullptr;
    QDoubleSpinBox* m_rate = nullptr;
};

// Runs the dialog for the prompter; true on 确定.
bool RunUnitDialog(core::DialogForm& form, QWidget* parent);

} // namespace materials::ui
