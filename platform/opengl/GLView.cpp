/*
 * Runs the client's side of the frame exchange: the drawing thread fills the back frame,
 * SwapBuffers prepares its surface and trades indices with the pending frame, then notifies the
 * server through ServerLink. DescribeForServer puts the same exchange into the view's request,
 * which is how the server's side reaches it. SetLook only stores the look; the next SwapBuffers
 * picks it up.
 */
#include "opengl/GLView.h"

#include <chrono>

#include "interface/ServerLink.h"
#include "opengl/GLExchange.h"

BGLView::BGLView(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags, uint32_t)
    : BView(frame, name, resizingMode, flags), mExchange(std::make_shared<GLExchange>()) {}

BGLView::~BGLView() = default;

bool BGLView::Available(std::string* why) {
    ServerLink* link = server_link();
    std::string reason;
    const bool available = link != nullptr && link->OpenGLAvailable(&reason);
    if (why != nullptr)
        *why = available ? std::string()
                         : (link == nullptr ? std::string("No display runs.") : reason);
    return available;
}

void BGLView::LockGL() {
    mGLLock.Lock();
}

void BGLView::UnlockGL() {
    mGLLock.Unlock();
}

GLFrame& BGLView::Frame() {
    // Only SwapBuffers, in this same thread, moves the back index.
    std::lock_guard hold(mExchange->mutex);
    // The reference is used after the mutex is released. Once SwapBuffers succeeds it names the
    // frame handed over, so call Frame again for each new frame.
    return mExchange->frames[mExchange->back];
}

status_t BGLView::SwapBuffers() {
    GLExchange& exchange = *mExchange;
    int32_t back;
    {
        std::lock_guard hold(exchange.mutex);
        back = exchange.back;
        // Copying only on a new serial spares a back map's copy per frame, and the private copy
        // lets PrepareSurface run without the mutex.
        if (mLookSerial != exchange.lookSerial) {
            mLook = exchange.look;
            mLookSerial = exchange.lookSerial;
        }
    }
    // The back frame and its surface are this thread's until the swap below.
    PrepareSurface(exchange.frames[back], mLook, exchange.viewSide.load(std::memory_order_relaxed),
                   &exchange.surfaces[back]);
    {
        std::unique_lock hold(exchange.mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (exchange.hasPending && !exchange.closed) {
            if (thread_stop_requested())
                return B_INTERRUPTED;
            // Short waits: a stop request is seen within 10 ms.
            exchange.taken.wait_for(hold, std::chrono::milliseconds(10));
            // hasPending is checked again so that a frame taken during the last wait still lets
            // the swap go ahead.
            if (std::chrono::steady_clock::now() >= deadline && exchange.hasPending)
                return B_TIMED_OUT;
        }
        if (exchange.closed)
            return B_ERROR;
        // With back 0 and pending 1, the client next draws into frame 1, which still holds
        // whatever was in it before.
        std::swap(exchange.back, exchange.pending);
        exchange.hasPending = true;
    }
    // A view the server does not show (yet, or any more) is ignored there.
    if (ServerLink* link = server_link())
        link->GLFrameReady(ServerId());
    return B_OK;
}

void BGLView::SetLook(GLLook look) {
    std::lock_guard hold(mExchange->mutex);
    mExchange->look = std::move(look);
    ++mExchange->lookSerial;
}

int64_t BGLView::FramesShown() const {
    return mExchange->shown.load(std::memory_order_relaxed);
}

void BGLView::DescribeForServer(ViewRequest* request) const {
    BView::DescribeForServer(request);
    request->kind = ViewKind::GLView;
    request->gl = mExchange;
}
