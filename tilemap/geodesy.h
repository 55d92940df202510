#pragma once

#include <QList>
#include <QPointF>
#include <QSize>

// Geometry on the Earth, apart from any widget: distances and directions on
// a sphere, the scale of the Web-Mercator map, outlines of circles and
// sectors as coordinates, and the view that shows a set of points.
// Coordinates are x = longitude, y = latitude in degrees; bearings are
// compass bearings in degrees (0 north, 90 east).
namespace tilemap {

// The Earth's mean radius, for distances on the ground.
constexpr double kEarthRadiusMetres = 6371008.8;
// The radius of Web Mercator's sphere: its world is 2 pi of these wide.
constexpr double kMercatorRadiusMetres = 6378137.0;

// Great-circle distance (haversine).
double distanceMetres(const QPointF &from, const QPointF &to);
// The point `metres` away from `from` along the great circle that leaves it
// at `bearing`.
QPointF destination(const QPointF &from, double metres, double bearing);
// Ground metres that one pixel of the map spans at a latitude and zoom.
double metresPerPixel(double latitude, int zoom);

// A circle on the ground as the map draws it, round on the screen with the
// radius that the map's scale gives at the centre's latitude: `segments`
// points, the first due north of the centre, clockwise; the outline closes
// from the last point to the first.
QList<QPointF> circleOutline(const QPointF &centre, double radiusMetres, int segments = 96);
// A sector of that circle from bearing `from` clockwise to bearing `to`:
// the centre, then the arc, with a point at least every 360 / `segments`
// degrees; closes back to the centre.
QList<QPointF> sectorOutline(const QPointF &centre, double radiusMetres, double from, double to, int segments = 96);

struct FittedView
{
    QPointF centre;
    int zoom = 0;
};
// The highest zoom within [minZoom, maxZoom] at which all `points` fit into
// a view of `viewport` pixels with `margin` pixels left free on every side,
// and the centre that does it. False for no points.
bool fitView(
    const QList<QPointF> &points, const QSize &viewport, int margin, int minZoom, int maxZoom, FittedView *view);

} // namespace tilemap
