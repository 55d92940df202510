#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cmath>

// The records of a project. Plain values held in Qt lists; their field names
// are the keys under which the route script stores them.

struct cBaseSet
{
    QString current;
    QString next;
    QString last;
};

struct cStop
{
    QString name;
    QString full_name;
    bool is_key_stop = false;
    double lon = 37.619977;
    double lat = 55.753697;
    int radius = 35;
    bool has_course = false;
    int course_value = 0;
    int course_diff = 60;
    QString sound;
    QStringList other_sounds;
    QString other_text;
    QUuid id;
};

struct cBranch
{
    QString first;
    QString last;
    QList<cStop> stops;
};

struct cRoute
{
    QString name;
    QString short_name;
    QString type = QStringLiteral("bidir");
    bool play_sound = true;
    bool display_text = true;
    cBaseSet base_sound;
    cBaseSet base_text;
    cBranch direct;
    cBranch reverse;
    QUuid id;
};

struct cProject
{
    QUuid id = QUuid::createUuid();
    int version = 1;
    QList<cRoute> routes;
};

// Records are found by walking their list from the front and comparing
// identifiers: the first match wins, and nothing is found by position.
template <typename Record> Record *findById(QList<Record> &list, const QUuid &id)
{
    for (Record &record : list) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

template <typename Record> const Record *findById(const QList<Record> &list, const QUuid &id)
{
    for (const Record &record : list) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

// Routes may share an identifier (one script imported twice); they are told
// apart by their order: `occurrence` 0 is the first route carrying `id`, 1 the
// second, and so on. -1 when there is no such route.
inline int routeIndex(const cProject &project, const QUuid &id, int occurrence = 0)
{
    for (int i = 0; i < project.routes.size(); ++i) {
        if (project.routes.at(i).id == id && occurrence-- == 0)
            return i;
    }
    return -1;
}

inline cRoute *findRoute(cProject &project, const QUuid &id, int occurrence = 0)
{
    const int index = routeIndex(project, id, occurrence);
    return index < 0 ? nullptr : &project.routes[index];
}

inline const cRoute *findRoute(const cProject &project, const QUuid &id, int occurrence = 0)
{
    const int index = routeIndex(project, id, occurrence);
    return index < 0 ? nullptr : &project.routes.at(index);
}

// The name for a new record among `taken`: `base`, else the base followed by
// 1, 2 and so on, the first that no record has.
inline QString newRecordName(const QString &base, const QStringList &taken)
{
    QString candidate = base;
    for (int counter = 1; taken.contains(candidate); ++counter)
        candidate = base + QStringLiteral(" %1").arg(counter);
    return candidate;
}

inline cStop *findStop(cBranch &branch, const QUuid &id)
{
    return findById(branch.stops, id);
}

inline const cStop *findStop(const cBranch &branch, const QUuid &id)
{
    return findById(branch.stops, id);
}

// Which of the routes carrying its identifier the route at `index` is.
inline int routeOccurrence(const cProject &project, int index)
{
    int occurrence = 0;
    for (int i = 0; i < index; ++i)
        occurrence += project.routes.at(i).id == project.routes.at(index).id ? 1 : 0;
    return occurrence;
}

// Equal records are written alike. A coordinate that is no number (read
// from a file) equals itself, so that a record always equals its copy.
inline bool sameCoordinate(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline bool operator==(const cBaseSet &a, const cBaseSet &b)
{
    return a.current == b.current && a.next == b.next && a.last == b.last;
}

inline bool operator==(const cStop &a, const cStop &b)
{
    return a.id == b.id && a.name == b.name && a.full_name == b.full_name && a.is_key_stop == b.is_key_stop
        && sameCoordinate(a.lon, b.lon) && sameCoordinate(a.lat, b.lat) && a.radius == b.radius
        && a.has_course == b.has_course && a.course_value == b.course_value && a.course_diff == b.course_diff
        && a.sound == b.sound && a.other_sounds == b.other_sounds && a.other_text == b.other_text;
}

inline bool operator==(const cBranch &a, const cBranch &b)
{
    return a.first == b.first && a.last == b.last && a.stops == b.stops;
}

inline bool operator==(const cRoute &a, const cRoute &b)
{
    return a.id == b.id && a.name == b.name && a.short_name == b.short_name && a.type == b.type
        && a.play_sound == b.play_sound && a.display_text == b.display_text && a.base_sound == b.base_sound
        && a.base_text == b.base_text && a.direct == b.direct && a.reverse == b.reverse;
}

inline bool operator!=(const cRoute &a, const cRoute &b)
{
    return !(a == b);
}
