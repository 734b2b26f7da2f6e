#pragma once

// The event loop that BApplication::Run runs in the main thread, when another library provides
// one (the display server does: Qt's loop). Platform-private.

#include <functional>
#include <memory>

class BApplication;

class ApplicationBackend {
public:
    virtual ~ApplicationBackend() = default;
    // Main thread: runs until QuitLoop; calls application->DispatchQueued() after each Wake.
    virtual void RunLoop() = 0;
    // Any thread: makes RunLoop return.
    virtual void QuitLoop() = 0;
    // Any thread: messages wait in the application's queue. Never blocks.
    virtual void Wake() = 0;
    // Main thread, outside RunLoop: serves events (and the application's queue) until done()
    // is true; done is checked after every event. Used while the application object is torn
    // down, so that windows still ending can talk to the server.
    virtual void RunUntil(const std::function<bool()>& done) = 0;
    // Main thread: the application starts quitting. Whatever would keep a window's thread
    // from answering (an alert waiting for the user) is ended.
    virtual void ApplicationQuitting() {}
};

using ApplicationBackendFactory = std::unique_ptr<ApplicationBackend> (*)(BApplication*);
// Registered once, before main, by the library that provides the loop.
bool set_application_backend_factory(ApplicationBackendFactory factory);
