#pragma once

// The side of every cell plane: the medium's five planes, the wall mask, the medium tint and
// the planes a frame is painted from are all kPlaneSide × kPlaneSide cells, one line of
// kPlaneSide cells after another, whatever the active dimensions. A power of two, so that a
// cell's index is a shift and an add, and a coordinate wraps into the plane with a mask.

#include <cstdint>

inline constexpr int32_t kPlaneSide = 512;
inline constexpr int32_t kPlaneCells = kPlaneSide * kPlaneSide;
// line << kPlaneShift is line × kPlaneSide.
inline constexpr int32_t kPlaneShift = 9;
// A coordinate & kPlaneMask lies in the plane.
inline constexpr int32_t kPlaneMask = kPlaneSide - 1;

static_assert(kPlaneSide == 1 << kPlaneShift, "the plane's side is a power of two");
