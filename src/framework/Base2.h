#pragma once
// TfrmBase2: the headless base of every document (bill) window - bill list,
// header, lines, toolbar state, and the document life cycle (new, save,
// cancel, audit, un-audit, delete, copy, find, print, export).
//
// Handler protocol: a derived window overrides a handler of the same name and
// calls the base handler explicitly before or after its own steps, e.g.
//
//   void TfrmOrder::bbSaveClick() { if (!checkLines()) return; TfrmBase2::bbSaveClick(); }
//
// The generic Qt view (framework/ui) renders any derived form from what it
// declares here and forwards button clicks to the handlers by name.

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/FormTypes.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

namespace framework {

class TfrmBase2 : public QObject {
    Q_OBJECT
public:
    TfrmBase2(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);
    ~TfrmBase2() override;

    core::TDM& dm() const { return m_dm; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    int Tag() const { return m_tag; }          // module number

    // ---- datasets -------------------------------------------------------------
    // Derived constructors set their SQL: AdoMaster "SELECT *" / "FROM <master>",
    // AdoItem "SELECT *" / "FROM <lines>"; further lines are replaced at run time.
    db::Dataset AdoMaster;
    db::Dataset AdoItem;
    db::Dataset ADOQuery1;

    // ---- declarations for the view --------------------------------------------
    QList<HeaderEditor> headerEditors;       // header panel (Panel1)
    QList<ColumnFooter> lineFooters;         // footer row of the line grid
    QStringList listColumns;                 // bill-list columns shown; empty: all visible fields
    int frozenListColumns = 2;
    virtual QList<ToolItem> toolItems() const;   // the bill toolbar; derived forms may add items
    ToolState toolState(const QString& itemName) const;
    // Runs the handler of a tool item by its name ("bbSave" -> bbSaveClick).
    virtual void runTool(const QString& itemName);

    // ---- state the view shows ------------------------------------------------
    bool headerEnabled() const;              // Panel1
    bool headerReadOnly() const;
    bool listEnabled() const;                // DBGrid2
    bool lineGridReadOnly() const;
    QString statusText(int panel) const;     // status bar panels 0..3
    bool editing() const;                    // master in edit or insert
    // Whether typing into this line column is blocked (lookup-only columns).
    bool IsLookupOnlyColumn(const QString& field) const;

    // ---- form fields ----------------------------------------------------------
    QString Rights;
    QString ReportSuffix;
    QString PrintKey;
    QString NoCopyFields[8];
    QString BillFilter;
    bool ReloadLines = true;
    QString LastListNO;
    bool AuditRepeatWindow = false;
    bool UnauditRepeatWindow = false;

    // ---- handlers (published names; override and call the base) -----------------
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    virtual bool FormCloseQuery();           // false: the window stays open
    virtual void FormClose();
    virtual void AdoMasterAfterOpen();
    virtual void DataSource2DataChange();
    virtual void DataSource1DataChange();
    virtual void AdoItemAfterEdit();
    virtual void AdoItemBeforePost();
    virtual void AdoItemAfterOpen();
    virtual void bbAddListClick();
    virtual void bbEditClick();
    virtual void bbAlldelClick();
    virtual void bbSaveClick();
    virtual void bbCancelClick();
    virtual void bbRefreshClick();
    virtual void bbCheckupClick();
    virtual void bbReCheckupClick();
    virtual void bbFilterClick();
    virtual void bbFindClick();
    virtual void bbAddClick();
    virtual void bbDelClick();
    virtual void bbFirstClick();
    virtual void bbPriorClick();
    virtual void bbNextClick();
    virtual void bbLastClick();
    virtual void bbSaveAsClick();
    virtual void bbPrintSetupClick();
    virtual void bbPrintClick();
    virtual void bbIsPrintPreviewClick();
    virtual void Add_2Click();
    virtual void bbExitClick();

    // ---- routines called by derived forms -------------------------------------
    void LoadBillDetail();
    void LoadGridLayout();
    void UpdateBillButtons(bool editing);
    void SetHeaderReadOnly(bool flag);
    void ReleaseListNO();
    void InitNoCopyFields();

Q_SIGNALS:
    void buttonsChanged();                 // tool states, header/grid read-only changed
    void statusChanged();                  // status panel texts changed
    void linesReloaded();                  // line grid must re-read columns/layout
    void closeRequested();                 // bbExitClick: the view closes the window
    void focusLines();                     // a step wants the focus in the line grid

protected:
    void setToolState(const QString& itemName, const ToolState& s);

private:
    core::TDM& m_dm;
    QString m_caption;
    int m_tag;
    QHash<QString, ToolState> m_toolStates;
    bool m_headerEnabled = true;
    bool m_headerReadOnly = false;
    bool m_listEnabled = true;
    bool m_lineGridReadOnly = false;
    QString m_status[4];
};

} // namespace framework
