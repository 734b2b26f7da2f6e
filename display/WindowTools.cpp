/*
 * Turns keys, menu choices and pointer strokes into changes of the window's scene and medium. Keys
 * and menu items both end in MessageReceived, which reads the arguments and calls the method for
 * the command; what it does not know is offered to the probe tools. Changes of cells, sources and
 * waves become SceneEdit objects, which DoEdit applies and puts on the undo stack, while a drag
 * applies its changes as it goes and StrokeEnds stacks them as one step. The medium's planes are
 * written inside WithMedium, which holds off the propagation. Pictures, setups and movies are
 * saved in two stages: one command opens a panel, and a later message brings the chosen name.
 */
#include "display/WindowTools.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <span>
#include <sys/stat.h>

#include "app/Message.h"
#include "core/medium/MediumWriter.h"
#include "core/medium/Milieu2D.h"
#include "core/painter/FrameLook.h"
#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "core/scene/SourceDriver.h"
#include "display/AuxView.h"
#include "display/EditSourceWindow.h"
#include "display/OndaraWindow.h"
#include "display/SurfaceFeed.h"
#include "display/SurfaceWindow3D.h"
#include "display/ToolCommands.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "media/MediaFile.h"
#include "movies/MovieRecorder.h"
#include "setup/Presets.h"
#include "setup/SetupFile.h"
#include "storage/FilePanel.h"
#include "translation/TranslationUtils.h"

namespace {

constexpr const char* kPausedSuffix = " (paused)";
constexpr const char* kRecordingSuffix = " (recording)";
constexpr const char* kDefaultMovieName = "ondara.mp4";
constexpr const char* kDefaultPictureName = "ondara.png";

// One entry of the "Add Source Here" submenu. BuildSubmenu adds the entries in the array's order
// and ShowMenu marks item i by comparing kPeriods[i], so the two must keep the same order.
struct PeriodChoice {
    const char* label;
    int32_t period;
};
constexpr PeriodChoice kPeriods[] = {
    {"Slow (80 tables)", WindowTools::kSlowPeriod},
    {"Medium (40 tables)", WindowTools::kMediumPeriod},
    {"Fast (20 tables)", WindowTools::kFastPeriod},
};

// The values the brush submenus offer. ShowMenu pairs them with the items by position, as it does
// the periods. A brush set to a value that is not listed leaves its submenu without a mark.
constexpr int32_t kBrushRadii[] = {1, 2, 3, 5, 10};
constexpr float kSlowTensions[] = {0.25f, 0.5f, 0.75f, 1.5f};
constexpr float kAbsorberFrictions[] = {0.99f, 0.95f, 0.9f, 0.8f};

// %g keeps six significant digits and drops trailing zeros, so 0.5f shows as "0.5" and 0.99f as
// "0.99" rather than with the digits of their binary value.
std::string Label(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The distance from a point to the segment from a to b.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // This is the squared length, which is what the projection divides by. It is 0 when both ends
    // are the same point; t is then 0 and the result is the distance to that point, with no
    // division by zero.
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0;
    // t is the place of the nearest point, 0 at a and 1 at b; the clamp keeps it on the segment.
    // For the point (3, 4) and the segment from (0, 0) to (2, 0), t is 6 / 4 = 1.5, clamped to 1,
    // and the distance is hypot(1, 4), about 4.12.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Propagation thread, medium semaphore held: the table just run, its sources written.
void RecordTable(Milieu2D& milieu, void* recorder) {
    // The pointer is the one StartRecording registered with the hook. It stays valid for each call
    // because StopRecording removes the hook before it gives up the recorder.
    static_cast<MovieRecorder*>(recorder)->TableDone(milieu.PlanDesValeurs());
}

// An extension is a last dot with at least one character behind it: "a.png" has one, "a" and "a."
// have none.
bool HasExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot + 1 < name.size();
}

} // namespace

// The bare title is taken once, here, and the suffixes are always added to that copy, so they
// never pile up on the window's current title. The probe tools get callbacks that capture this
// object, which owns them: one to write to the medium, one for the title their status goes behind.
WindowTools::WindowTools(OndaraWindow* window, BView* view)
    : mWindow(window), mView(view), mTitle(window->Title()),
      mProbes(std::make_unique<ProbeTools>(
          window, view, [this](const std::function<void(Milieu2D&)>& write) { WithMedium(write); },
          [this] { return ShownTitle(); })) {}

// The title with what the window is doing; the probes' status line goes after it.
std::string WindowTools::ShownTitle() const {
    std::string title = mTitle;
    if (mPaused)
        title += kPausedSuffix;
    if (mRecorder)
        title += kRecordingSuffix;
    return title;
}

// Defaulted here, where the types of the owned members are complete, as deleting them requires.
WindowTools::~WindowTools() = default;

// The writer lets the medium go at the end of the scope, after the window has been told that
// something changed. A function that does nothing is a valid argument: TogglePause passes one just
// to wait for the table in progress.
template <typename F> void WindowTools::WithMedium(F&& write) {
    // As a drop: the propagation starts no table, the semaphore waits for the one in progress.
    MediumWriter<BWindow> writer(mWindow->Milieu(), mWindow);
    write(*writer);
    mWindow->Changed();
}

// True means that the key belongs to a command, even if that command did nothing this time, as
// with an ignored repeat or a pointer off the medium. False is returned only when no row has the
// key.
bool WindowTools::KeyDown(const char* bytes, uint32_t modifiers, bool repeat) {
    const ToolCommand* command = CommandOfKey(bytes, modifiers);
    if (command == nullptr)
        return false;
    // Held down, only Step goes on: a held Space would flicker between paused and running.
    if (repeat && !command->repeats)
        return true;
    BMessage message = CommandMessage(*command);
    // The place goes in under the same names a menu item's message uses, so the handler need not
    // know whether a key or the menu sent it.
    if (command->atPointer) {
        int32_t row = 0;
        int32_t column = 0;
        if (!CellUnderPointer(&row, &column))
            return true;
        message.AddInt32("row", row);
        message.AddInt32("column", column);
    }
    // Called directly and not posted, so the command has run when KeyDown returns and the message
    // can live on the stack.
    MessageReceived(&message);
    return true;
}

void WindowTools::ToggleShowMedium() {
    // Changed before the medium is held, because ShowMediumOf reads the flag to choose between
    // building the tint and clearing it.
    mShowMedium = !mShowMedium;
    WithMedium([&](Milieu2D& milieu) { ShowMediumOf(milieu); });
}

// Under the medium semaphore: the tint follows the planes, or goes.
void WindowTools::ShowMediumOf(Milieu2D& milieu) {
    MediumTint& tint = mWindow->Tint();
    if (!mShowMedium) {
        tint.Clear();
        return;
    }
    const SimulationSettings& settings = mWindow->ShownScene().settings;
    // The planes have kPlaneSide cells in a row whatever the medium's size. The medium's own
    // indices run from 0 to its dimension included, hence the + 1 for the number of columns and
    // rows.
    tint.Build(milieu.mTensions, milieu.mFrictions, kPlaneSide, milieu.mDimensionX + 1,
               milieu.mDimensionY + 1, settings.tensionConstant, settings.frictionConstant);
}

void WindowTools::SetScaleStops(bool stops) {
    // The choice is kept twice: in the scene, which ShowMenu reads and SaveSetup copies, and in
    // the look's options, which painting uses. Both must change together. It is not a SceneEdit,
    // so Undo does not bring it back.
    mWindow->ShownScene().scaleStops = stops;
    ScaleOptions options = mWindow->Look().scale;
    options.end = stops ? ScaleEnd::Stops : ScaleEnd::Wraps;
    mWindow->SetScaleOptions(options);
}

void WindowTools::ChangeContrast(int32_t steps) {
    Scene& scene = mWindow->ShownScene();
    // The menu disables an item at its limit, but KeyDown does not look at that, so this clamp is
    // what holds the limit for the bracket keys.
    scene.contrastStep =
        std::clamp(scene.contrastStep + steps, Scene::kMinContrastStep, Scene::kMaxContrastStep);
    ScaleOptions options = mWindow->Look().scale;
    options.contrastStep = scene.contrastStep;
    mWindow->SetScaleOptions(options);
}

void WindowTools::TogglePause() {
    mPaused = !mPaused;
    Milieu2D& milieu = mWindow->Milieu();
    // The flag must be set before the medium is taken below. The other way round, a table could
    // still start between the end of the wait and the pause.
    milieu.mUserPause.store(mPaused, std::memory_order_release);
    // Once the table in progress is over, none starts until Resume.
    if (mPaused)
        WithMedium([](Milieu2D&) {});
    UpdateTitle();
}

void WindowTools::UpdateTitle() {
    mWindow->SetTitle(ShownTitle().c_str());
}

void WindowTools::SetSlowDown(int32_t slowDown) {
    // Only listed values are taken, which is what lets Slower, Faster and the menu find the
    // current one in the list. An unknown value leaves the speed as it was.
    if (std::find(std::begin(kSlowDowns), std::end(kSlowDowns), slowDown) == std::end(kSlowDowns))
        return;
    mSlowDown = slowDown;
    // mSlowDown is the copy the menu and the keys work from, and the medium's atomic is set to
    // match. Relaxed order is enough, as no other data is handed over with the number.
    mWindow->Milieu().mSlowDown.store(slowDown, std::memory_order_relaxed);
}

// Moves one place along kSlowDowns and stops at its end. The step goes by position and not by
// arithmetic, so the list must run from full speed to the slowest.
void WindowTools::Slower() {
    const auto* at = std::find(std::begin(kSlowDowns), std::end(kSlowDowns), mSlowDown);
    if (at != std::end(kSlowDowns) && at + 1 != std::end(kSlowDowns))
        SetSlowDown(at[1]);
}

void WindowTools::Faster() {
    const auto* at = std::find(std::begin(kSlowDowns), std::end(kSlowDowns), mSlowDown);
    // The test against the first place keeps at[-1] inside the array: at full speed the key does
    // nothing.
    if (at != std::end(kSlowDowns) && at != std::begin(kSlowDowns))
        SetSlowDown(at[-1]);
}

// Works only while paused, when the propagation starts no table of its own. One table is then run
// from this thread, with the medium held.
void WindowTools::Step() {
    if (!mPaused)
        return;
    WithMedium([](Milieu2D& milieu) { milieu.AdvanceTable(); });
}

void WindowTools::Clear() {
    // The waves it takes are kept, so that Undo gives them back.
    SceneSurface taken;
    WithMedium([&](Milieu2D& milieu) { taken = CaptureSurface(milieu); });
    // The capture above changes nothing; it is DoEdit that clears the waves, so clearing takes its
    // place among the undo steps like a wall or a source.
    DoEdit(SceneEdit::OfWaves(std::move(taken)));
}

// The way for an edit that has not been applied yet. An empty one is dropped before the medium is
// taken and leaves no step on the undo stack. Drags do not come through here, since their changes
// are already in place when they end.
void WindowTools::DoEdit(SceneEdit edit) {
    if (edit.Empty())
        return;
    WithMedium([&](Milieu2D& milieu) {
        edit.Do(mWindow->ShownScene(), milieu, mWindow->Drivers());
        ShowEdit(milieu, edit.Cells());
    });
    // Comes last because it gives the edit away, and the function above still needs it and its
    // cells.
    mEdits.Push(std::move(edit));
}

void WindowTools::Undo() {
    // The stack goes on owning the edit and only lends a pointer, so it must be used before
    // anything more is pushed. With nothing to undo it is null.
    const SceneEdit* edit = mEdits.Undo();
    if (edit == nullptr)
        return;
    WithMedium([&](Milieu2D& milieu) {
        edit->Undo(mWindow->ShownScene(), milieu, mWindow->Drivers());
        ShowEdit(milieu, edit->Cells());
    });
}

void WindowTools::Redo() {
    const SceneEdit* edit = mEdits.Redo();
    if (edit == nullptr)
        return;
    WithMedium([&](Milieu2D& milieu) {
        edit->Do(mWindow->ShownScene(), milieu, mWindow->Drivers());
        ShowEdit(milieu, edit->Cells());
    });
}

void WindowTools::ShowEdit(Milieu2D& milieu, const std::vector<CellChange>& cells) {
    // Edits of sources or waves change no cell and leave the wall mask and the tint alone.
    if (cells.empty())
        return;
    WallMask& walls = mWindow->Walls();
    // The mask is read back from the medium's tensions, so this must run after the edit has
    // written them. The planes lie row by row: the cell at x 3, y 2 is at 2 * kPlaneSide + 3.
    for (const CellChange& change : cells)
        walls.Set(change.y, change.x, milieu.mTensions[change.y * kPlaneSide + change.x] == 0.0f);
    if (mShowMedium)
        ShowMediumOf(milieu);
}

int32_t WindowTools::SourceCount() const {
    return static_cast<int32_t>(mWindow->ShownScene().sources.size());
}

// Callers pass a changed copy of the whole list, and the scene's own list is left for the edit to
// replace. Keeping the list before and the list after makes adding, removing, moving and editing
// undoable in the same way.
void WindowTools::ChangeSources(std::vector<SceneSource> sources) {
    DoEdit(SceneEdit::OfSources(mWindow->ShownScene().sources, std::move(sources)));
}

bool WindowTools::AddSource(int32_t row, int32_t column, int32_t period) {
    Scene& scene = mWindow->ShownScene();
    if (SourceCount() >= kMaxSources || !scene.Contains(row, column) || period <= 0)
        return false;
    std::vector<SceneSource> sources = scene.sources;
    // SceneSource takes the column (x) before the row (y), the reverse of this method's
    // parameters.
    sources.push_back(SceneSource{column, row, period});
    ChangeSources(std::move(sources));
    return true;
}

bool WindowTools::AddLineSource(int32_t row, int32_t column, int32_t row2, int32_t column2,
                                int32_t period) {
    Scene& scene = mWindow->ShownScene();
    if (SourceCount() >= kMaxSources || !scene.Contains(row, column) ||
        !scene.Contains(row2, column2) || period <= 0)
        return false;
    SceneSource source{column, row, period};
    // A press and a release in the same cell give a point source: the kind and the second end keep
    // their defaults.
    if (row != row2 || column != column2) {
        source.kind = SourceKind::Line;
        source.x2 = column2;
        source.y2 = row2;
    }
    std::vector<SceneSource> sources = scene.sources;
    sources.push_back(source);
    ChangeSources(std::move(sources));
    return true;
}

void WindowTools::RemoveSources() {
    // No hook at all once none is left: a medium without sources runs its tables exactly as
    // before.
    if (!mWindow->ShownScene().sources.empty())
        ChangeSources({});
}

void WindowTools::RemoveSource(int32_t index) {
    std::vector<SceneSource> sources = mWindow->ShownScene().sources;
    // A negative index, which the menu sends when no source is near, is refused here. Removing a
    // source moves the later ones down by one, so an index kept from before may mean another
    // source.
    if (index < 0 || index >= static_cast<int32_t>(sources.size()))
        return;
    sources.erase(sources.begin() + index);
    ChangeSources(std::move(sources));
}

// Refuses the whole change if the index or one of the values is not accepted; there is no partial
// edit.
bool WindowTools::EditSource(int32_t index, const SceneSource& edited) {
    std::vector<SceneSource> sources = mWindow->ShownScene().sources;
    if (index < 0 || index >= static_cast<int32_t>(sources.size()) ||
        !SceneSource::PeriodAccepted(edited.period) ||
        !SceneSource::AmplitudeAccepted(edited.amplitude) ||
        !SceneSource::PhaseAccepted(edited.phase) || !SceneSource::SpeedAccepted(edited.vx) ||
        !SceneSource::SpeedAccepted(edited.vy))
        return false;
    // Just these five values are taken from edited. The place, the kind and a line's second end
    // stay those of the source in the scene, whatever edited holds.
    SceneSource& source = sources[index];
    source.period = edited.period;
    source.amplitude = edited.amplitude;
    source.phase = edited.phase;
    source.vx = edited.vx;
    source.vy = edited.vy;
    ChangeSources(std::move(sources));
    return true;
}

// The row and column say where the first point goes, and a line's second end shifts by as much. A
// line from x 10 to x 20 moved to column 15 has dx 5 and then ends at 25. If either end would
// leave the medium, nothing moves.
bool WindowTools::MoveSource(int32_t index, int32_t row, int32_t column) {
    const Scene& scene = mWindow->ShownScene();
    std::vector<SceneSource> sources = scene.sources;
    if (index < 0 || index >= static_cast<int32_t>(sources.size()))
        return false;
    SceneSource& source = sources[index];
    const int32_t dx = column - source.x;
    const int32_t dy = row - source.y;
    if (!scene.Contains(row, column) ||
        (source.kind == SourceKind::Line && !scene.Contains(source.y2 + dy, source.x2 + dx)))
        return false;
    source.x += dx;
    source.y += dy;
    source.x2 += source.kind == SourceKind::Line ? dx : 0;
    source.y2 += source.kind == SourceKind::Line ? dy : 0;
    ChangeSources(std::move(sources));
    return true;
}

int32_t WindowTools::SourceNear(int32_t row, int32_t column) const {
    const Scene& scene = mWindow->ShownScene();
    const Milieu2D& milieu = mWindow->Milieu();
    // Read once, so that the sources are compared at their places of one and the same table even
    // if the propagation goes on meanwhile.
    const int64_t table = milieu.mTableCount.load(std::memory_order_acquire);
    int32_t nearest = -1;
    // Starting from kNearSource makes it the greatest distance accepted as well: a source farther
    // away never beats it, and the result stays -1.
    double best = kNearSource;
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        const SceneSource& source = scene.sources[i];
        // Where it is now: a moving source has gone on from its (x, y).
        const SourceDriver::Offset offset =
            SourceDriver::OffsetAt(source, table, milieu.mDimensionX, milieu.mDimensionY);
        const double ax = source.x + offset.dx, ay = source.y + offset.dy;
        const bool line = source.kind == SourceKind::Line;
        // A point source becomes a segment of no length, so one distance test serves both kinds.
        // Both ends of a line move by the same offset.
        const double bx = line ? source.x2 + offset.dx : ax;
        const double by = line ? source.y2 + offset.dy : ay;
        const double distance = DistanceToSegment(column, row, ax, ay, bx, by);
        // With <=, a source exactly at the limit still counts, and of two at the same distance the
        // later in the list is taken.
        if (distance <= best) {
            best = distance;
            nearest = static_cast<int32_t>(i);
        }
    }
    return nearest;
}

void WindowTools::SetWallTool(WallTool tool) {
    // The stroke must end while the old tool is still set, because StrokeEnds looks at mWallTool
    // to decide whether a line source is due.
    StrokeEnds();
    mWallTool = tool;
    mStroking = false;
    // One tool drags at a time.
    if (tool != WallTool::Off)
        mProbes->SetDragTool(DragTool::Off);
}

void WindowTools::SetBrushRadius(int32_t radius) {
    // A radius out of range is brought to the nearest limit. A tension or friction that is not
    // accepted is ignored instead, and the brush keeps the one it had.
    mBrushRadius = std::clamp(radius, kMinBrushRadius, kMaxBrushRadius);
}

void WindowTools::SetBrushTension(float tension) {
    if (SimulationSettings::TensionAccepted(tension))
        mBrushTension = tension;
}

void WindowTools::SetBrushFriction(float friction) {
    if (SimulationSettings::FrictionAccepted(friction))
        mBrushFriction = friction;
}

void WindowTools::ClearWalls() {
    const Scene& scene = mWindow->ShownScene();
    // The loops only read the scene and collect one change for each wall cell; DoEdit then writes
    // them together, so one Undo brings the walls back.
    std::vector<CellChange> changes;
    for (int32_t y = 0; y < scene.Rows(); ++y) {
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            if (!scene.IsWall(y, x))
                continue;
            CellChange change{x, y, CellMediumOf(scene, y, x), CellMediumOf(scene, y, x)};
            // Only the wall goes. Tension and friction painted on the same cell stay in the change
            // and show their effect again.
            change.after.wall = false;
            changes.push_back(change);
        }
    }
    DoEdit(SceneEdit::OfCells(std::move(changes)));
}

void WindowTools::ClearMedium() {
    const Scene& scene = mWindow->ShownScene();
    std::vector<CellChange> changes;
    for (int32_t y = 0; y < scene.Rows(); ++y) {
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            const CellMedium cell = CellMediumOf(scene, y, x);
            // A cell is left out only when neither value is painted; one of the two is enough to
            // make it part of the change. Its wall, if it has one, is carried over as it is.
            if (cell.tension == Scene::kNotPainted && cell.friction == Scene::kNotPainted)
                continue;
            CellChange change{x, y, cell, cell};
            change.after.tension = Scene::kNotPainted;
            change.after.friction = Scene::kNotPainted;
            changes.push_back(change);
        }
    }
    DoEdit(SceneEdit::OfCells(std::move(changes)));
}

// Called with the medium held. It changes the cells whose centre lies within the brush radius:
// radius 1 gives five cells, the middle and its four neighbours, since a diagonal one has 1 + 1 >
// 1.
void WindowTools::BrushDisc(Milieu2D& milieu, int32_t row, int32_t column) {
    Scene& scene = mWindow->ShownScene();
    WallMask& walls = mWindow->Walls();
    const int32_t radius = mBrushRadius;
    // For each cell of the scene, its place in mStroke, or -1 if this stroke has not changed it.
    // It is made at the stroke's first disc and saves searching the list for each cell.
    if (mStrokeIndex.empty())
        mStrokeIndex.assign(static_cast<size_t>(scene.CellCount()), -1);
    for (int32_t dy = -radius; dy <= radius; ++dy) {
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t y = row + dy;
            const int32_t x = column + dx;
            if (dx * dx + dy * dy > radius * radius || !scene.Contains(y, x))
                continue;
            const CellMedium before = CellMediumOf(scene, y, x);
            CellMedium after = before;
            switch (mWallTool) {
            case WallTool::Draw:
                after.wall = true;
                break;
            case WallTool::Erase:
                after.wall = false;
                break;
            case WallTool::PaintSlow:
                after.tension = mBrushTension;
                break;
            case WallTool::PaintAbsorber:
                after.friction = mBrushFriction;
                break;
            case WallTool::EraseMedium:
                // What the window started with: the settings' and the maps'.
                after.tension = Scene::kNotPainted;
                after.friction = Scene::kNotPainted;
                break;
            default:
                return;
            }
            // Discs along a path overlap, so many cells are already as wanted. Skipping them keeps
            // the stroke to real changes, and a stroke that changes nothing leaves no undo step.
            if (after == before)
                continue;
            // A cell has one entry in a stroke. If it changes again, the first before is kept and
            // only after is replaced, so one Undo returns to what was there when the stroke began.
            int32_t& index = mStrokeIndex[static_cast<size_t>(y) * scene.Columns() + x];
            if (index < 0) {
                index = static_cast<int32_t>(mStroke.size());
                mStroke.push_back({x, y, before, after});
            }
            mStroke[index].after = after;
            // Has to come before the mask is set below, which reads the tension this call writes.
            ApplyCellMedium(scene, milieu, y, x, after);
            // Every cell of tension 0 shows as a wall, a map's as well as a drawn one.
            walls.Set(y, x, milieu.mTensions[y * kPlaneSide + x] == 0.0f);
        }
    }
}

void WindowTools::StrokeStarts() {
    // Closes a stroke still open from earlier, so that its changes and those of the new one become
    // separate undo steps.
    StrokeEnds();
    mStroking = false;
}

// Can be called when nothing is in progress, as SetWallTool and StrokeStarts may do: each part
// tests its own state first.
void WindowTools::StrokeEnds() {
    if (!mStroke.empty()) {
        // Already done, cell by cell, as the stroke went: it only goes on the stack.
        mEdits.Push(SceneEdit::OfCells(std::move(mStroke)));
        // A vector that has been moved from has no promised contents, so it is emptied outright;
        // the test above depends on that. The index goes with it, as its numbers point into the
        // old list.
        mStroke.clear();
        mStrokeIndex.clear();
        mWindow->ShownScene().Compact();
    }
    // A line source enters the scene only now, from the ends Drag has kept. Without a drag since
    // the last stroke, mStroking is false and those ends are stale.
    if (mStroking && mWallTool == WallTool::LineSource)
        AddLineSource(mFirstRow, mFirstColumn, mLastRow, mLastColumn, mPeriod);
    if (mMoving >= 0) {
        mMoving = -1;
        std::vector<SceneSource> before = std::move(mSourcesBefore);
        mSourcesBefore.clear();
        // The drag has already put the source in its new place, so the edit is only pushed, not
        // done: the list as it was at the press against the list as it is now.
        mEdits.Push(SceneEdit::OfSources(std::move(before), mWindow->ShownScene().sources));
    }
    mStroking = false;
}

// The first call after a stroke has ended counts as the press, because mStroking is then false;
// later calls continue it. Tools that change cells go on to PaintWall.
void WindowTools::Drag(int32_t row, int32_t column) {
    const Scene& scene = mWindow->ShownScene();
    switch (mWallTool) {
    case WallTool::Off:
        return;
    case WallTool::LineSource: {
        // The line goes from the press to the release, each end kept inside the medium.
        const int32_t r = std::clamp(row, 0, scene.settings.dimensionY);
        const int32_t c = std::clamp(column, 0, scene.settings.dimensionX);
        if (!mStroking) {
            mFirstRow = r;
            mFirstColumn = c;
            mStroking = true;
        }
        mLastRow = r;
        mLastColumn = c;
        return;
    }
    case WallTool::MoveSources: {
        if (!mStroking) {
            mStroking = true;
            // The source is picked once, at the press. If none was near, mMoving stays -1 and the
            // rest of the drag does nothing, even when the pointer later passes over a source.
            mMoving = SourceNear(row, column);
            if (mMoving < 0)
                return;
            mSourcesBefore = scene.sources;
            mMovingFrom = scene.sources[mMoving];
            mFirstRow = row;
            mFirstColumn = column;
        }
        if (mMoving < 0)
            return;
        // The source keeps where it was pressed relative to the pointer.
        const int32_t toRow = mMovingFrom.y + row - mFirstRow;
        // Counted from the press and not from the last move: a source at x 10 pressed at column 12
        // goes to 10 + 15 - 12 = 13 when the pointer is at column 15.
        const int32_t toColumn = mMovingFrom.x + column - mFirstColumn;
        std::vector<SceneSource> sources = scene.sources;
        SceneSource& source = sources[mMoving];
        // The difference is taken from where the source is now, which earlier moves may have
        // changed. After a move refused at the edge, the next accepted one therefore catches up
        // with the pointer.
        const int32_t dx = toColumn - source.x, dy = toRow - source.y;
        if ((dx == 0 && dy == 0) || !scene.Contains(toRow, toColumn) ||
            (source.kind == SourceKind::Line && !scene.Contains(source.y2 + dy, source.x2 + dx)))
            return;
        source.x += dx;
        source.y += dy;
        if (source.kind == SourceKind::Line) {
            source.x2 += dx;
            source.y2 += dy;
        }
        // One undo step for the whole drag: the stack gets it when the button goes up.
        mWindow->ShownScene().sources = sources;
        WithMedium([&](Milieu2D& medium) {
            const SceneDrivers drivers = mWindow->Drivers();
            // The scene's list alone does not move the source in the running medium; its driver
            // must be given the new list too, while the medium is held.
            drivers.sources->Set(*drivers.hooks, medium, mWindow->ShownScene().sources);
        });
        return;
    }
    default:
        PaintWall(row, column);
    }
}

void WindowTools::PaintWall(int32_t row, int32_t column) {
    if (mWallTool == WallTool::Off || mWallTool == WallTool::LineSource ||
        mWallTool == WallTool::MoveSources)
        return;
    // Joins the last cell to this one, so that a quick pointer leaves no gaps. At the start of a
    // stroke both are the same cell.
    const int32_t fromRow = mStroking ? mLastRow : row;
    const int32_t fromColumn = mStroking ? mLastColumn : column;
    // Far outside the window (the pointer is grabbed while the button is held) there is
    // nothing to draw, and the way there is not walked cell by cell.
    const auto far = [](int32_t cell) { return cell < -kPlaneSide || cell > 2 * kPlaneSide; };
    if (far(row) || far(column) || far(fromRow) || far(fromColumn)) {
        // Breaks the path, so that the next point near the medium starts afresh and is not joined
        // across the gap. The cells changed so far stay in mStroke and remain part of the same
        // undo step.
        mStroking = false;
        return;
    }
    // The longer of the two distances, so that each step moves at most one cell each way. From row
    // 0, column 0 to row 2, column 4 there are 4 steps: the columns are 0 to 4 and the rounded
    // rows 0, 1, 1, 2, 2.
    const int32_t steps = std::max(std::abs(row - fromRow), std::abs(column - fromColumn));
    // One hold serves the whole path, and the tint is rebuilt once after it instead of after each
    // disc.
    WithMedium([&](Milieu2D& milieu) {
        for (int32_t i = 0; i <= steps; ++i) {
            // With no distance to go, the formula would divide zero by zero, so the point is used
            // as it is.
            const int32_t r = steps == 0 ? row
                                         : fromRow + static_cast<int32_t>(std::lround(
                                                         double(row - fromRow) * i / steps));
            const int32_t c =
                steps == 0 ? column
                           : fromColumn + static_cast<int32_t>(
                                              std::lround(double(column - fromColumn) * i / steps));
            BrushDisc(milieu, r, c);
        }
        if (mShowMedium)
            ShowMediumOf(milieu);
    });
    mStroking = true;
    mLastRow = row;
    mLastColumn = column;
}

// Row and column are filled even when the result is false, and name a cell of the medium only when
// it is true. The last valid index is the dimension itself, hence the <=.
bool WindowTools::CellOf(BPoint where, int32_t* row, int32_t* column) const {
    *column = AuxView::CellUnder(where.x, mWindow->Look().horizontalZoom);
    *row = AuxView::CellUnder(where.y, mWindow->Look().verticalZoom);
    const Milieu2D& milieu = mWindow->Milieu();
    return where.x >= 0 && where.y >= 0 && *row <= milieu.mDimensionY &&
           *column <= milieu.mDimensionX;
}

bool WindowTools::CellUnderPointer(int32_t* row, int32_t* column) {
    BPoint where;
    uint32_t buttons = 0;
    // The false asks for the pointer's present state without looking through the message queue for
    // mouse messages.
    mView->GetMouse(&where, &buttons, false);
    return CellOf(where, row, column);
}

void WindowTools::BuildMenu() {
    // The first false turns off radio mode, in which marking one item would clear the others; here
    // several marks stand at once. The second keeps the menu's label from following the marked
    // item.
    mMenu = std::make_unique<BPopUpMenu>("tools", false, false);
    BMenu* setups = nullptr;
    for (const ToolCommand& command : ToolCommands()) {
        switch (command.kind) {
        case ToolCommand::Kind::Item:
            // The menu takes ownership of the item and the item of its message, which is why
            // neither is deleted here.
            mMenu->AddItem(new BMenuItem(command.label, new BMessage(CommandMessage(command)),
                                         command.key, command.modifiers));
            break;
        case ToolCommand::Kind::Submenu: {
            BMenu* submenu = BuildSubmenu(command);
            auto* item = new BMenuItem(submenu);
            if (command.key != 0)
                item->SetShortcut(command.key, command.modifiers);
            mMenu->AddItem(item);
            if (command.code == kOpenSetupCommand)
                setups = submenu;
            break;
        }
        case ToolCommand::Kind::Separator:
            mMenu->AddSeparatorItem();
            break;
        case ToolCommand::Kind::KeyOnly:
            break;
        }
    }
    // The setups submenu is given its own target after this, so that the later one is what its
    // items keep.
    mMenu->SetTargetForItems(mView);
    // The presets open where every setup opens.
    setups->SetTargetForItems(sSetupOpener);
}

// The values of a submenu, each sending the command's code with its field.
BMenu* WindowTools::BuildSubmenu(const ToolCommand& command) {
    auto* submenu = new BMenu(command.label);
    // Makes one item: a message with the command's code, which the caller's function fills with
    // the one field that tells it from its neighbours.
    const auto add = [&](const std::string& label, auto&& fill) {
        auto* message = new BMessage(command.code);
        fill(*message);
        submenu->AddItem(new BMenuItem(label.c_str(), message));
    };
    switch (command.code) {
    case kSpeedCommand:
        for (const int32_t slowDown : kSlowDowns)
            add(slowDown == 1 ? "Full" : "1/" + std::to_string(slowDown),
                [&](BMessage& m) { m.AddInt32(command.field, slowDown); });
        break;
    case kOpenSetupCommand:
        for (const Preset& preset : Presets())
            add(preset.name, [&](BMessage& m) { m.AddString(command.field, preset.path.c_str()); });
        break;
    case kAddSourceCommand:
        for (const PeriodChoice& choice : kPeriods)
            add(choice.label, [&](BMessage& m) { m.AddInt32(command.field, choice.period); });
        break;
    case kBrushCommand:
        // Three submenus share this code and the row's field says which is being built. Radii are
        // sent as int32 and the other two as float, the types MessageReceived looks for.
        if (std::strcmp(command.field, "radius") == 0) {
            for (const int32_t radius : kBrushRadii)
                add(std::to_string(radius) + (radius == 1 ? " cell" : " cells"),
                    [&](BMessage& m) { m.AddInt32(command.field, radius); });
        } else {
            const bool tension = std::strcmp(command.field, "tension") == 0;
            for (const float value : tension ? std::span<const float>(kSlowTensions)
                                             : std::span<const float>(kAbsorberFrictions))
                add(Label(value), [&](BMessage& m) { m.AddFloat(command.field, value); });
        }
        break;
    default:
        break;
    }
    return submenu;
}

// ShowMenu uses the result without a test, so a row taken out of the command table needs its line
// in ShowMenu taken out too.
BMenuItem* WindowTools::MenuItem(uint32_t code, int32_t value) const {
    BMenuItem* item = FindCommandItem(*mMenu, code, value);
    // Every command the menu is updated for has its item.
    assert(item != nullptr);
    return item;
}

BMenu* WindowTools::Submenu(uint32_t code, const char* field) const {
    // The submenu is found through its values, so it must have at least one.
    BMenu* submenu = FindCommandSubmenu(*mMenu, code, field);
    assert(submenu != nullptr);
    return submenu;
}

// Brings labels, marks and enabled states up to date just before the menu opens. No other method
// here does so; an item that depends on some new state needs its line in this one.
void WindowTools::ShowMenu(BPoint where) {
    if (!mMenu)
        BuildMenu();
    int32_t row = 0;
    int32_t column = 0;
    const bool overMedium = CellOf(where, &row, &column);

    // Only the label changes. Items are found by their message, so the one that reads "Resume" is
    // still found as kPauseCommand next time, and the table gives back its first label.
    MenuItem(kPauseCommand)->SetLabel(mPaused ? "Resume" : CommandOf(kPauseCommand)->label);
    MenuItem(kStepCommand)->SetEnabled(mPaused);
    BMenu* speed = Submenu(kSpeedCommand);
    for (int32_t i = 0; i < speed->CountItems(); ++i)
        speed->ItemAt(i)->SetMarked(kSlowDowns[i] == mSlowDown);
    // The superitem is the entry in the main menu that opens the submenu; disabling it puts the
    // whole list of periods out of reach.
    BMenuItem* add = Submenu(kAddSourceCommand)->Superitem();
    add->SetEnabled(overMedium && SourceCount() < kMaxSources);
    for (int32_t i = 0; i < add->Submenu()->CountItems(); ++i) {
        BMenuItem* item = add->Submenu()->ItemAt(i);
        item->SetMarked(kPeriods[i].period == mPeriod);
        // The place is the press's, not where the pointer will be when an item is chosen.
        BMessage* message = item->Message();
        // Adding to a BMessage puts a value behind those already under that name, and a plain find
        // returns the first. Without the removal, the item would go on sending the place of the
        // first press.
        message->RemoveName("row");
        message->RemoveName("column");
        message->AddInt32("row", row);
        message->AddInt32("column", column);
    }
    MenuItem(kRemoveSourcesCommand)->SetEnabled(SourceCount() > 0);
    BMenuItem* probe = MenuItem(kAddProbeCommand);
    probe->SetEnabled(overMedium && static_cast<int32_t>(mWindow->ShownScene().probes.size()) <
                                        Scene::kMaxProbes);
    probe->Message()->RemoveName("row");
    probe->Message()->RemoveName("column");
    probe->Message()->AddInt32("row", row);
    probe->Message()->AddInt32("column", column);
    MenuItem(kRemoveProbesCommand)->SetEnabled(!mWindow->ShownScene().probes.empty());
    MenuItem(kRemoveScreensCommand)->SetEnabled(!mWindow->ShownScene().screens.empty());
    MenuItem(kScreenToolCommand)->SetMarked(mProbes->Tool() == DragTool::Screen);
    MenuItem(kIntensityViewCommand)->SetMarked(mProbes->IntensityView());
    MenuItem(kMeasureCommand)->SetMarked(mProbes->Tool() == DragTool::Ruler);
    // Near a source, the menu offers it: the index is the press's.
    const int32_t near = overMedium ? SourceNear(row, column) : -1;
    for (const uint32_t code : {kEditSourceCommand, kRemoveSourceCommand}) {
        BMenuItem* item = MenuItem(code);
        item->SetEnabled(near >= 0);
        BMessage* message = item->Message();
        message->RemoveName("index");
        message->RemoveName("where");
        message->AddInt32("index", near);
        // In screen coordinates, because it serves to place a window and not something inside the
        // view.
        message->AddPoint("where", mView->ConvertToScreen(where));
    }
    MenuItem(kUndoCommand)->SetEnabled(mEdits.CanUndo());
    MenuItem(kRedoCommand)->SetEnabled(mEdits.CanRedo());
    // Marks the item whose value is the active tool. With no tool active nothing is marked, as no
    // row carries WallTool::Off.
    for (const ToolCommand& command : ToolCommands())
        if (command.kind == ToolCommand::Kind::Item && command.code == kWallToolCommand)
            MenuItem(command.code, command.value)
                ->SetMarked(mWallTool == static_cast<WallTool>(command.value));
    BMenu* radii = Submenu(kBrushCommand, "radius");
    for (int32_t i = 0; i < radii->CountItems(); ++i)
        radii->ItemAt(i)->SetMarked(kBrushRadii[i] == mBrushRadius);
    // Comparing floats with == holds for these lists: a value chosen here was copied from the same
    // array and travelled as a float, without arithmetic in between.
    BMenu* tensions = Submenu(kBrushCommand, "tension");
    for (int32_t i = 0; i < tensions->CountItems(); ++i)
        tensions->ItemAt(i)->SetMarked(kSlowTensions[i] == mBrushTension);
    BMenu* frictions = Submenu(kBrushCommand, "friction");
    for (int32_t i = 0; i < frictions->CountItems(); ++i)
        frictions->ItemAt(i)->SetMarked(kAbsorberFrictions[i] == mBrushFriction);
    MenuItem(kClearWallsCommand)->SetEnabled(mWindow->ShownScene().HasWalls());
    MenuItem(kClearMediumCommand)->SetEnabled(mWindow->ShownScene().HasPaint());
    MenuItem(kShowMediumCommand)->SetMarked(mShowMedium);
    const Scene& scene = mWindow->ShownScene();
    // false and true become 0 and 1, the values of the two rows that share this code.
    MenuItem(kScaleEndCommand, false)->SetMarked(!scene.scaleStops);
    MenuItem(kScaleEndCommand, true)->SetMarked(scene.scaleStops);
    MenuItem(kContrastCommand, -1)->SetEnabled(scene.contrastStep > Scene::kMinContrastStep);
    MenuItem(kContrastCommand, 1)->SetEnabled(scene.contrastStep < Scene::kMaxContrastStep);
    MenuItem(kRecordMovieCommand)
        ->SetLabel(mRecorder ? "Stop Recording" : CommandOf(kRecordMovieCommand)->label);
    std::string why;
    BMenuItem* view3D = MenuItem(kView3DCommand);
    view3D->SetEnabled(SurfaceWindow3D::Available(&why));
    view3D->SetToolTip(why.c_str());
    // Asynchronous: the window's thread goes on (pulses, quitting) while the menu shows.
    mMenu->Go(mView->ConvertToScreen(where), true, false, true);
}

// Returns whether the message was a command of these tools or of the probes. A command that is
// known but refused, such as one with an index out of range, still counts as handled.
bool WindowTools::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kPauseCommand:
        TogglePause();
        return true;
    case kShowMediumCommand:
        ToggleShowMedium();
        return true;
    case kScaleEndCommand: {
        bool stops = false;
        message->FindBool("stops", &stops);
        SetScaleStops(stops);
        return true;
    }
    case kContrastCommand: {
        int32_t step = 0;
        message->FindInt32("step", &step);
        ChangeContrast(step);
        return true;
    }
    case kStepCommand:
        Step();
        return true;
    case kSpeedCommand: {
        int32_t slowDown = 1;
        message->FindInt32("slowDown", &slowDown);
        SetSlowDown(slowDown);
        return true;
    }
    case kSlowerCommand:
        Slower();
        return true;
    case kFasterCommand:
        Faster();
        return true;
    case kClearCommand:
        Clear();
        return true;
    case kSavePictureCommand:
        SavePicture();
        return true;
    case kAddSourceCommand: {
        int32_t row = -1;
        int32_t column = -1;
        int32_t period = mPeriod;
        message->FindInt32("row", &row);
        message->FindInt32("column", &column);
        message->FindInt32("period", &period);
        // Remembered as the period of later sources: the S key sends none, line sources take it
        // when their stroke ends, and the menu marks it.
        mPeriod = period;
        AddSource(row, column, period);
        return true;
    }
    case kRemoveSourcesCommand:
        RemoveSources();
        return true;
    case kRemoveSourceCommand: {
        int32_t index = -1;
        message->FindInt32("index", &index);
        RemoveSource(index);
        return true;
    }
    case kEditSourceCommand: {
        int32_t index = -1;
        BPoint where;
        message->FindInt32("index", &index);
        message->FindPoint("where", &where);
        OpenEditSource(index, where);
        return true;
    }
    case kSourceEditedCommand: {
        int32_t index = -1;
        int32_t x = -1;
        int32_t y = -1;
        message->FindInt32("index", &index);
        message->FindInt32("x", &x);
        message->FindInt32("y", &y);
        const std::vector<SceneSource>& sources = mWindow->ShownScene().sources;
        // The source may have been moved or removed while its window was open.
        if (index < 0 || index >= static_cast<int32_t>(sources.size()) || sources[index].x != x ||
            sources[index].y != y)
            return true;
        // The values go into a copy, and the scene changes only through EditSource, which checks
        // them and makes the change undoable.
        SceneSource edited = sources[index];
        message->FindInt32("period", &edited.period);
        message->FindFloat("amplitude", &edited.amplitude);
        message->FindFloat("phase", &edited.phase);
        message->FindFloat("vx", &edited.vx);
        message->FindFloat("vy", &edited.vy);
        EditSource(index, edited);
        return true;
    }
    case kClearWallsCommand:
        ClearWalls();
        return true;
    case kClearMediumCommand:
        ClearMedium();
        return true;
    case kUndoCommand:
        Undo();
        return true;
    case kRedoCommand:
        Redo();
        return true;
    case kBrushCommand: {
        int32_t radius = 0;
        float value = 0;
        // One code serves the three brush submenus, and the field found in the message says which
        // setting is meant.
        if (message->FindInt32("radius", &radius) == B_OK)
            SetBrushRadius(radius);
        if (message->FindFloat("tension", &value) == B_OK)
            SetBrushTension(value);
        if (message->FindFloat("friction", &value) == B_OK)
            SetBrushFriction(value);
        return true;
    }
    case kWallToolCommand: {
        int32_t tool = 0;
        message->FindInt32("tool", &tool);
        // Tested before the cast, so that a number without a tool never becomes one. The test
        // relies on MoveSources being the last enumerator.
        if (tool < 0 || tool > static_cast<int32_t>(WallTool::MoveSources))
            return true;
        const auto chosen = static_cast<WallTool>(tool);
        // Choosing the active tool again turns it off, so the same key or item both starts and
        // ends drawing.
        SetWallTool(mWallTool == chosen ? WallTool::Off : chosen);
        return true;
    }
    // The answer of the picture panel alone. The setup and movie panels were given messages of
    // their own, so their answers arrive under other codes.
    case B_SAVE_REQUESTED:
        SaveRequested(message);
        return true;
    case kPictureSavedCommand:
        PictureSaved(message);
        return true;
    case kRecordMovieCommand:
        ToggleRecording();
        return true;
    case kMovieChosenCommand:
        MovieChosen(message);
        return true;
    case kRecordingFailedCommand:
        // Sent on behalf of a recorder that failed while running. Stopping it yields its status,
        // and the alert is shown from there.
        StopRecording();
        return true;
    case kView3DCommand:
        Open3DView();
        return true;
    case kSaveSetupCommand: {
        bool waves = false;
        message->FindBool("waves", &waves);
        SaveSetup(waves);
        return true;
    }
    case kOpenSetupPanelCommand:
        OpenSetup();
        return true;
    case kSetupSaveRequested:
        SetupSaveRequested(message);
        return true;
    default:
        if (!mProbes->MessageReceived(message))
            return false;
        // The counterpart of the rule in SetWallTool: when a probe tool is on after its message,
        // the wall tool goes off, so that a drag has one meaning.
        if (mProbes->Tool() != DragTool::Off)
            mWallTool = WallTool::Off;
        return true;
    }
}

void WindowTools::OpenEditSource(int32_t index, BPoint where) {
    const std::vector<SceneSource>& sources = mWindow->ShownScene().sources;
    if (index < 0 || index >= static_cast<int32_t>(sources.size()))
        return;
    (new EditSourceWindow(where, index, sources[index], BMessenger(mView)))->Show();
}

void WindowTools::SavePicture() {
    // The picture is what shows now, not what will show once the user has chosen a name.
    mSavedValues.resize(kPlaneCells);
    // A new mask each time, because the loops below only set walls and never clear one left from
    // an earlier picture.
    mSavedWalls = std::make_unique<WallMask>();
    WithMedium([&](Milieu2D& milieu) {
        // i counts the cells row by row: the quotient is the row and the remainder the column.
        for (int32_t i = 0; i < kPlaneCells; ++i)
            mSavedValues[i] = milieu.Valeur(i / kPlaneSide, i % kPlaneSide);
    });
    const WallMask& walls = mWindow->Walls();
    for (int32_t row = 0; row < kPlaneSide; ++row)
        if (walls.RowHasWalls(row))
            for (int32_t column = 0; column < kPlaneSide; ++column)
                if (walls.IsWall(row, column))
                    mSavedWalls->Set(row, column, true);
    if (!mSavePanel) {
        BMessenger target(mView);
        mSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false);
        mSavePanel->SetSaveText(kDefaultPictureName);
    }
    mSavePanel->Show();
}

BBitmap* WindowTools::Picture(const float* values, const WallMask& walls) const {
    const Milieu2D& milieu = mWindow->Milieu();
    // The tint and the scale are the window's thread's to change: as they show now.
    FrameSource source = mWindow->Look().Source(values);
    // Replaces the window's present walls with the ones passed in, so that walls and values belong
    // to the same moment.
    source.walls = &walls;
    const FrameSize size = WholeFrameSize(source, milieu.mDimensionX, milieu.mDimensionY);
    // A BRect includes its right and bottom edges, so a picture 640 pixels wide runs from 0 to
    // 639. The caller owns the bitmap, and null means that it could not be made.
    auto* bitmap = new BBitmap(BRect(0, 0, size.width - 1, size.height - 1), B_RGB32);
    if (!bitmap->IsValid()) {
        delete bitmap;
        return nullptr;
    }
    PaintWholeFrame(source, size, static_cast<uint32_t*>(bitmap->Bits()), bitmap->BytesPerRow());
    return bitmap;
}

void WindowTools::SaveRequested(BMessage* message) {
    std::string path;
    std::string name;
    if (mSavedValues.empty() || !mSavedWalls || !save_requested_path(message, &path, &name))
        return;
    // A new name without an extension gets the format's; a file the user chose to replace
    // keeps its name (and is written as PNG).
    struct stat existing {};
    // A new name "wave" becomes "wave.png", while an existing file "wave" that the user agreed to
    // replace is written under that very name.
    if (!HasExtension(name) && stat(path.c_str(), &existing) != 0) {
        path += ".png";
        // The panel asked about the name typed, not this one: a file of this name is replaced
        // only when the user says so.
        if (stat(path.c_str(), &existing) == 0) {
            const std::string question =
                "A file named \"" + path + "\" already exists. Do you want to replace it?";
            auto* ask = new BAlert("Save Picture", question.c_str(), "Cancel", "Replace", nullptr,
                                   B_WIDTH_AS_USUAL, B_WARNING_ALERT);
            // Go gives the index of the button pressed, 0 for Cancel and 1 for Replace. Any other
            // answer than Replace leaves the file alone.
            if (ask->Go() != 1)
                return;
        }
    }
    // One picture at a time, which may be hundreds of megabytes: a name given while the last
    // one is still being written waits for it. Only a user quicker than the encoding waits; the
    // frame saved is still the one of the moment the user asked.
    mPictureSaver.Finish();
    // Painted here, from what the window showed when the user asked; the encoding, which takes
    // seconds for a large window, is the saver's.
    std::unique_ptr<BBitmap> picture(Picture(mSavedValues.data(), *mSavedWalls));
    // The result comes back to the view as kPictureSavedCommand, which ends in PictureSaved.
    mPictureSaver.Start(std::move(picture), path, BMessenger(mView), kPictureSavedCommand);
}

void WindowTools::PictureSaved(BMessage* message) {
    // The thread that sent this has written its picture; a later save may be under way.
    if (!mPictureSaver.Saving())
        mPictureSaver.Finish();
    status_t status = B_OK;
    std::string path;
    message->FindInt32("status", &status);
    message->FindString("path", &path);
    if (status == B_OK)
        return;
    const std::string text =
        "The picture could not be saved as \"" + path + "\": " + picture_write_reason(status) + ".";
    auto* alert = new BAlert("Error Saving Picture", text.c_str(), "Ok", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}

void WindowTools::SaveSetup(bool withWaves) {
    // Copied before the panel opens, so that changes made while the user picks a name do not reach
    // the file. The waves live in the medium, not in this copy, and are added from there when
    // asked for.
    mSavedScene = mWindow->ShownScene();
    if (withWaves)
        WithMedium([&](Milieu2D& milieu) { mSavedScene->surface = CaptureSurface(milieu); });
    if (!mSetupSavePanel) {
        BMessenger target(mView);
        BMessage answer(kSetupSaveRequested);
        mSetupSavePanel =
            std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false, &answer);
    }
    const std::string name =
        mWindow->ShownScene().name.empty() ? "untitled" : mWindow->ShownScene().name;
    mSetupSavePanel->SetSaveText((name + kSetupExtension).c_str());
    mSetupSavePanel->Show();
}

void WindowTools::SetupSaveRequested(BMessage* message) {
    // The name the panel asked about is the name written: no extension is added behind its
    // back, so that no file it did not ask about is replaced.
    std::string path;
    if (!mSavedScene || !save_requested_path(message, &path))
        return;
    std::string reason;
    const Waves waves = mSavedScene->surface ? Waves::Included : Waves::Left;
    if (WriteSetupFile(*mSavedScene, waves, path, &reason))
        return;
    const std::string text = "The setup could not be saved as \"" + path + "\": " + reason + ".";
    auto* alert = new BAlert("Error Saving Setup", text.c_str(), "Ok", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}

void WindowTools::OpenSetup() {
    if (!mSetupOpenPanel) {
        BMessage chosen(kSetupFilesChosen);
        // The true lets several files be chosen. The answer goes to sSetupOpener, like the presets
        // of the menu, and not to this window's view.
        mSetupOpenPanel =
            std::make_unique<BFilePanel>(B_OPEN_PANEL, &sSetupOpener, nullptr, 0, true, &chosen);
    }
    mSetupOpenPanel->Show();
}

void WindowTools::ToggleRecording() {
    if (mRecorder) {
        StopRecording();
        return;
    }
    // Nothing is recorded yet at this point: the recorder is made when the panel's answer reaches
    // MovieChosen.
    if (!mMoviePanel) {
        BMessenger target(mView);
        BMessage chosen(kMovieChosenCommand);
        mMoviePanel =
            std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false, &chosen);
        mMoviePanel->SetSaveText(kDefaultMovieName);
    }
    mMoviePanel->Show();
}

void WindowTools::MovieChosen(BMessage* message) {
    std::string path;
    std::string name;
    // Tested when the answer comes, because a recording may have begun or the window started to
    // close while the panel was open.
    if (mRecorder || mClosing || !save_requested_path(message, &path, &name))
        return;
    if (!HasExtension(name))
        path += ".mp4";
    StartRecording(path);
}

bool WindowTools::StartRecording(const std::string& path) {
    if (mRecorder || mClosing)
        return false;
    const Milieu2D& milieu = mWindow->Milieu();
    // The look is passed without values, since each table's values reach the recorder later
    // through RecordTable.
    auto recorder =
        std::make_unique<MovieRecorder>(mWindow->Look().Source(nullptr), milieu.mDimensionX,
                                        milieu.mDimensionY, MovieRecorder::kDefaultEvery);
    // Started before it is hooked to the medium, so no table reaches a recorder that is not ready,
    // and a failed start has no hook to take back.
    const status_t status =
        recorder->Start(path.c_str(), BMessenger(mView), kRecordingFailedCommand);
    if (status != B_OK) {
        RecordingAlert(path, status);
        return false;
    }
    mMoviePath = path;
    WithMedium([&](Milieu2D& medium) {
        // Taking ownership and adding the hook happen in one hold of the medium. The hook keeps
        // the bare pointer, and StopRecording passes the same pointer to remove it.
        mRecorder = std::move(recorder);
        // Readers run after the sources: the movie shows each table whole, sources included.
        mWindow->Hooks().Add(medium, TableHooks::Order::Reads, &RecordTable, mRecorder.get());
    });
    UpdateTitle();
    return true;
}

void WindowTools::StopRecording(bool alertOnFailure) {
    if (!mRecorder)
        return;
    std::unique_ptr<MovieRecorder> recorder;
    // From the next table on the propagation no longer sees the recorder.
    WithMedium([&](Milieu2D& medium) {
        mWindow->Hooks().Remove(medium, mRecorder.get());
        recorder = std::move(mRecorder);
    });
    // Called with the medium already released, so the propagation need not wait for the movie to
    // be finished.
    const status_t status = recorder->Stop();
    // mRecorder is empty by now, so the title loses its suffix. A window that is closing keeps the
    // title it has.
    if (!mClosing)
        UpdateTitle();
    if (status != B_OK && alertOnFailure)
        RecordingAlert(mMoviePath, status);
}

void WindowTools::RecordingAlert(const std::string& path, status_t status) {
    const std::string text =
        "The movie could not be recorded as \"" + path + "\": " + movie_write_reason(status) + ".";
    auto* alert = new BAlert("Error Recording Movie", text.c_str(), "Ok", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}

// Key 3 and the menu open it; while it shows, they do nothing more.
void WindowTools::Open3DView() {
    if (mClosing || !SurfaceWindow3D::Available(nullptr))
        return;
    if (mView3D.IsValid())
        return;
    // Made at the first opening and kept, so a view that is closed and opened again reads through
    // the same feed.
    if (!mFeed)
        mFeed = std::make_shared<SurfaceFeed>(*mWindow);
    auto* window = new SurfaceWindow3D(mWindow->Frame(), mTitle, mFeed);
    // The 3-D window deletes itself, so only a messenger is kept: it turns invalid when the window
    // is gone, where a pointer would be left dangling.
    mView3D = BMessenger(window);
}

void WindowTools::WindowClosing() {
    if (mClosing)
        return;
    // Set before the rest, as StopRecording reads it to leave the title alone. From here on,
    // recording and the 3-D view can no longer be started, and a second call returns at once.
    mClosing = true;
    StopRecording(false);
    // The picture the user asked for is finished, not lost.
    mPictureSaver.Finish();
    // The feed lets go of this window before the 3-D window is asked to quit. That window ends
    // later, in its own thread, and until then still holds the feed through its shared pointer.
    if (mFeed)
        mFeed->LetGo();
    if (mView3D.IsValid())
        mView3D.SendMessage(B_QUIT_REQUESTED);
}
