#pragma once
// The small dialog of TfrmDataToHR: the wage database's name, the two dates,
// 确定 and 取消.

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace production {
class TfrmDataToHR;
}

namespace production::ui {

class DataToHRDialog : public QDialog {
    Q_OBJECT
public:
    explicit DataToHRDialog(TfrmDataToHR& form, QWidget* parent = nullptr);
    QLineEdit* databaseEdit() const { return m_database; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QPushButton* okButton() const { return m_ok; }

private:
    void refresh();
    TfrmDataToHR& m_form;
    QLineEdit* m_database = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace production::ui
