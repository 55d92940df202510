/*
 * Draws and hit-tests a geometry that sits on one coordinate. Both go through displayRect(), which
 * projects the coordinate at the adapter's current zoom and places the picture or dot by its
 * alignment, so the clickable area matches what is drawn. The picture keeps its pixel size at
 * every zoom. The setters emit changed() even when the value is the same.
 */
#include "point.h"

#include "mapadapter.h"

#include <QDebug>
#include <QPainter>

namespace tilemap {

namespace {

const QSize kDotSize(7, 7);

} // namespace

Point::Point(qreal x, qreal y, const QString &name, Alignment alignment)
    : Geometry(name)
    , m_coordinate(x, y)
    , m_alignment(alignment)
{
}

void Point::setCoordinate(const QPointF &coordinate)
{
    m_coordinate = coordinate;
    emit changed();
}

void Point::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    emit changed();
}

QRectF Point::boundingBox() const
{
    return QRectF(m_coordinate, QSizeF(0, 0));
}

QRect Point::displayRect(const MapAdapter *mapadapter) const
{
    const QSize size = m_pixmap.isNull() ? kDotSize : m_pixmap.size();
    const QPoint at = mapadapter->coordinateToDisplay(m_coordinate);
    const int w = size.width();
    const int h = size.height();
    QPoint topLeft;
    switch (m_alignment) {
    case TopLeft:
        topLeft = at;
        break;
    case TopRight:
        topLeft = at - QPoint(w, 0);
        break;
    case TopMiddle:
        // A 32 by 40 picture at (100, 200) starts at (84, 200) here, and at (84, 160) with
        // BottomMiddle.
        topLeft = at - QPoint(w / 2, 0);
        break;
    case BottomLeft:
        topLeft = at - QPoint(0, h);
        break;
    case BottomRight:
        topLeft = at - QPoint(w, h);
        break;
    case BottomMiddle:
        topLeft = at - QPoint(w / 2, h);
        break;
    case Middle:
        // Halves round down, which centres odd sizes exactly: the 7-pixel dot at 100 covers 97 to
        // 103.
        topLeft = at - QPoint(w / 2, h / 2);
        break;
    }
    return QRect(topLeft, size);
}

bool Point::Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const
{
    // The whole rectangle counts, transparent parts of the picture included.
    return isVisible() && displayRect(mapadapter).contains(mapadapter->coordinateToDisplay(coordinate));
}

void Point::draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset)
{
    Q_UNUSED(offset)
    const QRect rect = displayRect(mapadapter);
    // Both rectangles are in world pixels and the painter is already shifted by the caller, so the
    // offset is not applied again.
    if (!rect.intersects(viewport))
        return;
    if (!m_pixmap.isNull()) {
        painter->drawPixmap(rect.topLeft(), m_pixmap);
        return;
    }
    painter->setPen(pen());
    painter->setBrush(pen().color());
    painter->drawEllipse(rect);
}

ImagePoint::ImagePoint(qreal x, qreal y, const QString &fileName, const QString &name, Alignment alignment)
    : Point(x, y, name, alignment)
{
    QPixmap pixmap(fileName);
    // The null picture is still set, so the point remains usable and appears as a dot.
    if (pixmap.isNull())
        qWarning() << "Cannot load the image of a map point:" << fileName;
    setPixmap(pixmap);
}

} // namespace tilemap
