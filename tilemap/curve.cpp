/*
 * Keeps a list of longitude/latitude points and draws them as an open line. Drawing and hit
 * testing both project the points through the map adapter on every call, so no pixel positions are
 * stored, while the bounding box stays in degrees. Replacing the points or the pen emits
 * changed().
 */
#include "curve.h"

#include "mapadapter.h"

#include <QLineF>
#include <QPainter>
#include <QPolygon>

namespace tilemap {

namespace {

// How far from the line, in pixels beyond half the pen's width, a click
// still hits it.
const double kClickSlack = 3.0;

// Projects p onto the line through a and b, with t clamped so that a point beyond an end is
// measured to that end: for a (0,0), b (10,0) and p (13,4), t drops from 1.3 to 1 and the distance
// is 5. A segment of no length takes t = 0 instead of dividing by zero.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / length2, 1.0) : 0.0;
    return QLineF(p, a + t * ab).length();
}

} // namespace

Curve::Curve(const QList<QPointF> &coordinates, const QString &name, const QPen &pen)
    : Geometry(name)
    , m_coordinates(coordinates)
{
    setPen(pen);
}

void Curve::setCoordinates(const QList<QPointF> &coordinates)
{
    m_coordinates = coordinates;
    emit changed();
}

QRectF Curve::boundingBox() const
{
    if (m_coordinates.isEmpty())
        return QRectF();
    QPointF low = m_coordinates.first();
    QPointF high = low;
    for (const QPointF &c : m_coordinates) {
        low = QPointF(qMin(low.x(), c.x()), qMin(low.y(), c.y()));
        high = QPointF(qMax(high.x(), c.x()), qMax(high.y(), c.y()));
    }
    // A single point gives a rectangle of zero size, which QRectF::isEmpty() reports as empty
    // although its position is valid.
    return QRectF(low, high);
}

bool Curve::Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const
{
    if (!isVisible() || m_coordinates.isEmpty())
        return false;
    const QPointF click = mapadapter->coordinateToDisplay(coordinate);
    const double reach = pen().widthF() / 2.0 + kClickSlack;
    QPointF previous = mapadapter->coordinateToDisplay(m_coordinates.first());
    // The first pass pairs the first point with itself, so a curve of one point can still be hit.
    for (const QPointF &c : m_coordinates) {
        const QPointF current = mapadapter->coordinateToDisplay(c);
        if (distanceToSegment(click, previous, current) <= reach)
            return true;
        previous = current;
    }
    return false;
}

void Curve::draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset)
{
    Q_UNUSED(viewport)
    Q_UNUSED(offset)
    QPolygon line;
    for (const QPointF &c : m_coordinates)
        line << mapadapter->coordinateToDisplay(c);
    painter->setPen(pen());
    painter->drawPolyline(line);
}

} // namespace tilemap
