#pragma once

// The frame painter: one frame of the medium into a 32-bit frame buffer through a clip list.
//
// Contract: plain pointers in, pixels out. It allocates nothing, takes no lock and may run in
// any thread; the drawing thread calls it with the window lock and the medium lock held, so the
// direct-buffer state cannot change under it. The value plane is being written by the
// propagation thread meanwhile: every value cell is read by a relaxed atomic load, of the cell
// alone or of an aligned pair of cells (64 bits), so a frame may mix two tables but never sees a
// torn cell. The image plane and the colour table are written before the drawing thread starts
// (the table, later, only under the window lock) and are read plainly.
//
// Each cell (row r, column c) is a block of horizontal zoom × vertical zoom pixels whose top-left
// pixel is (bounds.left + c × zoom, bounds.top + r × zoom). In each clip rectangle the cells run
// from the one holding its top-left pixel up to, excluding, the one holding its right column and
// bottom row; pixels of those blocks outside the rectangle are not written. A clip rectangle is
// first cut to the window bounds and the cells to the 512 × 512 plane, so nothing outside the
// clip list, the window bounds and the plane's 512 × 512 blocks is ever written.
//
// Colour-scale mode (RenderingMode::ColorScale): n = trunc(v × 256 × 2^contrastStep + 128) in
// double precision (exact: the factor is a power of two), saturated to int32 (NaN gives 0). With
// the scale wrapping (the default) the pixel is colour table [n & 255], with index 255 shown as 0,
// so crests above 0.5 come round to the dark end; with the scale stopping at its ends it is
// colour table [clamp(n, 0, 254)], the last shown entry standing for everything above it.
// Translucent-image mode (any other mode): dx = trunc((v[r][c+1] − v[r][c−1]) × 64) and
// dy = trunc((v[r+1][c] − v[r−1][c]) × 64) in float, saturated the same way; the pixel is
// image [((c + dx) & 511) × 512 + ((r + dy) & 511)]. A neighbour beyond the plane (column or
// row −1 or 512) is the nearest cell inside it. So any float, NaN and infinities included,
// paints a colour of the table or a pixel of the image plane.
//
// Over what the mode paints, a medium tint (core/painter/MediumTint.h) blends the cells it
// holds towards their tint colour, and the wall mask then shows its cells in the wall colour.
//
// How a clip rectangle is painted, and why in this order. The frame buffer is far larger than
// the caches (16 MB at zoom 4) and every line of it is written once; its stores miss every
// cache, and each one waits in the store buffer until its line has come in. So the painting is
// arranged to write each frame-buffer line front to back in 32-byte stores (16 bytes without
// AVX2), and to keep its own bookkeeping stores out of the way of those:
//  - colour-scale mode, zoom 3 and up: cell row by cell row, the values are read with relaxed
//    loads straight into registers, converted and looked up four or eight at a time, widened
//    in registers and stored to each of the row's zoom lines. The conversion runs while the
//    previous stores drain, and nothing but frame-buffer pixels is stored.
//  - colour-scale mode at zoom 1: one pixel per cell, so the colours are looked up straight into
//    the frame buffer (a tile would only add a copy); further lines of the same cell row, at a
//    taller vertical zoom, are copied from the first.
//  - colour-scale mode at zoom 2, and translucent mode: the conversion costs more than the
//    stores, so strips of 16 cell rows are first computed into a tile (33 KB, L1/L2) and the
//    tile's rows then widened into the frame buffer (at zoom 1 copied with memcpy, which streams
//    fastest; at zoom 2 one line after the other). Computed after the previous strip's stores
//    have drained, the tile's stores do not queue behind them.
//  - translucent mode reads three value rows per cell row, from a ring of three local rows so
//    that each plane row is read once per rectangle. The image plane is column-major: along a
//    row of cells every read falls in another image line, 2 KB apart, all in the same two L1
//    sets, so a row-order walk misses L1 on nearly every cell. The tile is therefore filled
//    down its columns: the 16 cells of a column mostly share an image line.

#include <cstddef>
#include <cstdint>

#include "core/painter/RenderingMode.h"
#include "core/plane/Plane.h"
#include "support/GraphicsDefs.h"

// Clip rectangles are the platform's clipping_rect, so the clip list that DirectConnected
// receives is copied and painted as it is.
static_assert(sizeof(clipping_rect) == 4 * sizeof(int32_t));
static_assert(offsetof(clipping_rect, left) == 0 && offsetof(clipping_rect, top) == 4 &&
              offsetof(clipping_rect, right) == 8 && offsetof(clipping_rect, bottom) == 12);

inline constexpr int32_t kFrameMaxZoom = 16;

class MediumTint;
class WallMask;

// How values are looked up in the colour table (colour-scale mode only). The defaults paint
// exactly as a table of 256 entries indexed modulo 256 always has.
enum class ScaleEnd : int32_t {
    Wraps, // index n & 255: values beyond the scale come round to its other end
    Stops, // index clamped to 0..254: values beyond the scale show its end
};

struct ScaleOptions {
    ScaleEnd end = ScaleEnd::Wraps;
    // The value is scaled by 2^contrastStep before it is looked up: ×¼ at -2 to ×4 at 2.
    // Steps outside that range are taken as its nearest end.
    int32_t contrastStep = 0;

    static constexpr int32_t kMinContrastStep = -2;
    static constexpr int32_t kMaxContrastStep = 2;

    bool operator==(const ScaleOptions&) const = default;
};

// What a frame is painted from: the values and how they look (core/painter/FrameLook.h gives a
// simulation's).
struct FrameSource {
    const float* values = nullptr;        // value plane, 512 × 512, index y × 512 + x
    const uint32_t* image = nullptr;      // image plane, 512 × 512, index x × 512 + y
    const uint32_t* colorTable = nullptr; // 256 entries
    // Colour scale; any other value, one cast from a number included, the translucent image.
    RenderingMode renderingMode = RenderingMode::ColorScale;
    int32_t horizontalZoom = 1; // 1..16
    int32_t verticalZoom = 1;   // 1..16
    // Cells shown in wallColor over what the mode paints (core/painter/WallMask.h); none
    // when nullptr or empty.
    const WallMask* walls = nullptr;
    uint32_t wallColor = 0;
    // Colour-scale look-up; the defaults are the plain modulo-256 scale. A plain value: to
    // change it between frames, copy it in under the lock the frames are painted under.
    ScaleOptions scale{};
    // Cells blended towards a tint over what the mode paints, under the walls
    // (core/painter/MediumTint.h); none when nullptr or empty, so a tint kept in the source
    // and cleared shows nothing.
    const MediumTint* tint = nullptr;
};

// The direct-buffer state of one frame (pixel format already known to be B_RGB32).
struct FrameTarget {
    uint32_t* frameBuffer = nullptr; // pixel (0, 0); pixel (x, y) at y × (bytesPerRow / 4) + x
    int32_t bytesPerRow = 0;
    clipping_rect windowBounds{}; // content area, edges included
    uint32_t clipCount = 0;
    const clipping_rect* clipList = nullptr; // clipCount rectangles, edges included
};

// Which kernels paint: the SSE2 ones every x86-64 processor runs, or the AVX2 ones. Every choice
// writes the same pixels.
enum class FrameKernel { Auto, Sse2, Avx2 };

// Paints every clip rectangle of the target, in list order. Asserts that the zooms lie in
// 1..16, that the colour table (colour-scale mode) or the image plane (translucent mode) and the
// value plane are given, that a non-empty clip list has a frame buffer, and that Avx2 is asked
// for only where it runs.
void PaintFrame(const FrameSource& source, const FrameTarget& target,
                FrameKernel kernel = FrameKernel::Auto);

// A whole frame of a medium of dimension X × dimension Y, as the window's content area shows it:
// horizontal zoom × dimension X + 1 by vertical zoom × dimension Y + 1 pixels.
struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
};
FrameSize WholeFrameSize(const FrameSource& source, int32_t dimensionX, int32_t dimensionY);

// Paints a whole frame of that size from pixel (0, 0) of `pixels` (size.height lines of
// bytesPerRow bytes): one clip rectangle, the window bounds themselves. As in the window, the
// last pixel column and row, which hold no whole cell, are left as they are.
void PaintWholeFrame(const FrameSource& source, FrameSize size, uint32_t* pixels,
                     int32_t bytesPerRow, FrameKernel kernel = FrameKernel::Auto);
