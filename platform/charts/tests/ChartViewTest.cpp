// A chart and a line of text in a window: what the window's thread plots shows, line by line,
// as often as it is replotted; a plot set before the window shows is there when it does.

#include <gtest/gtest.h>

#include "app/Application.h"
#include "charts/ChartView.h"
#include "interface/StringView.h"
#include "interface/Window.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

BChartSeries Line(const char* name, int32_t points) {
    BChartSeries line;
    line.name = name;
    line.color = {200, 40, 40, 255};
    for (int32_t i = 0; i < points; ++i) {
        line.x.push_back(static_cast<float>(i));
        line.y.push_back(static_cast<float>(i % 7));
    }
    return line;
}

} // namespace

TEST(ChartView, ShowsEachPlotItIsGiven) {
    BApplication app("application/x-vnd.ondara-chart-test");
    auto* window = new BWindow(BRect(40, 40, 440, 340), "Chart", B_TITLED_WINDOW, 0);
    auto* chart = new BChartView(BRect(0, 0, 400, 260), "chart");
    auto* text = new BStringView(BRect(0, 270, 400, 290), "text", "x3y4: 0.5");
    chart->SetAxisTitles("table", "value");
    chart->SetPlot({Line("first", 10)}, 0, 10, 0, 7);
    window->AddChild(chart);
    window->AddChild(text);
    window->Show();
    const bool quit = RunScenario(app, [&](UserDriver& user) {
        using Lines = std::vector<std::pair<std::string, int32_t>>;
        EXPECT_TRUE(user.WaitFor([&] { return user.ChartLines(chart) == Lines{{"first", 10}}; }));
        EXPECT_EQ(user.Label(text), "x3y4: 0.5");
        // Replotted many times in a row, as a pulse does: the last plot shows.
        window->Lock();
        for (int32_t i = 1; i <= 50; ++i)
            chart->SetPlot({Line("first", 2000), Line("second", i)}, 0, 2000, -1, 1);
        text->SetText("x3y4: 0.25");
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] {
            return user.ChartLines(chart) == Lines{{"first", 2000}, {"second", 50}};
        }));
        EXPECT_EQ(user.Label(text), "x3y4: 0.25");
        window->Lock();
        // Lines of unequal lengths are cut to the shorter; an empty range still shows.
        BChartSeries uneven = Line("uneven", 5);
        uneven.y.resize(3);
        chart->SetPlot({uneven}, 4, 4, 0, 0);
        EXPECT_EQ(chart->CountSeries(), 1);
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return user.ChartLines(chart) == Lines{{"uneven", 3}}; }));
    });
    EXPECT_TRUE(quit);
}
