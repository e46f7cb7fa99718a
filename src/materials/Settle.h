#pragma once
// TfrmSettle "数据结转": charges to batches, in one run, the outgoing lines
// that were saved without any charge (no batch named, no picking condition or
// mark, no charge row) of the documents dated in a range, oldest first per
// depot, exactly as the save spreads them; each spread line is marked
// "Settle" so no run takes it again. Committed document by document; a stop
// takes effect after the current line (the lines done so far are committed).
//
// The view shows the range, the hidden material edit (double-click on the
// corner hint), the two progress bars and 运行 / 退出 (停止 while running),
// calls bbRunClick and lets events through via processEvents, which the run
// calls after every line and document.

#include "core/DataModule.h"

#include <QDate>
#include <QObject>
#include <functional>

namespace materials {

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
    core::TDM& m_dm;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace materials
