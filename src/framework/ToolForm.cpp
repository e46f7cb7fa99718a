/*
 * Runs what tool windows have in common: filter boxes turned into values, toolbar items with their
 * states, and the browse, print and export steps behind the buttons. A click arrives at runTool by
 * item name, which gets the handler from handlerOf, checks the item's ToolState, flips a checkable
 * item and runs the handler, showing any error that stops it. States are kept by item name in
 * m_toolStates, and a setter emits its signal only when a value really changes. Printing and
 * export both build their grid through fillPrintGrid, so a page that shows its own grid must have
 * registered it with takeShownGrid beforehand.
 */
#include "framework/ToolForm.h"

#include "core/GridModel.h"
#include "db/Dataset.h"
#include "db/NumberList.h"
#include "framework/Find.h"
#include "framework/QuietWalk.h"
#include "framework/StepError.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportServices.h"

#include <QHash>

namespace framework {

// A name with no filter gives the same empty text as a blank box, so callers cannot tell the two
// apart.
QString filterValue(const QList<FilterControl>& filters, const QString& name)
{
    for (const FilterControl& f : filters)
        if (f.name == name)
            return f.text.trimmed();
    return {};
}

// The pointer goes into the caller's list and holds only until that list is changed. An unknown
// name gives null, which the two setters below take as nothing to do.
FilterControl* findFilter(QList<FilterControl>& filters, const QString& name)
{
    for (FilterControl& f : filters)
        if (f.name == name)
            return &f;
    return nullptr;
}

void setFilterHint(QList<FilterControl>& filters, const QString& name, const QString& hint)
{
    if (FilterControl* f = findFilter(filters, name))
        f->hint = hint;
}

// Splits a list typed with ASCII or full-width commas (U+FF0C), dropping blank parts: "A1，, B2 "
// gives "A1" and "B2". The text is copied first because replace changes the string it is called
// on.
QStringList filterParts(const QString& text)
{
    QStringList parts;
    for (const QString& part : QString(text).replace(QChar(0xFF0C), QLatin1Char(',')).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts;
}

void setFilterValue(QList<FilterControl>& filters, const QString& name, const QString& text)
{
    if (FilterControl* f = findFilter(filters, name))
        f->text = text;
}

// Has three outcomes: a blank box returns true with given false, a number returns true with given
// true, and text that is no number returns false. value is written only in the second case, so a
// caller's default survives a blank box, and a typed 0 still counts as given.
bool filterNumber(const QList<FilterControl>& filters, const QString& name, double& value, bool& given)
{
    given = false;
    const QString text = filterValue(filters, name);
    if (text.isEmpty())
        return true;
    double v = 0;
    if (!db::ParseNumber(text, &v))
        return false;
    value = v;
    given = true;
    return true;
}

bool ToolForm::numberFilter(const QString& name, double& value, bool& given) const
{
    if (filterNumber(filters, name, value, given))
        return true;
    // The filter's name stands in where it has no caption.
    QString caption = name;
    for (const FilterControl& f : filters)
        if (f.name == name && !f.caption.isEmpty())
            caption = f.caption;
    // Captions may end in a colon for the screen; inside the quotes of the message it would look
    // odd, so "数量：" is named as "数量".
    caption.remove(QStringLiteral("：")).remove(QLatin1Char(':'));
    m_dm.prompt().warn(QStringLiteral("请在“%1”中输入数字。").arg(caption));
    return false;
}

ToolForm::ToolForm(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : QObject(parent), m_dm(dm), m_caption(caption), m_tag(moduleNo)
{
    // All three flags start on, so preview counts as checked until readPreviewSwitch loads the
    // stored choice.
    m_toolStates.insert(QStringLiteral("bbIsPrintPreview"), ToolState{ true, true, true });
}

// Positions count from 1, and one outside the string is a right not held: with Rights "101",
// right(3) is true, while right(2), right(0) and right(4) are false.
bool ToolForm::right(int position) const
{
    return position >= 1 && position <= Rights.size() && Rights.at(position - 1) == QLatin1Char('1');
}

namespace {

const QHash<QString, QString>& toolKeys()
{
    static const QHash<QString, QString> keys = {
        { QStringLiteral("bbAdd"), QStringLiteral("Ctrl+A") },
        { QStringLiteral("bbEdit"), QStringLiteral("F7") },
        { QStringLiteral("bbDel"), QStringLiteral("Ctrl+D") },
        { QStringLiteral("bbSave"), QStringLiteral("Ctrl+S") },
        { QStringLiteral("bbCancel"), QStringLiteral("Ctrl+Z") },
        { QStringLiteral("bbRefresh"), QStringLiteral("F5") },
        { QStringLiteral("bbCheckup"), QStringLiteral("F9") },
        { QStringLiteral("bbReCheckup"), QStringLiteral("F10") },
        { QStringLiteral("bbFind"), QStringLiteral("Ctrl+F") },
        { QStringLiteral("bbFirst"), QStringLiteral("Alt+Home") },
        { QStringLiteral("bbPrior"), QStringLiteral("Ctrl+PgUp") },
        { QStringLiteral("bbNext"), QStringLiteral("Ctrl+PgDown") },
        { QStringLiteral("bbLast"), QStringLiteral("Alt+End") },
        { QStringLiteral("bbSaveAs"), QStringLiteral("Ctrl+E") },
        { QStringLiteral("bbPrintSetup"), QStringLiteral("F12") },
        { QStringLiteral("bbPrint"), QStringLiteral("Ctrl+P") },
        { QStringLiteral("bbExit"), QStringLiteral("Alt+X") },
    };
    return keys;
}

} // namespace

ToolItem ToolForm::item(const char* name, const QString& caption, const QString& hint, const char* menuOf,
                        bool separatorBefore, bool checkable)
{
    ToolItem t;
    t.name = QLatin1String(name);
    // A name missing from toolKeys, such as bbPrints, gets an empty shortcut.
    t.shortcut = toolKeys().value(t.name);
    t.caption = caption;
    t.hint = hint.isEmpty() ? caption : hint;
    t.menuOf = QLatin1String(menuOf);
    t.separatorBefore = separatorBefore;
    t.checkable = checkable;
    return t;
}

// True means the click was taken, not that the step succeeded: it is also returned after an abort
// or an error already shown. False means there is no handler, or the item is disabled or hidden.
bool ToolForm::runTool(const QString& itemName)
{
    const std::function<void()> handler = handlerOf(itemName);
    if (!handler)
        return false;
    ToolState st = toolState(itemName);
    if (!st.enabled || !st.visible)
        return false;
    // The check is flipped before the handler runs, so a handler such as bbIsPrintPreviewClick
    // reads the new state.
    for (const ToolItem& t : toolItems())
        if (t.name == itemName && t.checkable)
            setChecked(itemName, !st.checked);
    // db::Abort ends the step without a word; other standard exceptions are shown. takeFormContext
    // stands inside the try so that its own failure is reported the same way.
    try {
        takeFormContext();
        handler();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        ShowStepError(m_dm.prompt(), e);
    }
    return true;
}

// FormCloseQuery can refuse, and then FormClose must not run, as the window stays open.
bool ToolForm::closeWindow()
{
    if (!FormCloseQuery())
        return false;
    FormClose();
    return true;
}

void ToolForm::setEnabled(const QString& itemName, bool on)
{
    // The index operator creates a default state for a name not seen before, so items need no
    // registration.
    ToolState& s = m_toolStates[itemName];
    if (s.enabled == on)
        return;
    s.enabled = on;
    Q_EMIT buttonsChanged();
}

void ToolForm::setVisible(const QString& itemName, bool on)
{
    ToolState& s = m_toolStates[itemName];
    if (s.visible == on)
        return;
    s.visible = on;
    Q_EMIT buttonsChanged();
}

void ToolForm::setChecked(const QString& itemName, bool on)
{
    ToolState& s = m_toolStates[itemName];
    if (s.checked == on)
        return;
    s.checked = on;
    Q_EMIT buttonsChanged();
}

void ToolForm::setStatus(int panel, const QString& text)
{
    // The range is tested first because m_status is indexed in the same condition; only panels 0
    // and 1 exist.
    if (panel < 0 || panel >= 2 || m_status[panel] == text)
        return;
    m_status[panel] = text;
    Q_EMIT statusChanged();
}

void ToolForm::setGridReadOnly(bool on)
{
    if (m_gridReadOnly == on)
        return;
    m_gridReadOnly = on;
    Q_EMIT buttonsChanged();
}

void ToolForm::showError(const QString& text) const
{
    m_dm.prompt().message(text, QStringLiteral("提示"), core::Icon::Error, core::Ok, core::Ok);
}

// A plus sign marks a count that is not final: 200 rows fetched with more to come reads "200+".
QString rowsShownText(const db::Dataset& ds)
{
    return QString::number(ds.fetchedCount()) + (ds.canFetchMore() ? QStringLiteral("+") : QString());
}

QString ToolForm::countText(const db::Dataset& ds)
{
    return QStringLiteral("  记录数：%1").arg(rowsShownText(ds));
}

void ToolForm::loadGridLayout(db::Dataset& ds, const QString& reportName)
{
    // Without a user configuration file there is no saved layout to read, so the columns come from
    // the dataset itself.
    if (m_dm.UserConfigFile.isEmpty())
        gridLayout = GridLayout::fromDataset(ds);
    else
        gridLayout = GridLayout::loadForDataset(m_dm.UserConfigFile, reportName, ds);
    Q_EMIT layoutChanged();
}

// The layout and footers are kept as they stand at this call, so a page that changes them must
// call again before printing. The rows pointer serves fillPrintGrid only to recognise the dataset.
void ToolForm::takeShownGrid(const db::Dataset* rows, const GridLayout& layout, const QList<ColumnFooter>& footers)
{
    m_shownRows = rows;
    m_shownLayout = layout;
    m_shownFooters = footers;
}

void ToolForm::fillPrintGrid(core::GridModel& grid, db::Dataset* ds) const
{
    // Another page's grid printed by the main grid's columns would lose the
    // columns it has of its own and the total row it shows.
    if (ds && ds == m_shownRows)
        FillGridModel(grid, ds, m_shownLayout, m_shownFooters);
    else
        FillGridModel(grid, ds, gridLayout, gridFooters);
}

void ToolForm::readPreviewSwitch()
{
    // Set directly rather than through setChecked, so the signal goes out even when the stored
    // choice equals the current one.
    m_toolStates[QStringLiteral("bbIsPrintPreview")].checked = core::ReadPrintPreview(m_dm, m_dm.UserConfigFile);
    Q_EMIT buttonsChanged();
}

void ToolForm::printGrid(db::Dataset& ds, bool byField, db::Dataset* master)
{
    // The rows as the grid shows them, its filter row's narrowing included.
    const QuietWalk walk(ds, QuietWalk::RowsShown);
    const QString print = QStringLiteral("bbPrint");
    // Leaving here before the ScopeExit exists matters: a button switched off by applyPrintRights
    // is not switched on again by a refused print.
    if (!toolState(print).enabled)
        return;
    setEnabled(print, false);
    // Turns the button back on however the print ends, an exception included; while it is off, a
    // second print cannot start.
    ScopeExit again([this, print] { setEnabled(print, true); });
    core::GridModel grid;
    fillPrintGrid(grid, &ds);
    printing::PrintJob job;
    job.reportName = m_dm.form.ReportName;
    job.master = master;
    job.lines = &ds;
    job.grid = &grid;
    job.byField = byField;
    job.preview = toolState(QStringLiteral("bbIsPrintPreview")).checked;
    printing::printReport(m_dm, job);
}

// Only takes buttons away and never gives one back, so code that enables them must run before it.
// The bbPrints menu goes off only when both setup and print are off; one of them is enough to keep
// it open.
void ToolForm::applyPrintRights(int setupPosition, int printPosition)
{
    if (!right(setupPosition))
        setEnabled(QStringLiteral("bbPrintSetup"), false);
    if (!right(printPosition)) {
        setEnabled(QStringLiteral("bbPrint"), false);
        setEnabled(QStringLiteral("bbIsPrintPreview"), false);
    }
    if (!toolState(QStringLiteral("bbPrintSetup")).enabled && !toolState(QStringLiteral("bbPrint")).enabled)
        setEnabled(QStringLiteral("bbPrints"), false);
}

// The names tie each item to its shortcut in toolKeys and its handler in browsePrintHandler, so a
// renamed item must change in all three places.
QList<ToolItem> ToolForm::browsePrintItems()
{
    return {
        item("bbFind", QStringLiteral("查询")),
        item("bbFirst", QStringLiteral("最前"), {}, "", true),
        item("bbPrior", QStringLiteral("向前")),
        item("bbNext", QStringLiteral("向后")),
        item("bbLast", QStringLiteral("最后")),
        item("bbSaveAs", QStringLiteral("另存为"), {}, "", true),
        item("bbPrints", QStringLiteral("打印")),
        item("bbIsPrintPreview", QStringLiteral("开启预览"), QStringLiteral("设定是否打印预览"), "bbPrints", false, true),
        item("bbPrintSetup", QStringLiteral("打印设置"), {}, "bbPrints"),
        item("bbPrint", QStringLiteral("打印"), {}, "bbPrints"),
        item("bbExit", QStringLiteral("退出"), {}, "", true),
    };
}

std::function<void()> ToolForm::browsePrintHandler(const QString& n)
{
    // Member pointers to virtual handlers: a derived window's override runs.
    static const QHash<QString, void (ToolForm::*)()> handlers = {
        { QStringLiteral("bbRefresh"), &ToolForm::bbRefreshClick },
        { QStringLiteral("bbFind"), &ToolForm::bbFindClick },
        { QStringLiteral("bbFirst"), &ToolForm::bbFirstClick },
        { QStringLiteral("bbPrior"), &ToolForm::bbPriorClick },
        { QStringLiteral("bbNext"), &ToolForm::bbNextClick },
        { QStringLiteral("bbLast"), &ToolForm::bbLastClick },
        { QStringLiteral("bbSaveAs"), &ToolForm::bbSaveAsClick },
        { QStringLiteral("bbPrints"), &ToolForm::bbPrintClick },
        { QStringLiteral("bbPrint"), &ToolForm::bbPrintClick },
        { QStringLiteral("bbIsPrintPreview"), &ToolForm::bbIsPrintPreviewClick },
        { QStringLiteral("bbPrintSetup"), &ToolForm::bbPrintSetupClick },
        { QStringLiteral("bbExit"), &ToolForm::bbExitClick },
    };
    const auto h = handlers.constFind(n);
    // An empty function tells runTool that the name has no handler.
    if (h == handlers.constEnd())
        return {};
    auto member = h.value();
    // The handler holds this window's pointer and must not be called after the window is gone.
    return [this, member] { (this->*member)(); };
}

void ToolForm::bbFindClick()
{
    TfrmFind finder(dm(), &printedDataset());
    finder.FormActivate();
    dm().prompt().runDialog(finder);
}

// The moves act on browsedDataset, while find, print setup and export take printedDataset; a
// window may give different datasets for the two.
void ToolForm::bbFirstClick() { browsedDataset().first(); }
void ToolForm::bbPriorClick() { browsedDataset().prior(); }
void ToolForm::bbNextClick() { browsedDataset().next(); }
void ToolForm::bbLastClick() { browsedDataset().last(); }

void ToolForm::bbIsPrintPreviewClick()
{
    // runTool has already flipped the check, so this only stores it for readPreviewSwitch to load
    // later.
    core::WritePrintPreview(dm(), dm().UserConfigFile, toolState(QStringLiteral("bbIsPrintPreview")).checked);
}

void ToolForm::bbPrintSetupClick()
{
    printing::showPrintSetup(dm(), dm().form.ReportName, nullptr, &printedDataset());
}

void ToolForm::bbSaveAsClick()
{
    core::GridModel grid;
    fillPrintGrid(grid, &printedDataset());
    printing::exportToExcel(dm(), dm().form.ReportName, &printedDataset(), &grid);
}

void ToolForm::bbExitClick()
{
    // Only asks for the close; the question whether the window may close is put in closeWindow.
    Q_EMIT closeRequested();
}

} // namespace framework
