// Project files and route scripts: openProject() and importRouteLua() on any
// text, and a round trip of whatever they read; the program's own reader of
// its form on the same text, which either leaves it to Lua or reads what
// Lua reads. The seeds in the program's own form make most inputs texts
// that are nearly so.
#include "fuzzcommon.h"
#include "readercompare.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    for (const bool project : { true, false }) {
        const QString disagreement = readercompare::disagreement(text, project);
        if (!disagreement.isEmpty()) {
            std::fprintf(stderr, "The readers disagree: %s\n", qPrintable(disagreement));
            std::abort();
        }
    }

    const QString input = fuzz::writeInput(data, size);
    cProjectManager manager;
    const bool opened = manager.openProject(input);
    QString error;
    const bool imported = manager.importRouteLua(input, error);
    if (opened || imported)
        fuzz::checkRoundTrip(manager);
    return 0;
}
