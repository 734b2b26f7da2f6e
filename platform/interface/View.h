#pragma once

// BView: a rectangle of a window with its children; the base of boxes and controls.
//
// Owner: its parent view, or its window once added (views are deleted with their parent).
// Threads: once attached to a window, a view is used only in the window's thread (or in a
// thread that holds the window's lock); the hooks (Draw, MouseDown, Pulse) run there with the
// lock held. Before it is attached, the thread that builds it owns it.
//
// Coordinates: a view's Frame is in its parent's coordinates, its Bounds in its own, both with
// inclusive edges: a frame (10, 10, 19, 14) covers 10 × 5 pixels.
//
// Drawing: a view with B_WILL_DRAW draws in Draw; its drawing calls are recorded and handed to
// the display server, which replays them whenever the view is shown. Invalidate asks for a new
// Draw (later, in the window's thread). Drawing calls made outside Draw are ignored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Handler.h"
#include "interface/InterfaceDefs.h"
#include "support/Rect.h"

class BWindow;
struct DrawOp;
struct ViewRequest;

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags);
    // Deletes the children; a view still attached is removed from its parent first.
    ~BView() override;

    // Takes ownership of the child; it is shown with its parent. before: accepted and ignored
    // (children are kept in the order they were added, which is the drawing order).
    void AddChild(BView* child, BView* before = nullptr);
    // The child is no longer shown and belongs to the caller again.
    bool RemoveChild(BView* child);
    BView* Parent() const { return mParent; }
    BWindow* Window() const { return mWindow; }
    int32_t CountChildren() const { return static_cast<int32_t>(mChildren.size()); }
    BView* ChildAt(int32_t index) const;
    // The first view of that name in this view's subtree (this view included), or nullptr.
    BView* FindView(const char* name) const;

    // (0, 0, width, height) in the view's own coordinates.
    BRect Bounds() const;
    BRect Frame() const { return mFrame; }
    uint32_t Flags() const { return mFlags; }
    void SetFlags(uint32_t flags);
    uint32_t ResizingMode() const { return mResizingMode; }

    // Asks for a Draw of the whole view; does nothing for a view without B_WILL_DRAW.
    void Invalidate();
    void Invalidate(BRect rect);

    // Hooks.
    virtual void Draw(BRect updateRect);
    // A press of any button in the view; where is in the view's coordinates. The buttons are
    // in the field "buttons" of Window()->CurrentMessage().
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    // A key pressed while this view is its window's focus: bytes holds the key's character in
    // UTF-8 (numBytes bytes, NUL-terminated), or one of the B_* key codes for keys that type no
    // character. Control does not fold a letter into a control character: Ctrl+S gives "s".
    // The modifiers (B_SHIFT_KEY, B_CONTROL_KEY, ...) are in the field "modifiers" of
    // Window()->CurrentMessage(), and a key held down repeats with the field "be:key_repeat".
    virtual void KeyDown(const char* bytes, int32_t numBytes);
    // At the window's pulse rate, for views with B_PULSE_NEEDED.
    virtual void Pulse();
    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}

    // The pointer position in this view's coordinates (floats; outside the view too while a
    // button is held, since the pointer is then grabbed) and the buttons held, as the display
    // server last saw them: a snapshot that does not depend on the window's queue, so a thread
    // busy in Pulse sees the pointer move and the button go up. With checkMessageQueue true,
    // a request to quit waiting in the window's queue reports every button as up, so a pulse
    // that loops while a button is held returns and lets the window quit; mouse messages in
    // the queue are left there.
    void GetMouse(BPoint* location, uint32_t* buttons, bool checkMessageQueue = true);

    // The view that gets its window's keys; one per window. Window's thread.
    void MakeFocus(bool focus = true);
    bool IsFocus() const;
    // A point in this view's coordinates in screen coordinates.
    BPoint ConvertToScreen(BPoint point) const;

    void SetHighColor(rgb_color color);
    void SetHighColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255);
    // Outlines the pixels from left to right and top to bottom, edges included, each
    // coordinate taken as the pixel that contains it.
    void StrokeRect(BRect rect, pattern fill = B_SOLID_HIGH);
    // Fills the same pixels.
    void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);

    // The offset of this view's origin in its window's coordinates, in whole pixels as the
    // display server places the view.
    BPoint OriginInWindow() const;

    // Platform-private.
    uint64_t ServerId() const { return static_cast<uint64_t>(Token()); }
    // Fills in what the display server needs to mirror this view; kinds override it.
    virtual void DescribeForServer(ViewRequest* request) const;
    // Runs Draw with recording on and hands the result to the server. Window's thread.
    void DrawForServer();
    // Boxes and controls are drawn by the server's widgets: no Draw, no recording.
    virtual bool DrawnByServer() const { return false; }

protected:
    // Sends a creation command for this view (after its parent) and its subtree.
    void AttachSubtree(BWindow* window);
    void DetachSubtree();

private:
    friend class BWindow;

    BRect mFrame;
    uint32_t mResizingMode;
    uint32_t mFlags;
    BView* mParent = nullptr;
    BWindow* mWindow = nullptr;
    std::vector<BView*> mChildren;
    rgb_color mHighColor{0, 0, 0, 255};
    std::vector<DrawOp>* mRecording = nullptr; // set while Draw runs for the server
    bool mUpdatePending = false;
};
