#include "core/medium/Drop.h"

#include <cmath>

#include "core/medium/Milieu2D.h"

namespace {

constexpr double kDistanceScale = 0.125;
constexpr float kWidthFactor = 1.5f;
constexpr double kExponentFactor = 0.5;
constexpr double kAmplitude = 0.7;
// The disc's edge: cells up to kDropRadius from the centre.
constexpr float kDropThreshold = static_cast<float>(kDropRadius * kDistanceScale);

} // namespace

bool MovesFreely(const Milieu2D& milieu, int32_t row, int32_t column) {
    return row >= 1 && column >= 1 && row < milieu.mDimensionY && column < milieu.mDimensionX &&
           milieu.mTensions[row * kPlaneSide + column] > 0.0f;
}

void StampDrop(Milieu2D& milieu, int32_t row, int32_t column) {
    for (int32_t x = column - kDropRadius; x <= column + kDropRadius; ++x) {
        for (int32_t y = row - kDropRadius; y <= row + kDropRadius; ++y) {
            const int32_t dx = x - column;
            const int32_t dy = y - row;
            const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) *
                                               kDistanceScale);
            const float value = static_cast<float>(
                kAmplitude *
                std::exp(-(((kWidthFactor * d) * kWidthFactor) * d) * kExponentFactor));
            // Only cells that move take the drop: the fixed edge and what lies beyond it stay
            // at rest, and so do walls (tension 0), which the table never moves back.
            if (d <= kDropThreshold && MovesFreely(milieu, y, x)) {
                milieu.SetValeur(y, x, value);
                milieu.mVitesses[y * kPlaneSide + x] = 0.0f;
            }
        }
    }
}
