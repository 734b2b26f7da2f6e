#pragma once

// WindowTools: what the user does to a running surface besides drops, from the simulation
// window's keys and its pop-up menu: pause and resume, step one table, clear, save a picture,
// add and remove steady sources, draw and erase walls; and the measuring tools (ProbeTools).
//
// Owner: the window's mouse view (AuxView). Threads: everything runs in the window's thread,
// with the window's looper lock held (the hooks that call it hold it), and writes the medium
// as a drop does: pause flag cleared, looper lock, medium semaphore, write, release, flag set.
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
#include "core/scene/Scene.h"
#include "display/ProbeTools.h"
#include "support/Point.h"

class BBitmap;
class BFilePanel;
class BMenu;
class BMessage;
class BPopUpMenu;
class BView;
class Milieu2D;
class MovieRecorder;
class OndaraWindow;
class SurfaceFeed;
class WallMask;

// What the menu's items send to the mouse view.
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
    kScaleEndCommand = FourCC("tsce"), // "stops" (bool)
    kContrastCommand = FourCC("tcon"), // "step" (int32: -1 or +1)
};

// What the simulation windows ask of the one that opens setups (the control panel): open the
// setup file of "path" (string), or each of the files an open panel chose ("refs").
enum : uint32_t {
    kOpenSetupCommand = FourCC("opst"),
    kSetupFilesChosen = FourCC("opsr"),
};

enum class WallTool : int32_t { Off = 0, Draw = 1, Erase = 2 };

class WindowTools {
public:
    static constexpr int32_t kMaxSources = 16;
    static constexpr int32_t kSlowPeriod = 80; // tables per oscillation
    static constexpr int32_t kMediumPeriod = 40;
    static constexpr int32_t kFastPeriod = 20;
    static constexpr float kSourceAmplitude = 0.7f;
    static constexpr int32_t kWallRadiusSquared = 4; // a disc of radius 2 cells

    WindowTools(OndaraWindow* window, BView* view);
    ~WindowTools();
    WindowTools(const WindowTools&) = delete;
    WindowTools& operator=(const WindowTools&) = delete;

    // A key the view received; the modifiers and the repeat flag of its message. True when it
    // is a tool's key.
    bool KeyDown(const char* bytes, uint32_t modifiers, bool repeat);
    // Opens the pop-up menu at a point of the view (a press of the secondary button there).
    void ShowMenu(BPoint where);
    // The menu's commands and the save panel's answer; false for any other message.
    bool MessageReceived(BMessage* message);

    WallTool Walls() const { return mWallTool; }
    // The primary button went down with a wall tool on: the stroke starts afresh.
    void StrokeStarts() { mStroking = false; }
    // Draws or erases the walls of a disc around the cell, and along the way from the last
    // cell of the stroke, so a quick drag leaves no gap.
    void PaintWall(int32_t row, int32_t column);

    void TogglePause();
    void Step();
    void Clear();
    void SavePicture();
    // False when the cell is outside the medium or the window has its 16 sources already.
    bool AddSource(int32_t row, int32_t column, int32_t period);
    void RemoveSources();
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
    // A save panel for the window's setup, with or without its waves; the scene (and the
    // waves) are those of the moment the user asked.
    void SaveSetup(bool withWaves);
    // An open panel for setup files; what the user chooses opens in new windows.
    void OpenSetup();
    // Where every simulation window asks for setups to be opened (the control panel); set
    // once, before the first window is made. Nothing opens until it is set.
    static void SetSetupOpener(BMessenger opener) { sSetupOpener = opener; }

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
    void WallDisc(Milieu2D& milieu, int32_t row, int32_t column);
    void ShowMediumOf(Milieu2D& milieu);
    // The cell under the pointer, or false when the pointer is not over the medium.
    bool CellUnderPointer(int32_t* row, int32_t* column);
    bool CellOf(BPoint where, int32_t* row, int32_t* column) const;
    void BuildMenu();
    void SaveRequested(BMessage* message);
    void UpdateTitle();
    void MovieChosen(BMessage* message);
    void RecordingAlert(const std::string& path, status_t status);
    void SetupSaveRequested(BMessage* message);
    BMenu* BuildSetupsMenu();

    OndaraWindow* mWindow;
    BView* mView;
    std::string mTitle;
    bool mPaused = false;
    int32_t mPeriod = kMediumPeriod;
    WallTool mWallTool = WallTool::Off;
    bool mShowMedium = false;
    bool mStroking = false;
    int32_t mLastRow = 0;
    int32_t mLastColumn = 0;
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
