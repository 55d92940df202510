// Project files and route scripts: openProject() and importRouteLua() on any
// text, and a round trip of whatever they read.
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::writeInput(data, size);
    cProjectManager manager;
    const bool opened = manager.openProject(input);
    QString error;
    const bool imported = manager.importRouteLua(input, error);
    if (opened || imported)
        fuzz::checkRoundTrip(manager);
    return 0;
}
