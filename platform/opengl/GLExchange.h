#pragma once

// How a BGLView's frames travel to the display server. Platform-private.
//
// Three frames: the client's back frame, one frame handed over and not yet shown (pending), and
// the server's front frame. The client draws into its back frame under LockGL; SwapBuffers
// swaps it with the pending one once the server has taken the frame handed over before, and
// the server's paint swaps the pending frame with its front frame. Each swap is a few index
// changes under the mutex, so neither side holds it for long; the server never waits for the
// client, only the client waits (bounded) for the server. The look (colours, back map) changes
// seldom: it is kept once, with a serial number that tells the server when to upload it again.
//
// Each frame travels with its surface (GLSurface): what SwapBuffers, in the client's thread,
// makes of the heights for the server to upload as they are, so that the display server's
// thread, which every window shares, only uploads and draws.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "opengl/GLView.h"

// How high a wall stands over the field at rest, in the field's units (its larger side is 2).
inline constexpr float kGLWallRise = 0.08f;
// The mesh has at most one vertex every this many pixels of the view's larger side: finer, the
// triangles would be smaller than pixels and cost more than they show.
inline constexpr int32_t kGLPixelsPerVertex = 3;
// The light, fixed over the field: the field's own x right, y away from the first view, z up.
inline constexpr float kGLLight[3] = {-0.4f, -0.5f, 0.77f}; // normalized where it is used
// How much of a colour shows in the dark, and how much the light adds at most.
inline constexpr float kGLAmbient = 0.35f;
inline constexpr float kGLDiffuse = 0.65f;

// A frame as the server draws it. The surface is drawn with a mesh of one vertex every `step`
// cells, the last row and column of vertices on the field's last cells; each pixel takes its
// colour from the cells', filtered between cells, so the cells' detail shows whatever the step.
// A cell's colour is lit where it is made: the light stays put when the view turns.
struct GLSurface {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t step = 1;
    int32_t meshColumns = 0; // vertices across: (columns - 1) / step rounded up, plus one
    int32_t meshRows = 0;
    // meshColumns × meshRows vertices of two floats, row after row: the vertex's height over the
    // field, and 1 when it stands at the wall's rise, else 0. A vertex stands at the wall's rise
    // when a wall cell lies less than a step away, so that no wall, however thin, falls between
    // vertices.
    std::vector<float> vertexHeights;
    // columns × rows words 0xAARRGGBB, row after row: the cell's colour (the colour table's
    // entry for its value, or the back map's), lit by the slope of the heights round it; alpha
    // 0xFF on a wall, else 0.
    std::vector<uint32_t> colors;
    // The client's own, kept from frame to frame: the cells' heights over the field, the light's
    // share in the cells of a row, which rows hold walls, walls before each column of a row,
    // vertices of a row near a wall.
    std::vector<float> heights;
    std::vector<float> lightShares;
    std::vector<uint8_t> rowHasWalls;
    std::vector<int32_t> wallsBefore;
    std::vector<uint8_t> nearWall;
};

// Fills surface from frame, coloured and lit with look, for a view whose larger side is
// viewSide pixels (0 while not known: one vertex a cell). A frame of fewer than 2 columns or
// rows, or with too few heights, gives a surface of no columns, which the server does not draw.
void PrepareSurface(const GLFrame& frame, const GLLook& look, int32_t viewSide, GLSurface* surface);

struct GLExchange {
    std::mutex mutex;
    std::condition_variable taken;
    GLFrame frames[3];
    GLSurface surfaces[3]; // each with the frame of the same index
    int32_t back = 0;
    int32_t pending = 1;
    int32_t front = 2;
    bool hasPending = false; // guarded by mutex
    bool closed = false;     // the server's widget is gone; guarded by mutex
    GLLook look;             // guarded by mutex
    uint64_t lookSerial = 0; // guarded by mutex
    std::atomic<int64_t> shown{0};
    // The server's view's larger side in pixels, once it is known.
    std::atomic<int32_t> viewSide{0};
};
