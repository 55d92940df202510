#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMouseEvent>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QUrl>
#include <QWidget>

class QDir;
class QLabel;
class QTimer;

namespace tilemap {

class Geometry;
class Layer;
class TileLoader;

// A slippy map: the tiles of its layers, drawn in the order the layers were
// added (hidden layers left out), with each layer's geometries over its
// tiles. The user pans by dragging and zooms with the wheel, both of which
// can be turned off. Tiles come in asynchronously; each arrival repaints only
// its own square, and while a tile is missing a closer-zoomed parent in
// memory stands in for it, so zooming does not flash blank.
//
// While the tiles of a visible layer fail, one line over the map names their
// server and why; it goes when a tile of that layer arrives, and while the
// layer is hidden. Meanwhile the tiles in view are asked for again whenever
// the loader lets a failed tile be retried, so that a server that comes back
// fills the map without the user moving it.
//
// The map control uses its layers but does not own them.
class MapControl : public QWidget
{
    Q_OBJECT

public:
    enum MouseMode { Panning, None };

    explicit MapControl(QWidget *parent = nullptr, Qt::WindowFlags windowFlags = Qt::WindowFlags());
    ~MapControl() override;

    void addLayer(Layer *layer);
    void removeLayer(Layer *layer);
    Layer *layer(const QString &layername) const;
    QList<Layer *> layers() const { return m_layers; }

    QPointF currentCoordinate() const { return m_center; }
    int currentZoom() const { return m_zoom; }
    // Centres the map on a coordinate (x = longitude, y = latitude).
    void setView(const QPointF &coordinate);
    // Clamped to the zoom range that all the layers' adapters share.
    void setZoom(int zoomlevel);
    void zoomIn() { setZoom(m_zoom + 1); }
    void zoomOut() { setZoom(m_zoom - 1); }
    // Asks again for every tile in view, also those that failed, and repaints.
    void updateRequestNew();

    void setMouseMode(MouseMode mousemode);
    MouseMode mouseMode() const { return m_mouseMode; }
    // The wheel zooms while this is on; mouseWheel() is emitted either way.
    void enableMouseWheelEvents(bool enabled = true) { m_wheelEnabled = enabled; }
    bool mouseWheelEventsEnabled() const { return m_wheelEnabled; }
    void showScale(bool visible);
    void showCrosshairs(bool visible);
    // Keeps downloaded tiles in `path`, up to the given size.
    void enablePersistentCache(const QDir &path, int sizeInMB);

    // Between the widget's pixels and coordinates.
    QPointF displayToCoordinate(const QPoint &widgetPoint) const;
    QPoint coordinateToWidget(const QPointF &coordinate) const;

    TileLoader *tileLoader() const { return m_loader; }
    // The line shown over the map while tiles fail, whole; empty while none do.
    QString tileFailure() const;
    QSize sizeHint() const override { return QSize(400, 300); }

signals:
    // Every press, release, double click and movement of the mouse (movements
    // without a button only with mouse tracking on), with the coordinate
    // under the mouse.
    void mouseEventCoordinate(const QMouseEvent *event, const QPointF coordinate);
    void mouseWheel(int delta);
    void viewChanged(const QPointF &coordinate, int zoom);
    // A click without movement on a geometry of a layer that takes events;
    // the topmost geometry is named.
    void geometryClicked(tilemap::Geometry *geometry, QPoint widgetPoint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // World pixel of the widget's top-left corner at the current zoom.
    QPoint topLeft() const;
    void zoomRange(int *lowest, int *highest) const;
    // Moves the view so that the world pixel `world` is at the widget's centre.
    void centreOnWorld(const QPointF &world);
    void zoomAround(const QPoint &widgetPoint, int zoom);
    void viewMoved();
    void scheduleTileRequests();
    void requestTiles();
    void tileReady(const QUrl &url);
    void tileFailed(const QUrl &url, const QString &reason);
    void showFailure();
    void layerChanged(bool tiles);
    void forgetLayer(QObject *layer);

    void drawTiles(QPainter &painter, const Layer *layer, const QPoint &origin) const;
    bool drawStandIn(QPainter &painter, const Layer *layer, int x, int y, const QRect &target) const;
    void drawGeometries(QPainter &painter, const Layer *layer, const QPoint &origin) const;
    void drawScale(QPainter &painter) const;
    void drawCrosshairs(QPainter &painter) const;
    void drawAttribution(QPainter &painter) const;

    QList<Layer *> m_layers;
    TileLoader *m_loader;
    QPointF m_center;
    int m_zoom = 0;
    MouseMode m_mouseMode = Panning;
    bool m_wheelEnabled = true;
    bool m_showScale = false;
    bool m_showCrosshairs = true;
    bool m_buttonDown = false;
    bool m_moved = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    int m_wheelRest = 0;
    bool m_requestScheduled = false;
    // The tiles in view, with their squares in world pixels.
    QHash<QUrl, QRect> m_tilesInView;
    // Tile layers are told apart by their adapters' addresses, as layers of
    // one server may fail apart (a road layer served, its labels not).
    struct Failure
    {
        QString source; // the server, as the line names it
        QString reason;
        // Later failures have higher numbers.
        quint64 order = 0;
    };
    // By address, the layers whose last tile failed.
    QHash<QString, Failure> m_failures;
    quint64 m_failureCount = 0;
    // The addresses of the visible tile layers, and of each tile asked for.
    QSet<QString> m_serversInView;
    QHash<QUrl, QString> m_serverOfTile;
    QLabel *m_failureLine;
    QTimer *m_retry;
};

} // namespace tilemap

Q_DECLARE_METATYPE(const QMouseEvent *)
