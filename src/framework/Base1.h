#pragma once
// TfrmBase1: the headless base of the windows that edit one table as a flat
// list (users, size types, lookup lists, supplier types, depots and
// workshops ...). Every insert, change and delete waits in AdoItem's cache
// until 保存 writes them all in one transaction; closing with pending changes
// asks whether to save them.
//
// A derived window sets, in its constructor, AdoItem's SQL (a single-table
// SELECT), the declared fields with their labels and any field handlers;
// UpdateTable / UpdateKeys when the table or its key cannot be read from the
// SQL's "FROM" line. It overrides handlers by name and calls the base.
//
// Rights positions: 1 add and edit (and typing into the grid), 2 delete,
// 3 query, 4 save as, 5 print setup, 6 print and preview.

#include "db/Dataset.h"
#include "framework/NamedRecords.h"
#include "framework/SourceLines.h"
#include "framework/ToolForm.h"

namespace framework {

class TfrmBase1 : public ToolForm {
    Q_OBJECT
public:
    TfrmBase1(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);
    ~TfrmBase1() override;

    db::Dataset AdoItem;
    db::Dataset ADOQuery1;
    // The table 保存 writes to and its key; empty: the table of the "FROM"
    // line and its primary key from the schema registry.
    QString UpdateTable;
    QStringList UpdateKeys;

    QList<ToolItem> toolItems() const override;
    // Toolbar browsing (false) or editing (true), by the rights.
    virtual void UpdateButtons(bool editing);
    virtual void RefreshList();
    bool editingToolbar() const { return !toolState(QStringLiteral("bbRefresh")).enabled; }

    // ---- handlers (published names; override and call the base) -------------
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    void takeFormContext() override;
    bool FormCloseQuery() override;
    // Before a step that reads the list again (a pick of new rows): rows not
    // yet saved are never dropped without asking. 是 saves them (false when
    // the save did not land, the rows kept), 否 drops them, 取消 keeps them;
    // true when the step may go on.
    bool unsavedRowsSettled();
    void FormClose() override;
    virtual void AdoItemAfterOpen();
    virtual void DataSource1StateChange();
    virtual void DataSource1DataChange();
    virtual void bbAddClick();
    // The row Down, Tab or Enter adds past the last one in the grid: the row
    // 新增 adds, with what 新增 fills in (a category, a proposed number), but
    // neither its page nor its focus moves. False: no row may be added now.
    virtual bool appendGridRow();
    virtual void bbEditClick();
    virtual void bbDelClick();
    virtual void bbSaveClick();
    virtual void bbCancelClick();
    void bbRefreshClick() override;
    void bbPrintClick() override;
    // Title click: sorts by the marked columns (a row being typed is posted first).
    virtual void DBGrid1TitleClick(const QList<SortMark>& marks);

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return AdoItem; }
    // Writes the cache in one transaction, under the table's save lock
    // (framework/LockedSave.h), after uniqueRowsRefusal() found nothing.
    // A refusal is shown (caption "提示", warning) and ends the step with
    // db::Abort, the changes kept in the cache - all but a change that can
    // never land: of a row another workstation changed, audited or
    // un-audited since it was read (back as read), of a row it deleted
    // (gone from the list), or a delete refused by what is stored (the row
    // listed again as stored). With no other change left the list is read
    // again; else the next 保存 writes the other rows only.
    void writeCache();
    // The uniqueness test of a window whose rows carry numbers or names that
    // must stay unique: the message refusing the save, empty when every
    // cached row may be written. It runs inside the save transaction, after
    // a second workstation saving the same table has finished, so it sees
    // that workstation's rows; a test only at post time cannot. None here.
    virtual QString uniqueRowsRefusal() { return {}; }
    // The row a stored-state refusal is about: its bookmark, and the values
    // stored in it now (field: value) that it shows once its change is out.
    struct RefusedRow {
        db::Bookmark row = -1;
        QVariantMap stored;
    };
    // The test, inside the same transaction and before uniqueRowsRefusal(),
    // that the rows about to be changed or deleted are still in the state
    // they were read in (the audited list: audited or not); the refusal,
    // empty when they are, naming in refused the row it is about. Such a
    // change can never land: writeCache takes it out of the cache, the row
    // showing what is stored, the other rows' edits kept. None here.
    virtual QString storedStateRefusal(const QString& table, RefusedRow& refused)
    {
        Q_UNUSED(table);
        Q_UNUSED(refused);
        return {};
    }
    // The test, inside the same transaction right after
    // storedStateRefusal(), that the rows the cache deletes may go (no
    // stored row names them, counted then); the refusal, empty when they
    // may, naming in kept the deleted rows it refuses. Such a delete can
    // never land as asked: writeCache takes it out of the cache, the row
    // listed again as stored, and the other rows' edits wait for the next
    // 保存 - kept, every later 保存 would be refused for it, and the first
    // one after the rows naming it are gone would delete it unasked.
    // None here.
    virtual QString deletesRefusal(QList<db::Bookmark>& kept)
    {
        Q_UNUSED(kept);
        return {};
    }
    QString updateTable() const;
    // A column of the rows holding the number of a customer, supplier,
    // product or material (nameField: the name shown for it): the save
    // refuses, inside its transaction, a number it brings in that the
    // record's table no longer holds, as a bill's save does (NamedRecords.h).
    void nameRecords(const QString& field, NamedKind kind, const QString& nameField = {})
    {
        m_namedFields.add(AdoItem, field, kind, nameField);
    }
    // A column of the rows holding the id of the line a row was picked
    // from (an order line): the save, inside its transaction after the
    // records above, takes the source lines' save lock and refuses a row it
    // brings in whose source line is gone, naming the source bill, as a
    // bill's save does (SourceLines.h). link.lines nullptr: AdoItem.
    void linkSources(SourceLink link)
    {
        if (!link.lines)
            link.lines = &AdoItem;
        m_sourceLinks.add(std::move(link));
    }
    // The test, inside the same transaction right after the source lines'
    // save locks above, that what the rows this save adds or raises take of
    // their source lines is still open there, counted from what is stored
    // then; the refusal, empty when it is. None here.
    virtual QString takenBeyondOpenRefusal() { return {}; }
    // The rights positions of query, save as, print setup and print.
    virtual int findPosition() const { return 3; }
    virtual int saveAsPosition() const { return 4; }
    virtual int setupPosition() const { return 5; }
    virtual int printPosition() const { return 6; }
    // The rights rules after the editing switch; the audited list adds its own.
    virtual void applyRights();

private:
    void wireDataset();
    // The tail of a refusal once the change of a row that cannot land was
    // taken out of the cache (out; otherwise: what to do instead): row, and
    // that the other rows wait for the next 保存; with none left the list
    // is read again and says so.
    QString afterTakingOut(bool out, const QString& row, const QString& otherwise);
    bool m_formShown = false;
    NamedFields m_namedFields;
    SourceLinks m_sourceLinks;
};

} // namespace framework
