// The server side of BChartView: a Qt Charts view with two value axes and a line series per
// line of the plot.

#include "server/View.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

namespace {

// Draws a client's plot from a shared chart cache, which it reads but does not write. Construction
// puts both axes into the chart and fills it once; after that each SetValue copies the cache's
// content and brings axes, names, colours and points into line with it. Line series are kept
// between updates and matched to the content by position, so mSeries must stay in step with the
// series the chart holds.
class ServerChartView final : public ServerView {
public:
    ServerChartView(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mCache(request.chart), mChart(new QChart()),
          mView(new QChartView(mChart, this)), mXAxis(new QValueAxis()), mYAxis(new QValueAxis()) {
        mChart->setAnimationOptions(QChart::NoAnimation);
        mChart->legend()->setVisible(true);
        mChart->legend()->setAlignment(Qt::AlignBottom);
        mChart->addAxis(mXAxis, Qt::AlignBottom);
        mChart->addAxis(mYAxis, Qt::AlignLeft);
        mChart->setMargins(QMargins(2, 2, 2, 2));
        mView->setRenderHint(QPainter::Antialiasing, false);
        // Comes after both addAxis calls, since a series can only attach to axes already in its
        // chart.
        Refresh();
    }
    // The client's count of updates: the plot in the cache is new.
    void SetValue(int32_t value) override {
        ServerView::SetValue(value);
        Refresh();
    }
    // Reports what the Qt series hold after the last refresh, not what the cache holds now.
    std::vector<std::pair<std::string, int32_t>> ShownSeries() const override {
        std::vector<std::pair<std::string, int32_t>> shown;
        for (QLineSeries* line : mSeries)
            shown.emplace_back(line->name().toStdString(), static_cast<int32_t>(line->count()));
        return shown;
    }

protected:
    // No layout manages the chart view, so it is stretched over the whole widget here.
    void resizeEvent(QResizeEvent*) override { mView->setGeometry(rect()); }

private:
    void Refresh() {
        if (!mCache)
            return;
        // One local copy serves the whole refresh, so series counts and points come from the same
        // content.
        const ChartContent content = mCache->Content();
        mXAxis->setTitleText(QString::fromStdString(content.xTitle));
        mYAxis->setTitleText(QString::fromStdString(content.yTitle));
        mXAxis->setRange(content.xMin, content.xMax);
        mYAxis->setRange(content.yMin, content.yMax);
        while (mSeries.size() > content.series.size()) {
            QLineSeries* line = mSeries.back();
            mSeries.pop_back();
            // removeSeries hands ownership back to the caller, hence the delete that follows.
            mChart->removeSeries(line);
            delete line;
        }
        while (mSeries.size() < content.series.size()) {
            auto* line = new QLineSeries();
            mChart->addSeries(line);
            // Attaching works only once the series is in the chart.
            line->attachAxis(mXAxis);
            line->attachAxis(mYAxis);
            mSeries.push_back(line);
        }
        for (size_t i = 0; i < content.series.size(); ++i) {
            const ChartSeriesContent& from = content.series[i];
            QLineSeries* line = mSeries[i];
            const QString name = QString::fromStdString(from.name);
            if (line->name() != name)
                line->setName(name);
            const QColor color(from.color.red, from.color.green, from.color.blue);
            if (line->color() != color)
                line->setColor(color);
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(from.x.size()));
            // The length of x decides the count, so y must hold at least as many values.
            for (size_t p = 0; p < from.x.size(); ++p)
                points.append(QPointF(from.x[p], from.y[p]));
            // One replacement: a single redraw, not one per point.
            line->replace(points);
        }
    }

    std::shared_ptr<ChartCache> mCache;
    // Declared before mView, whose initializer uses it; the chart view takes ownership of the
    // chart.
    QChart* mChart;
    QChartView* mView;
    QValueAxis* mXAxis;
    QValueAxis* mYAxis;
    std::vector<QLineSeries*> mSeries;
};

} // namespace

std::unique_ptr<ServerView> make_server_chart_view(DisplayServer* server,
                                                   const ViewRequest& request, QWidget* parent) {
    return std::make_unique<ServerChartView>(server, request, parent);
}
