#include "geodesy.h"

#include "mapadapter.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tilemap {

double distanceMetres(const QPointF &from, const QPointF &to)
{
    const double lat1 = qDegreesToRadians(from.y());
    const double lat2 = qDegreesToRadians(to.y());
    const double dLat = lat2 - lat1;
    const double dLon = qDegreesToRadians(to.x() - from.x());
    const double h
        = std::pow(std::sin(dLat / 2), 2) + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(qBound(0.0, h, 1.0)));
}

QPointF destination(const QPointF &from, double metres, double bearing)
{
    const double angle = metres / kEarthRadiusMetres;
    const double b = qDegreesToRadians(bearing);
    const double lat1 = qDegreesToRadians(from.y());
    const double lon1 = qDegreesToRadians(from.x());
    const double lat2 = std::asin(std::sin(lat1) * std::cos(angle) + std::cos(lat1) * std::sin(angle) * std::cos(b));
    const double lon2 = lon1
        + std::atan2(std::sin(b) * std::sin(angle) * std::cos(lat1), std::cos(angle) - std::sin(lat1) * std::sin(lat2));
    return QPointF(qRadiansToDegrees(lon2), qRadiansToDegrees(lat2));
}

double metresPerPixel(double latitude, int zoom)
{
    return 2 * M_PI * kMercatorRadiusMetres * std::cos(qDegreesToRadians(latitude)) / MapAdapter::worldSize(zoom);
}

namespace {

// The point `metres` away from `centre` at `bearing` as the map shows it:
// in a straight line on the screen, at the map's scale at the centre's
// latitude. For the few hundred metres of a zone this is the point on the
// ground, and a circle of such points is round on the screen.
QPointF onScreenCircle(const QPointF &centre, double metres, double bearing)
{
    const QPointF world = MapAdapter::coordinateToWorld(centre, 0);
    const double radius = metres / metresPerPixel(centre.y(), 0);
    const double b = qDegreesToRadians(bearing);
    return MapAdapter::worldToCoordinate(world + QPointF(radius * std::sin(b), -radius * std::cos(b)), 0);
}

} // namespace

QList<QPointF> circleOutline(const QPointF &centre, double radiusMetres, int segments)
{
    QList<QPointF> outline;
    segments = qMax(3, segments);
    outline.reserve(segments);
    for (int i = 0; i < segments; ++i)
        outline << onScreenCircle(centre, radiusMetres, 360.0 * i / segments);
    return outline;
}

QList<QPointF> sectorOutline(const QPointF &centre, double radiusMetres, double from, double to, int segments)
{
    double sweep = std::fmod(to - from, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    // The same bearing twice is the whole circle, not nothing.
    if (sweep == 0 && to != from)
        sweep = 360.0;
    const int steps = qMax(1, int(std::ceil(sweep * qMax(3, segments) / 360.0)));
    QList<QPointF> outline;
    outline.reserve(steps + 2);
    outline << centre;
    for (int i = 0; i <= steps; ++i)
        outline << onScreenCircle(centre, radiusMetres, from + sweep * i / steps);
    return outline;
}

bool fitView(
    const QList<QPointF> &points, const QSize &viewport, int margin, int minZoom, int maxZoom, FittedView *view)
{
    if (points.isEmpty())
        return false;
    // Spans in pixels of zoom 0, where the world is one tile wide.
    QPointF low = MapAdapter::coordinateToWorld(points.first(), 0);
    QPointF high = low;
    for (const QPointF &p : points) {
        const QPointF w = MapAdapter::coordinateToWorld(p, 0);
        low = QPointF(std::min(low.x(), w.x()), std::min(low.y(), w.y()));
        high = QPointF(std::max(high.x(), w.x()), std::max(high.y(), w.y()));
    }
    const double width = std::max(1, viewport.width() - 2 * margin);
    const double height = std::max(1, viewport.height() - 2 * margin);
    const double spanX = high.x() - low.x();
    const double spanY = high.y() - low.y();
    // Each zoom level doubles the spans; the largest that still fits.
    double room = std::numeric_limits<double>::infinity();
    if (spanX > 0)
        room = std::min(room, width / spanX);
    if (spanY > 0)
        room = std::min(room, height / spanY);
    const int zoom = std::isinf(room) ? maxZoom : int(std::floor(std::log2(room)));
    view->zoom = qBound(minZoom, zoom, maxZoom);
    view->centre = MapAdapter::worldToCoordinate((low + high) / 2, 0);
    return true;
}

} // namespace tilemap
