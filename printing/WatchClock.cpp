/*
 * Gives the program's clock: Qt's monotonic current time in milliseconds, read anew on each call.
 */
#include "printing/WatchClock.h"

#include <QDeadlineTimer>

WatchClock monotonicClock()
{
    return [] { return QDeadlineTimer::current().deadline(); };
}
