#pragma once

#include "records.h"

#include <QString>

// Where a text of a route is, named as the user sees it on the pages: the
// route's name, the branch, the stop by its number from 1 and its name, the
// field by its label. For every message about a text, whoever writes it.
namespace textplaces {

struct cTextPlace
{
    // 0: the route's own fields; 1: the direct branch, 2: the reverse one.
    int branch = 0;
    // The stop's position in its branch; -1 for a field of the branch or route.
    int stop = -1;
    // The field's label on its page, translated.
    QString field;
};

// The place of a text that visitRouteTexts() names by its field in the
// script ("stops.direct[2].full_name"), in the form it was visited in; `stop`
// is the stop the text belongs to, when it belongs to one.
cTextPlace textPlace(const QString &scriptField, const cStop *stop, bool deviceForm);

// "route "R", direct branch, stop 2 "S"", translated.
QString placeText(const cRoute &route, int branch, int stop);

// "The field "Name" holds "✓", which Windows-1251 cannot encode.", translated.
QString unencodableMessage(const QString &field, const QString &character, const QString &encoding);

// The same, after the place it is in: a line that stands on its own.
QString unencodableProblem(
    const cRoute &route, const cTextPlace &place, const QString &character, const QString &encoding);

} // namespace textplaces
