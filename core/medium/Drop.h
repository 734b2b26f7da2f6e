#pragma once

// The shape a drop gives the water: a Gaussian disc of 709 cells, written at rest. The mouse
// view makes drops with it; tests and measurements that need the program's own drop use it too.

#include <cstdint>

class Milieu2D;

// Cells from the centre to the disc's edge, in each direction.
inline constexpr int32_t kDropRadius = 15;

// Whether the table moves the cell: an interior cell (not the fixed edge) of tension above 0.
// Drops, sources and tools write only such cells. The caller holds the medium semaphore.
bool MovesFreely(const Milieu2D& milieu, int32_t row, int32_t column);

// Writes one drop centred on (row, column): the cells of the disc take the Gaussian's values
// and a velocity of 0. Left moving, a cell stamped again and again gains velocity with every
// table between stamps, and the surface grows without bound. The caller holds the medium
// semaphore (or holds the medium otherwise); the disc must lie inside the plane.
void StampDrop(Milieu2D& milieu, int32_t row, int32_t column);
