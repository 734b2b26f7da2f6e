#include "core/painter/MediumTint.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "core/painter/FramePainter.h"

namespace {

template <typename T> T LoadRelaxed(const T& entry) {
    return std::atomic_ref<T>(const_cast<T&>(entry)).load(std::memory_order_relaxed);
}

template <typename T> void StoreRelaxed(T& entry, T value) {
    std::atomic_ref<T>(entry).store(value, std::memory_order_relaxed);
}

// 0 for no difference, up to 1; anything not a number or beyond 1 is 1.
double Bounded(double difference) {
    return difference < 1.0 ? difference : 1.0;
}

uint32_t Mix(uint32_t a, double weightA, uint32_t b, double weightB) {
    uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double channel =
            ((a >> shift & 0xff) * weightA + (b >> shift & 0xff) * weightB) / (weightA + weightB);
        mixed |= static_cast<uint32_t>(std::lround(channel)) << shift;
    }
    return mixed;
}

uint32_t Blend(uint32_t pixel, uint32_t tint) {
    const uint32_t strength = tint >> 24;
    uint32_t blended = pixel & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = pixel >> shift & 0xff;
        const uint32_t t = tint >> shift & 0xff;
        blended |= ((c * (256 - strength) + t * strength + 128) >> 8) << shift;
    }
    return blended;
}

} // namespace

uint32_t MediumTint::CellTint(float tension, float friction, float tensionConstant,
                              float frictionConstant) {
    // A wall: shown in the wall colour, not as a medium.
    if (tension == 0.0f)
        return 0;
    const bool otherSpeed = tension != tensionConstant;
    const bool absorbing = friction < frictionConstant;
    if (!otherSpeed && !absorbing)
        return 0;
    double speedWeight = 0.0;
    if (otherSpeed) {
        const double speed =
            std::sqrt(static_cast<double>(tension) / static_cast<double>(tensionConstant));
        // Half or one and a half times the speed, and beyond, is as strong as a tint goes.
        speedWeight = Bounded(std::fabs(speed - 1.0) * 2.0);
    }
    double absorbingWeight = 0.0;
    if (absorbing) {
        double kept = static_cast<double>(friction) / static_cast<double>(frictionConstant);
        kept = kept > 0.0 ? std::min(kept, 1.0) : 0.0;
        // kept^50 by squarings: what is left of a wave after 50 steps, against the constant.
        const double k2 = kept * kept;
        const double k16 = k2 * k2 * k2 * k2 * k2 * k2 * k2 * k2;
        const double k32 = k16 * k16;
        absorbingWeight = Bounded(1.0 - k32 * k16 * k2);
    }
    const double weight = std::max(speedWeight, absorbingWeight);
    const auto strength =
        static_cast<uint32_t>(kMinStrength + std::lround((kMaxStrength - kMinStrength) * weight));
    const uint32_t speedColor = tension < tensionConstant ? kSlowerColor : kFasterColor;
    uint32_t color = otherSpeed ? speedColor : kAbsorbingColor;
    if (otherSpeed && absorbing && speedWeight + absorbingWeight > 0.0)
        color = Mix(speedColor, speedWeight, kAbsorbingColor, absorbingWeight);
    return strength << 24 | color;
}

void MediumTint::Build(const float* tensions, const float* frictions, int32_t stride,
                       int32_t columns, int32_t rows, float tensionConstant,
                       float frictionConstant) {
    columns = std::clamp(columns, 0, kSide);
    rows = std::clamp(rows, 0, kSide);
    assert(rows == 0 || columns == 0 || (tensions != nullptr && frictions != nullptr));
    assert(stride >= columns);
    int32_t total = 0;
    for (int32_t r = 0; r < kSide; ++r) {
        int32_t count = 0;
        for (int32_t c = 0; c < kSide; ++c) {
            uint32_t tint = 0;
            if (r < rows && c < columns) {
                const ptrdiff_t cell = static_cast<ptrdiff_t>(r) * stride + c;
                tint = CellTint(tensions[cell], frictions[cell], tensionConstant, frictionConstant);
            }
            uint32_t& entry = mCells[r * kSide + c];
            // Relaxed: a frame painted meanwhile may show a cell a frame late, no more.
            if (LoadRelaxed(entry) != tint)
                StoreRelaxed(entry, tint);
            count += tint != 0;
        }
        StoreRelaxed(mRowCounts[r], count);
        total += count;
    }
    mTotal.store(total, std::memory_order_relaxed);
}

void MediumTint::Clear() {
    Build(nullptr, nullptr, 0, 0, 0, 0.0f, 0.0f);
}

uint32_t MediumTint::At(int32_t row, int32_t column) const {
    return LoadRelaxed(mCells[row * kSide + column]);
}

bool MediumTint::RowHasTint(int32_t row) const {
    return LoadRelaxed(mRowCounts[row]) != 0;
}

void PaintTintCells(const FrameSource& source, const FrameTarget& target, const WallCells& cells) {
    const MediumTint& tint = *source.tint;
    const int64_t hZoom = source.horizontalZoom;
    const int64_t vZoom = source.verticalZoom;
    const ptrdiff_t stride = target.bytesPerRow / 4;
    const clipping_rect& bounds = target.windowBounds;
    for (int32_t r = cells.firstRow; r < cells.endRow; ++r) {
        if (!tint.RowHasTint(r))
            continue;
        const int64_t blockTop = bounds.top + r * vZoom;
        const int64_t top = std::max(blockTop, cells.yStart);
        const int64_t bottom = blockTop + vZoom; // excluded
        for (int32_t c = cells.firstColumn; c < cells.endColumn; ++c) {
            const uint32_t cellTint = tint.At(r, c);
            // A wall is painted over next.
            if ((cellTint >> 24) == 0 || (source.walls != nullptr && source.walls->IsWall(r, c)))
                continue;
            const int64_t blockLeft = bounds.left + c * hZoom;
            const int64_t left = std::max(blockLeft, cells.xStart);
            const int64_t right = blockLeft + hZoom; // excluded
            // Every pixel of the block just painted is the cell's pixel.
            const uint32_t pixel = Blend(target.frameBuffer[top * stride + left], cellTint);
            for (int64_t y = top; y < bottom; ++y) {
                uint32_t* line = target.frameBuffer + y * stride;
                std::fill(line + left, line + right, pixel);
            }
        }
    }
}
