#pragma once

// The three map loaders, Milieu2D::LoadKMap, LoadFMap and LoadIMap, are declared with the
// medium but live in this library: they read pictures through the translation service and
// report failures in alerts, which the simulation core must not depend on. Code that calls
// them includes this header and links medium_maps.

#include "medium/Milieu2D.h"
