/*
 * Lets a designer edit the report tree, each report's front and last SQL, and its parameter
 * controls. A click only selects a node; a double click opens a report, filling the two memos, the
 * grid over ReportConfig and a new TCustomClass that holds the same rows as draggable controls.
 * Moves and typed edits wait in memory until SaveExecute writes them in one transaction and reads
 * the design back. Adding or removing a control, renaming and deleting go to the database at once.
 * Before another report is opened or the window closes, settlePendingChanges offers to save what
 * is still waiting.
 */
#include "framework/printing/reports/ReportEdit.h"

#include "core/ServiceUtil.h"
#include "db/NumberList.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/reports/ReportExchange.h"

#include <QRegularExpression>
#include <algorithm>

namespace printing {

namespace {
const QString ExchangeFilter = QStringLiteral("报表设计信息格式 (*.qdx)");

// Gives the name stem for the first control of a kind, such as "Edit" for "Edit001". Later names
// come from the last stored control instead, so a new stem affects only reports without a control
// of that kind.
QString kindPrefix(int kind)
{
    switch (kind) {
    case KindLabel: return QStringLiteral("Label");
    case KindEdit: return QStringLiteral("Edit");
    case KindDate: return QStringLiteral("DtPicker");
    default: return QStringLiteral("Combo");
    }
}

} // namespace

QStringList TfrmCType::kindCaptions()
{
    return { QStringLiteral("标签(Label)"), QStringLiteral("文本匡(Edit)"), QStringLiteral("日期(DateTimePicker)"),
             QStringLiteral("下拉匡(ComboBox)") };
}

// ---- TCustomClass ------------------------------------------------------------------------

DesignControl* TCustomClass::addControl(int kind, const QString& name, const QString& text, const QRect& rect)
{
    auto c = std::make_unique<DesignControl>();
    c->kind = kind;
    c->name = name;
    c->rect = rect;
    // The rectangle as stored, which positionsChanged compares with the current one to tell
    // whether the control was moved.
    c->storedRect = rect;
    c->text = kind == KindLabel && text.isEmpty() ? QString() : text;
    bool ok = false;
    // The text is read as an offset in days from the clock's today: "-7" gives the date a week ago
    // and "0" today. Empty or non-numeric text also gives today.
    const int days = text.toInt(&ok);
    c->date = m_dm.clk().today().addDays(ok ? days : 0);
    // Controls owns the object through a unique_ptr, so this pointer stays valid when the vector
    // grows, until the control is erased or the whole design is dropped.
    DesignControl* raw = c.get();
    Controls.push_back(std::move(c));
    return raw;
}

// Appends to Controls without clearing it, so it belongs on a new object; OpenReportDesign makes
// one for each load. Failed list statements are gathered in failures when the caller passes a
// string, and are otherwise passed over.
void TCustomClass::LoadControls(int reportId, QString* failures)
{
    const auto rows = m_dm.conn().rows(QStringLiteral("SELECT * FROM ReportConfig WHERE GroupID = :id ORDER BY KJTop, KJName"),
                                       { { QStringLiteral("id"), reportId } });
    for (const QVariantMap& r : rows) {
        const ReportControlDef d = ReportControlFromRow(r);
        // A label shows its CS text. The other kinds carry their trimmed default value, which for
        // a combo box is the SELECT that fills its list.
        DesignControl* c = addControl(d.kind, d.name, d.kind == KindLabel ? d.cs : d.defaultValue.trimmed(), d.rect);
        if (d.kind == KindCombo && !c->text.isEmpty()) {
            try {
                db::Dataset list(m_dm.ADOConnection1);
                OpenReadOnly(m_dm.conn(), list, c->text);
                // With two or more columns the first goes to items and the second to second, row
                // by row, so the same index in both lists belongs to one record. A single column
                // leaves second empty.
                c->ownerDrawn = list.fieldCount() >= 2;
                if (list.fieldCount() > 0)
                    for (list.first(); !list.eof(); list.next()) {
                        c->items << list.value(0).toString();
                        if (c->ownerDrawn)
                            c->second << list.value(1).toString();
                    }
            } catch (const db::DbError& e) {
                // A broken list statement costs only its own combo box the rest of its items. The
                // loop goes on, so the report can still be opened and the statement corrected.
                if (failures)
                    *failures += QStringLiteral("“%1”的列表语句出错：%2\n").arg(d.name, e.message());
            }
        }
    }
    ControlCount = int(rows.size());
    changed();
}

// Inserts the new row at once, outside SaveExecute, so cancelling later does not take it back.
// Name, number and place follow from the control of the same kind with the highest Number; the
// first of its kind starts at (20, 10) with number 1.
DesignControl* TCustomClass::AddNewControl(int reportId, int kind)
{
    db::Connection& conn = m_dm.conn();
    const auto last = conn.rows(QStringLiteral("SELECT * FROM ReportConfig WHERE GroupID = :id AND KindID = :k "
                                               "ORDER BY Number DESC")
                                    + conn.dialect().limit(1),
                                { { QStringLiteral("id"), reportId }, { QStringLiteral("k"), kind } });
    QRect rect(20, 10, 120, 22);
    QString baseName = kindPrefix(kind) + QStringLiteral("001");
    int number = 0;
    QString text;
    if (!last.empty()) {
        const ReportControlDef d = ReportControlFromRow(last.front());
        // Same column and size, 10 pixels below the last one: a control at top 40 with height 22
        // puts the new one at 72.
        rect = QRect(d.rect.x(), d.rect.y() + d.rect.height() + 10, d.rect.width(), d.rect.height());
        baseName = d.name;
        number = d.number;
        text = d.defaultValue.trimmed();
    }
    // Swaps the three-digit tail for the next number, padded with zeros: "Edit002" with Number 2
    // becomes "Edit003". The stem is whatever remains after the last three characters are cut off.
    const QString name = baseName.left(baseName.size() - 3) + QStringLiteral("%1").arg(number + 1, 3, 10, QLatin1Char('0'));
    conn.exec(QStringLiteral("INSERT INTO ReportConfig (GroupID, KJName, Number, KindID, KJTop, KJLeft, KJWidth, KJHeight) "
                             "VALUES (:g, :n, :no, :k, :t, :l, :w, :h)"),
              { { QStringLiteral("g"), reportId }, { QStringLiteral("n"), name }, { QStringLiteral("no"), number + 1 },
                { QStringLiteral("k"), kind }, { QStringLiteral("t"), rect.y() }, { QStringLiteral("l"), rect.x() },
                { QStringLiteral("w"), rect.width() }, { QStringLiteral("h"), rect.height() } });
    DesignControl* c = addControl(kind, name, kind == KindLabel ? name : text, rect);
    ++ControlCount;
    // SetDesignMode registered the controls that existed when it was called; one added later has
    // to be handed to the dragger here or it could not be selected and moved.
    if (Dragger)
        Dragger->AddControl(c);
    changed();
    return c;
}

// SetDesignMode and AddNewControl hand the dragger DesignControl objects, which is what makes the
// downcast valid. Outside design mode there is no dragger and so no current control.
DesignControl* TCustomClass::current() const
{
    return Dragger ? static_cast<DesignControl*>(Dragger->current()) : nullptr;
}

DesignControl* TCustomClass::control(const QString& name) const
{
    for (const auto& c : Controls)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TCustomClass::RemoveCurrentControl(int reportId)
{
    DesignControl* c = current();
    if (!c)
        return;
    m_dm.conn().exec(QStringLiteral("DELETE FROM ReportConfig WHERE GroupID = :g AND KJName = :n"),
                     { { QStringLiteral("g"), reportId }, { QStringLiteral("n"), c->name } });
    // The dragger must let go of its pointer before the erase below destroys the control. The row
    // is deleted before both, while the name can still be read from the control.
    Dragger->RemoveControl(Dragger->CurrentIndex);
    Controls.erase(std::find_if(Controls.begin(), Controls.end(), [c](const auto& p) { return p.get() == c; }));
    --ControlCount;
    changed();
}

// Updates existing rows only, found by report and by name without regard to case. It opens no
// transaction of its own; SaveExecute wraps it together with the grid and the SQL texts.
void TCustomClass::SavePositions(int reportId)
{
    for (const auto& c : Controls) {
        db::Params p{ { QStringLiteral("g"), reportId }, { QStringLiteral("n"), c->name },
                      { QStringLiteral("t"), c->rect.y() }, { QStringLiteral("l"), c->rect.x() },
                      { QStringLiteral("w"), c->rect.width() }, { QStringLiteral("h"), c->rect.height() } };
        QString sql = QStringLiteral("UPDATE ReportConfig SET KJTop = :t, KJLeft = :l, KJWidth = :w, KJHeight = :h");
        // For a label, CS is the text on the control itself, so it is saved with the position. For
        // the other kinds CS is the condition field, which is edited in the grid and must not be
        // overwritten from here.
        if (c->kind == KindLabel) {
            sql += QStringLiteral(", CS = :cs");
            p.insert(QStringLiteral("cs"), c->text);
        }
        m_dm.conn().exec(sql + QStringLiteral(" WHERE GroupID = :g AND UPPER(KJName) = UPPER(:n)"), p);
    }
}

// Makes the present rectangles the new baseline: positionsChanged then returns false until a
// control is moved or resized again.
void TCustomClass::markStored()
{
    for (const auto& c : Controls)
        c->storedRect = c->rect;
}

bool TCustomClass::positionsChanged() const
{
    return std::any_of(Controls.begin(), Controls.end(), [](const auto& c) { return c->rect != c->storedRect; });
}

// Switching off drops the dragger, and with it the current control; the controls and their
// positions stay. Switching on creates the dragger if needed and registers the controls loaded so
// far, so it comes after LoadControls.
void TCustomClass::SetDesignMode(bool on)
{
    if (!on) {
        Dragger.reset();
        changed();
        return;
    }
    if (!Dragger) {
        Dragger = std::make_unique<TDragClass>();
        Dragger->onChanged = [this] { changed(); };
    }
    for (const auto& c : Controls)
        Dragger->AddControl(c.get());
}

// ---- TfrmReportEdit ----------------------------------------------------------------------

TfrmReportEdit::TfrmReportEdit(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : ToolForm(dm, caption, moduleNo, parent), DBGridEh1(dm.ADOConnection1)
{
    DBGridEh1.setName(QStringLiteral("DBGridEh1"));
    struct Column {
        const char* field;
        QString label;
        db::FieldType type;
        int size;
    };
    const Column columns[] = {
        { "KJName", QStringLiteral("组件名称"), db::FieldType::String, 20 },
        { "CS", QStringLiteral("条件字段/标签名称"), db::FieldType::String, 100 },
        { "KJLeft", QStringLiteral("左边距"), db::FieldType::Integer, 0 },
        { "KJTop", QStringLiteral("上边距"), db::FieldType::Integer, 0 },
        { "KJHeight", QStringLiteral("高度"), db::FieldType::Integer, 0 },
        { "KJWidth", QStringLiteral("宽度"), db::FieldType::Integer, 0 },
        { "IsNum", QStringLiteral("数值"), db::FieldType::Bool, 0 },
        { "OperSign", QStringLiteral("符号"), db::FieldType::String, 2 },
        { "DefaultValue", QStringLiteral("默认值"), db::FieldType::String, 200 },
    };
    for (const Column& c : columns) {
        db::FieldDef& f = DBGridEh1.addField(QLatin1String(c.field), c.type, c.size);
        f.displayLabel = c.label;
    }
    DBGridEh1.field(QStringLiteral("OperSign")).pickList = { QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                                             QStringLiteral("<="), QStringLiteral(">=") };
    // Read along with each row but not shown. GroupID ties the row to its report, and together
    // with KJName it is how the statements in this code find a ReportConfig row.
    for (const char* hidden : { "GroupID", "KindID", "Number" })
        DBGridEh1.addField(QLatin1String(hidden), db::FieldType::Integer).visible = false;
    // What the designer is told about the parameter columns whose values follow rules.
    gridTitleHints = {
        { QStringLiteral("IsNum"), QStringLiteral("支持‘数值’字段的逗号分隔连续录入") },
        { QStringLiteral("OperSign"), QStringLiteral("时间字段必选") },
        { QStringLiteral("DefaultValue"), QStringLiteral("Year：当前年份；Month：当前月份") },
    };
    // The column list matches the fields defined above. The :id parameter is set by reopenGrid
    // each time a report is opened or its rows are read again.
    DBGridEh1.setSql(QStringLiteral("SELECT KJName, CS, KJLeft, KJTop, KJHeight, KJWidth, IsNum, OperSign, DefaultValue, "
                                    "GroupID, KindID, Number FROM ReportConfig WHERE GroupID = :id ORDER BY KindID, KJName"));
    // Every popup item gets an entry now, because TreeView1ContextPopup walks the existing keys
    // when the tree is empty and runPopup refuses an item that has none.
    for (const framework::ToolItem& t : popupItems())
        popupEnabled.insert(t.name, true);
}

TfrmReportEdit::~TfrmReportEdit() = default;

QList<framework::ToolItem> TfrmReportEdit::toolItems() const
{
    auto with = [](framework::ToolItem t, const char* shortcut) {
        t.shortcut = QLatin1String(shortcut);
        return t;
    };
    return {
        item("dxBarLargeButton5", QStringLiteral("设计导入"), QStringLiteral("从文件导入报表设计，并替代当前所有的设计")),
        item("dxBarLargeButton4", QStringLiteral("设计导出"), QStringLiteral("导出当前所有的报表设计")),
        item("NewR", QStringLiteral("新增报表"), {}, "", true),
        item("ReR", QStringLiteral("报表更名")),
        item("DelR", QStringLiteral("删除报表")),
        item("AddC", QStringLiteral("增加组件"), {}, "", true),
        item("RemoveC", QStringLiteral("删除组件")),
        with(item("Save", QStringLiteral("保存"), {}, "", true), "Ctrl+S"),
        item("UndelBtn", QStringLiteral("取消")),
        with(item("bbExit", QStringLiteral("退出"), {}, "", true), "Alt+X"),
    };
}

QList<framework::ToolItem> TfrmReportEdit::popupItems()
{
    return {
        item("NewR1", QStringLiteral("新增报表")),
        item("DelR1", QStringLiteral("删除报表")),
        item("ReR1", QStringLiteral("报表更名")),
        item("AddGroup1", QStringLiteral("增加分组"), {}, "", true),
        item("DelGroup1", QStringLiteral("删除分组")),
        item("ReGroup1", QStringLiteral("更名分组")),
    };
}

// Returns an empty function for an unknown name. Only bbExit is passed on to the base window's
// handler; the popup menu reaches its delete, rename and new actions through this same table.
std::function<void()> TfrmReportEdit::handlerOf(const QString& n)
{
    static const QHash<QString, void (TfrmReportEdit::*)()> handlers = {
        { QStringLiteral("dxBarLargeButton5"), &TfrmReportEdit::dxBarLargeButton5Click },
        { QStringLiteral("dxBarLargeButton4"), &TfrmReportEdit::dxBarLargeButton4Click },
        { QStringLiteral("NewR"), &TfrmReportEdit::NewRExecute },
        { QStringLiteral("ReR"), &TfrmReportEdit::ReRExecute },
        { QStringLiteral("DelR"), &TfrmReportEdit::DelRExecute },
        { QStringLiteral("AddC"), &TfrmReportEdit::AddCExecute },
        { QStringLiteral("RemoveC"), &TfrmReportEdit::RemoveCExecute },
        { QStringLiteral("Save"), &TfrmReportEdit::SaveExecute },
        { QStringLiteral("UndelBtn"), &TfrmReportEdit::UndelBtnExecute },
    };
    const auto h = handlers.constFind(n);
    if (h == handlers.constEnd())
        return n == QLatin1String("bbExit") ? browsePrintHandler(n) : std::function<void()>();
    auto member = h.value();
    return [this, member] { (this->*member)(); };
}

// Returns false only when the item is disabled or unknown. A database error is shown to the user
// and still counts as handled.
bool TfrmReportEdit::runPopup(const QString& itemName)
{
    static const QHash<QString, QString> sameAs = {
        { QStringLiteral("NewR1"), QStringLiteral("NewR") },
        { QStringLiteral("DelR1"), QStringLiteral("DelR") },
        { QStringLiteral("ReR1"), QStringLiteral("ReR") },
        // The group items run the delete and rename of the report items.
        { QStringLiteral("DelGroup1"), QStringLiteral("DelR") },
        { QStringLiteral("ReGroup1"), QStringLiteral("ReR") },
    };
    if (!popupEnabled.value(itemName))
        return false;
    // Adding a group has no toolbar button, so it is not in the table above and is run directly.
    if (itemName == QLatin1String("AddGroup1")) {
        try {
            AddGroup1Click();
        } catch (const db::DbError& e) {
            showError(e.message());
        }
        return true;
    }
    const QString tool = sameAs.value(itemName);
    if (tool.isEmpty())
        return false;
    const std::function<void()> h = handlerOf(tool);
    try {
        h();
    } catch (const db::DbError& e) {
        showError(e.message());
    }
    UpdateButtons();
    return true;
}

// Two nodes matter here: the open report (CurrentReportID) and the one marked in the tree
// (SelectedNodeID), and they can differ. Adding, removing and saving act on the open report;
// renaming and deleting act on the marked node.
void TfrmReportEdit::UpdateButtons()
{
    const bool open = CurrentReportID != 0;
    setEnabled(QStringLiteral("AddC"), open);
    setEnabled(QStringLiteral("RemoveC"), open && DesignControls && DesignControls->current());
    setEnabled(QStringLiteral("Save"), open);
    setEnabled(QStringLiteral("UndelBtn"), DBGridEh1.active() && SelectedNodeID != 0);
    setEnabled(QStringLiteral("ReR"), SelectedNodeID != 0);
    setEnabled(QStringLiteral("DelR"), SelectedNodeID != 0);
}

void TfrmReportEdit::FormCreate()
{
    BuildReportTree();
    // Marks a node without opening it, so the window starts with no design loaded. In an empty
    // tree the index is -1 and nothing is selected.
    TreeView1Change(FirstChosenNode(Nodes));
    UpdateButtons();
}

void TfrmReportEdit::BuildReportTree()
{
    Nodes = ReadReportTree(dm().conn(), nullptr);
    // The old index means nothing in the new list, so the selection is cleared and callers have to
    // choose a node again. The open report is known by its ID and is not affected.
    SelectedIndex = -1;
    SelectedNodeID = 0;
    Q_EMIT treeChanged();
    UpdateButtons();
}

bool TfrmReportEdit::TreeView1ContextPopup(int nodeIndex)
{
    // A new database has no group yet, and a report needs one: the empty
    // tree offers the first group and nothing else.
    if (Nodes.isEmpty()) {
        for (auto it = popupEnabled.begin(); it != popupEnabled.end(); ++it)
            it.value() = it.key() == QLatin1String("AddGroup1");
        return true;
    }
    if (nodeIndex < 0 || nodeIndex >= Nodes.size())
        return false;
    const int level = Nodes[nodeIndex].depth;
    // Groups are at depth 0 and the reports under them at depth 1. A group allows a new report, a
    // new group and the group items; a report allows only its own delete and rename.
    if (level <= 1) {
        const bool group = level == 0;
        popupEnabled[QStringLiteral("NewR1")] = group;
        popupEnabled[QStringLiteral("AddGroup1")] = group;
        popupEnabled[QStringLiteral("DelGroup1")] = group;
        popupEnabled[QStringLiteral("ReGroup1")] = group;
        popupEnabled[QStringLiteral("DelR1")] = !group;
        popupEnabled[QStringLiteral("ReR1")] = !group;
    }
    return true;
}

void TfrmReportEdit::TreeView1Change(int nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= Nodes.size())
        return;
    SelectedIndex = nodeIndex;
    SelectedNodeID = Nodes[nodeIndex].id;
    UpdateButtons();
}

void TfrmReportEdit::TreeView1DblClick(int nodeIndex)
{
    // A node without a father is a group, which has no design to open.
    if (nodeIndex < 0 || nodeIndex >= Nodes.size() || Nodes[nodeIndex].fatherId == 0)
        return;
    // The panes show one report at a time: what is typed for the open one
    // would be gone once another is read in.
    if (!settlePendingChanges()) {
        // The open report stays, and the tree marks it again.
        for (int i = 0; i < Nodes.size(); ++i)
            if (Nodes[i].id == CurrentReportID)
                TreeView1Change(i);
        return;
    }
    openReport(nodeIndex);
}

// Reads a report into the panes without asking about unsaved changes, so callers settle or discard
// those first. The index must be valid. If the row is gone from ReportInfo, the report that was
// open stays open.
void TfrmReportEdit::openReport(int nodeIndex)
{
    TreeView1Change(nodeIndex);
    const auto rows = dm().conn().rows(QStringLiteral("SELECT ID, frontSQL, lastSQL FROM ReportInfo WHERE ID = :id"),
                                       { { QStringLiteral("id"), Nodes[nodeIndex].id } });
    if (rows.empty())
        return;
    CurrentReportID = Nodes[nodeIndex].id;
    // The second copy is the baseline for hasPendingChanges; setting both together makes a newly
    // opened report count as unchanged.
    Memo1 = m_storedMemo1 = core::detail::column(rows.front(), QStringLiteral("frontSQL")).toString();
    Memo2 = m_storedMemo2 = core::detail::column(rows.front(), QStringLiteral("lastSQL")).toString();
    OpenReportDesign();
}

void TfrmReportEdit::reopenGrid()
{
    // The query runs again with the current report's ID. Edits worth keeping must be applied
    // before this, as writeGridAndReopen does.
    DBGridEh1.close();
    DBGridEh1.setParam(QStringLiteral("id"), CurrentReportID);
    DBGridEh1.open();
}

void TfrmReportEdit::OpenReportDesign()
{
    // The new design is loaded completely before it replaces the old one. Its onChanged is
    // connected only after the swap, so the notifications sent while loading do not make
    // UpdateButtons look at the old design.
    auto design = std::make_unique<TCustomClass>(dm());
    reopenGrid();
    design->OnControlClick = [this](const QString& name) { ControlClick(name); };
    QString failures;
    design->LoadControls(CurrentReportID, &failures);
    design->SetDesignMode(true);
    DesignControls = std::move(design);
    DesignControls->onChanged = [this] { UpdateButtons(); };
    UpdateButtons();
    Q_EMIT designChanged();
    // Reported last, when the design is already in place and the view has been told, so the
    // designer can correct the statements named in the message.
    if (!failures.isEmpty())
        showError(failures.trimmed());
}

void TfrmReportEdit::ControlClick(const QString& name)
{
    if (!DBGridEh1.active())
        return;
    for (int row = 0; row < DBGridEh1.recordCount(); ++row)
        if (DBGridEh1.valueAt(row, QStringLiteral("KJName")).toString().compare(name, Qt::CaseInsensitive) == 0) {
            // Rows are counted from 0 and record numbers from 1: a control found at row 2 is
            // record 3.
            DBGridEh1.setRecNo(row + 1);
            return;
        }
}

// Checks a group or report name and tells the user why it is refused. Names are unique over the
// whole table, not just within one group. exceptId leaves out the node being renamed, so keeping
// its own name passes; new nodes pass 0, an ID that AddReportNode does not give out.
bool TfrmReportEdit::acceptName(const QString& name, int exceptId)
{
    // The name also names the report's print files.
    if (!isSafeReportName(name) || name.contains(QLatin1Char(':'))) {
        dm().prompt().warn(QStringLiteral("名称“%1”不能含有 / \\ : 或控制字符，也不能是 . 或 ..！").arg(name));
        return false;
    }
    const int same = dm().conn()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM ReportInfo WHERE Name = :n AND ID <> :id"),
                                 { { QStringLiteral("n"), name }, { QStringLiteral("id"), exceptId } })
                         .toInt();
    if (same > 0) {
        dm().prompt().warn(QStringLiteral("名称“%1”已经存在，请换一个名称！").arg(name));
        return false;
    }
    return true;
}

void TfrmReportEdit::AddReportNode(int father, const QString& prompt)
{
    QString name;
    if (!dm().prompt().input(QString(), prompt, name) || name.isEmpty())
        return;
    if (!acceptName(name, 0))
        return;
    db::Transaction t(dm().conn());
    // On an empty table MAX(ID) is null, which reads as 0, so the first node gets ID 1. With a
    // highest ID of 12 the next is 13. Reading and inserting share one transaction.
    const int id = dm().conn().scalar(QStringLiteral("SELECT MAX(ID) FROM ReportInfo")).toInt() + 1;
    dm().conn().exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId) VALUES (:id, :n, :f)"),
                     { { QStringLiteral("id"), id }, { QStringLiteral("n"), name }, { QStringLiteral("f"), father } });
    t.commit();
    BuildReportTree();
}

void TfrmReportEdit::AddGroup1Click()
{
    AddReportNode(0, QStringLiteral("请输入组名："));
}

void TfrmReportEdit::NewRExecute()
{
    // Without a selected node a new report would be a group; ask for one.
    if (SelectedNodeID == 0) {
        dm().prompt().warn(Nodes.isEmpty() ? QStringLiteral("还没有报表分组，请先在左边的报表树上点右键，选“增加分组”！")
                                           : QStringLiteral("请先选择报表所属的分组！"));
        return;
    }
    AddReportNode(SelectedNodeID, QStringLiteral("请输入报表名："));
}

void TfrmReportEdit::ReRExecute()
{
    // Only asks the view to start editing the node's text; the typed name comes back through
    // TreeView1Edited, which checks and stores it.
    if (SelectedIndex >= 0)
        Q_EMIT renameRequested(SelectedIndex);
}

bool TfrmReportEdit::TreeView1Edited(const QString& newText)
{
    if (SelectedNodeID == 0 || !acceptName(newText, SelectedNodeID))
        return false;
    dm().conn().exec(QStringLiteral("UPDATE ReportInfo SET Name = :n WHERE ID = :id"),
                     { { QStringLiteral("n"), newText }, { QStringLiteral("id"), SelectedNodeID } });
    // A new name changes neither the place nor the depth of the node, so the list is updated in
    // place and the selection survives, which a rebuild would clear. SelectedIndex is valid here
    // because it is set and cleared together with SelectedNodeID.
    Nodes[SelectedIndex].name = newText;
    Q_EMIT treeChanged();
    return true;
}

// Empties the panes after a delete or an import, when the open report may no longer exist. The
// buttons are not refreshed here; both callers go on to BuildReportTree, which does that.
void TfrmReportEdit::closeDesign()
{
    DBGridEh1.close();
    DesignControls.reset();
    CurrentReportID = 0;
    Memo1.clear();
    Memo2.clear();
    m_storedMemo1.clear();
    m_storedMemo2.clear();
    Q_EMIT designChanged();
}

void TfrmReportEdit::DelRExecute()
{
    if (SelectedIndex < 0)
        return;
    if (!dm().prompt().confirm(QStringLiteral("确实要删除当前组及其包括的报表吗？"), QStringLiteral("请确认"), false))
        return;
    // The node and everything under it, with their controls and grants, so
    // a later node that reuses an ID inherits nothing.
    QList<int> ids{ Nodes[SelectedIndex].id };
    // In display order a node's descendants follow it directly and lie deeper, so the walk ends at
    // the first node that does not. With depths 0, 1, 1, 0, deleting the first node collects the
    // first three.
    for (int i = SelectedIndex + 1; i < Nodes.size() && Nodes[i].depth > Nodes[SelectedIndex].depth; ++i)
        ids << Nodes[i].id;
    const QString list = db::NumberList(ids);
    db::Transaction t(dm().conn());
    dm().conn().exec(QStringLiteral("DELETE FROM ReportConfig WHERE GroupID IN (%1)").arg(list));
    dm().conn().exec(QStringLiteral("DELETE FROM RolePopedomSet WHERE MainID = 88 AND ModuleNO IN (%1)").arg(list));
    dm().conn().exec(QStringLiteral("DELETE FROM ReportInfo WHERE ID IN (%1)").arg(list));
    t.commit();
    closeDesign();
    BuildReportTree();
}

// Needed after AddCExecute and RemoveCExecute, which change ReportConfig behind the grid's back.
// Typed edits are written first because reopening would lose them, so adding or removing a control
// also saves what was typed in the grid.
void TfrmReportEdit::writeGridAndReopen()
{
    if (DBGridEh1.active() && DBGridEh1.hasPendingUpdates())
        DBGridEh1.applyUpdates(QStringLiteral("ReportConfig"));
    reopenGrid();
}

void TfrmReportEdit::AddCExecute()
{
    if (CurrentReportID == 0 || !DesignControls)
        return;
    TfrmCType dialog;
    // A cancelled dialog or a negative kind means nothing was chosen, and no row is written.
    if (!dm().prompt().runDialog(dialog) || dialog.ChosenComponentKind < 0)
        return;
    DesignControls->AddNewControl(CurrentReportID, dialog.ChosenComponentKind);
    writeGridAndReopen();
    UpdateButtons();
    Q_EMIT designChanged();
}

void TfrmReportEdit::RemoveCExecute()
{
    if (CurrentReportID == 0 || !DesignControls || !DesignControls->current())
        return;
    DesignControls->RemoveCurrentControl(CurrentReportID);
    writeGridAndReopen();
    UpdateButtons();
    Q_EMIT designChanged();
}

void TfrmReportEdit::SaveExecute()
{
    if (CurrentReportID == 0 || !DesignControls)
        return;
    {
        // The block ends the transaction before the design is read again. If a statement fails,
        // the exception leaves before the baselines below are updated, so the edits still count as
        // unsaved.
        db::Transaction t(dm().conn());
        DesignControls->SavePositions(CurrentReportID);
        // The grid goes after the positions, so where both hold a change to the same column, such
        // as KJLeft or a label's CS, the value typed in the grid is written last.
        if (DBGridEh1.active())
            DBGridEh1.applyUpdates(QStringLiteral("ReportConfig"));
        dm().conn().exec(QStringLiteral("UPDATE ReportInfo SET frontSQL = :f, lastSQL = :l WHERE ID = :id"),
                         { { QStringLiteral("f"), Memo1 }, { QStringLiteral("l"), Memo2 },
                           { QStringLiteral("id"), CurrentReportID } });
        t.commit();
    }
    m_storedMemo1 = Memo1;
    m_storedMemo2 = Memo2;
    // Controls and grid each hold their own copy of the rows; reading both again brings them into
    // line and gives the controls new stored rectangles.
    OpenReportDesign();
}

// Discards typed edits and moves without asking, by reading the open report from the database
// again. Controls already added or removed stay so, and the tree selection returns to the open
// report.
void TfrmReportEdit::UndelBtnExecute()
{
    if (!DBGridEh1.active() || SelectedIndex < 0)
        return;
    DBGridEh1.cancelUpdates();
    const int reopen = CurrentReportID != 0 ? CurrentReportID : SelectedNodeID;
    for (int i = 0; i < Nodes.size(); ++i)
        if (Nodes[i].id == reopen) {
            openReport(i);
            return;
        }
}

// Compares values instead of noting keystrokes: SQL text changed and then typed back counts as
// unchanged, and so does a control moved back to its stored place.
bool TfrmReportEdit::hasPendingChanges() const
{
    if (CurrentReportID == 0)
        return false;
    return Memo1 != m_storedMemo1 || Memo2 != m_storedMemo2 || (DBGridEh1.active() && DBGridEh1.hasPendingUpdates())
           || (DesignControls && DesignControls->positionsChanged());
}

QString TfrmReportEdit::windowTitle() const
{
    // The caption comes from the menu item, accelerator mark and all.
    QString title = caption();
    // Removes a bracketed accelerator whole, then any loose mark: "报表查询(&Q)" becomes "报表查询".
    title.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return title.remove(QLatin1Char('&')).trimmed();
}

QString TfrmReportEdit::currentReportName() const
{
    if (CurrentReportID != 0)
        for (const ReportNode& n : Nodes)
            if (n.id == CurrentReportID)
                return n.name;
    return {};
}

bool TfrmReportEdit::FormCloseQuery()
{
    return settlePendingChanges();
}

// True means the caller may go on: nothing was pending, the save succeeded, or the user chose to
// drop the changes. Cancel and a failed save return false, which keeps the report open with its
// edits.
bool TfrmReportEdit::settlePendingChanges()
{
    if (!hasPendingChanges())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [%1] 的更改？").arg(windowTitle()),
                                             QStringLiteral("提示"), core::Icon::Question,
                                             core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Cancel)
        return false;
    if (answer == core::No)
        return true;
    try {
        SaveExecute();
    } catch (const db::DbError& e) {
        showError(e.message());
        return false;
    }
    return true;
}

void TfrmReportEdit::dxBarLargeButton4Click()
{
    const QString chosen = dm().prompt().saveFile(QStringLiteral("设计导出"), QString(), ExchangeFilter);
    if (chosen.isEmpty())
        return;
    // The export gets only the data module and a file name, so edits not yet saved in this window
    // are not handed to it.
    if (!ExportReportDesigns(dm(), ExchangeFileName(chosen)))
        dm().prompt().message(QStringLiteral("报表设计信息导出失败！"), QStringLiteral("错误"), core::Icon::Error);
}

void TfrmReportEdit::dxBarLargeButton5Click()
{
    const QString archive = dm().prompt().openFile(QStringLiteral("设计导入"), QString(),
                                                   ExchangeFilter + QStringLiteral(";;所有文件  (*.*)"));
    if (archive.isEmpty())
        return;
    // No is the preset answer, since the import replaces all existing designs and not just the
    // open one.
    if (dm().prompt().message(QStringLiteral("此操作将会覆盖已有所有的设计信息，是否继续导入？"), QStringLiteral("提示"),
                              core::Icon::Question, core::Yes | core::No, core::No)
        != core::Yes)
        return;
    QString error;
    if (!ImportReportDesigns(dm(), archive, error)) {
        dm().prompt().warn(error);
        return;
    }
    // The open report and the tree describe the designs that were just replaced, so both are
    // dropped and the tree is read again. A failed import returns earlier and leaves the window as
    // it was.
    closeDesign();
    BuildReportTree();
    dm().prompt().info(QStringLiteral("报表设计信息导入成功！"));
}

} // namespace printing
