#pragma once

#include "records.h"

// The event-list import as its patterns define it, with QRegExp, searched as
// the import's description says. It takes time far beyond linear on
// malformed files, so only tests use it, on small inputs, as the measure of
// the import's results.
namespace evtpatterns {

QStringList eventListsOf(const QString &text);
bool routeNameOf(const QString &eventList, QString &name);
QStringList eventsOf(const QString &eventList);
// The stop's fields (ignoring the identifier); false when the event is incomplete.
bool stopFromEvent(const QString &event, cStop &stop);

// What a reading of `text` found, as text: the event lists, the route name
// and each event's stop, by the patterns above or by the import itself, so
// that the two can be compared.
QString readingByPatterns(const QString &text);
QString readingByImport(const QString &text);

} // namespace evtpatterns
