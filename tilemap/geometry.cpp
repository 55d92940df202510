/*
 * Holds the name, pen and visibility that drawn shapes share. Setting the pen always emits
 * changed(), setting the visibility only when it differs.
 */
#include "geometry.h"

namespace tilemap {

Geometry::Geometry(const QString &name)
    : m_name(name)
{
}

Geometry::~Geometry() = default;

void Geometry::setPen(const QPen &pen)
{
    m_pen = pen;
    emit changed();
}

void Geometry::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit changed();
}

} // namespace tilemap
