/*
 * Two Qt dialogs for print settings: one moves field names between two lists, the other holds a
 * settings model by value beside the widgets that edit it. The settings dialog keeps the data
 * module by reference, so the module has to outlive it. The widget pointers have no initialiser,
 * so the constructor must set them before another method uses them.
 */
#pragma once
// TfrmPrintSetup ("打印设置"): edits the print settings of dm.form.ReportName
// through PrintSetupModel; TfrmSelectField ("选取打印字段") picks master
// fields for a title box.

#include "framework/printing/PrintSetup.h"

#include <QDialog>

class QTableWidget;
class QPlainTextEdit;
class QLineEdit;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QListWidget;

namespace core {
class TDM;
}

namespace printing::ui {

class TfrmSelectField : public QDialog {
    Q_OBJECT
public:
    TfrmSelectField(const QStringList& fields, QWidget* parent = nullptr);
    QStringList chosen() const;

private:
    void move(QListWidget* from, QListWidget* to, bool all);
    QListWidget* m_left;
    QListWidget* m_right;
};

class TfrmPrintSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintSetup(core::TDM& dm, QWidget* parent = nullptr);

private:
    // Starts with null pointers and focusId 0. The box ids listed at m_titleBoxFocus are 1, 2, 11
    // and 12, so 0 matches no box.
    struct TitleBox {
        QWidget* edit = nullptr;
        TitleFont* font = nullptr;
        int focusId = 0;
    };
    void showModel();
    bool collect();
    void addTitleMenu(QWidget* edit, TitleFont* font, bool multiLine);
    void pickFields(QWidget* edit);
    void columnMenu(const QPoint& pos);
    void insertColumnRow(int row, const ColumnEntry& c);
    void paperChosen(int index);
    void updatePaperControls();

    // A reference, not a copy.
    core::TDM& m_dm;
    PrintSetupModel m_model;
    QTableWidget* m_columns;
    QPlainTextEdit* m_header;
    QPlainTextEdit* m_footer;
    QLineEdit* m_company;
    QLineEdit* m_title;
    QCheckBox* m_defaultPaper;
    QComboBox* m_paper;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QDoubleSpinBox* m_margins[4];
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QCheckBox* m_printExpr;
    QCheckBox* m_columnFooter;
    QCheckBox* m_byField;
    int m_titleBoxFocus = 0;   // TitleBoxFocus: 1 header, 2 footer, 11 company, 12 report title
};

} // namespace printing::ui
