#include "masterdata/RowList.h"

#include "masterdata/GivenNumbers.h"
#include "masterdata/LockedWrite.h"

#include "db/StaleRowError.h"

namespace masterdata {

TfrmRowList::TfrmRowList(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : TfrmBase1(dm, caption, moduleNo, parent)
{
    AdoItem.beforePost = [this](db::Dataset&) {
        // The write checks the row itself, under its lock.
        if (m_writing)
            return;
        const Problem p = rowProblem();
        if (!p.message.isEmpty()) {
            showProblem(p);
            throw db::Abort();
        }
    };
    AdoItem.afterPost = [this](db::Dataset&) { writeRow(); };
}

bool TfrmRowList::rowEditing() const
{
    return AdoItem.state() == db::DatasetState::Edit || AdoItem.state() == db::DatasetState::Insert;
}

void TfrmRowList::FormShow()
{
    TfrmBase1::FormShow();
    setChecked(QStringLiteral("bbIsPrintPreview"), true);
}

void TfrmRowList::DataSource1StateChange()
{
    UpdateButtons(rowEditing());
}

void TfrmRowList::showProblem(const Problem& p)
{
    dm().prompt().info(p.message);
}

void TfrmRowList::writeRow()
{
    // A check under the lock that changes the row (a proposed number moved
    // on) posts it again: that post is checked and written here, once.
    if (m_writing || !AdoItem.hasPendingUpdates())
        return;
    m_writing = true;
    framework::ScopeExit done([this] { m_writing = false; });
    Problem problem;
    try {
        WriteLocked(dm().conn(), updateTable(), [&] {
            problem = rowProblem();
            if (!problem.message.isEmpty())
                throw db::Abort();
            beforeRowWrite();
            AdoItem.applyUpdates(updateTable(), UpdateKeys);
        });
    } catch (const db::Abort&) {
        AdoItem.edit();
        showProblem(problem);
        throw;
    } catch (const db::StaleRowError& e) {
        // Another workstation deleted or changed the row since it was read:
        // what was typed can never be written over it. The row goes back
        // as read (a row deleted meanwhile leaves the list) and the window
        // to browsing, where 刷新 shows what is stored; kept in editing,
        // every 保存 would be refused for it.
        if (e.deleted())
            AdoItem.dropRow(e.row());
        else
            AdoItem.revertRow(e.row());
        UpdateButtons(false);
        throw;
    } catch (const db::DbError&) {
        // Nothing was written: the row goes back into editing with what was typed.
        AdoItem.edit();
        throw;
    }
    afterRowWrite();
}

void TfrmRowList::bbSaveClick()
{
    if (rowEditing())
        AdoItem.post();
    UpdateButtons(false);
}

void TfrmRowList::bbPrintClick()
{
    printGrid(AdoItem, false);
}

QString TfrmRowList::deleteRowNow(const std::function<QString()>& refusal)
{
    const db::Bookmark row = AdoItem.bookmark();
    try {
        db::Transaction tx(dm().conn());
        const QString text = refusal ? refusal() : QString();
        if (!text.isEmpty()) {
            tx.rollback();
            return text;
        }
        rowDeleting();
        AdoItem.remove();
        AdoItem.applyUpdates(updateTable(), UpdateKeys);
        tx.commit();
    } catch (const db::StaleRowError& e) {
        // Another workstation deleted the row first: it leaves the list, as
        // reading it again would show. Changed meanwhile, it is shown again
        // as read (below).
        if (!e.deleted() || !AdoItem.dropRow(row))
            AdoItem.revertRow(row);
        throw;
    } catch (...) {
        // Rolled back (the transaction is gone by now): the row is shown
        // again as read. Left deleted in the cache, the next row written
        // would take its delete along, past the checks above.
        AdoItem.revertRow(row);
        throw;
    }
    return {};
}

int TfrmRowList::nextNumber(const QString& table, const QString& field)
{
    return NextGivenNumber(dm().conn(), table, field);
}

} // namespace masterdata
