/*
 * Hit testing and drawing both project the points afresh through one helper, so the clickable
 * interior follows the painted one and no projected copy can go stale.
 */
#include "polygon.h"

#include "mapadapter.h"

#include <QPainter>
#include <QPolygonF>

namespace tilemap {

Polygon::Polygon(const QList<QPointF> &coordinates, const QString &name, const QPen &pen, const QBrush &brush)
    : Curve(coordinates, name, pen)
    , m_brush(brush)
{
}

void Polygon::setBrush(const QBrush &brush)
{
    m_brush = brush;
    // Emitted even when the new brush equals the old one.
    emit changed();
}

QPolygonF Polygon::displayPolygon(const MapAdapter *mapadapter) const
{
    // Unrounded, so that a figure keeps its size to the fraction of a pixel.
    QPolygonF polygon;
    const QList<QPointF> coordinates = points();
    polygon.reserve(coordinates.size());
    for (const QPointF &c : coordinates)
        polygon << mapadapter->coordinateToWorld(c);
    return polygon;
}

bool Polygon::Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const
{
    if (!isVisible() || points().size() < 3)
        return false;
    // Odd-even is also drawPolygon()'s default rule, so the unfilled centre of a self-crossing
    // star does not count as inside.
    return displayPolygon(mapadapter).containsPoint(mapadapter->coordinateToWorld(coordinate), Qt::OddEvenFill)
        || Curve::Touches(coordinate, mapadapter);
}

void Polygon::draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset)
{
    Q_UNUSED(offset)
    const QPolygonF polygon = displayPolygon(mapadapter);
    // The margin leaves room for the outline and gives a flat figure, 0 high, a height of 4; a
    // rectangle without height intersects nothing.
    if (polygon.isEmpty() || !polygon.boundingRect().adjusted(-2, -2, 2, 2).intersects(viewport))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen());
    painter->setBrush(m_brush);
    painter->drawPolygon(polygon);
    painter->restore();
}

} // namespace tilemap
