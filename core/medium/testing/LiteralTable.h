#pragma once

// The table written the plain way, as the reader of its definition would: a velocity pass,
// then a value pass, each neighbour widened to double where it is used, a true division, one
// float addition per value. Tests hold every production kernel to its bits; the table
// benchmark measures them against it. Built -O2 with no target flags, as a plain
// implementation would be.

#include <cstdint>

class Milieu2D;

// The neighbour average of cell i of a value plane with a stride of 512 cells.
double LiteralAverage(const float* values, int32_t i);
// The new velocity of a cell from its average.
float LiteralVelocity(double average, float value, float velocity, float friction, float tension);

// One table over the interior of planes with a stride of 512 cells (row-major, y × 512 + x);
// returns the number of cells updated.
int32_t LiteralTable(int32_t dimensionX, int32_t dimensionY, float* values, float* velocities,
                     const float* tensions, const float* frictions);
// The same on a medium's own planes; the caller holds the medium (HeldMedium).
int32_t LiteralTable(Milieu2D& milieu);
