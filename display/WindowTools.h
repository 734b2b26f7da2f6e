#pragma once

// WindowTools: what the user does to a running surface besides drops, from the simulation
// window's keys and its pop-up menu: pause and resume, step one table, slow motion, clear, save
// a picture, add, edit, move and remove sources (points and lines), draw and erase walls, paint
// the medium, and undo and redo every edit of the scene (one EditStack a window); and the
// measuring tools (ProbeTools).
//
// Owner: the window's mouse view (AuxView). Threads: everything runs in the window's thread,
// with the window's looper lock held (the hooks that call it hold it), and writes the medium
// as a drop does: pause flag cleared, looper lock, medium semaphore, write, release, flag set.
// A saved picture is painted here and written in a thread of its own (PictureSaver), which
// posts back how it went; the window's closing waits for it.
// The propagation thread reads the sources after each table, under the medium semaphore;
// the drawing thread reads the window's wall mask without a lock. The window's destructor
// ends the propagation thread before this object goes, so the table hook never outlives it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "core/scene/EditStack.h"
#include "core/scene/Scene.h"
#include "display/PictureSaver.h"
#include "display/ProbeTools.h"
#include "support/Point.h"

class BBitmap;
class BFilePanel;
class BMenu;
class BMenuItem;
class BMessage;
class BPopUpMenu;
class BView;
class Milieu2D;
class MovieRecorder;
class OndaraWindow;
class SurfaceFeed;
struct ToolCommand;
class WallMask;

// What the menu's items and the keys send to the mouse view (ToolCommands says which does what).
enum : uint32_t {
    kPauseCommand = FourCC("tpau"),
    kStepCommand = FourCC("tstp"),
    kClearCommand = FourCC("tclr"),
    kSavePictureCommand = FourCC("tsav"),
    kAddSourceCommand = FourCC("tsrc"), // "row", "column", "period" (int32)
    kRemoveSourcesCommand = FourCC("trms"),
    kWallToolCommand = FourCC("twal"), // "tool" (int32, a WallTool)
    kRecordMovieCommand = FourCC("trec"),
    kMovieChosenCommand = FourCC("tmov"),     // the movie panel's "directory" and "name"
    kRecordingFailedCommand = FourCC("trfl"), // from the encoding thread
    kView3DCommand = FourCC("t3dv"),
    kSaveSetupCommand = FourCC("tsst"), // "waves" (bool)
    kOpenSetupPanelCommand = FourCC("tost"),
    kSetupSaveRequested = FourCC("tssr"), // the setup save panel's answer
    kShowMediumCommand = FourCC("tmed"),
    kScaleEndCommand = FourCC("tsce"),     // "stops" (bool)
    kContrastCommand = FourCC("tcon"),     // "step" (int32: -1 or +1)
    kSpeedCommand = FourCC("tspd"),        // "slowDown" (int32: 1, 2, 4, 10 or 30)
    kEditSourceCommand = FourCC("tesr"),   // "index" (int32): opens the Edit Source window
    kRemoveSourceCommand = FourCC("trm1"), // "index" (int32)
    kClearWallsCommand = FourCC("tclw"),
    kClearMediumCommand = FourCC("tclm"),
    kUndoCommand = FourCC("tund"),
    kRedoCommand = FourCC("tred"),
    kBrushCommand = FourCC("tbru"), // "radius" (int32), "tension" or "friction" (float)
    kSlowerCommand = FourCC("tslo"),
    kFasterCommand = FourCC("tfas"),
    kPictureSavedCommand = FourCC("tsvd"), // "status" (int32), "path": from the saving thread
};

// What the simulation windows ask of the one that opens setups (the control panel): open the
// setup file of "path" (string), or each of the files an open panel chose ("refs").
enum : uint32_t {
    kOpenSetupCommand = FourCC("opst"),
    kSetupFilesChosen = FourCC("opsr"),
};

// What a drag with the primary button does: drops (Off), walls, paint, a line source from the
// press to the release, or moving the source pressed on.
enum class WallTool : int32_t {
    Off = 0,
    Draw = 1,
    Erase = 2,
    PaintSlow = 3,
    PaintAbsorber = 4,
    EraseMedium = 5,
    LineSource = 6,
    MoveSources = 7,
};

class WindowTools {
public:
    static constexpr int32_t kMaxSources = Scene::kMaxSources;
    static constexpr int32_t kSlowPeriod = 80; // tables per oscillation
    static constexpr int32_t kMediumPeriod = 40;
    static constexpr int32_t kFastPeriod = 20;
    static constexpr float kSourceAmplitude = 0.7f;
    static constexpr int32_t kDefaultBrushRadius = 2; // cells
    static constexpr int32_t kMinBrushRadius = 1;
    static constexpr int32_t kMaxBrushRadius = 10;
    static constexpr float kDefaultSlowTension = 0.5f;
    static constexpr float kDefaultAbsorberFriction = 0.95f;
    // How near a press must be to a source to pick it, in cells.
    static constexpr double kNearSource = 5.0;

    WindowTools(OndaraWindow* window, BView* view);
    ~WindowTools();
    WindowTools(const WindowTools&) = delete;
    WindowTools& operator=(const WindowTools&) = delete;

    // A key the view received; the modifiers and the repeat flag of its message. True when it
    // is a tool's key.
    bool KeyDown(const char* bytes, uint32_t modifiers, bool repeat);
    // Opens the pop-up menu at a point of the view (a press of the secondary button there).
    void ShowMenu(BPoint where);
    // The menu's and the keys' commands and the save panel's answer; false for any other message.
    bool MessageReceived(BMessage* message);

    WallTool Walls() const { return mWallTool; }
    // True when the primary button's drag is a tool's, not drops.
    bool ToolDrags() const { return mWallTool != WallTool::Off; }
    // The pulse's stroke: it starts afresh, goes through the cells under the pointer while the
    // button is held, and ends when the button goes up (one undo step a stroke).
    void StrokeStarts();
    void Drag(int32_t row, int32_t column);
    void StrokeEnds();
    // Draws or erases the walls, or paints, a disc of the brush's radius around the cell, and
    // along the way from the last cell of the stroke, so a quick drag leaves no gap.
    void PaintWall(int32_t row, int32_t column);

    void TogglePause();
    void Step();
    void Clear();
    void SavePicture();
    // False when the cell is outside the medium or the window has its 64 sources already.
    bool AddSource(int32_t row, int32_t column, int32_t period);
    // A line source from one cell to another (a point where they are one).
    bool AddLineSource(int32_t row, int32_t column, int32_t row2, int32_t column2, int32_t period);
    void RemoveSources();
    void RemoveSource(int32_t index);
    // Replaces a source's period, amplitude, phase and speeds; false for no such source.
    bool EditSource(int32_t index, const SceneSource& edited);
    // Moves a source (a line whole) so that its first end is at the cell.
    bool MoveSource(int32_t index, int32_t row, int32_t column);
    // The source nearest to the cell within kNearSource cells, where it is now; -1 for none.
    int32_t SourceNear(int32_t row, int32_t column) const;
    void SetWallTool(WallTool tool);
    // "Show Medium": tints the cells whose tension or friction differs from the settings'
    // constants (M).
    void ToggleShowMedium();
    bool ShowsMedium() const { return mShowMedium; }
    // The colour scale: wrapping round past its ends or stopping there, and its contrast one
    // step (×2) down or up ([ and ]), from ×¼ to ×4. Saved with the setup.
    void SetScaleStops(bool stops);
    void ChangeContrast(int32_t steps);
    // Asks for a file, or stops the recording under way.
    void ToggleRecording();
    // Records from the next table on; false (after an alert) when the movie cannot be made.
    bool StartRecording(const std::string& path);
    // Ends the recording; an alert tells why when the movie failed and none is left.
    void StopRecording(bool alertOnFailure = true);
    bool Recording() const { return mRecorder != nullptr; }
    // The recording under way, or nullptr. Window's thread.
    const MovieRecorder* Recorder() const { return mRecorder.get(); }
    // Opens the 3-D view of the surface beside the window, unless it shows already.
    void Open3DView();
    // The window is closing, its medium still alive: the recording ends and the 3-D view lets go
    // of the medium and closes. Window's thread; idempotent.
    void WindowClosing();
    void ClearWalls();
    void ClearMedium();
    void Undo();
    void Redo();
    const EditStack& Edits() const { return mEdits; }
    void SetBrushRadius(int32_t radius);
    int32_t BrushRadius() const { return mBrushRadius; }
    void SetBrushTension(float tension);
    void SetBrushFriction(float friction);
    // A save panel for the window's setup, with or without its waves; the scene (and the
    // waves) are those of the moment the user asked.
    void SaveSetup(bool withWaves);
    // An open panel for setup files; what the user chooses opens in new windows.
    void OpenSetup();
    // Where every simulation window asks for setups to be opened (the control panel); set
    // once, before the first window is made. Nothing opens until it is set.
    static void SetSetupOpener(BMessenger opener) { sSetupOpener = opener; }

    // Slow motion: one table in `slowDown` of the medium's pacing intervals; one of
    // kSlowDowns. Slower and Faster step through them (the keys − and +).
    static constexpr int32_t kSlowDowns[] = {1, 2, 4, 10, 30};
    void SetSlowDown(int32_t slowDown);
    int32_t SlowDown() const { return mSlowDown; }
    void Slower();
    void Faster();

    bool Paused() const { return mPaused; }
    // The title without the pointer's cell: the scene's, and " (paused)" while paused.
    std::string ShownTitle() const;
    ProbeTools& Probes() { return *mProbes; }
    int32_t Period() const { return mPeriod; }
    int32_t SourceCount() const;

    // The picture a save writes: the frame as the window paints it, at its zoom, from the
    // values and walls given (both 512 × 512). nullptr when it cannot be allocated.
    BBitmap* Picture(const float* values, const WallMask& walls) const;

private:
    template <typename F> void WithMedium(F&& write);
    void ShowMediumOf(Milieu2D& milieu);
    void BrushDisc(Milieu2D& milieu, int32_t row, int32_t column);
    // Puts new sources into the scene and the medium, as one undo step.
    void ChangeSources(std::vector<SceneSource> sources);
    void DoEdit(SceneEdit edit);
    // The window's wall mask and medium tint after these cells changed; medium semaphore held.
    void ShowEdit(Milieu2D& milieu, const std::vector<CellChange>& cells);
    void OpenEditSource(int32_t index, BPoint where);
    // The cell under the pointer, or false when the pointer is not over the medium.
    bool CellUnderPointer(int32_t* row, int32_t* column);
    bool CellOf(BPoint where, int32_t* row, int32_t* column) const;
    void BuildMenu();
    BMenu* BuildSubmenu(const ToolCommand& command);
    // The items of the menu by the commands they send.
    BMenuItem* MenuItem(uint32_t code, int32_t value = 0) const;
    BMenu* Submenu(uint32_t code, const char* field = nullptr) const;
    void SaveRequested(BMessage* message);
    void PictureSaved(BMessage* message);
    void UpdateTitle();
    void MovieChosen(BMessage* message);
    void RecordingAlert(const std::string& path, status_t status);
    void SetupSaveRequested(BMessage* message);

    OndaraWindow* mWindow;
    BView* mView;
    std::string mTitle;
    bool mPaused = false;
    int32_t mSlowDown = 1;
    int32_t mPeriod = kMediumPeriod;
    WallTool mWallTool = WallTool::Off;
    bool mShowMedium = false;
    bool mStroking = false;
    int32_t mLastRow = 0;
    int32_t mLastColumn = 0;
    int32_t mFirstRow = 0; // where the stroke began
    int32_t mFirstColumn = 0;
    // The cells the stroke changed, as they were before it (the index of each by its cell).
    std::vector<CellChange> mStroke;
    std::vector<int32_t> mStrokeIndex;
    // The source a Move Sources stroke drags (-1: none), and the sources before it.
    int32_t mMoving = -1;
    SceneSource mMovingFrom;
    std::vector<SceneSource> mSourcesBefore;
    int32_t mBrushRadius = kDefaultBrushRadius;
    float mBrushTension = kDefaultSlowTension;
    float mBrushFriction = kDefaultAbsorberFriction;
    EditStack mEdits;
    std::unique_ptr<BPopUpMenu> mMenu;
    std::unique_ptr<BFilePanel> mSavePanel;
    std::unique_ptr<BFilePanel> mSetupSavePanel;
    std::unique_ptr<BFilePanel> mSetupOpenPanel;
    static inline BMessenger sSetupOpener;
    // The scene a setup save writes, taken when the user asked.
    std::optional<Scene> mSavedScene;
    // What the window showed when the user asked to save.
    std::vector<float> mSavedValues;
    std::unique_ptr<WallMask> mSavedWalls;
    PictureSaver mPictureSaver;
    // Read by the propagation thread's hook: set and cleared under the medium semaphore.
    std::unique_ptr<MovieRecorder> mRecorder;
    std::string mMoviePath;
    std::unique_ptr<BFilePanel> mMoviePanel;
    // What the 3-D view reads the surface through, and the view's window.
    std::shared_ptr<SurfaceFeed> mFeed;
    BMessenger mView3D;
    bool mClosing = false;
    std::unique_ptr<ProbeTools> mProbes;
};
