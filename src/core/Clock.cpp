/*
 * Reads the local wall time, and counts monotonic milliseconds from the first msecsSinceStart
 * call.
 */
#include "core/Clock.h"

#include <QElapsedTimer>

namespace core {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::msecsSinceStart() const
{
    // The static is initialised once per process, so every SystemClock shares one zero point.
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}

} // namespace core
