#pragma once

#include "curve.h"

// A stop's course condition on the map: an arrow from the stop in the
// direction of the heading, and two shorter lines at the edges of the
// allowed sector around it. Angles are compass bearings in whole degrees
// (0 up, 90 right); the figure is measured in screen pixels, so it keeps its
// size at every zoom level. The pointer stays hidden until a course is set.
class cAnglePointer : public tilemap::Curve
{
    Q_OBJECT

public:
    cAnglePointer();

    void setCenter(const QPointF &center);
    void setCourse(int course, int diff);
    void setDiff(int diff);
    // Writes the heading and the diff where asked; returns whether a course
    // was set.
    bool course(int *course, int *diff) const;

    QRectF boundingBox() const override;
    bool Touches(const QPointF &coordinate, const tilemap::MapAdapter *mapadapter) const override;
    void draw(
        QPainter *painter, const tilemap::MapAdapter *mapadapter, const QRect &viewport, const QPoint offset) override;
    QList<QPointF> points() const override { return {}; }

private:
    QPointF m_center;
    bool m_courseSet = false;
    int m_course = 0;
    // The whole width of the allowed sector; its edges lie half of it on
    // either side of the heading.
    int m_diff = 0;
};
