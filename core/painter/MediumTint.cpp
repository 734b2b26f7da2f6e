#include "core/painter/MediumTint.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include <emmintrin.h>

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
    columns = std::clamp(columns, 0, kPlaneSide);
    rows = std::clamp(rows, 0, kPlaneSide);
    assert(rows == 0 || columns == 0 || (tensions != nullptr && frictions != nullptr));
    assert(stride >= columns);
    int32_t total = 0;
    for (int32_t r = 0; r < kPlaneSide; ++r) {
        int32_t count = 0;
        for (int32_t c = 0; c < kPlaneSide; ++c) {
            uint32_t tint = 0;
            if (r < rows && c < columns) {
                const ptrdiff_t cell = static_cast<ptrdiff_t>(r) * stride + c;
                tint = CellTint(tensions[cell], frictions[cell], tensionConstant, frictionConstant);
            }
            uint32_t& entry = mCells[r * kPlaneSide + c];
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
    return LoadRelaxed(mCells[row * kPlaneSide + column]);
}

bool MediumTint::RowHasTint(int32_t row) const {
    return LoadRelaxed(mRowCounts[row]) != 0;
}

namespace {

// Tints i and i + 1 (8-byte aligned) in one relaxed atomic 64-bit load: each entry is still read
// whole, as the writer stores it.
__m128i LoadPairRelaxed(const uint32_t* entries) {
    using Pair = uint64_t __attribute__((may_alias));
    return _mm_cvtsi64_si128(static_cast<int64_t>(
        __atomic_load_n(reinterpret_cast<const Pair*>(entries), __ATOMIC_RELAXED)));
}

// Blend of four pixels towards four tints, as Blend does each: every channel as c × (256 − s) +
// t × s in one multiply-add of the pairs (c, t) and (256 − s, s). A strength of 0 gives c back,
// so the cells without a tint need no mask.
__m128i BlendFour(__m128i pixels, __m128i tints) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i strengths = _mm_srli_epi32(tints, 24);
    const __m128i weights =
        _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), strengths), _mm_slli_epi32(strengths, 16));
    const __m128i half = _mm_set1_epi32(128);
    const auto one = [&](__m128i pixel16, __m128i tint16, __m128i weight, bool high) {
        const __m128i pairs =
            high ? _mm_unpackhi_epi16(pixel16, tint16) : _mm_unpacklo_epi16(pixel16, tint16);
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weight), half), 8);
    };
    const __m128i pixelsLow = _mm_unpacklo_epi8(pixels, zero);
    const __m128i pixelsHigh = _mm_unpackhi_epi8(pixels, zero);
    const __m128i tintsLow = _mm_unpacklo_epi8(tints, zero);
    const __m128i tintsHigh = _mm_unpackhi_epi8(tints, zero);
    const __m128i p0 = one(pixelsLow, tintsLow, _mm_shuffle_epi32(weights, 0x00), false);
    const __m128i p1 = one(pixelsLow, tintsLow, _mm_shuffle_epi32(weights, 0x55), true);
    const __m128i p2 = one(pixelsHigh, tintsHigh, _mm_shuffle_epi32(weights, 0xaa), false);
    const __m128i p3 = one(pixelsHigh, tintsHigh, _mm_shuffle_epi32(weights, 0xff), true);
    const __m128i blended = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    // Bits 24-31 stay the pixel's.
    const __m128i kHighByte = _mm_set1_epi32(static_cast<int32_t>(0xff000000u));
    return _mm_or_si128(_mm_andnot_si128(kHighByte, blended), _mm_and_si128(kHighByte, pixels));
}

} // namespace

void MediumTint::TintRow(int32_t row, int32_t firstColumn, int32_t count, uint32_t* pixels) const {
    const uint32_t* tints = mCells + row * kPlaneSide + firstColumn;
    int32_t i = 0;
    const auto single = [&](int32_t at) {
        const uint32_t tint = LoadRelaxed(tints[at]);
        if ((tint >> 24) != 0)
            pixels[at] = Blend(pixels[at], tint);
    };
    // The tints are read in 8-byte aligned pairs: a first cell at an odd column goes alone.
    if ((firstColumn & 1) != 0 && count > 0)
        single(i++);
    for (; i + 4 <= count; i += 4) {
        const __m128i four =
            _mm_unpacklo_epi64(LoadPairRelaxed(tints + i), LoadPairRelaxed(tints + i + 2));
        // Most groups of a tinted row are all tinted or not at all.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(four, 24), _mm_setzero_si128())) ==
            0xffff)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        _mm_storeu_si128(at, BlendFour(_mm_loadu_si128(at), four));
    }
    for (; i < count; ++i)
        single(i);
}
