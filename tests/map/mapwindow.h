#pragma once

// Finding the parts of a map window, for the map tests.
#include "canglepointer.h"
#include "cmapviewer.h"
#include "layer.h"
#include "mapcontrol.h"
#include "point.h"

#include <QList>

inline tilemap::MapControl *mapOf(cMapViewer &viewer)
{
    return viewer.findChild<tilemap::MapControl *>();
}

// The geometries of type T on a layer, in drawing order.
template <typename T> QList<T *> geometriesOn(const tilemap::Layer *layer)
{
    QList<T *> found;
    for (tilemap::Geometry *g : layer->geometries())
        if (auto *one = qobject_cast<T *>(g))
            found << one;
    return found;
}

template <typename T> T *geometryOn(const tilemap::Layer *layer)
{
    const QList<T *> found = geometriesOn<T>(layer);
    return found.isEmpty() ? nullptr : found.first();
}

// The layer that carries the marker or the pointer now.
inline tilemap::Layer *markerLayer(cMapViewer &viewer)
{
    for (tilemap::Layer *l : mapOf(viewer)->layers())
        if (geometryOn<tilemap::ImagePoint>(l) || geometryOn<cAnglePointer>(l))
            return l;
    return nullptr;
}
