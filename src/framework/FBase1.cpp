#include "framework/FBase1.h"

#include "core/InputMethod.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "framework/Find.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportServices.h"

#include <utility>

namespace framework {

TfrmFBase1::TfrmFBase1(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : ToolForm(dm, caption, moduleNo, parent), AdoItem(dm.ADOConnection1), ADOQuery1(dm.ADOConnection1)
{
    pendingRows = PendingRows::ChangedAndAdded;
    AdoItem.setName(QStringLiteral("AdoItem"));
    ADOQuery1.setName(QStringLiteral("ADOQuery1"));
    AdoItem.setPageSize(kListPageRows);
    // The window's own after-open step sets captions and hidden columns first;
    // the grid's columns are taken from the fields after it.
    AdoItem.afterOpen = [this](db::Dataset&) {
        AdoItemAfterOpen();
        loadGridLayout(AdoItem, this->caption());
    };
    // Nothing is edited in a query window: the grid is read-only.
    setGridReadOnly(true);
}

TfrmFBase1::~TfrmFBase1()
{
    if (dm().print.dsPrintItem == &AdoItem)
        dm().print.dsPrintItem = nullptr;
}

QList<ToolItem> TfrmFBase1::toolItems() const
{
    return QList<ToolItem>{ item("bbRefresh", QStringLiteral("刷新")) } + browsePrintItems();
}

std::function<void()> TfrmFBase1::handlerOf(const QString& n)
{
    return browsePrintHandler(n);
}

void TfrmFBase1::UpdateButtons(bool editing)
{
    setEnabled(QStringLiteral("bbRefresh"), !editing);
    setEnabled(QStringLiteral("bbFind"), !editing);
    setEnabled(QStringLiteral("bbPrints"), !editing);
    if (!right(1))
        setEnabled(QStringLiteral("bbFind"), false);
    if (!right(2))
        setEnabled(QStringLiteral("bbSaveAs"), false);
    applyPrintRights(3, 4);
}

void TfrmFBase1::afterRun(const db::Dataset& ds)
{
    setStatus(0, countText(ds));
    Q_EMIT focusGrid();
    UpdateButtons(false);
    core::WriteQueryLog(dm(), caption(), QStringLiteral("查看 [%1]模块").arg(caption()));
}

void TfrmFBase1::RefreshQuery()
{
    AdoItem.close();
    // The text runs as it is: parameters are never bound into a query
    // window's SQL, so "23:59:59" in a date literal stays text.
    AdoItem.clearParams();
    if (!dm().form.QuerySQL.isEmpty()) {
        AdoItem.setSql(dm().form.QuerySQL);
        m_columnsOnly = false;
    }
    if (std::exchange(m_columnsOnlyNext, false))
        m_columnsOnly = true;
    if (!dm().form.TopClause.isEmpty()) {
        AdoItem.setSql(core::TakeTopClause(dm(), AdoItem.sqlText()));
        m_columnsOnly = true;
    }
    AdoItem.open();
    afterRun(AdoItem);
}

void TfrmFBase1::FormCreate()
{
    dm().form.QuerySQL.clear();
    dm().form.ReportName.clear();
}

void TfrmFBase1::showCommon()
{
    dm().form.ReportName = caption();
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    readPreviewSwitch();
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmFBase1::FormShow()
{
    showCommon();
    RefreshQuery();
}

void TfrmFBase1::FormActivate()
{
    dm().print.dsPrintItem = &AdoItem;
    dm().print.dsMaster = nullptr;
    printing::setSubDetail(dm(), nullptr);
    dm().form.ReportName = caption();
    Q_EMIT focusGrid();
    dm().form.QuerySQL.clear();
    dm().form.Owner = this;
}

void TfrmFBase1::FormClose()
{
    if (dm().print.dsPrintItem == &AdoItem)
        dm().print.dsPrintItem = nullptr;
}

void TfrmFBase1::AdoItemAfterOpen() {}

void TfrmFBase1::bbRefreshClick()
{
    // A window opened on its columns alone has listed nothing yet: 刷新
    // lists what 查询 would, where 查询 is the user's to run.
    if (m_columnsOnly && toolState(QStringLiteral("bbFind")).enabled && toolState(QStringLiteral("bbFind")).visible) {
        bbFindClick();
        return;
    }
    RefreshQuery();
}

void TfrmFBase1::bbPrintClick()
{
    printGrid(AdoItem, true);
}

void TfrmFBase1::DBGrid1TitleClick(const QList<SortMark>& marks)
{
    if (AdoItem.active())
        AdoItem.setSort(GridLayout::sortText(AdoItem, marks));
}

} // namespace framework
