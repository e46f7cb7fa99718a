// The toolbar and editing rules of a document window, case by case.

#include "framework/BillButtons.h"

#include <gtest/gtest.h>

using framework::BillButtonInput;
using framework::ComputeBillButtons;

namespace {

// One situation and what must follow from it. The three name lists hold just the buttons a case is
// about, and a button left out goes unchecked; the four flags are compared in every case.
struct Case {
    const char* name;
    BillButtonInput in;
    QStringList on;
    // Disabled is not the same as hidden: a button may stand in both lists, as bbCheckup does when
    // nothing is granted.
    QStringList off;
    QStringList hidden;
    bool headerEnabled;
    bool headerReadOnly;
    bool lineGridReadOnly;
    bool listEnabled;
};

// Puts the state in the order the table reads: rights, editing, inserting, empty, audited. The
// rights are a string of flags by position, where 1 grants: the first is the new right, the second
// the edit right, and the cases clear the fourth and fifth for auditing and the sixth and seventh
// for finding.
BillButtonInput input(const char* rights, bool editing, bool inserting, bool empty, bool audited)
{
    BillButtonInput in;
    in.rights = QLatin1String(rights);
    in.editing = editing;
    in.inserting = inserting;
    in.empty = empty;
    in.audited = audited;
    return in;
}

// Turns literals into the string lists that Case holds, so the rows of the table stay short.
QStringList names(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QLatin1String(s);
    return r;
}

} // namespace

// Runs ComputeBillButtons on each row and compares the result. It needs no window or database, as
// the rules depend on the input alone.
TEST(BillButtons, RuleTable)
{
    // Ten flags, every right granted; cases about the bill's state use it so that rights play no
    // part in the outcome.
    const char* all = "1111111111";
    // The booleans closing each row are headerEnabled, headerReadOnly, lineGridReadOnly and
    // listEnabled. An audited bill has true for all four: its header is enabled yet read-only. A
    // rights string may be short, and missing flags count as not granted: eight 1s leave out the
    // print rights, and an empty string grants nothing.
    const QList<Case> cases = {
        { "open bill, browsing", input(all, false, false, false, false),
          names({ "bbAddList", "Add_2", "bbEdit", "bbAlldel", "bbCheckup", "bbAdd", "bbDel", "bbRefresh", "bbFirst",
                  "bbQuery", "bbPrints", "bbPrint" }),
          names({ "bbSave", "bbCancel", "bbReCheckup" }), {}, true, false, false, true },
        { "editing locks the list", input(all, true, false, false, false),
          names({ "bbSave", "bbCancel", "bbAdd", "bbDel", "bbFind", "bbPrint" }),
          names({ "bbAddList", "Add_1", "Add_2", "bbEdit", "bbAlldel", "bbRefresh", "bbFilter", "bbCheckup",
                  "bbReCheckup", "bbFirst", "bbPrior", "bbNext", "bbLast", "bbPrints" }),
          {}, true, false, false, false },
        { "audited bill", input(all, false, false, false, true), names({ "bbReCheckup", "bbAddList" }),
          names({ "bbEdit", "bbAlldel", "bbAdd", "bbDel", "bbCheckup" }), {}, true, true, true, true },
        { "empty list", input(all, false, false, true, false), names({ "bbAddList", "bbQuery" }),
          names({ "bbEdit", "bbAlldel", "bbCheckup", "bbReCheckup", "bbAdd", "bbDel" }), {}, false, false, true, true },
        { "no audit rights hide both", input("1110011111", false, false, false, false), {}, {},
          names({ "bbCheckup", "bbReCheckup" }), true, false, false, true },
        { "no find rights switch 查询 off", input("1111100111", false, false, false, false), {},
          names({ "bbFind", "bbFilter", "bbQuery" }), {}, true, false, false, true },
        { "no print rights switch the drop-down off", input("11111111", false, false, false, false),
          names({ "bbSaveAs" }), names({ "bbPrintSetup", "bbPrint", "bbIsPrintPreview", "bbPrints" }), {}, true, false,
          false, true },
        { "nothing granted", input("", false, false, false, false), {},
          names({ "bbAddList", "bbEdit", "bbAlldel", "bbCheckup", "bbAdd", "bbFind", "bbFilter", "bbSaveAs" }),
          names({ "bbCheckup", "bbReCheckup" }), false, true, true, true },
        // Creator without the edit right: a new bill is hers to fill ...
        { "new right only, new bill", input("1000000000", true, true, false, false),
          names({ "bbAdd", "bbDel", "bbSave" }), names({ "bbEdit" }), {}, true, false, false, false },
        // ... but typing into a saved bill's header must not open its lines,
        // and its header does not take typing in the first place.
        { "new right only, saved bill", input("1000000000", true, false, false, false), names({ "bbSave" }),
          names({ "bbAdd", "bbDel", "bbEdit" }), {}, true, true, true, false },
        { "new right only, browsing a saved bill", input("1000000000", false, false, false, false),
          names({ "bbAddList" }), names({ "bbAdd", "bbDel", "bbEdit" }), {}, true, true, true, true },
        // Without the new right a saved bill's lines take typing, but no line
        // is added or deleted.
        { "edit right only, editing a saved bill", input("0100000000", true, false, false, false),
          names({ "bbSave" }), names({ "bbAddList", "bbAdd", "bbDel" }), {}, true, false, false, false },
        { "every right but new, editing a saved bill", input("0111111111", true, false, false, false),
          names({ "bbSave", "bbCancel" }), names({ "bbAddList", "Add_2", "bbAdd", "bbDel" }), {}, true, false, false,
          false },
        // An audited bill whose self-managed (Tag 8) header editor was typed
        // into keeps its lines closed.
        { "audited bill being edited", input(all, true, false, false, true), names({ "bbSave" }),
          names({ "bbAdd", "bbDel" }), {}, true, true, true, false },
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        const auto s = ComputeBillButtons(c.in);
        for (const QString& n : c.on)
            EXPECT_TRUE(s.enabled(n)) << n.toStdString();
        // Looks at the enabled state alone, so a hidden button can be listed here as well.
        for (const QString& n : c.off)
            EXPECT_FALSE(s.enabled(n)) << n.toStdString();
        for (const QString& n : c.hidden)
            EXPECT_FALSE(s.visible(n)) << n.toStdString();
        // These expectations do not stop the loop, so one run reports every rule that a change has
        // broken.
        EXPECT_EQ(s.headerEnabled, c.headerEnabled);
        EXPECT_EQ(s.headerReadOnly, c.headerReadOnly);
        EXPECT_EQ(s.lineGridReadOnly, c.lineGridReadOnly);
        EXPECT_EQ(s.listEnabled, c.listEnabled);
    }
}
