#include "diagnostics/BeDC.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Signature.h"

namespace {

constexpr bigtime_t kDeadline = 5000000; // only a hang guard

// A stand-in for the console: listens on its signature for the length of a test.
class BeDCTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mConsole.Listen(kBeDCSignature), B_OK); }

    BMessage Next() {
        BMessage message;
        EXPECT_EQ(mConsole.Receive(&message, kDeadline), B_OK);
        return message;
    }

    SignatureListener mConsole;
};

TEST_F(BeDCTest, LineCarriesTheSixFieldsInOrder) {
    BeDC channel("Ondara", 3);
    channel.SendMessage("Calcul 612.000000 Tables/s");
    BMessage message = Next();
    EXPECT_EQ(message.what, FourCC("bedc"));

    struct Expected {
        const char* name;
        uint32_t type;
        BMessage::Value value;
    };
    const Expected expected[] = {
        {"bedc_name", B_STRING_TYPE, std::string("Ondara")},
        {"bedc_type", B_INT8_TYPE, int8_t(0)},
        {"bedc_text", B_STRING_TYPE, std::string("Calcul 612.000000 Tables/s")},
        {"bedc_color", B_INT8_TYPE, int8_t(3)},
        {"bedc_ver", B_STRING_TYPE, std::string("1.0")},
        {"bedc_main_type", B_INT8_TYPE, int8_t(2)},
    };
    const auto& fields = message.Fields();
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        ASSERT_EQ(fields[i].values.size(), 1u);
        EXPECT_TRUE(fields[i].values[0] == expected[i].value);
    }
}

TEST_F(BeDCTest, EachKindOfLineSendsItsText) {
    struct Case {
        const char* what;
        std::function<void(BeDC&)> send;
        std::string text; // of the last line sent
        int lines = 1;
    };
    const Case cases[] = {
        {"plain", [](BeDC& c) { c.SendMessage("Erreur"); }, "Erreur"},
        {"null text", [](BeDC& c) { c.SendMessage(nullptr); }, ""},
        {"format", [](BeDC& c) { c.SendFormat("Affichage %f Images/s", 59.5); },
         "Affichage 59.500000 Images/s"},
        {"format with several", [](BeDC& c) { c.SendFormat("%s %d x %d", "Dimension", 510, 4); },
         "Dimension 510 x 4"},
        {"long format is cut", [](BeDC& c) { c.SendFormat("%s", std::string(5000, 'x').c_str()); },
         std::string(1023, 'x')},
        {"rectangle", [](BeDC& c) { c.SendRect(BRect(0, 0, 509, 509)); },
         "Rectangle: Left = 0.00 Top = 0.00 Right = 509.00 Bottom = 509.00"},
        {"second rectangle starts afresh",
         [](BeDC& c) {
             c.SendRect(BRect(1, 2, 3, 4));
             c.SendRect(BRect(-1.5f, 2.25f, 3, 1e6f));
         },
         "Rectangle: Left = -1.50 Top = 2.25 Right = 3.00 Bottom = 1000000.00", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeDC channel("test", 4);
        c.send(channel);
        BMessage message;
        for (int i = 0; i < c.lines; ++i)
            message = Next();
        std::string text;
        ASSERT_EQ(message.FindString("bedc_text", &text), B_OK);
        EXPECT_EQ(text, c.text);
        int8_t color = 0;
        ASSERT_EQ(message.FindInt8("bedc_color", &color), B_OK);
        EXPECT_EQ(color, 4);
    }
    BMessage none;
    EXPECT_EQ(mConsole.Receive(&none, 20000), B_TIMED_OUT); // one message per line, no more
}

// Qt sets the process locale from the environment; a German desktop's comma must not reach
// the lines.
TEST_F(BeDCTest, NumbersAreWrittenWithThePointInACommaLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    BeDC channel("Ondara", 3);
    channel.SendFormat("Calcul %f Tables/s", 785.5);
    channel.SendRect(BRect(0, 0.5f, 255, 255));
    std::string formatted, rectangle;
    Next().FindString("bedc_text", &formatted);
    Next().FindString("bedc_text", &rectangle);
    // The thread's own locale is back after the line.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(formatted, "Calcul 785.500000 Tables/s");
    EXPECT_EQ(rectangle, "Rectangle: Left = 0.00 Top = 0.50 Right = 255.00 Bottom = 255.00");
}

TEST_F(BeDCTest, NameIsTheChannelsOwnCopy) {
    char name[] = "Dudeza 2r";
    BeDC channel(name, -5);
    std::memset(name, 'z', sizeof name - 1);
    EXPECT_STREQ(channel.Name(), "Dudeza 2r");
    EXPECT_EQ(channel.Color(), -5);
    channel.SendMessage("map loaded");
    BMessage message = Next();
    std::string sender;
    ASSERT_EQ(message.FindString("bedc_name", &sender), B_OK);
    EXPECT_EQ(sender, "Dudeza 2r");
    int8_t color = 0;
    ASSERT_EQ(message.FindInt8("bedc_color", &color), B_OK);
    EXPECT_EQ(color, -5);

    BeDC unnamed(nullptr, 1);
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST_F(BeDCTest, SendMessageToAppDeliversTheCallersMessageAndLeavesItAlone) {
    BeDC channel("Ondara", 3);
    BMessage own(FourCC("bedc"));
    own.AddString("bedc_text", "built by hand");
    BMessage before = own;
    channel.SendMessageToApp(&own);
    EXPECT_TRUE(own == before);
    EXPECT_TRUE(Next() == before);
    channel.SendMessageToApp(nullptr);
    BMessage none;
    EXPECT_EQ(mConsole.Receive(&none, 20000), B_TIMED_OUT);
}

// Sends one line of each kind on the channel in a thread of its own; true when all of them
// returned within the deadline (a sender that waits for a console would still be waiting).
bool SendEveryKindPromptly(BeDC& channel) {
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        channel.SendMessage("nobody listens");
        channel.SendFormat("Affichage %f Images/s", 1.0);
        channel.SendRect(BRect(0, 0, 1, 1));
        returned = true;
    });
    const bigtime_t end = system_time() + kDeadline;
    while (!returned.load() && system_time() < end)
        snooze(1000);
    const bool inTime = returned.load();
    if (!inTime) {
        // Give the sender the console it waits for, so that it can be joined.
        SignatureListener console;
        console.Listen(kBeDCSignature);
        BMessage ignored;
        while (!returned.load())
            console.Receive(&ignored, 10000);
    }
    sender.join();
    return inTime;
}

// A console that starts after the lines were sent hears none of them: the next line it gets is
// the first one sent after it started.
void ExpectNothingKeptFor(BeDC& channel) {
    SignatureListener console;
    ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
    channel.SendMessage("first heard");
    BMessage message;
    ASSERT_EQ(console.Receive(&message, kDeadline), B_OK);
    std::string text;
    EXPECT_EQ(message.FindString("bedc_text", &text), B_OK);
    EXPECT_EQ(text, "first heard");
    EXPECT_EQ(console.Receive(&message, 20000), B_TIMED_OUT);
}

TEST(BeDCWithoutConsole, LinesAreDroppedWithoutError) {
    std::string path = signature_socket_path(kBeDCSignature);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(std::filesystem::exists(path));
    BeDC channel("Ondara", 4);
    EXPECT_TRUE(SendEveryKindPromptly(channel)) << "a line waited for a console";
    EXPECT_FALSE(std::filesystem::exists(path)) << "sending made the console's socket";
    ExpectNothingKeptFor(channel);

    // A console that died leaves its socket behind; that drops the line too, and the socket
    // is left as it was.
    int dead = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(dead);
    EXPECT_TRUE(SendEveryKindPromptly(channel)) << "a line waited for a dead console";
    EXPECT_TRUE(std::filesystem::is_socket(path));
    ExpectNothingKeptFor(channel);
}

struct Drawing {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<int64_t> returned{0};       // lines whose send returned
    std::atomic<bigtime_t> sendingSince{0}; // when the send in progress began; 0: none
};

int32_t SendLines(void* data) {
    auto* drawing = static_cast<Drawing*>(data);
    BeDC channel("Ondara", 4);
    drawing->started = true;
    while (!thread_stop_requested()) {
        drawing->sendingSince = system_time();
        channel.SendFormat("Affichage %f Images/s", 60.0);
        drawing->sendingSince = 0;
        drawing->returned.fetch_add(1);
    }
    drawing->done = true;
    return 0;
}

TEST_F(BeDCTest, ASenderHeldByAFullConsoleStillStopsWhenAsked) {
    // One thread sending lines to a console that never reads, stopped from the test thread.
    Drawing drawing;
    thread_id thread = spawn_thread(SendLines, "drawing_thread", B_NORMAL_PRIORITY, &drawing);
    ASSERT_GT(thread, 0);
    resume_thread(thread);
    // Held: one send has not returned for a fifth of a second, where a send that goes
    // through takes microseconds.
    bool held = false;
    const bigtime_t end = system_time() + kDeadline;
    while (!held && system_time() < end) {
        const bigtime_t since = drawing.sendingSince.load();
        held = since != 0 && system_time() - since > 200000;
        snooze(1000);
    }
    EXPECT_TRUE(held) << "the sender was never held by the full queue";
    const int64_t returnedWhenHeld = drawing.returned.load();
    request_thread_stop(thread);
    const bigtime_t stopEnd = system_time() + kDeadline;
    while (!drawing.done.load() && system_time() < stopEnd)
        snooze(1000);
    if (!drawing.done.load()) {
        ADD_FAILURE() << "sender still held by the full queue";
        BMessage ignored;
        while (!drawing.done.load())
            mConsole.Receive(&ignored, 10000);
    }
    wait_for_thread(thread, nullptr);
    // Every line before the held one is in the queue; the held one was given up, not sent.
    EXPECT_EQ(drawing.returned.load(), returnedWhenHeld + (held ? 1 : 0));
    int64_t received = 0;
    BMessage message;
    while (mConsole.Receive(&message, 20000) == B_OK)
        ++received;
    EXPECT_EQ(received, returnedWhenHeld);
}

} // namespace
