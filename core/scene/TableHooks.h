#pragma once

// TableHooks: everything that runs after each table of a medium, through the medium's one
// table hook. Those that write cells (the sources) run first, then those that read the table
// as it stands (probes, averages), so that a reader sees each table whole, sources included.
// With no hook left the medium has none at all, and its tables run exactly as without one.
//
// Owner: whoever runs the medium (a window, a batch run); it must outlive the medium's hook:
// remove every hook, or end the medium's thread, before it goes. Threads: Add and Remove run
// with the medium semaphore held; the propagation thread calls the hooks under it.

#include <cstdint>
#include <vector>

class Milieu2D;

class TableHooks {
public:
    using Hook = void (*)(Milieu2D& milieu, void* context);
    enum class Order : int32_t { Writes = 0, Reads = 1 };

    // Adds or replaces the hook of this context. The caller holds the medium semaphore.
    void Add(Milieu2D& medium, Order order, Hook hook, void* context);
    // Removes the hook of this context, if there is one. The caller holds the semaphore.
    void Remove(Milieu2D& medium, void* context);
    bool Empty() const { return mHooks.empty(); }

private:
    struct Entry {
        Order order;
        Hook hook;
        void* context;
    };
    // Propagation thread, medium semaphore held.
    static void RunAll(Milieu2D& milieu, void* hooks);
    void Install(Milieu2D& medium);

    std::vector<Entry> mHooks;
};
