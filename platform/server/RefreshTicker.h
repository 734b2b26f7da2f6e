#pragma once

// The display refresh of the direct windows: a timer at the screen's rate that runs while a
// direct window is connected, and the window the last tick flipped, so that the next tick goes
// on from the one after it.
//
// Owner: the display server, one member. Main thread only.

#include <QTimer>
#include <cstdint>

class DisplayServer;

class RefreshTicker {
public:
    explicit RefreshTicker(DisplayServer& server);

    // Starts the ticks when a window is connected, stops them when none is.
    void Update();
    // The screen's refresh interval where Qt knows the screen's rate, else a 60 Hz screen's.
    static int ScreenIntervalMs();
    void Stop() { mTimer.stop(); }

private:
    void Tick();

    DisplayServer& mServer;
    QTimer mTimer;
    int32_t mLastFlipped = -1; // the age of the window the last tick flipped
};
