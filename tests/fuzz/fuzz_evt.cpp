// Event-list files: importRouteEvt() on any bytes, and a round trip of the
// route it adds.
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::writeInput(data, size);
    cProjectManager manager;
    QString error;
    if (manager.importRouteEvt(input, error))
        fuzz::checkRoundTrip(manager);
    else if (error.isEmpty())
        std::abort();
    return 0;
}
