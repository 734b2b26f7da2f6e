// The propagation thread: pausing, its report lines on the debug channel, and ending it.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Signature.h"
#include "core/medium/testing/HeldMedium.h"
#include "diagnostics/BeDC.h"
#include "testbase/Wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: these bound hangs, they do not measure speed (the sanitizer builds are slow).
constexpr auto kDeadline = 60s;
constexpr auto kPromptly = 2s;
constexpr bigtime_t kDeadlineMicroseconds = std::chrono::microseconds(kDeadline).count();

using ondara_testing::WaitUntil;

// Runs the action on a thread of its own; false when it has not finished within the limit
// (the thread is then left behind, and the test has failed anyway).
bool FinishesWithin(Clock::duration limit, std::function<void()> action) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([action = std::move(action), done] {
        action();
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

void SetBump(Milieu2D& milieu, int row, int column) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            milieu.SetValeur(row + dy, column + dx, 1.0f / (1 + dx * dx + dy * dy));
}

TEST(PropagationThread, RunsNoTableWhilePausedAndResumesWhenReleased) {
    // The test thread pauses the medium, watches, then lets it go.
    auto milieu = std::make_unique<Milieu2D>(50, 50);
    milieu->InitK(1.0f);
    milieu->InitF(1.0f);
    ASSERT_TRUE(WaitUntil([&] { return milieu->mTableCount.load() >= 3; }, kDeadlineMicroseconds));

    milieu->mPause.store(0);
    acquire_sem(milieu->mSem);
    SetBump(*milieu, 25, 25);
    release_sem(milieu->mSem);
    const int64_t paused = milieu->mTableCount.load();
    const std::vector<float> before(milieu->mValeurs, milieu->mValeurs + kPlaneCells);

    // Unpaused, this thread starts a table about every millisecond; paused, it gets fifty.
    const auto watchEnd = Clock::now() + 50ms;
    while (Clock::now() < watchEnd) {
        ASSERT_EQ(milieu->mTableCount.load(), paused);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(std::vector<float>(milieu->mValeurs, milieu->mValeurs + kPlaneCells), before);

    milieu->mPause.store(1);
    EXPECT_TRUE(WaitUntil(
        [&] { return milieu->mTableCount.load() > paused && milieu->Valeur(25, 25) != 1.0f; },
        kDeadlineMicroseconds));
}

// Every report line, as the console receives it.
struct Line {
    std::string text;
    std::string name;
    int8_t color = -1;
};

bool ReceiveLine(SignatureListener& console, Line* line) {
    BMessage message;
    if (console.Receive(&message, std::chrono::microseconds(kDeadline).count()) != B_OK)
        return false;
    EXPECT_EQ(message.what, FourCC("bedc"));
    message.FindString("bedc_text", &line->text);
    message.FindString("bedc_name", &line->name);
    message.FindInt8("bedc_color", &line->color);
    return true;
}

// "Calcul <number> <unit>" → the number; NaN when the line is not of that form.
double Figure(const std::string& text, const char* unit) {
    const std::string prefix = "Calcul ";
    const std::string suffix = std::string(" ") + unit;
    if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nan("");
    return std::strtod(text.c_str() + prefix.size(), nullptr);
}

struct ReportCase {
    int dimension;
    const char* position;
    const char* cellsPerTable;
};

TEST(PropagationThread, ReportsItsGridAndThroughputToTheConsole) {
    const ReportCase cases[] = {
        {256, "x 255 y 255", "Calcul 65025.000000 Cellules/Table"},
        {1, "x 0 y 0", "Calcul 0.000000 Cellules/Table"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimensions " << c.dimension);
        SignatureListener console;
        ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
        const auto created = Clock::now();
        auto milieu = std::make_unique<Milieu2D>(c.dimension, c.dimension);

        Line lines[5];
        for (Line& line : lines)
            ASSERT_TRUE(ReceiveLine(console, &line));
        const double waited = std::chrono::duration<double>(Clock::now() - created).count();
        for (const Line& line : lines) {
            EXPECT_EQ(line.name, "Ondara");
            EXPECT_EQ(line.color, 3);
        }
        EXPECT_EQ(lines[0].text, "PropageInfo");
        EXPECT_EQ(lines[1].text, c.position);
        const double tablesPerSecond = Figure(lines[2].text, "Tables/s");
        const double cellsPerSecond = Figure(lines[3].text, "Cellules/s");
        EXPECT_EQ(lines[4].text, c.cellsPerTable);
        // The 200 tables ran between the medium's creation and the last line; each one sleeps a
        // millisecond (the clock's microsecond steps allow for one more table per second).
        EXPECT_GE(tablesPerSecond, 200 / waited) << lines[2].text;
        EXPECT_LT(tablesPerSecond, 1001.0) << lines[2].text;
        const double cellsPerTable = c.dimension > 1 ? (c.dimension - 1) * (c.dimension - 1) : 0;
        EXPECT_NEAR(cellsPerSecond, tablesPerSecond * cellsPerTable, 1e-3 + cellsPerSecond * 1e-6)
            << lines[3].text;
    }
}

// Scenario: the medium is paused for a second in the middle of a group of 200 tables. The
// group's report leaves that second out: its time is the previous group's, give or take.
TEST(PropagationThread, PausedTimeIsLeftOutOfTheMeasuredTime) {
    constexpr auto kPause = 1s;
    SignatureListener console;
    ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
    auto milieu = std::make_unique<Milieu2D>(16, 16);
    Line line;
    ASSERT_TRUE(ReceiveLine(console, &line)); // "PropageInfo"
    ASSERT_TRUE(ReceiveLine(console, &line)); // "x 15 y 15"
    // Past the first group, so that the paused group has one before it.
    ASSERT_TRUE(
        WaitUntil([&] { return milieu->mTableCount.load() >= 250; }, kDeadlineMicroseconds));
    milieu->mPause.store(0);
    std::this_thread::sleep_for(kPause);
    const int64_t done = milieu->mTableCount.load();
    milieu->mPause.store(1);
    // The next table, whose start waited for the pause, is in this group (the first is 0).
    const int64_t paused = done / 200;

    std::vector<double> seconds; // each group's time as its report gives it
    while (static_cast<int64_t>(seconds.size()) <= paused) {
        ASSERT_TRUE(ReceiveLine(console, &line));
        const double tablesPerSecond = Figure(line.text, "Tables/s");
        ASSERT_FALSE(std::isnan(tablesPerSecond)) << line.text;
        seconds.push_back(200 / tablesPerSecond);
        ASSERT_TRUE(ReceiveLine(console, &line)); // "Cellules/s"
        ASSERT_TRUE(ReceiveLine(console, &line)); // "Cellules/Table"
    }
    const double pause = std::chrono::duration<double>(kPause).count();
    EXPECT_LT(seconds[paused], seconds[paused - 1] + pause / 2)
        << "the paused group took " << seconds[paused] << " s, the one before "
        << seconds[paused - 1] << " s";
}

// The kernel's view of this process's threads: which exist, the system call each one is in
// ("running" on a processor, "202" in a futex wait, another number in another call), and the
// processor time each one has had.
std::set<int> Tasks() {
    // A sanitizer runtime starts a thread of its own with the process's second thread; have it
    // started before anyone counts new threads.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    std::set<int> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(std::stoi(entry.path().filename().string()));
    return tasks;
}

std::string SystemCallOf(int task) {
    std::ifstream file("/proc/self/task/" + std::to_string(task) + "/syscall");
    std::string call;
    file >> call;
    return call;
}

std::chrono::nanoseconds ProcessorTimeOf(int task) {
    std::ifstream file("/proc/self/task/" + std::to_string(task) + "/schedstat");
    int64_t nanoseconds = -1;
    file >> nanoseconds;
    return std::chrono::nanoseconds(nanoseconds);
}

constexpr const char* kFutexWait = "202";

// The propagation thread of a medium made by the action: the one task that appeared.
int NewTask(const std::set<int>& before) {
    std::set<int> after = Tasks();
    for (int task : before)
        after.erase(task);
    return after.size() == 1 ? *after.begin() : -1;
}

TEST(PropagationThread, DestructionEndsAThreadSpinningOnAClearedPause) {
    const std::set<int> before = Tasks();
    auto milieu = std::make_unique<Milieu2D>(510, 510);
    const int thread = NewTask(before);
    ASSERT_GT(thread, 0);
    milieu->mPause.store(0);
    acquire_sem(milieu->mSem);
    release_sem(milieu->mSem);
    // A paused thread that keeps burning processor time is spinning: it runs no table.
    const std::chrono::nanoseconds pausedAt = ProcessorTimeOf(thread);
    ASSERT_GE(pausedAt.count(), 0);
    ASSERT_TRUE(WaitUntil([&] { return ProcessorTimeOf(thread) - pausedAt > 20ms; },
                          kDeadlineMicroseconds));
    EXPECT_TRUE(FinishesWithin(kPromptly, [&milieu] { milieu.reset(); }));
}

// In a futex wait with no timeout: a thread blocked on the semaphore (its sleep between tables
// is a wait with a timeout). The fourth argument of the call is the timeout's address.
bool InAnUntimedWait(int task) {
    std::ifstream file("/proc/self/task/" + std::to_string(task) + "/syscall");
    std::string call, address, operation, value, timeout;
    file >> call >> address >> operation >> value >> timeout;
    return call == kFutexWait && timeout == "0x0";
}

// Scenario: the thread has seen the flag set and waits for the semaphore that a writer holds;
// the writer clears the flag and releases. The thread must look at the flag again before it
// starts a table, or it starts one after the writer saw it cleared.
TEST(PropagationThread, NoTableStartsWhenThePauseWasClearedWhileTheThreadWaited) {
    const std::set<int> before = Tasks();
    auto milieu = std::make_unique<Milieu2D>(50, 50);
    const int thread = NewTask(before);
    ASSERT_GT(thread, 0);
    milieu->InitK(1.0f);
    milieu->InitF(1.0f);
    ASSERT_TRUE(WaitUntil([&] { return milieu->mTableCount.load() >= 3; }, kDeadlineMicroseconds));

    acquire_sem(milieu->mSem);
    SetBump(*milieu, 25, 25);
    // Blocked for good: seen in the wait twice, a millisecond apart (longer than its sleep).
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!InAnUntimedWait(thread))
                return false;
            std::this_thread::sleep_for(2ms);
            return InAnUntimedWait(thread);
        },
        kDeadlineMicroseconds));
    milieu->mPause.store(0);
    const int64_t paused = milieu->mTableCount.load();
    release_sem(milieu->mSem);

    const auto watchEnd = Clock::now() + 50ms;
    while (Clock::now() < watchEnd) {
        ASSERT_EQ(milieu->mTableCount.load(), paused);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(milieu->Valeur(25, 25), 1.0f);
    milieu->mPause.store(1);
    EXPECT_TRUE(
        WaitUntil([&] { return milieu->mTableCount.load() > paused; }, kDeadlineMicroseconds));
}

TEST(PropagationThread, DestructionEndsTheThreadWhereverItIs) {
    // Destroyed at many points of its loop: in a table, in its sleep, between them.
    for (int round = 0; round < 20; ++round) {
        auto milieu = std::make_unique<Milieu2D>(510, 510);
        milieu->InitK(1.0f);
        milieu->InitF(0.999f);
        acquire_sem(milieu->mSem); // as a mouse drop does
        SetBump(*milieu, 100, 100);
        release_sem(milieu->mSem);
        std::this_thread::sleep_for(std::chrono::microseconds(round * 250));
        ASSERT_TRUE(FinishesWithin(kPromptly, [&milieu] { milieu.reset(); })) << "round " << round;
    }
}

// Fills the console's queue with datagrams of our own until a fresh sender is refused.
class QueueFiller {
public:
    explicit QueueFiller(const std::string& path) {
        std::memset(&mAddress, 0, sizeof mAddress);
        mAddress.sun_family = AF_UNIX;
        std::strncpy(mAddress.sun_path, path.c_str(), sizeof mAddress.sun_path - 1);
    }
    ~QueueFiller() {
        for (int socket : mSockets)
            close(socket);
    }

    // A sender's own buffer can run out before the queue does; a new sender tells them apart.
    bool Fill() {
        for (int senders = 0; senders < 1000; ++senders) {
            const int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
            if (socket < 0)
                return false;
            mSockets.push_back(socket);
            if (connect(socket, reinterpret_cast<sockaddr*>(&mAddress), sizeof mAddress) != 0)
                return false;
            int sent = 0;
            while (send(socket, "filler", 6, MSG_DONTWAIT) == 6)
                ++sent;
            if (errno != EAGAIN)
                return false;
            if (sent == 0)
                return true;
        }
        return false;
    }

private:
    sockaddr_un mAddress;
    std::vector<int> mSockets;
};

TEST(PropagationThread, DestructionEndsAThreadBlockedOnAConsoleThatDoesNotRead) {
    // A console that listens and never receives; its queue full, the first report waits.
    SignatureListener console;
    ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
    const std::set<int> before = Tasks();
    auto milieu = std::make_unique<Milieu2D>(8, 8);
    const int thread = NewTask(before);
    ASSERT_GT(thread, 0);
    ASSERT_TRUE(WaitUntil([&] { return milieu->mTableCount.load() >= 1; }, kDeadlineMicroseconds));
    QueueFiller filler(console.Path());
    ASSERT_TRUE(filler.Fill());
    ASSERT_TRUE(
        WaitUntil([&] { return milieu->mTableCount.load() >= 200; }, kDeadlineMicroseconds));
    // Past its two hundredth table the thread sleeps (a futex wait), then blocks in the socket
    // call of its first report line: any other system call.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string call = SystemCallOf(thread);
            return !call.empty() && call != "running" && call != "-1" && call != kFutexWait;
        },
        kDeadlineMicroseconds));
    EXPECT_TRUE(FinishesWithin(kPromptly, [&milieu] { milieu.reset(); }));
}

} // namespace
