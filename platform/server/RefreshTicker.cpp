#include "server/RefreshTicker.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "server/DisplayServer.h"
#include "server/Window.h"

namespace {

// Where Qt does not know the screen's refresh rate (or gives a rate no screen has), a 60 Hz
// screen's; the interval also stands until the first window connects.
constexpr qreal kFallbackRate = 60;
constexpr qreal kLowestRate = 24;
constexpr qreal kHighestRate = 250;
constexpr int kMillisecondsPerSecond = 1000;

int IntervalMs(qreal rate) {
    return std::max(1, static_cast<int>(kMillisecondsPerSecond / rate));
}

} // namespace

RefreshTicker::RefreshTicker(DisplayServer& server) : mServer(server) {
    mTimer.setTimerType(Qt::PreciseTimer);
    mTimer.setInterval(IntervalMs(kFallbackRate));
    QObject::connect(&mTimer, &QTimer::timeout, &mServer, [this] { Tick(); });
}

void RefreshTicker::Update() {
    const std::vector<ServerWindow*> windows = mServer.Windows();
    bool any = std::any_of(windows.begin(), windows.end(),
                           [](ServerWindow* window) { return window->IsConnected(); });
    if (any && !mTimer.isActive()) {
        mTimer.setInterval(ScreenIntervalMs());
        mTimer.start();
    } else if (!any && mTimer.isActive())
        mTimer.stop();
}

int RefreshTicker::ScreenIntervalMs() {
    qreal rate = kFallbackRate;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        rate = screen->refreshRate();
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        rate = kFallbackRate;
    return IntervalMs(rate);
}

// A paced window is only told that its presentation is due, which never waits. Each flip of
// another waits for the window's frame in progress, and a frame can be slow to end when many
// windows paint on few cores. Commands go first: after a flip, a round stops as soon as one
// waits (a quit, a window closing, a Sync) and the next tick goes on with the window after the
// last served, so every window is still served in turn. (The frames paced windows hand over
// are commands too: a round that stopped for them would leave the windows after it a tick
// behind.)
void RefreshTicker::Tick() {
    const std::vector<ServerWindow*> windows = mServer.Windows();
    const size_t count = windows.size();
    size_t start = 0;
    while (start < count && windows[start]->Age() <= mLastFlipped)
        start++;
    for (size_t n = 0; n < count; n++) {
        ServerWindow* window = windows[(start + n) % count];
        const bool flipped = window->Refresh();
        mLastFlipped = window->Age();
        if (flipped && mServer.CommandsWaiting())
            return;
    }
}
