#include <algorithm>
#include <cmath>

#include "opengl/GLExchange.h"

namespace {

// Heights beyond this are shown at it: the geometry stays finite, whatever a client sends.
constexpr float kLargestValue = 1e6f;

float Sane(float raw) {
    return raw != raw ? 0.0f : std::clamp(raw, -kLargestValue, kLargestValue);
}

// The colour scaled by the light, as bytes.
uint32_t Lit(uint32_t color, float light) {
    const auto channel = [&](int shift) {
        return static_cast<uint32_t>(static_cast<float>((color >> shift) & 255) * light + 0.5f)
               << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

} // namespace

void PrepareSurface(const GLFrame& frame, const GLLook& look, int32_t viewSide,
                    GLSurface* surface) {
    const int32_t columns = frame.columns;
    const int32_t rows = frame.rows;
    if (columns < 2 || rows < 2 ||
        frame.heights.size() < static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        surface->columns = surface->rows = 0;
        return;
    }
    const int32_t intervals = std::max(columns, rows) - 1;
    const int32_t shown = viewSide > 0 ? std::max(1, viewSide / kGLPixelsPerVertex) : intervals;
    const int32_t step = std::max(1, (intervals + shown - 1) / shown);
    surface->columns = columns;
    surface->rows = rows;
    surface->step = step;
    surface->meshColumns = (columns - 1 + step - 1) / step + 1;
    surface->meshRows = (rows - 1 + step - 1) / step + 1;
    const size_t cells = static_cast<size_t>(columns) * rows;
    surface->heights.resize(cells);
    surface->colors.resize(cells);
    surface->vertexHeights.resize(static_cast<size_t>(surface->meshColumns) * surface->meshRows *
                                  2);

    // The heights, walls at the rise; which rows hold walls.
    std::vector<uint8_t>& rowHasWalls = surface->rowHasWalls;
    rowHasWalls.assign(rows, 0);
    float* heights = surface->heights.data();
    for (int32_t row = 0; row < rows; ++row) {
        const float* raw = frame.heights.data() + static_cast<size_t>(row) * columns;
        float* line = heights + static_cast<size_t>(row) * columns;
        for (int32_t column = 0; column < columns; ++column) {
            const bool wall = raw[column] >= kGLWallHeight;
            line[column] = wall ? kGLWallRise : Sane(raw[column]) * look.heightScale;
            rowHasWalls[row] |= wall ? 1 : 0;
        }
    }

    // Each cell's colour, lit by the normal of the heights' central differences (the edge's
    // cells count as their own neighbours). A cell is 2 / intervals across.
    const float length = std::sqrt(kGLLight[0] * kGLLight[0] + kGLLight[1] * kGLLight[1] +
                                   kGLLight[2] * kGLLight[2]);
    const float light[3] = {kGLLight[0] / length, kGLLight[1] / length, kGLLight[2] / length};
    const float perCell = static_cast<float>(intervals) * 0.5f;
    const bool textured = look.backMap.size() == cells;
    const uint32_t wall = Lit(look.wallColor, kGLAmbient + kGLDiffuse * light[2]) | 0xFF000000u;
    // Per row, first the light of every cell in a loop of plain arithmetic on whole lines, which
    // the compiler turns into vector instructions, then the colours, whose table reads it cannot.
    std::vector<float>& shares = surface->lightShares;
    shares.resize(columns);
    for (int32_t row = 0; row < rows; ++row) {
        const float* raw = frame.heights.data() + static_cast<size_t>(row) * columns;
        const float* line = heights + static_cast<size_t>(row) * columns;
        const float* above = heights + static_cast<size_t>(std::max(row - 1, 0)) * columns;
        const float* below = heights + static_cast<size_t>(std::min(row + 1, rows - 1)) * columns;
        // Columns go right, rows go away from the first view: down the rows is -y. The edge's
        // cells count as their own neighbours.
        const auto share = [perCell, lx = light[0], ly = light[1],
                            lz = light[2]](float left, float right, float up, float down) {
            const float x = (left - right) * 0.5f * perCell;
            const float y = (down - up) * 0.5f * perCell;
            const float facing = (x * lx + y * ly + lz) / std::sqrt(x * x + y * y + 1.0f);
            return kGLAmbient + kGLDiffuse * std::max(facing, 0.0f);
        };
        float* lit = shares.data();
        lit[0] = share(line[0], line[1], above[0], below[0]);
        for (int32_t column = 1; column + 1 < columns; ++column)
            lit[column] = share(line[column - 1], line[column + 1], above[column], below[column]);
        lit[columns - 1] =
            share(line[columns - 2], line[columns - 1], above[columns - 1], below[columns - 1]);
        uint32_t* out = surface->colors.data() + static_cast<size_t>(row) * columns;
        for (int32_t column = 0; column < columns; ++column) {
            if (raw[column] >= kGLWallHeight) {
                out[column] = wall;
                continue;
            }
            uint32_t base;
            if (textured) {
                base = look.backMap[static_cast<size_t>(row) * columns + column];
            } else {
                // As the flat window: trunc(v × 256 + 128), its low byte, entry 255 black.
                const float index = std::clamp(Sane(raw[column]) * 256.0f + 128.0f, -1e9f, 1e9f);
                const int32_t entry = static_cast<int32_t>(index) & 255;
                base = entry == 255 ? 0 : look.colorTable[entry];
            }
            out[column] = Lit(base, shares[column]);
        }
    }

    // Each vertex stands on its cell, or at the wall's rise with a wall less than a step away.
    std::vector<int32_t>& wallsBefore = surface->wallsBefore;
    wallsBefore.assign(columns + 1, 0);
    std::vector<uint8_t>& nearWall = surface->nearWall;
    nearWall.resize(surface->meshColumns);
    for (int32_t meshRow = 0; meshRow < surface->meshRows; ++meshRow) {
        const int32_t row = std::min(meshRow * step, rows - 1);
        std::fill(nearWall.begin(), nearWall.end(), 0);
        for (int32_t near = std::max(row - step + 1, 0); near <= std::min(row + step - 1, rows - 1);
             ++near) {
            if (!rowHasWalls[near])
                continue;
            const uint32_t* line = surface->colors.data() + static_cast<size_t>(near) * columns;
            for (int32_t column = 0; column < columns; ++column)
                wallsBefore[column + 1] = wallsBefore[column] + (line[column] >> 24 != 0);
            for (int32_t meshColumn = 0; meshColumn < surface->meshColumns; ++meshColumn) {
                const int32_t column = std::min(meshColumn * step, columns - 1);
                const int32_t first = std::max(column - step + 1, 0);
                const int32_t last = std::min(column + step - 1, columns - 1);
                if (wallsBefore[last + 1] > wallsBefore[first])
                    nearWall[meshColumn] = 1;
            }
        }
        float* out =
            surface->vertexHeights.data() + static_cast<size_t>(meshRow) * surface->meshColumns * 2;
        const float* line = heights + static_cast<size_t>(row) * columns;
        for (int32_t meshColumn = 0; meshColumn < surface->meshColumns; ++meshColumn) {
            const bool risen = nearWall[meshColumn] != 0;
            out[meshColumn * 2] =
                risen ? kGLWallRise : line[std::min(meshColumn * step, columns - 1)];
            out[meshColumn * 2 + 1] = risen ? 1.0f : 0.0f;
        }
    }
}
