#pragma once

// FrameLook: how a simulation's frames look, everything they are painted from but the values:
// the colour table, the rendering mode, the zooms, the image plane, the walls and their colour,
// the medium's tint and the scale's options. The window's drawing thread, its pictures and its
// movies, and a batch run's, all take their frame source from one (Source), so each of them
// paints exactly what the window shows.
//
// Owner: a simulation window, or a batch run. Large (it holds the wall and tint masks): made on
// the heap. Threads: it is filled before any frame is painted from it; from then on one writer,
// the window's thread, changes the walls and the tint (each mask is safe to paint from while it
// changes) and the scale (under the lock its frames are painted under), and the painting threads
// read it. The table and the image plane are read plainly: they change only before the first
// frame, or, for the table, under that lock.

#include <cstdint>

#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/RenderingMode.h"
#include "core/painter/WallMask.h"

struct FrameLook {
    uint32_t colorTable[256] = {};
    RenderingMode renderingMode = RenderingMode::ColorScale;
    int32_t horizontalZoom = 1; // 1..16
    int32_t verticalZoom = 1;
    const uint32_t* image = nullptr; // the medium's image plane
    // Cells shown in wallColor, a grey the colour table does not show (SetColors).
    WallMask walls;
    uint32_t wallColor = 0;
    // Cells tinted by their medium ("Show Medium"); empty while that is off.
    MediumTint tint;
    ScaleOptions scale{};

    // Fills the colour table from colour 1 to colour 2 along the slope (BuildColorTable), and
    // the wall colour that goes with it.
    void SetColors(int32_t color1, int32_t color2, float slope);
    // The source of a frame of these values (512 × 512, the medium's value plane or a copy of
    // it) as this look shows them. It points into the look: the look must outlive it.
    FrameSource Source(const float* values) const;
};
