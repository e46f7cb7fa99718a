/*
 * Builds the WHERE text of a combined search from a chosen field, an operator and a typed value or
 * date. LoadFieldList fills FieldCDS, and FormActivate then picks a field from it and restores the
 * last search, so it has to run second. A change of field goes through ComboBox1Change, which sets
 * the operator list and the visible editor that BuildCondition relies on. btAddClick stores single
 * conditions as rows of ClientDataSet1, and btFindClick joins these with the condition still in
 * the editors into FindWhere.
 */
#include "framework/FindList.h"

#include "core/DataModule.h"
#include "db/Schema.h"
#include "framework/Find.h"

#include <QRegularExpression>

namespace framework {

namespace {

// The order is fixed: a position here is also the position in OperatorText and the case number in
// BuildCondition's date branch. Index 3, for example, is shown as "大于等于" and written as ">=".
const QStringList kComparisons = { QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于"),
                                   QStringLiteral("大于等于"), QStringLiteral("小于等于"), QStringLiteral("不等于") };
const QString kContains = QStringLiteral("包含");
// The position just behind the six comparisons. It also tells the two operator lists apart: a list
// with more than 6 entries includes "包含".
constexpr int kContainsIndex = 6;

// The name check matters because BuildCondition puts the field name into the SQL unquoted.
// skipSizes is set for the line fields, where Tag 8 fields are left out.
bool offered(const db::FieldDef& f, bool skipSizes)
{
    return f.kind == db::FieldKind::Data && f.visible && f.tag != 1 && !(skipSizes && f.tag == 8)
        && db::SchemaInstaller::isSafeIdentifier(f.name);
}

} // namespace

// The kind decides which editor is shown, which operators are offered and how the value is written
// into the SQL. A type not named here becomes Other, for which BuildCondition returns no
// condition.
FindFieldKind FindField::kind() const
{
    switch (FieldType) {
    case db::FieldType::String:
    case db::FieldType::Memo:
        return FindFieldKind::Text;
    case db::FieldType::Integer:
    case db::FieldType::Float:
    case db::FieldType::Bool:
        return FindFieldKind::Number;
    case db::FieldType::DateTime:
        return FindFieldKind::Date;
    default:
        return FindFieldKind::Other;
    }
}

// The condition rows live in a dataset built here from its own field list, so the fields must be
// added before createDataset(). The SQL column is hidden from the user but is the one btFindClick
// reads.
TfrmFindList::TfrmFindList(core::TDM& dm) : m_dm(dm)
{
    operators = kComparisons;
    auto add = [this](const char* name, const QString& label, int size, bool visible = true) {
        db::FieldDef& f = ClientDataSet1.addField(QLatin1String(name), db::FieldType::String, size);
        f.displayLabel = label;
        f.visible = visible;
    };
    add("BoolType", QStringLiteral("关系"), 20);
    add("FieldsName", QStringLiteral("条件字段"), 50);
    add("OsType", QStringLiteral("操作类型"), 20);
    add("FieldsValue", QStringLiteral("查询值"), 50);
    add("SQL", QStringLiteral("SQL"), 300, false);
    ClientDataSet1.createDataset();
}

void TfrmFindList::LoadFieldList(db::Dataset* master, db::Dataset* lines)
{
    FieldCDS.clear();
    fieldCaptions.clear();
    auto take = [this](db::Dataset* ds, bool isLines, int firstId) {
        if (!ds)
            return;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const db::FieldDef& f = ds->fieldAt(i);
            if (!offered(f, isLines))
                continue;
            FindField row;
            // The ID counts skipped fields too. With 12 line fields, the header field at position
            // 3 gets ID 15, whatever its row in FieldCDS; fieldIndex is the row, not this ID.
            row.ID = firstId + i;
            row.FieldName = f.name;
            row.FieldMiaoShu = f.label();
            row.FieldType = f.type;
            row.size = f.size;
            FieldCDS << row;
            fieldCaptions << row.FieldMiaoShu;
        }
    };
    try {
        take(lines, true, 0);
        take(master, false, lines ? lines->fieldCount() : 0);
    } catch (const std::exception&) {
        // A field list that stops early still lets the user search the rest.
    }
}

// The order of steps matters: ComboBox1Change sets operatorIndex to the field's default and may
// clear editText, so the remembered operator and text are put in after it.
void TfrmFindList::FormActivate()
{
    const LastFindRecord& last = LastFind();
    fieldIndex = FieldCDS.isEmpty() ? -1 : 0;
    // Index 0 is the default already, so greater than 0 is enough. The upper bound drops a
    // remembered position that the present field list does not reach.
    if (last.FieldIndex > 0 && last.FieldIndex < FieldCDS.size())
        fieldIndex = last.FieldIndex;
    ComboBox1Change();
    // The bound depends on the field's kind: a remembered 6 ("包含") fits the 7 operators of a text
    // field but is ignored for a number or date field, which has 6 and stays at 0.
    if (last.OperatorIndex > 0 && last.OperatorIndex < operators.size())
        operatorIndex = last.OperatorIndex;
    editText = last.Text;
    date = m_dm.clk().today();
}

// The pointer leads into FieldCDS, so it must not be kept across a change of that list. It is
// nullptr while no valid field is chosen, and callers check for that.
const FindField* TfrmFindList::chosen() const
{
    return fieldIndex >= 0 && fieldIndex < FieldCDS.size() ? &FieldCDS.at(fieldIndex) : nullptr;
}

void TfrmFindList::ComboBox1Change()
{
    const FindField* f = chosen();
    if (!f)
        return;
    switch (f->kind()) {
    case FindFieldKind::Number:
        editVisible = true;
        dateVisible = false;
        // Seven operators mean that the field before took free text, so what was typed is dropped.
        // Going from one number field to another keeps the typed value.
        if (operators.size() > kContainsIndex) {
            operators = kComparisons;
            editText.clear();
        }
        operatorIndex = 0;
        break;
    case FindFieldKind::Date:
        editVisible = false;
        dateVisible = true;
        operators = kComparisons;
        operatorIndex = 0;
        break;
    // Text and Other fields both land here and start with "包含", the entry added behind the
    // comparisons.
    default:
        editVisible = true;
        dateVisible = false;
        if (operators.size() <= kContainsIndex)
            operators = kComparisons + QStringList{ kContains };
        operatorIndex = kContainsIndex;
        break;
    }
}

bool TfrmFindList::ComboBox1KeyPress(QChar key) const
{
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n'))
        return false;
    const FindField* f = chosen();
    if (f && f->kind() == FindFieldKind::Number)
        return key.isDigit() || key == QLatin1Char('\b');
    return true;
}

// BuildCondition joins column, operator and value without blanks, so Like brings its own. An index
// outside the list gives an empty string.
QString TfrmFindList::OperatorText(int index)
{
    static const QStringList ops = { QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<"),
                                     QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>"),
                                     QStringLiteral(" Like ") };
    return index >= 0 && index < ops.size() ? ops.at(index) : QString();
}

// Puts the condition together from the chosen field's name and the editors. With AND chosen, an
// Integer field Qty, operator 3 and the text "5", the result is "And Qty>=5".
QString TfrmFindList::BuildCondition() const
{
    const FindField* f = chosen();
    if (!f || operatorIndex < 0 || operatorIndex >= operators.size())
        return {};
    // Both connectors are four characters long, "Or" being padded with a second blank, so that
    // btFindClick can cut off either one at the same offset.
    const QString connector = andChosen ? QStringLiteral("And ") : QStringLiteral("Or  ");
    const QString column = f->FieldName;
    QString op = OperatorText(operatorIndex);
    QString value;
    switch (f->kind()) {
    case FindFieldKind::Text:
        if (editText.trimmed().isEmpty() || !TextRefusal().isEmpty())
            return {};
        // "包含" finds the text as typed: its '%', '_' and '\' are literal.
        value = operatorIndex == kContainsIndex ? db::Dialect::containsPattern(editText) + db::Dialect::likeEscape()
                                                : db::quoted(editText);
        break;
    case FindFieldKind::Number: {
        // Numbers go in unquoted, so only a number may go in.
        static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        // Whole numbers and decimals with digits on both sides of the point pass, such as "-3" or
        // "12.5". "1e5", ".5" and "12." do not match and give no condition.
        const QString t = editText.trimmed();
        if (!number.match(t).hasMatch())
            return {};
        value = t;
        break;
    }
    // The column may hold a time of day, so a chosen day stands for the span from 00:00:00 to
    // 23:59:59 and each operator is compared with the fitting end of it.
    case FindFieldKind::Date: {
        const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString dayStart = db::quoted(d + QStringLiteral(" 00:00:00"));
        const QString dayEnd = db::quoted(d + QStringLiteral(" 23:59:59"));
        switch (operatorIndex) {
        case 0:   // the whole day
            // No brackets are needed here: AND binds tighter than OR in SQL, so the two halves
            // stay together next to any connector.
            return connector + column + QStringLiteral(">=") + dayStart + QStringLiteral(" and ") + column
                + QStringLiteral("<=") + dayEnd;
        case 5:   // outside the day; bracketed so a neighbouring AND cannot split it
            return connector + QLatin1Char('(') + column + QStringLiteral("<") + dayStart + QStringLiteral(" or ")
                + column + QStringLiteral(">") + dayEnd + QLatin1Char(')');
        // "大于" must start after the day's last second and "小于等于" must include the whole day, so
        // both compare with the end of the day.
        case 1:
        case 4:
            value = dayEnd;
            break;
        // "小于" and "大于等于" split at the start of the day: the first leaves the day out, the second
        // takes it in.
        default:
            value = dayStart;
            break;
        }
        break;
    }
    case FindFieldKind::Other:
        // No value can be typed for these: a comparison with nothing would
        // only break the whole search.
        return {};
    }
    return connector + column + op + value;
}

// Fields of another kind give an empty answer, so the length check does not hold up a number or
// date search.
QString TfrmFindList::TextRefusal() const
{
    const FindField* f = chosen();
    if (!f || f->kind() != FindFieldKind::Text)
        return {};
    return db::Dialect::searchTextRefusal(editText, f->size);
}

void TfrmFindList::btAddClick()
{
    // The date picker has a value of its own, so an empty text box stops the click just when that
    // box is the editor in use.
    if (editVisible && editText.trimmed().isEmpty())
        return;
    if (const QString refusal = TextRefusal(); !refusal.isEmpty()) {
        m_dm.prompt().warn(refusal);
        return;
    }
    const FindField* f = chosen();
    if (!f)
        return;
    ClientDataSet1.append();
    ClientDataSet1.setValue(QStringLiteral("BoolType"), andChosen ? QStringLiteral("并且") : QStringLiteral("或者"));
    ClientDataSet1.setValue(QStringLiteral("FieldsName"), f->FieldMiaoShu);
    ClientDataSet1.setValue(QStringLiteral("OsType"), operators.value(operatorIndex));
    ClientDataSet1.setValue(QStringLiteral("FieldsValue"),
                            dateVisible ? date.toString(QStringLiteral("yyyy-MM-dd")) : editText);
    // The condition is kept as finished text, so later changes in the editors do not alter a row
    // already added.
    ClientDataSet1.setValue(QStringLiteral("SQL"), BuildCondition());
    ClientDataSet1.post();
    // With the box empty, BuildCondition returns nothing for a text or number field, so a search
    // right after adding does not repeat the same condition.
    editText.clear();
}

void TfrmFindList::btDelClick()
{
    if (!ClientDataSet1.isEmpty())
        ClientDataSet1.remove();
}

void TfrmFindList::btClearClick()
{
    ClientDataSet1.emptyDataset();
}

bool TfrmFindList::btFindClick()
{
    if (const QString refusal = TextRefusal(); !refusal.isEmpty()) {
        m_dm.prompt().warn(refusal);
        return false;
    }
    // LastFind() is returned by reference, so these assignments are what the next FormActivate
    // reads back.
    LastFindRecord& last = LastFind();
    last.FieldIndex = fieldIndex;
    last.OperatorIndex = operatorIndex;
    last.Text = CutToAnsiBytes(editText.trimmed(), 100);

    // A row whose condition came out empty is left out; otherwise its missing
    // connector would cut into the next condition.
    QString w;
    for (int row = 0; row < ClientDataSet1.recordCount(); ++row) {
        const QString c = ClientDataSet1.valueAt(row, QStringLiteral("SQL")).toString().trimmed();
        if (!c.isEmpty())
            w += QLatin1Char(' ') + c;
    }
    // The condition in the editors counts without being added first and comes after the rows. Rows
    // "And Qty>=5" and "Or  No='x'" give " And Qty>=5 Or  No='x'"; the cut at offset 4 removes the
    // first connector and leaves the second in place.
    const QString current = BuildCondition();
    if (!current.isEmpty())
        w += QLatin1Char(' ') + current;
    // " And X..." / " Or  X...": from the fifth character on drops the blank
    // and the first connector.
    m_dm.form.FindWhere = w.trimmed().isEmpty() ? QString() : QStringLiteral(" Where ") + w.mid(4);
    return true;
}

// Emptying the text also drops a condition left there by an earlier search.
void TfrmFindList::btCancelClick()
{
    m_dm.form.FindWhere.clear();
}

} // namespace framework
