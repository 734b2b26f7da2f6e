/*
 * Builds a window that charts a shared recorder's data and writes it to CSV files. The pulse of an
 * invisible child view calls Refresh, which copies the record and the profiles out of the
 * recorder, replaces the lines of both charts and rewrites the text under them; nothing measured
 * is kept from one redraw to the next. Saving takes fresh copies of its own, so a file can hold
 * tables later than those last drawn. The button's message opens a file panel, whose answer comes
 * back to this window as B_SAVE_REQUESTED and leads to SaveData.
 */
#include "display/ProbesWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/Message.h"
#include "charts/ChartView.h"
#include "core/scene/ProbeRecorder.h"
#include "display/ProbeOverlay.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/StringView.h"
#include "interface/View.h"
#include "setup/WholeFile.h"
#include "storage/FilePanel.h"

namespace {

constexpr float kWidth = 640;
constexpr float kProbePlotHeight = 280;
constexpr float kScreenPlotHeight = 200;
constexpr float kLineHeight = 18;
constexpr float kButtonHeight = 24;
constexpr float kMargin = 6;

// Drops the word's top byte and makes the colour opaque: 0xff2060c0 gives red 32, green 96, blue
// 192.
rgb_color ColorOf(uint32_t word) {
    return {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word), 255};
}

// Numbers as the user reads them, in the C locale whatever the user's.
std::string Fixed(double value, int precision) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    // to_chars writes no terminating zero, so the end it returns sets the string's length.
    return std::string(buffer, result.ptr);
}

// The invisible view whose pulse replots.
class PlotPulse : public BView {
public:
    explicit PlotPulse(ProbesWindow* window)
        : BView(BRect(0, 0, 0, 0), "plot pulse", B_FOLLOW_NONE, B_PULSE_NEEDED), mWindow(window) {}
    void Pulse() override { mWindow->Refresh(); }

private:
    // Not owned: this view is the window's child and goes with it.
    ProbesWindow* mWindow;
};

} // namespace

std::string ProbesWindow::TitleFor(const std::string& simulationTitle) {
    return "Probes \xe2\x80\x94 " + simulationTitle; // an em dash
}

std::string ProbesWindow::ScreensPathFor(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a folder, hence the comparison with the leaf's start:
    // "/a/probes.csv" becomes "/a/probes-screens.csv", but "/a.b/probes" becomes
    // "/a.b/probes-screens".
    const size_t dot = path.find_last_of('.');
    // A leaf without an extension (or a hidden file's leading dot) takes it at its end.
    if (dot == std::string::npos || dot <= leaf)
        return path + "-screens";
    return path.substr(0, dot) + "-screens" + path.substr(dot);
}

// The height must follow the rows laid out below. Three of the five margins separate them and the
// other two remain under the button; with 8 probes it comes to 280 + 200 + 144 + 24 + 30 = 678.
ProbesWindow::ProbesWindow(BRect frame, const std::string& simulationTitle,
                           std::shared_ptr<ProbeRecorder> recorder)
    : BWindow(BRect(frame.left, frame.top, frame.left + kWidth,
                    frame.top + kProbePlotHeight + kScreenPlotHeight +
                        kLineHeight * Scene::kMaxProbes + kButtonHeight + 5 * kMargin),
              TitleFor(simulationTitle).c_str(), B_TITLED_WINDOW, B_NOT_ZOOMABLE),
      mRecorder(std::move(recorder)) {
    float top = 0;
    mProbePlot = new BChartView(BRect(0, top, kWidth, top + kProbePlotHeight), "probes");
    mProbePlot->SetAxisTitles("table", "value");
    AddChild(mProbePlot);
    top += kProbePlotHeight + kMargin;
    mScreenPlot = new BChartView(BRect(0, top, kWidth, top + kScreenPlotHeight), "screens");
    mScreenPlot->SetAxisTitles("position along the screen (cells)", "mean of value\xc2\xb2");
    AddChild(mScreenPlot);
    top += kScreenPlotHeight + kMargin;
    // One line for each possible probe is made now, empty, so that Refresh only has to change
    // texts and never adds or removes views.
    for (int32_t i = 0; i < Scene::kMaxProbes; ++i) {
        auto* line = new BStringView(BRect(kMargin, top, kWidth - kMargin, top + kLineHeight - 1),
                                     "probe", "");
        AddChild(line);
        mLines.push_back(line);
        top += kLineHeight;
    }
    top += kMargin;
    AddChild(new BButton(BRect(kMargin, top, kMargin + 160, top + kButtonHeight), "save probe data",
                         "Save Probe Data\xe2\x80\xa6", new BMessage(kSaveProbeDataCommand)));
    AddChild(new PlotPulse(this));
    SetPulseRate(kRedrawInterval);
    // Fills the charts at once rather than leaving them empty until the first pulse.
    Refresh();
}

// Defined here because destroying the unique_ptr needs BFilePanel's full type, which the header
// only declares.
ProbesWindow::~ProbesWindow() = default;

BStringView* ProbesWindow::ProbeLine(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(mLines.size()) ? mLines[index] : nullptr;
}

void ProbesWindow::Refresh() {
    const ProbeRecord record = mRecorder->Record(ProbeRecorder::kPlotTables);
    std::vector<BChartSeries> lines;
    float highest = 0;
    // One scale serves all probes. Values that are not finite are left out of it, since a single
    // infinity would make the range infinite; they still go into the lines below.
    for (float v : record.values)
        if (std::isfinite(v))
            highest = std::max(highest, std::fabs(v));
    for (size_t p = 0; p < record.probes.size(); ++p) {
        BChartSeries line;
        line.name =
            "x" + std::to_string(record.probes[p].x) + " y" + std::to_string(record.probes[p].y);
        line.color = ColorOf(kProbeColors[p]);
        line.x.reserve(record.Rows());
        line.y.reserve(record.Rows());
        for (size_t row = 0; row < record.Rows(); ++row) {
            line.x.push_back(static_cast<float>(record.tables[row]));
            line.y.push_back(record.Value(row, p));
        }
        lines.push_back(std::move(line));
    }
    // The last 2,000 tables, scrolling; the values' range with a little room.
    const float last = record.Rows() > 0 ? static_cast<float>(record.tables.back()) : 0.0f;
    // The floor keeps the axis from shrinking to nothing while all values are 0: a highest value
    // of 0.5 gives ±0.55, a silent record ±0.001.
    const float range = std::max(highest * 1.1f, 1e-3f);
    // Until 2,000 tables have passed the axis stays at 0 to 2,000 and the lines grow into it; with
    // the last table at 5,000 it runs from 3,000 to 5,000.
    mProbePlot->SetPlot(std::move(lines), std::max(0.0f, last - ProbeRecorder::kPlotTables),
                        std::max(last, static_cast<float>(ProbeRecorder::kPlotTables)), -range,
                        range);

    // Goes through every line, not just every probe, so that the text of a probe since removed is
    // cleared.
    for (size_t i = 0; i < mLines.size(); ++i) {
        if (i >= record.probes.size()) {
            mLines[i]->SetText("");
            continue;
        }
        const ProbeMeasure measure = MeasureProbe(record, i);
        std::string text = "x" + std::to_string(record.probes[i].x) + " y" +
                           std::to_string(record.probes[i].y) + ":  value " +
                           Fixed(measure.value, 5) + "   peak-to-peak " +
                           Fixed(measure.peakToPeak, 5) + "   period ";
        // A period of 0 means none was measured, and a dash is shown in its place.
        text += measure.period > 0 ? Fixed(measure.period, 2) + " tables" : "\xe2\x80\x94";
        mLines[i]->SetText(text.c_str());
    }

    // A second, separate copy: the profiles may be slightly newer than the record plotted above.
    const std::vector<ScreenProfile> profiles = mRecorder->Profiles();
    std::vector<BChartSeries> profileLines;
    float brightest = 0;
    // Starts at 1 so that the axis has a width without screens, or with a screen of one cell.
    float longest = 1;
    for (size_t s = 0; s < profiles.size(); ++s) {
        BChartSeries line;
        line.name = "screen " + std::to_string(s + 1);
        // The first screen has a colour of its own; the second starts at entry 4 of the probes'
        // colours, and the modulo keeps the index inside the palette.
        line.color = ColorOf(s == 0 ? 0xff2060c0u : kProbeColors[(s + 3) % kProbeColors.size()]);
        for (size_t i = 0; i < profiles[s].intensity.size(); ++i) {
            line.x.push_back(static_cast<float>(i));
            line.y.push_back(profiles[s].intensity[i]);
            if (std::isfinite(profiles[s].intensity[i]))
                brightest = std::max(brightest, profiles[s].intensity[i]);
        }
        // The last position is one less than the count: 200 cells end at 199. Converting before
        // subtracting makes an empty profile give -1, which max ignores, instead of a huge
        // unsigned number.
        longest = std::max(longest, static_cast<float>(profiles[s].intensity.size()) - 1);
        profileLines.push_back(std::move(line));
    }
    mScreenPlot->SetPlot(std::move(profileLines), 0, longest, 0, std::max(brightest * 1.1f, 1e-6f));
}

// The probes' file is written first and stays in place if the screens' file then fails, although
// the result is false. The reason must not be null: the second failure reads and extends it.
bool ProbesWindow::SaveData(const std::string& path, std::string* reason) {
    // The whole record: everything the recorder kept, not only what the plot shows.
    if (!WriteWholeFile(path, ProbeCsv(mRecorder->Record()), reason))
        return false;
    const std::vector<ScreenProfile> profiles = mRecorder->Profiles();
    if (profiles.empty())
        return true;
    // The user chose only the probes' path, so a failure here puts this second path in front of
    // the reason.
    const std::string screens = ScreensPathFor(path);
    if (WriteWholeFile(screens, ScreenCsv(profiles), reason))
        return true;
    *reason = "\"" + screens + "\": " + *reason;
    return false;
}

void ProbesWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kSaveProbeDataCommand:
        // The panel is made at the first save and kept, so later saves show the same one.
        if (!mSavePanel) {
            BMessenger target(this);
            mSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false);
            mSavePanel->SetSaveText("probes.csv");
        }
        mSavePanel->Show();
        break;
    case B_SAVE_REQUESTED:
        SaveRequested(message);
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

void ProbesWindow::SaveRequested(BMessage* message) {
    std::string path;
    if (!save_requested_path(message, &path))
        return;
    std::string reason;
    if (SaveData(path, &reason))
        return;
    const std::string text =
        "The probe data could not be saved as \"" + path + "\": " + reason + ".";
    // Not deleted here: a BAlert deletes itself when it closes.
    auto* alert = new BAlert("Error Saving Probe Data", text.c_str(), "Ok", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}
