// Loopers, messengers and the application without the display server: the plain message loop.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "testbase/Faults.h"
#include "testbase/Wait.h"

namespace {

using ondara_testing::WaitUntil;

constexpr uint32_t kPing = FourCC("ping");

class CountingLooper : public BLooper {
public:
    explicit CountingLooper(std::atomic<int>* deleted) : BLooper("counting"), mDeleted(deleted) {}
    ~CountingLooper() override { mDeleted->fetch_add(1); }
    void MessageReceived(BMessage* message) override {
        if (message->what != kPing)
            return;
        // Re-entrant for its own thread: the dispatch holds the lock already.
        EXPECT_TRUE(IsLocked());
        EXPECT_TRUE(Lock());
        EXPECT_EQ(CountLocks(), 2);
        Unlock();
        int32_t value = 0;
        message->FindInt32("n", &value);
        received.push_back(value);
        threads.push_back(find_thread(nullptr));
        count.fetch_add(1);
    }
    std::vector<int32_t> received; // the looper's thread only, read after it is locked
    std::vector<thread_id> threads;
    std::atomic<int> count{0};

private:
    std::atomic<int>* mDeleted;
};

TEST(Looper, DispatchesCopiesInOrderInItsOwnThreadAndQuitsWhenAskedFromOutside) {
    // One looper, one posting thread: messages arrive in order in the looper's thread.
    std::atomic<int> deleted{0};
    auto* looper = new CountingLooper(&deleted);
    thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    EXPECT_EQ(looper->Run(), thread) << "a second Run starts nothing";
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    BMessage message(kPing);
    for (int32_t i = 0; i < 100; i++) {
        message.MakeEmpty();
        message.AddInt32("n", i);
        ASSERT_EQ(messenger.SendMessage(&message), B_OK);
    }
    ASSERT_TRUE(WaitUntil([&] { return looper->count.load() == 100; }));
    ASSERT_TRUE(looper->Lock());
    for (int32_t i = 0; i < 100; i++)
        EXPECT_EQ(looper->received[i], i);
    for (thread_id seen : looper->threads)
        EXPECT_EQ(seen, thread);
    looper->Quit(); // waits for the thread and joins it
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID) << "an error, not a crash";
    EXPECT_EQ(count_looper_threads(), 0);
}

TEST(Looper, UnstartedLooperQuitsAtOnceAndMessengersNeedALooper) {
    std::atomic<int> deleted{0};
    auto* looper = new CountingLooper(&deleted);
    BMessenger messenger(looper);
    looper->Quit();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);

    status_t result = B_OK;
    BHandler loose("loose");
    BMessenger toLoose(&loose, nullptr, &result);
    EXPECT_EQ(result, B_BAD_HANDLER);
    EXPECT_FALSE(toLoose.IsValid());
    BMessenger toNothing(nullptr, nullptr, &result);
    EXPECT_EQ(result, B_BAD_VALUE);
}

class SelfQuitter : public BLooper {
public:
    SelfQuitter() : BLooper("self quitter") {}
    bool QuitRequested() override { return agree.load(); }
    std::atomic<bool> agree{false};
};

class PlainApp : public BApplication {
public:
    PlainApp() : BApplication("application/x-vnd.ondara-looper-test") {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            pings++;
            PostMessage(B_QUIT_REQUESTED);
        }
    }
    int pings = 0;
};

TEST(Application, PlainLoopRunsInMainThreadUntilQuitAndJoinsLooperThreads) {
    PlainApp app;
    EXPECT_EQ(be_app, &app);
    EXPECT_TRUE(app.IsListening());
    // A looper that refuses the first request and agrees to the second, quitting itself.
    auto* looper = new SelfQuitter;
    looper->Run();
    BMessenger toLooper(looper);
    toLooper.SendMessage(B_QUIT_REQUESTED);
    std::thread poster([&] {
        looper->agree.store(true);
        toLooper.SendMessage(B_QUIT_REQUESTED);
        BMessenger(&app).SendMessage(kPing);
    });
    app.Run();
    poster.join();
    EXPECT_EQ(app.pings, 1);
    EXPECT_TRUE(WaitUntil([&] { return !toLooper.IsValid(); }));
}

TEST(Application, SecondCopyRunsWithoutListening) {
    PlainApp first;
    EXPECT_TRUE(first.IsListening());
    // The socket belongs to the first, which is alive: the second must not take it over.
    SignatureListener probe;
    EXPECT_EQ(probe.Listen("application/x-vnd.ondara-looper-test"), B_NAME_IN_USE);
}

TEST(Application, MessageSentToSignatureArrives) {
    PlainApp app;
    ASSERT_TRUE(app.IsListening());
    std::thread sender([] {
        BMessage ping(kPing);
        EXPECT_EQ(send_to_signature("application/x-vnd.ondara-looper-test", ping), B_OK);
    });
    app.Run();
    sender.join();
    EXPECT_EQ(app.pings, 1);
}

void ListenWithoutThreads() {
    // A runtime folder of the user that the fault makes this process, inside the test's own
    // (which that user may cross, not read).
    std::string parent = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = parent + "/unprivileged";
    std::filesystem::create_directory(folder);
    if (geteuid() == 0 &&
        (chmod(parent.c_str(), 0711) != 0 || chown(folder.c_str(), ondara_testing::kUnprivilegedId,
                                                   ondara_testing::kUnprivilegedId) != 0))
        std::_Exit(3);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    if (!ondara_testing::ForbidNewThreads())
        std::_Exit(3);
    PlainApp app;
    std::_Exit(app.IsListening() ? 4 : 5);
}

TEST(Application, ListenerThatCannotStartEndsTheProgramWithAClearError) {
    // Holding the signature unread would leave every sender waiting: the program ends instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ListenWithoutThreads(), ::testing::ExitedWithCode(1),
                "cannot start the thread that receives the messages for "
                "application/x-vnd.ondara-looper-test");
}

} // namespace
