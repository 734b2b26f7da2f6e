#pragma once

// EditStack: the edits of one window, for Undo and Redo. A new edit drops what could be
// redone; past kMaxSteps the oldest edit goes.
//
// Owner: the window's tools. Threads: the window's thread only.

#include <cstdint>
#include <deque>

#include "core/scene/SceneEdit.h"

class EditStack {
public:
    static constexpr int32_t kMaxSteps = 200;

    // An empty edit is not kept.
    void Push(SceneEdit edit);
    bool CanUndo() const { return !mDone.empty(); }
    bool CanRedo() const { return !mUndone.empty(); }
    // The edit to undo (or redo) now, moved to the other side; nullptr when there is none. The
    // pointer stays valid until the next Push, Undo or Redo.
    const SceneEdit* Undo();
    const SceneEdit* Redo();
    int32_t UndoCount() const { return static_cast<int32_t>(mDone.size()); }

private:
    std::deque<SceneEdit> mDone;
    std::deque<SceneEdit> mUndone;
};
