#pragma once

// Platform-private bookkeeping shared by handlers, loopers and the application: the registry
// of live loopers and handlers by token, the looper threads to join, and the internal codes.

#include <cstdint>
#include <mutex>
#include <vector>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "kernel/OS.h"

class BLooper;

namespace handler_table {
// Guards every handler's looper pointer and the handler table.
std::mutex& Mutex();
} // namespace handler_table

namespace looper_registry {

// Internal message codes; they never reach an application's MessageReceived.
enum : uint32_t {
    kQuitAnswer = FourCC("_qan"),    // window -> application: "token", "agreed"
    kThreadEnded = FourCC("_ten"),   // a looper thread ended and waits to be joined
    kWindowGone = FourCC("_wgo"),    // a window was deleted
    kAppQuitNow = FourCC("_aqn"),    // BApplication::Quit from another thread
    kWindowStarted = FourCC("_wst"), // a window's thread started: "token"
};
static_assert(is_platform_code(kQuitAnswer) && is_platform_code(kThreadEnded) &&
                  is_platform_code(kWindowGone) && is_platform_code(kAppQuitNow) &&
                  is_platform_code(kWindowStarted),
              "another program must not be able to send these");
// Present (bool) in the B_QUIT_REQUESTED that the application sends to its windows.
inline constexpr const char* kAskedByApplication = "_app_quit";

// The registry itself, for BLooper: loopers by token, and the windows in the order they were
// made. Add, Remove and AddWindow are called with Mutex() held.
std::mutex& Mutex();
void Add(int32_t token, BLooper* looper);
void Remove(int32_t token, bool window);
void AddWindow(int32_t token);
// Set while the application quits (SetApplicationQuitting).
bool ApplicationQuitting();

int32_t NextToken();
// The application's looper token, or -1.
int32_t ApplicationToken();
void SetApplicationToken(int32_t token);
// True in the thread that made the application (the main thread, which hosts the server).
bool IsApplicationThread();
void SetApplicationThread(bool isIt);
// Set by the application while it quits (its windows asked or told to), cleared when a window
// refused; read by waits_on_outside_must_end.
void SetApplicationQuitting(bool quitting);

// Looper threads: started, ended (waiting to be joined), joined.
void ThreadStarted(thread_id thread, bool isWindow);
void ThreadEnded(thread_id thread); // by the thread itself, as its last act
// Joins the thread if no one has yet; returns once it has ended (or at once if someone else
// joins it).
void JoinThread(thread_id thread);
// Joins every thread that has ended.
void JoinEndedThreads();
std::vector<thread_id> LiveThreads();
int32_t CountLiveThreads();
int32_t CountLiveWindowThreads();

// Queues a message from another program for the looper of that token, within the looper's
// bound for such messages (BLooper::EnqueueFromOutside). Never waits.
enum class OutsidePost { Queued, Full, Gone };
OutsidePost PostFromOutside(int32_t looperToken, BMessage message);

// Tells every live looper (but the one of skipToken) to quit at once.
void QuitAllLoopers(int32_t skipToken);
// Posts to the looper of that token; false when it is gone.
bool QuitLooperNow(int32_t token);
// The window looper's thread, or -1 when it never ran; -2 when it is gone.
thread_id LooperThread(int32_t token);
// Runs f(looper) with the registry locked, when the looper lives.
template <typename F> bool WithLooper(int32_t token, F&& f);
bool WithLooperImpl(int32_t token, void (*call)(BLooper*, void*), void* context);

template <typename F> bool WithLooper(int32_t token, F&& f) {
    return WithLooperImpl(
        token, [](BLooper* looper, void* context) { (*static_cast<F*>(context))(looper); }, &f);
}

} // namespace looper_registry
