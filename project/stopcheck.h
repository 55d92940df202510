#pragma once

#include <functional>

// Asked now and then by work that can take long on a large file, such as
// reading one on a worker thread: true once the work is to end early (it was
// cancelled, or its time is up). An empty check never stops anything.
using cStopCheck = std::function<bool()>;

// Whether `check` is set and says to stop.
inline bool mustStop(const cStopCheck &check)
{
    return check && check();
}
