#include "interface/ServerLink.h"

namespace {
std::atomic<ServerLink*> gLink{nullptr};
std::atomic<uint64_t> gNextObjectId{uint64_t(1) << 40}; // far from handler tokens
} // namespace

ServerLink* server_link() {
    return gLink.load(std::memory_order_acquire);
}

void set_server_link(ServerLink* link) {
    gLink.store(link, std::memory_order_release);
}

uint64_t next_server_object_id() {
    return gNextObjectId.fetch_add(1, std::memory_order_relaxed);
}

// Sequentially consistent throughout: every access falls in one order, so a reader that saw
// any field of a write also sees that write's odd sequence number and tries again.
void MouseSnapshot::Publish(float x, float y, uint32_t buttons) {
    // One writer (the server); readers retry while the sequence is odd or has moved.
    uint32_t sequence = mSequence.load();
    mSequence.store(sequence + 1);
    mX.store(x);
    mY.store(y);
    mButtons.store(buttons);
    mSequence.store(sequence + 2);
}

void MouseSnapshot::Read(float* x, float* y, uint32_t* buttons) const {
    while (true) {
        uint32_t before = mSequence.load();
        if (before & 1)
            continue;
        float readX = mX.load();
        float readY = mY.load();
        uint32_t readButtons = mButtons.load();
        if (mSequence.load() == before) {
            *x = readX;
            *y = readY;
            *buttons = readButtons;
            return;
        }
    }
}
