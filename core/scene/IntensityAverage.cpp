#include "core/scene/IntensityAverage.h"

#include <algorithm>
#include <atomic>

#include "core/medium/Milieu2D.h"

namespace {

// The painter's index is trunc(shown × 256 + 128): −0.5 gives colour 0, and 126.5 / 256 gives
// colour 254, the highest one shown (255 is shown as 0).
constexpr float kLowest = -0.5f;
constexpr float kHighest = 126.5f / 256.0f;
constexpr float kShownPerMean = 0.5f / IntensityAverage::kTypicalIntensity;

void Publish(float& cell, float value) {
    std::atomic_ref<float>(cell).store(value, std::memory_order_relaxed);
}

} // namespace

IntensityAverage::IntensityAverage()
    : mMean(std::make_unique<float[]>(kPlaneCells)),
      mShown(std::make_unique<float[]>(kPlaneCells)) {
    std::fill_n(mShown.get(), kPlaneCells, kLowest);
}

IntensityAverage::~IntensityAverage() = default;

void IntensityAverage::Start(TableHooks& hooks, Milieu2D& medium, int32_t tables) {
    mRate = 1.0f / static_cast<float>(std::max(1, tables));
    std::fill_n(mMean.get(), kPlaneCells, 0.0f);
    for (int32_t i = 0; i < kPlaneCells; ++i)
        Publish(mShown[i], kLowest);
    mRunning = true;
    hooks.Add(medium, TableHooks::Order::Reads, &IntensityAverage::AfterTable, this);
}

void IntensityAverage::Stop(TableHooks& hooks, Milieu2D& medium) {
    hooks.Remove(medium, this);
    mRunning = false;
}

float IntensityAverage::Mean(int32_t row, int32_t column) const {
    return mMean[row * kPlaneStride + column];
}

void IntensityAverage::AfterTable(Milieu2D& milieu, void* context) {
    auto& average = *static_cast<IntensityAverage*>(context);
    const float rate = average.mRate;
    // The active region only: nothing else moves, and nothing else is shown.
    for (int32_t y = 0; y <= milieu.mDimensionY; ++y) {
        const float* values = milieu.mValeurs + y * kPlaneStride;
        float* mean = average.mMean.get() + y * kPlaneStride;
        float* shown = average.mShown.get() + y * kPlaneStride;
        for (int32_t x = 0; x <= milieu.mDimensionX; ++x) {
            const float v = values[x];
            const float m = mean[x] + (v * v - mean[x]) * rate;
            mean[x] = m;
            Publish(shown[x], std::clamp(m * kShownPerMean + kLowest, kLowest, kHighest));
        }
    }
}
