#pragma once
// The Qt dialogs of the headless pickers and finders. One dialog shows any
// LookupDialog (filters, 查询, grid with footers, OK / Cancel); the picker
// base adds its tick column, 全部勾取, the 全部 / 已选 / 未选 choice and the
// mouse ranges; the material picker its picture panel. The date dialog and
// the picture preview have small dialogs of their own.
//
// registerPickerViews() registers them with the Qt prompter by dialog kind;
// the program calls it once at start-up.

#include "framework/GetBase1.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace framework {

class DBGrid;

class LookupDialogView : public QDialog {
    Q_OBJECT
public:
    explicit LookupDialogView(LookupDialog& form, QWidget* parent = nullptr);

    LookupDialog& form() const { return m_form; }
    DBGrid* grid() const { return m_grid; }
    QWidget* filterEditor(const QString& name) const { return m_filters.value(name); }
    QCheckBox* tickAll() const { return m_tickAll; }              // CheckBoxAll (picker base)
    QRadioButton* choice(int index) const;                         // RadioGroup1 items (picker base)
    QLabel* pictureLabel() const { return m_picture; }             // Image1 (material picker)
    QCheckBox* pictureSwitch() const { return m_pictureSwitch; }   // CheckBox1 (material picker)

    void find();          // 查询
    void acceptIfRow();   // OK when a row may be chosen
    // Enter on the grid: OK with the current row (a picker that ticks its
    // rows: with the ticked rows, or else the current one ticked).
    void takeCurrentRow();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void readFilters();
    void refresh();
    void followColumns();
    void buildPickerExtras(class QBoxLayout* bottom);

    LookupDialog& m_form;
    TfrmGetBase1* m_picker = nullptr;
    DBGrid* m_grid = nullptr;
    QHash<QString, QWidget*> m_filters;
    QLabel* m_info = nullptr;
    QCheckBox* m_tickAll = nullptr;
    QList<QRadioButton*> m_choices;
    QLabel* m_picture = nullptr;
    QCheckBox* m_pictureSwitch = nullptr;
    bool m_shown = false;
    QStringList m_columns;   // lower-cased field names of the columns laid out
};

void registerPickerViews();

} // namespace framework
