/*
 * Pairs two float coordinates, (0, 0) by default, with sums and differences taken per coordinate.
 * Equality is exact, with no tolerance for rounding.
 */
#pragma once

class BPoint {
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}
    void Set(float px, float py) {
        x = px;
        y = py;
    }
    constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
    constexpr bool operator==(const BPoint& o) const = default;
};
