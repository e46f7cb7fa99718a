#pragma once
// TfrmFind (查找记录): moves the current row of a dataset (the window's
// printed rows, normally a bill's lines) to the next row whose chosen field
// contains, or equals, a text. A headless dialog form: its Qt view shows the
// lists and boxes below and calls FindClick() for "查找下一个(&F)".
//
// The last search (LastFind) is shared with the combined finder and kept for
// the whole run of the program.

#include "core/Prompter.h"

#include <QString>
#include <QStringList>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}

namespace framework {

struct LastFindRecord {
    int FieldIndex = 0;       // position in the dialog's own field list
    int OperatorIndex = 0;    // the record finder stores 0
    QString Text;             // trimmed, at most 100 bytes in GBK
    bool WholeWord = false;
    bool FromFirst = false;
};
LastFindRecord& LastFind();

// The text cut to at most maxBytes bytes of its GBK form (a Chinese character
// takes two), never in the middle of a character.
QString CutToAnsiBytes(const QString& text, int maxBytes);

class TfrmFind : public core::DialogForm {
public:
    TfrmFind(core::TDM& dm, db::Dataset* searched);

    QString dialogKind() const override { return QStringLiteral("Find"); }
    QString caption() const override { return QStringLiteral("查找记录"); }
    db::Dataset* dataset() const { return m_ds; }

    // "查找字段 (&F)：": display names (ComboBox1) and field names (ComboBox2)
    // of the dataset's fields whose Tag is 0, in field order.
    QStringList fieldCaptions;
    QStringList fieldNames;
    int fieldIndex = 0;           // chosen position in both lists
    QString text;                 // "查找目标 (&N)："
    bool wholeWord = false;       // "全字匹配 (&W)"
    bool fromFirst = false;       // "从首行开始查找(&C)"

    // Fills the lists and takes the boxes from LastFind.
    void FormActivate();
    void ComboBox1Change(int index) { fieldIndex = index; }
    // Stores the search in LastFind and searches from the current row (or the
    // first one). Returns true when a row was found; otherwise tells the user
    // and leaves the dataset on its last row.
    bool FindClick();

private:
    core::TDM& m_dm;
    db::Dataset* m_ds;
};

} // namespace framework
