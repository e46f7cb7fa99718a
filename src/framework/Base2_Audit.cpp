/*
 * Moves a bill between open and audited and deletes whole bills, each as one database transaction
 * started by a button press. The user confirms first; then the stored State is read again inside
 * the transaction, a further refusal is asked for, queued SQL runs, and the master row is written
 * through AdoMaster before the commit. A refusal rolls back, and an exception also drops the
 * pending changes in AdoMaster, so window and database stay in step. The SQL queues qryShare,
 * PreAuditSQL and PostAuditSQL serve one attempt and are emptied as they are used.
 */
#include "framework/Base2.h"
#include "framework/Base2Private.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Sizes.h"
#include "db/Schema.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/LockedSave.h"
#include "framework/StepError.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportServices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <exception>
#include <functional>
#include <utility>

namespace framework {

// ---- audit, un-audit, delete -------------------------------------------------------

void TfrmBase2::runSharedStatements(bool withPreAudit)
{
    db::Connection& c = m_dm.conn();
    const QStringList shared = qryShare;
    // Emptied before the first statement runs, so an exception from a script leaves nothing behind
    // that a later action would run again.
    qryShare.clear();
    for (const QString& s : shared)
        if (!s.trimmed().isEmpty())
            c.execScript(s);
    if (!withPreAudit)
        return;
    // Only the texts are cleared and the slots themselves stay. Each text is copied before its
    // slot is cleared, because slot is a reference into the form. An exception leaves the later
    // slots filled, which auditOrUnaudit clears on its way out.
    for (QString& slot : m_dm.form.PreAuditSQL) {
        const QString s = slot;
        slot.clear();
        if (!s.trimmed().isEmpty())
            c.execScript(s);
    }
}

// Runs after applyUpdates has written the master row and before the commit, so these scripts
// already see State = 1 and belong to the same transaction as the audit.
void TfrmBase2::runPostAudit()
{
    for (QString& slot : m_dm.form.PostAuditSQL) {
        const QString s = slot;
        slot.clear();
        if (!s.trimmed().isEmpty())
            m_dm.conn().execScript(s);
    }
}

QString StoredStateRefusal(db::Connection& c, const QString& master, const QString& listNO, int refusedState,
                           const QString& refusal)
{
    const db::TableDef* def = db::SchemaRegistry::instance().table(master);
    // The registered schema decides when it knows the table; otherwise the connection is asked for
    // the table's columns. Without State the query selects ListNO, which still shows whether the
    // bill exists.
    const bool hasState = def ? def->column(kState) != nullptr : c.columnsOf(master).contains(kState, Qt::CaseInsensitive);
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ListNO = :l").arg(hasState ? kState : kListNO, master);
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR UPDATE");   // a second workstation waits here, then sees the new state
    QSqlQuery q = c.query(sql, { { QStringLiteral("l"), listNO } });
    // No row means the bill is gone, and that refuses the action whatever refusedState was asked
    // for.
    if (!q.next())
        return QStringLiteral("该单据已被其他用户删除，请刷新后再操作！");
    // Only a stored 1 counts as audited; NULL, 0 or 2 all become 0. With a NULL State,
    // refusedState 0 (un-audit) is refused, while refusedState 1 (audit, delete) passes. A value
    // such as -1 matches neither.
    if (hasState && (q.value(0).toInt() == 1 ? 1 : 0) == refusedState)
        return refusal;
    return {};
}

bool TfrmBase2::checkStoredState(int refusedState, const QString& refusal)
{
    const QString text = StoredStateRefusal(m_dm.conn(), masterTableName(), currentListNO(), refusedState, refusal);
    if (text.isEmpty())
        return true;
    m_dm.prompt().message(text, QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
    return false;
}

// Walks towards the first row until a bill in the wanted state turns up. With states 0, 1, 1 and
// the cursor on row 3, moveBackTo(false) passes row 2 and stops on row 1. If no earlier row fits,
// the cursor returns to the bill it started from.
void TfrmBase2::moveBackTo(bool wantAudited)
{
    LastListNO = currentListNO();
    AdoMaster.disableControls();
    {
        ScopeExit enable([this] { AdoMaster.enableControls(); });
        while (AdoMaster.recNo() > 1) {
            AdoMaster.prior();
            if (AdoMaster.asBool(kState) == wantAudited)
                break;
        }
    }
    if (AdoMaster.asBool(kState) != wantAudited)
        AdoMaster.locate(kListNO, LastListNO);
}

QString TfrmBase2::billInAuditQuestion() const
{
    return QStringLiteral("编号为 %1 的单据").arg(billKeyValue());
}

void TfrmBase2::auditOrUnaudit(bool audit)
{
    // Side effects of this step never outlive it, whatever happens.
    ScopeExit clearShared([this] {
        // Matters when the user cancels, the action is refused or a script fails, since the queued
        // statements are then still there. An un-audit also drops the pre-audit and post-audit
        // scripts here, as it runs neither.
        qryShare.clear();
        for (QString& s : m_dm.form.PreAuditSQL)
            s.clear();
        for (QString& s : m_dm.form.PostAuditSQL)
            s.clear();
    });
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString number = billKeyValue();
    const QString question = audit ? QStringLiteral("单据审核后不能再修改，真的要审核\n%1吗？")
                                   : QStringLiteral("单据反审后允许再次更改，真的要反审\n%1吗？");
    if (m_dm.prompt().message(question.arg(billInAuditQuestion()), audit ? QStringLiteral("审核单据") : QStringLiteral("反审单据"),
                              core::Icon::Question, core::Ok | core::Cancel, core::Ok)
        != core::Ok)
        return;
    const QString button = audit ? QStringLiteral("bbCheckup") : QStringLiteral("bbReCheckup");
    ToolState st = toolState(button);
    st.enabled = false;
    setToolState(button, st);
    // Sets the buttons again on every way out, including an exception, so the one disabled above
    // does not stay disabled.
    ScopeExit buttons([this] { UpdateBillButtons(editing()); });

    if (audit && !hasLinesToAudit()) {
        m_dm.prompt().message(QStringLiteral("本单据中没有明细数据，不能进行审核！"), QStringLiteral("提示"),
                              core::Icon::Information, core::Ok, core::Ok);
        return;
    }

    // Stays false while AdoMaster is edited and moved. Each return below and the catch set it back
    // to true; a new way out has to do the same.
    ReloadLines = false;
    QString refusal;
    try {
        db::Transaction t(m_dm.conn());
        // Re-read inside the transaction: a second press, or another
        // workstation, must not run the side effects twice.
        if (!checkStoredState(audit ? 1 : 0, audit ? QStringLiteral("该单据已经审核，不能重复审核！")
                                                   : QStringLiteral("该单据尚未审核，不能反审！"))) {
            t.rollback();
            ReloadLines = true;
            AdoMaster.refresh();
            return;
        }
        // Asked before any statement has written something, and only its text is kept, to be shown
        // after the rollback.
        refusal = auditRefusal(audit);
        if (!refusal.isEmpty()) {
            t.rollback();
        } else {
            // Scripts queued for before the audit must run while the row still holds the old
            // state. An un-audit runs the shared statements only.
            runSharedStatements(audit);
            AdoMaster.edit();
            if (audit) {
                AdoMaster.setValue(kState, 1, true);
                AdoMaster.setValue(QStringLiteral("Checker"), m_dm.CurrentUserName, true);
                AdoMaster.setValue(QStringLiteral("Check_Date"), m_dm.clk().now(), true);
            } else {
                AdoMaster.setValue(kState, 0, true);
                AdoMaster.setValue(QStringLiteral("Checker"), QVariant(), true);
                AdoMaster.setValue(QStringLiteral("Check_Date"), QVariant(), true);
            }
            AdoMaster.applyUpdates(masterTableName(), { kListNO });
            if (audit)
                runPostAudit();
            // Logged before the commit: an exception here reaches the catch, and the change of
            // state is not committed.
            core::WriteOperationLog(m_dm, m_caption, (audit ? QStringLiteral("审核单据") : QStringLiteral("单据反审")) + number);
            t.commit();
        }
    } catch (...) {
        ReloadLines = true;
        // The database kept the old state: so must the window, or a later
        // save would write the rolled-back state.
        if (isEditingState(AdoMaster))
            AdoMaster.cancel();
        // cancel ends only an open edit; a change already posted to the dataset stays pending
        // until this call drops it.
        AdoMaster.cancelUpdates();
        throw;
    }
    if (!refusal.isEmpty()) {
        // Told once the transaction is over, never while holding its locks.
        ReloadLines = true;
        auditRefused(audit, refusal);
        return;
    }

    const qint64 now = m_dm.clk().msecsSinceStart();
    if (audit) {
        // A second audit within 5000 ms of the last moves on to an earlier open bill. Audits at
        // 10000 and 13000 ms are 3000 apart, so the cursor moves; at 15000 it would stay. A
        // negative m_auditAt means there is no earlier audit to measure from. Un-audits keep their
        // own time and flag, so one of each in a row is no repeat.
        if (AuditRepeatWindow && m_auditAt >= 0 && now - m_auditAt < kRepeatWindowMs)
            moveBackTo(false);
        m_auditAt = now;
        AuditRepeatWindow = true;
    } else {
        if (UnauditRepeatWindow && m_unauditAt >= 0 && now - m_unauditAt < kRepeatWindowMs)
            moveBackTo(true);
        m_unauditAt = now;
        UnauditRepeatWindow = true;
    }
    ReloadLines = true;
    LoadBillDetail();
}

// An empty text is what lets auditOrUnaudit go ahead, so nothing is refused here.
QString TfrmBase2::auditRefusal(bool) { return {}; }

// A closed line dataset counts as a bill without lines, which stops the audit.
bool TfrmBase2::hasLinesToAudit() { return AdoItem.active() && !AdoItem.isEmpty(); }

void TfrmBase2::auditRefused(bool, const QString& refusal) { m_dm.prompt().warn(refusal); }

void TfrmBase2::bbCheckupClick() { auditOrUnaudit(true); }
void TfrmBase2::bbReCheckupClick() { auditOrUnaudit(false); }

// Removes the lines only; the master row goes afterwards through AdoMaster in bbAlldelClick.
void TfrmBase2::deleteBillRows(const QString& listNO)
{
    m_dm.conn().exec(QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(contextItemTable(), db::quoted(listNO)));
}

void TfrmBase2::bbAlldelClick()
{
    ScopeExit clearShared([this] { qryShare.clear(); });
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString number = billKeyValue();
    if (m_dm.prompt().message(QStringLiteral("单据删除后不能再恢复，真的要删除\n编号为 %1 的单据吗？").arg(number),
                              QStringLiteral("删除单据"), core::Icon::Warning, core::Yes | core::No, core::No)
        != core::Yes)
        return;
    // Read before the row is removed, because the catch needs it to find the bill again.
    const QString listNO = currentListNO();
    // The lines are loaded again once the hold is gone, whatever happened.
    bool stillAudited = false;
    QString used;
    std::exception_ptr failure;
    {
        const ScopeExit hold = holdReload();
        try {
            db::Transaction t(m_dm.conn());
            // An audited bill is never deleted, even when another workstation
            // audited it after this list was read.
            if (!checkStoredState(1, QStringLiteral("该单据已经审核，不能删除！"))) {
                t.rollback();
                // Also set when the bill no longer exists, as checkStoredState refuses that too.
                // Either way the list is out of date and is refreshed below.
                stillAudited = true;
            } else if (used = useGuardRefusal(true, listNO); !used.isEmpty()) {
                // Another workstation started using a line since the window
                // checked: the bill stays.
                t.rollback();
            } else {
                // Pre-audit scripts are left out, since a deletion is no audit.
                runSharedStatements(false);
                deleteBillRows(listNO);
                core::WriteOperationLog(m_dm, m_caption, QStringLiteral("删除单据") + number);
                AdoMaster.remove();
                AdoMaster.applyUpdates(masterTableName(), { kListNO });
                t.commit();
            }
        } catch (...) {
            // The database kept the bill: the cache must too, or the removal
            // would stay pending and the next save of any bill would write it,
            // leaving this bill's lines behind. The list held nothing else to
            // write (a bill is deleted only while none is being edited).
            if (isEditingState(AdoMaster))
                AdoMaster.cancel();
            AdoMaster.cancelUpdates();
            AdoMaster.locate(kListNO, listNO);
            // Kept instead of thrown on at once, so that the hold ends and the lines and buttons
            // are brought up to date before the caller sees the error.
            failure = std::current_exception();
        }
    }
    if (stillAudited) {
        AdoMaster.refresh();
        return;
    }
    if (!used.isEmpty()) {
        m_dm.prompt().warn(used);
        return;
    }
    LoadBillDetail();
    UpdateBillButtons(editing());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace framework
