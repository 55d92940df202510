#include "canglepointer.h"

#include "mapadapter.h"

#include <QPainter>
#include <QtMath>

namespace {

const int kShaftLength = 70;
const int kHeadLength = 13;
const int kHeadAngle = 160;
const int kSectorLength = 50;
const double kDegreesToRadians = 0.017453292519943295;

// The pixel at `distance` along compass `bearing` (degrees) from `from`;
// screen y grows downwards, so north is minus y.
QPoint along(const QPoint &from, double bearing, int distance)
{
    const double b = bearing * kDegreesToRadians;
    return from + QPoint(qRound(std::sin(b) * distance), -qRound(std::cos(b) * distance));
}

} // namespace

cAnglePointer::cAnglePointer()
    : tilemap::Curve({}, QString())
{
}

void cAnglePointer::setCenter(const QPointF &center)
{
    m_center = center;
}

void cAnglePointer::setCourse(int course, int diff)
{
    m_course = course;
    m_diff = diff;
    m_courseSet = true;
}

void cAnglePointer::setDiff(int diff)
{
    m_diff = diff;
}

bool cAnglePointer::course(int *course, int *diff) const
{
    if (course)
        *course = m_course;
    if (diff)
        *diff = m_diff;
    return m_courseSet;
}

QRectF cAnglePointer::boundingBox() const
{
    return QRectF(m_center, QSizeF(0.01, 0.01));
}

bool cAnglePointer::Touches(const QPointF &coordinate, const tilemap::MapAdapter *mapadapter) const
{
    // Clicks while the pointer is shown set the course; they never select it.
    Q_UNUSED(coordinate)
    Q_UNUSED(mapadapter)
    return false;
}

void cAnglePointer::draw(
    QPainter *painter, const tilemap::MapAdapter *mapadapter, const QRect &viewport, const QPoint offset)
{
    Q_UNUSED(viewport)
    Q_UNUSED(offset)
    if (!m_courseSet)
        return;
    painter->save();
    // Antialiasing is all that Qt 5.15 still honours of the smoothing hints.
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setWidth(2);
    pen.setColor(Qt::red);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);

    const QPoint origin = mapadapter->coordinateToDisplay(m_center);
    const QPoint tip = along(origin, m_course, kShaftLength);
    painter->drawLine(origin, tip);
    // An open head: two strokes back from the tip.
    painter->drawLine(tip, along(tip, m_course + kHeadAngle, kHeadLength));
    painter->drawLine(tip, along(tip, m_course + (360 - kHeadAngle), kHeadLength));

    pen.setWidth(1);
    painter->setPen(pen);
    const double half = m_diff * 0.5;
    painter->drawLine(origin, along(origin, m_course + half, kSectorLength));
    painter->drawLine(origin, along(origin, m_course - half, kSectorLength));
    painter->restore();
}
