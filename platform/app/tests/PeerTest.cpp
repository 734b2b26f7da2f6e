// What another program can make of an application through its signature: platform codes are
// refused, a burst is held to the queue's bound, and both are told on the debug console.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/ConsoleLine.h"
#include "app/Signature.h"
#include "testbase/Wait.h"

namespace {

using ondara_testing::WaitUntil;

constexpr const char* kSignature = "application/x-vnd.ondara-peer-test";
constexpr uint32_t kPing = FourCC("ping");
constexpr uint32_t kBusy = FourCC("busy");
constexpr uint32_t kLoad = FourCC("load");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Listens on the console's signature and keeps every line's text, in a thread of its own, so
// that the application's reports never wait for the test.
class ConsoleStandIn {
public:
    ConsoleStandIn() {
        mListening = mListener.Listen(kDebugConsoleSignature) == B_OK;
        mReader = std::thread([this] {
            BMessage line;
            while (mListener.Receive(&line) == B_OK) {
                std::string text;
                line.FindString("bedc_text", &text);
                std::lock_guard lock(mMutex);
                mLines.push_back({text, system_time()});
            }
        });
    }
    ~ConsoleStandIn() {
        mListener.Close();
        mReader.join();
    }
    bool Listening() const { return mListening; }

    // The lines that begin with the prefix, and the sum of the numbers that follow it.
    int Count(const std::string& prefix) const { return static_cast<int>(Times(prefix).size()); }
    long Sum(const std::string& prefix) const {
        std::lock_guard lock(mMutex);
        long sum = 0;
        for (const Line& line : mLines)
            if (line.text.rfind(prefix, 0) == 0)
                sum += std::strtol(line.text.c_str() + prefix.size(), nullptr, 10);
        return sum;
    }
    std::vector<bigtime_t> Times(const std::string& prefix) const {
        std::lock_guard lock(mMutex);
        std::vector<bigtime_t> times;
        for (const Line& line : mLines)
            if (line.text.rfind(prefix, 0) == 0)
                times.push_back(line.time);
        return times;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mMutex);
        std::vector<std::string> texts;
        for (const Line& line : mLines)
            texts.push_back(line.text);
        return texts;
    }

private:
    struct Line {
        std::string text;
        bigtime_t time;
    };
    SignatureListener mListener;
    bool mListening = false;
    std::thread mReader;
    mutable std::mutex mMutex;
    std::vector<Line> mLines;
};

constexpr const char* kRefusedPrefix = "Refused messages from other programs with platform codes: ";
constexpr const char* kDroppedPrefix =
    "Dropped messages from other programs, the queue being full: ";

// Sends bytes the way any process could.
bool SendRaw(const std::string& bytes) {
    std::string path = signature_socket_path(kSignature);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return sent;
}

class RecordingApp : public BApplication {
public:
    RecordingApp() : BApplication(kSignature) {}
    void DispatchMessage(BMessage* message, BHandler* target) override {
        if (target == this) {
            std::lock_guard lock(mMutex);
            mDispatched.push_back(message->what);
        }
        BApplication::DispatchMessage(message, target);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kPing)
            PostMessage(B_QUIT_REQUESTED);
    }
    std::vector<uint32_t> Dispatched() const {
        std::lock_guard lock(mMutex);
        return mDispatched;
    }

private:
    mutable std::mutex mMutex;
    std::vector<uint32_t> mDispatched;
};

TEST(Peers, PlatformCodesAreRefusedAndToldOnTheConsole) {
    // One program sending, the application in the test thread, a console stand-in reading.
    ConsoleStandIn console;
    ASSERT_TRUE(console.Listening());
    RecordingApp app;
    ASSERT_TRUE(app.IsListening());
    // The private codes of the platform's threads, and its public ones: quitting, files,
    // input and controls are for the platform to say.
    const uint32_t refused[] = {
        FourCC("_qan"),  FourCC("_ten"), FourCC("_wgo"),    FourCC("_wst"),
        FourCC("_upd"),  FourCC("_cbu"), FourCC("_pck"),    B_QUIT_REQUESTED,
        B_REFS_RECEIVED, B_MOUSE_DOWN,   B_MOUSE_UP,        B_MOUSE_MOVED,
        B_PULSE,         B_READY_TO_RUN, B_CONTROL_INVOKED, B_VALUE_CHANGED,
    };
    std::thread peer([&] {
        EXPECT_TRUE(SendRaw(R"({"what":"_aqn","fields":[]})")); // quit without asking
        for (uint32_t code : refused) {
            BMessage message(code);
            message.AddInt32("token", app.Token());
            message.AddBool("agreed", true);
            message.AddBool("_app_quit", true);
            EXPECT_EQ(send_to_signature(kSignature, message), B_OK);
        }
        BMessage ping(kPing);
        EXPECT_EQ(send_to_signature(kSignature, ping), B_OK);
    });
    app.Run();
    peer.join();
    EXPECT_EQ(app.Dispatched(), (std::vector<uint32_t>{kPing, B_QUIT_REQUESTED}))
        << "the application's own code arrives; no platform code does";
    // The first refusal is told at once, the others together a second later.
    EXPECT_TRUE(WaitUntil([&] { return console.Sum(kRefusedPrefix) == 1 + std::size(refused); }))
        << console.Sum(kRefusedPrefix);
    std::vector<std::string> texts = console.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), std::string(kRefusedPrefix) + "1 (last '_aqn')");
}

long RssKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

class BusyApp : public BApplication {
public:
    BusyApp() : BApplication(kSignature) {}
    ~BusyApp() override { delete_sem(mRelease); }
    void MessageReceived(BMessage* message) override {
        if (message->what == kBusy) {
            busy = true;
            acquire_sem(mRelease);
            busy = false;
        } else if (message->what == kLoad) {
            loads++;
        }
    }
    void Release() { release_sem(mRelease); }
    std::atomic<bool> busy{false};
    std::atomic<int> loads{0};

private:
    sem_id mRelease = create_sem(0, "release");
};

TEST(Peers, ABurstWhileTheApplicationIsBusyIsHeldToTheBoundAndTold) {
    // One program sending a burst of 60 KB messages while the application's thread is busy;
    // a console stand-in reading the reports.
    ConsoleStandIn console;
    ASSERT_TRUE(console.Listening());
    BusyApp app;
    ASSERT_TRUE(app.IsListening());
    const int burst = kSanitized ? 500 : 5000; // past both bounds either way
    const int warmUp = 100;
    BMessage load(kLoad);
    load.AddString("payload", std::string(60000, 'x').c_str());
    ASSERT_LT(load.Flatten().size(), kMaxSignatureDatagram);

    long before = 0;
    long peak = 0;
    long after = 0;
    int32_t queued = -1;
    bigtime_t burstStart = 0;
    bigtime_t burstEnd = 0;
    std::thread peer([&] {
        // The same messages once through first, so that the allocator has what it keeps anyway.
        for (int i = 0; i < warmUp; ++i)
            ASSERT_EQ(send_to_signature(kSignature, load), B_OK);
        ASSERT_TRUE(WaitUntil([&] { return app.loads.load() == warmUp; }));
        before = RssKilobytes();
        BMessage busy(kBusy);
        ASSERT_EQ(send_to_signature(kSignature, busy), B_OK);
        ASSERT_TRUE(WaitUntil([&] { return app.busy.load(); }));

        burstStart = system_time();
        for (int i = 0; i < burst; ++i)
            ASSERT_EQ(send_to_signature(kSignature, load), B_OK);
        burstEnd = system_time();
        // The last ones may still be in the socket: all are accounted for once what the queue
        // holds and what the console was told add up to the burst.
        EXPECT_TRUE(WaitUntil([&] {
            return app.CountQueuedMessages() + console.Sum(kDroppedPrefix) == burst;
        })) << app.CountQueuedMessages()
            << " queued, " << console.Sum(kDroppedPrefix) << " dropped";
        peak = RssKilobytes();
        queued = app.CountQueuedMessages();

        app.Release();
        EXPECT_TRUE(WaitUntil([&] { return app.loads.load() == warmUp + queued; }));
        after = RssKilobytes();
        app.PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    peer.join();

    EXPECT_GT(queued, 0);
    EXPECT_LE(queued, kMaxOutsideMessages);
    EXPECT_GT(console.Sum(kDroppedPrefix), 0);
    // At most one report a second (and one at the start).
    double seconds = static_cast<double>(burstEnd - burstStart) / 1e6;
    EXPECT_LE(console.Count(kDroppedPrefix), seconds + 3) << seconds << " s";
    std::vector<bigtime_t> times = console.Times(kDroppedPrefix);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 500000) << "reports " << i - 1 << " and " << i;

    std::printf("RSS: %ld kB before the burst, %ld kB after it (%d queued), %ld kB once handled\n",
                before, peak, queued, after);
    if (kSanitized)
        return; // the sanitizers' own memory (shadow, quarantine) hides the queue's
    // The bound is 4 MB of messages; what the allocator keeps besides is less than that again.
    EXPECT_LT(peak - before, 16 * 1024) << "kB";
    EXPECT_LT(after - before, 16 * 1024) << "kB";
}

} // namespace
