// What SwapBuffers hands the server: a mesh no finer than the view's pixels that still covers
// the whole field, every wall standing at its rise however thin, each cell coloured as the flat
// window colours it and lit by the surface's slope, and bad heights kept drawable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "opengl/GLExchange.h"

namespace {

GLLook GreyLook() {
    GLLook look;
    std::fill(std::begin(look.colorTable), std::end(look.colorTable), 0x808080u);
    return look;
}

// Light's share on a surface of that normal (not normalized), from the light's direction.
float LightOn(float x, float y, float z) {
    const float light = std::hypot(kGLLight[0], kGLLight[1], kGLLight[2]);
    const float facing =
        (x * kGLLight[0] + y * kGLLight[1] + z * kGLLight[2]) / (std::hypot(x, y, z) * light);
    return kGLAmbient + kGLDiffuse * std::max(facing, 0.0f);
}

uint32_t Channel(uint32_t color, int shift) {
    return (color >> shift) & 255;
}

GLFrame Flat(int32_t columns, int32_t rows) {
    GLFrame frame;
    frame.columns = columns;
    frame.rows = rows;
    frame.heights.assign(static_cast<size_t>(columns) * rows, 0.0f);
    return frame;
}

// The mesh's height at a cell, interpolated between the four vertices round it as the
// triangles are (on a vertex, or on a line of vertices, only those count).
float MeshHeightAt(const GLSurface& surface, int32_t row, int32_t column) {
    auto place = [&](int32_t cell, int32_t vertices, int32_t* first, float* along) {
        *first = std::min(cell / surface.step, vertices - 1);
        const int32_t next = std::min(*first + 1, vertices - 1);
        const int32_t from = *first * surface.step;
        const int32_t to = std::min(next * surface.step, (vertices - 1) * surface.step);
        *along = to == from ? 0.0f : static_cast<float>(cell - from) / (to - from);
    };
    int32_t c0, r0;
    float u, v;
    place(column, surface.meshColumns, &c0, &u);
    place(row, surface.meshRows, &r0, &v);
    const int32_t c1 = std::min(c0 + 1, surface.meshColumns - 1);
    const int32_t r1 = std::min(r0 + 1, surface.meshRows - 1);
    auto at = [&](int32_t r, int32_t c) {
        return surface.vertexHeights[(static_cast<size_t>(r) * surface.meshColumns + c) * 2];
    };
    float height = 0, weight = 0;
    for (auto [r, c, w] : {std::tuple{r0, c0, (1 - u) * (1 - v)},
                           {r0, c1, u * (1 - v)},
                           {r1, c0, (1 - u) * v},
                           {r1, c1, u * v}}) {
        if (w > 0) {
            height += at(r, c) * w;
            weight += w;
        }
    }
    return height / weight;
}

TEST(GLSurface, TheMeshIsNoFinerThanThePixelsAndCoversTheField) {
    struct Case {
        int32_t columns, rows, viewSide;
    };
    for (const Case c : {Case{2, 2, 480}, Case{3, 7, 480}, Case{160, 160, 480}, Case{161, 40, 480},
                         Case{256, 256, 480}, Case{511, 511, 480}, Case{511, 300, 480},
                         Case{256, 256, 0}, Case{100, 100, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows << " in " << c.viewSide);
        GLSurface surface;
        PrepareSurface(Flat(c.columns, c.rows), GLLook(), c.viewSide, &surface);
        ASSERT_EQ(surface.columns, c.columns);
        const int32_t larger = std::max(surface.meshColumns, surface.meshRows) - 1;
        if (c.viewSide > 0)
            EXPECT_LE(larger, std::max(1, c.viewSide / kGLPixelsPerVertex));
        else
            EXPECT_EQ(surface.step, 1);
        // The last vertices stand on the last cells, the ones before them inside the field.
        EXPECT_GE((surface.meshColumns - 1) * surface.step, c.columns - 1);
        EXPECT_LT((surface.meshColumns - 2) * surface.step, c.columns - 1);
        EXPECT_GE((surface.meshRows - 1) * surface.step, c.rows - 1);
        EXPECT_LT((surface.meshRows - 2) * surface.step, c.rows - 1);
        EXPECT_EQ(surface.vertexHeights.size(),
                  static_cast<size_t>(surface.meshColumns) * surface.meshRows * 2);
        EXPECT_EQ(surface.colors.size(), static_cast<size_t>(c.columns) * c.rows);
    }
}

// A wall one cell thick, across the field, at each column and each row in turn: the mesh
// over it stands at the rise wherever the vertices fall.
TEST(GLSurface, NoWallFallsBetweenVertices) {
    constexpr int32_t kColumns = 61;
    constexpr int32_t kRows = 23;
    for (const int32_t viewSide : {480, 60, 45}) { // steps 1, 3 and 4
        for (int32_t line = 0; line < kColumns + kRows; ++line) {
            const bool across = line >= kColumns;
            SCOPED_TRACE(::testing::Message()
                         << (across ? "row " : "column ") << (across ? line - kColumns : line)
                         << ", view " << viewSide);
            GLFrame frame = Flat(kColumns, kRows);
            for (int32_t row = 0; row < kRows; ++row)
                for (int32_t column = 0; column < kColumns; ++column)
                    if (across ? row == line - kColumns : column == line)
                        frame.heights[row * kColumns + column] = kGLWallHeight;
            GLSurface surface;
            PrepareSurface(frame, GLLook(), viewSide, &surface);
            for (int32_t row = 0; row < kRows; ++row) {
                for (int32_t column = 0; column < kColumns; ++column) {
                    if (frame.heights[row * kColumns + column] < kGLWallHeight)
                        continue;
                    ASSERT_FLOAT_EQ(MeshHeightAt(surface, row, column), kGLWallRise)
                        << "at " << column << ", " << row << ", step " << surface.step;
                    EXPECT_EQ(surface.colors[row * kColumns + column] >> 24, 0xFFu);
                }
            }
        }
    }
}

// A plane of heights a per column and b per row: the field's x goes right with the columns and
// its y away with the rows, a cell being 2 / (columns - 1) across the larger side; so the
// plane's normal is (-dz/dx, -dz/dy, 1) with dz/dx = a·scale·(columns - 1)/2 and
// dz/dy = -b·scale·(columns - 1)/2. Inside the field each cell is lit by it; the vertices
// stand on the plane. Colours are bytes: within one of the exact product.
TEST(GLSurface, CellsAreLitByTheSlopeOfTheSurface) {
    constexpr int32_t kColumns = 9;
    constexpr int32_t kRows = 6;
    constexpr float kScale = 0.4f;
    const GLLook look = GreyLook();
    for (const auto& [a, b] :
         {std::pair{0.0f, 0.0f}, {0.05f, 0.0f}, {0.0f, -0.08f}, {-0.1f, 0.03f}, {0.5f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << "a " << a << ", b " << b);
        GLFrame frame = Flat(kColumns, kRows);
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column)
                // Small values, so that every cell takes the same (grey) entry.
                frame.heights[row * kColumns + column] = (a * column + b * row) * 0.01f;
        GLSurface surface;
        PrepareSurface(frame, look, 0, &surface);
        const float across = a * 0.01f * kScale * (kColumns - 1) / 2;
        const float away = -b * 0.01f * kScale * (kColumns - 1) / 2;
        const float expected = 0x80 * LightOn(-across, -away, 1.0f);
        for (int32_t row = 1; row + 1 < kRows; ++row) {
            for (int32_t column = 1; column + 1 < kColumns; ++column) {
                const uint32_t color = surface.colors[row * kColumns + column];
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(Channel(color, shift), expected, 1.0) << column << ", " << row;
                EXPECT_EQ(color >> 24, 0u);
                EXPECT_NEAR(surface.vertexHeights[(row * kColumns + column) * 2],
                            (a * column + b * row) * 0.01f * kScale, 1e-7);
            }
        }
    }
}

// As the flat window: entry trunc(v × 256 + 128) & 255 of the table, entry 255 black; the back
// map's colour instead when there is one. On a flat field all light the same.
TEST(GLSurface, CellsTakeTheTablesOrTheBackMapsColour) {
    GLLook look;
    for (uint32_t entry = 0; entry < 256; ++entry)
        look.colorTable[entry] = entry << 16 | (255 - entry) << 8 | 0x40;
    const float lit = LightOn(0, 0, 1);
    const auto shown = [&](uint32_t color) {
        const auto channel = [&](int shift) {
            return static_cast<uint32_t>(Channel(color, shift) * lit + 0.5f) << shift;
        };
        return channel(16) | channel(8) | channel(0);
    };
    for (const auto& [value, entry] : {std::pair{0.0f, 128},
                                       {-0.5f, 0},
                                       {0.49f, 253},
                                       {-0.6f, 231},
                                       {1.0f, 128},
                                       {0.25f, 192}}) {
        SCOPED_TRACE(value);
        GLFrame frame = Flat(3, 3);
        std::fill(frame.heights.begin(), frame.heights.end(), value);
        GLSurface surface;
        PrepareSurface(frame, look, 0, &surface);
        EXPECT_EQ(surface.colors[4], shown(look.colorTable[entry]));
    }
    GLFrame frame = Flat(3, 3);
    std::fill(frame.heights.begin(), frame.heights.end(), 127.0f / 256);
    GLSurface surface;
    PrepareSurface(frame, look, 0, &surface);
    EXPECT_EQ(surface.colors[4], 0u); // entry 255

    look.backMap.assign(9, 0);
    look.backMap[4] = 0x20A0F0;
    PrepareSurface(frame, look, 0, &surface);
    EXPECT_EQ(surface.colors[4], shown(0x20A0F0));
}

TEST(GLSurface, BadFramesStayDrawableOrAreNotDrawn) {
    GLFrame frame = Flat(4, 4);
    frame.heights[5] = std::numeric_limits<float>::quiet_NaN();
    frame.heights[6] = std::numeric_limits<float>::infinity();
    frame.heights[9] = -std::numeric_limits<float>::max();
    GLSurface surface;
    PrepareSurface(frame, GreyLook(), 480, &surface);
    ASSERT_EQ(surface.columns, 4);
    // Every cell grey, lit between the dark's share and full light, its neighbours whatever.
    for (uint32_t color : surface.colors) {
        EXPECT_EQ(Channel(color, 16), Channel(color, 0));
        EXPECT_LE(Channel(color, 0), 0x80u);
        EXPECT_GE(Channel(color, 0), static_cast<uint32_t>(0x80 * kGLAmbient));
    }
    for (float number : surface.vertexHeights)
        EXPECT_TRUE(std::isfinite(number));

    // Too small, or fewer heights than cells: nothing to draw.
    for (GLFrame bad : {Flat(1, 5), Flat(5, 1), Flat(0, 0), Flat(5, 5)}) {
        if (bad.columns == 5 && bad.rows == 5)
            bad.heights.resize(24);
        GLSurface none;
        PrepareSurface(bad, GLLook(), 480, &none);
        EXPECT_EQ(none.columns, 0);
    }
}

} // namespace
