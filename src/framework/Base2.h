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
//
// What a derived window provides:
//   - in its constructor: AdoMaster SQL "SELECT *" / "FROM <master>", AdoItem
//     SQL "SELECT *" / "FROM <lines>", its header editors and line footers;
//   - FormActivate (after the base): dm.form.MasterTable, ItemTable, FindView,
//     ListTailSQL, BillKeyField "BillNO", QtyField;
//   - FormShow (before the base): dm.form.ListTailSQL (the first show comes
//     before the first activation);
//   - AdoItemAfterOpen: the lookup-only line columns (dm.form.LookupOnlyField);
//   - bbAddListClick (after the base): the bill number and defaults;
//   - side effects of audit, un-audit and delete: statements appended to
//     qryShare (and dm.form.PreAuditSQL / PostAuditSQL for the audit) just
//     before calling the base handler; they belong to that one step.
//
// Saving: the uniqueness test of the number the user sees and the write of
// the bill are one step, saveUnique(): both run inside one transaction under
// a lock that a second workstation saving the same number of the same table
// waits for (framework/LockedSave.h), so of two workstations saving one
// number at once the second is refused with the uniqueness message and keeps
// its edits; a new bill still holding the number the program proposed takes
// its series' next free number instead and says so. 保存 and the close question's Yes go through it; a window with
// a save of its own (further rows written with the bill, a series per bill
// type) calls saveUnique() with its writer and condition instead of testing
// and writing in two steps.
//
// Errors: the handlers let database errors through (after rolling back), as
// the application's exception handler shows them; runTool() is that handler
// for clicks coming from the view: it shows the error through the prompter.
//
// Closing: the view asks FormCloseQuery() (false: the window stays open) and
// then calls FormClose(); closeWindow() does both.

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/BillButtons.h"
#include "framework/FormTypes.h"
#include "framework/GridLayout.h"
#include "framework/NamedRecords.h"
#include "framework/SourceLines.h"
#include "framework/SourceModels.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace core {
class GridModel;
}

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
    QList<CellButton> lineButtons;           // button cells of the line grid
    QStringList listColumns;                 // bill-list columns shown; empty: all visible fields
    int frozenListColumns = 2;
    // The bill toolbar, the one table of the window's tools: each item with
    // its handler and, for a window's own tools, its state rule. Derived
    // forms add their items.
    virtual QList<ToolItem> toolItems() const;
    ToolState toolState(const QString& itemName) const;
    // Runs a tool item of the table by its name ("bbSave" -> bbSaveClick).
    // A disabled or hidden item does nothing (a shortcut cannot get round the
    // rights); a checkable item toggles its check state first. Errors are
    // shown through the prompter. Returns false when the item was not run.
    bool runTool(const QString& itemName);
    // The stored layout of the line grid (column order, widths, visibility,
    // frozen columns) as last loaded by LoadGridLayout; the view applies it.
    GridLayout lineLayout;
    // The line grid as the view shows it and the print by grid columns reads
    // it: lineLayout's columns with lineFooters, and the size columns below.
    void fillLineGrid(core::GridModel& grid) const;

    // ---- size columns of the lines --------------------------------------------
    // A window whose line table carries the size columns sets LineSizes in its
    // constructor. The base then gives the lines one size field per [Size]
    // row (a change sets the line's dm.form.QtyField) before they first open;
    // each time they open it labels and shows the sizes of the bill's size
    // type (header fields SizeUseField and SizeTypeField; a header without
    // the first always uses sizes, without the second the sizes keep their
    // own names), sums them in the footer and shows those that hold
    // quantities - every size of the type while the bill is being edited; a
    // bill without sizes hides them. 打印 lists the sizes holding quantities
    // for the report (dm.print.PrintSizeList).
    bool LineSizes = false;
    QString SizeUseField = QStringLiteral("IsUseSize");
    QString SizeTypeField = QStringLiteral("SizeTypeNO");
    // Whether the lines show their sizes: the header's 尺码. A window whose
    // bills show the sizes their lines carry, 尺码 ticked or not, says so
    // here; its 尺码 box then reads ticked.
    virtual bool billUsesSizes() const;
    QString billSizeType() const;
    // The rule every bill with size columns keeps at 保存, its sizes shown or
    // not (a pick copies an order line's sizes into a bill whose 尺码 is
    // off): a line whose sizes are not all 0 holds the quantity they add up
    // to, "左脚"/"右脚" counting half. It holds for the lines a save adds or
    // changes (lineSizesChanged): a line stored before, its quantity and
    // sizes left as they were, passes, so a line stored before the rule (or
    // one whose sizes a use guard keeps from changing) never locks its bill.
    // For the line's current row: empty when it keeps the rule; where the
    // site uses no sizes (isNoUseSize) the clerk cannot say which sizes a
    // part is, so the line's sizes are fitted to its quantity
    // (FitLineSizes) and it passes; else the refusal "[caption]与各尺码的数
    // 量之和不相等，请修正！", and 尺码 is ticked so that the clerk sees the
    // sizes to mend. The caller leaves that line current and puts the focus
    // on the lines.
    QString lineSizeRefusal(db::Dataset& line, const QString& qtyCaption = QStringLiteral("总数量"),
                            const QString& qtyField = QStringLiteral("Qty"));
    // The current line is new, or its quantity or a size is not what was
    // read from the database.
    bool lineSizesChanged(const db::Dataset& line, const QString& qtyField = QStringLiteral("Qty")) const;
    // The current line holds in a column of the database a value other than
    // the one read (a new line: true); a post of an edit that changed
    // nothing does not change the line, and a use guard lets it pass.
    static bool lineChanged(const db::Dataset& line);
    // Sizes that disagree with the quantity made to agree: a lower quantity
    // keeps the line's pairs in the order of the size list until it is
    // reached (the last size taken in part), a higher one puts the pairs
    // above on the last size holding pairs. The line is posted.
    void FitLineSizes(db::Dataset& line, const QString& qtyField = QStringLiteral("Qty"));

    // ---- state the view shows ------------------------------------------------
    bool headerEnabled() const;              // Panel1
    // Applies to the header editors whose tag is not 8: an editor is
    // read-only when it says so itself or when this is true.
    bool headerReadOnly() const;
    bool listEnabled() const;                // DBGrid2
    virtual bool lineGridReadOnly() const;
    QString statusText(int panel) const;     // status bar panels 0..3
    bool editing() const;                    // master in edit or insert
    bool inserting() const;                  // master holds a new bill never saved
    // Whether a pick (ToolItem::pick) may run now: the bill is being edited
    // and its lines are open to typing.
    bool picksAllowed() const;
    // Whether typing into this line column is blocked (lookup-only columns).
    bool IsLookupOnlyColumn(const QString& field) const;
    // The copy progress in status panel 2: maximum 0 when hidden.
    int progressValue() const { return m_progress; }
    int progressMaximum() const { return m_progressMax; }

    // ---- form fields ----------------------------------------------------------
    QString Rights;
    QString ReportSuffix;
    QString PrintKey;
    QString NoCopyFields[8];
    QString BillFilter;                      // also known as CopyFilter
    bool CountPrints = false;                // a print raises the bill's PrintTimes
    // With CountPrints: the bill at this row of the list was printed (its
    // PrintTimes is above 0); the list shows it on a green ground.
    bool billPrinted(int row) const;
    bool ReloadLines = true;
    // A bill whose lines name products (P_ID, ProductNO) and move or plan
    // finished goods sets this: a line posted with a typed model is linked to
    // the one product it names (framework::LinkTypedModel).
    bool LinkTypedModels = false;
    // With LinkTypedModels: a linked line left without 单价 takes the
    // product's cost price (a bought receipt) instead of its sale price.
    bool TypedModelCostPrice = false;
    QString LastListNO;
    bool AuditRepeatWindow = false;
    bool UnauditRepeatWindow = false;
    // The data module's shared statement holder: the side-effect statements of
    // the next audit, un-audit or delete (each entry may hold several
    // statements separated by ";" at line ends). Run first inside that step's
    // transaction; emptied when the step ends in any way.
    QStringList qryShare;

    // ---- handlers (published names; override and call the base) -----------------
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    // Makes the data module's form context this window's (FormActivate) when
    // another window filled it last; the tools run it first.
    void takeFormContext();
    // Reads the header drop-downs tied to a lookup list (HeaderEditor::listType)
    // again; true when one of them changed.
    bool ReadHeaderLists();
    // For a required header field whose drop-down list is empty: where the
    // list is filled ("请先在 基础信息 → 基础资料设定 中增加“付款方式”。"), and
    // for a box that takes typed text that it does; for a finder box that
    // drops typed text (HeaderEditor::listHome), where its entries are made;
    // empty otherwise.
    QString emptyListHint(const QString& field) const;
    // The refusal of an empty required header field, with that hint under it
    // (the lists read again first).
    QString withListHint(const QString& refusal, const QString& field);
    virtual bool FormCloseQuery();           // false: the window stays open
    virtual void FormClose();
    virtual void AdoMasterAfterOpen();
    virtual void DataSource2DataChange();
    virtual void DataSource1DataChange();
    // What a header field held before the value being written into it now:
    // the header as its last change left it (read, scrolled to, new, or the
    // last value written). AdoMaster's onFieldChange runs with the new value
    // already in the row; a header box whose typed text names no record (a
    // customer, supplier or worker), or whose finder the clerk closed, puts
    // this back, so the bill keeps the record it had.
    QVariant headerValueBefore(const QString& field) const;
    // The supplier typed into the header's field: true with the one found
    // (number and name; 0 and empty for an emptied box); false where the
    // text names none or the finder was closed, the caller then putting
    // back headerValueBefore(field) with its own handlers held.
    bool typedHeaderProvider(const QString& field, int& number, QString& name);
    // A model typed into the current line without the product look-up: the
    // line is linked now, as at its post, so that 单位 and 单价 show at once
    // as a pick shows them.
    void linkTypedModel();
    // The source lines whose model a line picked from them keeps (a window
    // that ties its lines to source lines by model names them): with
    // LinkTypedModels such a line keeps its source line's product too,
    // whatever its 类型, 规格 or 材料 say; only a line whose model is free is
    // looked up by its texts.
    virtual QList<SourceModel> keptSourceModels() const;
    virtual void AdoItemAfterEdit();
    virtual void AdoItemBeforePost();
    virtual void AdoItemAfterOpen();
    virtual void bbAddListClick();
    virtual void bbEditClick();
    virtual void bbAlldelClick();
    virtual void bbSaveClick();
    // 保存 as the toolbar, its shortcut and the closing question run it:
    // bbSaveClick with every row of the bill's line datasets in view, those
    // a grid's filter row hides too (db::EveryRow), so that its checks,
    // spreads and totals count every line.
    void runSave();
    // The datasets of the bill's lines a save walks (TfrmBase3 adds its sub-lines).
    virtual QList<db::Dataset*> billLineSets();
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
    // A line 复制单据来新建 has just filled from the bill copied (the current,
    // unposted row of AdoItem; its model set quietly): a window whose lines
    // are tied to source lines brings it in line with them as they read now.
    virtual void lineCopied() {}
    virtual void bbExitClick();
    // End of the five-second repeat windows of audit and un-audit. The window
    // also measures them on the data module's clock, so a view need not run
    // timers; calling these closes a window early.
    void Timer1Timer();
    void Timer2Timer();

    // ---- routines called by derived forms -------------------------------------
    virtual void LoadBillDetail();
    virtual void LoadGridLayout();
    virtual void UpdateBillButtons(bool editing);
    void SetHeaderReadOnly(bool flag);
    virtual void ReleaseListNO();
    // ReleaseListNO as cancel and close use it: best effort, a failure (the
    // connection gone) is dropped so that they still finish locally.
    void giveKeyBack();
    void InitNoCopyFields();
    // The save step (see the top of this file): in one locked transaction,
    // the test that no other bill (other ListNO) of dm.form.MasterTable holds
    // this bill's number in dm.form.BillKeyField (extraCondition, an SQL line
    // such as "AND SaleType='A'", narrows it to a series), then write(),
    // then commit. A taken number: the uniqueness message, nothing written,
    // false; but a new bill under the number core::NextBillNO proposed takes
    // the series' next free number (found and locked in the transaction) and
    // is told so after the commit. An error rolls back and passes on; either way the bill stays in
    // editing with its edits. true: written (the caller reloads).
    // furtherTest, when given, runs after the uniqueness test inside the
    // same transaction and lock (checks that must see what others saved
    // meanwhile, e.g. a quantity still open); a text it returns refuses the
    // save like a taken number, shown once the lock is released.
    // The locks, always in this order: the bill's number (and a next free
    // one) and its stored header - only steps on this same bill meet there,
    // and each takes them first; the depots (the guards' watches, then
    // lockBeforeChecks), each at full strength, and an adjustment's
    // production lines (lockBeforeChecks, before any later step locks one); the shares of the records the
    // bill names (NamedFields); the guarded lines' save locks (use guards);
    // the source lines' save locks and shares (SourceLinks, then
    // takeOpenQuantities, production lines before order lines); furtherTest;
    // the bill's own rows as write() writes them.
    bool saveUnique(const std::function<void()>& write, const QString& extraCondition = {},
                    const std::function<QString()>& furtherTest = {});
    // The step of every save that takes from open quantities (order lines,
    // production lines): the limits the site switched on and the allocation
    // of the lines run here, inside saveUnique's transaction after the
    // uniqueness test, so that a second workstation saving against the same
    // source lines waits and then sees what the first one took. A window
    // locks the source lines it takes from (lockSourceLines) before it reads
    // them. A text returned refuses the save like a taken number: nothing is
    // written, it is shown as information once the lock is released, and the
    // bill stays in editing with its edits. Default: nothing to take.
    virtual QString takeOpenQuantities();
    // The step of a save that locks the rows its later steps lock at full
    // strength and a check of the save also reads (a material bill's
    // depots), or rows its later steps lock in several batches (the
    // production lines of an adjustment's sources, which its use guard,
    // source links and spread each lock in part): inside saveUnique's
    // transaction after the bill's own lock and the use guards' watches,
    // before the records the bill names are checked and held. Within one
    // transaction a row is locked once, at the strength the save needs: a
    // weaker lock taken first and raised later, or a part taken first and
    // the rest later, lets two workstations saving at once each hold one
    // and wait for the other's. Several rows in one order (LockDepots, one
    // sorted batch of save locks). Default: none.
    virtual void lockBeforeChecks();
    // The step of 审核 and 反审 that re-checks, inside their transaction and
    // after the stored state, a use that forbids them (checked as the clerk
    // pressed the button, another workstation may have used the bill while
    // the question was open). A text returned refuses: nothing is written,
    // and auditRefused shows it once the transaction is over. Default: none.
    virtual QString auditRefusal(bool audit);
    virtual void auditRefused(bool audit, const QString& refusal);
    // Whether the bill holds lines 审核 audits; a bill without is refused
    // ("本单据中没有明细数据…"). Default: the lines of AdoItem.
    virtual bool hasLinesToAudit();
    // The bill as the 审核 and 反审 questions name it, by what the clerk
    // sees of it. Default: "编号为 " + its number + " 的单据".
    virtual QString billInAuditQuestion() const;
    // Takes the save lock of the source lines ids of table for the rest of
    // the running save transaction (every save against one of them waits).
    void lockSourceLines(const QString& table, const QList<qint64>& ids);
    // The same for the lines of table that `lines` name in column (a
    // document that uses them: a use guard of those lines takes this lock
    // too, see UseGuard). Taken before the order lines' lock.
    void lockUsedLines(const QString& table, const db::Dataset& lines, const QString& column);
    // The save lock of the stored lines of table (by idField, in `lines`)
    // this save deletes and, with changes, those it changes (lineChanged),
    // in one sorted batch: what a window's lockBeforeChecks takes when its
    // use guard and later steps would each lock a part of them, while a
    // document using them locks them all at once. None for a new bill.
    void lockStoredLinesTouched(const QString& table, db::Dataset& lines, const QString& idField, bool changes = true);
    // ---- guards of lines that other documents use ------------------------------
    // A stored line another document uses (an order line delivered from, a
    // batch charged, a production line reported) may not be deleted, and
    // some may not be changed. The window refuses as the clerk deletes or
    // edits such a line, but another workstation may start using it after
    // that. A guard added here is checked again inside the transaction that
    // would delete or change the line, from what is stored then: the save's
    // (for the lines it deletes, and with `changes` the lines it changes)
    // and the whole-bill delete's (for every stored line of the bill). The
    // guard first takes the lock the using documents' saves take on what
    // they use, so a use saved meanwhile is seen and a use saved later
    // waits. Its refusal, in the guard's own words, refuses the step:
    // nothing written, the edits kept, shown once the lock is released.
    // A save that deletes and changes no guarded line pays nothing for it.
    struct UseGuard {
        db::Dataset* lines = nullptr;   // the guarded lines; nullptr: AdoItem
        QString table;                  // their table; empty: the lines' table
        QString idField = QStringLiteral("ID");   // their key, in both
        // Also the lines a save changes; columns: only a change of one of
        // these counts (empty: any column the lines write).
        bool changes = false;
        QStringList columns;
        // false: checked at the whole-bill delete only (the save re-checks
        // its lines some other way).
        bool inSave = true;
        // Locks, then the refusal when a line of ids is in use (deleted:
        // the ids are to be deleted, else changed); empty when all are free.
        std::function<QString(const QList<qint64>& ids, bool deleted)> refusal;
        // A use that depends on what the lines and the header hold (a
        // batch's quantity, material and depot), not only on the lines
        // being there: at every save of a stored bill, before anything
        // else of the guard and before the records the bill names are
        // checked (lockBeforeChecks), watch gets the ids of the bill's lines
        // as stored, takes the guard's locks and returns the check to run
        // after the save's writes, in the same transaction, from what is
        // stored then. A text the check returns refuses the save like the
        // refusal above: rolled back, the edits kept, shown as a warning.
        std::function<std::function<QString()>(const QList<qint64>& ids)> watch;
    };
    void addUseGuard(UseGuard guard);
    // ---- records the bill names ------------------------------------------------
    // A field of the header or of lines holding the number of a customer,
    // supplier, product or material; nameField holds the name the clerk
    // sees for it. The save refuses, inside its transaction, a number it
    // brings in that the record's table no longer holds - naming it and what
    // to do, the edits kept - and holds the others against a delete until it
    // commits (NamedRecords.h). A dataset without the field is passed over.
    // nameOf: the name for a number where the dataset holds none.
    void nameRecords(db::Dataset& data, const QString& field, NamedKind kind, const QString& nameField = {},
                     NamedFields::NameOf nameOf = {})
    {
        m_namedFields.add(data, field, kind, nameField, std::move(nameOf));
    }
    // ---- source lines the bill's lines were picked from ------------------------
    // A line column holding the id of the line it was picked from (an order
    // line, a production line ...), declared in the order the save locks
    // those tables. The save, inside its transaction after the use guards
    // and before takeOpenQuantities, takes the source lines' save lock and
    // refuses a line it brings in whose source line is gone, naming the
    // source bill - the edits kept, nothing written (SourceLines.h).
    // link.lines nullptr: AdoItem.
    void linkSources(SourceLink link)
    {
        if (!link.lines)
            link.lines = &AdoItem;
        m_sourceLinks.add(std::move(link));
    }
    bool IsCopyableField(const QString& name) const;
    // FormCloseQuery, then FormClose when it allows; true when closed.
    bool closeWindow();
    // The bill number the user sees (value of dm.form.BillKeyField, else ListNO).
    QString billKeyValue() const;
    // Narrows the bill list to the one bill listNO (a line query's
    // double-click opens its document this way), after the first show.
    void ShowOnlyBill(const QString& listNO);

Q_SIGNALS:
    void buttonsChanged();                 // tool states, header/grid read-only changed
    void statusChanged();                  // status panel texts or the progress changed
    void linesReloaded();                  // line grid must re-read columns/layout
    void lineColumnsChanged();             // size columns shown or hidden: the view applies fillLineGrid
    void closeRequested();                 // bbExitClick: the view closes the window
    void focusLines();                     // a step wants the focus in the line grid

protected:
    // Runs a handler as runTool runs a tool (a cell button uses it too): not
    // when the item stateOf names is disabled or hidden; an abort ends it
    // quietly, other errors are shown. True when run.
    bool runOwnTool(const QString& stateOf, const std::function<void()>& handler);
    // The window the handlers of its tool table act on: the table is read
    // through a const window (the toolbar lists it), its handlers change it.
    template <typename W>
    W* self() const { return static_cast<W*>(const_cast<TfrmBase2*>(this)); }
    // An entry of the print drop-down named prefix + name that runs as
    // "bbPrint" allows.
    static ToolItem printTemplate(const QString& prefix, const QString& name, std::function<void()> run);
    // State rules of a window's own tools: enabled while the bill is edited;
    // while lines can be typed (the line grid is not read-only); enabled as
    // another item is; in another item's whole state.
    std::function<ToolState(bool)> whileEditing() const;
    std::function<ToolState(bool)> whileLinesTyped() const;
    std::function<ToolState(bool)> enabledWith(const QString& other) const;
    std::function<ToolState(bool)> stateOfTool(const QString& other) const;
    void setToolState(const QString& itemName, const ToolState& s);
    void setStatus(int panel, const QString& text);
    void setProgress(int value, int maximum);
    // While a pick adds lines: the line grid is held; when the returned guard
    // goes, first is run (the window's own flags), then the grid is let go and
    // reads the lines again, the progress is cleared and the input method
    // comes back.
    [[nodiscard]] ScopeExit addingPickedLines(std::function<void()> first = {});
    // The tables the datasets write to (second SQL line "FROM <table>"),
    // checked to be plain identifiers. Throws db::DbError otherwise.
    QString masterTableName() const;
    QString itemTableName() const;
    // "FROM Order_Master" (second SQL line) -> "Order_Master"; empty when not so.
    static QString tableOfSql(const db::Dataset& ds);
    // The name when it is a plain identifier; throws db::DbError otherwise.
    static QString checkedTable(const QString& name);
    // dm.form.ItemTable when set, else the line dataset's table (checked).
    QString contextItemTable() const;
    // Writes the cached bill inside the caller's transaction: lines, then the
    // header. TfrmBase3 writes its sub-lines first. The lines written are
    // kept as the save shows them when nothing in the database differs from
    // them; an override that changes them in the table after writing calls
    // linesChangedByWrite() so the save reads them again.
    virtual void writeBill();
    void linesChangedByWrite() { m_linesAsWritten = false; }
    // After a save that went through: the lines as the save left them, read
    // again only when the table may hold something they do not.
    void showSavedLines();
    // Drops the cached changes of the lines (and sub-lines).
    virtual void discardLines();
    // A pick or load that reads the bill's stored lines again drops what
    // was typed or taken since the last save: with such changes the clerk
    // is asked first (No: nothing happens, he may 保存 them). True when
    // there is nothing to drop or he goes on. what: the step, "选取".
    bool dropUnsavedLinesAsked(const QString& what = QStringLiteral("选取"));
    // Inside the delete transaction, before the log row and the header.
    virtual void deleteBillRows(const QString& listNO);
    // Puts the report name of a print (or print setup, print false) together.
    QString printReportName(bool forPrint) const;
    // Reopens a dataset whose SQL keeps its first two lines and gets
    // "WHERE ListNO=" + the quoted current ListNO.
    void reopenForBill(db::Dataset& ds);
    // The current bill's ListNO (empty when the list is empty).
    QString currentListNO() const;
    // Step wrappers: the shared statements and the audit slots as one list.
    void runSharedStatements(bool withPreAudit);
    void runPostAudit();
    // Prints (or previews) lines with the header under dm.form.ReportName,
    // counting prints when asked; grid: print by its columns when set.
    void printRows(db::Dataset* lines, const core::GridModel* grid);
    // A window with LineSizes: the size list of a print of the lines as the
    // grid shows them (empty for a bill without sizes).
    void listPrintedSizes(const core::GridModel& shown);
    // Lines are not reloaded while a step holds this (saves, audits, deletes).
    int m_holdReload = 0;
    // Holds the reload of the lines until the returned guard goes, also when
    // the step throws.
    [[nodiscard]] ScopeExit holdReload();
    // The lookup-only columns as this window's lines last set them.
    QString m_lookupOnly[8];

private:
    void wireDatasets();
    // The size fields of the lines, before they open; then their labels and
    // visibility for the current bill. sizeTypeChanged: the bill's use of
    // sizes or its size type differ from what the lines were given.
    void addLineSizeFields();
    // The status and layout of lines just read (or kept as saved).
    void showLoadedLines();
    void applyLineSizeType();
    bool sizeTypeChanged() const;
    bool m_sizesUsed = false;
    // The last writeBill left the lines holding what the table holds.
    bool m_linesAsWritten = false;
    QString m_sizeType;
    bool m_sizesAllShown = false;
    // The header's values (by field) as its last change left them; see headerValueBefore.
    QVariantList m_headerShown;
    // With LinkTypedModels: per line of this opening of AdoItem, the product
    // linked to its typed texts.
    QHash<db::Bookmark, QPair<int, QString>> m_typedModels;
    bool billIsAudited() const;
    // The guards' refusal inside the running transaction: of the lines this
    // save deletes or changes, or (wholeBill) of every stored line of listNO.
    QString useGuardRefusal(bool wholeBill, const QString& listNO);
    // Inside a save of a stored bill: every guard's watch over the bill's
    // lines as stored (its locks taken, its check kept for after the writes).
    void watchGuardedLines(const QString& listNO);
    QList<UseGuard> m_useGuards;
    // The checks the guards' watch gave the running save.
    QList<std::function<QString()>> m_afterWriteChecks;
    NamedFields m_namedFields;
    SourceLinks m_sourceLinks;
    // Re-reads State of the current bill inside the running transaction;
    // false (after showing refusal, or that the bill is gone) when it is
    // refusedState (0 open, 1 audited).
    bool checkStoredState(int refusedState, const QString& refusal);
    void moveBackTo(bool wantAudited);
    void auditOrUnaudit(bool audit);

    core::TDM& m_dm;
    QString m_caption;
    int m_tag;
    QHash<QString, ToolState> m_toolStates;
    bool m_formShown = false;
    bool m_headerEnabled = true;
    bool m_headerReadOnly = false;
    bool m_listEnabled = true;
    bool m_lineGridReadOnly = false;
    QString m_status[4];
    int m_progress = 0;
    int m_progressMax = 0;
    qint64 m_auditAt = -1;                 // clock msecs of the last audit, -1: none
    qint64 m_unauditAt = -1;
};

} // namespace framework
