#pragma once

// BWindow: a window on screen and the looper that runs it.
//
// Owner: the creator until the first Show starts the window's thread; from then on the window
// owns itself and is deleted in its own thread when it quits (after QuitRequested agreed, or on
// Quit). Its views belong to it and are deleted with it.
//
// Threads: every hook (MessageReceived, QuitRequested, the views' Draw, MouseDown and Pulse)
// runs in the window's thread, one message at a time, with the window's looper lock held; the
// lock is re-entrant for that thread. Other threads may post to it (PostMessage, BMessenger)
// or take the lock (Lock/Unlock) to call its views. The window never calls Qt: it sends
// commands to the display server, which mirrors it; only Sync waits for the server.
//
// Geometry: the frame is the content area in screen coordinates, edges included: a window of
// frame (l, t, r, b) has Bounds (0, 0, r - l, b - t) and (r - l + 1) × (b - t + 1) pixels of
// content. The frame stays what the program gave, even when the window is larger than the
// screen (the server then shows only the part that fits).
//
// The close button asks QuitRequested in the window's thread (a B_QUIT_REQUESTED message).
//
// A floating window (B_FLOATING_WINDOW) made in another window's thread is that window's tool
// window: it stays above it and is never lost behind it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "interface/InterfaceDefs.h"
#include "support/Rect.h"

class BButton;
class BView;
struct MouseSnapshot;

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32_t flags,
            uint32_t workspace = B_CURRENT_WORKSPACE);
    // Runs in the window's thread once it has run (lock held); deletes the views.
    ~BWindow() override;

    // The first Show starts the window's thread.
    virtual void Show();
    virtual void Hide();
    // Waits until the display server has handled every command this window sent before.
    void Sync();
    // As BLooper::Quit; the window disappears from the screen first.
    void Quit() override;
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

    BRect Bounds() const;
    BRect Frame() const { return mFrame; }
    const char* Title() const { return mTitle.c_str(); }
    void SetTitle(const char* title);
    window_type Type() const { return mType; }
    uint32_t Flags() const { return mFlags; }
    uint32_t Workspaces() const { return mWorkspace; }

    // The window's top view holds these; the child's frame is in window coordinates.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32_t CountChildren() const;
    BView* ChildAt(int32_t index) const;
    BView* FindView(const char* name) const;
    // The view that gets the window's keys (BView::MakeFocus), or nullptr: keys are then
    // dropped.
    BView* CurrentFocus() const { return mFocus; }
    // The button that Return presses, as a click would, whichever view has the focus (a text
    // field commits its text first); nullptr for none, the default. A disabled button is not
    // pressed. The button must be in this window, and stops being its default when it leaves.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return mDefaultButton; }

    // A key with modifiers (B_CONTROL_KEY, B_SHIFT_KEY, …; the letter's case does not count)
    // that posts a copy of the message to the window instead of reaching the focus view, so it
    // works wherever the focus is. The window keeps the message.
    void AddShortcut(uint32_t key, uint32_t modifiers, BMessage* message);

    // Pulse reaches views with B_PULSE_NEEDED every rate microseconds (default 500000).
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return mPulseRate.load(std::memory_order_relaxed); }

    // Platform-private.
    uint64_t ServerId() const { return static_cast<uint64_t>(Token()); }
    const std::shared_ptr<MouseSnapshot>& Mouse() const { return mMouse; }

protected:
    bigtime_t TimedHookInterval() const override;
    void TimedHook() override;
    void LoopEnded() override;
    // A direct window going full screen takes the screen's rectangle. Window's thread.
    void SetFrameFromServer(BRect frame) { mFrame = frame; }

private:
    friend class BView;
    bool PulseViews(BView* view, bool call);
    void TakeLeaveOfServer();

    BRect mFrame;
    std::string mTitle;
    window_type mType;
    uint32_t mFlags;
    uint32_t mWorkspace;
    BView* mTopView = nullptr;
    BView* mFocus = nullptr;
    BButton* mDefaultButton = nullptr;
    bool mHidden = true;
    bool mLeftServer = false;
    bool mDestroying = false; // the views' server objects go with the window's
    std::atomic<bigtime_t> mPulseRate{500000};
    std::shared_ptr<MouseSnapshot> mMouse;
    struct Shortcut {
        uint32_t key;
        uint32_t modifiers;
        std::unique_ptr<BMessage> message;
    };
    std::vector<Shortcut> mShortcuts;
};

// Platform-private: the window whose thread calls, or nullptr (the main thread, a thread of the
// program's own). Safe to use in that thread: a window is deleted only by its own thread.
BWindow* window_of_calling_thread();
