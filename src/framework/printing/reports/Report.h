#pragma once
// TfrmReport: the window that runs user-defined reports. Its tree holds the
// groups and reports the user's roles were granted (RolePopedomSet rows with
// MainID 88); choosing a report builds its parameter controls from
// ReportConfig as a list the view places at their stored positions, bound to
// the one-row ParameterRow; 查询 turns their values into conditions
// (BuildReportSQL), writes the statement to Temp/SQLTemp.txt and runs it as
// one statement that cannot change data.
//
// 查询, 另存为 and 打印 (with 打印设置) follow the report's operations H, I
// and J, ORed over the user's roles. Status: panel 0 names the report,
// panel 1 holds the state ("    状态：未执行") and then the row count.

#include "db/Dataset.h"
#include "framework/ToolForm.h"
#include "framework/printing/reports/ReportSql.h"

#include <QList>
#include <QRect>
#include <QStringList>

namespace printing {

// A node of a report tree, in display order.
struct ReportNode {
    int id = 0;
    QString name;
    int fatherId = 0;
    int depth = 0;
    int parent = -1;           // index of the parent node; -1 at the top
    bool hasChildren = false;
};

// Reads the tree under parent (0: from the top). granted limits it to the
// reports the user may use and the groups holding one.
QList<ReportNode> ReadReportTree(db::Connection& c, const QString* grantedTo);
// True when the user holds a role that holds every right (the
// administrator's 系统管理员): every module opened, every operation allowed.
// Such a user sees every report, granted on the 报表查询 tab or not.
bool HoldsEveryRight(db::Connection& c, const QString& userId);
// The node a window chooses when it opens: the second in display order (the
// first report of the first group), the only one, or none (-1).
int FirstChosenNode(const QList<ReportNode>& nodes);

// A parameter control as the report window shows it.
struct ParameterControl {
    int kind = KindLabel;
    QString name;              // KJName: also the ParameterRow field
    QRect rect;
    QString caption;           // labels
    QStringList items;         // combo boxes
};

class TfrmReport : public framework::ToolForm {
    Q_OBJECT
public:
    explicit TfrmReport(core::TDM& dm, const QString& caption = QStringLiteral("报表查询(&Q)"), int moduleNo = 301,
                        QObject* parent = nullptr);
    ~TfrmReport() override;

    db::Dataset AdoItem;          // the result, read-only
    db::Dataset ParameterRow;     // one row: "ID" and one field per non-label control

    QList<ReportNode> Nodes;
    int SelectedIndex = -1;
    int ReportID = 0;
    QString ReportName;           // the chosen report's Name
    QString FrontSQL, LastSQL, ReportSQL;
    QList<ReportControlDef> ControlRows;
    QList<ParameterControl> ParameterControls;
    int ParameterAreaHeight = 0;  // "查询条件": MaxTop + 55
    bool ParameterAreaVisible = false;
    bool HintVisible = false;
    static QString HintText();
    // The hint over the result: HintText(), or, when the user sees no
    // report, where reports are made and granted.
    QString CurrentHint() const;

    QList<framework::ToolItem> toolItems() const override;

    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    void FormClose() override;
    void BuildReportTree();
    void TreeView1Change(int nodeIndex);
    void BuildParameterControls();
    void UpdateButtons();
    void DBGrid1TitleClick(const QList<framework::SortMark>& marks);

    void bbRefreshClick() override {}
    void bbFindClick() override;
    void bbSaveAsClick() override;
    void bbPrintClick() override;
    void bbPrintSetupClick() override;
    void bbIsPrintPreviewClick() override;

Q_SIGNALS:
    void treeChanged();
    void parametersChanged();     // the controls were rebuilt
    void resultChanged();         // the result opened or closed

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return AdoItem; }

private:
    void closeResult();
    bool m_everyRight = false;
    bool m_anyReport = false;     // ReportInfo holds a report (not only groups)
};

} // namespace printing
