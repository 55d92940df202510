#pragma once

#include <QCoreApplication>
#include <QString>

namespace tilemap {
class MapAdapter;
}

// The servers the map's tiles come from, one address per tile layer, kept in
// the settings group "MapViewer" under a key per layer so that operators can
// point the map at a server of their own. A missing (or empty) key means the
// built-in address, and so does one the map cannot use.
//
// An address is a template: "{x}", "{y}" and "{z}" stand for the tile's
// column, row and zoom level.
class cTileServers
{
    Q_DECLARE_TR_FUNCTIONS(cTileServers)

public:
    // In the map window's drawing order.
    enum Layer { Osm, Google, GoogleSat, GoogleHyb, LayerCount };

    static QString key(Layer layer);
    // The layer as the user knows it, translated.
    static QString label(Layer layer);
    static QString builtIn(Layer layer);
    // The address the map uses: the stored one, or the built-in one when
    // none is stored or the stored one is unusable (which is logged).
    static QString address(Layer layer);
    // Keeps `address` for the layer; the built-in address (or an empty one)
    // removes the key, so that the layer follows the program's default.
    // Flushes the store.
    static void store(Layer layer, const QString &address);
    // Why the map cannot use `address`, in words for the user; empty when it
    // can.
    static QString problem(const QString &address);

    // A new adapter of the layer's kind with its address; the caller owns it.
    static tilemap::MapAdapter *newAdapter(Layer layer);
};
