/*
 * Draws a disc of fixed pixel size at a coordinate, with a short text inside and, from a chosen
 * zoom level on, a caption to its right. Size, font and caption position all derive from the
 * diameter, so the dot does not grow with the map. The setters emit changed() so that the new look
 * is repainted, and clicks are tested against the disc alone, not the caption.
 */
#include "dot.h"

#include "mapadapter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tilemap {

namespace {

// Room between the disc and its caption.
const int kCaptionGap = 4;

} // namespace

Dot::Dot(const QPointF &coordinate, const QString &text, const QString &caption, const QString &name)
    : Point(coordinate.x(), coordinate.y(), name, Middle)
    , m_text(text)
    , m_caption(caption)
{
}

void Dot::setCaptionZoom(int zoom)
{
    m_captionZoom = zoom;
    emit changed();
}

bool Dot::captionShown(const MapAdapter *mapadapter) const
{
    return !m_caption.isEmpty() && mapadapter->currentZoom() >= m_captionZoom;
}

void Dot::setColours(const QColor &fill, const QColor &ink)
{
    m_fill = fill;
    m_ink = ink;
    emit changed();
}

void Dot::setDiameter(int pixels)
{
    // Below 4 pixels the diameter is raised to 4, so zero and negative values still leave a disc
    // to draw.
    m_diameter = qMax(4, pixels);
    emit changed();
}

bool Dot::Touches(const QPointF &coordinate, const MapAdapter *mapadapter) const
{
    const QPoint d = mapadapter->coordinateToDisplay(coordinate) - mapadapter->coordinateToDisplay(this->coordinate());
    return isVisible() && QPoint::dotProduct(d, d) * 4 <= m_diameter * m_diameter;
}

void Dot::draw(QPainter *painter, const MapAdapter *mapadapter, const QRect &viewport, const QPoint offset)
{
    Q_UNUSED(offset)
    const QPoint at = mapadapter->coordinateToDisplay(coordinate());
    const bool caption = captionShown(mapadapter);
    QFont font = painter->font();
    // The text scales with the disc: the default diameter of 18 gives 11 pixels, and small discs
    // stop at 6.
    font.setPixelSize(qMax(6, m_diameter * 11 / 18));
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Around the dot's centre: text far out in the world's pixels (tens of
    // millions at street level) would be placed beyond the painter's reach.
    const QRect disc(-m_diameter / 2, -m_diameter / 2, m_diameter, m_diameter);
    // QRect::right() is left + width - 1, so a disc of 18 ends at 8 and its caption starts at 12.
    const QRect captionRect = caption ? QRect(disc.right() + kCaptionGap, -metrics.height() / 2,
                                  metrics.horizontalAdvance(m_caption) + 4, metrics.height())
                                      : QRect();
    // The margin of 2 covers the outline and the halo, whose strokes reach up to 1.5 pixels past
    // their shapes. Leaving here is possible without restore() because the painter has not been
    // touched yet.
    if (!disc.united(captionRect).adjusted(-2, -2, 2, 2).translated(at).intersects(viewport))
        return;

    painter->save();
    painter->translate(at);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font);
    painter->setPen(QPen(Qt::white, 1.5));
    painter->setBrush(m_fill);
    painter->drawEllipse(disc);
    painter->setPen(m_ink);
    painter->drawText(disc, Qt::AlignCenter, m_text);
    if (caption) {
        // A light halo keeps the caption legible on any tiles.
        QPainterPath path;
        // addText() takes the baseline, not the top; half of ascent minus descent below the centre
        // puts the caption's middle level with the disc's.
        path.addText(captionRect.left(), (metrics.ascent() - metrics.descent()) / 2.0, font, m_caption);
        painter->setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        // The letters are filled after the halo, since its stroke also runs inward and would
        // otherwise thin them.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_fill);
        painter->drawPath(path);
    }
    painter->restore();
}

} // namespace tilemap
