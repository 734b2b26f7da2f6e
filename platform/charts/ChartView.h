#pragma once

// BChartView: a plot of lines against two value axes, with the axes' titles and a legend that
// names each line in its colour; drawn by the display server. The client hands it whole
// plots (every line's points and the ranges) as often as it likes; the server shows the
// latest it has when it next paints, so a plot redrawn at 30 or 60 per second costs the
// window's thread one copy each time and never waits for the server.
//
// Threads as BView: its window's thread, with the window locked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/View.h"
#include "support/GraphicsDefs.h"

struct ChartCache;

struct BChartSeries {
    std::string name; // as the legend shows it
    rgb_color color;
    std::vector<float> x;
    std::vector<float> y; // as many as x
};

class BChartView : public BView {
public:
    BChartView(BRect frame, const char* name, uint32_t resizingMode = B_FOLLOW_ALL_SIDES,
               uint32_t flags = B_WILL_DRAW);
    ~BChartView() override;

    void SetAxisTitles(const char* horizontal, const char* vertical);
    // Replaces every line and the ranges shown (low < high; a range that is not is widened
    // around its value).
    void SetPlot(std::vector<BChartSeries> series, float xMin, float xMax, float yMin, float yMax);
    int32_t CountSeries() const;

    void DescribeForServer(ViewRequest* request) const override;
    bool DrawnByServer() const override { return true; }

private:
    void Publish();

    std::shared_ptr<ChartCache> mCache;
    std::string mHorizontalTitle;
    std::string mVerticalTitle;
    int32_t mSeriesCount = 0;
    int32_t mUpdates = 0;
};
