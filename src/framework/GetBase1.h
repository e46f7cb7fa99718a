#pragma once
// The picker dialogs, headless.
//
// LookupDialog: what every picker and finder dialog shows - filter controls,
// a grid over one dataset with a footer row, 查询 / OK / Cancel - so one Qt
// view renders all of them (registered by dialog kind).
//
// TfrmGetBase1 (选取数据基类): the multi-select picker through which a
// document takes lines from earlier documents. The derived picker declares
// its filters, builds dm.form.PickerSQL in bbFindExecute and calls the base,
// which runs it and offers the rows with the tick column IsGet (held in the
// cache only, never written). The calling document, after OK, filters
// AdoGetData with "IsGet= 1" and takes the rows left.
//
// TfrmChooseDlg: asks for one date (audit date, settlement date).

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/ToolForm.h"

#include <QDate>
#include <QObject>

namespace framework {

class LookupDialog : public QObject, public core::DialogForm {
    Q_OBJECT
public:
    LookupDialog(core::TDM& dm, const QString& kind, const QString& caption, QObject* parent = nullptr);

    QString dialogKind() const override { return m_kind; }
    QString caption() const override { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    core::TDM& dm() const { return m_dm; }

    QList<FilterControl> filters;
    QString filterText(const QString& name) const { return filterValue(filters, name); }
    void setFilterText(const QString& name, const QString& text) { setFilterValue(filters, name, text); }

    // The grid: its dataset, footer row and hint.
    virtual db::Dataset* gridDataset() = 0;
    QList<ColumnFooter> footers;
    QList<CellButton> buttons;   // button cells of the grid
    QString gridHint;
    QString findCaption = QStringLiteral("查询(Ctrl+F)");   // empty: no 查询 button
    QString findShortcut = QStringLiteral("Ctrl+F");
    QString okCaption = QStringLiteral("确定(Ctrl+Enter)");
    QString cancelCaption = QStringLiteral("取消(&C)");
    // What the buttons tell the clerk who rests the mouse on them; empty: nothing.
    QString findHint, okHint, cancelHint;
    // The filter box the dialog opens with the focus in (a finder is typed
    // into first); empty: the grid has it when there are rows. Enter there
    // goes on to the grid: a row is taken only once the clerk is on the rows.
    QString focusFilter;
    QString infoText;            // a label of the dialog (record count of a few lookups)

    virtual void FormShow() {}
    // 查询 (Ctrl+F).
    virtual void find() {}
    // A filter box was edited by the user (finders filter as one types).
    virtual void filterEdited(const QString& name) { Q_UNUSED(name); }
    // The current row may be chosen (OK); false keeps the dialog open.
    virtual bool canAccept() const;

Q_SIGNALS:
    void changed();              // rows, filters or states changed: the view refreshes

protected:
    // The LIKE condition "expr contains the user's text", the text taken
    // literally ('%' and '_' typed by the user match themselves) and case
    // ignored on both back ends.
    QString containsCondition(const QString& expr, const QString& text) const;

private:
    core::TDM& m_dm;
    QString m_kind;
    QString m_caption;
};

class TfrmGetBase1 : public LookupDialog {
    Q_OBJECT
public:
    explicit TfrmGetBase1(core::TDM& dm, const QString& kind = QStringLiteral("GetBase1"), QObject* parent = nullptr);

    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }

    bool TickGuard = false;
    int RangeStart = 0;
    int RangeEnd = 0;
    // 全部勾取 and the 全部 / 已选 / 未选 choice.
    bool CheckBoxAll = false;
    bool CheckBoxAllVisible = true;
    bool SelectEnabled = true;       // bbSelect (Ctrl+A)
    int RadioGroup1 = 0;
    bool accepted() const { return m_accepted; }

    // Size columns of the last run (visible ones hold quantities), for the view.
    QStringList hiddenSizeColumns;

    void FormShow() override;
    void find() override { bbFindExecute(); }

    virtual void bbFindExecute();
    virtual void bbOKExecute();
    virtual void bbSelectExecute();
    virtual void CheckBoxAllClick(bool checked);
    virtual void bbGetExecute();
    virtual void RadioGroup1Click(int index);
    virtual void DBGridEh1DblClick();
    virtual void DBGridEh1MouseDown(int recNo);
    virtual void DBGridEh1MouseUp(int recNo);
    // Whether a visible row is ticked (drawn pink).
    bool isTicked(int row) const;
    // The offered rows are only read but for the tick and, where given, the
    // figure the caller takes (with the sizes it is made of): a double click
    // on any other cell ticks the row instead of opening it for typing.
    void typeOnlyTickAnd(const QString& takenFigure = {});

private:
    void setTick(bool on);
    bool m_accepted = false;
};

class TfrmChooseDlg : public core::DialogForm {
public:
    QString dialogKind() const override { return QStringLiteral("ChooseDlg"); }
    QString caption() const override { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    QString Label1 = QStringLiteral("请确认结算日期为");
    QString Label2 = QStringLiteral("以便对所选的单据进行结算。");
    QDate date;

private:
    QString m_caption = QStringLiteral("结算");
};

} // namespace framework
