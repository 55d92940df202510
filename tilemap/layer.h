#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace tilemap {

class Geometry;
class MapAdapter;

// One layer of the map: the tiles of its adapter (for a map layer) with its
// geometries drawn over them. The layer uses its adapter and geometries but
// owns neither; a geometry that is destroyed leaves the layer by itself.
class Layer : public QObject
{
    Q_OBJECT

public:
    enum LayerType { Tiles, Geometries };

    Layer(const QString &layername, MapAdapter *mapadapter, LayerType layertype, bool takeevents = true);
    ~Layer() override;

    QString layername() const { return m_name; }
    MapAdapter *mapadapter() const { return m_adapter; }
    LayerType layertype() const { return m_type; }
    // Whether clicks on the layer's geometries are reported.
    bool takesEvents() const { return m_takeEvents; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // Adding a geometry that is already there changes nothing.
    void addGeometry(Geometry *geometry);
    void removeGeometry(Geometry *geometry, bool qDeleteObject = false);
    void clearGeometries(bool qDeleteObject = false);
    QList<Geometry *> geometries() const { return m_geometries; }

signals:
    // Something the layer shows has changed; `tiles` when the set of tiles
    // it needs may have changed as well.
    void updateRequest(bool tiles);

private:
    void forget(QObject *geometry);

    QString m_name;
    MapAdapter *m_adapter;
    LayerType m_type;
    bool m_takeEvents;
    bool m_visible = true;
    QList<Geometry *> m_geometries;
};

// A layer that shows its adapter's tiles.
class MapLayer : public Layer
{
    Q_OBJECT

public:
    MapLayer(const QString &layername, MapAdapter *mapadapter, bool takeevents = true);
};

// A layer of geometries only; its adapter places them.
class GeometryLayer : public Layer
{
    Q_OBJECT

public:
    GeometryLayer(const QString &layername, MapAdapter *mapadapter, bool takeevents = true);
};

} // namespace tilemap
