#pragma once

#include <QtGlobal>
#include <functional>

// Milliseconds on a clock that never goes back, counted from any start: what the job watchers time their
// rules by (a printer's reason lasting 3 s, a scheduler silent for 5 s). The program's is the system's
// monotonic clock; a test's runs ahead on demand, so a rule is seen without waiting out its seconds.
using WatchClock = std::function<qint64()>;

WatchClock monotonicClock();
