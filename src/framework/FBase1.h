#pragma once
// TfrmFBase1: the headless base of the read-only query and report windows.
// The derived window turns its filter controls into one complete SQL text
// in dm.form.QuerySQL and calls RefreshQuery through the base handlers; a
// window that opens with columns but no rows sets dm.form.TopClause before
// its first build (leaving it out of the SQL text): the run then returns no
// rows and empties TopClause, so the user's first 查询 returns rows; every run writes one log row
// "查看 [<caption>]模块". Until a run of the filters has come, 刷新 runs 查询:
// the columns-only statement is no list of the clerk's to show again. A
// window that builds such a statement itself (not through TopClause) says so
// with runsColumnsOnly() before the run.
//
// Rights positions: 1 query, 2 save as, 3 print setup, 4 print and preview.

#include "db/Dataset.h"
#include "framework/ToolForm.h"

#include <QColor>

namespace framework {

class TfrmFBase1 : public ToolForm {
    Q_OBJECT
public:
    TfrmFBase1(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);
    ~TfrmFBase1() override;

    db::Dataset AdoItem;
    db::Dataset ADOQuery1;

    QList<ToolItem> toolItems() const override;
    virtual void UpdateButtons(bool editing);
    virtual void RefreshQuery();

    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    void FormClose() override;
    virtual void AdoItemAfterOpen();
    void bbRefreshClick() override;
    void bbPrintClick() override;
    // Title click: sorts by the marked columns.
    virtual void DBGrid1TitleClick(const QList<SortMark>& marks);
    // A double-click on a result row (the row is current); windows that open
    // the row's document override it.
    virtual void DBGrid1DblClick() {}
    // The background of a result row of DBGrid1 (row as the grid counts it);
    // an invalid colour keeps the normal one. A window whose rows carry a
    // state worth seeing at a glance (overdue lines ...) sets it.
    std::function<QColor(int row)> RowColour;

Q_SIGNALS:
    void focusGrid();

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return AdoItem; }
    // The run shared by the three query bases: status, buttons, log.
    void afterRun(const db::Dataset& ds);
    // Report name, rights and preview switch of FormShow.
    void showCommon();
    // The statement of the next run lists the columns and no rows.
    void runsColumnsOnly() { m_columnsOnlyNext = true; }

private:
    bool m_columnsOnly = false;       // the result holds a columns-only run
    bool m_columnsOnlyNext = false;
};

} // namespace framework
