#include "mapcontrol.h"

#include "geodesy.h"
#include "geometry.h"
#include "layer.h"
#include "mapadapter.h"
#include "tileloader.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>

#include <iterator>

namespace tilemap {

namespace {

const int kTile = MapAdapter::kTileSize;
// Used while no layer names a zoom range.
const int kDefaultMinZoom = 0;
const int kDefaultMaxZoom = 20;
// How many zoom levels up a stand-in for a missing tile is looked for.
const int kStandInLevels = 4;
// Tiles fetched around the view, so that short pans find them ready.
const int kPrefetchTiles = 1;
const int kWheelStep = 120;
const int kScaleMaxWidth = 150;
const QColor kBackground(0xe4, 0xe2, 0xde);

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero. Pixel
// -1 must fall in tile -1: -((1 + 255) / 256) is -1, while -1 / 256 would give 0 and merge two
// columns.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The largest of 1, 2 and 5 times a power of ten that is at most `limit`.
double roundDistance(double limit)
{
    // The limit must be above zero for the logarithm. A limit of 716 gives a power of 100; 5 * 100
    // fits, so the result is 500.
    const double power = std::pow(10.0, std::floor(std::log10(limit)));
    for (double step : { 5.0, 2.0, 1.0 }) {
        if (step * power <= limit)
            return step * power;
    }
    // Reached only if rounding in the logarithm leaves the power itself just above the limit.
    return power;
}

} // namespace

MapControl::MapControl(QWidget *parent, Qt::WindowFlags windowFlags)
    : QWidget(parent, windowFlags)
    , m_loader(new TileLoader(this))
    , m_failureLine(new QLabel(this))
    , m_retry(new QTimer(this))
{
    // For queued connections and signal spies.
    qRegisterMetaType<const QMouseEvent *>();
    qRegisterMetaType<tilemap::Geometry *>();
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_loader, &TileLoader::tileReady, this, &MapControl::tileReady);
    connect(m_loader, &TileLoader::tileFailed, this, &MapControl::tileFailed);

    m_failureLine->setObjectName(QStringLiteral("tileFailureLine"));
    // Clicks and drags there are the map's.
    m_failureLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_failureLine->setAutoFillBackground(true);
    m_failureLine->setContentsMargins(6, 3, 6, 3);
    QPalette palette = m_failureLine->palette();
    palette.setColor(QPalette::Window, QColor(255, 243, 205, 235));
    palette.setColor(QPalette::WindowText, QColor(110, 20, 0));
    m_failureLine->setPalette(palette);
    m_failureLine->hide();
    connect(m_retry, &QTimer::timeout, this, &MapControl::scheduleTileRequests);
}

MapControl::~MapControl()
{
    // A layer that is a child of this widget is deleted by the QWidget destructor, when m_layers
    // is already gone; its destroyed signal must not reach forgetLayer() then.
    for (Layer *l : qAsConst(m_layers))
        l->disconnect(this);
}

void MapControl::addLayer(Layer *layer)
{
    if (!layer || m_layers.contains(layer))
        return;
    m_layers.append(layer);
    connect(layer, &Layer::updateRequest, this, &MapControl::layerChanged);
    connect(layer, &QObject::destroyed, this, &MapControl::forgetLayer);
    // The new layer's range may narrow the shared one.
    setZoom(m_zoom);
    // setZoom() returns early when the level stays the same, so the new layer's adapter has to be
    // given the zoom here.
    layer->mapadapter()->setZoom(m_zoom);
    layerChanged(true);
}

void MapControl::removeLayer(Layer *layer)
{
    if (!m_layers.removeOne(layer))
        return;
    // Also cuts the destroyed connection. The layer itself lives on, and the map keeps its zoom
    // level even if the shared range is wider now.
    layer->disconnect(this);
    layerChanged(true);
}

void MapControl::forgetLayer(QObject *layer)
{
    for (int i = 0; i < m_layers.size(); ++i) {
        // When destroyed is emitted the Layer part of the object has already been torn down, so
        // the pointer is only compared, never used as a layer.
        if (static_cast<QObject *>(m_layers.at(i)) == layer) {
            m_layers.removeAt(i);
            layerChanged(true);
            return;
        }
    }
}

// Where several layers share a name, the one added first is returned; null if there is none.
Layer *MapControl::layer(const QString &layername) const
{
    for (Layer *l : m_layers) {
        if (l->layername() == layername)
            return l;
    }
    return nullptr;
}

void MapControl::zoomRange(int *lowest, int *highest) const
{
    *lowest = kDefaultMinZoom;
    *highest = kDefaultMaxZoom;
    if (m_layers.isEmpty())
        return;
    *lowest = m_layers.first()->mapadapter()->minZoom();
    *highest = m_layers.first()->mapadapter()->maxZoom();
    // The shared range is the overlap of the adapters' ranges: 0 to 19 and 5 to 17 give 5 to 17.
    for (const Layer *l : m_layers) {
        *lowest = qMax(*lowest, l->mapadapter()->minZoom());
        *highest = qMin(*highest, l->mapadapter()->maxZoom());
    }
    // Ranges without overlap collapse to the highest minimum, so that the qBound() in setZoom()
    // gets a valid pair: 0 to 5 and 10 to 18 give 10 to 10.
    if (*lowest > *highest)
        *highest = *lowest;
}

QPoint MapControl::topLeft() const
{
    // At zoom 0 with the centre at longitude and latitude 0, the world centre is (128, 128); a 300
    // by 200 widget then starts at (-22, 28). A negative x lies in the repeated world to the west.
    const QPointF centre = MapAdapter::coordinateToWorld(m_center, m_zoom);
    return QPoint(qFloor(centre.x() - width() / 2.0), qFloor(centre.y() - height() / 2.0));
}

QPointF MapControl::displayToCoordinate(const QPoint &widgetPoint) const
{
    QPointF c = MapAdapter::worldToCoordinate(QPointF(topLeft() + widgetPoint), m_zoom);
    // East or west of the repeated world, the longitude is the world's own.
    c.setX(std::remainder(c.x(), 360.0));
    return c;
}

QPoint MapControl::coordinateToWidget(const QPointF &coordinate) const
{
    // Gives the place in the world's own copy, not in a repeated one, so the result can lie
    // outside the widget while a copy of the point is in view.
    return MapAdapter::coordinateToWorld(coordinate, m_zoom).toPoint() - topLeft();
}

void MapControl::centreOnWorld(const QPointF &world)
{
    // Changes only m_center; the caller must follow with viewMoved(). The centre stops at the
    // world's north and south edges but wraps east and west, where longitude 190 becomes -170.
    const double size = MapAdapter::worldSize(m_zoom);
    const QPointF clamped(world.x(), qBound(0.0, world.y(), size));
    QPointF c = MapAdapter::worldToCoordinate(clamped, m_zoom);
    c.setX(std::remainder(c.x(), 360.0));
    m_center = c;
}

void MapControl::setView(const QPointF &coordinate)
{
    centreOnWorld(MapAdapter::coordinateToWorld(coordinate, m_zoom));
    viewMoved();
}

void MapControl::setZoom(int zoomlevel)
{
    int lowest = 0;
    int highest = 0;
    zoomRange(&lowest, &highest);
    const int zoom = qBound(lowest, zoomlevel, highest);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // Geometries are drawn and hit-tested through these adapters, so they must be at the new level
    // before viewMoved() lets anyone see it.
    for (Layer *l : qAsConst(m_layers))
        l->mapadapter()->setZoom(m_zoom);
    viewMoved();
}

void MapControl::zoomAround(const QPoint &widgetPoint, int zoom)
{
    // Has to be read before setZoom(), while the widget point still refers to the old scale.
    const QPointF under = displayToCoordinate(widgetPoint);
    // With a 400 by 300 widget and the mouse at (300, 150) this is (100, 0): after the zoom, the
    // new centre is put 100 pixels west of the point under the mouse.
    const QPointF fromCentre = QPointF(widgetPoint) - QPointF(width() / 2.0, height() / 2.0);
    const int before = m_zoom;
    setZoom(zoom);
    if (m_zoom == before)
        return;
    // Keeps the coordinate under the mouse where it was on the screen.
    centreOnWorld(MapAdapter::coordinateToWorld(under, m_zoom) - fromCentre);
    // setZoom() has already announced the new level with the old centre; this second viewChanged
    // carries the final centre.
    viewMoved();
}

void MapControl::viewMoved()
{
    update();
    scheduleTileRequests();
    emit viewChanged(m_center, m_zoom);
}

void MapControl::updateRequestNew()
{
    m_loader->forgetFailures();
    scheduleTileRequests();
    update();
}

void MapControl::setMouseMode(MouseMode mousemode)
{
    m_mouseMode = mousemode;
}

void MapControl::showScale(bool visible)
{
    m_showScale = visible;
    update();
}

void MapControl::showCrosshairs(bool visible)
{
    m_showCrosshairs = visible;
    update();
}

void MapControl::enablePersistentCache(const QDir &path, int sizeInMB)
{
    // Widening before the multiplication matters: 2048 MB is 2^31 bytes, one more than a 32-bit
    // int holds.
    m_loader->setPersistentCache(path, qint64(sizeInMB) * 1024 * 1024);
}

void MapControl::layerChanged(bool tiles)
{
    if (tiles)
        scheduleTileRequests();
    update();
}

void MapControl::scheduleTileRequests()
{
    // Many view changes in one turn of the event loop make one round of
    // requests, sent after the caller has finished setting up (its proxy too).
    if (m_requestScheduled)
        return;
    m_requestScheduled = true;
    QMetaObject::invokeMethod(this, &MapControl::requestTiles, Qt::QueuedConnection);
}

void MapControl::requestTiles()
{
    // Cleared first, so that a change from here on can queue another round.
    m_requestScheduled = false;
    m_tilesInView.clear();
    // A hidden map fetches nothing; showing it asks again.
    if (!isVisible()) {
        m_loader->retainOnly({});
        return;
    }
    const QPoint origin = topLeft();
    const int rows = 1 << m_zoom;
    const int left = floorDiv(origin.x(), kTile);
    // The last visible pixel, hence the -1: an origin of 0 and a width of 512 end in column 1, not
    // 2.
    const int right = floorDiv(origin.x() + width() - 1, kTile);
    const int top = floorDiv(origin.y(), kTile);
    const int bottom = floorDiv(origin.y() + height() - 1, kTile);

    QSet<QUrl> wanted;
    m_serverOfTile.clear();
    m_serversInView.clear();
    for (const Layer *l : qAsConst(m_layers)) {
        if (!l->isVisible() || l->layertype() != Layer::Tiles)
            continue;
        const MapAdapter *adapter = l->mapadapter();
        m_serversInView.insert(adapter->serverUrl());
        for (int y = top - kPrefetchTiles; y <= bottom + kPrefetchTiles; ++y) {
            if (y < 0 || y >= rows)
                continue;
            for (int x = left - kPrefetchTiles; x <= right + kPrefetchTiles; ++x) {
                const QUrl url = adapter->query(x, y, m_zoom);
                const bool inView = x >= left && x <= right && y >= top && y <= bottom;
                // The rectangle is in world pixels. tileReady() shifts it by the origin of that
                // moment, so it still fits if the map was panned while the tile was loading.
                if (inView)
                    m_tilesInView.insert(url, QRect(x * kTile, y * kTile, kTile, kTile));
                wanted.insert(url);
                m_serverOfTile.insert(url, adapter->serverUrl());
            }
        }
    }
    showFailure();
    m_loader->retainOnly(wanted);
    // Those in view first, so that they are on the wire before the margin.
    for (auto it = m_tilesInView.constBegin(); it != m_tilesInView.constEnd(); ++it)
        m_loader->request(it.key());
    for (const QUrl &url : qAsConst(wanted))
        m_loader->request(url);
}

void MapControl::tileReady(const QUrl &url)
{
    const auto it = m_tilesInView.constFind(url);
    if (it != m_tilesInView.constEnd())
        update(it.value().translated(-topLeft()));
    // One tile that arrives is enough to clear the failure recorded for its server.
    if (m_failures.remove(m_serverOfTile.value(url)))
        showFailure();
}

void MapControl::tileFailed(const QUrl &url, const QString &reason)
{
    // A tile no longer wanted says nothing of the map in view.
    const auto server = m_serverOfTile.constFind(url);
    if (server == m_serverOfTile.constEnd())
        return;
    // Kept while the layer is hidden too: its tiles are not asked for again
    // at once, and shown again they are still missing.
    m_failures.insert(server.value(), { tileSource(url), reason, ++m_failureCount });
    showFailure();
}

QString MapControl::tileFailure() const
{
    // The latest failure of a layer in view.
    Failure latest;
    for (auto it = m_failures.constBegin(); it != m_failures.constEnd(); ++it) {
        if (m_serversInView.contains(it.key()) && it.value().order > latest.order)
            latest = it.value();
    }
    if (latest.order == 0)
        return QString();
    // The two-argument arg() replaces both markers in one pass, so a percent sequence inside the
    // source is not mistaken for a marker.
    return tr("Map tiles from %1 are not loading: %2").arg(latest.source, latest.reason);
}

void MapControl::showFailure()
{
    const QString text = tileFailure();
    m_failureLine->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        m_retry->stop();
        return;
    }
    // The timer repeats until the failure text is empty. Starting it again while active would
    // restart its interval, and a stream of failures could put off the retry for good.
    if (!m_retry->isActive())
        m_retry->start(m_loader->retryAfter());
    // One line, however narrow the map.
    const QMargins margins = m_failureLine->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    m_failureLine->setText(m_failureLine->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, room)));
    m_failureLine->setGeometry(0, 0, width(), m_failureLine->sizeHint().height());
    m_failureLine->raise();
}

void MapControl::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), kBackground);
    const QPoint origin = topLeft();
    // Layers added later are painted over earlier ones; mouseReleaseEvent() searches the other way
    // round.
    for (const Layer *l : qAsConst(m_layers)) {
        if (!l->isVisible())
            continue;
        if (l->layertype() == Layer::Tiles)
            drawTiles(painter, l, origin);
        drawGeometries(painter, l, origin);
    }
    if (m_showCrosshairs)
        drawCrosshairs(painter);
    if (m_showScale)
        drawScale(painter);
    drawAttribution(painter);
}

void MapControl::drawTiles(QPainter &painter, const Layer *layer, const QPoint &origin) const
{
    const MapAdapter *adapter = layer->mapadapter();
    // A painter without a clip reports an empty rectangle; the whole widget is drawn then.
    const QRect area = painter.clipBoundingRect().isEmpty() ? rect() : painter.clipBoundingRect().toAlignedRect();
    const int rows = 1 << m_zoom;
    const int left = floorDiv(origin.x() + area.left(), kTile);
    const int right = floorDiv(origin.x() + area.right(), kTile);
    // Rows are limited to the world, but columns are not: query() wraps x, which repeats the map
    // east and west.
    const int top = qMax(0, floorDiv(origin.y() + area.top(), kTile));
    const int bottom = qMin(rows - 1, floorDiv(origin.y() + area.bottom(), kTile));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QRect target(x * kTile - origin.x(), y * kTile - origin.y(), kTile, kTile);
            const QPixmap tile = m_loader->tile(adapter->query(x, y, m_zoom));
            if (!tile.isNull())
                painter.drawPixmap(target, tile);
            else
                drawStandIn(painter, layer, x, y, target);
        }
    }
}

// Fills a missing tile with the enlarged matching part of the nearest ancestor at hand. For tile
// (13, 6), two levels up is tile (3, 1); a 256-pixel parent has parts of 64 pixels, and the mask 3
// picks part (1, 2), so the source starts at (64, 128). If none is found, nothing is drawn and
// what lies below stays visible.
bool MapControl::drawStandIn(QPainter &painter, const Layer *layer, int x, int y, const QRect &target) const
{
    const MapAdapter *adapter = layer->mapadapter();
    const int columns = 1 << m_zoom;
    // The shifts and masks below need a column inside the world: with 4 columns, -1 becomes 3.
    const int column = ((x % columns) + columns) % columns;
    for (int up = 1; up <= kStandInLevels && m_zoom - up >= adapter->minZoom(); ++up) {
        const QPixmap parent = m_loader->tile(adapter->query(column >> up, y >> up, m_zoom - up));
        if (parent.isNull())
            continue;
        const int part = parent.width() >> up;
        const int mask = (1 << up) - 1;
        const QRect source((column & mask) * part, (y & mask) * part, part, part);
        painter.drawPixmap(target, parent, source);
        return true;
    }
    return false;
}

void MapControl::drawGeometries(QPainter &painter, const Layer *layer, const QPoint &origin) const
{
    const QRect viewport(origin, size());
    for (Geometry *g : layer->geometries()) {
        if (!g->isVisible())
            continue;
        painter.save();
        // Puts the painter's origin at the world's north-west corner, as Geometry::draw() expects;
        // save and restore keep one geometry's pen and transform from the next.
        painter.translate(-origin);
        g->draw(&painter, layer->mapadapter(), viewport, origin);
        painter.restore();
    }
}

void MapControl::drawCrosshairs(QPainter &painter) const
{
    const QPoint c(width() / 2, height() / 2);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(c - QPoint(10, 0), c + QPoint(10, 0));
    painter.drawLine(c - QPoint(0, 10), c + QPoint(0, 10));
}

void MapControl::drawScale(QPainter &painter) const
{
    const double scale = metresPerPixel(m_center.y(), m_zoom);
    if (scale <= 0)
        return;
    // At 4.777 metres per pixel, 150 pixels span about 716 metres, so the bar stands for 500
    // metres and is 105 pixels long.
    const double metres = roundDistance(kScaleMaxWidth * scale);
    const int length = qRound(metres / scale);
    const QString label = metres >= 1000 ? tr("%1 km").arg(metres / 1000) : tr("%1 m").arg(metres);

    const QPoint start(12, height() - 14);
    const QPoint end = start + QPoint(length, 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The wide pale stroke goes first and leaves a rim around the black one, so the bar shows on
    // dark tiles too.
    for (const QPen &pen : { QPen(QColor(255, 255, 255, 200), 4), QPen(Qt::black, 2) }) {
        painter.setPen(pen);
        painter.drawLine(start, end);
        painter.drawLine(start, start - QPoint(0, 6));
        painter.drawLine(end, end - QPoint(0, 6));
    }
    painter.drawText(QRect(start.x() + 4, start.y() - 24, length, 18), Qt::AlignLeft | Qt::AlignBottom, label);
    painter.restore();
}

void MapControl::drawAttribution(QPainter &painter) const
{
    QStringList texts;
    for (const Layer *l : m_layers) {
        const QString text = l->mapadapter()->attribution();
        // Only visible tile layers are credited, and layers with the same text share one entry.
        if (l->isVisible() && l->layertype() == Layer::Tiles && !text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    if (texts.isEmpty())
        return;
    const QString text = texts.join(QLatin1String(" | "));
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    painter.save();
    painter.setFont(font);
    QRect box = painter.fontMetrics().boundingRect(text).adjusted(-4, -1, 4, 1);
    box.moveBottomRight(rect().bottomRight());
    painter.fillRect(box, QColor(255, 255, 255, 180));
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void MapControl::mousePressEvent(QMouseEvent *event)
{
    m_buttonDown = true;
    m_moved = false;
    m_pressPos = event->pos();
    m_lastPos = event->pos();
    emit mouseEventCoordinate(event, displayToCoordinate(event->pos()));
}

void MapControl::mouseMoveEvent(QMouseEvent *event)
{
    // Any movement with a button down rules out a click, in every mouse mode and even if the mouse
    // returns to where it was pressed.
    if (m_buttonDown && event->pos() != m_pressPos)
        m_moved = true;
    if (m_buttonDown && m_mouseMode == Panning && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->pos() - m_lastPos;
        const QPointF centre = MapAdapter::coordinateToWorld(m_center, m_zoom);
        // The content follows the mouse: dragging 10 pixels to the right moves the centre 10
        // pixels west.
        centreOnWorld(centre - QPointF(delta));
        viewMoved();
    }
    m_lastPos = event->pos();
    emit mouseEventCoordinate(event, displayToCoordinate(event->pos()));
}

void MapControl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_buttonDown && !m_moved;
    m_buttonDown = false;
    emit mouseEventCoordinate(event, displayToCoordinate(event->pos()));
    if (!click)
        return;
    // Worked out after the signal, so it matches the view as the listeners left it.
    const QPointF coordinate = displayToCoordinate(event->pos());
    for (auto l = m_layers.crbegin(); l != m_layers.crend(); ++l) {
        if (!(*l)->isVisible() || !(*l)->takesEvents())
            continue;
        // geometries() returns a new list at each call, so both iterators must come from this one
        // copy.
        const QList<Geometry *> geometries = (*l)->geometries();
        for (auto g = geometries.crbegin(); g != geometries.crend(); ++g) {
            if ((*g)->isVisible() && (*g)->Touches(coordinate, (*l)->mapadapter())) {
                // Only the topmost hit is reported. Returning at once means the lists are not
                // touched again after a listener may have changed them.
                emit geometryClicked(*g, event->pos());
                return;
            }
        }
    }
}

// The release that follows counts as a click again, so a double click on a geometry can report it
// twice.
void MapControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second press for the listeners; the map does not zoom by itself.
    mousePressEvent(event);
}

void MapControl::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // Listeners hear of the wheel even when zooming by wheel is switched off.
    emit mouseWheel(delta);
    event->accept();
    if (!m_wheelEnabled)
        return;
    // Fine-grained wheels (touchpads) add up to whole steps.
    m_wheelRest += delta;
    // Division towards zero keeps the rest's sign: three turns of 50 make 150, one step with 30
    // left over; three of -50 make one step down with -30 left.
    const int steps = m_wheelRest / kWheelStep;
    m_wheelRest -= steps * kWheelStep;
    if (steps != 0)
        zoomAround(event->position().toPoint(), m_zoom + steps);
}

void MapControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Fits the failure line and its shortened text to the new width.
    showFailure();
    scheduleTileRequests();
}

void MapControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Makes up for the requests that requestTiles() skips while the map is hidden.
    scheduleTileRequests();
}

} // namespace tilemap
