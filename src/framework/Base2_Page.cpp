#include "framework/Base2_Page.h"

#include "framework/QuietWalk.h"
#include "framework/printing/PrintService.h"

#include <QScopeGuard>

namespace framework {

TfrmBase2_Page::TfrmBase2_Page(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : TfrmBase2(dm, caption, moduleNo, parent), ADODetail(dm.ADOConnection1)
{
    ADODetail.setName(QStringLiteral("ADODetail"));
    ADODetail.afterInsert = [this](db::Dataset&) { AdoItemAfterEdit(); };
    ADODetail.afterEdit = [this](db::Dataset&) { AdoItemAfterEdit(); };
}

void TfrmBase2_Page::addTaggedQuery(db::Dataset* query, int tag)
{
    if (query && (tag == CloseOnBillChange || tag == ReopenForBill))
        m_tagged.append({ query, tag });
}

void TfrmBase2_Page::setPage(int page)
{
    m_page = page == 1 ? 1 : 0;
    Q_EMIT buttonsChanged();
}

void TfrmBase2_Page::bbAddClick()
{
    setPage(0);
    TfrmBase2::bbAddClick();
}

void TfrmBase2_Page::bbEditClick()
{
    setPage(0);
    TfrmBase2::bbEditClick();
}

void TfrmBase2_Page::bbSaveClick()
{
    setPage(0);
    TfrmBase2::bbSaveClick();
}

void TfrmBase2_Page::LoadBillDetail()
{
    if (!ReloadLines || m_holdReload > 0)
        return;
    TfrmBase2::LoadBillDetail();
    ADODetail.close();
    for (const auto& [query, tag] : m_tagged) {
        if (tag == CloseOnBillChange)
            query->close();
        else
            reopenForBill(*query);
    }
}

void TfrmBase2_Page::bbPrintClick()
{
    // Under the report name standing when the button is pressed; no variants
    // and no print by grid columns.
    if (!toolState(QStringLiteral("bbPrint")).enabled)
        return;
    // The report walks the lines: the grid must not follow it, and the
    // user's line is current again afterwards.
    const QuietWalk walk(AdoItem);
    printRows(&AdoItem, nullptr);
}

void TfrmBase2_Page::bbPrintSetupClick()
{
    printing::showPrintSetup(dm(), dm().form.ReportName, &AdoMaster, &AdoItem);
}

} // namespace framework
