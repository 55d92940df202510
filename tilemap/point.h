#pragma once

#include "geometry.h"

#include <QPixmap>

namespace tilemap {

// A geometry at one coordinate, drawn as a picture (or a small dot when it
// has none). The alignment says which point of the picture stands on the
// coordinate: BottomMiddle puts the tip of a pin there.
class Point : public Geometry
{
    Q_OBJECT

public:
    enum Alignment { TopLeft, TopRight, TopMiddle, BottomLeft, BottomRight, BottomMiddle, Middle };

    Point(qreal x, qreal y, const QString &name = QString(), Alignment alignment = Middle);

    QPointF coordinate() const { return m_coordinate; }
    void setCoordinate(const QPointF &coordinate);
    Alignment alignment() const { return m_alignment; }
    QPixmap pixmap() const { return m_pixmap; }

    QRectF boundingBox() const override;
    bool Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const override;
    void draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) override;
    bool hasPoints() const override { return true; }
    QList<QPointF> points() const override { return { m_coordinate }; }

protected:
    void setPixmap(const QPixmap &pixmap);

private:
    // Where the picture (or the dot) is drawn, in display pixels.
    QRect displayRect(const MapAdapter *mapadapter) const;

    QPointF m_coordinate;
    Alignment m_alignment;
    QPixmap m_pixmap;
};

// A point drawn as the picture in an image file (or resource).
class ImagePoint : public Point
{
    Q_OBJECT

public:
    ImagePoint(
        qreal x, qreal y, const QString &fileName, const QString &name = QString(), Alignment alignment = Middle);
};

} // namespace tilemap
