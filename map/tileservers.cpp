/*
 * Maps each tile layer to its settings key, label and built-in address through one table, and
 * reads, checks and stores the user's own addresses. Settings are opened anew on each call, so
 * newAdapter() uses what is stored at that moment. The dialog's check and the reading of stored
 * values end in the same validity test, so an address that problem() accepts is not dropped later
 * by address().
 */
#include "tileservers.h"

#include "mapadapter.h"
#include "tileloader.h"

#include <QDebug>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace {

const QString kGroup = QStringLiteral("MapViewer");

struct LayerInfo
{
    // Also the name under which the address is stored: changing it makes addresses already saved
    // go unnoticed.
    const char *key;
    const char *label;
    // The Google layer type, or -1 for OpenStreetMap.
    int googleType;
};

// In the order of cTileServers::Layer.
const LayerInfo kLayers[] = {
    { "OsmTileUrl", QT_TRANSLATE_NOOP("cTileServers", "OpenStreetMap"), -1 },
    { "GoogleTileUrl", QT_TRANSLATE_NOOP("cTileServers", "Google streets"), tilemap::GoogleMapAdapter::Road },
    { "GoogleSatTileUrl", QT_TRANSLATE_NOOP("cTileServers", "Google satellite"), tilemap::GoogleMapAdapter::Satellite },
    { "GoogleHybTileUrl", QT_TRANSLATE_NOOP("cTileServers", "Google hybrid labels"),
        tilemap::GoogleMapAdapter::Hybrid },
};
// This catches a missing or surplus entry, not a wrong order, which would give layers each other's
// keys and addresses.
static_assert(sizeof(kLayers) / sizeof(kLayers[0]) == cTileServers::LayerCount, "one entry per layer");

} // namespace

QString cTileServers::key(Layer layer)
{
    return QString::fromLatin1(kLayers[layer].key);
}

QString cTileServers::label(Layer layer)
{
    // The table only marks the text for translation; the lookup happens here, so the label follows
    // the current language.
    return tr(kLayers[layer].label);
}

QString cTileServers::builtIn(Layer layer)
{
    const int type = kLayers[layer].googleType;
    if (type < 0)
        return QString::fromLatin1(tilemap::OSMMapAdapter::kDefaultServerUrl);
    return tilemap::GoogleMapAdapter::defaultServerUrl(tilemap::GoogleMapAdapter::LayerType(type));
}

QString cTileServers::address(Layer layer)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    const QString stored = settings.value(key(layer)).toString();
    if (stored.isEmpty())
        return builtIn(layer);
    if (!tilemap::MapAdapter::isValidServerUrl(stored)) {
        qWarning() << "Ignoring the tile address" << tilemap::loggableAddress(QUrl(stored)) << "in" << key(layer)
                   << ": it needs {x}, {y} and {z} and an http, https or file address";
        return builtIn(layer);
    }
    return stored;
}

void cTileServers::store(Layer layer, const QString &address)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    const QString trimmed = address.trimmed();
    // Text equal to the built-in address is not stored, so a layer left alone moves along if that
    // address changes.
    if (trimmed.isEmpty() || trimmed == builtIn(layer))
        settings.remove(key(layer));
    else
        settings.setValue(key(layer), trimmed);
    settings.sync();
}

// The checks run from the most specific message to the most general. An empty address lacks all
// three placeholders and is refused here, although store() takes it as a return to the default.
QString cTileServers::problem(const QString &address)
{
    const QString trimmed = address.trimmed();
    QStringList missing;
    for (const char *placeholder : { "{x}", "{y}", "{z}" }) {
        if (!trimmed.contains(QLatin1String(placeholder)))
            missing << QLatin1String(placeholder);
    }
    if (!missing.isEmpty())
        return tr("The address lacks %1: the map puts the tile's column, row and zoom level there.")
            .arg(missing.join(QLatin1String(", ")));
    // Braces do not belong in a plain URL, so zeros stand in for parsing: "tiles/{z}/{x}/{y}.png"
    // becomes "tiles/0/0/0.png", which has no scheme and gets the next message. replace() works in
    // place, hence the copy; the last check needs the placeholders.
    const QUrl url(QString(trimmed)
                       .replace(QLatin1String("{x}"), QLatin1String("0"))
                       .replace(QLatin1String("{y}"), QLatin1String("0"))
                       .replace(QLatin1String("{z}"), QLatin1String("0")));
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return tr("The address must begin with http://, https:// or file://.");
    if (scheme != QLatin1String("file") && url.host().isEmpty())
        return tr("The address names no server.");
    if (!url.isValid() || !tilemap::MapAdapter::isValidServerUrl(trimmed))
        return tr("This is not an address the map can use.");
    return QString();
}

tilemap::MapAdapter *cTileServers::newAdapter(Layer layer)
{
    const int type = kLayers[layer].googleType;
    if (type < 0)
        return new tilemap::OSMMapAdapter(address(layer));
    return new tilemap::GoogleMapAdapter(tilemap::GoogleMapAdapter::LayerType(type), address(layer));
}
