/*
 * Turns the window's commands and mouse drags into probes, screens, a ruler and the intensity
 * view, and reports the cell under the pointer in the window title. An edit changes the shown
 * scene's lists first; ApplyProbes then hands them to the recorder and the overlay. A drag runs
 * through DragTo, any number of times, and ends in DragEnds, which makes a screen or leaves the
 * ruler standing. The ruler's length is also given in wavelengths, computed from the first
 * source's period and the tension beneath it.
 */
#include "display/ProbeTools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "app/Message.h"
#include "core/medium/Milieu2D.h"
#include "display/OndaraWindow.h"
#include "display/ProbesWindow.h"
#include "interface/View.h"
#include "interface/Window.h"

namespace {

// The table's weights (core/medium/Propagation.h).
constexpr double kDiagonal = 0.36f;
// The sum of the weights, four neighbours of weight 1 and four diagonal ones: about 5.44.
constexpr double kDivisor = 4 + 4 * kDiagonal;
constexpr const char* kSeparator = "  \xe2\x80\x94  ";

// Formats with to_chars, so the decimal point does not depend on the locale: 2.5 with precision 2
// gives "2.50".
std::string Fixed(double value, int precision) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

} // namespace

ProbeTools::ProbeTools(OndaraWindow* window, BView* view,
                       std::function<void(const std::function<void(Milieu2D&)>&)> withMedium,
                       std::function<std::string()> title)
    : mWindow(window), mView(view), mWithMedium(std::move(withMedium)), mTitle(std::move(title)) {}

ProbeTools::~ProbeTools() {
    // The plots stay readable, but not past the window they measure.
    if (mProbesWindow.IsValid())
        mProbesWindow.SendMessage(B_QUIT_REQUESTED);
}

// Must follow every change to the scene's probes or screens, since the recorder and the overlay
// are given the lists only here. The recorder is set inside mWithMedium because it is handed the
// table hooks, which may change only under the medium semaphore.
void ProbeTools::ApplyProbes() {
    Scene& scene = mWindow->ShownScene();
    mWithMedium([&](Milieu2D& medium) {
        mWindow->ProbeRecords()->Set(mWindow->Hooks(), medium, scene.probes, scene.screens);
    });
    mWindow->Overlay().SetProbes(scene.probes);
    mWindow->Overlay().SetScreens(scene.screens);
    // The rings show at once, paused or not.
    mWindow->Changed();
}

// Takes row before column, as Contains does, but the scene stores x first, so the pair is swapped
// when it is added. Returns false and changes nothing when the list is full or the cell lies
// outside the scene.
bool ProbeTools::AddProbe(int32_t row, int32_t column) {
    Scene& scene = mWindow->ShownScene();
    if (static_cast<int32_t>(scene.probes.size()) >= Scene::kMaxProbes ||
        !scene.Contains(row, column))
        return false;
    scene.probes.push_back({column, row});
    ApplyProbes();
    ShowProbes();
    return true;
}

// With nothing to remove it returns early and leaves the medium alone.
void ProbeTools::RemoveProbes() {
    if (mWindow->ShownScene().probes.empty())
        return;
    mWindow->ShownScene().probes.clear();
    ApplyProbes();
}

// Takes x before y, unlike AddProbe. Both ends must lie in the scene; the plots window opens if it
// is not already there.
bool ProbeTools::AddScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Scene& scene = mWindow->ShownScene();
    if (static_cast<int32_t>(scene.screens.size()) >= Scene::kMaxScreens ||
        !scene.Contains(y0, x0) || !scene.Contains(y1, x1))
        return false;
    scene.screens.push_back({x0, y0, x1, y1, SceneScreen::kDefaultAverage});
    ApplyProbes();
    ShowProbes();
    return true;
}

void ProbeTools::RemoveScreens() {
    if (mWindow->ShownScene().screens.empty())
        return;
    mWindow->ShownScene().screens.clear();
    ApplyProbes();
}

// Keeps at most one plots window: a valid messenger means it is still open, and after it has
// closed the next call makes a new one.
void ProbeTools::ShowProbes() {
    if (mProbesWindow.IsValid())
        return;
    const BRect frame = mWindow->Frame();
    auto* probes = new ProbesWindow(
        BRect(frame.right + 12, frame.top, frame.right + 652, frame.top + 600),
        OndaraWindow::TitleFor(mWindow->ShownScene().name), mWindow->ProbeRecords());
    // Taken before Show: from then on the window runs in its own thread and may delete itself, so
    // later calls go through the messenger and not the pointer.
    mProbesWindow = BMessenger(probes);
    probes->Show();
}

void ProbeTools::SetIntensityView(bool shown) {
    // Keeps the average from being started or stopped twice in a row.
    if (shown == mIntensityView)
        return;
    mIntensityView = shown;
    if (shown) {
        // The average starts before the frames switch to it, the reverse of the order used when
        // turning the view off.
        mWithMedium(
            [&](Milieu2D& medium) { mWindow->Intensity().Start(mWindow->Hooks(), medium); });
        mWindow->ShowIntensity(true);
    } else {
        // The frames go back to the values before the average stops being kept.
        mWindow->ShowIntensity(false);
        mWithMedium([&](Milieu2D& medium) { mWindow->Intensity().Stop(mWindow->Hooks(), medium); });
    }
}

// Changing tools abandons a drag in progress without adding a screen. A finished ruler stays on
// view until a tool other than the ruler is set.
void ProbeTools::SetDragTool(DragTool tool) {
    mTool = tool;
    mDragging = false;
    if (tool != DragTool::Ruler) {
        mRulerShown = false;
        mWindow->Overlay().HideLine();
        mWindow->Changed();
    }
}

void ProbeTools::DragTo(int32_t row, int32_t column) {
    const Scene& scene = mWindow->ShownScene();
    // Held to the grid: a line ends on a cell of the medium.
    row = std::clamp(row, 0, scene.Rows() - 1);
    column = std::clamp(column, 0, scene.Columns() - 1);
    // The first call of a drag fixes the start cell; later calls move only the far end.
    if (!mDragging) {
        mDragging = true;
        mFromRow = row;
        mFromColumn = column;
    }
    mToRow = row;
    mToColumn = column;
    if (mTool == DragTool::Ruler)
        mRulerShown = true;
    mWindow->Overlay().ShowLine(mFromColumn, mFromRow, mToColumn, mToRow,
                                mTool == DragTool::Ruler ? kRulerColor : kScreenColor);
    mWindow->Changed();
}

// A ruler's line stays up after the drag. A screen's drag line is taken down, and AddScreen puts
// the real screen in its place; if the list is full, the line just disappears.
void ProbeTools::DragEnds() {
    if (!mDragging)
        return;
    mDragging = false;
    if (mTool == DragTool::Screen) {
        mWindow->Overlay().HideLine();
        mWindow->Changed();
        // A click without a drag is no line.
        if (mFromRow != mToRow || mFromColumn != mToColumn)
            AddScreen(mFromColumn, mFromRow, mToColumn, mToRow);
    }
    mLastStatus = 0; // the ruler's final length at once
}

double ProbeTools::RulerCells() const {
    if (!mRulerShown)
        return 0;
    // Measured from cell centre to cell centre: 3 columns and 4 rows apart is 5 cells.
    return std::hypot(mToColumn - mFromColumn, mToRow - mFromRow);
}

// Length in cells of a plane wave running along a grid axis, friction left out; 0 when there is
// none. Tension 1 and period 20 give about 11.1 cells.
double ProbeTools::Wavelength(double tension, int32_t period) {
    if (!(tension > 0) || period <= 0)
        return 0;
    // What the neighbours' weighted mean, less the cell itself, must come to for an oscillation of
    // this period, relative to the cell's value.
    const double target = 2 * (std::cos(2 * std::numbers::pi / period) - 1) / tension;
    // Solves that mean for the cosine of the phase step per cell. The two neighbours along the
    // wave front have the cell's own phase and contribute the 2 taken off.
    const double cosine = (kDivisor * (target + 1) - 2) / (2 + 4 * kDiagonal);
    // Outside this range no such wave travels: tension 1 and period 4 give about -2.16. The
    // negated test also catches NaN, which acos would pass on.
    if (!(cosine >= -1 && cosine <= 1))
        return 0;
    return 2 * std::numbers::pi / std::acos(cosine);
}

// Only the first source counts, with the tension at its own cell, wherever the ruler lies. The
// check on the wavelength avoids a division by zero.
double ProbeTools::RulerWavelengths() const {
    const Scene& scene = mWindow->ShownScene();
    if (scene.sources.empty())
        return 0;
    const SceneSource& source = scene.sources.front();
    const double wavelength = Wavelength(scene.BaseTension(source.y, source.x), source.period);
    return wavelength > 0 ? RulerCells() / wavelength : 0;
}

void ProbeTools::PointerAt(BPoint where, bool inside) {
    const bigtime_t now = system_time();
    // Limits how often the title is rebuilt. A call that comes too early is dropped, not
    // postponed, which is why DragEnds resets mLastStatus.
    if (now - mLastStatus < kStatusInterval)
        return;
    mLastStatus = now;
    std::string status;
    const Milieu2D& milieu = mWindow->Milieu();
    const int32_t column =
        static_cast<int32_t>(std::floor(where.x / mWindow->Look().horizontalZoom));
    const int32_t row = static_cast<int32_t>(std::floor(where.y / mWindow->Look().verticalZoom));
    if (inside && where.x >= 0 && where.y >= 0 && column <= milieu.mDimensionX &&
        row <= milieu.mDimensionY) {
        // The planes have a fixed row stride of kPlaneSide, whatever the size of the medium.
        const int32_t cell = row * kPlaneSide + column;
        // Tension and friction change only in this thread (walls); the value by atomic load.
        status = "x " + std::to_string(column) + ", y " + std::to_string(row) + ": value " +
                 Fixed(milieu.Valeur(row, column), 5) + ", tension " +
                 Fixed(milieu.mTensions[cell], 4) + ", friction " +
                 Fixed(milieu.mFrictions[cell], 4);
    }
    if (mRulerShown) {
        if (!status.empty())
            status += kSeparator;
        status += "ruler " + Fixed(RulerCells(), 1) + " cells";
        if (!mWindow->ShownScene().sources.empty())
            status += ", " + Fixed(RulerWavelengths(), 2) + " wavelengths";
    }
    // An empty status, with the pointer outside and no ruler, brings back the plain title.
    UpdateTitle(status);
}

void ProbeTools::UpdateTitle(const std::string& status) {
    // Calling an empty std::function would throw, so a missing title source counts as an empty
    // base.
    const std::string base = mTitle ? mTitle() : std::string();
    const std::string title = status.empty() ? base : base + kSeparator + status;
    // The pause sets the title too: compare with what shows, not with what was set here.
    if (title != mWindow->Title())
        mWindow->SetTitle(title.c_str());
    mShownTitle = title;
}

// Returns false for a message that is not one of these commands, so the caller can handle it.
bool ProbeTools::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kAddProbeCommand: {
        int32_t row = -1;
        int32_t column = -1;
        message->FindInt32("row", &row);
        message->FindInt32("column", &column);
        AddProbe(row, column);
        return true;
    }
    case kRemoveProbesCommand:
        RemoveProbes();
        return true;
    case kShowProbesCommand:
        ShowProbes();
        return true;
    case kScreenToolCommand:
        // Choosing the active tool again switches it off; the ruler and the intensity view toggle
        // the same way.
        SetDragTool(mTool == DragTool::Screen ? DragTool::Off : DragTool::Screen);
        return true;
    case kRemoveScreensCommand:
        RemoveScreens();
        return true;
    case kIntensityViewCommand:
        SetIntensityView(!mIntensityView);
        return true;
    case kMeasureCommand:
        SetDragTool(mTool == DragTool::Ruler ? DragTool::Off : DragTool::Ruler);
        return true;
    default:
        return false;
    }
}
