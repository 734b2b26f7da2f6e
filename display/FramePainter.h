#pragma once

// The frame painter: one frame of the medium into a 32-bit frame buffer through a clip list.
//
// Contract: plain pointers in, pixels out. It allocates nothing, takes no lock and may run in
// any thread; the drawing thread calls it with the window lock and the medium lock held, so the
// direct-buffer state cannot change under it. The value plane is being written by the
// propagation thread meanwhile: every value cell is read as one relaxed atomic 32-bit load, so a
// frame may mix two tables but never sees a torn cell. The image plane and the colour table are
// written before the drawing thread starts and are read plainly.
//
// Each cell (row r, column c) is a block of horizontal zoom × vertical zoom pixels whose top-left
// pixel is (bounds.left + c × zoom, bounds.top + r × zoom). In each clip rectangle the cells run
// from the one holding its top-left pixel up to, excluding, the one holding its right column and
// bottom row; pixels of those blocks outside the rectangle are not written. A clip rectangle is
// first cut to the window bounds and the cells to the 512 × 512 plane, so nothing outside the
// clip list, the window bounds and the plane's 512 × 512 blocks is ever written.
//
// Colour-scale mode (rendering mode 0): n = trunc(v × 256 + 128) in double precision, saturated
// to int32 (NaN gives 0); the pixel is colour table [n & 255], with index 255 shown as 0.
// Translucent-image mode (any other mode): dx = trunc((v[r][c+1] − v[r][c−1]) × 64) and
// dy = trunc((v[r+1][c] − v[r−1][c]) × 64) in float, saturated the same way; the pixel is
// image [((c + dx) & 511) × 512 + ((r + dy) & 511)]. A neighbour beyond the plane (column or
// row −1 or 512) is the nearest cell inside it. So any float, NaN and infinities included,
// paints a colour of the table or a pixel of the image plane.
//
// How a clip rectangle is painted, and why in this order: the frame buffer is far larger than
// the caches (16 MB at zoom 4), so the cost is its stores; everything else is arranged so that
// each frame-buffer line is written once, front to back, in wide stores. Cell row by cell row:
//  1. the row's values (three rows in translucent mode, kept in a ring so each plane row is read
//     once per rectangle) are copied with relaxed loads into a small local buffer (L1);
//  2. SSE2 turns four cells at a time into table or image indices; the pixels are looked up
//     (scalar: SSE2 has no gather) and each is widened zoom times into one local pixel row
//     (at most 512 × 16 words, L1/L2);
//  3. that pixel row, cut to the rectangle, is copied with memcpy into each of the cell row's
//     zoom lines of the frame buffer: long sequential stores the write-combining buffers and
//     the prefetchers handle at close to memset speed.
// The image plane is column-major, so a row of cells reads one image line per cell; those
// lines (510 × 64 bytes) stay in L2 across the 16 cell rows that share them.

#include <cstdint>

#include "display/ClipRect.h"

inline constexpr int32_t kFramePlaneStride = 512;
inline constexpr int32_t kFrameMaxZoom = 16;

// What the drawing thread reads once at its start.
struct FrameSource {
    const float* values = nullptr;        // value plane, 512 × 512, index y × 512 + x
    const uint32_t* image = nullptr;      // image plane, 512 × 512, index x × 512 + y
    const uint32_t* colorTable = nullptr; // 256 entries
    int32_t renderingMode = 0;            // 0 colour-scale, any other value translucent image
    int32_t horizontalZoom = 1;           // 1..16
    int32_t verticalZoom = 1;             // 1..16
};

// The direct-buffer state of one frame (pixel format already known to be B_RGB32).
struct FrameTarget {
    uint32_t* frameBuffer = nullptr; // pixel (0, 0); pixel (x, y) at y × (bytesPerRow / 4) + x
    int32_t bytesPerRow = 0;
    clipping_rect windowBounds{}; // content area, edges included
    uint32_t clipCount = 0;
    const clipping_rect* clipList = nullptr; // clipCount rectangles, edges included
};

// Which writer widens the pixels into the frame buffer. Every one writes the same pixels.
enum class FrameKernel { Auto, Portable, Avx2 };

// Whether this processor runs the AVX2 writer.
bool FramePainterHasAvx2();

// Paints every clip rectangle of the target, in list order. Asserts that the zooms lie in
// 1..16, that the colour table (colour-scale mode) or the image plane (translucent mode) and the
// value plane are given, that a non-empty clip list has a frame buffer, and that Avx2 is asked
// for only where it runs.
void PaintFrame(const FrameSource& source, const FrameTarget& target,
                FrameKernel kernel = FrameKernel::Auto);
