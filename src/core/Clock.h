#pragma once
// Time as the program sees it. Windows take it from TDM's clock so dates,
// bill numbers and the five-second timers are testable with a fixed clock.

#include <QDate>
#include <QDateTime>

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Milliseconds on a monotonic scale (for "within five seconds" rules).
    virtual qint64 msecsSinceStart() const = 0;
};

// The workstation's clock.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 msecsSinceStart() const override;
};

// A clock that stands still until told to move (tests).
class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime& t = QDateTime(QDate(2026, 12, 13), QTime(9, 0))) : m_now(t) {}
    QDateTime now() const override { return m_now; }
    qint64 msecsSinceStart() const override { return m_msecs; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceMSecs(qint64 ms) { m_now = m_now.addMSecs(ms); m_msecs += ms; }

private:
    QDateTime m_now;
    qint64 m_msecs = 0;
};

} // namespace core
