#pragma once

// OndaraWindow: the simulation window. It owns one medium, one colour table, the drawing thread
// that paints the medium straight into the direct buffer, and the mouse view that makes drops.
//
// Owner: the thread that constructs it (the settings panel's) until the constructor's Show; from
// then on the window owns itself and is deleted in its own thread when it quits.
//
// Threads:
//  - the constructing thread runs the constructor (the medium's fills and the colour table);
//  - the window's thread runs QuitRequested, LoopEnded, the destructor and the mouse view's Pulse;
//  - the display server's thread runs DirectConnected;
//  - the drawing thread runs DrawingThread and reads the direct-buffer state.
// The window lock guards the direct-buffer state (frame buffer, bytes per row, pixel format,
// window bounds, clip count, clip list) and the connected flag. The drawing thread holds it, and
// inside it the medium lock, for every whole frame; DirectConnected holds it while it changes
// the state, so a frame never sees a half-updated state and the server never presents a buffer
// that is being painted. The closing and connected flags are atomics because DirectConnected
// tests both on entry without the lock and the drawing thread polls the closing flag.
// The drawing thread is paced by the display server: it paints one frame per presentation,
// just before it, and none when nothing changed since the last frame painted (the table count
// and the change count below tell).
// The members are public: the drawing thread and the mouse view use them directly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/painter/FramePainter.h"
#include "core/scene/IntensityAverage.h"
#include "core/scene/ProbeRecorder.h"
#include "core/scene/Scene.h"
#include "core/scene/SourceDriver.h"
#include "core/scene/TableHooks.h"
#include "display/ProbeOverlay.h"
#include "interface/DirectWindow.h"
#include "kernel/OS.h"
#include "support/Entry.h"

class AuxView;
class BLocker;
class Milieu2D;
class MediumTint;
class WallMask;

int32_t DrawingThread(void* window);

class OndaraWindow : public BDirectWindow {
public:
    // The window of a scene: its medium takes the scene's planes (and its waves, when it has
    // them) and its sources run from the first table on. Its title names the scene.
    OndaraWindow(BRect frame, const Scene& scene);
    // The window of the panel's settings: the chosen maps are read first (each failure has its
    // alert), then it is the window of that scene.
    OndaraWindow(BRect frame, const SimulationSettings& settings);
    OndaraWindow(BRect frame, float tensionConstant, float frictionConstant, entry_ref* tensionMap,
                 entry_ref* frictionMap, entry_ref* backMap, int tensionSource, int frictionSource,
                 int renderingMode, int dimensionX, int dimensionY, int pixelZoom, long color1,
                 long color2, float scaleSlope);
    // Window's thread: ends the drawing thread before it releases what that thread uses.
    ~OndaraWindow() override;
    OndaraWindow(const OndaraWindow&) = delete;
    OndaraWindow& operator=(const OndaraWindow&) = delete;

    bool QuitRequested() override;
    // Display server's thread.
    void DirectConnected(direct_buffer_info* info) override;

    // "Ondara 0.5", and " — " with the scene's name when it has one.
    static std::string TitleFor(const std::string& sceneName);
    // The scene with the maps of the settings read into it (alerts for those that fail).
    static Scene SceneOf(const SimulationSettings& settings);

    // Fills the colour table from the two packed colours and the scale slope, holding the
    // medium semaphore meanwhile: the medium must exist.
    void colorTableInit(long colour1, long colour2);

    // Direct-buffer state; meaningful once the connected flag has been set.
    uint32_t* mFrameBuffer = nullptr;
    int32_t mBytesPerRow = 0;
    color_space mPixelFormat = B_NO_COLOR_SPACE;
    clipping_rect mWindowBounds{};

    int32_t mHorizontalZoom = 1;
    int32_t mVerticalZoom = 1;
    uint32_t mColorTable[256] = {};
    float mScaleSlope = 0;
    RenderingMode mRenderingMode = RenderingMode::ColorScale;
    Milieu2D* mMilieu = nullptr;

    // Direct-buffer state: the visible parts of the window, owned; nullptr when empty.
    uint32_t mClipCount = 0;
    clipping_rect* mClipList = nullptr;

    std::atomic<bool> mConnected{false};
    std::atomic<bool> mClosing{false};
    BLocker* mWindowLock = nullptr;
    thread_id mDrawingThread = -1; // -1 once it has ended

    // Sets the closing flag, ends the drawing thread's wait for a presentation and waits for
    // the thread to end after its frame in progress; the tools' recording and 3-D view let go
    // of the medium too. Window's thread; once ended, the drawing thread is not started again.
    void StopDrawing();
    AuxView* mMouseView = nullptr; // owned by the view tree

    // Bumped by every writer of what a frame shows other than the tables (a drop, a clear, a
    // wall, a source, a new grant of the direct buffer): the next presentation paints it.
    std::atomic<uint32_t> mChanges{0};
    void Changed() { mChanges.fetch_add(1, std::memory_order_release); }
    // Frames painted, and presentations that painted none: nothing had changed, or there was
    // no B_RGB32 access (drawing thread; read anywhere).
    std::atomic<int64_t> mFramesPainted{0};
    std::atomic<int64_t> mFramesSkipped{0};

    // DirectConnected calls waiting for the window lock. The drawing thread takes the lock
    // again right after releasing it; without this count a waiting server thread could lose the
    // lock to it frame after frame.
    std::atomic<int32_t> mDirectWaiting{0};

    // Walls the user drew, owned: written in the window's thread, shown by the drawing thread
    // in mWallColor, a grey the colour table does not show.
    WallMask* mWalls = nullptr;
    uint32_t mWallColor = 0;
    // "Show Medium": the cells whose tension or friction differs from the settings' constants,
    // tinted; owned, empty while it is off. Built in the window's thread under the medium
    // semaphore, read by the drawing thread without a lock, as the walls are.
    MediumTint* mTint = nullptr;
    // How values go through the colour table (its ends, its contrast): changed in the window's
    // thread with the window lock held, copied by the drawing thread under it.
    ScaleOptions mScaleOptions{};

    // What the window shows, as a setup stores it: the settings, the pictures, the walls and
    // the sources (its surface is the medium's). Window's thread only: the tools edit it and
    // put each edit into the medium themselves.
    Scene mScene;
    // What runs after each table (the sources, and what reads the table), and the sources'
    // own; the medium's thread calls them under the medium semaphore. Declared before the
    // medium's owner deletes it, they outlive its thread.
    TableHooks mTableHooks;
    SourceDriver mSourceDriver;
    // The probes and screens, recorded after each table (readers, after the sources); shared
    // with the probes window, which may outlive this one.
    std::shared_ptr<ProbeRecorder> mRecorder = std::make_shared<ProbeRecorder>();
    // The intensity view's average (its hook only while the view is on) and whether the
    // drawing thread paints it instead of the values.
    IntensityAverage mIntensity;
    std::atomic<bool> mIntensityShown{false};
    // Rings, screens and the line being dragged, drawn over the cells.
    ProbeOverlay mOverlay;

protected:
    // Window's thread, when its loop has ended: the drawing thread ends first.
    void LoopEnded() override;
};
