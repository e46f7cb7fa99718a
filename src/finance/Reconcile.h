#pragma once
// TfrmReconcile: the reconciliation windows' shared frame. One window of
// tabs, each with its own dataset, run only when needed (a tab keeps its rows
// until 查询 or 刷新 runs it again); one filter panel for every tab; one
// report name per tab; operations on the rows between the row where a mouse
// button went down and the row where it came up, written in one transaction
// (a failure leaves every row of the range as it was).

#include "db/Dataset.h"
#include "framework/ToolForm.h"

#include <QDate>
#include <QSet>
#include <functional>

namespace db {
class Dialect;
}

namespace finance {

// " AND (expr contains text)" (quoted, LIKE-escaped, case-blind), or any of a
// comma list's parts when list is set; empty for a blank text.
QString AndContains(core::TDM& dm, const QString& expr, const QString& text, bool list = false);
// The day of the month of a date column, as an integer.
QString DayOfMonth(const db::Dialect& d, const QString& expr);

// The spans and the settlement status of a reconciliation filter panel.
struct ReconcileSpans {
    bool byDate = true;
    QDate start, end;
    bool bySettleDate = false;
    QDate cStart, cEnd;
    QString isCheck;        // "", "0" (未结算), "1" (已结算)
};

// The six span parameters of the statement procedures ("YYYY-MM-DD", "1"
// for a span that is on), and back.
QVariantMap SpanParams(const ReconcileSpans& s);
void SpansFromParams(const QVariantMap& params, ReconcileSpans& s);

// Inside the running transaction: the bills of `listNOs` that `master`
// (Sale_Master, GoodsIN_Master) still holds as audited, their rows locked
// on PostgreSQL until the transaction ends (an un-audit waits for it; on
// SQLite the write transaction already keeps every other writer out).
QSet<QString> StillAudited(db::Connection& c, const QString& master, const QStringList& listNOs);
// The word to the user about bills a settlement left out because another
// workstation un-audited (or deleted) them since the list was read.
QString UnauditedBillsText(const QStringList& billNOs);

struct ReconcileTab {
    QString caption;        // the tab's caption
    QString report;         // appended to the window caption: the tab's report name
    QString countLabel;     // "  单据数：" / "  记录数："
    db::Dataset* rows = nullptr;
    QString ownReport;      // a report name of its own, in place of caption + report
};

class TfrmReconcile : public framework::ToolForm {
    Q_OBJECT
public:
    TfrmReconcile(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    // Names of the span and status boxes every reconciliation panel has.
    static constexpr const char* DateBox = "chkDate";
    static constexpr const char* StartDate = "dtStart";
    static constexpr const char* EndDate = "dtEnd";
    static constexpr const char* SettleDateBox = "chkCDate";
    static constexpr const char* CStartDate = "dtCStart";
    static constexpr const char* CEndDate = "dtCEnd";
    static constexpr const char* StateBox = "cbState";

    QList<ReconcileTab> tabs;
    int currentTab() const { return m_tab; }
    QString ReportName;
    int RangeStart = 0;     // record numbers of the remembered range, start <= end; 0: none
    int RangeEnd = 0;

    // Shows the window: FormShow, then FormActivate.
    void open();
    virtual void FormShow();
    virtual void FormActivate();
    // Runs the current tab.
    void RunReport();
    // Another tab became current.
    virtual void RzPageControl1Change(int tab);
    // The mouse went down or up on a row (1-based record number) of the current tab.
    void DBGridMouseDown(int recNo);
    void DBGridMouseUp(int recNo);
    bool rangeKnown() const { return RangeStart > 0 && RangeEnd > 0; }
    // After a range was marked, with the field of the column under the mouse.
    virtual void rangeMarked(const QString& focusedField) {}
    // A row of the current tab's grid was double-clicked (it is current).
    virtual void gridDoubleClicked() {}

    // The by-bill actions: 核对所选单据 settles the bills of the range, 撤消核对
    // undoes the current bill's settlement (both on the bill tab), 价格自动复制
    // copies the range's first settlement price to its other lines (line tab).
    void bbCheckExecute();
    void bbUnCheckExecute();
    void bbTheSameExecute();

    QList<framework::ToolItem> toolItems() const override;
    void bbRefreshClick() override { RunReport(); }
    void bbFindClick() override { RunReport(); }
    void bbPrintClick() override;
    virtual void ApplyRights();

Q_SIGNALS:
    void tabChanged(int tab);

protected:
    // Builds and opens the tab's rows.
    virtual void runTab(int tab) = 0;
    // The window's own actions (settle, undo ...), shown after 刷新; by
    // default the by-bill actions on the datasets given to byBillActions.
    virtual QList<framework::ToolItem> actionItems() const;
    // An action with its key: the key reaches the action from anywhere in
    // the window (a grid, a filter box), as its hint tells the clerk.
    static framework::ToolItem actionItem(const char* name, const QString& caption, const QString& key,
                                          const QString& hint = {}, const char* menuOf = "", bool separatorBefore = false);
    virtual std::function<void()> actionHandler(const QString& itemName);
    // Enables the actions for the current tab and the rights.
    virtual void updateActions();
    // The by-bill actions work on the bill list of tab 0 (written to
    // billTable) and the line list of tab 1 (written to lineTable, each
    // line when it is left); neither grid adds rows.
    void byBillActions(db::Dataset& bills, const QString& billTable, db::Dataset& lines, const QString& lineTable);
    // Bills were settled on the date chosen.
    virtual void billsSettled(const QDate& date) {}
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return *tabs.at(m_tab).rows; }
    // Calls change(ds) for every row of the range, then writes the rows to
    // table (by keys) in one transaction; on failure the rows are restored
    // and the error is raised. Nothing when no range is remembered.
    // first, when given, runs inside the transaction before any row changes.
    void changeRange(db::Dataset& ds, const QString& table, const QStringList& keys,
                     const std::function<void(db::Dataset&)>& change, const std::function<void()>& first = {});
    // Only these columns of ds are written back to its table.
    static void writableColumns(db::Dataset& ds, const QStringList& columns);
    void bindTab();
    // Reads the spans and the status of the panel and writes the spans into
    // the filter record (posted).
    void readSpans(ReconcileSpans& s, db::Dataset& findRecord) const;
    // The bill-settlement steps the reconciliation windows share, on a bill
    // list (IsCheck, PayoutPer, Payout_Date; key ListNO) and a line list
    // (FactPrice; key ID):
    // settles the open bills of the range on the date asked for (bills
    // already settled keep their settler and date, bills another
    // workstation un-audited since the list was read are left out and
    // named); the date, or none after 取消.
    QDate settleBillRange(db::Dataset& bills, const QString& table);
    // Undoes the settlement of the current bill after the question.
    void undoBillSettlement(db::Dataset& bills, const QString& table);
    // Copies the settlement price of the range's first line to the others.
    void copyRangePrice(db::Dataset& lines, const QString& table);
    // A range operation is writing: a line's own after-post write waits for it.
    bool InRange = false;
    // Runs a filter step that may refuse with a message (false: nothing runs).
    bool m_refused = false;

private:
    int m_tab = 0;
    db::Dataset* m_bills = nullptr;
    db::Dataset* m_lines = nullptr;
    QString m_billTable, m_lineTable;
};

} // namespace finance
