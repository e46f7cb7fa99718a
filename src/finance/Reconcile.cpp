#include "finance/Reconcile.h"

#include "core/OperationLog.h"
#include "core/Rights.h"
#include "db/Connection.h"

namespace finance {

using framework::ToolItem;

TfrmReconcile::TfrmReconcile(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::ToolForm(dm, caption, moduleNo, parent)
{
}

void TfrmReconcile::open()
{
    FormShow();
    FormActivate();
}

void TfrmReconcile::FormShow()
{
    ReportName = caption();
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    readPreviewSwitch();
    m_tab = 0;
    bindTab();
    RunReport();
}

void TfrmReconcile::FormActivate()
{
    bindTab();
}

void TfrmReconcile::bindTab()
{
    const ReconcileTab& t = tabs.at(m_tab);
    ReportName = caption() + t.report;
    dm().form.ReportName = ReportName;
    dm().print.dsPrintItem = t.rows;
}

void TfrmReconcile::RunReport()
{
    db::Dataset& ds = *tabs.at(m_tab).rows;
    m_refused = false;
    runTab(m_tab);
    if (!m_refused) {
        setStatus(0, tabs.at(m_tab).countLabel + QString::number(ds.active() ? ds.recordCount() : 0));
        core::WriteOperationLog(dm(), caption(), QStringLiteral("查看 [%1]模块").arg(caption()));
    }
    RangeStart = RangeEnd = 0;
    ApplyRights();
}

void TfrmReconcile::RzPageControl1Change(int tab)
{
    if (tab < 0 || tab >= tabs.size())
        return;
    RangeStart = RangeEnd = 0;
    m_tab = tab;
    bindTab();
    db::Dataset& ds = *tabs.at(m_tab).rows;
    if (!ds.active())
        RunReport();
    else
        setStatus(0, tabs.at(m_tab).countLabel + QString::number(ds.recordCount()));
    ApplyRights();
    Q_EMIT tabChanged(tab);
}

void TfrmReconcile::DBGridMouseDown(int recNo)
{
    RangeStart = recNo;
}

void TfrmReconcile::DBGridMouseUp(int recNo)
{
    RangeEnd = recNo;
    if (RangeStart > RangeEnd)
        std::swap(RangeStart, RangeEnd);
}

QList<ToolItem> TfrmReconcile::toolItems() const
{
    QList<ToolItem> items{ item("bbRefresh", QStringLiteral("刷新")) };
    items += actionItems();
    return items + browsePrintItems();
}

std::function<void()> TfrmReconcile::handlerOf(const QString& itemName)
{
    if (auto h = actionHandler(itemName))
        return h;
    return browsePrintHandler(itemName);
}

void TfrmReconcile::ApplyRights()
{
    setEnabled(QStringLiteral("bbFind"), right(1));
    setEnabled(QStringLiteral("bbSaveAs"), right(4));
    applyPrintRights(5, 6);
    updateActions();
}

void TfrmReconcile::bbPrintClick()
{
    db::Dataset& ds = *tabs.at(m_tab).rows;
    if (ds.active())
        printGrid(ds, false);
}

void TfrmReconcile::writableColumns(db::Dataset& ds, const QStringList& columns)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        db::FieldDef& f = ds.fieldAt(i);
        f.inUpdate = columns.contains(f.name, Qt::CaseInsensitive);
    }
}

void TfrmReconcile::changeRange(db::Dataset& ds, const QString& table, const QStringList& keys,
                                const std::function<void(db::Dataset&)>& change)
{
    if (!rangeKnown() || !ds.active() || ds.recordCount() == 0)
        return;
    const int back = ds.recNo();
    const int last = std::min(RangeEnd, ds.recordCount());
    try {
        db::Transaction tx(dm().conn());
        for (int r = RangeStart; r <= last; ++r) {
            ds.setRecNo(r);
            change(ds);
            if (ds.state() != db::DatasetState::Browse)
                ds.post();
        }
        ds.applyUpdates(table, keys);
        tx.commit();
    } catch (...) {
        if (ds.state() != db::DatasetState::Browse)
            ds.cancel();
        ds.cancelUpdates();
        ds.setRecNo(back);
        throw;
    }
    ds.setRecNo(back);
}

} // namespace finance
