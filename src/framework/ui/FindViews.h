#pragma once
// The dialogs of the two finders: 查找记录 (framework::TfrmFind, kind "Find")
// and 组合查找 (framework::TfrmFindList, kind "FindList"). They show the
// headless form, hand every user action to its handler and close as it says.
// registerFindViews() makes core::QtPrompter show them for runDialog().

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace framework {

class DBGrid;
class TfrmFind;
class TfrmFindList;

class FindRecordDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindRecordDialog(TfrmFind& form, QWidget* parent = nullptr);
    QLineEdit* textEdit() const { return m_text; }
    QComboBox* fieldBox() const { return m_fields; }

    // "查找下一个(&F)": the search, then the dialog closes with OK.
    void findNext();

private:
    TfrmFind& m_form;
    QLineEdit* m_text;
    QComboBox* m_fields;
    QCheckBox* m_whole;
    QCheckBox* m_fromFirst;
};

class FindListDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindListDialog(TfrmFindList& form, QWidget* parent = nullptr);
    QComboBox* fieldBox() const { return m_fields; }
    QComboBox* operatorBox() const { return m_operators; }
    QLineEdit* valueEdit() const { return m_value; }
    QDateEdit* dateEdit() const { return m_date; }
    QRadioButton* orButton() const { return m_or; }
    DBGrid* conditionGrid() const { return m_grid; }

    void add();      // "添加(&A)"
    void find();     // "查找(&F)": closes with OK
    void cancel();   // "取消(&C)"

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void toForm();     // the editors into the form
    void fromForm();   // the form's lists, choices and visibility into the editors

    TfrmFindList& m_form;
    QComboBox* m_fields;
    QRadioButton* m_and;
    QRadioButton* m_or;
    QComboBox* m_operators;
    QLineEdit* m_value;
    QDateEdit* m_date;
    DBGrid* m_grid;
    bool m_loading = false;
};

// Registers both dialogs with core::QtPrompter.
void registerFindViews();

} // namespace framework
