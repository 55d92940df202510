#pragma once

#include <QList>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

namespace tilemap {

class MapAdapter;

// Something drawn over the tiles of a layer. Coordinates are x = longitude,
// y = latitude in degrees.
//
// draw() gets a painter whose origin is the world's north-west corner, so
// that the display points of the adapter's coordinateToDisplay() can be drawn
// as they are; `viewport` is the visible part of the world in those pixels
// and `offset` its top-left corner.
class Geometry : public QObject
{
    Q_OBJECT

public:
    explicit Geometry(const QString &name = QString());
    ~Geometry() override;

    QString name() const { return m_name; }

    virtual QRectF boundingBox() const = 0;
    // Whether a click at `coordinate` hits this geometry.
    virtual bool Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const = 0;
    virtual void draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) = 0;
    virtual bool hasPoints() const { return false; }
    virtual bool hasClickedPoints() const { return false; }
    virtual void setPen(const QPen &pen);
    virtual QList<QPointF> clickedPoints() const { return {}; }
    virtual QList<QPointF> points() const { return {}; }
    virtual void setVisible(bool visible);

    QPen pen() const { return m_pen; }
    bool isVisible() const { return m_visible; }

signals:
    // The geometry looks different now; its layer asks the map for a repaint.
    void changed();

private:
    QString m_name;
    QPen m_pen;
    bool m_visible = true;
};

} // namespace tilemap
