/*
 * Tests the delivery of messages between programs over Unix datagram sockets: where the socket
 * file lies, when a listener may take a path, what it skips, and how a sender behaves on a full
 * queue. The fixture points XDG_RUNTIME_DIR at a folder for the running test, which has to happen
 * before a socket path is asked for. SendRaw and FillQueue write to the socket directly, past the
 * checks of send_to_signature. FullQueueTest starts with a sender already waiting, and the helper
 * threads report through atomics, setting "done" last.
 */
#include "app/Signature.h"
#include "testbase/Wait.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using ondara_testing::WaitUntil;

constexpr const char* kSignature = "application/x-vnd.Be-OndaraTest";
constexpr bigtime_t kDeadline = 5000000; // generous: only a hang guard

sockaddr_un AddressOf(const std::string& path) {
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // terminated. The path has to fit, or it would be cut and name another file.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Sends raw bytes the way any process could, on a fresh socket; the errno of a failure, or 0.
int SendRaw(const std::string& path, const std::string& bytes) {
    // Without SOCK_NONBLOCK a full queue would block the test here. With it the kernel answers
    // EAGAIN at once, which FillQueue relies on to know when to stop.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = AddressOf(path);
    int error = 0;
    // An empty datagram is legal: send then returns 0, so only a negative result counts as a
    // failure. errno is read before close, which could overwrite it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, bytes.data(), bytes.size(), 0) < 0)
        error = errno;
    close(fd);
    return error;
}

// Fills the listener's queue until the kernel refuses one more; the number queued.
int FillQueue(const std::string& path) {
    BMessage filler(FourCC("fill"));
    std::string bytes = filler.Flatten();
    // The limit ends the loop should the kernel never report a full queue; the result is then -1,
    // which the callers reject by asserting a number above 0.
    for (int sent = 0; sent < 100000; ++sent) {
        int error = SendRaw(path, bytes);
        // The refused datagram is not counted, because the function returns before the counter
        // moves. If the third attempt is refused, the result is 2.
        if (error == EAGAIN || error == EWOULDBLOCK)
            return sent;
        if (error != 0)
            return -1;
    }
    return -1;
}

// The same text gives an equal message each time, so a test can send one and compare what arrives
// with a second call.
BMessage Line(const char* text) {
    BMessage message(FourCC("bedc"));
    message.AddString("bedc_text", text);
    message.AddInt8("bedc_color", 3);
    return message;
}

// Each test gets a runtime folder of its own inside the one the test process was given.
class SignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* parent = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(parent, nullptr);
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // below changes the variable.
        mSavedRuntime = parent;
        const char* temp = std::getenv("TMPDIR");
        // An unset variable and an empty one are different states, so TearDown needs this flag to
        // restore the right one.
        mHadTemp = temp != nullptr;
        mSavedTemp = temp ? temp : "";
        // The running test's name keeps the folders apart, so a socket left by one test cannot be
        // found by another.
        mRoot =
            mSavedRuntime + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(mRoot);
        // The mode is set explicitly because the umask affects what create_directories produces.
        chmod(mRoot.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", mRoot.c_str(), 1);
    }
    void TearDown() override {
        // Both variables are restored even if the test did not change them, since some tests unset
        // or replace them and the environment belongs to the whole process.
        setenv("XDG_RUNTIME_DIR", mSavedRuntime.c_str(), 1);
        if (mHadTemp)
            setenv("TMPDIR", mSavedTemp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // With an error code, remove_all reports a failure instead of throwing, so leftovers do
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    std::string mSavedRuntime;
    std::string mSavedTemp;
    bool mHadTemp = false;
    std::string mRoot;
};

TEST_F(SignatureTest, PathLiesInAPrivateFolderWithSlashesReplaced) {
    // The first of two opposite cases: with no umask, a folder made with default rights would be
    // open to everybody.
    mode_t previous = umask(0); // the folder must be 0700 whatever the umask
    std::string path = signature_socket_path("application/x-vnd.ml-BeDCApp");
    // The umask applies to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(previous);
    EXPECT_EQ(path, mRoot + "/ondara/application_x-vnd.ml-BeDCApp");
    // lstat looks at the entry itself and does not follow a link, so a link to a folder would fail
    // the S_ISDIR check.
    struct stat info;
    ASSERT_EQ(lstat((mRoot + "/ondara").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask 07777 includes the set-id and sticky bits, so those must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    previous = umask(0777); // nor may a strict umask leave the owner locked out
    std::error_code ignored;
    // The folder from the first half has to go, or the next call would find it ready and create
    // nothing under the strict umask. Such a umask strips every permission at creation, so the
    // mode has to be set afterwards.
    std::filesystem::remove_all(mRoot + "/ondara", ignored);
    path = signature_socket_path("application/x-vnd.ml-BeDCApp");
    umask(previous);
    ASSERT_EQ(lstat((mRoot + "/ondara").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(SignatureTest, SignaturesWithoutASocketPathAreRefused) {
    // 18 characters and 120 more make 138, beyond the 108 bytes that a socket address holds on
    // Linux, even before the folder is added.
    std::string tooLong = "application/x-vnd." + std::string(120, 'a');
    // "." and ".." contain no slash to replace and would name the folder itself or its parent
    // instead of a file inside it.
    const char* refused[] = {nullptr, "", ".", "..", tooLong.c_str()};
    for (const char* signature : refused) {
        SCOPED_TRACE(signature ? signature : "(null)");
        // The path function, the listener and the sender have to agree on what is refused, or one
        // side could use a signature that the other cannot reach.
        EXPECT_EQ(signature_socket_path(signature), "");
        SignatureListener listener;
        EXPECT_EQ(listener.Listen(signature), B_BAD_VALUE);
        EXPECT_FALSE(listener.IsListening());
        EXPECT_EQ(send_to_signature(signature, Line("x")), B_BAD_VALUE);
    }
    // The longest path that still fits a socket address is accepted.
    std::string prefix = mRoot + "/ondara/";
    // One byte is kept for the terminator. With a 108-byte array, prefix and name together come to
    // 107 characters, and the extra "b" below makes it 108, one too many. The subtraction is
    // unsigned, so the prefix itself has to be shorter than the limit.
    std::string longest(sizeof(sockaddr_un::sun_path) - 1 - prefix.size(), 'b');
    EXPECT_EQ(signature_socket_path(longest.c_str()), prefix + longest);
    EXPECT_EQ(signature_socket_path((longest + "b").c_str()), "");
}

TEST_F(SignatureTest, WithoutRuntimeFolderAPrivateTemporaryFolderIsUsed) {
    std::string temp = mRoot + "/tmp";
    std::filesystem::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    // The user's id is part of the name, so that users sharing one temporary folder do not meet in
    // the same place.
    std::string own = temp + "/ondara-" + std::to_string(geteuid());

    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(signature_socket_path("a/b"), own + "/a_b");
    struct stat info;
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // A relative path would mean a different folder for each working directory, and two programs
    // would then miss each other.
    setenv("XDG_RUNTIME_DIR", "relative/run", 1); // not a runtime folder: ignored
    EXPECT_EQ(signature_socket_path("a/b"), own + "/a_b");
    unsetenv("XDG_RUNTIME_DIR");

    // Delivery works there too.
    SignatureListener listener;
    ASSERT_EQ(listener.Listen("a/b"), B_OK);
    ASSERT_EQ(send_to_signature("a/b", Line("through tmp")), B_OK);
    BMessage received;
    ASSERT_EQ(listener.Receive(&received, kDeadline), B_OK);
    EXPECT_TRUE(received == Line("through tmp"));
    // Closed before the folder is changed, because the listener's socket file lies inside it.
    listener.Close();

    // A folder that others may enter, or a link in its place, is never used.
    chmod(own.c_str(), 0755);
    // 0755 lets other users in. The folder is refused as it is and not quietly tightened, and the
    // empty path stands for that refusal.
    EXPECT_EQ(signature_socket_path("a/b"), "");
    std::filesystem::remove_all(own);
    std::string elsewhere = temp + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The link's target has the right owner and mode, so the link itself is the sole reason left
    // for refusing.
    chmod(elsewhere.c_str(), 0700);
    std::filesystem::create_directory_symlink(elsewhere, own);
    EXPECT_EQ(signature_socket_path("a/b"), "");
    // A sender without a usable folder gets the same answer as one with an unfit signature.
    EXPECT_EQ(send_to_signature("a/b", Line("x")), B_BAD_VALUE);
    std::filesystem::remove(own);

    if (geteuid() == 0) { // only root can hand a folder to someone else
        std::filesystem::create_directories(own);
        // The mode is right this time, so the refusal can come from the foreign owner alone.
        chmod(own.c_str(), 0700);
        ASSERT_EQ(chown(own.c_str(), 12345, 12345), 0);
        EXPECT_EQ(signature_socket_path("a/b"), "");
    }
}

TEST_F(SignatureTest, MessagesArriveThroughTheSocketInOrder) {
    SignatureListener listener;
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    EXPECT_TRUE(listener.IsListening());
    EXPECT_EQ(listener.Path(), signature_socket_path(kSignature));
    struct stat info;
    ASSERT_EQ(lstat(listener.Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    const char* texts[] = {"one", "two", "Calcul 12.5 Tables/s"};
    // The whole series is sent before the first is received, so the order seen below is the order
    // kept by the queue.
    for (const char* text : texts)
        ASSERT_EQ(send_to_signature(kSignature, Line(text)), B_OK);
    for (const char* text : texts) {
        BMessage received;
        ASSERT_EQ(listener.Receive(&received, kDeadline), B_OK);
        EXPECT_TRUE(received == Line(text)) << received.Flatten();
    }
    BMessage none;
    // Times are in microseconds, so this waits 20 ms. A timeout of 0 looks once and gives the same
    // answer without waiting.
    EXPECT_EQ(listener.Receive(&none, 20000), B_TIMED_OUT);
    EXPECT_EQ(listener.Receive(&none, 0), B_TIMED_OUT);
}

TEST_F(SignatureTest, WithoutListenerTheMessageIsDropped) {
    EXPECT_EQ(send_to_signature(kSignature, Line("nobody")), B_NAME_NOT_FOUND);
    // Asking for the path may create the folder, but sending must not leave a socket file behind.
    EXPECT_FALSE(std::filesystem::exists(signature_socket_path(kSignature)));
}

TEST_F(SignatureTest, StaleSocketIsReplaced) {
    // This call also creates the private folder, without which the bind below would fail.
    std::string path = signature_socket_path(kSignature);
    int dead = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = AddressOf(path);
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(dead); // as a process that died leaves it
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file exists but no process holds the socket, and the sender reports that just as if the
    // file were missing.
    EXPECT_EQ(send_to_signature(kSignature, Line("into the void")), B_NAME_NOT_FOUND);

    SignatureListener listener;
    // Binding to a path that exists fails even if its socket is dead, so Listen has to recognise
    // the leftover and remove it first.
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    ASSERT_EQ(send_to_signature(kSignature, Line("fresh")), B_OK);
    BMessage received;
    ASSERT_EQ(listener.Receive(&received, kDeadline), B_OK);
    EXPECT_TRUE(received == Line("fresh"));
}

TEST_F(SignatureTest, LiveSocketIsNeverTakenOver) {
    SignatureListener first;
    ASSERT_EQ(first.Listen(kSignature), B_OK);
    {
        // The inner block ends the second listener's life before the next send, so neither its
        // Close nor its destruction may disturb the first one's socket.
        SignatureListener second;
        EXPECT_EQ(second.Listen(kSignature), B_NAME_IN_USE);
        EXPECT_FALSE(second.IsListening());
        second.Close(); // must not remove the first one's socket
    }
    ASSERT_EQ(send_to_signature(kSignature, Line("still mine")), B_OK);
    BMessage received;
    ASSERT_EQ(first.Receive(&received, kDeadline), B_OK);
    EXPECT_TRUE(received == Line("still mine"));
}

TEST_F(SignatureTest, CloseRemovesTheSocketAndIsIdempotent) {
    SignatureListener listener;
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    // Taken while the listener is open, because the check for the file comes after Close.
    std::string path = listener.Path();
    // Left unread on purpose: once the object listens again below, the first message to arrive
    // must be "again" and not this one.
    ASSERT_EQ(send_to_signature(kSignature, Line("unread")), B_OK);
    listener.Close();
    EXPECT_FALSE(listener.IsListening());
    EXPECT_FALSE(std::filesystem::exists(path));
    listener.Close();
    BMessage none;
    // A closed listener answers B_INTERRUPTED, which lets a receiving loop tell the end from a
    // mere timeout.
    EXPECT_EQ(listener.Receive(&none, kDeadline), B_INTERRUPTED); // at once, not after 5 s
    EXPECT_EQ(send_to_signature(kSignature, Line("late")), B_NAME_NOT_FOUND);

    // The same object can listen again.
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    ASSERT_EQ(send_to_signature(kSignature, Line("again")), B_OK);
    BMessage received;
    ASSERT_EQ(listener.Receive(&received, kDeadline), B_OK);
    EXPECT_TRUE(received == Line("again"));
}

TEST_F(SignatureTest, DatagramsThatAreNoMessagesAreSkipped) {
    SignatureListener listener;
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    std::string path = listener.Path();
    // The text alone is as long as the largest datagram, so the JSON around it takes the whole
    // past the limit.
    std::string oversized = Line(std::string(kMaxSignatureDatagram, 'x').c_str()).Flatten();
    ASSERT_EQ(SendRaw(path, "not a message"), 0);
    // Reading an empty datagram returns 0 bytes. On a stream that would mean the end, but here the
    // listener has to carry on.
    ASSERT_EQ(SendRaw(path, ""), 0);
    ASSERT_EQ(SendRaw(path, oversized), 0); // arrives cut to the receive buffer
    // The zero byte stands between two parts of an otherwise valid message. The explicit length
    // keeps it in the string, while subtracting 1 drops the literal's own terminator.
    const char embeddedNul[] = "{\"what\":\"bedc\",\0\"fields\":[]}";
    ASSERT_EQ(SendRaw(path, std::string(embeddedNul, sizeof embeddedNul - 1)), 0);
    // The valid message goes last, so a single Receive has to pass over the four datagrams before
    // it.
    ASSERT_EQ(send_to_signature(kSignature, Line("the real one")), B_OK);
    BMessage received;
    ASSERT_EQ(listener.Receive(&received, kDeadline), B_OK);
    EXPECT_TRUE(received == Line("the real one"));

    // The sender refuses what the receiver would skip.
    EXPECT_EQ(send_to_signature(kSignature, Line(std::string(kMaxSignatureDatagram, 'x').c_str())),
              B_BAD_VALUE);
}

TEST_F(SignatureTest, SenderWithATimeoutGivesUpOnAFullQueue) {
    SignatureListener listener;
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    int queued = FillQueue(listener.Path());
    ASSERT_GT(queued, 0);
    // With a timeout of 0 the sender tries once and gets B_WOULD_BLOCK; after a real wait the
    // answer is B_TIMED_OUT.
    EXPECT_EQ(send_to_signature(kSignature, Line("now or never"), 0), B_WOULD_BLOCK);
    const bigtime_t timeout = 50000;
    bigtime_t start = system_time();
    EXPECT_EQ(send_to_signature(kSignature, Line("a little later"), timeout), B_TIMED_OUT);
    // Giving up early would be wrong too: the sender has to use the full 50 ms, in which room
    // might appear.
    EXPECT_GE(system_time() - start, timeout);

    // Neither went in; with room, a timed send goes at once.
    BMessage message;
    int received = 0;
    // Drains the queue until nothing arrives for 20 ms. The code check and the count below show
    // together that neither refused message slipped in.
    while (listener.Receive(&message, 20000) == B_OK) {
        EXPECT_EQ(message.what, FourCC("fill"));
        ++received;
    }
    EXPECT_EQ(received, queued);
    EXPECT_EQ(send_to_signature(kSignature, Line("room"), 0), B_OK);
    ASSERT_EQ(listener.Receive(&message, kDeadline), B_OK);
    EXPECT_TRUE(message == Line("room"));
}

// Shared between the test thread and the receiving thread. The plain members are set before the
// thread starts and are not changed afterwards; the atomics carry its progress back.
struct Receiver {
    SignatureListener* listener = nullptr;
    bigtime_t timeout = 0;
    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
    std::atomic<status_t> result{B_OK};
};

int32_t ReceiveOnce(void* data) {
    auto* receiver = static_cast<Receiver*>(data);
    // Set just before the call, so it shows that the thread is running, not that it is already
    // waiting inside Receive.
    receiver->entered = true;
    BMessage message;
    receiver->result = receiver->listener->Receive(&message, receiver->timeout);
    // Stored after the result, so whoever sees "done" also sees the final result.
    receiver->done = true;
    return 0;
}

TEST_F(SignatureTest, CloseFromAnotherThreadEndsABlockingReceive) {
    // One thread blocked in Receive, closed from the test thread.
    SignatureListener listener;
    ASSERT_EQ(listener.Listen(kSignature), B_OK);
    Receiver receiver;
    receiver.listener = &listener;
    receiver.timeout = 30000000; // should Close fail to wake it, the test still ends
    // The new thread does not run until resume_thread. It uses the local receiver, so
    // wait_for_thread has to come before that goes out of scope.
    thread_id thread = spawn_thread(ReceiveOnce, "receiver", B_NORMAL_PRIORITY, &receiver);
    ASSERT_GT(thread, 0);
    resume_thread(thread);
    ASSERT_TRUE(WaitUntil([&] { return receiver.entered.load(); }));
    snooze(20000); // most likely inside poll by now; either way the answer is the same
    EXPECT_FALSE(receiver.done.load());
    listener.Close();
    // An expectation and not an assertion, so that a failure still reaches the wait for the thread
    // below.
    EXPECT_TRUE(WaitUntil([&] { return receiver.done.load(); }));
    wait_for_thread(thread, nullptr);
    EXPECT_EQ(receiver.result.load(), B_INTERRUPTED);
    EXPECT_FALSE(std::filesystem::exists(signature_socket_path(kSignature)));
}

// The result starts as B_ERROR, so the B_OK or B_INTERRUPTED that the tests expect can only have
// come from the thread.
struct Sender {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<status_t> result{B_ERROR};
};

int32_t SendOnce(void* data) {
    auto* sender = static_cast<Sender*>(data);
    sender->started = true;
    sender->result = send_to_signature(kSignature, Line("last"));
    sender->done = true;
    return 0;
}

// Brings a sender to the point of waiting on a full queue before the test body starts; the tests
// differ in how they end that wait.
class FullQueueTest : public SignatureTest {
protected:
    void SetUp() override {
        // The base has to run first, because it sets the runtime folder in which the listener
        // creates its socket.
        SignatureTest::SetUp();
        ASSERT_EQ(mListener.Listen(kSignature), B_OK);
        // The queue has to be full before the sender starts, or its message would go straight in
        // and nothing would wait.
        mQueued = FillQueue(mListener.Path());
        ASSERT_GT(mQueued, 0);
        mThread = spawn_thread(SendOnce, "sender", B_NORMAL_PRIORITY, &mSender);
        ASSERT_GT(mThread, 0);
        resume_thread(mThread);
        ASSERT_TRUE(WaitUntil([&] { return mSender.started.load(); }));
        // Not the synchronisation: a window in which a sender that does not wait would finish.
        snooze(100000);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed. The id is then still -1 if no
        // thread was created, and there is nothing to wait for.
        if (mThread > 0) {
            // The thread uses mSender and the listener's queue, so it has to end before the
            // fixture is destroyed. Should it hang, receiving makes room until its send returns.
            if (!WaitUntil([&] { return mSender.done.load(); })) {
                ADD_FAILURE() << "sender still blocked; draining to let it end";
                BMessage ignored;
                while (!mSender.done.load())
                    mListener.Receive(&ignored, 10000);
            }
            wait_for_thread(mThread, nullptr);
        }
        // Last, because it removes the folder and restores the environment that the sender
        // depended on.
        SignatureTest::TearDown();
    }

    SignatureListener mListener;
    int mQueued = 0;
    Sender mSender;
    thread_id mThread = -1;
};

TEST_F(FullQueueTest, SenderWaitsUntilItsThreadIsAskedToStop) {
    // One sender on a full queue, stopped from the test thread.
    EXPECT_FALSE(mSender.done.load());
    bigtime_t asked = system_time();
    // The queue stays full the whole time, so the request to stop is what ends the wait, not room
    // for the message.
    ASSERT_EQ(request_thread_stop(mThread), B_OK);
    ASSERT_TRUE(WaitUntil([&] { return mSender.done.load(); }));
    EXPECT_LT(system_time() - asked, kDeadline);
    EXPECT_EQ(mSender.result.load(), B_INTERRUPTED);

    // What was queued is still there, and the interrupted message is not.
    BMessage message;
    int received = 0;
    while (mListener.Receive(&message, 20000) == B_OK) {
        EXPECT_EQ(message.what, FourCC("fill"));
        ++received;
    }
    // As many as were put in, and all of them filler: the interrupted send neither lost a queued
    // message nor added its own.
    EXPECT_EQ(received, mQueued);
}

TEST_F(FullQueueTest, SenderWaitsUntilThereIsRoom) {
    // One sender on a full queue, one receiver making room.
    EXPECT_FALSE(mSender.done.load());
    BMessage message;
    // Taking out one message makes the room that the waiting sender needs.
    ASSERT_EQ(mListener.Receive(&message, kDeadline), B_OK);
    ASSERT_TRUE(WaitUntil([&] { return mSender.done.load(); }));
    EXPECT_EQ(mSender.result.load(), B_OK);
    // Starts at 1 for the message received above. With 10 queued, 9 fillers and the late message
    // follow, which makes 11.
    int received = 1;
    while (mListener.Receive(&message, 20000) == B_OK)
        ++received;
    EXPECT_EQ(received, mQueued + 1);
    // The loop ends on a Receive that times out and has to leave the message as it was, so this is
    // the last one that arrived: the waiting sender's message went behind the fillers.
    EXPECT_TRUE(message == Line("last"));
}

} // namespace
