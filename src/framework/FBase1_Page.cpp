/*
 * Runs two datasets behind one set of window handlers, with m_page choosing which one is
 * refreshed, printed and named in reports. FormShow queries the page shown; the other page waits
 * until RzPageControl1Change finds its dataset closed. The SQL comes in through the shared
 * dm().form.PageSQL, which has to be set before RefreshPage and is cleared again on activation.
 */
#include "framework/FBase1_Page.h"

#include "core/Routines.h"

namespace framework {

TfrmFBase1_Page::TfrmFBase1_Page(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : TfrmFBase1(dm, caption, moduleNo, parent), AdoItem1(dm.ADOConnection1)
{
    AdoItem1.setName(QStringLiteral("AdoItem1"));
    // The hook runs before the layout is built, so field changes it makes are in place when the
    // layout reads AdoItem1.
    AdoItem1.afterOpen = [this](db::Dataset&) {
        AdoItem1AfterOpen();
        if (this->dm().UserConfigFile.isEmpty())
            grid2Layout = GridLayout::fromDataset(AdoItem1);
        else
            grid2Layout = GridLayout::loadForDataset(this->dm().UserConfigFile, pageReportName(1), AdoItem1);
        Q_EMIT grid2LayoutChanged();
    };
}

TfrmFBase1_Page::~TfrmFBase1_Page()
{
    if (dm().print.dsPrintItem == &AdoItem1)
        dm().print.dsPrintItem = nullptr;
}

QString TfrmFBase1_Page::pageReportName(int page) const
{
    return page == 1 ? caption() + QLatin1Char('_') + TabSheet2Caption : caption();
}

void TfrmFBase1_Page::RefreshPage()
{
    db::Dataset& ds = m_page == 1 ? AdoItem1 : AdoItem;
    ds.close();
    // An empty PageSQL keeps the dataset's own statement, so a refresh after FormActivate has
    // cleared it reruns that page's last query.
    if (!dm().form.PageSQL.isEmpty())
        ds.setSql(dm().form.PageSQL);
    if (!dm().form.TopClause.isEmpty())
        ds.setSql(core::TakeTopClause(dm(), ds.sqlText()));
    ds.open();
    afterRun(ds);
}

void TfrmFBase1_Page::FormCreate()
{
    dm().form.PageSQL.clear();
    dm().form.ReportName.clear();
}

void TfrmFBase1_Page::FormShow()
{
    showCommon();
    RefreshPage();
}

void TfrmFBase1_Page::FormActivate()
{
    dm().print.dsMaster = nullptr;
    dm().print.dsPrintItem = &printedDataset();
    dm().form.ReportName = pageReportName();
    if (m_page == 0)
        Q_EMIT focusGrid();
    dm().form.PageSQL.clear();
}

void TfrmFBase1_Page::FormClose()
{
    TfrmFBase1::FormClose();
    if (dm().print.dsPrintItem == &AdoItem1)
        dm().print.dsPrintItem = nullptr;
}

void TfrmFBase1_Page::RzPageControl1Change(int page)
{
    // m_page is set before anything else because printedDataset, RefreshPage and pageReportName
    // all depend on it. An index other than 1 counts as the first page.
    m_page = page == 1 ? 1 : 0;
    db::Dataset& ds = printedDataset();
    dm().print.dsPrintItem = &ds;
    if (!ds.active())
        RefreshPage();
    dm().form.ReportName = pageReportName();
    setStatus(0, countText(ds));
}

void TfrmFBase1_Page::bbPrintClick()
{
    // The page shown, under its own report name; no print-by-field step.
    dm().form.ReportName = pageReportName();
    printGrid(printedDataset(), false);
}

void TfrmFBase1_Page::DBGridEh1TitleClick(const QList<SortMark>& marks)
{
    if (AdoItem1.active())
        AdoItem1.setSort(GridLayout::sortText(AdoItem1, marks));
}

} // namespace framework
