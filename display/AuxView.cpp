/*
 * Turns mouse and key events into calls on the window's tools and, when no tool takes the pointer,
 * into drops in the medium. Keys, the menu and messages are passed straight on, while Pulse polls
 * the pointer and loops for as long as a stroke lasts. Each pass of that loop serves one taker:
 * the probe tool first, then a dragging tool, then Drop.
 */
#include "display/AuxView.h"

#include <cstdint>

#include "app/AppDefs.h"
#include "core/medium/Drop.h"
#include "core/medium/MediumWriter.h"
#include "core/medium/Milieu2D.h"
#include "core/plane/Plane.h"
#include "display/OndaraWindow.h"
#include "display/WindowTools.h"
#include "interface/ServerLink.h"
#include "interface/Window.h"

namespace {

constexpr bigtime_t kDropInterval = 10000;

} // namespace

AuxView::AuxView(BRect frame, OndaraWindow* window)
    : BView(frame, "OndaraMouseView", B_FOLLOW_ALL_SIDES, B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED),
      mOndaraWindow(window), mTools(std::make_unique<WindowTools>(window, this)) {}

// Defined here, where WindowTools is a complete type: unique_ptr needs that to delete it, and the
// header only declares it.
AuxView::~AuxView() = default;

void AuxView::AttachedToWindow() {
    MakeFocus(true);
}

void AuxView::KeyDown(const char* bytes, int32_t) {
    int32_t modifiers = 0;
    int32_t repeat = 0;
    if (BMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("be:key_repeat", &repeat);
    }
    mTools->KeyDown(bytes, static_cast<uint32_t>(modifiers), repeat != 0);
}

void AuxView::MouseDown(BPoint where) {
    int32_t buttons = 0;
    if (BMessage* message = Window()->CurrentMessage())
        message->FindInt32("buttons", &buttons);
    // An exact match, so a secondary press with another button held opens no menu.
    if (buttons == B_SECONDARY_MOUSE_BUTTON)
        mTools->ShowMenu(where);
}

void AuxView::MessageReceived(BMessage* message) {
    if (!mTools->MessageReceived(message))
        BView::MessageReceived(message);
}

int32_t AuxView::CellUnder(float coordinate, int32_t zoom) {
    int32_t whole = 0;
    // Converting a float outside the int32 range is undefined, so both ends are caught first. At
    // zoom 4, 1023.9 becomes 1023 and gives cell 255; -3 gives cell 0.
    if (coordinate >= 2147483648.0f)
        whole = INT32_MAX;
    else if (coordinate <= -2147483648.0f)
        whole = INT32_MIN;
    else if (coordinate == coordinate)
        whole = static_cast<int32_t>(coordinate);
    return whole / zoom;
}

void AuxView::Pulse() {
    BPoint where;
    uint32_t buttons = 0;
    Window()->Lock();
    GetMouse(&where, &buttons, true);
    Window()->Unlock();

    const int32_t horizontalZoom = mOndaraWindow->Look().horizontalZoom;
    const int32_t verticalZoom = mOndaraWindow->Look().verticalZoom;
    ProbeTools& probes = mTools->Probes();
    probes.PointerAt(where, Window()->Mouse()->Inside());
    // Runs on every pulse, button held or not, and is paired with StrokeEnds below.
    mTools->StrokeStarts();
    while (buttons == B_PRIMARY_MOUSE_BUTTON) {
        const int32_t column = CellUnder(where.x, horizontalZoom);
        const int32_t row = CellUnder(where.y, verticalZoom);
        // The margin keeps the whole disc inside the plane, whatever the medium's
        // dimensions.
        const auto inside = [](int32_t cell) {
            return kDropRadius < cell && cell < kPlaneSide - kDropRadius;
        };
        // The two tool branches get the cell unchecked, even outside the plane; only Drop is held
        // to the margin.
        if (probes.Tool() != DragTool::Off)
            probes.DragTo(row, column);
        else if (mTools->ToolDrags())
            mTools->Drag(row, column);
        else if (inside(column) && inside(row))
            Drop(row, column);
        snooze(kDropInterval);
        Window()->Lock();
        GetMouse(&where, &buttons, true);
        Window()->Unlock();
        probes.PointerAt(where, true);
    }
    probes.DragEnds();
    mTools->StrokeEnds();
}

void AuxView::Drop(int32_t row, int32_t column) {
    {
        // The propagation starts no table from here on; the semaphore waits for the one in
        // progress.
        MediumWriter<BWindow> writer(mOndaraWindow->Milieu(), Window());
        StampDrop(*writer, row, column);
        mOndaraWindow->Changed();
    }
    // Relaxed order is enough to count, but a new count does not tell another thread that the
    // drop's cells are visible.
    mDropCount.fetch_add(1, std::memory_order_relaxed);
}
