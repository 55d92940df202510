/*
 * Projects longitude and latitude to Web-Mercator world pixels and back, and builds tile addresses
 * from a template. The static functions do the arithmetic for a given zoom; the display functions
 * use them at the adapter's current zoom, in whole pixels. A template is stored only after
 * isValidServerUrl() accepts it, and query() fills the stored one without further checks. The
 * provider classes add a zoom range, a default template and an attribution.
 */
#include "mapadapter.h"

#include <QtMath>

namespace tilemap {

namespace {

const QString kX = QStringLiteral("{x}");
const QString kY = QStringLiteral("{y}");
const QString kZ = QStringLiteral("{z}");

} // namespace

MapAdapter::MapAdapter(const QString &serverUrl, int minZoom, int maxZoom)
    : m_minZoom(minZoom)
    , m_maxZoom(maxZoom)
    , m_zoom(minZoom)
{
    setServerUrl(serverUrl);
}

MapAdapter::~MapAdapter() = default;

void MapAdapter::setZoom(int zoom)
{
    m_zoom = qBound(m_minZoom, zoom, m_maxZoom);
}

double MapAdapter::worldSize(int zoom)
{
    // Doubles with each level: 256 at zoom 0, 2048 at zoom 3.
    return kTileSize * std::ldexp(1.0, zoom);
}

QPointF MapAdapter::coordinateToWorld(const QPointF &coordinate, int zoom)
{
    const double size = worldSize(zoom);
    // The clamp keeps tan and 1/cos finite; latitude 90 gives the same y as kMaxLatitude, about 0.
    const double lat = qDegreesToRadians(qBound(-kMaxLatitude, coordinate.y(), kMaxLatitude));
    const double x = (coordinate.x() + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * size;
    return QPointF(x, y);
}

QPointF MapAdapter::worldToCoordinate(const QPointF &world, int zoom)
{
    const double size = worldSize(zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = M_PI - 2.0 * M_PI * world.y() / size;
    return QPointF(lon, qRadiansToDegrees(std::atan(std::sinh(n))));
}

QPoint MapAdapter::coordinateToDisplay(const QPointF &coordinate) const
{
    return coordinateToWorld(coordinate).toPoint();
}

QPointF MapAdapter::displayToCoordinate(const QPoint &point) const
{
    return worldToCoordinate(QPointF(point));
}

bool MapAdapter::isValidServerUrl(const QString &serverUrl)
{
    if (!serverUrl.contains(kX) || !serverUrl.contains(kY) || !serverUrl.contains(kZ))
        return false;
    // Digits take the place of the braces, so the check sees an address shaped like a real tile's.
    const QUrl url(QString(serverUrl)
                       .replace(kX, QLatin1String("0"))
                       .replace(kY, QLatin1String("0"))
                       .replace(kZ, QLatin1String("0")));
    const QString scheme = url.scheme();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"));
}

bool MapAdapter::setServerUrl(const QString &serverUrl)
{
    if (!isValidServerUrl(serverUrl))
        return false;
    m_serverUrl = serverUrl;
    return true;
}

QUrl MapAdapter::query(int x, int y, int z) const
{
    const int columns = 1 << z;
    // In C++ the remainder of a negative x is negative or zero, hence the second step: x = -1 at z
    // = 2 gives -1 + 4 = 3. The row is not wrapped, so callers must keep y within 0 to columns -
    // 1.
    const int column = ((x % columns) + columns) % columns;
    QString address = m_serverUrl;
    address.replace(kX, QString::number(column)).replace(kY, QString::number(y)).replace(kZ, QString::number(z));
    return QUrl(address);
}

const char *const OSMMapAdapter::kDefaultServerUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

OSMMapAdapter::OSMMapAdapter(const QString &serverUrl)
    : MapAdapter(serverUrl, 0, 19)
{
    // A template the base constructor refused, an empty one included, leaves the stored address
    // empty, and the default takes over.
    if (this->serverUrl().isEmpty())
        setServerUrl(QString::fromLatin1(kDefaultServerUrl));
}

QString OSMMapAdapter::attribution() const
{
    return QStringLiteral("\u00a9 OpenStreetMap contributors");
}

GoogleMapAdapter::GoogleMapAdapter(LayerType type, const QString &serverUrl)
    : MapAdapter(serverUrl, 0, 20)
    , m_type(type)
{
    if (this->serverUrl().isEmpty())
        setServerUrl(defaultServerUrl(type));
}

QString GoogleMapAdapter::defaultServerUrl(LayerType type)
{
    static const char *const layers[] = { "m", "s", "p", "h" };
    // The table is indexed by the enum's value, so its order must follow LayerType.
    return QStringLiteral("https://mt.google.com/vt/lyrs=%1&x={x}&y={y}&z={z}").arg(QLatin1String(layers[type]));
}

QString GoogleMapAdapter::attribution() const
{
    return QStringLiteral("\u00a9 Google");
}

} // namespace tilemap
