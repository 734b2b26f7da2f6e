#include "core/scene/TableHooks.h"

#include <algorithm>

#include "core/medium/Milieu2D.h"

void TableHooks::Add(Milieu2D& medium, Order order, Hook hook, void* context) {
    Remove(medium, context);
    // Stable: hooks of one order run in the order they were added.
    const auto at = std::upper_bound(mHooks.begin(), mHooks.end(), order,
                                     [](Order o, const Entry& e) { return o < e.order; });
    mHooks.insert(at, Entry{order, hook, context});
    Install(medium);
}

void TableHooks::Remove(Milieu2D& medium, void* context) {
    std::erase_if(mHooks, [context](const Entry& entry) { return entry.context == context; });
    Install(medium);
}

void TableHooks::Install(Milieu2D& medium) {
    // A lone hook is called straight; none leaves the medium without any.
    if (mHooks.empty()) {
        medium.mTableHook = nullptr;
        medium.mTableHookContext = nullptr;
    } else if (mHooks.size() == 1) {
        medium.mTableHook = mHooks.front().hook;
        medium.mTableHookContext = mHooks.front().context;
    } else {
        medium.mTableHook = &TableHooks::RunAll;
        medium.mTableHookContext = this;
    }
}

void TableHooks::RunAll(Milieu2D& milieu, void* context) {
    for (const Entry& entry : static_cast<TableHooks*>(context)->mHooks)
        entry.hook(milieu, entry.context);
}
