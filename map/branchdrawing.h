#pragma once

#include <QList>
#include <QPointF>
#include <QString>

namespace tilemap {
class Curve;
class Dot;
class Polygon;
} // namespace tilemap

// How a branch looks on a map, for every window that draws one: zones,
// course sectors, the numbered stops and the line joining them. The
// geometries are new and owned by the caller.
namespace branchdrawing {

// The stop being edited stands out in blue; the rest of its branch is grey,
// and zones that overlap are orange, whoever they belong to.
enum class Zone { Current, Other, Overlap };
tilemap::Polygon *zone(const QPointF &centre, int radius, Zone kind);
// The headings in which the stop triggers, inside its zone.
tilemap::Polygon *sector(const QPointF &centre, int radius, int course, int deviation);
tilemap::Curve *line(const QList<QPointF> &centres);
// Stop `number` (from 1), named from zoom 15 on.
tilemap::Dot *stop(const QPointF &centre, int number, const QString &name);

} // namespace branchdrawing
