#include "framework/Base2.h"
#include "framework/Base2Private.h"
#include "framework/Base2Refusal.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Sizes.h"
#include "db/EveryRow.h"
#include "db/Schema.h"
#include "db/StaleRowError.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/LockedSave.h"
#include "framework/QuietWalk.h"
#include "framework/StepError.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportServices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <list>
#include <optional>
#include <utility>

namespace framework {

// ---- new, save, cancel, close --------------------------------------------------------

void TfrmBase2::bbAddListClick()
{
    m_listEnabled = false;
    AdoMaster.append();
    try {
        AdoMaster.setValue(kListNO, core::AllocateListNO(m_dm), true);
    } catch (...) {
        // No bill was begun: the list stays usable.
        AdoMaster.cancel();
        m_listEnabled = true;
        throw;
    }
    AdoMaster.setValue(kState, 0, true);
    AdoMaster.setValue(QStringLiteral("Creator"), m_dm.CurrentUserName, true);
    AdoMaster.setValue(QStringLiteral("Create_Date"), m_dm.clk().now(), true);
    LoadBillDetail();
    core::WriteOperationLog(m_dm, m_caption, QStringLiteral("新增单据") + billKeyValue());
    m_headerEnabled = true;
    Q_EMIT buttonsChanged();
}

void TfrmBase2::writeBill()
{
    const QString lines = itemTableName();
    // Only lines this save inserted are sure to be what the table holds: a
    // line read earlier may have been changed since by another workstation
    // in a column this save did not write.
    bool allNew = AdoItem.active() && !AdoItem.canFetchMore() && !AdoItem.filtered() && !AdoItem.hasGridFilter();
    for (int r = 0; allNew && r < AdoItem.recordCount(); ++r)
        allNew = AdoItem.updateStatusAt(r) == db::UpdateStatus::Inserted;
    const bool asWritten = AdoItem.applyUpdates(lines);
    m_linesAsWritten = allNew && asWritten && readsOneTable(AdoItem, lines);
    AdoMaster.applyUpdates(masterTableName(), { kListNO });
}

namespace {

// A new bill under the number the program proposed, which another
// workstation saved meanwhile: the series' next number free now, taken into
// the header under a save lock of its own (inside the save's transaction),
// and the number it replaced; nothing for a number the clerk typed.
struct FreeNumber {
    QString taken, instead;
};

std::optional<FreeNumber> takeNextFreeNumber(core::TDM& dm, db::Dataset& header, const QString& table,
                                             const QString& number, const QString& listNO, const QString& extraCondition)
{
    const QString key = dm.form.BillKeyField;
    if (key.isEmpty() || !header.hasField(key))
        return std::nullopt;
    QString candidate = core::NextBillNOInstead(dm, number);
    // The series' next may be the same or taken too (numbers typed into the
    // series by hand, a series continued from its newest bill): the numbers
    // after it, up to the first free one, however many are taken; the
    // table holds finitely many.
    if (candidate == number)
        candidate = core::IncrementTrailingNumber(candidate);
    while (!candidate.isEmpty()) {
        LockForSave(dm.conn(), table, { candidate });
        if (!core::CheckUniqueValue(dm, candidate, listNO, extraCondition)) {
            header.setValue(key, candidate, true);
            return FreeNumber{ number, candidate };
        }
        candidate = core::IncrementTrailingNumber(candidate);
    }
    return std::nullopt;
}

// Every line of the cache carries the bill's key (ListNO) before it is
// written, whichever way it came in (typed, picked, copied): a line stored
// without it belongs to no bill, and no window, report or later bill finds it
// again. A line's post gives it the key already (AdoItemBeforePost), so this
// touches only a line that missed it.
void putLinesUnderBill(const db::Dataset& header, db::Dataset& lines)
{
    const int field = lines.active() ? lines.fieldIndex(kListNO) : -1;
    if (field < 0 || !header.active() || header.isEmpty())
        return;
    const QVariant listNO = header.value(kListNO);
    // A line still being edited gets the key at its post.
    if (listNO.toString().isEmpty() || isEditingState(lines))
        return;
    const QuietWalk walk(lines);
    for (int row = 1; row <= lines.recordCount(); ++row) {
        if (lines.valueAt(row - 1, field).toString() == listNO.toString())
            continue;
        lines.setRecNo(row);
        lines.edit();
        lines.setValue(field, listNO, true);
        lines.post();
    }
}

} // namespace

bool TfrmBase2::saveUnique(const std::function<void()>& write, const QString& extraCondition,
                           const std::function<QString()>& furtherTest)
{
    putLinesUnderBill(AdoMaster, AdoItem);
    const QString number = billKeyValue();
    const QString listNO = currentListNO();
    const QString table = m_dm.form.MasterTable.isEmpty() ? masterTableName() : checkedTable(m_dm.form.MasterTable);
    QString refusal;
    // A text longer than its column is refused before the save, in the
    // window's words and with its line current, never by the database.
    {
        int row = -1;
        QString tooLong = AdoItem.active() ? AdoItem.textTooLong(tableOfSql(AdoItem), &row) : QString();
        if (!tooLong.isEmpty() && row >= 0)
            AdoItem.setRecNo(row + 1);
        if (tooLong.isEmpty() && AdoMaster.active())
            tooLong = AdoMaster.textTooLong(table);
        if (!tooLong.isEmpty()) {
            m_dm.prompt().info(tooLong);
            Q_EMIT focusLines();
            return false;
        }
    }
    // A save that does not go through leaves the bill in editing with its
    // edits, whatever the write had posted before it stopped: a stored bill
    // whose header was not changed would otherwise drop out of editing while
    // its lines still hold the unsaved change.
    const bool wasEditing = editing();
    // A bill already stored is saved only over what this window read: not
    // once another workstation audited or deleted it, and (the cached
    // updates see to it) not over a header, line or sub-line another
    // workstation changed since.
    const bool stored = !inserting();
    // A bill read as audited stays open only to the fields a window leaves
    // editable then (e.g. an address): its save is not refused for being
    // audited.
    const int refusedState = billIsAudited() ? -1 : 1;
    m_linesAsWritten = false;
    std::optional<FreeNumber> renumbered;
    // A save that does not land keeps the number the clerk saw.
    const auto keepNumber = [&] {
        if (renumbered && AdoMaster.active() && !AdoMaster.isEmpty())
            AdoMaster.setValue(m_dm.form.BillKeyField, renumbered->taken, true);
        renumbered.reset();
    };
    bool limitRefused = false;
    bool useRefused = false;
    auto stayInEditing = [this, wasEditing] {
        if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.state() == db::DatasetState::Browse
            && (wasEditing || AdoMaster.hasPendingUpdates() || AdoItem.hasPendingUpdates()))
            AdoMaster.edit();
        UpdateBillButtons(editing());
    };
    m_afterWriteChecks.clear();
    try {
        const ScopeExit hold = holdReload();
        refusal = SaveUnderLock(
            m_dm.conn(), table, { number },
            [&] {
                if (stored) {
                    const QString state = StoredStateRefusal(
                        m_dm.conn(), masterTableName(), listNO, refusedState,
                        QStringLiteral("该单据已被其他工作站审核，不能再修改！您的修改没有保存，请取消后刷新查看。"));
                    if (!state.isEmpty())
                        return state;
                }
                if (core::CheckUniqueValue(m_dm, number, listNO, extraCondition)) {
                    renumbered = stored ? std::nullopt : takeNextFreeNumber(m_dm, AdoMaster, table, number, listNO, extraCondition);
                    if (!renumbered)
                        return QStringLiteral("单据编号必须唯一，不能重复使用编号 \"%1\" 。\n请修改后再进行保存操作。").arg(number);
                }
                // The rows the save locks at full strength, before any check
                // below reads one of them under a weaker lock: two saves that
                // each held a depot's share and then asked for the depot
                // itself would wait for each other.
                watchGuardedLines(listNO);
                lockBeforeChecks();
                const QString gone = m_namedFields.refusal(m_dm.conn());
                if (!gone.isEmpty())
                    return gone;
                // Before the open quantities: those may renumber lines, which
                // is no change of the clerk's. Its locks come first, as the
                // using documents take theirs before the order lines'.
                const QString used = useGuardRefusal(false, listNO);
                if (!used.isEmpty()) {
                    useRefused = true;
                    return used;
                }
                // Before the open quantities: a line whose source line is
                // gone takes nothing, and the allocation would book it still.
                const QString lost = m_sourceLinks.refusal(m_dm.conn());
                if (!lost.isEmpty())
                    return lost;
                const QString limit = takeOpenQuantities();
                if (!limit.isEmpty()) {
                    limitRefused = true;
                    return limit;
                }
                return furtherTest ? furtherTest() : QString();
            },
            [&] {
                write();
                // What the writes took from lines others use, from what is
                // stored now.
                for (const auto& check : std::as_const(m_afterWriteChecks)) {
                    const QString taken = check();
                    if (!taken.isEmpty()) {
                        useRefused = true;
                        throw SaveRefusal(taken);
                    }
                }
            });
    } catch (const db::StaleRowError&) {
        // Rolled back: nothing of this save was written, the cache holds the
        // edits again.
        refusal = QStringLiteral("该单据已被其他工作站修改，您的修改没有保存。请取消后刷新，再重新修改！");
    } catch (const SaveRefusal& e) {
        refusal = e.text();
        limitRefused = true;
    } catch (...) {
        // The rollback put the cached changes back; the bill stays in
        // editing so the user can correct it and save again.
        keepNumber();
        stayInEditing();
        throw;
    }
    if (refusal.isEmpty()) {
        if (renumbered)
            m_dm.prompt().info(QStringLiteral("单据编号“%1”已被其他单据使用，本单已改用下一个编号“%2”保存。")
                                   .arg(renumbered->taken, renumbered->instead));
        return true;
    }
    keepNumber();
    stayInEditing();
    // Shown only now: the lock is gone, the other workstation is not kept
    // waiting behind a message box.
    if (useRefused)
        m_dm.prompt().warn(refusal);
    else if (limitRefused)
        m_dm.prompt().info(refusal);
    else
        m_dm.prompt().message(refusal, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
    return false;
}

QString TfrmBase2::takeOpenQuantities()
{
    return {};
}

void TfrmBase2::lockSourceLines(const QString& table, const QList<qint64>& ids)
{
    QStringList numbers;
    for (qint64 id : ids)
        numbers << QString::number(id);
    if (!numbers.isEmpty())
        LockForSave(m_dm.conn(), table, numbers);
}

void TfrmBase2::addUseGuard(UseGuard guard)
{
    m_useGuards << std::move(guard);
}

void TfrmBase2::lockBeforeChecks() {}

void TfrmBase2::watchGuardedLines(const QString& listNO)
{
    m_afterWriteChecks.clear();
    // Every watch before the guards: each takes its locks at once, before a
    // guard locks part of them again.
    for (const UseGuard& g : std::as_const(m_useGuards)) {
        if (!g.watch || !g.inSave || inserting())
            continue;
        db::Dataset& lines = g.lines ? *g.lines : AdoItem;
        const QString table = checkedTable(g.table.isEmpty() ? tableOfSql(lines) : g.table);
        QList<qint64> ids;
        QSqlQuery q = m_dm.conn().query(QStringLiteral("SELECT %1 FROM %2 WHERE ListNO = :l").arg(checkedTable(g.idField), table),
                                        { { QStringLiteral("l"), listNO } });
        while (q.next())
            if (q.value(0).toLongLong() != 0)
                ids << q.value(0).toLongLong();
        if (auto check = g.watch(ids))
            m_afterWriteChecks << std::move(check);
    }
}

QString TfrmBase2::useGuardRefusal(bool wholeBill, const QString& listNO)
{
    for (const UseGuard& g : std::as_const(m_useGuards)) {
        db::Dataset& lines = g.lines ? *g.lines : AdoItem;
        const QString table = checkedTable(g.table.isEmpty() ? tableOfSql(lines) : g.table);
        const QString id = checkedTable(g.idField);
        if (wholeBill) {
            QList<qint64> ids;
            QSqlQuery q = m_dm.conn().query(QStringLiteral("SELECT %1 FROM %2 WHERE ListNO = :l").arg(id, table),
                                            { { QStringLiteral("l"), listNO } });
            while (q.next())
                if (q.value(0).toLongLong() != 0)
                    ids << q.value(0).toLongLong();
            const QString text = ids.isEmpty() ? QString() : g.refusal(ids, true);
            if (!text.isEmpty())
                return text;
            continue;
        }
        if (!g.inSave || !lines.active() || inserting())
            continue;
        QList<qint64> deleted;
        for (const QVariant& v : lines.deletedValues(g.idField))
            if (v.toLongLong() != 0)
                deleted << v.toLongLong();
        if (!deleted.isEmpty()) {
            const QString text = g.refusal(deleted, true);
            if (!text.isEmpty())
                return text;
        }
        if (!g.changes)
            continue;
        QList<qint64> changed;
        {
            const QuietWalk walk(lines);
            QStringList columns = g.columns;
            // The product a post links a typed model to is no change of what
            // the line holds, so it never counts against a used line.
            if (columns.isEmpty())
                for (const QString& f : lines.fieldNames())
                    if (lines.field(f).kind == db::FieldKind::Data && lines.field(f).inUpdate
                        && f.compare(QStringLiteral("P_ID"), Qt::CaseInsensitive) != 0)
                        columns << f;
            for (int r = 0; r < lines.recordCount(); ++r) {
                if (lines.updateStatusAt(r) != db::UpdateStatus::Modified)
                    continue;
                const qint64 key = lines.valueAt(r, g.idField).toLongLong();
                if (key == 0)
                    continue;
                lines.setRecNo(r + 1);
                for (const QString& col : std::as_const(columns)) {
                    if (lines.hasField(col) && !sameAsRead(lines.value(col), lines.oldValue(col))) {
                        changed << key;
                        break;
                    }
                }
            }
        }
        if (!changed.isEmpty()) {
            const QString text = g.refusal(changed, false);
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

void TfrmBase2::lockUsedLines(const QString& table, const db::Dataset& lines, const QString& column)
{
    if (!lines.active() || !lines.hasField(column))
        return;
    QList<qint64> ids;
    for (int r = 0; r < lines.recordCount(); ++r) {
        const qint64 id = lines.valueAt(r, column).toLongLong();
        if (id != 0 && !ids.contains(id))
            ids << id;
    }
    std::sort(ids.begin(), ids.end());
    lockSourceLines(table, ids);
}

void TfrmBase2::lockStoredLinesTouched(const QString& table, db::Dataset& lines, const QString& idField, bool changes)
{
    if (inserting() || !lines.active())
        return;
    QList<qint64> ids;
    if (changes) {
        const QuietWalk walk(lines);
        for (int r = 0; r < lines.recordCount(); ++r) {
            const qint64 id = lines.valueAt(r, idField).toLongLong();
            if (id == 0 || lines.updateStatusAt(r) != db::UpdateStatus::Modified)
                continue;
            lines.setRecNo(r + 1);
            if (lineChanged(lines))
                ids << id;
        }
    }
    for (const QVariant& id : lines.deletedValues(idField))
        if (id.toLongLong() != 0)
            ids << id.toLongLong();
    lockSourceLines(table, ids);
}

void TfrmBase2::runSave()
{
    std::list<db::EveryRow> everyLine;
    for (db::Dataset* lines : billLineSets())
        if (lines)
            everyLine.emplace_back(*lines);
    bbSaveClick();
}

QList<db::Dataset*> TfrmBase2::billLineSets()
{
    return { &AdoItem };
}

void TfrmBase2::bbSaveClick()
{
    Q_EMIT focusLines();
    if (!saveUnique([this] { writeBill(); }))
        return;
    showSavedLines();
    UpdateBillButtons(editing());
}

void TfrmBase2::showSavedLines()
{
    if (std::exchange(m_linesAsWritten, false) && ReloadLines && m_holdReload == 0) {
        // The lines hold what the table now holds: reading them again would
        // bring nothing new, so they are shown as a fresh read shows them.
        AdoItem.first();
        showLoadedLines();
    } else {
        LoadBillDetail();
    }
}

void TfrmBase2::discardLines()
{
    if (isEditingState(AdoItem))
        AdoItem.cancel();
    AdoItem.cancelUpdates();
}

bool TfrmBase2::dropUnsavedLinesAsked(const QString& what)
{
    bool unsaved = false;
    for (const db::Dataset* ds : billLineSets())
        unsaved = unsaved || (ds->active() && ds->hasPendingUpdates());
    if (!unsaved)
        return true;
    return m_dm.prompt().confirm(QStringLiteral("明细中有尚未保存的修改，%1后将放弃这些修改。是否继续？").arg(what), QStringLiteral("提示"),
                                 false);
}

void TfrmBase2::bbCancelClick()
{
    giveKeyBack();
    {
        const ScopeExit hold = holdReload();
        discardLines();
        if (isEditingState(AdoMaster))
            AdoMaster.cancel();
        AdoMaster.cancelUpdates();
    }
    // The bill is back to its stored state whatever the reload says; a lost
    // connection is reported by the reload's error.
    ScopeExit buttons([this] { UpdateBillButtons(editing()); });
    LoadBillDetail();
}

void TfrmBase2::giveKeyBack()
{
    try {
        ReleaseListNO();
    } catch (const std::exception&) {
        // Best effort: a key not given back is only skipped. Cancelling and
        // closing must finish even when the database is gone.
    }
}

void TfrmBase2::ReleaseListNO()
{
    const QString key = inserting() ? currentListNO() : QString();
    if (key.isEmpty())
        return;
    m_dm.conn().exec(QStringLiteral("insert into UntappedListNO(ListNO) values(:ListNO)"),
                     { { kListNO, key } });
}

bool TfrmBase2::FormCloseQuery()
{
    if (!editing() || !AdoItem.active() || AdoItem.isEmpty()) {
        giveKeyBack();
        return true;
    }
    const int answer = m_dm.prompt().message(QStringLiteral("是否保存对单据 %1 的更改？").arg(billKeyValue()),
                                             core::AppTitle, core::Icon::Warning,
                                             core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Yes) {
        // The window's own save, with its checks, the uniqueness test and one
        // transaction; when it does not go through the window stays open
        // with the edits.
        try {
            runSave();
        } catch (const db::Abort&) {
            return false;
        } catch (const std::exception& e) {
            ShowStepError(m_dm.prompt(), e);
            return false;
        }
        return !editing() && !AdoMaster.hasPendingUpdates() && !AdoItem.hasPendingUpdates();
    }
    if (answer == core::No) {
        giveKeyBack();
        return true;
    }
    return false;
}

void TfrmBase2::FormClose()
{
    if (m_dm.print.dsPrintItem == &AdoItem) {
        m_dm.print.dsPrintItem = nullptr;
        printing::setSubDetail(m_dm, nullptr);   // this window's, bound after its activation
    }
    if (m_dm.print.dsMaster == &AdoMaster)
        m_dm.print.dsMaster = nullptr;
    const ScopeExit hold = holdReload();
    AdoItem.close();
    AdoMaster.close();
}

bool TfrmBase2::closeWindow()
{
    if (!FormCloseQuery())
        return false;
    FormClose();
    return true;
}

} // namespace framework
