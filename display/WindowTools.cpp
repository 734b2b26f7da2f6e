#include "display/WindowTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <sys/stat.h>

#include "app/Message.h"
#include "core/medium/MediumWriter.h"
#include "core/medium/Milieu2D.h"
#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "display/SurfaceFeed.h"
#include "display/SurfaceWindow3D.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"
#include "interface/Window.h"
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

struct PeriodChoice {
    const char* label;
    int32_t period;
};
constexpr PeriodChoice kPeriods[] = {
    {"Slow (80 tables)", WindowTools::kSlowPeriod},
    {"Medium (40 tables)", WindowTools::kMediumPeriod},
    {"Fast (20 tables)", WindowTools::kFastPeriod},
};

const char* Reason(status_t status) {
    switch (status) {
    case B_PERMISSION_DENIED:
        return "the folder cannot be written";
    case B_READ_ONLY_DEVICE:
        return "the disk is read-only";
    case B_DEVICE_FULL:
        return "the disk is full";
    case B_ENTRY_NOT_FOUND:
        return "the folder does not exist";
    case B_IS_A_DIRECTORY:
        return "a folder has that name";
    case B_NOT_SUPPORTED:
        return "no picture format has that extension";
    case B_NOT_A_REGULAR_FILE:
        return "that name is a pipe, a device or a socket, not a file";
    case B_PICTURE_SIZE_NOT_HELD:
        return "that format cannot hold a picture of this size (ICO and CUR at most 256 x 256 "
               "pixels, ICNS a square of 16, 32, 64, 128, 256, 512 or 1024 pixels)";
    case B_NO_MEMORY:
        return "there is not enough memory for the picture";
    default:
        return "it could not be written";
    }
}

// Propagation thread, medium semaphore held: the table just run, its sources written.
void RecordTable(Milieu2D& milieu, void* recorder) {
    static_cast<MovieRecorder*>(recorder)->TableDone(milieu.PlanDesValeurs());
}

bool HasExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot + 1 < name.size();
}

} // namespace

WindowTools::WindowTools(OndaraWindow* window, BView* view)
    : mWindow(window), mView(view), mTitle(window->Title()),
      mProbes(std::make_unique<ProbeTools>(
          window, view, [this](const std::function<void(Milieu2D&)>& write) { WithMedium(write); },
          [this] { return ShownTitle(); })) {}

std::string WindowTools::ShownTitle() const {
    return mPaused ? mTitle + kPausedSuffix : mTitle;
}

WindowTools::~WindowTools() = default;

template <typename F> void WindowTools::WithMedium(F&& write) {
    // As a drop: the propagation starts no table, the semaphore waits for the one in progress.
    MediumWriter<BWindow> writer(*mWindow->mMilieu, mWindow);
    write(*writer);
    mWindow->Changed();
}

bool WindowTools::KeyDown(const char* bytes, uint32_t modifiers, bool repeat) {
    if (bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
        return false;
    const char key = bytes[0];
    const char letter = key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : key;
    const bool control = modifiers & B_CONTROL_KEY;
    const bool shift = modifiers & B_SHIFT_KEY;
    // Held down, only Step goes on: a held Space would flicker between paused and running.
    if (letter == 'n' || static_cast<uint8_t>(key) == B_RIGHT_ARROW) {
        Step();
        return true;
    }
    if (repeat)
        return key == B_SPACE || letter == 'c' || letter == 's' || letter == 'w' ||
               static_cast<uint8_t>(key) == B_DELETE;
    if (key == B_SPACE && !control) {
        TogglePause();
        return true;
    }
    if (letter == 'c' || static_cast<uint8_t>(key) == B_DELETE) {
        Clear();
        return true;
    }
    if (letter == 's' && control && shift) {
        SaveSetup(false);
        return true;
    }
    if (letter == 's' && control) {
        SavePicture();
        return true;
    }
    if (letter == 'o' && control) {
        OpenSetup();
        return true;
    }
    if (letter == 's' && shift) {
        RemoveSources();
        return true;
    }
    if (letter == 's') {
        int32_t row = 0;
        int32_t column = 0;
        if (CellUnderPointer(&row, &column))
            AddSource(row, column, mPeriod);
        return true;
    }
    if (letter == 'r' && !control && !shift) {
        ToggleRecording();
        return true;
    }
    if (key == '3' && !control) {
        Open3DView();
        return true;
    }
    if (letter == 'w') {
        const WallTool tool = shift ? WallTool::Erase : WallTool::Draw;
        SetWallTool(mWallTool == tool ? WallTool::Off : tool);
        return true;
    }
    if (letter == 'm') {
        ToggleShowMedium();
        return true;
    }
    if (key == '[' || key == ']') {
        ChangeContrast(key == '[' ? -1 : 1);
        return true;
    }
    if (control || !mProbes->KeyDown(letter, shift))
        return false;
    // One tool drags at a time.
    if (mProbes->Tool() != DragTool::Off)
        mWallTool = WallTool::Off;
    return true;
}

void WindowTools::ToggleShowMedium() {
    mShowMedium = !mShowMedium;
    WithMedium([&](Milieu2D& milieu) { ShowMediumOf(milieu); });
}

// Under the medium semaphore: the tint follows the planes, or goes.
void WindowTools::ShowMediumOf(Milieu2D& milieu) {
    MediumTint& tint = *mWindow->mTint;
    if (!mShowMedium) {
        tint.Clear();
        return;
    }
    const SimulationSettings& settings = mWindow->mScene.settings;
    tint.Build(milieu.mTensions, milieu.mFrictions, kPlaneStride, milieu.mDimensionX + 1,
               milieu.mDimensionY + 1, settings.tensionConstant, settings.frictionConstant);
}

void WindowTools::SetScaleStops(bool stops) {
    mWindow->mScene.scaleStops = stops;
    mWindow->mWindowLock->Lock();
    mWindow->mScaleOptions.end = stops ? ScaleEnd::Stops : ScaleEnd::Wraps;
    mWindow->mWindowLock->Unlock();
    mWindow->Changed();
}

void WindowTools::ChangeContrast(int32_t steps) {
    Scene& scene = mWindow->mScene;
    scene.contrastStep =
        std::clamp(scene.contrastStep + steps, Scene::kMinContrastStep, Scene::kMaxContrastStep);
    mWindow->mWindowLock->Lock();
    mWindow->mScaleOptions.contrastStep = scene.contrastStep;
    mWindow->mWindowLock->Unlock();
    mWindow->Changed();
}

void WindowTools::TogglePause() {
    mPaused = !mPaused;
    Milieu2D& milieu = *mWindow->mMilieu;
    milieu.mUserPause.store(mPaused, std::memory_order_release);
    // Once the table in progress is over, none starts until Resume.
    if (mPaused)
        WithMedium([](Milieu2D&) {});
    UpdateTitle();
}

void WindowTools::UpdateTitle() {
    std::string title = mTitle;
    if (mPaused)
        title += kPausedSuffix;
    if (mRecorder)
        title += kRecordingSuffix;
    mWindow->SetTitle(title.c_str());
}

void WindowTools::Step() {
    if (!mPaused)
        return;
    WithMedium([](Milieu2D& milieu) { milieu.AdvanceTable(); });
}

void WindowTools::Clear() {
    WithMedium([](Milieu2D& milieu) {
        // The whole plane: drops may have written beyond the active region too.
        for (int32_t y = 0; y < kPlaneStride; ++y) {
            for (int32_t x = 0; x < kPlaneStride; ++x) {
                milieu.SetValeur(y, x, 0.0f);
                milieu.mVitesses[y * kPlaneStride + x] = 0.0f;
            }
        }
    });
}

int32_t WindowTools::SourceCount() const {
    return static_cast<int32_t>(mWindow->mScene.sources.size());
}

bool WindowTools::AddSource(int32_t row, int32_t column, int32_t period) {
    Scene& scene = mWindow->mScene;
    if (SourceCount() >= kMaxSources || !scene.Contains(column, row) || period <= 0)
        return false;
    scene.sources.push_back(SceneSource{column, row, period});
    WithMedium([&](Milieu2D& medium) {
        mWindow->mSourceDriver.Set(mWindow->mTableHooks, medium, scene.sources);
    });
    return true;
}

void WindowTools::RemoveSources() {
    Scene& scene = mWindow->mScene;
    if (scene.sources.empty())
        return;
    scene.sources.clear();
    // No hook at all: a medium without sources runs its tables exactly as before.
    WithMedium([&](Milieu2D& medium) {
        mWindow->mSourceDriver.Set(mWindow->mTableHooks, medium, scene.sources);
    });
}

void WindowTools::SetWallTool(WallTool tool) {
    mWallTool = tool;
    mStroking = false;
    // One tool drags at a time.
    if (tool != WallTool::Off)
        mProbes->SetDragTool(DragTool::Off);
}

void WindowTools::WallDisc(Milieu2D& milieu, int32_t row, int32_t column) {
    WallMask& walls = *mWindow->mWalls;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            const int32_t y = row + dy;
            const int32_t x = column + dx;
            if (dx * dx + dy * dy > kWallRadiusSquared || y < 0 || x < 0 ||
                y > milieu.mDimensionY || x > milieu.mDimensionX)
                continue;
            const int32_t cell = y * kPlaneStride + x;
            Scene& scene = mWindow->mScene;
            if (mWallTool == WallTool::Draw && scene.SetWall(x, y, true)) {
                walls.Set(y, x, true);
                milieu.mTensions[cell] = 0.0f;
                // A wall stands still: with no tension, a moving cell would drift for ever.
                milieu.SetValeur(y, x, 0.0f);
                milieu.mVitesses[cell] = 0.0f;
            } else if (mWallTool == WallTool::Erase && scene.SetWall(x, y, false)) {
                // What the settings and the maps gave the cell before the wall; a map's own
                // zero is a wall still.
                milieu.mTensions[cell] = scene.BaseTension(x, y);
                walls.Set(y, x, milieu.mTensions[cell] == 0.0f);
            }
        }
    }
}

void WindowTools::PaintWall(int32_t row, int32_t column) {
    if (mWallTool == WallTool::Off)
        return;
    const int32_t fromRow = mStroking ? mLastRow : row;
    const int32_t fromColumn = mStroking ? mLastColumn : column;
    // Far outside the window (the pointer is grabbed while the button is held) there is
    // nothing to draw, and the way there is not walked cell by cell.
    const auto far = [](int32_t cell) { return cell < -kPlaneStride || cell > 2 * kPlaneStride; };
    if (far(row) || far(column) || far(fromRow) || far(fromColumn)) {
        mStroking = false;
        return;
    }
    const int32_t steps = std::max(std::abs(row - fromRow), std::abs(column - fromColumn));
    WithMedium([&](Milieu2D& milieu) {
        for (int32_t i = 0; i <= steps; ++i) {
            const int32_t r = steps == 0 ? row
                                         : fromRow + static_cast<int32_t>(std::lround(
                                                         double(row - fromRow) * i / steps));
            const int32_t c =
                steps == 0 ? column
                           : fromColumn + static_cast<int32_t>(
                                              std::lround(double(column - fromColumn) * i / steps));
            WallDisc(milieu, r, c);
        }
        if (mShowMedium)
            ShowMediumOf(milieu);
    });
    mStroking = true;
    mLastRow = row;
    mLastColumn = column;
}

bool WindowTools::CellOf(BPoint where, int32_t* row, int32_t* column) const {
    *column = AuxView::CellUnder(where.x, mWindow->mHorizontalZoom);
    *row = AuxView::CellUnder(where.y, mWindow->mVerticalZoom);
    const Milieu2D& milieu = *mWindow->mMilieu;
    return where.x >= 0 && where.y >= 0 && *row <= milieu.mDimensionY &&
           *column <= milieu.mDimensionX;
}

bool WindowTools::CellUnderPointer(int32_t* row, int32_t* column) {
    BPoint where;
    uint32_t buttons = 0;
    mView->GetMouse(&where, &buttons, false);
    return CellOf(where, row, column);
}

void WindowTools::BuildMenu() {
    mMenu = std::make_unique<BPopUpMenu>("tools", false, false);
    mMenu->AddItem(new BMenuItem("Pause", new BMessage(kPauseCommand), B_SPACE));
    mMenu->AddItem(new BMenuItem("Step", new BMessage(kStepCommand), 'N'));
    mMenu->AddItem(new BMenuItem("Clear", new BMessage(kClearCommand), 'C'));
    mMenu->AddSeparatorItem();
    mMenu->AddItem(new BMenuItem("Save Picture\xe2\x80\xa6", new BMessage(kSavePictureCommand), 'S',
                                 B_CONTROL_KEY));
    mMenu->AddItem(
        new BMenuItem("Record Movie\xe2\x80\xa6", new BMessage(kRecordMovieCommand), 'R'));
    mMenu->AddItem(new BMenuItem("3-D View", new BMessage(kView3DCommand), '3'));
    mMenu->AddSeparatorItem();
    auto* saveSetup = new BMessage(kSaveSetupCommand);
    saveSetup->AddBool("waves", false);
    mMenu->AddItem(
        new BMenuItem("Save Setup\xe2\x80\xa6", saveSetup, 'S', B_CONTROL_KEY | B_SHIFT_KEY));
    auto* saveWaves = new BMessage(kSaveSetupCommand);
    saveWaves->AddBool("waves", true);
    mMenu->AddItem(new BMenuItem("Save Setup with Waves\xe2\x80\xa6", saveWaves));
    mMenu->AddItem(new BMenuItem("Open Setup\xe2\x80\xa6", new BMessage(kOpenSetupPanelCommand),
                                 'O', B_CONTROL_KEY));
    mMenu->AddItem(new BMenuItem(BuildSetupsMenu()));
    mMenu->AddSeparatorItem();
    auto* periods = new BMenu("Add Source Here");
    for (const PeriodChoice& choice : kPeriods) {
        auto* message = new BMessage(kAddSourceCommand);
        message->AddInt32("period", choice.period);
        periods->AddItem(new BMenuItem(choice.label, message));
    }
    auto* add = new BMenuItem(periods);
    add->SetShortcut('S', 0);
    mMenu->AddItem(add);
    mMenu->AddItem(
        new BMenuItem("Remove Sources", new BMessage(kRemoveSourcesCommand), 'S', B_SHIFT_KEY));
    mMenu->AddSeparatorItem();
    auto* draw = new BMessage(kWallToolCommand);
    draw->AddInt32("tool", static_cast<int32_t>(WallTool::Draw));
    mMenu->AddItem(new BMenuItem("Draw Walls", draw, 'W'));
    auto* erase = new BMessage(kWallToolCommand);
    erase->AddInt32("tool", static_cast<int32_t>(WallTool::Erase));
    mMenu->AddItem(new BMenuItem("Erase Walls", erase, 'W', B_SHIFT_KEY));
    mMenu->AddSeparatorItem();
    mMenu->AddItem(new BMenuItem("Show Medium", new BMessage(kShowMediumCommand), 'M'));
    auto* wraps = new BMessage(kScaleEndCommand);
    wraps->AddBool("stops", false);
    mMenu->AddItem(new BMenuItem("Scale Wraps", wraps));
    auto* stops = new BMessage(kScaleEndCommand);
    stops->AddBool("stops", true);
    mMenu->AddItem(new BMenuItem("Scale Stops at Its Ends", stops));
    auto* lower = new BMessage(kContrastCommand);
    lower->AddInt32("step", -1);
    mMenu->AddItem(new BMenuItem("Less Contrast", lower, '['));
    auto* higher = new BMessage(kContrastCommand);
    higher->AddInt32("step", 1);
    mMenu->AddItem(new BMenuItem("More Contrast", higher, ']'));
    mMenu->AddSeparatorItem();
    mMenu->AddItem(new BMenuItem("Add Probe", new BMessage(kAddProbeCommand), 'P'));
    mMenu->AddItem(
        new BMenuItem("Remove Probes", new BMessage(kRemoveProbesCommand), 'P', B_SHIFT_KEY));
    mMenu->AddItem(new BMenuItem("Show Probes", new BMessage(kShowProbesCommand)));
    mMenu->AddItem(new BMenuItem("Add Screen", new BMessage(kScreenToolCommand)));
    mMenu->AddItem(new BMenuItem("Remove Screens", new BMessage(kRemoveScreensCommand)));
    mMenu->AddItem(new BMenuItem("Intensity View", new BMessage(kIntensityViewCommand), 'I'));
    mMenu->AddItem(new BMenuItem("Measure", new BMessage(kMeasureCommand), 'L'));
    mMenu->SetTargetForItems(mView);
    // The presets open where every setup opens.
    BMenu* setups = mMenu->FindItem("Setups")->Submenu();
    setups->SetTargetForItems(sSetupOpener);
}

BMenu* WindowTools::BuildSetupsMenu() {
    auto* setups = new BMenu("Setups");
    for (const Preset& preset : Presets()) {
        auto* message = new BMessage(kOpenSetupCommand);
        message->AddString("path", preset.path.c_str());
        setups->AddItem(new BMenuItem(preset.name.c_str(), message));
    }
    return setups;
}

void WindowTools::ShowMenu(BPoint where) {
    if (!mMenu)
        BuildMenu();
    int32_t row = 0;
    int32_t column = 0;
    const bool overMedium = CellOf(where, &row, &column);

    mMenu->FindItem(kPauseCommand)->SetLabel(mPaused ? "Resume" : "Pause");
    mMenu->FindItem(kStepCommand)->SetEnabled(mPaused);
    BMenuItem* add = mMenu->FindItem("Add Source Here");
    add->SetEnabled(overMedium && SourceCount() < kMaxSources);
    for (int32_t i = 0; i < add->Submenu()->CountItems(); ++i) {
        BMenuItem* item = add->Submenu()->ItemAt(i);
        item->SetMarked(kPeriods[i].period == mPeriod);
        // The place is the press's, not where the pointer will be when an item is chosen.
        BMessage* message = item->Message();
        message->RemoveName("row");
        message->RemoveName("column");
        message->AddInt32("row", row);
        message->AddInt32("column", column);
    }
    mMenu->FindItem(kRemoveSourcesCommand)->SetEnabled(SourceCount() > 0);
    BMenuItem* probe = mMenu->FindItem(kAddProbeCommand);
    probe->SetEnabled(overMedium &&
                      static_cast<int32_t>(mWindow->mScene.probes.size()) < Scene::kMaxProbes);
    probe->Message()->RemoveName("row");
    probe->Message()->RemoveName("column");
    probe->Message()->AddInt32("row", row);
    probe->Message()->AddInt32("column", column);
    mMenu->FindItem(kRemoveProbesCommand)->SetEnabled(!mWindow->mScene.probes.empty());
    mMenu->FindItem(kRemoveScreensCommand)->SetEnabled(!mWindow->mScene.screens.empty());
    mMenu->FindItem(kScreenToolCommand)->SetMarked(mProbes->Tool() == DragTool::Screen);
    mMenu->FindItem(kIntensityViewCommand)->SetMarked(mProbes->IntensityView());
    mMenu->FindItem(kMeasureCommand)->SetMarked(mProbes->Tool() == DragTool::Ruler);
    mMenu->FindItem("Draw Walls")->SetMarked(mWallTool == WallTool::Draw);
    mMenu->FindItem("Erase Walls")->SetMarked(mWallTool == WallTool::Erase);
    mMenu->FindItem(kShowMediumCommand)->SetMarked(mShowMedium);
    const Scene& scene = mWindow->mScene;
    mMenu->FindItem("Scale Wraps")->SetMarked(!scene.scaleStops);
    mMenu->FindItem("Scale Stops at Its Ends")->SetMarked(scene.scaleStops);
    mMenu->FindItem("Less Contrast")->SetEnabled(scene.contrastStep > Scene::kMinContrastStep);
    mMenu->FindItem("More Contrast")->SetEnabled(scene.contrastStep < Scene::kMaxContrastStep);
    mMenu->FindItem(kRecordMovieCommand)
        ->SetLabel(mRecorder ? "Stop Recording" : "Record Movie\xe2\x80\xa6");
    std::string why;
    BMenuItem* view3D = mMenu->FindItem(kView3DCommand);
    view3D->SetEnabled(SurfaceWindow3D::Available(&why));
    view3D->SetToolTip(why.c_str());
    // Asynchronous: the window's thread goes on (pulses, quitting) while the menu shows.
    mMenu->Go(mView->ConvertToScreen(where), true, false, true);
}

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
        mPeriod = period;
        AddSource(row, column, period);
        return true;
    }
    case kRemoveSourcesCommand:
        RemoveSources();
        return true;
    case kWallToolCommand: {
        int32_t tool = 0;
        message->FindInt32("tool", &tool);
        const auto chosen = static_cast<WallTool>(tool);
        SetWallTool(mWallTool == chosen ? WallTool::Off : chosen);
        return true;
    }
    case B_SAVE_REQUESTED:
        SaveRequested(message);
        return true;
    case kRecordMovieCommand:
        ToggleRecording();
        return true;
    case kMovieChosenCommand:
        MovieChosen(message);
        return true;
    case kRecordingFailedCommand:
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
        if (mProbes->Tool() != DragTool::Off)
            mWallTool = WallTool::Off;
        return true;
    }
}

void WindowTools::SavePicture() {
    // The picture is what shows now, not what will show once the user has chosen a name.
    mSavedValues.resize(kPlaneCells);
    mSavedWalls = std::make_unique<WallMask>();
    WithMedium([&](Milieu2D& milieu) {
        for (int32_t i = 0; i < kPlaneCells; ++i)
            mSavedValues[i] = milieu.Valeur(i / kPlaneStride, i % kPlaneStride);
    });
    const WallMask& walls = *mWindow->mWalls;
    for (int32_t row = 0; row < kPlaneStride; ++row)
        if (walls.RowHasWalls(row))
            for (int32_t column = 0; column < kPlaneStride; ++column)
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
    const Milieu2D& milieu = *mWindow->mMilieu;
    const int32_t width = mWindow->mHorizontalZoom * milieu.mDimensionX + 1;
    const int32_t height = mWindow->mVerticalZoom * milieu.mDimensionY + 1;
    auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    if (!bitmap->IsValid()) {
        delete bitmap;
        return nullptr;
    }
    FrameSource source;
    source.values = values;
    source.image = milieu.mImage;
    source.colorTable = mWindow->mColorTable;
    source.renderingMode = mWindow->mRenderingMode;
    source.horizontalZoom = mWindow->mHorizontalZoom;
    source.verticalZoom = mWindow->mVerticalZoom;
    source.walls = &walls;
    source.wallColor = mWindow->mWallColor;
    // The tint and the scale are the window's thread's to change: as they show now.
    source.tint = mWindow->mTint;
    source.scale = mWindow->mScaleOptions;
    const clipping_rect whole{0, 0, width - 1, height - 1};
    FrameTarget target;
    target.frameBuffer = static_cast<uint32_t*>(bitmap->Bits());
    target.bytesPerRow = bitmap->BytesPerRow();
    target.windowBounds = whole;
    target.clipCount = 1;
    target.clipList = &whole;
    PaintFrame(source, target);
    return bitmap;
}

void WindowTools::SaveRequested(BMessage* message) {
    entry_ref folder;
    const char* name = nullptr;
    if (mSavedValues.empty() || !mSavedWalls || message->FindRef("directory", &folder) != B_OK ||
        message->FindString("name", &name) != B_OK || name == nullptr || *name == '\0')
        return;
    std::string path = folder.Path();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    // A new name without an extension gets the format's; a file the user chose to replace
    // keeps its name (and is written as PNG).
    struct stat existing {};
    if (!HasExtension(name) && stat(path.c_str(), &existing) != 0) {
        path += ".png";
        // The panel asked about the name typed, not this one: a file of this name is replaced
        // only when the user says so.
        if (stat(path.c_str(), &existing) == 0) {
            const std::string question =
                "A file named \"" + path + "\" already exists. Do you want to replace it?";
            auto* ask = new BAlert("Save Picture", question.c_str(), "Cancel", "Replace", nullptr,
                                   B_WIDTH_AS_USUAL, B_WARNING_ALERT);
            if (ask->Go() != 1)
                return;
        }
    }
    std::unique_ptr<BBitmap> picture(Picture(mSavedValues.data(), *mSavedWalls));
    const status_t status =
        picture ? BTranslationUtils::WriteBitmap(*picture, path.c_str()) : B_NO_MEMORY;
    if (status == B_OK)
        return;
    const std::string text =
        "The picture could not be saved as \"" + path + "\": " + Reason(status) + ".";
    auto* alert = new BAlert("Error Saving Picture", text.c_str(), "Ok", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}

void WindowTools::SaveSetup(bool withWaves) {
    mSavedScene = mWindow->mScene;
    if (withWaves)
        WithMedium([&](Milieu2D& milieu) { mSavedScene->surface = CaptureSurface(milieu); });
    if (!mSetupSavePanel) {
        BMessenger target(mView);
        BMessage answer(kSetupSaveRequested);
        mSetupSavePanel =
            std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false, &answer);
    }
    const std::string name = mWindow->mScene.name.empty() ? "untitled" : mWindow->mScene.name;
    mSetupSavePanel->SetSaveText((name + kSetupExtension).c_str());
    mSetupSavePanel->Show();
}

void WindowTools::SetupSaveRequested(BMessage* message) {
    entry_ref folder;
    const char* name = nullptr;
    if (!mSavedScene || message->FindRef("directory", &folder) != B_OK ||
        message->FindString("name", &name) != B_OK || name == nullptr || *name == '\0')
        return;
    std::string path = folder.Path();
    if (path.empty() || path.back() != '/')
        path += '/';
    // The name the panel asked about is the name written: no extension is added behind its
    // back, so that no file it did not ask about is replaced.
    path += name;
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
    entry_ref folder;
    const char* name = nullptr;
    if (mRecorder || mClosing || message->FindRef("directory", &folder) != B_OK ||
        message->FindString("name", &name) != B_OK || name == nullptr || *name == '\0')
        return;
    std::string path = folder.Path();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    if (!HasExtension(name))
        path += ".mp4";
    StartRecording(path);
}

bool WindowTools::StartRecording(const std::string& path) {
    if (mRecorder || mClosing)
        return false;
    const Milieu2D& milieu = *mWindow->mMilieu;
    FrameSource look;
    look.image = milieu.mImage;
    look.colorTable = mWindow->mColorTable;
    look.renderingMode = mWindow->mRenderingMode;
    look.horizontalZoom = mWindow->mHorizontalZoom;
    look.verticalZoom = mWindow->mVerticalZoom;
    look.walls = mWindow->mWalls;
    look.wallColor = mWindow->mWallColor;
    look.tint = mWindow->mTint;
    look.scale = mWindow->mScaleOptions;
    auto recorder = std::make_unique<MovieRecorder>(look, milieu.mDimensionX, milieu.mDimensionY,
                                                    MovieRecorder::kDefaultEvery);
    const status_t status =
        recorder->Start(path.c_str(), BMessenger(mView), kRecordingFailedCommand);
    if (status != B_OK) {
        RecordingAlert(path, status);
        return false;
    }
    mMoviePath = path;
    WithMedium([&](Milieu2D& medium) {
        mRecorder = std::move(recorder);
        // Readers run after the sources: the movie shows each table whole, sources included.
        mWindow->mTableHooks.Add(medium, TableHooks::Order::Reads, &RecordTable, mRecorder.get());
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
        mWindow->mTableHooks.Remove(medium, mRecorder.get());
        recorder = std::move(mRecorder);
    });
    const status_t status = recorder->Stop();
    if (!mClosing)
        UpdateTitle();
    if (status != B_OK && alertOnFailure)
        RecordingAlert(mMoviePath, status);
}

void WindowTools::RecordingAlert(const std::string& path, status_t status) {
    const std::string reason =
        status == B_NOT_SUPPORTED ? "no movie format has that extension" : Reason(status);
    const std::string text = "The movie could not be recorded as \"" + path + "\": " + reason + ".";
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
    if (!mFeed)
        mFeed = std::make_shared<SurfaceFeed>(*mWindow);
    auto* window = new SurfaceWindow3D(mWindow->Frame(), mTitle, mFeed);
    mView3D = BMessenger(window);
}

void WindowTools::WindowClosing() {
    if (mClosing)
        return;
    mClosing = true;
    StopRecording(false);
    if (mFeed)
        mFeed->LetGo();
    if (mView3D.IsValid())
        mView3D.SendMessage(B_QUIT_REQUESTED);
}
