#pragma once

#include "records.h"
#include "stopcheck.h"

// Event-list files (*.evt) are XML-like text, read by regular expressions
// rather than parsed: what the patterns do not recognise is ignored.

// The texts of the file's event lists, one per branch, from an opening
// eventlist tag to the next closing one. Once `stopCheck` says so, the search
// ends with the lists found until then.
QStringList eventListsOf(const QString &text, const cStopCheck &stopCheck = {});

// The route name: the first name element of the first event list, normally
// the list's own. False when there is none.
bool routeNameOf(const QString &eventList, QString &name);

// The texts of the list's events, one per stop, in travel order; as far as
// they were found when `stopCheck` says to end.
QStringList eventsOf(const QString &eventList, const cStopCheck &stopCheck = {});

// Fills a default-constructed stop from the text of one event; false when
// the event is incomplete (the caller then drops the stop).
bool stopFromEvent(const QString &event, cStop &stop);

// Gives the stop the played files, paths on the device's memory card: the
// first as its sound, the others as its further sounds.
void setPlayedSounds(cStop &stop, const QStringList &files);
