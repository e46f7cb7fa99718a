#include "framework/Base1_Check.h"

#include "core/Login.h"
#include "framework/GetBase1.h"

namespace framework {

namespace {
const QString kState = QStringLiteral("State");
const QString kChecker = QStringLiteral("Checker");
const QString kCheckDate = QStringLiteral("Check_Date");
} // namespace

TfrmBase1_Check::TfrmBase1_Check(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : TfrmBase1(dm, caption, moduleNo, parent)
{
}

QList<ToolItem> TfrmBase1_Check::toolItems() const
{
    QList<ToolItem> items = TfrmBase1::toolItems();
    int at = 0;
    while (at < items.size() && items.at(at).name != QLatin1String("bbRefresh"))
        ++at;
    items.insert(at, item("bbReCheckup", QStringLiteral("反审")));
    items.insert(at, item("bbCheckup", QStringLiteral("审核"), {}, "", true));
    return items;
}

std::function<void()> TfrmBase1_Check::handlerOf(const QString& n)
{
    if (n == QLatin1String("bbCheckup"))
        return [this] { bbCheckupClick(); };
    if (n == QLatin1String("bbReCheckup"))
        return [this] { bbReCheckupClick(); };
    return TfrmBase1::handlerOf(n);
}

void TfrmBase1_Check::UpdateButtons(bool editing)
{
    if (MultiSelect) {
        setEnabled(QStringLiteral("bbCheckup"), !editing);
        setEnabled(QStringLiteral("bbReCheckup"), !editing);
    }
    TfrmBase1::UpdateButtons(editing);
}

void TfrmBase1_Check::applyRights()
{
    TfrmBase1::applyRights();
    const bool empty = !AdoItem.active() || AdoItem.isEmpty();
    if (empty || !right(3))
        setEnabled(QStringLiteral("bbCheckup"), false);
    if (empty || !right(4))
        setEnabled(QStringLiteral("bbReCheckup"), false);
    if (!right(3) && !right(4)) {
        setVisible(QStringLiteral("bbCheckup"), false);
        setVisible(QStringLiteral("bbReCheckup"), false);
    }
}

void TfrmBase1_Check::RefreshList()
{
    AdoItem.close();
    if (!dm().form.CheckListSQL.isEmpty())
        AdoItem.setSql(dm().form.CheckListSQL);
    AdoItem.open();
    UpdateButtons(false);
}

void TfrmBase1_Check::FormCreate()
{
    TfrmBase1::FormCreate();
    dm().form.CheckListSQL.clear();
}

void TfrmBase1_Check::FormActivate()
{
    TfrmBase1::FormActivate();
    dm().form.CheckListSQL.clear();
    AskAuditDate = false;
}

void TfrmBase1_Check::AdoItemAfterOpen()
{
    if (AdoItem.hasField(kState))
        AdoItem.field(kState).visible = AskAuditDate;
    if (AdoItem.hasField(kChecker))
        AdoItem.field(kChecker).visible = false;
    if (AdoItem.hasField(kCheckDate))
        AdoItem.field(kCheckDate).visible = false;
    TfrmBase1::AdoItemAfterOpen();
}

void TfrmBase1_Check::DataSource1DataChange()
{
    setEnabled(QStringLiteral("bbEdit"), right(1));
    setEnabled(QStringLiteral("bbDel"), right(2));
    setEnabled(QStringLiteral("bbCheckup"), right(3));
    setEnabled(QStringLiteral("bbReCheckup"), right(4));
    const bool hasRow = AdoItem.active() && !AdoItem.isEmpty();
    const bool audited = hasRow && AdoItem.hasField(kState) && AdoItem.asBool(kState);
    if (toolState(QStringLiteral("bbEdit")).enabled)
        setGridReadOnly(audited);
    if (audited) {
        setEnabled(QStringLiteral("bbEdit"), false);
        setEnabled(QStringLiteral("bbDel"), false);
    }
    if (!MultiSelect) {
        if (audited)
            setEnabled(QStringLiteral("bbCheckup"), false);
        else
            setEnabled(QStringLiteral("bbReCheckup"), false);
    }
    // An empty list offers neither audit nor un-audit, whatever the rights.
    if (!hasRow) {
        setEnabled(QStringLiteral("bbCheckup"), false);
        setEnabled(QStringLiteral("bbReCheckup"), false);
    }
    TfrmBase1::DataSource1DataChange();
}

void TfrmBase1_Check::bbPrintClick()
{
    // Printed under the report name in force (normally the caption).
    printGrid(AdoItem, true);
}

void TfrmBase1_Check::DBGrid1MouseDown(int recNo)
{
    RangeStart = recNo;
}

void TfrmBase1_Check::DBGrid1MouseUp(int recNo)
{
    RangeEnd = recNo;
    if (RangeEnd < RangeStart)
        std::swap(RangeStart, RangeEnd);
}

QList<int> TfrmBase1_Check::targetRows() const
{
    QList<int> rows;
    if (!AdoItem.active() || AdoItem.isEmpty())
        return rows;
    if (!MultiSelect) {
        rows << AdoItem.recNo();
        return rows;
    }
    if (RangeStart == 0 || RangeEnd == 0)
        return rows;
    for (int r = RangeStart; r <= RangeEnd && r <= AdoItem.recordCount(); ++r)
        rows << r;
    return rows;
}

void TfrmBase1_Check::markRows(bool audit)
{
    for (int r : targetRows()) {
        AdoItem.setRecNo(r);
        if (AdoItem.asBool(kState) == audit)
            continue;
        // The three columns are read-only for the user; the audit writes them.
        AdoItem.edit();
        AdoItem.setValue(kState, audit ? 1 : 0, true);
        AdoItem.setValue(kChecker, audit ? QVariant(dm().CurrentUserName) : QVariant(), true);
        AdoItem.setValue(kCheckDate, audit ? QVariant(auditDate) : QVariant(), true);
        AdoItem.post();
    }
}

void TfrmBase1_Check::AuditRows()
{
    setEnabled(QStringLiteral("bbCheckup"), false);
    markRows(true);
}

void TfrmBase1_Check::UnauditRows()
{
    markRows(false);
}

void TfrmBase1_Check::bbCheckupClick()
{
    auditDate = dm().clk().now();
    if (AskAuditDate) {
        TfrmChooseDlg dlg;
        dlg.setCaption(QStringLiteral("审核"));
        dlg.Label1 = QStringLiteral("请确认审核日期为");
        dlg.Label2 = QStringLiteral("以便对所选的单据进行审核。");
        dlg.date = core::LastDayOfMonth(dm().clk().today().addDays(-30));
        if (dm().prompt().runDialog(dlg)) {
            auditDate = QDateTime(dlg.date, QTime(0, 0));
            AuditRows();
            writeAudit();
        }
        return;
    }
    if (dm().prompt().message(QStringLiteral("数据审核后不能再修改，真的要审核吗？"), QStringLiteral("审核数据"),
                              core::Icon::Question, core::Ok | core::Cancel, core::Ok)
        == core::Ok) {
        AuditRows();
        writeAudit();
    }
}

void TfrmBase1_Check::writeAudit()
{
    // An audit the user confirmed is written at once, with the rows typed
    // before it: left in the cache, a "否" to the closing question would
    // drop it after the window had shown the rows as audited.
    if (AdoItem.active() && AdoItem.hasPendingUpdates())
        bbSaveClick();
}

void TfrmBase1_Check::bbReCheckupClick()
{
    if (dm().prompt().message(QStringLiteral("真的要反审所选数据吗？"), QStringLiteral("反审"), core::Icon::Question,
                              core::Ok | core::Cancel, core::Ok)
        != core::Ok)
        return;
    setEnabled(QStringLiteral("bbReCheckup"), false);
    UnauditRows();
    writeAudit();
}

} // namespace framework
