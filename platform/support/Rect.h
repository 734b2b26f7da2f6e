/*
 * Keeps four float edges and works out sizes, moves and intersections from them. Nothing puts the
 * edges in order, so a rectangle may be empty; IsValid tells.
 */
#pragma once

// A rectangle whose edges are all included: (0, 0, 9, 9) covers 10 × 10 pixels.

#include <algorithm>
#include <cstdint>

#include "support/Point.h"

class BRect {
public:
    // The default has right and bottom below left and top, so it is not valid.
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    // The distance between the edges, one less than the pixels covered: (0, 0, 9, 9) gives 9.
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr int32_t IntegerWidth() const { return static_cast<int32_t>(right - left); }
    constexpr int32_t IntegerHeight() const { return static_cast<int32_t>(bottom - top); }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }

    // Right and bottom move first, while left and top still hold the old position: (10, 10, 19,
    // 19) moved to (0, 0) gets right = 19 + (0 - 10) = 9.
    void OffsetTo(float x, float y) {
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
    }
    void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
    void OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetBy(BPoint p) { OffsetBy(p.x, p.y); }
    // Rectangles that do not meet give an invalid result: edges 0 to 9 and 20 to 29 give left 20,
    // right 9.
    constexpr BRect operator&(const BRect& o) const {
        return BRect(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                     std::min(bottom, o.bottom));
    }
    constexpr bool operator==(const BRect& o) const = default;
};
