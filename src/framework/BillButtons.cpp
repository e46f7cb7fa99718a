#include "framework/BillButtons.h"

#include <initializer_list>
#include <vector>

namespace framework {

bool RightAt(const QString& rights, int position)
{
    return position >= 1 && position <= rights.size() && rights.at(position - 1) == QLatin1Char('1');
}

namespace {

void setEnabled(BillButtonStates& s, std::initializer_list<const char*> items, bool on)
{
    for (const char* name : items)
        s.tools[QLatin1String(name)].enabled = on;
}

} // namespace

namespace {

BillButtonStates computeStates(const BillButtonInput& in);

} // namespace

BillButtonStates ComputeBillButtons(const BillButtonInput& in)
{
    // A window asks again on every move and state change, nearly always with
    // one of a few inputs: the answers are kept (they depend on nothing else),
    // per thread, so that windows of two workstations run from two threads
    // never change the list under each other.
    struct Kept {
        BillButtonInput in;
        BillButtonStates out;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& k : kept)
        if (k.in.rights == in.rights && k.in.editing == in.editing && k.in.inserting == in.inserting
            && k.in.empty == in.empty && k.in.audited == in.audited)
            return k.out;
    if (kept.size() >= 32)
        kept.erase(kept.begin());
    kept.push_back({ in, computeStates(in) });
    return kept.back().out;
}

namespace {

BillButtonStates computeStates(const BillButtonInput& in)
{
    BillButtonStates s;
    const bool E = in.editing;
    auto R = [&](int n) { return RightAt(in.rights, n); };

    for (const char* name : { "bbAddList", "Add_1", "Add_2", "bbEdit", "bbAlldel", "bbSave", "bbCancel", "bbRefresh",
                              "bbCheckup", "bbReCheckup", "bbQuery", "bbFilter", "bbFind", "bbAdd", "bbDel", "bbFirst",
                              "bbPrior", "bbNext", "bbLast", "bbSaveAs", "bbIsPrintPreview", "bbPrintSetup", "bbPrint",
                              "bbPrints", "bbExit" })
        s.tools.insert(QLatin1String(name), ToolState{});

    s.headerEnabled = true;
    s.listEnabled = !E;
    setEnabled(s, { "bbAddList", "bbEdit", "bbAdd", "bbDel", "bbAlldel", "bbRefresh", "bbFilter", "bbCheckup",
                    "bbReCheckup", "bbFirst", "bbPrior", "bbNext", "bbLast", "bbPrints" },
               !E);
    setEnabled(s, { "bbSave", "bbCancel" }, E);

    s.lineGridReadOnly = in.audited;
    s.headerReadOnly = in.audited;

    if (in.audited)
        setEnabled(s, { "bbEdit", "bbAlldel", "bbAdd", "bbDel", "bbCheckup" }, false);
    else
        setEnabled(s, { "bbReCheckup" }, false);

    if (!R(1))
        setEnabled(s, { "bbAddList" }, false);
    if (in.empty || !R(2))
        setEnabled(s, { "bbEdit", "bbAdd", "bbDel" }, false);
    if ((!R(1) && !R(2)) || in.empty)
        s.headerEnabled = false;
    if (in.empty || !R(3))
        setEnabled(s, { "bbAlldel" }, false);
    if (in.empty || !R(4))
        setEnabled(s, { "bbCheckup" }, false);
    if (in.empty || !R(5))
        setEnabled(s, { "bbReCheckup" }, false);
    if (!R(4) && !R(5)) {
        s.tools[QStringLiteral("bbCheckup")].visible = false;
        s.tools[QStringLiteral("bbReCheckup")].visible = false;
    }
    if (!R(6))
        setEnabled(s, { "bbFind" }, false);
    if (!R(7))
        setEnabled(s, { "bbFilter" }, false);
    if (!R(8))
        setEnabled(s, { "bbSaveAs" }, false);
    if (!R(9))
        setEnabled(s, { "bbPrintSetup" }, false);
    if (!R(10))
        setEnabled(s, { "bbPrint", "bbIsPrintPreview" }, false);
    if (!s.enabled(QStringLiteral("bbFind")) && !s.enabled(QStringLiteral("bbFilter")))
        setEnabled(s, { "bbQuery" }, false);
    if (!s.enabled(QStringLiteral("bbPrintSetup")) && !s.enabled(QStringLiteral("bbPrint")))
        setEnabled(s, { "bbPrints" }, false);
    if (!R(2) || in.empty)
        s.lineGridReadOnly = true;

    // The lines open up while a bill is being edited only for a user who may
    // change saved bills, or for the creator of a bill not yet saved: typing
    // into a saved bill's header must not hand its lines to a user without
    // the edit right, and an audited bill's lines stay closed even when one
    // of its own (Tag 8) header editors was changed.
    // 增行 and 删行 come back during an edit only with the new right: a user
    // who may only edit saved bills changes their lines' values but adds or
    // removes none.
    if (E && !in.audited && (R(2) || (R(1) && in.inserting))) {
        if (R(1))
            setEnabled(s, { "bbAdd", "bbDel" }, true);
        s.lineGridReadOnly = false;
    }
    if (!R(2) && !in.inserting)
        s.headerReadOnly = true;

    // The drop-down entries of 新建 follow it, so their shortcuts cannot start
    // a new bill (or a copy) in the middle of an edit.
    setEnabled(s, { "Add_1", "Add_2" }, s.enabled(QStringLiteral("bbAddList")));
    return s;
}

} // namespace

} // namespace framework
