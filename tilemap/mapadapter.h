#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QUrl>

namespace tilemap {

// Turns coordinates (x = longitude, y = latitude, degrees) into pixels of the
// Web-Mercator world at the adapter's current zoom level, and names the
// address of each 256-pixel tile. Display pixels are world pixels: (0, 0) is
// the north-west corner of the world, y grows southwards.
//
// The tile address is a template in which "{x}", "{y}" and "{z}" stand for
// the tile's column, row and zoom level, so that any server with the common
// z/x/y layout can be used.
class MapAdapter
{
public:
    MapAdapter(const QString &serverUrl, int minZoom, int maxZoom);
    virtual ~MapAdapter();

    static constexpr int kTileSize = 256;
    // Web Mercator is undefined at the poles; the square world ends here.
    static constexpr double kMaxLatitude = 85.0511287798066;

    QPoint coordinateToDisplay(const QPointF &coordinate) const;
    QPointF displayToCoordinate(const QPoint &point) const;
    // The unrounded forms, for panning and zooming without drift; the
    // projection is the same for every adapter.
    QPointF coordinateToWorld(const QPointF &coordinate) const { return coordinateToWorld(coordinate, m_zoom); }
    QPointF worldToCoordinate(const QPointF &world) const { return worldToCoordinate(world, m_zoom); }
    static QPointF coordinateToWorld(const QPointF &coordinate, int zoom);
    static QPointF worldToCoordinate(const QPointF &world, int zoom);
    static double worldSize(int zoom);

    int tileSize() const { return kTileSize; }
    int minZoom() const { return m_minZoom; }
    int maxZoom() const { return m_maxZoom; }
    int currentZoom() const { return m_zoom; }
    // Clamped to the adapter's range; the map control keeps all its adapters
    // at its own zoom level.
    void setZoom(int zoom);

    // Width and height of the world in pixels at the current zoom.
    double worldSize() const { return worldSize(m_zoom); }

    QString serverUrl() const { return m_serverUrl; }
    // An address without the three placeholders or with an unusable scheme
    // is refused (returns false) and the previous one kept.
    bool setServerUrl(const QString &serverUrl);
    static bool isValidServerUrl(const QString &serverUrl);

    // Address of tile (x, y) at zoom z; x is taken modulo the world's width,
    // so that the map repeats east and west.
    QUrl query(int x, int y, int z) const;

    // Text the tile provider asks to be shown with its tiles.
    virtual QString attribution() const { return QString(); }

private:
    QString m_serverUrl;
    int m_minZoom;
    int m_maxZoom;
    int m_zoom;
};

// OpenStreetMap's standard tiles.
class OSMMapAdapter : public MapAdapter
{
public:
    static const char *const kDefaultServerUrl;

    explicit OSMMapAdapter(const QString &serverUrl = QString::fromLatin1(kDefaultServerUrl));
    QString attribution() const override;
};

// Google's road, satellite, terrain and hybrid tiles. The hybrid layer holds
// only roads and labels on a transparent ground, to be drawn over satellite.
class GoogleMapAdapter : public MapAdapter
{
public:
    enum LayerType { Road = 0, Satellite = 1, Terrain = 2, Hybrid = 3 };

    explicit GoogleMapAdapter(LayerType type = Road, const QString &serverUrl = QString());
    static QString defaultServerUrl(LayerType type);

    LayerType layerType() const { return m_type; }
    QString attribution() const override;

private:
    LayerType m_type;
};

} // namespace tilemap
