/*
 * Keeps the wall colour in step with the colour table and hands both, with the other settings, to
 * the painter.
 */
#include "core/painter/FrameLook.h"

#include "core/painter/ColorTable.h"

void FrameLook::SetColors(int32_t color1, int32_t color2, float slope) {
    BuildColorTable(colorTable, color1, color2, slope);
    // Derived from the table just filled, so it must come second.
    wallColor = WallColor(colorTable);
}

FrameSource FrameLook::Source(const float* values) const {
    FrameSource source;
    source.values = values;
    source.image = image;
    source.colorTable = colorTable;
    source.renderingMode = renderingMode;
    source.horizontalZoom = horizontalZoom;
    source.verticalZoom = verticalZoom;
    // Passed by address: later mask changes reach this source, unlike the scale, which is copied.
    source.walls = &walls;
    source.wallColor = wallColor;
    source.scale = scale;
    source.tint = &tint;
    return source;
}
