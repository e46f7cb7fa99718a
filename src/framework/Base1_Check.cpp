#include "framework/Base1_Check.h"

#include "core/Login.h"
#include "db/Schema.h"
#include "framework/GetBase1.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace framework {

namespace {
const QString kState = QStringLiteral("State");
const QString kChecker = QStringLiteral("Checker");
const QString kCheckDate = QStringLiteral("Check_Date");

bool isAudited(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}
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
    TfrmBase1::UpdateButtons(editing);
    if (MultiSelect)
        setAuditPairByTargets();
}

void TfrmBase1_Check::setAuditPairByTargets()
{
    bool unaudited = false;
    bool audited = false;
    for (int r : targetRows())
        (rowAudited(r) ? audited : unaudited) = true;
    const bool editing = editingToolbar();
    setEnabled(QStringLiteral("bbCheckup"), !editing && unaudited && right(3));
    setEnabled(QStringLiteral("bbReCheckup"), !editing && audited && right(4));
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
    // The record numbers of rows marked before no longer name them.
    RangeStart = RangeEnd = 0;
    m_marked.clear();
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
    } else {
        setAuditPairByTargets();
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
    if (MultiSelect)
        setAuditPairByTargets();
}

void TfrmBase1_Check::setMarkedRows(QList<int> recNos)
{
    std::sort(recNos.begin(), recNos.end());
    recNos.erase(std::unique(recNos.begin(), recNos.end()), recNos.end());
    if (recNos == m_marked)
        return;
    m_marked = recNos;
    if (MultiSelect)
        setAuditPairByTargets();
}

bool TfrmBase1_Check::rowAudited(int recNo) const
{
    return AdoItem.hasField(kState) && isAudited(AdoItem.valueAt(recNo - 1, kState));
}

QList<int> TfrmBase1_Check::markedRows() const
{
    QList<int> rows;
    if (!AdoItem.active() || AdoItem.isEmpty())
        return rows;
    const int count = AdoItem.recordCount();
    if (!m_marked.isEmpty()) {
        for (int r : m_marked)
            if (r >= 1 && r <= count)
                rows << r;
        return rows;
    }
    if (RangeStart == 0 || RangeEnd == 0)
        return rows;
    for (int r = RangeStart; r <= RangeEnd && r <= count; ++r)
        rows << r;
    return rows;
}

QList<int> TfrmBase1_Check::targetRows() const
{
    QList<int> rows;
    if (!AdoItem.active() || AdoItem.isEmpty())
        return rows;
    if (MultiSelect)
        rows = markedRows();
    // Without marked rows (none yet, or the list was read again since)
    // the current row, as the buttons show it.
    if (rows.isEmpty())
        rows << AdoItem.recNo();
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
    auditSelection(true);
}

void TfrmBase1_Check::bbReCheckupClick()
{
    auditSelection(false);
}

void TfrmBase1_Check::auditSelection(bool audit)
{
    // Whatever happens, the buttons end by the rows as they now stand (after
    // a save: as stored), never as if a selection nobody made were audited.
    ScopeExit buttons([this] {
        DataSource1DataChange();
        UpdateButtons(editingToolbar());
    });
    const QList<int> rows = targetRows();
    if (rows.isEmpty()) {
        dm().prompt().info(audit ? QStringLiteral("没有选择要审核的记录，请先在列表中用鼠标选择要审核的记录！")
                                 : QStringLiteral("没有选择要反审的记录，请先在列表中用鼠标选择要反审的记录！"));
        return;
    }
    // Rows that are already as the step would leave them are told so, not
    // asked about.
    if (std::none_of(rows.begin(), rows.end(), [&](int r) { return rowAudited(r) != audit; })) {
        const bool one = rows.size() == 1;
        dm().prompt().info(audit ? (one ? QStringLiteral("这条记录已审核，不用再审核。") : QStringLiteral("所选的记录都已审核，不用再审核。"))
                                 : (one ? QStringLiteral("这条记录还没有审核，不用反审。")
                                        : QStringLiteral("所选的记录都还没有审核，不用反审。")));
        return;
    }
    if (audit) {
        auditDate = dm().clk().now();
        if (AskAuditDate) {
            TfrmChooseDlg dlg;
            dlg.setCaption(QStringLiteral("审核"));
            dlg.Label1 = QStringLiteral("请确认审核日期为");
            dlg.Label2 = QStringLiteral("以便对所选的单据进行审核。");
            // Today, as the clerk audits: a date in an earlier month would
            // book today's rows into a month already closed.
            dlg.date = dm().clk().today();
            if (!dm().prompt().runDialog(dlg))
                return;
            auditDate = QDateTime(dlg.date, QTime(0, 0));
        } else if (dm().prompt().message(QStringLiteral("数据审核后不能再修改，真的要审核吗？"), QStringLiteral("审核数据"),
                                         core::Icon::Question, core::Ok | core::Cancel, core::Ok)
                   != core::Ok) {
            return;
        }
        AuditRows();
    } else {
        if (dm().prompt().message(QStringLiteral("真的要反审所选数据吗？"), QStringLiteral("反审"), core::Icon::Question,
                                  core::Ok | core::Cancel, core::Ok)
            != core::Ok)
            return;
        setEnabled(QStringLiteral("bbReCheckup"), false);
        UnauditRows();
    }
    // An audit the user confirmed is written at once, with the rows typed
    // before it: left in the cache, a "否" to the closing question would
    // drop it after the window had shown the rows as audited. A refused
    // write keeps it in the cache, the toolbar editing.
    if (AdoItem.active() && AdoItem.hasPendingUpdates())
        bbSaveClick();
}

namespace {

// The values as read of `fields`, one list per row the cache changes or
// deletes; a whole number comes as the integer it is, so it binds to an
// integer column on every back end.
QList<QVariantList> readValuesOfChangedRows(const db::Dataset& ds, const QStringList& fields)
{
    QList<QVariantList> out = ds.valuesAsReadOfChangedRows(fields);
    for (QVariantList& values : out) {
        for (QVariant& v : values) {
            if (v.typeId() == QMetaType::Double && v.toDouble() == std::trunc(v.toDouble()) && std::abs(v.toDouble()) < 9e15)
                v = qlonglong(v.toDouble());
            else if (v.typeId() == QMetaType::Bool)
                v = v.toBool() ? 1 : 0;
        }
    }
    return out;
}

QString rowKey(const QVariantList& values, int keyCount)
{
    QStringList parts;
    for (int i = 0; i < keyCount; ++i)
        parts << values.at(i).toString();
    return parts.join(QChar(0x1f));
}

} // namespace

QString TfrmBase1_Check::storedStateRefusal(const QString& table, RefusedRow& refused)
{
    if (!AdoItem.active() || !AdoItem.hasField(kState))
        return {};
    QStringList keys = UpdateKeys;
    const db::TableDef* def = db::SchemaRegistry::instance().table(table);
    if (keys.isEmpty() && def) {
        keys = def->primaryKey;
        if (keys.isEmpty() && !def->identityColumn().isEmpty())
            keys << def->identityColumn();
    }
    // Without a key every stored value of a row finds it, State among them:
    // the write itself refuses a row whose state changed.
    if (keys.isEmpty())
        return {};
    for (const QString& k : keys)
        if (!AdoItem.hasField(k) || !db::SchemaInstaller::isSafeIdentifier(k))
            return {};
    const bool numbered = AdoItem.hasField(QStringLiteral("BillNO"));
    QStringList fields = keys;
    fields << kState;
    if (numbered)
        fields << QStringLiteral("BillNO");
    const QList<QVariantList> read = readValuesOfChangedRows(AdoItem, fields);
    if (read.isEmpty())
        return {};
    const QList<db::Bookmark> bookmarks = AdoItem.changedRowBookmarks();
    // The audit marks stored with the state, shown by a refused row.
    QStringList marks{ kState };
    for (const QString& f : { kChecker, kCheckDate })
        if (AdoItem.hasField(f) && def && def->column(f))
            marks << f;

    // The stored state of those rows, a few hundred keys per statement.
    db::Connection& c = dm().conn();
    const int keyCount = int(keys.size());
    QHash<QString, QVariantMap> stored;
    const int perStatement = std::max(1, 500 / keyCount);
    for (int first = 0; first < read.size(); first += perStatement) {
        QStringList any;
        db::PositionalParams params;
        for (int r = first; r < std::min<int>(int(read.size()), first + perStatement); ++r) {
            QStringList parts;
            bool usable = true;
            for (int k = 0; k < keyCount; ++k) {
                const QVariant v = read.at(r).at(k);
                usable = usable && v.isValid() && !v.isNull();
                parts << keys.at(k) + QStringLiteral(" = ?");
                params << v;
            }
            if (!usable) {
                params.resize(params.size() - keyCount);
                continue;
            }
            any << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        }
        if (any.isEmpty())
            continue;
        QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                          .arg(keys.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), table,
                               any.join(QStringLiteral(" OR ")));
        // On PostgreSQL the rows stay as read until this save ends, whoever
        // else writes their state.
        if (c.dialect().isPostgres())
            sql += QStringLiteral(" FOR UPDATE");
        QSqlQuery q = c.queryPositional(sql, params);
        while (q.next()) {
            QVariantList values;
            for (int k = 0; k < keyCount; ++k)
                values << q.value(k);
            QVariantMap now;
            for (int m = 0; m < marks.size(); ++m)
                now.insert(marks.at(m), q.value(keyCount + m));
            stored.insert(rowKey(values, keyCount), now);
        }
    }
    for (int r = 0; r < read.size(); ++r) {
        const QVariantList& row = read.at(r);
        const auto at = stored.constFind(rowKey(row, keyCount));
        // A row gone since is the write's to refuse.
        if (at == stored.constEnd())
            continue;
        const bool audited = isAudited(at.value().value(kState));
        if (audited == isAudited(row.at(keyCount)))
            continue;
        refused.row = bookmarks.value(r, -1);
        refused.stored = at.value();
        const QString number = numbered ? row.at(keyCount + 1).toString().trimmed() : QString();
        const QString which = number.isEmpty() ? QStringLiteral("该记录") : QStringLiteral("编号为 %1 的记录").arg(number);
        return audited ? QStringLiteral("%1已被其他工作站审核，不能再修改或删除！您对它的修改没有保存。").arg(which)
                       : QStringLiteral("%1已被其他工作站反审，您对它的修改没有保存。").arg(which);
    }
    return {};
}

} // namespace framework
