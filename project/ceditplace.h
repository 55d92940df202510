#pragma once

#include <QMetaType>
#include <QUuid>

// Where an edit was made: the route and the page and, on the Stops page, the
// branch and the stop. Undoing or redoing the edit shows this place again.
struct cEditPlace
{
    enum Page { RouteList, RoutePage, StopsPage };

    QUuid route;
    // Routes may share an identifier: 0 is the first route carrying `route`
    // in the project's order, 1 the second, and so on.
    int occurrence = 0;
    Page page = RouteList;
    // 0 the direct branch, 1 the reverse one.
    int branch = 0;
    // The stop shown in the branch; null for none.
    QUuid stop;
};

inline bool operator==(const cEditPlace &a, const cEditPlace &b)
{
    return a.route == b.route && a.occurrence == b.occurrence && a.page == b.page && a.branch == b.branch
        && a.stop == b.stop;
}

Q_DECLARE_METATYPE(cEditPlace)
