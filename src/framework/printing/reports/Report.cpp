/*
 * Runs the report query form, from the choice of a report to its printed rows. The tree is read
 * from ReportInfo, limited to the user's grants unless the user holds every right. Choosing a
 * report loads its SQL parts and rights and builds one row of parameter values; a query posts that
 * row, combines it with the SQL parts and opens the result in AdoItem, which export and print then
 * use. The form shares dm().form.ReportName and the dm().print datasets with other code, so it
 * sets them on activation and withdraws its datasets on closing.
 */
#include "framework/printing/reports/Report.h"

#include "core/GridModel.h"
#include "core/Rights.h"
#include "core/ServiceUtil.h"
#include "framework/QuietWalk.h"
#include "framework/printing/PrintService.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace printing {

namespace {
// One fixed key for the preview switch, so all reports of this form share the same setting.
const QString PreviewKey = QStringLiteral("报表查询");

// The granted reports of a user: a role the user holds (IsHave 1) has a
// browsable MainID 88 row for the report's ID.
QString grantedIds()
{
    // The text leaves :u open, so a statement that embeds it must also bind the user.
    return QStringLiteral("SELECT ModuleNO FROM RolePopedomSet WHERE RoleID IN "
                          "(SELECT RoleID FROM Popedom WHERE UserId = :u AND IsHave = 1) "
                          "AND IsBrowse > 0 AND MainID = %1")
        .arg(core::ReportMainID);
}

// Appends depth first: a node is followed directly by its whole subtree, and parent is an index
// into out. Each node entered costs one query. A null user reads everything without the grant
// filter.
void readLevel(db::Connection& c, const QString* user, int fatherId, int depth, int parent, QList<ReportNode>& out)
{
    QString sql = QStringLiteral("SELECT ID, Name, FatherId FROM ReportInfo WHERE FatherId = :f");
    db::Params p{ { QStringLiteral("f"), fatherId } };
    if (user) {
        // Grants are looked up for reports, not for top-level groups. A group is listed when a
        // granted report lies directly under it, while deeper nodes must be granted themselves.
        sql += depth == 0 ? QStringLiteral(" AND ID IN (SELECT FatherId FROM ReportInfo WHERE ID IN (%1))").arg(grantedIds())
                          : QStringLiteral(" AND ID IN (%1)").arg(grantedIds());
        p.insert(QStringLiteral("u"), *user);
    }
    sql += QStringLiteral(" ORDER BY ID");
    for (const QVariantMap& r : c.rows(sql, p)) {
        ReportNode n;
        n.id = core::detail::column(r, QStringLiteral("ID")).toInt();
        n.name = core::detail::column(r, QStringLiteral("Name")).toString();
        n.fatherId = fatherId;
        n.depth = depth;
        n.parent = parent;
        // The index is kept rather than a reference, because the recursion appends to out and may
        // move its elements.
        const int index = int(out.size());
        out << n;
        // A node never lies under itself: stop at a loop in stored data.
        bool loop = false;
        // Compares the node with each of its ancestors. A row with ID 0 and FatherId 0 would be
        // its own child: the second copy meets id 0 on the way up and is not entered, which ends
        // the recursion.
        for (int up = parent; up >= 0; up = out[up].parent)
            loop = loop || out[up].id == n.id;
        if (loop)
            continue;
        const int before = int(out.size());
        readLevel(c, user, n.id, depth + 1, index, out);
        // Children are recognized by the growth of the list, so those hidden by the grant filter
        // do not count.
        out[index].hasChildren = out.size() > before;
    }
}
} // namespace

// True when at least one held role has rows outside the report module and none of them is denied.
// A row is denied when IsBrowse is null or 0, or when Popedom contains a '0', so '1101'
// disqualifies the role. A role with report rows only does not qualify.
bool HoldsEveryRight(db::Connection& c, const QString& userId)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Popedom p WHERE p.UserId = :u AND p.IsHave = 1 AND p.RoleID IS NOT NULL "
                                   "AND EXISTS (SELECT 1 FROM RolePopedomSet s WHERE s.RoleID = p.RoleID AND s.MainID <> %1) "
                                   "AND NOT EXISTS (SELECT 1 FROM RolePopedomSet s WHERE s.RoleID = p.RoleID AND s.MainID <> %1 "
                                   "AND (s.IsBrowse IS NULL OR s.IsBrowse = 0 OR s.Popedom LIKE :denied))")
                        .arg(core::ReportMainID),
                    { { QStringLiteral("u"), userId }, { QStringLiteral("denied"), QStringLiteral("%0%") } })
               .toInt()
        > 0;
}

// Gives -1 for an empty list, 0 for one node and 1 for two or more. In the tree's order index 1 is
// the first child of the first group, if it has one, so the form normally opens on a report
// instead of a group.
int FirstChosenNode(const QList<ReportNode>& nodes)
{
    return int(qMin(nodes.size(), qsizetype(2))) - 1;
}

// Top-level rows have FatherId 0 and get parent -1, where the walk up to the ancestors ends.
QList<ReportNode> ReadReportTree(db::Connection& c, const QString* grantedTo)
{
    QList<ReportNode> out;
    readLevel(c, grantedTo, 0, 0, -1, out);
    return out;
}

TfrmReport::TfrmReport(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : ToolForm(dm, caption, moduleNo, parent), AdoItem(dm.ADOConnection1)
{
    AdoItem.setName(QStringLiteral("AdoItem"));
    ParameterRow.setName(QStringLiteral("ParameterRow"));
    setGridReadOnly(true);
    // Starts with every position at '0'; a '1' marks a granted right, as in the value for users
    // who hold every right.
    Rights = QString(18, QLatin1Char('0'));
}

TfrmReport::~TfrmReport()
{
    // AdoItem and ParameterRow are about to be destroyed, so the shared print pointers must let go
    // of them first.
    FormClose();
}

QString TfrmReport::HintText()
{
    return QStringLiteral("请按\" 查询(Ctrl+F) \"按钮进行查询");
}

// Tells three cases apart: reports are listed, none exist at all, or some exist but none is
// granted to this user. The last two rely on m_anyReport from BuildReportTree.
QString TfrmReport::CurrentHint() const
{
    if (!Nodes.isEmpty())
        return HintText();
    if (!m_anyReport)
        return QStringLiteral("还没有任何报表。\n报表在 工具 → 报表设计 中新增，\n再在 系统 → 角色管理 的“报表查询”页授予角色。");
    return QStringLiteral("没有授予您的报表。\n报表在 系统 → 角色管理 的“报表查询”页授予角色，\n"
                          "持有该角色的用户才能在这里查询；请找系统管理员授予。");
}

QList<framework::ToolItem> TfrmReport::toolItems() const
{
    // Takes the item by value and returns it with the shortcut set, so the whole list can be one
    // expression.
    auto with = [](framework::ToolItem t, const char* shortcut) {
        t.shortcut = QLatin1String(shortcut);
        return t;
    };
    return {
        with(item("bbFind", QStringLiteral("查询")), "Ctrl+F"),
        with(item("bbFirst", QStringLiteral("最前"), {}, "", true), "Alt+Home"),
        with(item("bbPrior", QStringLiteral("向前")), "Ctrl+PgUp"),
        with(item("bbNext", QStringLiteral("向后")), "Ctrl+PgDown"),
        with(item("bbLast", QStringLiteral("最后")), "Alt+End"),
        with(item("bbSaveAs", QStringLiteral("另存为"), {}, "", true), "Ctrl+E"),
        item("bbPrints", QStringLiteral("打印")),
        item("bbIsPrintPreview", QStringLiteral("开启预览"), QStringLiteral("设定打印时是否先预览"), "bbPrints", false, true),
        with(item("bbPrintSetup", QStringLiteral("打印设置"), {}, "bbPrints"), "F12"),
        with(item("bbPrint", QStringLiteral("打印"), {}, "bbPrints"), "Ctrl+P"),
        with(item("bbExit", QStringLiteral("退出"), {}, "", true), "Alt+X"),
    };
}

std::function<void()> TfrmReport::handlerOf(const QString& n)
{
    return browsePrintHandler(n);
}

// Rights 1, 2 and 3 gate query, export and print, while navigation depends only on an open result.
// Export and print stay enabled without a result, so their handlers check for one. Call this after
// Rights changes or AdoItem opens or closes.
void TfrmReport::UpdateButtons()
{
    const bool open = AdoItem.active();
    setEnabled(QStringLiteral("bbFind"), right(1));
    for (const char* n : { "bbFirst", "bbPrior", "bbNext", "bbLast" })
        setEnabled(QLatin1String(n), open);
    setEnabled(QStringLiteral("bbSaveAs"), right(2));
    for (const char* n : { "bbPrints", "bbPrint", "bbPrintSetup", "bbIsPrintPreview" })
        setEnabled(QLatin1String(n), right(3));
}

void TfrmReport::FormCreate()
{
    BuildReportTree();
    // Needs the finished tree. For an empty one the index is -1 and the call returns at once.
    TreeView1Change(FirstChosenNode(Nodes));
    // An empty tree says where reports come from instead of saying nothing.
    if (Nodes.isEmpty())
        HintVisible = true;
    // Repeated here because the early return for an empty tree skips the button update.
    UpdateButtons();
}

void TfrmReport::BuildReportTree()
{
    const QString user = dm().CurrentUserId;
    // Decided once per tree and kept, since TreeView1Change also uses it to skip the lookup of
    // single report rights.
    m_everyRight = HoldsEveryRight(dm().conn(), user);
    Nodes = ReadReportTree(dm().conn(), m_everyRight ? nullptr : &user);
    // The count is needed only for an empty tree. Top-level rows are left out of it, so groups
    // alone do not count as reports.
    m_anyReport = !Nodes.isEmpty()
        || dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ReportInfo WHERE FatherId <> 0")).toInt() > 0;
    // An old index would point into the replaced list, so it is reset before listeners hear of the
    // new tree.
    SelectedIndex = -1;
    Q_EMIT treeChanged();
}

void TfrmReport::FormShow()
{
    // Reading the switch must not change which report is current, so the name is put back
    // afterwards.
    const QString keep = dm().form.ReportName;
    setChecked(QStringLiteral("bbIsPrintPreview"), previewSwitch(dm(), PreviewKey));
    dm().form.ReportName = keep;
}

void TfrmReport::bbIsPrintPreviewClick()
{
    const QString keep = dm().form.ReportName;
    setPreviewSwitch(dm(), PreviewKey, toolState(QStringLiteral("bbIsPrintPreview")).checked);
    dm().form.ReportName = keep;
}

// The print datasets are shared, so they are pointed at this form each time it becomes active.
// Without a selection the report name is left alone.
void TfrmReport::FormActivate()
{
    dm().print.dsPrintItem = &AdoItem;
    dm().print.dsMaster = &ParameterRow;
    if (SelectedIndex >= 0 && SelectedIndex < Nodes.size())
        dm().form.ReportName = Nodes[SelectedIndex].name;
}

// Clears a pointer only while it is still this form's own, so a form activated later keeps its
// datasets. Calling it twice does no harm.
void TfrmReport::FormClose()
{
    if (dm().print.dsPrintItem == &AdoItem)
        dm().print.dsPrintItem = nullptr;
    if (dm().print.dsMaster == &ParameterRow)
        dm().print.dsMaster = nullptr;
}

// Listeners are told only when a result was really open.
void TfrmReport::closeResult()
{
    if (AdoItem.active()) {
        AdoItem.close();
        Q_EMIT resultChanged();
    }
}

void TfrmReport::TreeView1Change(int nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= Nodes.size())
        return;
    SelectedIndex = nodeIndex;
    // A copy, so it stays valid even if a listener rebuilds Nodes during the signals below.
    const ReportNode node = Nodes[nodeIndex];
    closeResult();
    dm().form.ReportName = node.name;
    HintVisible = true;
    // ReportID, the SQL parts, Rights and the parameter row keep the values of the last report,
    // while dm().form.ReportName already holds the group's name.
    if (node.fatherId == 0) {
        // A group: the previous report stays ready to run again.
        UpdateButtons();
        Q_EMIT resultChanged();
        return;
    }
    setStatus(0, QStringLiteral("                      当前选取的报表为  <%1>").arg(node.name));
    setStatus(1, QStringLiteral("    状态：未执行"));
    const auto rows = dm().conn().rows(QStringLiteral("SELECT ID, Name, frontSQL, lastSQL FROM ReportInfo WHERE ID = :id"),
                                       { { QStringLiteral("id"), node.id } });
    if (rows.empty())
        return;
    ReportID = node.id;
    ReportName = core::detail::column(rows.front(), QStringLiteral("Name")).toString();
    FrontSQL = core::detail::column(rows.front(), QStringLiteral("frontSQL")).toString();
    LastSQL = core::detail::column(rows.front(), QStringLiteral("lastSQL")).toString();
    // Full rights replace the lookup, so such a user needs no grant on the single report.
    Rights = m_everyRight ? QStringLiteral("111") : core::GetReportRights(dm(), QString::number(ReportID));
    // Rights must be set before the buttons are updated, and ReportID before the parameter
    // controls are built from it.
    UpdateButtons();
    BuildParameterControls();
}

// Goes through the definitions twice: first to declare the fields, then, once the dataset exists,
// to fill in the defaults and describe the controls.
void TfrmReport::BuildParameterControls()
{
    ParameterRow.close();
    ParameterRow.clearFieldDefs();
    ParameterControls.clear();
    // Added for every report, so the row has a field even when the report has no inputs.
    ParameterRow.addField(QStringLiteral("ID"), db::FieldType::String, 20);
    const QVariant maxTop = dm().conn().scalar(
        QStringLiteral("SELECT MAX(KJTop) FROM ReportConfig WHERE KindID <> 0 AND GroupID = :id"),
        { { QStringLiteral("id"), ReportID } });
    // A lowest control at 120 gives a height of 175. Without matching rows the maximum is null,
    // counts as 0 and gives 55.
    ParameterAreaHeight = maxTop.toInt() + 55;
    ControlRows = ReadReportControls(dm().conn(), ReportID);
    ParameterAreaVisible = !ControlRows.isEmpty();
    // Labels get no field, as they hold no value.
    for (const ReportControlDef& d : ControlRows) {
        if (d.kind == KindDate)
            ParameterRow.addField(d.name, db::FieldType::DateTime);
        else if (d.kind == KindEdit || d.kind == KindCombo)
            ParameterRow.addField(d.name, db::FieldType::String, 200);
    }
    ParameterRow.createDataset();
    // The new row stays unposted while the user edits it; bbFindClick and bbPrintClick post it
    // before using it.
    ParameterRow.append();
    // Taken once, so all defaults of the form refer to the same day.
    const QDate today = dm().clk().today();
    // Problems with defaults are collected and shown in one message at the end, so one bad
    // definition does not keep the other controls from being built.
    QString failure;
    for (const ReportControlDef& d : ControlRows) {
        ParameterControl pc;
        pc.kind = d.kind;
        pc.name = d.name;
        pc.rect = d.rect;
        if (d.kind == KindLabel) {
            pc.caption = d.cs;
        } else if (d.kind == KindEdit) {
            ParameterRow.setValue(d.name, EditInitialText(d.defaultValue, today));
        } else if (d.kind == KindDate) {
            QDate date;
            if (!DateInitialValue(d.defaultValue, today, date))
                failure += QStringLiteral("“%1”的默认值不是整数：%2\n").arg(d.name, d.defaultValue.trimmed());
            ParameterRow.setValue(d.name, QDateTime(date, QTime(0, 0)));
        } else if (d.kind == KindCombo && !d.defaultValue.trimmed().isEmpty()) {
            // The default of a combo is a statement, and the first column of its rows becomes the
            // list. A database error costs only this combo its items.
            try {
                db::Dataset list(dm().ADOConnection1);
                OpenReadOnly(dm().conn(), list, d.defaultValue.trimmed());
                if (list.fieldCount() > 0)
                    for (list.first(); !list.eof(); list.next())
                        pc.items << list.value(0).toString();
            } catch (const db::DbError& e) {
                failure += QStringLiteral("“%1”的列表语句出错：%2\n").arg(d.name, e.message());
            }
        }
        ParameterControls << pc;
    }
    // Sent before the error is shown, so the controls are already in place behind the message.
    Q_EMIT parametersChanged();
    if (!failure.isEmpty())
        showError(failure.trimmed());
}

void TfrmReport::bbFindClick()
{
    if (FrontSQL.trimmed().isEmpty())
        return;
    // The old rows go first; if building the new statement fails, no result of earlier parameters
    // is left on screen.
    closeResult();
    // Posts pending edits so that the values read below include what was typed last.
    if (ParameterRow.active() && ParameterRow.state() != db::DatasetState::Browse)
        ParameterRow.post();
    // Dates are passed as a QDate without time and the rest as text. Labels and names without a
    // field are left out.
    QVariantMap values;
    if (ParameterRow.active() && !ParameterRow.isEmpty())
        for (const ReportControlDef& d : ControlRows)
            if (d.kind != KindLabel && ParameterRow.hasField(d.name))
                values.insert(d.name, d.kind == KindDate ? QVariant(ParameterRow.asDateTime(d.name).date())
                                                         : QVariant(ParameterRow.asString(d.name)));
    QString sql, error;
    if (!BuildReportSQL(FrontSQL, LastSQL, ControlRows, values, sql, error)) {
        dm().prompt().warn(error);
        return;
    }
    ReportSQL = sql;
    // Keeps a copy of the last statement, encoded as GBK. TempPath must end with a separator,
    // since the file name is simply appended. A file that cannot be opened is skipped, and the
    // query does not depend on it.
    if (!dm().TempPath.isEmpty()) {
        QDir().mkpath(dm().TempPath);
        QFile f(dm().TempPath + QStringLiteral("SQLTemp.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QStringEncoder gbk("GBK");
            f.write(gbk.encode(sql));
        }
    }
    OpenReadOnly(dm().conn(), AdoItem, ReportSQL);
    // Wide columns are shown at most 16 characters wide.
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        db::FieldDef& f = AdoItem.fieldAt(i);
        // The field's size stands in when no display width is set: size 50 without a width becomes
        // 16, while size 10 is left unset.
        const int width = f.displayWidth > 0 ? f.displayWidth : f.size;
        if (width > 16)
            f.displayWidth = 16;
    }
    // Reached only once the result is open, so the hint stays visible after a rejected query.
    HintVisible = false;
    setStatus(1, countText(AdoItem));
    UpdateButtons();
    Q_EMIT resultChanged();
}

// Sorts the rows already loaded through the dataset's sort text; the report is not queried again.
void TfrmReport::DBGrid1TitleClick(const QList<framework::SortMark>& marks)
{
    if (AdoItem.active())
        AdoItem.setSort(framework::GridLayout::sortText(AdoItem, marks));
}

void TfrmReport::bbSaveAsClick()
{
    if (!AdoItem.active()) {
        dm().prompt().info(QStringLiteral("无数据需要导出！"));
        return;
    }
    // Uses the name of the last loaded report, which can differ from the selected node when that
    // is a group.
    exportToExcel(dm(), ReportName, &AdoItem);
}

// Needs no open result, so the setup can be reached before the first query.
void TfrmReport::bbPrintSetupClick()
{
    showPrintSetup(dm(), ReportName, &ParameterRow, &AdoItem);
}

void TfrmReport::bbPrintClick()
{
    if (!AdoItem.active())
        return;
    if (ParameterRow.active() && ParameterRow.state() != db::DatasetState::Browse)
        ParameterRow.post();
    // Selecting a group may have put its name here since the report was loaded, so the report's
    // own name is set again.
    dm().form.ReportName = ReportName;
    // Lives until the method returns and so spans the whole printing pass over AdoItem.
    const framework::QuietWalk walk(AdoItem);
    // Blocks a second print while this one runs. UpdateButtons restores the state from the rights
    // when the scope is left, also by an exception.
    setEnabled(QStringLiteral("bbPrint"), false);
    framework::ScopeExit again([this] { UpdateButtons(); });
    // The job only points to this grid, which is declared before it and so outlives it.
    core::GridModel grid;
    fillPrintGrid(grid, &AdoItem);
    PrintJob job;
    job.reportName = ReportName;
    job.master = &ParameterRow;     // the parameter values print in titles
    job.lines = &AdoItem;
    job.grid = &grid;
    job.preview = toolState(QStringLiteral("bbIsPrintPreview")).checked;
    printReport(dm(), job);
}

} // namespace printing
