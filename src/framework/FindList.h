#pragma once
// TfrmFindList (组合查找): the user composes conditions on the fields of a
// bill's lines and header, joined by AND or OR, and the dialog turns them into
// dm.form.FindWhere (" Where " + conditions, or empty); the calling window
// then reloads its list with it. A headless dialog form: the Qt view shows
// the editors below, calls the handlers of its buttons and closes with OK
// after btFindClick() or with Cancel after btCancelClick().
//
// Field names enter the text only when they are plain identifiers; values
// only as quoted text, checked numbers or ISO dates.

#include "core/Prompter.h"
#include "db/Dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace core {
class TDM;
}

namespace framework {

enum class FindFieldKind { Text, Number, Date, Other };

// A row of the dialog's field list (FieldCDS).
struct FindField {
    int ID = 0;                  // position of the field in its dataset (lines first)
    QString FieldName;           // the field's name, as it is in the find view
    QString FieldMiaoShu;        // the field's caption
    db::FieldType FieldType = db::FieldType::String;
    int size = 0;                // characters a text field holds; 0: not known
    FindFieldKind kind() const;
};

class TfrmFindList : public core::DialogForm {
public:
    explicit TfrmFindList(core::TDM& dm);

    QString dialogKind() const override { return QStringLiteral("FindList"); }
    QString caption() const override { return QStringLiteral("组合查找"); }

    // ---- what the view shows and edits ----------------------------------------
    QList<FindField> FieldCDS;
    QStringList fieldCaptions;        // ComboBox1
    int fieldIndex = -1;              // chosen field; set it through selectField()
    bool andChosen = true;            // "并且 (AND)" (else "或者 (OR)")
    QStringList operators;            // ComboBox2: 6 comparisons, "包含" 7th for text fields
    int operatorIndex = 0;
    QString editText;                 // Edit1
    bool editVisible = true;
    QDate date;                       // DateTimePicker1
    bool dateVisible = false;
    // Condition rows: BoolType "关系", FieldsName "条件字段", OsType "操作类型",
    // FieldsValue "查询值", SQL (hidden: the condition text).
    db::Dataset ClientDataSet1;

    // ---- handlers ----------------------------------------------------------------
    // The line fields, then the header fields (master may be nullptr), without
    // calculated, lookup, hidden or Tag 1 fields (nor Tag 8 size fields of the
    // lines). Errors leave the list as far as it got.
    void LoadFieldList(db::Dataset* master, db::Dataset* lines);
    void FormActivate();
    void selectField(int index) { fieldIndex = index; ComboBox1Change(); }
    void ComboBox1Change();
    // Whether a typed character reaches the value box: Enter never (it moves
    // to the next control), and only digits and Backspace for a number field.
    bool ComboBox1KeyPress(QChar key) const;
    static QString OperatorText(int index);
    // The condition in the editors: connector + column + operator + value;
    // empty when it is incomplete or cannot be a valid condition.
    QString BuildCondition() const;
    // The message refusing the typed text: longer than the chosen text field
    // holds (than any text column, when that is not known) it cannot match;
    // empty when it may be searched.
    QString TextRefusal() const;
    // Both refuse a text that is too long with TextRefusal() (caption
    // "提示"); btFindClick then returns false and the dialog stays open.
    void btAddClick();
    void btDelClick();
    void btClearClick();
    bool btFindClick();
    void btCancelClick();

private:
    const FindField* chosen() const;

    core::TDM& m_dm;
};

} // namespace framework
