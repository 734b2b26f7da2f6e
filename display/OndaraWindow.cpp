#include "display/OndaraWindow.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <thread>

#include "core/medium/Milieu2D.h"
#include "core/scene/SceneLook.h"
#include "display/AuxView.h"
#include "display/WindowTools.h"
#include "pictures/MapLoaders.h"
#include "support/Locker.h"

namespace {

constexpr bigtime_t kPulseRate = 10000; // the mouse view makes a drop every 10 ms

} // namespace

OndaraWindow::OndaraWindow(BRect frame, float tensionConstant, float frictionConstant,
                           entry_ref* tensionMap, entry_ref* frictionMap, entry_ref* backMap,
                           int tensionSource, int frictionSource, int renderingMode, int dimensionX,
                           int dimensionY, int pixelZoom, long color1, long color2,
                           float scaleSlope)
    : OndaraWindow(frame, [&] {
          SimulationSettings settings;
          settings.tensionConstant = tensionConstant;
          settings.frictionConstant = frictionConstant;
          if (tensionMap != nullptr)
              settings.tensionMap = *tensionMap;
          if (frictionMap != nullptr)
              settings.frictionMap = *frictionMap;
          if (backMap != nullptr)
              settings.backMap = *backMap;
          settings.tensionSource = static_cast<ValueSource>(tensionSource);
          settings.frictionSource = static_cast<ValueSource>(frictionSource);
          settings.renderingMode = static_cast<RenderingMode>(renderingMode);
          settings.dimensionX = dimensionX;
          settings.dimensionY = dimensionY;
          settings.zoom = pixelZoom;
          // Only the three low bytes of each colour are read.
          settings.color1 = static_cast<int32_t>(color1);
          settings.color2 = static_cast<int32_t>(color2);
          settings.scaleSlope = scaleSlope;
          return settings;
      }()) {}

OndaraWindow::OndaraWindow(BRect frame, const SimulationSettings& settings)
    : OndaraWindow(frame, SceneOf(settings)) {}

Scene OndaraWindow::SceneOf(const SimulationSettings& settings) {
    Scene scene;
    scene.settings = settings;
    // A map is read only where its source (or, for the back map, the mode) asks for it; a
    // missing reference is a failed read, with its alert.
    auto read = [](const std::optional<entry_ref>& ref, MapPlane plane) {
        entry_ref copy = ref.value_or(entry_ref());
        return ReadMapPicture(ref ? &copy : nullptr, plane);
    };
    if (settings.tensionSource == ValueSource::Map)
        scene.tensionMap = read(settings.tensionMap, MapPlane::Tension);
    if (settings.frictionSource == ValueSource::Map)
        scene.frictionMap = read(settings.frictionMap, MapPlane::Friction);
    if (settings.renderingMode == RenderingMode::TranslucentImage)
        scene.backMap = read(settings.backMap, MapPlane::Image);
    return scene;
}

std::string OndaraWindow::TitleFor(const std::string& sceneName) {
    std::string title = "Ondara " ONDARA_VERSION;
    if (!sceneName.empty())
        title += " \xe2\x80\x94 " + sceneName; // an em dash
    return title;
}

OndaraWindow::OndaraWindow(BRect frame, const Scene& scene)
    : BDirectWindow(frame, TitleFor(scene.name).c_str(), B_TITLED_WINDOW,
                    B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      mScene(scene) {
    const SimulationSettings& settings = scene.settings;
    // The mouse view divides by the zoom and the painter blocks cells by it.
    assert(SimulationSettings::ZoomAccepted(settings.zoom));

    // The propagation thread runs from here on; every fill below lands between two tables.
    mMilieu = new Milieu2D(settings.dimensionX, settings.dimensionY);
    ApplyScene(scene, *mMilieu, {&mTableHooks, &mSourceDriver});
    if (!scene.probes.empty() || !scene.screens.empty()) {
        acquire_sem(mMilieu->mSem);
        mRecorder->Set(mTableHooks, *mMilieu, scene.probes, scene.screens);
        release_sem(mMilieu->mSem);
    }
    mOverlay.SetProbes(scene.probes);
    mOverlay.SetScreens(scene.screens);
    // The window's scene is its edits; the waves are the medium's from here on.
    mScene.surface.reset();

    SetPulseRate(kPulseRate);
    mScaleSlope = settings.scaleSlope;
    // The scene's look at its zoom, its colour table built under the medium semaphore.
    acquire_sem(mMilieu->mSem);
    mLook = LookOf(mScene, *mMilieu, settings.zoom);
    release_sem(mMilieu->mSem);

    mConnected.store(false, std::memory_order_relaxed);
    mClosing.store(false, std::memory_order_relaxed);
    mWindowLock = new BLocker();
    mClipList = nullptr;
    mClipCount = 0;

    mMouseView = new AuxView(Bounds(), this);
    AddChild(mMouseView);

    // Without windowed direct access the window would never be painted.
    if (!BDirectWindow::SupportsWindowMode(B_MAIN_SCREEN_ID))
        SetFullScreen(true);

    mDrawingThread = spawn_thread(DrawingThread, "drawing_thread", B_NORMAL_PRIORITY, this);
    resume_thread(mDrawingThread);
    Show();
}

OndaraWindow::~OndaraWindow() {
    StopDrawing();
    Hide();
    Sync();

    delete[] mClipList;
    mClipList = nullptr;
    mClipCount = 0;
    delete mMilieu;
    mMilieu = nullptr;
    delete mWindowLock;
    mWindowLock = nullptr;
}

void OndaraWindow::StopDrawing() {
    SetClosing();
    mMouseView->Tools().WindowClosing();
    StopPresentationWaits();
    if (mDrawingThread < 0)
        return;
    // Cuts short a debug line the drawing thread may be waiting to send.
    request_thread_stop(mDrawingThread);
    wait_for_thread(mDrawingThread, nullptr);
    mDrawingThread = -1;
}

// The platform disconnects the window next, in the display server's one thread: the window's
// last frame must end before that returns. Ended here, in the window's own thread, the windows
// of a quitting program wait for their frames side by side; left to the disconnection, each
// waited in turn, and twenty windows on two cores took seconds to close.
void OndaraWindow::LoopEnded() {
    StopDrawing();
    BDirectWindow::LoopEnded();
}

bool OndaraWindow::QuitRequested() {
    return true;
}

void OndaraWindow::DirectConnected(direct_buffer_info* info) {
    // A closing window never reconnects.
    if (!mConnected.load(std::memory_order_acquire) && mClosing.load(std::memory_order_acquire))
        return;

    LockFrames();

    const int32_t mode = info->buffer_state & B_DIRECT_MODE_MASK;
    // A plain flip hands back a buffer that holds a whole earlier frame; anything else is a new
    // buffer or a new clip list, to be painted whether or not the medium moved.
    if (mode == B_DIRECT_START || (mode == B_DIRECT_MODIFY && info->buffer_state != mode))
        Changed();
    switch (mode) {
    case B_DIRECT_START:
        mConnected.store(true, std::memory_order_release);
        [[fallthrough]];
    case B_DIRECT_MODIFY: {
        delete[] mClipList;
        mClipList = nullptr;
        mClipCount = 0;
        const uint32_t count = info->clip_list_count;
        clipping_rect* copy = nullptr;
        if (count > 0) {
            assert(info->clip_list != nullptr);
            copy = new (std::nothrow) clipping_rect[count];
            // Nothing is painted until a later change brings a list that fits in memory.
            if (copy == nullptr)
                break;
            std::copy_n(info->clip_list, count, copy);
        }
        mClipList = copy;
        mClipCount = count;
        mFrameBuffer = static_cast<uint32_t*>(info->bits);
        mBytesPerRow = info->bytes_per_row;
        mPixelFormat = info->pixel_format;
        mWindowBounds = info->window_bounds;
        break;
    }
    case B_DIRECT_STOP:
        mConnected.store(false, std::memory_order_release);
        break;
    default:
        break;
    }

    UnlockFrames();
}

void OndaraWindow::LockFrames() const {
    mDirectWaiting.fetch_add(1, std::memory_order_acq_rel);
    mWindowLock->Lock();
    mDirectWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

void OndaraWindow::UnlockFrames() const {
    mWindowLock->Unlock();
}

OndaraWindow::DirectBufferState OndaraWindow::DirectBuffer() const {
    DirectBufferState state;
    LockFrames();
    state.connected = mConnected.load(std::memory_order_relaxed);
    state.frameBuffer = mFrameBuffer;
    state.bytesPerRow = mBytesPerRow;
    state.pixelFormat = mPixelFormat;
    state.windowBounds = mWindowBounds;
    state.clipList = mClipList;
    state.clips.assign(mClipList, mClipList + mClipCount);
    UnlockFrames();
    return state;
}

bool OndaraWindow::PaintShownFrame() {
    bool drawn = false;
    mWindowLock->Lock();
    mMilieu->mLocker->Lock();
    if (mConnected.load(std::memory_order_relaxed) && mPixelFormat == B_RGB32) {
        FrameTarget target;
        target.frameBuffer = mFrameBuffer;
        target.bytesPerRow = mBytesPerRow;
        target.windowBounds = mWindowBounds;
        target.clipCount = mClipCount;
        target.clipList = mClipList;
        // The intensity view paints the averaged plane through the same colour table.
        const FrameSource source =
            mLook->Source(IntensityShown() ? mIntensity.Shown() : mMilieu->PlanDesValeurs());
        PaintFrame(source, target);
        mOverlay.Paint(target, source.horizontalZoom, source.verticalZoom);
        drawn = true;
    }
    mMilieu->mLocker->Unlock();
    mWindowLock->Unlock();
    if (!drawn) {
        mFramesSkipped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    mFramesPainted.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void OndaraWindow::YieldToDirectConnected() const {
    while (mDirectWaiting.load(std::memory_order_acquire) > 0)
        std::this_thread::yield();
}

void OndaraWindow::SetScaleOptions(const ScaleOptions& options) {
    LockFrames();
    mLook->scale = options;
    UnlockFrames();
    Changed();
}

void OndaraWindow::ShowIntensity(bool shown) {
    mIntensityShown.store(shown, std::memory_order_release);
    Changed();
}

void OndaraWindow::colorTableInit(long colour1, long colour2) {
    // The drawing thread reads the table under the window lock.
    LockFrames();
    acquire_sem(mMilieu->mSem);
    // Only the three low bytes of each colour are read.
    mLook->SetColors(static_cast<int32_t>(colour1), static_cast<int32_t>(colour2), mScaleSlope);
    release_sem(mMilieu->mSem);
    UnlockFrames();
    Changed();
}
