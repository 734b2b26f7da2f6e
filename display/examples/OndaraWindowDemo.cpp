// ondara-window-demo [seconds]: one simulation window with the panel's defaults (256 × 256
// cells at zoom 2, tension and friction 1.0, black to cyan). Press the left button on it to drop
// bumps. Closing the window ends the program; with a number of seconds it also ends by itself.

#include <cstdio>
#include <cstdlib>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "display/OndaraWindow.h"
#include "kernel/OS.h"

namespace {

class DemoWindow : public OndaraWindow {
public:
    using OndaraWindow::OndaraWindow;
    bool QuitRequested() override {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return OndaraWindow::QuitRequested();
    }
};

int32_t QuitLater(void* data) {
    const auto seconds = *static_cast<bigtime_t*>(data);
    if (snooze(seconds * 1000000) == B_OK)
        be_app->PostMessage(B_QUIT_REQUESTED);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bigtime_t seconds = 0;
    if (argc > 1) {
        seconds = std::strtoll(argv[1], nullptr, 10);
        if (seconds <= 0) {
            std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
            return 2;
        }
    }

    BApplication app("application/x-vnd.Be-OndaraWindowDemo");
    const int dimension = 256;
    const int zoom = 2;
    new DemoWindow(BRect(10, 10, zoom * dimension + 10, zoom * dimension + 10), 1.0f, 1.0f, nullptr,
                   nullptr, nullptr, 0, 0, 0, dimension, dimension, zoom, 0, 0xFFFF, 0.07f);
    thread_id timer = -1;
    if (seconds > 0) {
        timer = spawn_thread(QuitLater, "demo_timer", B_NORMAL_PRIORITY, &seconds);
        resume_thread(timer);
    }
    app.Run();
    if (timer >= 0) {
        request_thread_stop(timer);
        wait_for_thread(timer, nullptr);
    }
    return 0;
}
