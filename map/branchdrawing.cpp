/*
 * Turns the stops of a branch into map geometries in one set of colours and works out which zones
 * overlap. A caller passes all circles to the overlap search first, then asks for a zone's kind
 * with that result, and builds the polygon for that kind. The indexes in the result are positions
 * in the list of circles, so the caller has to keep to the same numbering. No pointer to a
 * geometry is kept here.
 */
#include "branchdrawing.h"

#include "curve.h"
#include "dot.h"
#include "geodesy.h"
#include "polygon.h"
#include "spheredistance.h"

#include <QBrush>
#include <QColor>
#include <QPen>

namespace branchdrawing {

namespace {

const QColor kZoneColour(0, 102, 204);
const QColor kOtherZoneColour(110, 110, 110);
const QColor kOverlapColour(230, 80, 0);
const QColor kSectorColour(200, 0, 0);
const QColor kLineColour(60, 60, 60, 170);
const QColor kDotColour(0x33, 0x44, 0x55);
// Names of the stops show from this zoom level on.
const int kCaptionZoom = 15;

QBrush translucent(const QColor &colour, int alpha)
{
    QColor c = colour;
    c.setAlpha(alpha);
    return QBrush(c);
}

} // namespace

tilemap::Polygon *zone(const QPointF &centre, int radius, Zone kind)
{
    const QColor colour = kind == Zone::Overlap ? kOverlapColour
        : kind == Zone::Current                 ? kZoneColour
                                                : kOtherZoneColour;
    return new tilemap::Polygon(tilemap::circleOutline(centre, radius), QString(),
        QPen(colour, kind == Zone::Other ? 1 : 2), translucent(colour, kind == Zone::Current ? 50 : 35));
}

QList<Overlap> overlaps(const QList<Circle> &circles)
{
    QList<Overlap> found;
    for (int i = 0; i < circles.size(); ++i) {
        const Circle &a = circles.at(i);
        if (!a.placed || a.radius <= 0)
            continue;
        // Starting after `i` gives each pair once, with the smaller index first.
        for (int j = i + 1; j < circles.size(); ++j) {
            const Circle &b = circles.at(j);
            if (!b.placed || b.radius <= 0)
                continue;
            // Radii of 50 and 40 with centres 70 m apart give 20. Circles that just touch give 0
            // and do not count. Concentric circles give the sum of their radii, so this is not the
            // width of the shared area.
            const double overlap = a.radius + b.radius - tilemap::distanceMetres(a.centre, b.centre);
            if (overlap > 0)
                found << Overlap { i, j, overlap };
        }
    }
    return found;
}

Zone zoneKind(int index, const QList<Overlap> &overlapping, bool current)
{
    // Overlap wins over Current: the current stop 2 in a pair (2, 3) is drawn as Overlap. An index
    // of -1 matches no pair.
    for (const Overlap &o : overlapping) {
        if (o.first == index || o.second == index)
            return Zone::Overlap;
    }
    return current ? Zone::Current : Zone::Other;
}

tilemap::Polygon *sector(const QPointF &centre, int radius, int course, int deviation)
{
    // As the course pointer draws it and the drive test checks it.
    const cCourseSector headings = courseSector(course, deviation);
    return new tilemap::Polygon(tilemap::sectorOutline(centre, radius, headings.from, headings.to), QString(),
        QPen(kSectorColour, 1), translucent(kSectorColour, 90));
}

tilemap::Curve *line(const QList<QPointF> &centres)
{
    return new tilemap::Curve(centres, QString(), QPen(kLineColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

tilemap::Dot *stop(const QPointF &centre, int number, const QString &name)
{
    auto *dot = new tilemap::Dot(centre, QString::number(number), name, name);
    dot->setColours(kDotColour, Qt::white);
    dot->setCaptionZoom(kCaptionZoom);
    return dot;
}

} // namespace branchdrawing
