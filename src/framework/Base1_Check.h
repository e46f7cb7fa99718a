#pragma once
// TfrmBase1_Check: the list edit base with an audit pair 审核 / 反审 for rows
// audited one by one or by a range marked with the mouse (receipts, payments,
// returns, closings ...). Audit marks (State, Checker, Check_Date) are
// changes of the cache like any other edit: only 保存 writes them.
//
// The derived window builds the list's whole SQL into dm.form.CheckListSQL
// (in FormShow and bbFindClick) before the list is refreshed, sets
// AskAuditDate after the base FormActivate, and MultiSelect when its rows are
// audited by range.
//
// Rights positions: 1 add and edit, 2 delete, 3 audit, 4 un-audit, 5 query,
// 6 save as, 7 print setup, 8 print and preview.

#include "framework/Base1.h"

#include <QDateTime>

namespace framework {

class TfrmBase1_Check : public TfrmBase1 {
    Q_OBJECT
public:
    TfrmBase1_Check(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    bool AskAuditDate = false;
    bool MultiSelect = false;       // the grid's multi-select option (audit by range)
    int RangeStart = 0;             // record numbers of the last mouse range, RangeStart <= RangeEnd
    int RangeEnd = 0;

    QList<ToolItem> toolItems() const override;
    void UpdateButtons(bool editing) override;
    void RefreshList() override;
    virtual void AuditRows();
    virtual void UnauditRows();
    // The date the audit writes (set by 审核 before AuditRows).
    QDateTime auditDate;

    void FormCreate() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource1DataChange() override;
    void bbPrintClick() override;
    virtual void bbCheckupClick();
    virtual void bbReCheckupClick();
    virtual void DBGrid1MouseDown(int recNo);
    virtual void DBGrid1MouseUp(int recNo);
    // The rows the grid shows marked (record numbers), however they were
    // marked: a drag, Ctrl+click, Shift+click or the keyboard. The view
    // tells every change; a list read again has none marked.
    void setMarkedRows(QList<int> recNos);

protected:
    // The rows marked in the list, ascending: those the grid shows marked,
    // else the last mouse range; empty when none is.
    QList<int> markedRows() const;
    std::function<void()> handlerOf(const QString& itemName) override;
    int findPosition() const override { return 5; }
    int saveAsPosition() const override { return 6; }
    int setupPosition() const override { return 7; }
    int printPosition() const override { return 8; }
    void applyRights() override;
    // A row changed or deleted by this save but audited (or un-audited) by
    // another workstation since it was read is refused, naming its number:
    // its stored State is read again, under the save's lock, and compared
    // with the State as read (not with a new one this save gives it). The
    // refused row comes with its stored audit marks, which it then shows.
    QString storedStateRefusal(const QString& table, RefusedRow& refused) override;

private:
    // The rows an audit or un-audit walks: the marked rows, or the current row.
    QList<int> targetRows() const;
    bool rowAudited(int recNo) const;
    QList<int> m_marked;   // record numbers the grid shows marked
    // Multi-select: 审核 while one of those rows is unaudited, 反审 while one
    // is audited (by the rights, never while the list is edited).
    void setAuditPairByTargets();
    void markRows(bool audit);
    // Audits (or un-audits) the rows of the selection, saves them with
    // whatever else was pending, and sets the buttons by what is then stored.
    void auditSelection(bool audit);
};

} // namespace framework
