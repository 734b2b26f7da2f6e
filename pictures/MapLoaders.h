#pragma once

// The three map loaders, Milieu2D::LoadKMap, LoadFMap and LoadIMap, are declared with the
// medium but live in this library: they read pictures through the translation service and
// report failures in alerts, which the simulation core must not depend on. Code that calls
// them includes this header and links pictures.

#include <optional>

#include "core/medium/Milieu2D.h"
#include "core/scene/Scene.h"
#include "interface/Bitmap.h"

enum class MapPlane { Tension, Friction, Image };

// What the loaders do once they hold the picture, without alerts or debug lines: the plane's
// cells of the active region take the bitmap's pixels, tiled, under the medium semaphore (the
// tension and friction planes the red component / 256, the image plane the whole word). False,
// with nothing written, for a bitmap that is not a whole B_RGB32 picture. Callable from any
// thread but the medium's own.
bool FillMapPlane(Milieu2D& medium, const BBitmap& bitmap, MapPlane plane);

// What a loader reads before it fills a plane, as a scene keeps it: the picture's pixels and
// leaf name, with the loader's debug lines sent and its alert shown when the picture cannot be
// read (none then). The simulation window reads its maps this way, so that the scene it holds
// has them.
std::optional<ScenePicture> ReadMapPicture(entry_ref* ref, MapPlane plane);
