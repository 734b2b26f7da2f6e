#pragma once

// BApplication: the program's application object, a looper run by the main thread.
//
// Exactly one exists at a time (be_app). It is made and deleted in the main thread, and Run is
// called there: with the window layer linked, Run is the display server's event loop (Qt's),
// which also dispatches the application's own messages; without it, a plain message loop.
// PostMessage and messengers to be_app work from any thread.
//
// Made with a signature, it listens on that signature (app/Signature.h) in a thread of its own
// and posts what arrives to itself; when a live application holds the signature already, this
// one runs without listening. What other programs send is taken as untrusted: a message with a
// platform code (is_platform_code: B_QUIT_REQUESTED and every other code that begins with '_')
// is refused, and messages past the queue's bound for them (kMaxOutsideMessages,
// kMaxOutsideBytes) are dropped; both are counted and told to the debug console at most once
// a second.
//
// Quitting: B_QUIT_REQUESTED posted to be_app calls QuitRequested in the main thread. The
// default asks every window, each in its own thread, with B_QUIT_REQUESTED; windows that agree
// quit and are deleted in their own threads. If all agree, Run returns once every window is gone
// and every window thread has been joined; if one refuses, the application keeps running.
// When quitting starts (asked or not), every alert showing is closed and its Go returns -1, so
// that a window blocked in it can answer.
// Quit ends the application without asking: every window is told to quit. The destructor ends
// what is left: windows that never ran are deleted, running loopers are told to quit (the
// server keeps serving them meanwhile) and joined, and so is the signature thread.
//
// A window that never ran is asked and deleted by the application only when it was made in
// the main thread. One made in another thread belongs to that thread, which may still be
// constructing or showing it: the application waits for it, and asks it (or, when quitting
// without asking, tells it) to quit as soon as its first Show starts its thread.

#include <memory>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "app/Messenger.h"
#include "app/Signature.h"

class ApplicationBackend;

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // In the main thread: runs the loop until the application has quit; returns the main
    // thread's id.
    thread_id Run() override;
    // Any thread: ends Run without asking the windows (each is told to quit at once).
    void Quit() override;
    // In the main thread. The default asks every window and answers false: the application
    // quits later, when every window has agreed and is gone.
    bool QuitRequested() override;
    void DispatchMessage(BMessage* message, BHandler* target) override;
    // Called in the main thread when Run starts.
    virtual void ReadyToRun() {}

    const char* Signature() const { return mSignature.c_str(); }
    // True when this application receives what is sent to its signature.
    bool IsListening() const;
    // The number of windows alive.
    int32_t CountWindows() const;

    // Platform-private: called by the event-loop backend in the main thread whenever messages
    // were posted to the application.
    void DispatchQueued();
    // Platform-private, main thread: quitting has begun (the windows are asked or told to quit).
    bool IsQuitting() const { return mQuitState != QuitState::Running; }

private:
    static void WakeBackend(BLooper* application);
    static int32_t ListenEntry(void* application);
    void StartQuitting(bool ask);
    bool DeleteUnstartedWindow(int32_t token, bool ask);
    void AskWindow(int32_t token);
    void WindowStarted(int32_t token);
    void CheckQuitDone();

    std::string mSignature;
    std::unique_ptr<ApplicationBackend> mBackend;
    std::unique_ptr<SignatureListener> mListener;
    thread_id mListenThread = -1;

    // Main thread only.
    enum class QuitState { Running, Asking, Closing, Done };
    QuitState mQuitState = QuitState::Running;
    std::vector<int32_t> mAwaitingAnswers; // window tokens asked and not yet answered
    std::vector<int32_t> mAsked;           // window tokens asked in this round
    bool mAskAgain = false;                // a quit request came while a round was still asking
    bool mRunning = false;
};

// The application object, or nullptr when there is none.
extern BApplication* be_app;
