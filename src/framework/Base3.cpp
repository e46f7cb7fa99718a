#include "framework/Base3.h"

#include "core/GridModel.h"

#include "framework/GridLayout.h"
#include "framework/QuietWalk.h"
#include "framework/printing/PrintService.h"

#include <QScopeGuard>

namespace framework {

namespace {

const QString kDetailNO = QStringLiteral("DetailNO");

} // namespace

TfrmBase3::TfrmBase3(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : TfrmBase2(dm, caption, moduleNo, parent), ADODetail(dm.ADOConnection1)
{
    ADODetail.setName(QStringLiteral("ADODetail"));
    // Sub-line changes count as changes of the bill, like line changes.
    ADODetail.afterInsert = [this](db::Dataset&) { AdoItemAfterEdit(); };
    ADODetail.afterEdit = [this](db::Dataset&) { AdoItemAfterEdit(); };
    ADODetail.beforeInsert = [this](db::Dataset&) {
        if (!toolState(QStringLiteral("bbAdd")).enabled)
            throw db::Abort();
    };
}

TfrmBase3::~TfrmBase3()
{
    if (dm().print.dsPrintItem == &ADODetail)
        dm().print.dsPrintItem = nullptr;
}

QList<ToolItem> TfrmBase3::toolItems() const
{
    QList<ToolItem> items = TfrmBase2::toolItems();
    for (ToolItem& t : items)
        if (t.name == QLatin1String("bbFind"))
            t.checkable = true;
    return items;
}

QString TfrmBase3::subItemTableName() const
{
    const QString t = dm().form.SubItemTable;
    return checkedTable(t.isEmpty() ? tableOfSql(ADODetail) : t);
}

void TfrmBase3::FormActivate()
{
    TfrmBase2::FormActivate();
    dm().form.SubItemTable.clear();
}

void TfrmBase3::FormShow()
{
    TfrmBase2::FormShow();
    SubItemSQLHead = ADODetail.sql().mid(0, 2);
}

void TfrmBase3::LoadBillDetail()
{
    if (!ReloadLines || m_holdReload > 0)
        return;
    TfrmBase2::LoadBillDetail();
    // Every sub-line of the bill, not only those of the current line.
    reopenForBill(ADODetail);
}

void TfrmBase3::RzPageControl1Change(int page)
{
    m_page = page == 1 ? 1 : 0;
    core::TDM& d = dm();
    if (m_page == 0) {
        d.form.ReportName = caption();
        d.print.dsPrintItem = &AdoItem;
        setStatus(1, QStringLiteral("  记录数：%1").arg(AdoItem.active() ? AdoItem.recordCount() : 0));
    } else {
        d.form.ReportName = caption() + QLatin1Char('(') + page1Caption + QLatin1Char(')');
        d.print.dsPrintItem = &ADODetail;
        setStatus(1, QStringLiteral("  记录数：%1").arg(ADODetail.active() ? ADODetail.recordCount() : 0));
        if (ADODetail.active() && AdoItem.active() && !AdoItem.isEmpty() && AdoItem.hasField(kDetailNO))
            ADODetail.locate(kDetailNO, AdoItem.value(kDetailNO));
    }
    Q_EMIT buttonsChanged();
}

void TfrmBase3::DBGrid1DblClick()
{
    RzPageControl1Change(1);
}

bool TfrmBase3::isSubLineOfCurrentLine(int row) const
{
    if (!ADODetail.active() || !AdoItem.active() || AdoItem.isEmpty() || !ADODetail.hasField(kDetailNO)
        || !AdoItem.hasField(kDetailNO))
        return false;
    const QVariant own = AdoItem.value(kDetailNO);
    return !own.isNull() && ADODetail.valueAt(row, kDetailNO) == own;
}

void TfrmBase3::bbAddListClick()
{
    TfrmBase2::bbAddListClick();
    RzPageControl1Change(0);
    Q_EMIT focusLines();
}

void TfrmBase3::bbAddClick()
{
    if (m_page == 0) {
        TfrmBase2::bbAddClick();
        return;
    }
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    ADODetail.append();
}

void TfrmBase3::bbDelClick()
{
    if (m_page == 0) {
        TfrmBase2::bbDelClick();
        return;
    }
    if (!ADODetail.active() || ADODetail.isEmpty())
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    ADODetail.remove();
}

void TfrmBase3::bbEditClick()
{
    RzPageControl1Change(0);
    TfrmBase2::bbEditClick();
}

void TfrmBase3::writeBill()
{
    // The sub-line cache stays open until the save has committed: should the
    // transaction fail, the user's sub-lines are still there to save again.
    // Sub-lines whose line is gone go too; a line without a number (typed)
    // must not make the NOT IN unknown and keep every orphan.
    bool allNew = ADODetail.active() && !ADODetail.canFetchMore() && !ADODetail.filtered() && !ADODetail.hasGridFilter();
    for (int r = 0; allNew && r < ADODetail.recordCount(); ++r)
        allNew = ADODetail.updateStatusAt(r) == db::UpdateStatus::Inserted;
    const bool subLinesAsWritten = ADODetail.applyUpdates(subItemTableName()) && allNew;
    TfrmBase2::writeBill();
    const QString key = db::quoted(AdoMaster.asString(QStringLiteral("ListNO")));
    const int orphans =
        dm().conn().exec(QStringLiteral("DELETE FROM %1\nWHERE ListNO = %3\nAND DetailNO NOT IN (SELECT DetailNO FROM %2\n"
                                        "WHERE ListNO = %3 AND DetailNO IS NOT NULL)")
                             .arg(subItemTableName(), contextItemTable(), key));
    // The sub-lines shown after the save must be those stored: when rows
    // were removed behind the cache, or the cache may differ from the table,
    // the bill is read again instead of keeping what was written.
    if (orphans > 0 || !subLinesAsWritten)
        linesChangedByWrite();
}

void TfrmBase3::bbSaveClick()
{
    RzPageControl1Change(0);
    TfrmBase2::bbSaveClick();
}

QList<db::Dataset*> TfrmBase3::billLineSets()
{
    return TfrmBase2::billLineSets() << &ADODetail;
}

void TfrmBase3::discardLines()
{
    if (ADODetail.state() == db::DatasetState::Edit || ADODetail.state() == db::DatasetState::Insert)
        ADODetail.cancel();
    ADODetail.cancelUpdates();
    TfrmBase2::discardLines();
}

void TfrmBase3::deleteBillRows(const QString& listNO)
{
    dm().conn().exec(QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(subItemTableName(), db::quoted(listNO)));
    TfrmBase2::deleteBillRows(listNO);
}

void TfrmBase3::bbPrintClick()
{
    // Under the report name of the page shown; no variants.
    if (!toolState(QStringLiteral("bbPrint")).enabled)
        return;
    // The page's grid as the window shows it: its columns in their order
    // and the totals of its footers, which the default layout prints.
    core::GridModel grid;
    if (m_page == 0) {
        fillLineGrid(grid);
        listPrintedSizes(grid);
    } else {
        FillGridModel(grid, &ADODetail, GridLayout(), subLineFooters);
    }
    // The report walks the rows of the page as the grid shows them: the
    // grid must not follow, and the user's row is current again afterwards.
    db::Dataset& rows = m_page == 1 ? ADODetail : AdoItem;
    const QuietWalk walk(rows, QuietWalk::RowsShown);
    printRows(&rows, &grid);
}

void TfrmBase3::bbPrintSetupClick()
{
    printing::showPrintSetup(dm(), dm().form.ReportName, &AdoMaster, m_page == 1 ? &ADODetail : &AdoItem);
}

void TfrmBase3::bbSaveAsClick()
{
    core::TDM& d = dm();
    db::Dataset* rows = m_page == 1 ? &ADODetail : &AdoItem;
    const QString name = m_page == 1 ? page1Caption : QStringLiteral("单据明细");
    d.print.dsPrintItem = rows;
    d.form.ReportName = name;
    try {
        printing::exportToExcel(d, name, rows);
    } catch (...) {
        d.print.dsPrintItem = &AdoItem;
        d.form.ReportName = caption();
        throw;
    }
    d.print.dsPrintItem = &AdoItem;
    d.form.ReportName = caption();
}

void TfrmBase3::bbFindClick()
{
    // The pressed state is the filter rows' switch; the view shows them.
    Q_EMIT buttonsChanged();
}

} // namespace framework
