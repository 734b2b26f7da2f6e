#pragma once

// AuxView: the simulation window's mouse input, an invisible view over its whole content.
//
// Owner: its window. Threads: Pulse runs in the window's thread with the window's looper lock
// held. While the primary button alone is held, Pulse stays in its loop and drops a Gaussian
// disc into the medium every 10 ms at the cell under the pointer; it returns once the button
// mask changes (or a quit request waits, which makes the buttons read as up). With a wall
// tool on, the held button draws or erases walls instead of dropping. The view is its
// window's focus: the tools' keys, its secondary button's pop-up menu and the menu's
// commands all reach the tools (WindowTools) here, in the window's thread.

#include <memory>

#include <atomic>
#include <cstdint>

#include "interface/View.h"

class Milieu2D;
class OndaraWindow;
class WindowTools;

class AuxView : public BView {
public:
    AuxView(BRect frame, OndaraWindow* window);
    ~AuxView() override;

    void Pulse() override;
    void AttachedToWindow() override;
    void KeyDown(const char* bytes, int32_t numBytes) override;
    void MouseDown(BPoint where) override;
    void MessageReceived(BMessage* message) override;

    WindowTools& Tools() { return *mTools; }

    // The cell coordinate under a view coordinate: the coordinate truncated toward zero, then
    // divided by the pixel zoom. Defined for every float: beyond the int32 range it saturates
    // and NaN gives 0, so a pointer far outside the window is simply refused by the margin.
    static int32_t CellUnder(float coordinate, int32_t zoom);

    // Drops made since the view was made (the pulse's own count). Any thread.
    std::atomic<int64_t> mDropCount{0};

private:
    // Writes the 709 cells of one drop centred on (row, column), with the propagation paused
    // and the medium semaphore held. Window's thread.
    void Drop(int32_t row, int32_t column);

    OndaraWindow* mOndaraWindow;
    std::unique_ptr<WindowTools> mTools;
};
