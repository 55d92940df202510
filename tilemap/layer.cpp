/*
 * Keeps the list of geometries drawn on a layer and turns their signals into updateRequest(). A
 * geometry's change, arrival or departure asks for a repaint only, while switching the layer's
 * visibility also reports that the needed tiles may differ. Each geometry is connected when added
 * and disconnected when removed, so list and connections must change together.
 */
#include "layer.h"

#include "geometry.h"

namespace tilemap {

Layer::Layer(const QString &layername, MapAdapter *mapadapter, LayerType layertype, bool takeevents)
    : m_name(layername)
    , m_adapter(mapadapter)
    , m_type(layertype)
    , m_takeEvents(takeevents)
{
}

Layer::~Layer()
{
    // Geometries outlive the layer; they must not call back into it.
    for (Geometry *g : qAsConst(m_geometries))
        g->disconnect(this);
}

void Layer::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit updateRequest(true);
}

void Layer::addGeometry(Geometry *geometry)
{
    // A second entry would also connect twice, and every change would then request two repaints.
    if (!geometry || m_geometries.contains(geometry))
        return;
    m_geometries.append(geometry);
    connect(geometry, &QObject::destroyed, this, &Layer::forget);
    connect(geometry, &Geometry::changed, this, [this] { emit updateRequest(false); });
    emit updateRequest(false);
}

void Layer::removeGeometry(Geometry *geometry, bool qDeleteObject)
{
    if (!m_geometries.removeOne(geometry))
        return;
    // Without this, a geometry that lives on after removal would keep requesting repaints from
    // this layer.
    geometry->disconnect(this);
    if (qDeleteObject)
        delete geometry;
    emit updateRequest(false);
}

void Layer::clearGeometries(bool qDeleteObject)
{
    // Working on a copy lets the member list be empty before the first delete, so it never holds a
    // dangling pointer; the whole batch then ends in one update request.
    const QList<Geometry *> all = m_geometries;
    m_geometries.clear();
    for (Geometry *g : all) {
        g->disconnect(this);
        if (qDeleteObject)
            delete g;
    }
    emit updateRequest(false);
}

void Layer::forget(QObject *geometry)
{
    // Only the QObject part is left at this point, so compare addresses.
    for (int i = 0; i < m_geometries.size(); ++i) {
        if (static_cast<QObject *>(m_geometries.at(i)) == geometry) {
            // Removal comes before the signal, so that a receiver reading geometries() no longer
            // finds the dying object. One match is enough, as addGeometry() refuses duplicates.
            m_geometries.removeAt(i);
            emit updateRequest(false);
            return;
        }
    }
}

MapLayer::MapLayer(const QString &layername, MapAdapter *mapadapter, bool takeevents)
    : Layer(layername, mapadapter, Layer::Tiles, takeevents)
{
}

GeometryLayer::GeometryLayer(const QString &layername, MapAdapter *mapadapter, bool takeevents)
    : Layer(layername, mapadapter, Layer::Geometries, takeevents)
{
}

} // namespace tilemap
