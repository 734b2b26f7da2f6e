/*
 * Keeps the program's side of a window and mirrors its changes to the display server as commands
 * keyed by ServerId(); without a server link only the local state changes. Messages arrive in
 * DispatchMessage, which settles keys, clicks, drawing and control messages itself and leaves the
 * rest to BLooper. The children hang under one internal top view, so child calls are forwarded to
 * it and pulses walk the tree from it. Show starts the thread if none runs, and both the end of
 * the loop and the destructor hide the window on the server.
 */
#include "interface/Window.h"

#include <cstring>

#include "app/Application.h"
#include "app/LooperRegistry.h"
#include "interface/Button.h"
#include "interface/Control.h"
#include "interface/ServerLink.h"
#include "interface/View.h"
#include "interface/WindowCodes.h"

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32_t flags,
                 uint32_t workspace)
    : BLooper(title), mFrame(frame), mTitle(title ? title : ""), mType(type), mFlags(flags),
      mWorkspace(workspace), mMouse(std::make_shared<MouseSnapshot>()) {
    MarkAsWindow();
    // The top view stands for the window's content; it has no server object of its own.
    mTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
    // The top view has no parent to take its window from, so the link is set here by hand.
    mTopView->mWindow = this;
    AddHandler(mTopView);
    if (ServerLink* link = server_link()) {
        WindowRequest request;
        request.id = ServerId();
        request.title = mTitle;
        request.frame = mFrame;
        request.type = mType;
        request.flags = mFlags;
        // The owner is the window whose thread runs this constructor; made from a thread without a
        // window, a floating window gets no owner.
        if (type == B_FLOATING_WINDOW)
            if (BWindow* owner = window_of_calling_thread())
                request.owner = owner->ServerId();
        request.mouse = mMouse;
        link->CreateWindow(request);
    }
}

BWindow::~BWindow() {
    TakeLeaveOfServer();
    // Must be set before the views are deleted, since it marks that their server objects go with
    // the window's, which is destroyed last.
    mDestroying = true;
    delete mTopView;
    mTopView = nullptr;
    if (ServerLink* link = server_link())
        link->DestroyWindow(ServerId());
}

void BWindow::TakeLeaveOfServer() {
    if (mLeftServer)
        return;
    // Both LoopEnded and the destructor come here; the flag lets only the first do the work. A
    // window that never ran arrives from the destructor alone.
    mLeftServer = true;
    if (!mHidden) {
        mHidden = true;
        if (ServerLink* link = server_link())
            link->SetWindowVisible(ServerId(), false);
    }
}

void BWindow::LoopEnded() {
    TakeLeaveOfServer();
}

void BWindow::Show() {
    if (mHidden) {
        mHidden = false;
        if (ServerLink* link = server_link())
            link->SetWindowVisible(ServerId(), true);
    }
    // A negative thread id means the loop has not been started, so showing again after Hide does
    // not run it twice.
    if (Thread() < 0)
        Run();
}

void BWindow::Hide() {
    if (mHidden)
        return;
    mHidden = true;
    if (ServerLink* link = server_link())
        link->SetWindowVisible(ServerId(), false);
}

void BWindow::Sync() {
    if (ServerLink* link = server_link())
        link->Sync();
}

void BWindow::Quit() {
    BLooper::Quit();
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::AddShortcut(uint32_t key, uint32_t modifiers, BMessage* message) {
    mShortcuts.push_back({key, modifiers, std::unique_ptr<BMessage>(message)});
}

void BWindow::SetDefaultButton(BButton* button) {
    // A button of another window, or one not yet added to this one, clears the default instead of
    // keeping the previous button.
    mDefaultButton = button != nullptr && button->Window() == this ? button : nullptr;
}

void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
    if (message->what == kPulseCheck)
        return; // the loop looks at the pulse again after each message
    if (message->what == B_KEY_DOWN) {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
            return;
        int32_t modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        // Shortcuts are matched for single-byte keys only; a character of several UTF-8 bytes goes
        // on to the focus view.
        if (bytes[0] != '\0' && bytes[1] == '\0') {
            const auto lower = [](uint32_t key) {
                // Folds ASCII letters only: 'S' (83) becomes 83 - 65 + 97 = 115, 's'.
                return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
            };
            constexpr uint32_t kCounted =
                B_CONTROL_KEY | B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY;
            for (const Shortcut& shortcut : mShortcuts) {
                // Modifier bits outside kCounted are ignored in the key pressed, but the rest must
                // match exactly: a shortcut for Control does not fire on Control+Shift. The first
                // match in order of adding wins.
                if (lower(static_cast<unsigned char>(bytes[0])) == lower(shortcut.key) &&
                    (static_cast<uint32_t>(modifiers) & kCounted) == shortcut.modifiers) {
                    PostMessage(shortcut.message.get());
                    return;
                }
            }
        }
        // Return presses the default button, as on every desktop.
        if (mDefaultButton != nullptr && bytes[0] == B_ENTER && bytes[1] == '\0') {
            // A disabled default button still uses up Return, so the focus view does not see it.
            if (mDefaultButton->IsEnabled())
                mDefaultButton->Invoke();
            return;
        }
        // Keys go to the focus view; a window without one has no use for them.
        if (mFocus != nullptr)
            mFocus->KeyDown(bytes, static_cast<int32_t>(std::strlen(bytes)));
        return;
    }
    auto* view = dynamic_cast<BView*>(target);
    if (view != nullptr) {
        switch (message->what) {
        case kViewUpdate:
            view->DrawForServer();
            return;
        case kControlByUser:
            if (auto* control = dynamic_cast<BControl*>(view))
                control->InvokedByUser(*message);
            return;
        case B_MOUSE_DOWN:
        case B_MOUSE_UP: {
            BPoint where;
            message->FindPoint("where", &where);
            if (message->what == B_MOUSE_DOWN)
                view->MouseDown(where);
            else
                view->MouseUp(where);
            return;
        }
        default:
            break;
        }
    }
    // Stopping them here keeps these internal codes from reaching MessageReceived when the target
    // is not a view.
    if (message->what == kViewUpdate || message->what == kControlByUser)
        return; // for a view that is gone
    BLooper::DispatchMessage(message, target);
}

BRect BWindow::Bounds() const {
    // A frame of (10, 10, 522, 522) gives (0, 0, 512, 512), which is 513 pixels each way because
    // edges are included.
    return BRect(0, 0, mFrame.Width(), mFrame.Height());
}

void BWindow::SetTitle(const char* title) {
    mTitle = title ? title : "";
    if (ServerLink* link = server_link())
        link->SetWindowTitle(ServerId(), mTitle);
}

void BWindow::AddChild(BView* child, BView* before) {
    mTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
    return mTopView->RemoveChild(child);
}

int32_t BWindow::CountChildren() const {
    return mTopView->CountChildren();
}

BView* BWindow::ChildAt(int32_t index) const {
    return mTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
    // The search starts at the children, so the internal top view is never returned, even for its
    // own name.
    for (BView* child : mTopView->mChildren)
        if (BView* found = child->FindView(name))
            return found;
    return nullptr;
}

void BWindow::SetPulseRate(bigtime_t rate) {
    // Zero or a negative rate is stored as 0, which makes TimedHookInterval return 0.
    mPulseRate.store(rate > 0 ? rate : 0, std::memory_order_relaxed);
}

bigtime_t BWindow::TimedHookInterval() const {
    bigtime_t rate = PulseRate();
    if (rate <= 0 || mTopView == nullptr)
        return 0;
    // Another thread holding the lock may be adding a view meanwhile.
    auto* self = const_cast<BWindow*>(this);
    self->Lock();
    bool any = self->PulseViews(mTopView, false);
    self->Unlock();
    return any ? rate : 0;
}

void BWindow::TimedHook() {
    if (mTopView != nullptr)
        PulseViews(mTopView, true);
}

// Walks the tree; with call, pulses every view that asked for it. True when there is one.
bool BWindow::PulseViews(BView* view, bool call) {
    bool found = false;
    if (view->Flags() & B_PULSE_NEEDED) {
        found = true;
        if (call)
            view->Pulse();
        else
            return true;
    }
    // The size is read again on each pass because Pulse may change the child list, which would
    // invalidate iterators.
    for (size_t i = 0; i < view->mChildren.size(); i++) {
        // The recursive call stands before the || so that later siblings are still pulsed once one
        // has been found.
        found = PulseViews(view->mChildren[i], call) || found;
        if (found && !call)
            return true;
    }
    return found;
}

BWindow* window_of_calling_thread() {
    const thread_id self = find_thread(nullptr);
    BWindow* found = nullptr;
    for (int32_t token : window_looper_tokens()) {
        looper_registry::WithLooper(token, [&](BLooper* looper) {
            // A window that was never shown has a negative thread id and so cannot match the
            // caller.
            if (looper->Thread() == self)
                found = dynamic_cast<BWindow*>(looper);
        });
        if (found != nullptr)
            break;
    }
    return found;
}
