#pragma once
// The dialog of TfrmChooseType (删除类别): the category being deleted, a
// pick-only list of heirs, 确定 (default) and 取消 (Esc).

#include "masterdata/ChooseType.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace masterdata::ui {

class ChooseTypeDialog : public QDialog {
    Q_OBJECT
public:
    ChooseTypeDialog(TfrmChooseType& form, QWidget* parent = nullptr);
    QComboBox* heirList() const { return m_list; }
    void accept() override;

private:
    TfrmChooseType& m_form;
    QLineEdit* m_deleted;
    QComboBox* m_list;
};

// Makes the Qt prompter show TfrmChooseType with this dialog.
void registerChooseTypeView();

} // namespace masterdata::ui
