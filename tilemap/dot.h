#pragma once

#include "point.h"

#include <QColor>

namespace tilemap {

// A point drawn as a round disc of a fixed size in pixels with a short text
// in it (a number, say), and a caption beside it once the map is zoomed in
// far enough for captions not to crowd each other.
class Dot : public Point
{
    Q_OBJECT

public:
    Dot(const QPointF &coordinate, const QString &text, const QString &caption = QString(),
        const QString &name = QString());

    QString text() const { return m_text; }
    QString caption() const { return m_caption; }
    // The caption shows from this zoom level on.
    void setCaptionZoom(int zoom);
    int captionZoom() const { return m_captionZoom; }
    bool captionShown(const MapAdapter *mapadapter) const;
    void setColours(const QColor &fill, const QColor &ink);
    QColor fill() const { return m_fill; }
    void setDiameter(int pixels);
    int diameter() const { return m_diameter; }

    bool Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const override;
    void draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) override;

private:
    QString m_text;
    QString m_caption;
    int m_captionZoom = 15;
    QColor m_fill = QColor(0x33, 0x44, 0x55);
    QColor m_ink = Qt::white;
    int m_diameter = 18;
};

} // namespace tilemap
