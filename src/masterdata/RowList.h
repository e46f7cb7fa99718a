#pragma once
// TfrmRowList: a list window that writes each row when it is posted, not on
// 保存 (customers, suppliers, sizes). Posting runs the window's checks
// (rowProblem, with its message, the row staying in editing); the write
// then tests them again and writes the row in one transaction holding the
// table's write lock. A failed write is shown and the row stays in editing
// with what was typed - but for a row another workstation deleted or changed
// meanwhile, which goes back as read, or out of the list when deleted (the
// window browsing, 刷新 at hand).
// 保存 posts the row being edited; 取消 drops it.
// The toolbar follows the row: editing while a row is being edited or
// inserted. 开启预览 starts pressed in every new window and is not stored.

#include "framework/Base1.h"

#include <functional>

namespace masterdata {

class TfrmRowList : public framework::TfrmBase1 {
    Q_OBJECT
public:
    TfrmRowList(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    bool rowEditing() const;

    void FormShow() override;
    void DataSource1StateChange() override;
    void bbSaveClick() override;
    void bbIsPrintPreviewClick() override {}
    void bbPrintClick() override;

protected:
    // The first failing check of the current row: its message and the field
    // to focus; an empty message when the row may be written. Called before
    // the post and again under the write lock.
    struct Problem {
        QString message;
        QString field;
    };
    virtual Problem rowProblem() = 0;
    // Shows a refused row: the message, then (for windows with a record page) its editor.
    virtual void showProblem(const Problem& p);
    // Runs inside the write's transaction before the row is written (a new
    // size adds its columns here).
    virtual void beforeRowWrite() {}
    // After the row was written.
    virtual void afterRowWrite() {}
    // Deletes the current row from the database at once, unless refusal,
    // run inside the delete's transaction, returns a text: then nothing is
    // deleted and the text is returned. A delete that fails (the row gone
    // or changed meanwhile, the database busy, any error) throws with the
    // row back in the list as read - a row another workstation deleted
    // first out of it: nothing of it stays in the cache.
    QString deleteRowNow(const std::function<QString()>& refusal = {});
    // Inside deleteRowNow's transaction, once the row may go, before it goes.
    virtual void rowDeleting() {}
    // One past the highest number of field in table, in use or given before
    // to a record since deleted (GivenNumbers.h); 1 for a table that never
    // gave one.
    int nextNumber(const QString& table, const QString& field);

private:
    void writeRow();
    bool m_writing = false;
};

} // namespace masterdata
