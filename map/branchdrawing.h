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
// Zones of a branch, in branch order, for finding the ones that overlap;
// a zone not placed, or without a radius, overlaps nothing.
struct Circle
{
    bool placed;
    QPointF centre;
    int radius;
};
struct Overlap
{
    int first;
    int second;
    double metres;
};
// Every pair of zones that overlap, by how much, first before second.
QList<Overlap> overlaps(const QList<Circle> &circles);
// The kind of zone `index` of `overlapping` is drawn as.
Zone zoneKind(int index, const QList<Overlap> &overlapping, bool current);

// The headings in which the stop triggers, inside its zone.
tilemap::Polygon *sector(const QPointF &centre, int radius, int course, int deviation);
tilemap::Curve *line(const QList<QPointF> &centres);
// Stop `number` (from 1), named from zoom 15 on.
tilemap::Dot *stop(const QPointF &centre, int number, const QString &name);

} // namespace branchdrawing
