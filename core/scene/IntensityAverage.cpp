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
    // A sample stands for kSampleStride tables; a time constant shorter than that samples
    // every row's whole weight at once.
    mRate =
        std::min(1.0f, static_cast<float>(kSampleStride) / static_cast<float>(std::max(1, tables)));
    mTables = 0;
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
    return mMean[row * kPlaneSide + column];
}

namespace {

// The offset of a stride's samples: a mix of the stride's number (splitmix64's finaliser).
int32_t StrideOffset(int64_t stride) {
    uint64_t z = static_cast<uint64_t>(stride) + 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return static_cast<int32_t>((z ^ (z >> 31)) % IntensityAverage::kSampleStride);
}

// Rows are sampled where (5 · row + offset) mod 16 is the table's place in its stride: 5 is
// invertible mod 16 (5 · 13 = 65), so every row once per stride, neighbours at other tables.
constexpr int32_t kRowStep = 5;
constexpr int32_t kRowStepInverse = 13;
static_assert(IntensityAverage::kSampleStride == 16 &&
              kRowStep * kRowStepInverse % IntensityAverage::kSampleStride == 1);

int32_t FirstRow(int64_t table) {
    constexpr int32_t s = IntensityAverage::kSampleStride;
    const auto place = static_cast<int32_t>(table % s);
    return ((place - StrideOffset(table / s)) % s + s) % s * kRowStepInverse % s;
}

} // namespace

bool IntensityAverage::Sampled(int64_t table, int32_t row) {
    return row >= 0 && row % kSampleStride == FirstRow(table);
}

void IntensityAverage::AfterTable(Milieu2D& milieu, void* context) {
    auto& average = *static_cast<IntensityAverage*>(context);
    const float rate = average.mRate;
    const int32_t columns = milieu.mDimensionX + 1;
    // The active region only: nothing else moves, and nothing else is shown.
    for (int32_t y = FirstRow(average.mTables); y <= milieu.mDimensionY; y += kSampleStride) {
        const float* values = milieu.mValeurs + y * kPlaneSide;
        float* mean = average.mMean.get() + y * kPlaneSide;
        float* shown = average.mShown.get() + y * kPlaneSide;
        // The mean is this hook's alone: plain floats, in vectors.
        for (int32_t x = 0; x < columns; ++x)
            mean[x] = mean[x] + (values[x] * values[x] - mean[x]) * rate;
        for (int32_t x = 0; x < columns; ++x)
            Publish(shown[x], std::clamp(mean[x] * kShownPerMean + kLowest, kLowest, kHighest));
    }
    ++average.mTables;
}
