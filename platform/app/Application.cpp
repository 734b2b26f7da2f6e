#include "app/Application.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "app/ApplicationBackend.h"
#include "app/ConsoleLine.h"
#include "app/LooperRegistry.h"

BApplication* be_app = nullptr;

namespace {

ApplicationBackendFactory gBackendFactory = nullptr;

// What the signature's listener refused or dropped, told to the debug console at most once a
// second: a flood costs a line a second, and a lone refusal is told at once.
class PeerReport {
public:
    static constexpr bigtime_t kInterval = 1000000;

    explicit PeerReport(const std::string& sender) : mSender(sender) {}

    void Refused(uint32_t what) {
        ++mRefused;
        mLastRefused = what;
    }
    void Dropped() { ++mDropped; }

    // How long the listener may wait for the next message before a report is due.
    bigtime_t TimeUntilDue() const {
        if (mRefused == 0 && mDropped == 0)
            return B_INFINITE_TIMEOUT;
        return std::max<bigtime_t>(mLastSent + kInterval - system_time(), 0);
    }

    // In the listener's thread: the console may be slow, but a stop request ends the wait.
    void SendIfDue() {
        if (TimeUntilDue() != 0)
            return;
        char text[160];
        if (mRefused > 0) {
            std::snprintf(text, sizeof text,
                          "Refused messages from other programs with platform codes: %u "
                          "(last '%s')",
                          mRefused, format_what(mLastRefused).c_str());
            send_to_signature(kDebugConsoleSignature, make_console_line(mSender.c_str(), 0, text));
        }
        if (mDropped > 0) {
            std::snprintf(text, sizeof text,
                          "Dropped messages from other programs, the queue being full: %u",
                          mDropped);
            send_to_signature(kDebugConsoleSignature, make_console_line(mSender.c_str(), 0, text));
        }
        mRefused = 0;
        mDropped = 0;
        mLastSent = system_time();
    }

private:
    std::string mSender;
    unsigned mRefused = 0;
    unsigned mDropped = 0;
    uint32_t mLastRefused = 0;
    bigtime_t mLastSent = -kInterval;
};

} // namespace

bool set_application_backend_factory(ApplicationBackendFactory factory) {
    gBackendFactory = factory;
    return true;
}

BApplication::BApplication(const char* signature)
    : BLooper("application"), mSignature(signature ? signature : "") {
    assert(be_app == nullptr && "one application at a time");
    be_app = this;
    looper_registry::SetApplicationThread(true);
    looper_registry::SetApplicationToken(Token());
    if (gBackendFactory != nullptr)
        mBackend = gBackendFactory(this);
    if (mBackend)
        SetQueuedHook(&BApplication::WakeBackend);
    if (!mSignature.empty()) {
        auto listener = std::make_unique<SignatureListener>();
        // A second copy of a program finds its signature taken and runs without listening.
        const status_t listening = listener->Listen(mSignature.c_str());
        if (listening == B_TIMED_OUT) {
            const std::string path = signature_socket_path(mSignature.c_str());
            fatal_platform_error(("the runtime folder " + path.substr(0, path.find_last_of('/')) +
                                  " is locked by another process")
                                     .c_str());
        }
        if (listening == B_OK) {
            mListener = std::move(listener);
            mListenThread =
                spawn_thread(&BApplication::ListenEntry, "app_signature", B_NORMAL_PRIORITY, this);
            // Holding the signature without reading it would leave every sender waiting.
            if (mListenThread < 0)
                fatal_platform_error(
                    ("cannot start the thread that receives the messages for " + mSignature)
                        .c_str());
            resume_thread(mListenThread);
        }
    }
}

BApplication::~BApplication() {
    looper_registry::SetApplicationQuitting(true);
    if (mListenThread >= 0) {
        mListener->Close();
        request_thread_stop(mListenThread);
        wait_for_thread(mListenThread, nullptr);
        mListenThread = -1;
    }
    mListener.reset();
    // Loopers that still run (windows never asked, plain loopers) are told to quit and joined;
    // windows that never ran are deleted here, as Run's quitting would have.
    for (int32_t token : window_looper_tokens())
        if (looper_registry::LooperThread(token) == -1)
            DeleteUnstartedWindow(token, false);
    looper_registry::QuitAllLoopers(Token());
    if (mBackend) {
        // Windows that end now still send the server commands; serve them meanwhile.
        mQuitState = QuitState::Closing;
        mBackend->RunUntil([] {
            looper_registry::JoinEndedThreads();
            return looper_registry::CountLiveThreads() == 0;
        });
    }
    for (thread_id thread : looper_registry::LiveThreads())
        looper_registry::JoinThread(thread);
    looper_registry::JoinEndedThreads();
    looper_registry::SetApplicationToken(-1);
    // Nothing can post to the application (and wake the backend) once it is out of the
    // registry; the backend goes before be_app, its loop may still refer to the application.
    Unregister();
    mBackend.reset();
    looper_registry::SetApplicationThread(false);
    looper_registry::SetApplicationQuitting(false);
    be_app = nullptr;
}

// Another program may send anything: a code of the platform's would steer it (quit at once,
// fake a window's answer), so such messages are refused; the rest are delivered within the
// queue's bound for them and dropped past it.
int32_t BApplication::ListenEntry(void* application) {
    auto* self = static_cast<BApplication*>(application);
    int32_t token = self->Token();
    PeerReport report(self->mSignature);
    while (!thread_stop_requested()) {
        BMessage message;
        status_t result = self->mListener->Receive(&message, report.TimeUntilDue());
        if (result == B_INTERRUPTED)
            break;
        if (result == B_OK) {
            if (is_platform_code(message.what))
                report.Refused(message.what);
            else if (looper_registry::PostFromOutside(token, std::move(message)) ==
                     looper_registry::OutsidePost::Full)
                report.Dropped();
        }
        report.SendIfDue();
    }
    return 0;
}

bool BApplication::IsListening() const {
    return mListener && mListener->IsListening();
}

int32_t BApplication::CountWindows() const {
    return static_cast<int32_t>(window_looper_tokens().size());
}

// The backend is made before the hook is set and goes only after the application has left
// the registry, so every post that reaches this finds it.
void BApplication::WakeBackend(BLooper* application) {
    static_cast<BApplication*>(application)->mBackend->Wake();
}

thread_id BApplication::Run() {
    assert(looper_registry::IsApplicationThread());
    mRunning = true;
    mQuitState = QuitState::Running;
    ReadyToRun();
    if (mBackend) {
        DispatchQueued();
        if (mQuitState != QuitState::Done)
            mBackend->RunLoop();
    } else {
        while (mQuitState != QuitState::Done) {
            Envelope envelope;
            if (TakeNext(&envelope, B_INFINITE_TIMEOUT) != Taken::Message)
                break;
            Lock();
            DispatchEnvelope(envelope);
            Unlock();
        }
    }
    looper_registry::JoinEndedThreads();
    mRunning = false;
    return find_thread(nullptr);
}

void BApplication::DispatchQueued() {
    Envelope envelope;
    while (mQuitState != QuitState::Done && TakeNext(&envelope, 0) == Taken::Message) {
        Lock();
        DispatchEnvelope(envelope);
        Unlock();
    }
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target) {
    if (target != this) {
        BLooper::DispatchMessage(message, target);
        return;
    }
    switch (message->what) {
    case B_QUIT_REQUESTED:
        if (QuitRequested())
            Quit();
        return;
    case looper_registry::kAppQuitNow:
        StartQuitting(false);
        return;
    case looper_registry::kQuitAnswer: {
        int32_t token = -1;
        bool agreed = false;
        message->FindInt32("token", &token);
        message->FindBool("agreed", &agreed);
        auto it = std::find(mAwaitingAnswers.begin(), mAwaitingAnswers.end(), token);
        if (it == mAwaitingAnswers.end())
            return;
        mAwaitingAnswers.erase(it);
        if (!agreed && mQuitState == QuitState::Asking) {
            // One window refused: the application goes on, unless it was asked again meanwhile.
            mQuitState = QuitState::Running;
            looper_registry::SetApplicationQuitting(false);
            mAwaitingAnswers.clear();
            mAsked.clear();
            if (mAskAgain) {
                mAskAgain = false;
                StartQuitting(true);
            }
            return;
        }
        CheckQuitDone();
        return;
    }
    case looper_registry::kWindowStarted: {
        int32_t token = -1;
        message->FindInt32("token", &token);
        WindowStarted(token);
        return;
    }
    case looper_registry::kThreadEnded:
    case looper_registry::kWindowGone:
        looper_registry::JoinEndedThreads();
        CheckQuitDone();
        return;
    default:
        MessageReceived(message);
    }
}

bool BApplication::QuitRequested() {
    StartQuitting(true);
    return false;
}

void BApplication::Quit() {
    if (!looper_registry::IsApplicationThread()) {
        PostMessage(looper_registry::kAppQuitNow);
        return;
    }
    StartQuitting(false);
}

void BApplication::StartQuitting(bool ask) {
    if (mQuitState == QuitState::Done)
        return;
    // From now on no thread waits for another program (a debug console that does not read):
    // each must get to its request to quit.
    looper_registry::SetApplicationQuitting(true);
    if (!ask) {
        if (mQuitState != QuitState::Closing && mBackend)
            mBackend->ApplicationQuitting();
        mQuitState = QuitState::Closing;
        mAwaitingAnswers.clear();
        mAsked.clear();
        for (int32_t token : window_looper_tokens()) {
            // A window that another thread still makes is told to quit once it runs.
            if (looper_registry::LooperThread(token) == -1)
                DeleteUnstartedWindow(token, false);
            else
                looper_registry::QuitLooperNow(token);
        }
        CheckQuitDone();
        return;
    }
    if (mQuitState == QuitState::Asking) {
        // The round in progress may still be refused; this request then starts another.
        mAskAgain = true;
        return;
    }
    if (mQuitState != QuitState::Running)
        return;
    mAskAgain = false;
    mQuitState = QuitState::Asking;
    mAwaitingAnswers.clear();
    mAsked.clear();
    if (mBackend)
        mBackend->ApplicationQuitting();
    for (int32_t token : window_looper_tokens()) {
        if (looper_registry::LooperThread(token) == -1) {
            if (!DeleteUnstartedWindow(token, true)) {
                mQuitState = QuitState::Running;
                looper_registry::SetApplicationQuitting(false);
                mAwaitingAnswers.clear();
                mAsked.clear();
                return;
            }
            // Still there: its maker has it; it is asked when it runs (WindowStarted).
            if (looper_registry::LooperThread(token) == -1)
                mAwaitingAnswers.push_back(token);
            continue;
        }
        AskWindow(token);
    }
    CheckQuitDone();
}

void BApplication::AskWindow(int32_t token) {
    if (std::find(mAsked.begin(), mAsked.end(), token) != mAsked.end())
        return;
    BMessage request(B_QUIT_REQUESTED);
    request.AddBool(looper_registry::kAskedByApplication, true);
    if (!post_to_looper_token(token, -1, request))
        return;
    mAsked.push_back(token);
    if (std::find(mAwaitingAnswers.begin(), mAwaitingAnswers.end(), token) ==
        mAwaitingAnswers.end())
        mAwaitingAnswers.push_back(token);
}

void BApplication::WindowStarted(int32_t token) {
    if (mQuitState == QuitState::Asking)
        AskWindow(token);
    else if (mQuitState == QuitState::Closing)
        looper_registry::QuitLooperNow(token);
}

bool BApplication::DeleteUnstartedWindow(int32_t token, bool ask) {
    // A window made in the main thread and never shown has no thread: it is asked, and
    // deleted, here. One made elsewhere is left to its maker, which may be in its constructor
    // or its Show right now.
    BLooper* window = nullptr;
    looper_registry::WithLooper(token, [&](BLooper* looper) {
        if (looper->mMadeInApplicationThread)
            window = looper;
    });
    if (window == nullptr || window->Thread() >= 0)
        return true;
    window->Lock();
    if (ask && !window->QuitRequested()) {
        window->Unlock();
        return false;
    }
    window->Unlock();
    delete window;
    return true;
}

void BApplication::CheckQuitDone() {
    // A window that went away (it quit by itself meanwhile) will never answer: it agreed.
    std::vector<int32_t> alive = window_looper_tokens();
    mAwaitingAnswers.erase(std::remove_if(mAwaitingAnswers.begin(), mAwaitingAnswers.end(),
                                          [&](int32_t token) {
                                              return std::find(alive.begin(), alive.end(), token) ==
                                                     alive.end();
                                          }),
                           mAwaitingAnswers.end());
    if (mQuitState == QuitState::Asking && mAwaitingAnswers.empty())
        mQuitState = QuitState::Closing;
    if (mQuitState != QuitState::Closing)
        return;
    looper_registry::JoinEndedThreads();
    if (!window_looper_tokens().empty())
        return;
    // Window threads end right after their window is deleted; join them before returning.
    if (looper_registry::CountLiveWindowThreads() > 0)
        return;
    mQuitState = QuitState::Done;
    if (mBackend)
        mBackend->QuitLoop();
}
