#pragma once

// What the probes and screens of a run recorded, as plain values copied out of the recorder:
// the probes' values table by table, the screens' intensity profiles, what a probe's signal
// measures (value, peak-to-peak amplitude, period) and the CSV files a user takes away.
//
// The CSV files are written in the C locale whatever the user's: a point for the decimals and
// a comma between fields. Each float is printed in the shortest form that reads back as the
// same float32.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/scene/Scene.h"

struct ProbeRecord {
    std::vector<SceneProbe> probes;
    // One row per table recorded, oldest first: its number (counted from 1) and, for each
    // probe, the cell's value after it.
    std::vector<int64_t> tables;
    std::vector<float> values; // tables.size() rows of probes.size() values

    size_t Rows() const { return tables.size(); }
    float Value(size_t row, size_t probe) const { return values[row * probes.size() + probe]; }
};

struct ScreenProfile {
    SceneScreen screen;
    std::vector<std::pair<int32_t, int32_t>> cells; // (x, y) along the line
    // The mean of value² over the last min(tables, screen.average) tables, per cell.
    std::vector<float> intensity;
    int64_t tables = 0; // tables seen since the screen was set
};

// What a probe's signal shows over the rows recorded.
struct ProbeMeasure {
    float value = 0;      // after the last table
    float peakToPeak = 0; // highest minus lowest
    // Tables between upward crossings of the signal's mean (the zero of the wave about its
    // rest level), averaged over every crossing recorded; 0 with fewer than two.
    double period = 0;
};
ProbeMeasure MeasureProbe(const ProbeRecord& record, size_t probe);

// "table,x<column>y<row>,…" and one line per row.
std::string ProbeCsv(const ProbeRecord& record);
// "position,x,y,intensity" and one line per cell of
// each screen; position counts the cells from the line's first end. Several screens follow
// one another, each from position 0.
std::string ScreenCsv(const std::vector<ScreenProfile>& profiles);
// A float as the files print it.
void AppendFloat(std::string& text, float value);
