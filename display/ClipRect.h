#pragma once

// The clip rectangle of the frame painter is the platform's clipping_rect (four int32_t left,
// top, right, bottom, edges included, buffer coordinates), so the clip list that
// DirectConnected receives can be copied and painted as it is. The struct itself holds no
// window: painting needs no window library.

#include <cstddef>
#include <cstdint>

#include "interface/DirectWindow.h"

static_assert(sizeof(clipping_rect) == 4 * sizeof(int32_t));
static_assert(offsetof(clipping_rect, left) == 0 && offsetof(clipping_rect, top) == 4 &&
              offsetof(clipping_rect, right) == 8 && offsetof(clipping_rect, bottom) == 12);
