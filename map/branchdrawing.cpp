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
