#pragma once
// What a headless form declares so that one generic Qt view can render it:
// toolbar items, header editors and extra grid-column settings. The headless
// form decides enabling and state; the view only shows and forwards clicks.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace db {
class Dataset;
}

namespace framework {

// Rows a bill list or query window reads when it opens; the rest follows as
// the grid scrolls or as soon as something needs every row
// (db::Dataset::setPageSize).
inline constexpr int kListPageRows = 50;

// The number of rows a list shows, without reading the rest: "120", or
// "50+" while more are still to be read.
QString rowsShownText(const db::Dataset& ds);

// Enabling, visibility and check state of one tool item, as the form decides.
struct ToolState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// One toolbar item or menu entry of a form. A bill window's toolItems() is
// the one table of its tools: each entry carries what it does and, where the
// window decides it, when it may be used.
struct ToolItem {
    QString name;        // component name, e.g. "bbSave"
    QString caption;     // e.g. "保存"
    QString hint;
    QString shortcut;    // QKeySequence text, e.g. "Ctrl+S", "F6"; empty: none
    QString menuOf;      // name of the drop-down item this entry belongs to; empty: on the toolbar
    bool separatorBefore = false;
    bool checkable = false;
    // What the item does (a bill window's runTool runs it). The list and
    // query forms answer through their handlerOf instead.
    std::function<void()> run;
    // The item's state where the window decides it, asked each time the
    // bill's buttons are set (editing: what they are set for); empty: as the
    // base's button rules leave it.
    std::function<ToolState(bool editing)> state;
    // The item whose state lets this one run (a print template follows
    // "bbPrint"); empty: its own.
    QString stateOf;
    // A pick: the item takes lines (and with them header values) from other
    // documents into the bill. A bill window offers and runs it only while
    // the bill is being edited (new or 修改) and its lines are open, whatever
    // its state rule says, so that no pick changes a bill in browse, least
    // of all an audited one.
    bool pick = false;
    // A pick of lines one by one from a source that counts them by size (an
    // order's lines): on a bill whose 尺码 is off, lines it takes with their
    // sizes adding up tick it, so that their sizes show and are saved.
    bool takesSizes = false;
};

enum class EditorKind {
    Text,       // one-line edit
    Memo,       // multi-line edit
    Date,       // date (or date-time) edit
    Combo,      // combo box with a pick list (typing allowed unless readOnly)
    ComboList,  // combo box limited to its list
    Check,      // check box (flag 0/1)
    Button,     // edit with a finder button: the button calls onButton
    Label,      // read-only display
    CodeName,   // combo box limited to its list of codes (pickList), each item
                // drawn as its code and, beside it, its name (pickNames)
};

// A header editor bound to a field of the master dataset.
struct HeaderEditor {
    QString field;
    QString caption;
    EditorKind kind = EditorKind::Text;
    int tag = 0;                 // 8: the form manages read-only itself
    bool readOnly = false;
    QStringList pickList;        // Combo / ComboList / CodeName: the values stored
    int row = 0;                 // layout grid position in the header panel
    int column = 0;
    int columnSpan = 1;
    int width = 0;               // characters; 0: default
    std::function<void()> onButton;   // Button: opens the finder/picker
    QStringList pickNames;       // CodeName: the name drawn beside each code
    // Combo / ComboList: pickList is the lookup list of this type (基础资料设定,
    // T_System.SystemType), read again when the window is activated or the
    // list is opened, so an entry added meanwhile is there at once.
    QString listType;
    // A finder box ("…") that keeps only an entry of a list made in another
    // window, dropping typed text that names none: where that list is made,
    // as a clause ("基础信息 → 客户档案 中建立"), told when the box is
    // refused empty (TfrmBase2::emptyListHint).
    QString listHome;
    // What the editor tells the clerk who rests the mouse on it (a rule of
    // what to type); empty: nothing.
    QString hint;
};

// Where the entries of the supplier and customer finder boxes are made.
inline QString ProvidersHome()
{
    return QStringLiteral("基础信息 → 供应商资料 中建立（先在 基础信息 → 供应商类型 中增加类型）");
}
inline QString CustomersHome()
{
    return QStringLiteral("基础信息 → 客户档案 中建立");
}

// An editor's caption as words: without its accelerator "(&X)" and the
// colon after it (Base2.cpp).
QString editorCaption(const HeaderEditor& e);

// Makes e a CodeName editor over (code, name) pairs: size types, depots.
inline HeaderEditor& SetCodeNames(HeaderEditor& e, const QList<QPair<QString, QString>>& items)
{
    e.kind = EditorKind::CodeName;
    e.pickList.clear();
    e.pickNames.clear();
    for (const auto& [code, name] : items) {
        e.pickList << code;
        e.pickNames << name;
    }
    return e;
}

enum class FooterKind { None, Sum, Count, Average, Static };

// How a grid draws the rows its dataset holds and has not written yet.
enum class PendingRows {
    Changed,            // changed rows in RGB(198, 0, 198)
    ChangedAndAdded,    // and added rows in blue
    // Italic: changed RGB(198, 0, 198), added blue, deleted RGB(255, 60, 60)
    // and struck through.
    Marked,
};

// Grid column settings beyond what the dataset's field definitions carry
// (label, width, visibility, read-only, pick list come from db::FieldDef).
struct ColumnFooter {
    QString field;
    FooterKind kind = FooterKind::None;
    QString text;                // Static: the text; others: optional display format
};

// A grid column whose cells carry a small button at their right edge (a
// finder "…", "∷", "挑选BOM"): a click makes the row current and calls
// onClick with its row number; the cell's value stays editable as its field
// allows. A wholeCell button is the cell itself ("挑选BOM"): its caption is
// drawn centred over the whole cell, a click or double click anywhere in it
// is the button's, and the cell is never opened for typing.
struct CellButton {
    QString field;
    QString caption;             // empty: "…"
    std::function<void(int row)> onClick;
    bool wholeCell = false;
};

// Runs its step when the scope ends, also by an exception.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> f) : m_f(std::move(f)) {}
    ~ScopeExit() { m_f(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> m_f;
};

} // namespace framework
