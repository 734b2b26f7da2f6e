#pragma once

// The event loop that BApplication::Run runs in the main thread, when another library provides
// one (the display server does: Qt's loop). Platform-private.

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
};

using ApplicationBackendFactory = std::unique_ptr<ApplicationBackend> (*)(BApplication*);
// Registered once, before main, by the library that provides the loop.
bool set_application_backend_factory(ApplicationBackendFactory factory);
