// Views added by another thread (holding the lock) while the window pulses.

#include <atomic>

#include <gtest/gtest.h>

#include "interface/View.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

class PulsedView : public BView {
public:
    explicit PulsedView(BRect frame, uint32_t flags)
        : BView(frame, "pulsed", B_FOLLOW_NONE, flags) {}
    void Pulse() override { pulses.fetch_add(1); }
    std::atomic<int> pulses{0};
};

TEST(PulseWhileAdding, ViewsAddedUnderTheLockAreSeenWithoutARace) {
    BApplication app("application/x-vnd.ondara-pulse-adding-test");
    auto* window = new RecordingWindow(BRect(20, 30, 220, 130), "Pulsing");
    window->SetPulseRate(1000);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        PulsedView* last = nullptr;
        for (int i = 0; i < 200; i++) {
            // Only the last one asks for pulses: the window walks its whole tree meanwhile.
            auto* view = new PulsedView(BRect(i % 100, 0, i % 100 + 5, 5),
                                        i == 199 ? uint32_t(B_PULSE_NEEDED) : 0u);
            ASSERT_TRUE(window->Lock());
            window->AddChild(view);
            window->Unlock();
            last = view;
        }
        EXPECT_TRUE(user.WaitFor([&] { return last->pulses.load() > 0; }));
    });
    EXPECT_TRUE(quit);
}

} // namespace
