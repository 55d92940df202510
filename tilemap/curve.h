#pragma once

#include "geometry.h"

namespace tilemap {

// A line through a list of coordinates, drawn with the geometry's pen; the
// base of drawn line figures.
class Curve : public Geometry
{
    Q_OBJECT

public:
    explicit Curve(const QList<QPointF> &coordinates = {}, const QString &name = QString(), const QPen &pen = QPen());

    void setCoordinates(const QList<QPointF> &coordinates);

    QRectF boundingBox() const override;
    bool Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const override;
    void draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) override;
    bool hasPoints() const override { return !m_coordinates.isEmpty(); }
    QList<QPointF> points() const override { return m_coordinates; }

private:
    QList<QPointF> m_coordinates;
};

} // namespace tilemap
