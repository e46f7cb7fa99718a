#include "masterdata/RowList.h"

#include "masterdata/GivenNumbers.h"
#include "masterdata/LockedWrite.h"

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
    return {};
}

int TfrmRowList::nextNumber(const QString& table, const QString& field)
{
    return NextGivenNumber(dm().conn(), table, field);
}

} // namespace masterdata
