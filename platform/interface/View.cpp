/*
 * Keeps a tree of views in step with its mirror in the display server and turns drawing calls into
 * recorded operations. Adding a child to an attached view registers its whole subtree with the
 * window and the server. Invalidate posts a message to the window, and DrawForServer runs Draw
 * with mRecording set and sends what was collected. Positions are summed from frames rounded with
 * frame_pixel, so mouse and screen coordinates match the server's placement.
 */
#include "interface/View.h"

#include <algorithm>
#include <cstring>

#include "interface/Button.h"
#include "interface/ServerLink.h"
#include "interface/Window.h"
#include "interface/WindowCodes.h"

BView::BView(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags)
    : BHandler(name), mFrame(frame), mResizingMode(resizingMode), mFlags(flags) {}

// RemoveChild detaches the subtree while the children still exist. Each child's mParent is cleared
// before its delete, or its destructor would call RemoveChild here and erase from mChildren during
// the loop.
BView::~BView() {
    if (mParent != nullptr)
        mParent->RemoveChild(this);
    for (BView* child : mChildren) {
        child->mParent = nullptr;
        child->mWindow = nullptr; // the window's server objects go with the window
        delete child;
    }
    mChildren.clear();
}

void BView::AddChild(BView* child, BView*) {
    if (child == nullptr || child->mParent != nullptr)
        return;
    // Set before attaching, because AttachSubtree reads the parent to fill in the server's
    // request.
    child->mParent = this;
    mChildren.push_back(child);
    if (mWindow != nullptr)
        child->AttachSubtree(mWindow);
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end())
        return false;
    mChildren.erase(it);
    // A single DestroyView, naming the subtree's root, goes out before DetachSubtree clears
    // mWindow. None is sent while the window itself is being destroyed.
    if (child->mWindow != nullptr) {
        ServerLink* link = server_link();
        if (link != nullptr && !child->mWindow->mDestroying)
            link->DestroyView(child->ServerId());
        child->DetachSubtree();
    }
    child->mParent = nullptr;
    return true;
}

BView* BView::ChildAt(int32_t index) const {
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return mChildren[index];
}

BView* BView::FindView(const char* name) const {
    if (name != nullptr && std::strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : mChildren)
        if (BView* found = child->FindView(name))
            return found;
    return nullptr;
}

BRect BView::Bounds() const {
    return BRect(0, 0, mFrame.Width(), mFrame.Height());
}

void BView::SetFlags(uint32_t flags) {
    mFlags = flags;
}

void BView::Invalidate() {
    if (mWindow == nullptr || !(mFlags & B_WILL_DRAW) || DrawnByServer() || mUpdatePending)
        return;
    // Further calls post nothing until DrawForServer or DetachSubtree clears this, so ten calls in
    // a row lead to one Draw.
    mUpdatePending = true;
    BMessage update(kViewUpdate);
    mWindow->PostMessage(&update, this);
}

void BView::Invalidate(BRect) {
    Invalidate();
}

void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::KeyDown(const char*, int32_t) {}
void BView::Pulse() {}

void BView::GetMouse(BPoint* location, uint32_t* buttons, bool checkMessageQueue) {
    float x = 0;
    float y = 0;
    uint32_t held = 0;
    if (mWindow != nullptr) {
        mWindow->Mouse()->Read(&x, &y, &held);
        BPoint origin = OriginInWindow();
        x -= origin.x;
        y -= origin.y;
        if (checkMessageQueue && held != 0 && mWindow->HasPendingQuitRequest())
            held = 0;
    }
    if (location != nullptr)
        *location = BPoint(x, y);
    if (buttons != nullptr)
        *buttons = held;
}

void BView::MakeFocus(bool focus) {
    if (mWindow == nullptr)
        return;
    if (focus)
        mWindow->mFocus = this;
    else if (mWindow->mFocus == this)
        mWindow->mFocus = nullptr;
}

bool BView::IsFocus() const {
    return mWindow != nullptr && mWindow->mFocus == this;
}

BPoint BView::ConvertToScreen(BPoint point) const {
    BPoint origin = OriginInWindow();
    float left = 0;
    float top = 0;
    if (mWindow != nullptr) {
        left = static_cast<float>(frame_pixel(mWindow->Frame().left));
        top = static_cast<float>(frame_pixel(mWindow->Frame().top));
    }
    return BPoint(point.x + origin.x + left, point.y + origin.y + top);
}

void BView::SetHighColor(rgb_color color) {
    mHighColor = color;
}

void BView::SetHighColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    mHighColor = rgb_color{red, green, blue, alpha};
}

// A drawing call of Draw, kept for the server to replay; the low pattern draws in white.
static void RecordRect(std::vector<DrawOp>* recording, DrawOp::Kind kind, BRect rect, pattern fill,
                       rgb_color high) {
    if (recording == nullptr)
        return;
    DrawOp op;
    op.kind = kind;
    // DrawOp carries no pattern: anything other than B_SOLID_LOW, mixed patterns included, is
    // recorded in the plain high color.
    op.color =
        std::memcmp(fill.data, B_SOLID_LOW.data, 8) == 0 ? rgb_color{255, 255, 255, 255} : high;
    op.rect = rect;
    recording->push_back(op);
}

void BView::StrokeRect(BRect rect, pattern fill) {
    RecordRect(mRecording, DrawOp::Kind::StrokeRect, rect, fill, mHighColor);
}

void BView::FillRect(BRect rect, pattern fill) {
    RecordRect(mRecording, DrawOp::Kind::FillRect, rect, fill, mHighColor);
}

BPoint BView::OriginInWindow() const {
    float x = 0;
    float y = 0;
    // Rounds at each level before adding: a left of 10.4 inside a parent at 10.4 gives 10 + 10 =
    // 20, while rounding the sum 20.8 would give 21.
    for (const BView* view = this; view != nullptr; view = view->mParent) {
        x += static_cast<float>(frame_pixel(view->mFrame.left));
        y += static_cast<float>(frame_pixel(view->mFrame.top));
    }
    return BPoint(x, y);
}

void BView::DescribeForServer(ViewRequest* request) const {
    request->kind = ViewKind::Plain;
    request->frame = mFrame;
    request->flags = mFlags;
}

void BView::DrawForServer() {
    // Cleared before Draw runs, so an Invalidate made inside Draw posts a new update instead of
    // being dropped.
    mUpdatePending = false;
    ServerLink* link = server_link();
    if (mWindow == nullptr || link == nullptr || !(mFlags & B_WILL_DRAW))
        return;
    std::vector<DrawOp> ops;
    mRecording = &ops;
    Draw(Bounds());
    mRecording = nullptr;
    link->SetViewDrawing(ServerId(), std::move(ops));
}

void BView::AttachSubtree(BWindow* window) {
    mWindow = window;
    window->AddHandler(this);
    if (ServerLink* link = server_link()) {
        ViewRequest request;
        DescribeForServer(&request);
        request.id = ServerId();
        // A child of the window's top view is sent with parent 0, which stands for the window
        // itself.
        request.parent =
            mParent != nullptr && mParent != window->mTopView ? mParent->ServerId() : 0;
        request.window = window->ServerId();
        link->CreateView(request);
    }
    AttachedToWindow();
    // This view's CreateView is already queued and commands keep their order, so the server meets
    // a parent before its children.
    for (BView* child : mChildren)
        child->AttachSubtree(window);
    // The window's thread may be waiting for a message with no pulse due: wake it.
    if (mFlags & B_PULSE_NEEDED)
        window->PostMessage(kPulseCheck);
    Invalidate();
}

// Works from the leaves up and calls DetachedFromWindow while mWindow is still set, so the hook
// can reach the window. Focus and default button are then dropped, or the window would keep
// pointers to a view its owner may delete next.
void BView::DetachSubtree() {
    for (BView* child : mChildren)
        child->DetachSubtree();
    DetachedFromWindow();
    if (mWindow != nullptr && mWindow->mFocus == this)
        mWindow->mFocus = nullptr;
    if (mWindow != nullptr && static_cast<BView*>(mWindow->mDefaultButton) == this)
        mWindow->mDefaultButton = nullptr;
    if (mWindow != nullptr)
        mWindow->RemoveHandler(this);
    mWindow = nullptr;
    // Left set, this would make Invalidate return early once the view is attached again.
    mUpdatePending = false;
}
