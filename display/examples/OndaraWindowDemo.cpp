// ondara-window-demo [seconds]: one simulation window with the panel's defaults (256 × 256
// cells at zoom 2, tension and friction 1.0, black to cyan). Press the left button on it to drop
// bumps. Closing the window ends the program; with a number of seconds it also ends by itself.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/MessageRunner.h"
#include "display/OndaraWindow.h"
#include "kernel/OS.h"

namespace {

constexpr uint32_t kCheckWindows = FourCC("dchk");

// The window shows itself in its constructor, so it is not derived from: the application
// looks now and then whether it is still there.
class DemoApplication : public BApplication {
public:
    DemoApplication() : BApplication("application/x-vnd.Be-OndaraWindowDemo") {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kCheckWindows && CountWindows() == 0)
            PostMessage(B_QUIT_REQUESTED);
    }
};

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

    DemoApplication app;
    const int dimension = 256;
    const int zoom = 2;
    new OndaraWindow(BRect(10, 10, zoom * dimension + 10, zoom * dimension + 10), 1.0f, 1.0f,
                     nullptr, nullptr, nullptr, 0, 0, 0, dimension, dimension, zoom, 0, 0xFFFF,
                     0.07f);
    BMessage check(kCheckWindows);
    BMessageRunner checker(BMessenger(&app), &check, 200000);
    BMessage quit(B_QUIT_REQUESTED);
    std::unique_ptr<BMessageRunner> timer;
    if (seconds > 0)
        timer = std::make_unique<BMessageRunner>(BMessenger(&app), &quit, seconds * 1000000, 1);
    app.Run();
    timer.reset();
    return 0;
}
