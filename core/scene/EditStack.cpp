/*
 * Edits move between two stacks, each with its next edit to undo or redo at the back.
 */
#include "core/scene/EditStack.h"

#include <utility>

void EditStack::Push(SceneEdit edit) {
    if (edit.Empty())
        return;
    mUndone.clear();
    mDone.push_back(std::move(edit));
    if (mDone.size() > static_cast<size_t>(kMaxSteps))
        mDone.pop_front();
}

const SceneEdit* EditStack::Undo() {
    if (mDone.empty())
        return nullptr;
    mUndone.push_back(std::move(mDone.back()));
    mDone.pop_back();
    return &mUndone.back();
}

const SceneEdit* EditStack::Redo() {
    if (mUndone.empty())
        return nullptr;
    // No trim needed: moves keep the stacks' total, which Push leaves at most kMaxSteps.
    mDone.push_back(std::move(mUndone.back()));
    mUndone.pop_back();
    return &mDone.back();
}
