/*
 * Holds a chart's titles, ranges and lines in a cache that the view shares with the server's
 * request. The setters build a whole ChartContent, store it, and only then call Publish, so the
 * signal follows the data it announces. That signal carries a counter, not the plot.
 */
#include "charts/ChartView.h"

#include <cmath>

#include "interface/ServerLink.h"

BChartView::BChartView(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags)
    : BView(frame, name, resizingMode, flags), mCache(std::make_shared<ChartCache>()) {}

BChartView::~BChartView() = default;

void BChartView::SetAxisTitles(const char* horizontal, const char* vertical) {
    ChartContent content = mCache->Content();
    content.xTitle = horizontal ? horizontal : "";
    content.yTitle = vertical ? vertical : "";
    mCache->SetContent(std::move(content));
    Publish();
}

void BChartView::SetPlot(std::vector<BChartSeries> series, float xMin, float xMax, float yMin,
                         float yMax) {
    // An empty or reversed range would leave the axis without a scale.
    const auto widen = [](float& low, float& high) {
        // NaN or infinity at either end discards both and gives 0 to 1. Otherwise 4 to 4 becomes
        // 3.5 to 4.5, and a reversed 5 to 2 is centred on its first value: 4.5 to 5.5.
        if (!std::isfinite(low) || !std::isfinite(high)) {
            low = 0;
            high = 1;
        }
        if (!(low < high)) {
            const float middle = low;
            low = middle - 0.5f;
            high = middle + 0.5f;
        }
    };
    widen(xMin, xMax);
    widen(yMin, yMax);
    ChartContent content;
    {
        // SetContent takes a whole content, so the titles are carried over; without this each plot
        // would blank them.
        const ChartContent old = mCache->Content();
        content.xTitle = old.xTitle;
        content.yTitle = old.yTitle;
    }
    content.xMin = xMin;
    content.xMax = xMax;
    content.yMin = yMin;
    content.yMax = yMax;
    for (BChartSeries& line : series) {
        ChartSeriesContent shown;
        shown.name = std::move(line.name);
        shown.color = line.color;
        const size_t points = std::min(line.x.size(), line.y.size());
        line.x.resize(points);
        line.y.resize(points);
        shown.x = std::move(line.x);
        shown.y = std::move(line.y);
        content.series.push_back(std::move(shown));
    }
    mSeriesCount = static_cast<int32_t>(content.series.size());
    mCache->SetContent(std::move(content));
    Publish();
}

int32_t BChartView::CountSeries() const {
    return mSeriesCount;
}

void BChartView::Publish() {
    // Before the view is on screen the server reads the cache when it makes the widget.
    if (Window() == nullptr)
        return;
    if (ServerLink* link = server_link())
        link->SetViewValue(ServerId(), ++mUpdates);
}

void BChartView::DescribeForServer(ViewRequest* request) const {
    BView::DescribeForServer(request);
    request->kind = ViewKind::ChartView;
    // Hands over the shared pointer, not a copy, so plots set later reach the same cache.
    request->chart = mCache;
    request->flags &= ~B_WILL_DRAW;
}
