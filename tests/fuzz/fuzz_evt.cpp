// Event-list files: importRouteEvt() on any bytes, a round trip of the route
// it adds, and what the import reads compared with what the import's
// patterns read.
#include "evtpatterns.h"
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

    const auto *text = reinterpret_cast<const char *>(data);
    const QString decoded = QString::fromLocal8Bit(text, int(qstrnlen(text, uint(size))));
    if (evtpatterns::readingByImport(decoded) != evtpatterns::readingByPatterns(decoded))
        std::abort();
    return 0;
}
