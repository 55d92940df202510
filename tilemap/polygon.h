#pragma once

#include "curve.h"

#include <QBrush>

namespace tilemap {

// A closed figure through a list of coordinates: outlined with the
// geometry's pen, filled with its brush. A click inside it touches it.
class Polygon : public Curve
{
    Q_OBJECT

public:
    explicit Polygon(const QList<QPointF> &coordinates = {}, const QString &name = QString(), const QPen &pen = QPen(),
        const QBrush &brush = QBrush());

    QBrush brush() const { return m_brush; }
    void setBrush(const QBrush &brush);

    bool Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const override;
    void draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) override;

private:
    QPolygonF displayPolygon(const MapAdapter *mapadapter) const;

    QBrush m_brush;
};

} // namespace tilemap
