/*
 * Turns recorded numbers into what a user reads: one probe's figures and two CSV texts.
 * MeasureProbe takes the extremes and the mean in a first pass, then needs a second one to find
 * where the signal crosses that mean. Both CSV writers build a single string through the same
 * number appenders. No state is kept between calls, and the record is only read.
 */
#include "core/scene/ProbeRecord.h"

#include <algorithm>
#include <charconv>

ProbeMeasure MeasureProbe(const ProbeRecord& record, size_t probe) {
    ProbeMeasure measure;
    const size_t rows = record.Rows();
    if (rows == 0 || probe >= record.probes.size())
        return measure;
    measure.value = record.Value(rows - 1, probe);
    float low = measure.value;
    float high = measure.value;
    double sum = 0;
    for (size_t row = 0; row < rows; ++row) {
        const float v = record.Value(row, probe);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    measure.peakToPeak = high - low;
    // Written as a negation so that a NaN difference leaves here too, along with a flat signal;
    // the period stays 0.
    if (!(measure.peakToPeak > 0))
        return measure;
    const double mean = sum / static_cast<double>(rows);
    // Each crossing placed between its two tables by linear interpolation.
    double first = 0;
    double last = 0;
    int64_t crossings = 0;
    for (size_t row = 1; row < rows; ++row) {
        const double before = record.Value(row - 1, probe) - mean;
        const double after = record.Value(row, probe) - mean;
        // A row exactly on the mean counts as above it, so it is not counted twice, and the
        // divisor below is above 0. With −1 at table 10 and 3 at table 11 about the mean, the
        // crossing lies at 10 + 1/4 = 10.25.
        if (!(before < 0 && after >= 0))
            continue;
        const double at = static_cast<double>(record.tables[row - 1]) +
                          static_cast<double>(record.tables[row] - record.tables[row - 1]) *
                              (-before / (after - before));
        if (crossings == 0)
            first = at;
        last = at;
        ++crossings;
    }
    // n crossings bound n − 1 periods: 10.25, 50.25 and 90.25 give 80 / 2 = 40 tables.
    if (crossings >= 2)
        measure.period = (last - first) / static_cast<double>(crossings - 1);
    return measure;
}

void AppendFloat(std::string& text, float value) {
    char buffer[32];
    // Shortest round trip, and never the locale's decimal comma.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

namespace {

void AppendInteger(std::string& text, int64_t value) {
    // Holds the longest int64_t, 19 digits and a sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

} // namespace

std::string ProbeCsv(const ProbeRecord& record) {
    std::string text = "table";
    for (const SceneProbe& probe : record.probes) {
        text += ",x";
        AppendInteger(text, probe.x);
        text += 'y';
        AppendInteger(text, probe.y);
    }
    text += '\n';
    // An estimate to spare reallocations; longer lines still fit, as the string grows.
    text.reserve(text.size() + record.values.size() * 12 + record.Rows() * 8);
    for (size_t row = 0; row < record.Rows(); ++row) {
        AppendInteger(text, record.tables[row]);
        for (size_t probe = 0; probe < record.probes.size(); ++probe) {
            text += ',';
            AppendFloat(text, record.Value(row, probe));
        }
        text += '\n';
    }
    return text;
}

std::string ScreenCsv(const std::vector<ScreenProfile>& profiles) {
    std::string text = "position,x,y,intensity\n";
    for (const ScreenProfile& profile : profiles) {
        for (size_t i = 0; i < profile.cells.size() && i < profile.intensity.size(); ++i) {
            AppendInteger(text, static_cast<int64_t>(i));
            text += ',';
            AppendInteger(text, profile.cells[i].first);
            text += ',';
            AppendInteger(text, profile.cells[i].second);
            text += ',';
            AppendFloat(text, profile.intensity[i]);
            text += '\n';
        }
    }
    return text;
}
