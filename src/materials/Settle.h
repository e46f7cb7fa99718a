#pragma once
// TfrmSettle "数据结转": charges to batches, in one run, the outgoing lines
// that were saved without any charge (no batch named, no picking condition or
// mark, no charge row) of the documents dated in a range, oldest first per
// depot, exactly as the save spreads them; each spread line is marked
// "Settle". With the stock test on a marked line is not taken again; without
// it a line still without a charge, marked or not, waits for the next run or
// receipt (TakeUpWaitingLines below), and the run reads the ledger by day as
// the save does without the test.
//
// Each document is read, spread and written in one transaction under the
// lock an outgoing save takes on its issuing depot, so no save against the
// depot takes or changes its batches in between, and no delete or edit of a
// bill whose charges the spread moves on (they take the same lock) removes
// them meanwhile; a document deleted before its turn is passed over. The
// window's events (processEvents, and with them 停止) run between documents,
// never while the lock is held: a stop takes effect after the current
// document. With the stock test on, the bill's lines charged before take
// part as they do at its save: where a waiting line needs a batch they
// hold, their charges move on to other batches of the bill's day when they
// can. A document whose lines the batches of its day cannot cover (a batch
// would be charged beyond it) is rolled back
// and ends the run in words naming it; the documents before it stay
// settled, it and the rest wait for a later run.
//
// The view shows the range, the hidden material edit (double-click on the
// corner hint), the two progress bars and 运行 / 退出 (停止 while running),
// calls bbRunClick and lets events through via processEvents, which the run
// calls once the list is read and after every document.

#include "core/DataModule.h"
#include "db/Dataset.h"

#include <QDate>
#include <QObject>
#include <functional>

namespace materials {

class BatchSpreader;

// Outgoing lines waiting for their batches, with the stock test off.
//
// A spread line (no batch named) whose depot holds nothing of its material
// for it, on its day or on a receipt after it, is saved without a charge: it
// waits. The receipt that books a batch of its material in its depot (any
// incoming bill at its save, a transfer into the depot, a stock-taking's
// gain at its audit) takes it up inside its own transaction, under the
// depot's lock an outgoing save takes, spreading it as the save does, read
// by day: it takes the batches of its day where the stock from its day on
// holds it (later bills' charges moving on where they must); where its day
// still leaves nothing, it takes up the receipts after its day (what they
// have left, oldest first, the rest beyond the newest). So what is on hand
// is always worth what its batches hold. A line charged to receipts after
// its day is spread again the same way when a receipt dated on or before it
// comes, so that it takes the batches of its day after all. 数据结转 takes
// every waiting line of its range the same way. With the stock test on no
// line waits (the save refuses it) and nothing is taken up here.
//
// depotNO, goodsNos: the receipt's depot and materials; day: its day.
void TakeUpWaitingLines(core::TDM& dm, const QString& depotNO, const QList<int>& goodsNos, const QDate& day);
// The same for a stored receipt: the lines of itemTable under master listNO
// (GoodsIN_Item, GoodsMove_Item with its ToDepotNO, GoodsCheck_Item), its
// depot in depotField.
void TakeUpWaitingLinesOf(core::TDM& dm, const QString& masterTable, const QString& itemTable, const QString& depotField,
                          const QString& listNO);

class TfrmSettle : public QObject {
    Q_OBJECT
public:
    explicit TfrmSettle(core::TDM& dm, QObject* parent = nullptr);

    static inline const QString Caption = QStringLiteral("数据结转");
    core::TDM& dm() const { return m_dm; }

    QDate fromDate;
    QDate toDate;
    QString goodsKeys;            // material numbers, comma separated (hidden edit)
    bool goodsEditVisible = false;
    std::function<void()> processEvents;

    bool running() const { return m_running; }
    bool stopRequested() const { return m_stop; }
    bool runEnabled() const { return !m_running; }
    QString exitCaption() const { return m_running ? QStringLiteral("停止") : QStringLiteral("退出"); }
    int lineProgress = 0, lineCount = 0, docProgress = 0, docCount = 0;
    QString lineLabel = QStringLiteral("进度：");
    QString docLabel = QStringLiteral("总进度：");

    void FormShow();
    void FormActivate();
    void hintDoubleClick() { goodsEditVisible = !goodsEditVisible; Q_EMIT changed(); }
    void bbRunClick();
    // 停止 while running, else closes.
    void bbExitClick();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void pump();
    // One bill, spread and written in one transaction under the lock of its
    // issuing depot, from what is stored then; the words of a bill that
    // could not be settled (rolled back), else empty (also for a bill
    // deleted since the list was read).
    QString settleBill(BatchSpreader& spreader, db::Dataset& charges, const QString& table, const QString& listNO,
                       QString depotNO, const QString& goodsList);
    core::TDM& m_dm;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace materials
