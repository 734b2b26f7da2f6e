#pragma once

// How a frame shows the value plane: through the colour table, or as the image plane seen
// through the moving surface. The numbers are the panel's, which messages and the debug console
// show.

#include <cstdint>

enum class RenderingMode : int32_t { ColorScale = 0, TranslucentImage = 1 };
