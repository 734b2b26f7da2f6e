#pragma once

// OndaraWindow: the simulation window. It owns one medium, the look its frames are painted with
// (one colour table among it), the drawing thread that paints the medium straight into the
// direct buffer, and the mouse view that makes drops.
//
// Owner: the thread that constructs it (the settings panel's) until the constructor's Show; from
// then on the window owns itself and is deleted in its own thread when it quits.
//
// Threads:
//  - the constructing thread runs the constructor (the medium's fills, the look's colour table);
//  - the window's thread runs QuitRequested, LoopEnded, the destructor, the mouse view's Pulse
//    and the tools, which edit the scene, the walls, the tint and the scale through the
//    functions below;
//  - the display server's thread runs DirectConnected;
//  - the drawing thread runs DrawingThread, which paints each frame through PaintShownFrame.
//
// The window lock guards the direct-buffer state (frame buffer, bytes per row, pixel format,
// window bounds, clip count, clip list), the connected flag, and the look's scale options and
// colour table. PaintShownFrame holds it, and inside it the medium lock, for every whole frame;
// DirectConnected holds it while it changes the state, SetScaleOptions and colorTableInit while
// they change the look, so a frame never sees a half-updated state and the server never
// presents a buffer that is being painted. The closing and connected flags are atomics because
// DirectConnected tests both on entry without the lock and the drawing thread polls the closing
// flag. The walls and the tint are written in the window's thread and painted without a lock
// (each mask is safe for that).
//
// The drawing thread is paced by the display server: it paints one frame per presentation,
// just before it, and none when nothing changed since the last frame painted (the table count
// and the change count below tell).
//
// The data is private: the drawing thread, the mouse view, its tools and the 3-D view reach
// what they need through the functions below, each saying which thread may call it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/painter/FrameLook.h"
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

    // Fills the colour table (and the wall colour that goes with it) from the two packed colours
    // and the scale slope, holding the window lock and inside it the medium semaphore meanwhile;
    // the next frame shows them. The constructor's look has the settings' colours already.
    // Window's thread, while no movie is recorded (its encoder reads the table without a lock).
    void colorTableInit(long colour1, long colour2);

    // Sets the closing flag, ends the drawing thread's wait for a presentation and waits for
    // the thread to end after its frame in progress; the tools' recording and 3-D view let go
    // of the medium too. Window's thread; once ended, the drawing thread is not started again.
    void StopDrawing();
    // The closing flag: set first when the window closes (StopDrawing); from then on a window
    // that is not connected never reconnects, and the drawing thread ends. Any thread.
    void SetClosing() { mClosing.store(true, std::memory_order_release); }
    bool Closing() const { return mClosing.load(std::memory_order_acquire); }

    // The medium, owned until the destructor's end. Any thread, as the medium's own contract
    // says.
    Milieu2D& Milieu() { return *mMilieu; }
    const Milieu2D& Milieu() const { return *mMilieu; }

    // How the frames look (colour table, mode, zooms, image plane, walls, tint, scale). Any
    // thread; another thread than the window's reads the scale under the window lock.
    const FrameLook& Look() const { return *mLook; }
    // The walls and the medium's tint shown: written in the window's thread under the medium
    // semaphore, as the tools change the planes; painted by the drawing thread without a lock.
    WallMask& Walls() { return mLook->walls; }
    MediumTint& Tint() { return mLook->tint; }
    // How values go through the colour table (its ends, its contrast), from the next frame on.
    // Window's thread.
    void SetScaleOptions(const ScaleOptions& options);
    float ScaleSlope() const { return mScaleSlope; }

    // What the window shows, as a setup stores it: the settings, the pictures, the walls and
    // the sources (its surface is the medium's). Window's thread only: the tools edit it and
    // put each edit into the medium themselves.
    Scene& ShownScene() { return mScene; }
    const Scene& ShownScene() const { return mScene; }
    // What runs after each table, and the sources' own hook: what the tools pass to an edit of
    // the scene. Changed in the window's thread under the medium semaphore.
    TableHooks& Hooks() { return mTableHooks; }
    SceneDrivers Drivers() { return {&mTableHooks, &mSourceDriver}; }
    // The probes' and screens' record; the probes window shares it and may outlive the window.
    const std::shared_ptr<ProbeRecorder>& ProbeRecords() const { return mRecorder; }
    // The intensity view: the average (started and stopped under the medium semaphore), and
    // whether the frames show it instead of the values (window's thread sets it; any reads).
    IntensityAverage& Intensity() { return mIntensity; }
    void ShowIntensity(bool shown);
    bool IntensityShown() const { return mIntensityShown.load(std::memory_order_acquire); }
    // Rings, screens and the line being dragged, drawn over the cells. Window's thread.
    ProbeOverlay& Overlay() { return mOverlay; }

    // Every writer of what a frame shows other than the tables (a drop, a clear, a wall, a
    // source, a new grant of the direct buffer) calls it: the next presentation paints it.
    // Any thread.
    void Changed() { mChanges.fetch_add(1, std::memory_order_release); }
    // Frames painted, and presentations that painted none: nothing had changed, or there was
    // no B_RGB32 access. Any thread.
    int64_t FramesPainted() const { return mFramesPainted.load(std::memory_order_acquire); }
    int64_t FramesSkipped() const { return mFramesSkipped.load(std::memory_order_acquire); }
    bool Connected() const { return mConnected.load(std::memory_order_acquire); }

    // The direct-buffer state and the connected flag, copied whole under the window lock.
    struct DirectBufferState {
        bool connected = false;
        uint32_t* frameBuffer = nullptr;
        int32_t bytesPerRow = 0;
        color_space pixelFormat = B_NO_COLOR_SPACE;
        clipping_rect windowBounds{};
        const clipping_rect* clipList = nullptr; // the window's own copy, new with each list
        std::vector<clipping_rect> clips;
    };
    DirectBufferState DirectBuffer() const;
    // Takes the window lock as DirectConnected does, ahead of the drawing thread's next frame:
    // while it is held no frame is painted and the direct-buffer state stays as it is. Any
    // thread but the drawing thread; taken before the medium semaphore, never while it is held.
    // Each LockFrames needs its UnlockFrames.
    void LockFrames() const;
    void UnlockFrames() const;

    // Drawing thread. The change count, read before a frame: the frame paints every change
    // counted so far.
    uint32_t ChangeCount() const { return mChanges.load(std::memory_order_acquire); }
    // Paints the frame shown now under the window lock and, inside it, the medium lock: the
    // values (or the intensity view) as the look shows them and the overlay, through the clip
    // list. False, painting nothing, while the window has no B_RGB32 access; both are counted.
    bool PaintShownFrame();
    // After a frame: the window lock is not fair, and taken again at once it would keep a
    // waiting DirectConnected (and with it the display server) out frame after frame. Returns
    // once nothing waits in LockFrames.
    void YieldToDirectConnected() const;
    // A presentation that painted nothing because nothing had changed.
    void SkipFrame() { mFramesSkipped.fetch_add(1, std::memory_order_relaxed); }

protected:
    // Window's thread, when its loop has ended: the drawing thread ends first.
    void LoopEnded() override;

private:
    // Direct-buffer state; meaningful once the connected flag has been set.
    uint32_t* mFrameBuffer = nullptr;
    int32_t mBytesPerRow = 0;
    color_space mPixelFormat = B_NO_COLOR_SPACE;
    clipping_rect mWindowBounds{};

    // The zooms, the colour table, the rendering mode, the walls and their colour, the tint and
    // the scale options, owned.
    std::unique_ptr<FrameLook> mLook;
    float mScaleSlope = 0;
    Milieu2D* mMilieu = nullptr;

    // Direct-buffer state: the visible parts of the window, owned; nullptr when empty.
    uint32_t mClipCount = 0;
    clipping_rect* mClipList = nullptr;

    std::atomic<bool> mConnected{false};
    std::atomic<bool> mClosing{false};
    BLocker* mWindowLock = nullptr;
    thread_id mDrawingThread = -1; // -1 once it has ended
    AuxView* mMouseView = nullptr; // owned by the view tree

    std::atomic<uint32_t> mChanges{0};
    std::atomic<int64_t> mFramesPainted{0};
    std::atomic<int64_t> mFramesSkipped{0};
    // Threads waiting for the window lock in LockFrames. The drawing thread takes the lock
    // again right after releasing it; without this count a waiting server thread could lose the
    // lock to it frame after frame.
    mutable std::atomic<int32_t> mDirectWaiting{0};

    Scene mScene;
    // The medium's thread calls the hooks under the medium semaphore. Declared before the
    // medium's owner deletes it, they outlive its thread.
    TableHooks mTableHooks;
    SourceDriver mSourceDriver;
    std::shared_ptr<ProbeRecorder> mRecorder = std::make_shared<ProbeRecorder>();
    // The intensity view's average (its hook only while the view is on).
    IntensityAverage mIntensity;
    std::atomic<bool> mIntensityShown{false};
    ProbeOverlay mOverlay;
};
