// Writing pictures: the format from the name, the file whole or not at all, and each failure
// of the file system told apart.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "translation/TranslationUtils.h"

namespace {

namespace fs = std::filesystem;

// Exercises BTranslationUtils::WriteBitmap against the real file system and judges the result from
// disk. Before a test, SetUp makes a private folder and a small bitmap with known pixels; TearDown
// removes the folder. The tests write that bitmap under chosen names, then check the leading
// bytes, the pixels read back, the permission bits or the status. Entries closes the loop: listing
// the whole folder exposes anything a write left beside its result.
class WriteBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/ondara-write-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
        // Both edges count, so 0 to 6 by 0 to 4 is 7 by 5 pixels: the 35 words filled below.
        mBitmap = std::make_unique<BBitmap>(BRect(0, 0, 6, 4), B_RGB32);
        auto* words = static_cast<uint32_t*>(mBitmap->Bits());
        // The largest index, 34, gives 0xffeeaa66: no byte carries into the next, alpha stays
        // 0xff, and the three colour bytes differ, so swapped channels would show.
        for (int32_t i = 0; i < 35; ++i)
            words[i] = 0xff000000u | static_cast<uint32_t>(i * 0x070503);
    }
    void TearDown() override {
        chmod(mFolder.c_str(), 0700);
        fs::remove_all(mFolder);
    }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order; sorting lets the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Head(const std::string& path, size_t bytes) {
        std::ifstream file(path, std::ios::binary);
        std::string head(bytes, '\0');
        file.read(head.data(), static_cast<std::streamsize>(bytes));
        // A short or missing file yields fewer bytes, so the comparison fails instead of matching
        // padding.
        head.resize(static_cast<size_t>(file.gcount()));
        return head;
    }

    std::string mFolder;
    std::unique_ptr<BBitmap> mBitmap;
};

// The extension names the format, in any case; none means PNG. Lossless ones read back the
// very pixels.
TEST_F(WriteBitmapTest, TheExtensionPicksTheFormat) {
    struct Case {
        const char* leaf;
        const char* magic;
        bool lossless;
    };
    // No signature may contain a zero byte, since strlen measures them; TIFF's is therefore cut to
    // three characters.
    const Case cases[] = {
        {"a.png", "\x89PNG", true},       {"b.PNG", "\x89PNG", true},
        {"c", "\x89PNG", true},           {"d.bmp", "BM", true},
        {"e.jpg", "\xff\xd8\xff", false}, {"f.jpeg", "\xff\xd8\xff", false},
        {"g.tiff", "II*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        ASSERT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path(c.leaf).c_str()), B_OK);
        EXPECT_EQ(Head(Path(c.leaf), std::strlen(c.magic)), c.magic);
        std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmap(Path(c.leaf).c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Bounds(), mBitmap->Bounds());
        if (c.lossless) {
            EXPECT_EQ(std::memcmp(back->Bits(), mBitmap->Bits(), mBitmap->BitsLength()), 0);
        }
    }
    EXPECT_EQ(Entries().size(), std::size(cases)); // nothing else left beside them
}

// Replacing a file keeps its permissions; through a link, the file the link points to is
// replaced and the link stays.
TEST_F(WriteBitmapTest, ReplacingKeepsPermissionsAndLinks) {
    const std::string target = Path("target.png");
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the mode is set.
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), Path("link.png").c_str()), 0);
    ASSERT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path("link.png").c_str()), B_OK);
    EXPECT_TRUE(fs::is_symlink(Path("link.png")));
    EXPECT_EQ(Head(target, 4), "\x89PNG");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.png", "target.png"}));
}

// Every failure has its own answer, and none leaves a file behind.
TEST_F(WriteBitmapTest, FailuresAreToldApartAndLeaveNothing) {
    // The superuser writes any folder whatever its mode; the kernel's own refuse it a file.
    const bool superuser = geteuid() == 0;
    const std::string locked = superuser ? "/sys/ondara.png" : Path("locked/ondara.png");
    if (!superuser) {
        ASSERT_TRUE(fs::create_directory(Path("locked")));
        ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
    }
    ASSERT_TRUE(fs::create_directory(Path("folder.png")));
    struct Case {
        std::string path;
        status_t status;
    };
    const Case cases[] = {
        {Path("missing/ondara.png"), B_ENTRY_NOT_FOUND},
        {locked, B_PERMISSION_DENIED},
        {"/dev/full", B_NOT_A_REGULAR_FILE},
        {Path("folder.png"), B_IS_A_DIRECTORY},
        {Path("ondara.xyz"), B_NOT_SUPPORTED},
        {"", B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, c.path.c_str()), c.status);
    }
    EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, nullptr), B_BAD_VALUE);
    {
        // A file size limit fails the write as a full disk does.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const status_t status = BTranslationUtils::WriteBitmap(*mBitmap, Path("big.png").c_str());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(status, B_DEVICE_FULL);
    }
    BBitmap invalid(BRect(0, 0, -1, -1), B_RGB32);
    EXPECT_EQ(BTranslationUtils::WriteBitmap(invalid, Path("invalid.png").c_str()), B_BAD_VALUE);

    std::vector<std::string> expected = {"folder.png"};
    if (!superuser)
        expected.push_back("locked");
    EXPECT_EQ(Entries(), expected);
    if (!superuser) {
        EXPECT_TRUE(fs::is_empty(Path("locked")));
    }
    EXPECT_FALSE(fs::exists(locked));
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    for (const auto& entry : fs::directory_iterator("/dev"))
        EXPECT_EQ(entry.path().filename().string().find("full."), std::string::npos);
}

// In memory, as in a file: the PNG bytes decode to the very pixels; a format no writer knows
// is refused without bytes.
TEST_F(WriteBitmapTest, EncodedInMemoryDecodesToThePixels) {
    std::string bytes;
    ASSERT_EQ(BTranslationUtils::EncodePicture(*mBitmap, "PNG", &bytes), B_OK);
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    PictureRead read = BTranslationUtils::DecodePicture(bytes.data(), bytes.size());
    ASSERT_EQ(read.status, PictureStatus::Read);
    ASSERT_EQ(read.bitmap->BitsLength(), mBitmap->BitsLength());
    EXPECT_EQ(std::memcmp(read.bitmap->Bits(), mBitmap->Bits(), mBitmap->BitsLength()), 0);

    std::string none;
    EXPECT_EQ(BTranslationUtils::EncodePicture(*mBitmap, "no-such-format", &none), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::EncodePicture(*mBitmap, nullptr, &none), B_BAD_VALUE);
    EXPECT_TRUE(none.empty());
}

// A name that is not a file's is refused at once and never written through: a pipe whose
// reader never reads would hold the saving thread for ever. A link to one is refused too.
TEST_F(WriteBitmapTest, WhatIsNotAFileIsRefusedAndNeverWrittenThrough) {
    // Noise, so that the picture is larger than a pipe holds.
    BBitmap noise(BRect(0, 0, 299, 299), B_RGB32);
    std::mt19937 random(7);
    auto* words = static_cast<uint32_t*>(noise.Bits());
    for (int32_t i = 0; i < 300 * 300; ++i)
        words[i] = 0xff000000u | (random() & 0xffffffu);
    const std::string fifo = Path("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string socketPath = Path("socket.png");
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink(fifo.c_str(), Path("link.png").c_str()), 0);
    // A writer that blocks is let go by closing the reader (its write then fails).
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    for (const std::string& path : {fifo, Path("link.png"), socketPath}) {
        SCOPED_TRACE(path);
        std::packaged_task<status_t()> task(
            [&] { return BTranslationUtils::WriteBitmap(noise, path.c_str()); });
        std::future<status_t> answer = task.get_future();
        std::thread writer(std::move(task));
        const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!answered && reader >= 0) {
            close(reader);
            reader = -1;
        }
        writer.join();
        EXPECT_TRUE(answered) << "the writer waits for the reader";
        EXPECT_EQ(answer.get(), B_NOT_A_REGULAR_FILE);
    }
    std::signal(SIGPIPE, previous);
    if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "bytes went through the pipe";
        close(reader);
    }
    close(listener);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fifo.png", "link.png", "socket.png"}));
}

// A name as long as a folder allows is saved: the temporary file beside it has a short name.
TEST_F(WriteBitmapTest, NamesUpToTheLimitAreSaved) {
    for (size_t length : {242u, 255u}) {
        const std::string leaf = std::string(length - 4, 'n') + ".png";
        SCOPED_TRACE(length);
        EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path(leaf).c_str()), B_OK);
        EXPECT_EQ(Head(Path(leaf), 4), "\x89PNG");
        // Replacing it takes the same way.
        EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path(leaf).c_str()), B_OK);
        EXPECT_EQ(Entries(), std::vector<std::string>{leaf});
        fs::remove(Path(leaf));
    }
}

// A format that would keep the picture at another size is refused: ICO and CUR hold at most 256
// pixels a side, ICNS only squares of a power of two from 16 to 1024.
TEST_F(WriteBitmapTest, AFormatThatCannotHoldThePictureIsRefused) {
    struct Case {
        const char* leaf;
        int32_t width;
        int32_t height;
        status_t status;
    };
    const Case cases[] = {
        {"a.ico", 256, 256, B_OK},
        {"b.ico", 257, 1, B_PICTURE_SIZE_NOT_HELD},
        {"c.ICO", 513, 513, B_PICTURE_SIZE_NOT_HELD},
        {"d.cur", 1, 256, B_OK},
        {"e.cur", 513, 513, B_PICTURE_SIZE_NOT_HELD},
        {"f.icns", 512, 512, B_OK},
        {"g.icns", 513, 513, B_PICTURE_SIZE_NOT_HELD},
        {"h.icns", 300, 200, B_PICTURE_SIZE_NOT_HELD},
        {"i.png", 513, 513, B_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        BBitmap bitmap(BRect(0, 0, c.width - 1, c.height - 1), B_RGB32);
        std::memset(bitmap.Bits(), 0x40, bitmap.BitsLength());
        ASSERT_EQ(BTranslationUtils::WriteBitmap(bitmap, Path(c.leaf).c_str()), c.status);
        if (c.status != B_OK) {
            EXPECT_FALSE(fs::exists(Path(c.leaf)));
            continue;
        }
        std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmap(Path(c.leaf).c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Bounds(), bitmap.Bounds()) << "kept at another size";
    }
}

} // namespace
