// The table written the plain way, as the reader of its definition would: two passes, each
// neighbour widened where it is used, a true division, one float addition per value. The
// benchmark measures the production table against it; built -O2 with no target flags.

#include <cstdint>

#include "medium/Milieu2D.h"

int32_t TableReference(Milieu2D& milieu) {
    const float weight = 0.36f;
    float* u = milieu.mValeurs;
    float* v = milieu.mVitesses;
    const float* k = milieu.mTensions;
    const float* f = milieu.mFrictions;
    int32_t cells = 0;
    for (int32_t y = 1; y < milieu.mDimensionY; ++y) {
        for (int32_t x = 1; x < milieu.mDimensionX; ++x) {
            const int32_t i = y * kPlaneStride + x;
            const double s = static_cast<double>(u[i + 1]) + static_cast<double>(u[i + 512]) +
                             static_cast<double>(u[i - 1]) + static_cast<double>(u[i - 512]);
            const double d = static_cast<double>(u[i + 513]) + static_cast<double>(u[i + 511]) +
                             static_cast<double>(u[i - 513]) + static_cast<double>(u[i - 511]);
            const double a =
                (s + static_cast<double>(weight) * d) / (4.0 * static_cast<double>(weight) + 4.0);
            v[i] = static_cast<float>(static_cast<double>(v[i]) * static_cast<double>(f[i]) +
                                      (a - static_cast<double>(u[i])) * static_cast<double>(k[i]));
        }
    }
    for (int32_t y = 1; y < milieu.mDimensionY; ++y) {
        for (int32_t x = 1; x < milieu.mDimensionX; ++x) {
            const int32_t i = y * kPlaneStride + x;
            u[i] = u[i] + v[i];
            ++cells;
        }
    }
    return cells;
}
