// Movies written frame by frame and read back with FFmpeg's own decoder: each container's
// frames all come back, and each failure is told apart and leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "media/MediaFile.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder of its own, so Entries() lists only what that test and its movies
// put there, and a stray file shows up as an extra name.
class MediaFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/ondara-movie-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
    }
    void TearDown() override {
        // A test may leave the folder at mode 0555, in which its entries cannot be removed; the
        // mode has to come back before remove_all.
        chmod(mFolder.c_str(), 0700);
        fs::remove_all(mFolder);
    }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives names in no fixed order; sorted, they can be compared with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string mFolder;
};

// A moving ramp: every frame differs from the one before.
std::vector<uint32_t> Frame(int32_t width, int32_t height, int32_t index) {
    // Red shifts by 3 a frame and blue by 9, green depends on the row alone, and the top byte
    // stays 0. Pixel (0, 0) of frame 36 has red 108 and blue 324 & 255 = 68: 0x6C0044.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<uint32_t>(((x + index * 3) & 255) << 16 |
                                                          ((y * 4) & 255) << 8 | (index * 9 & 255));
    return pixels;
}

TEST_F(MediaFileTest, EveryFrameWrittenIsReadBack) {
    struct Case {
        const char* leaf;
        const char* encoders; // those the extension may choose
    };
    // The upper-case WEBM also checks that the extension is recognised whatever its case.
    for (const Case& c : {Case{"lesson.mp4", "libx264 mpeg4"}, Case{"lesson.WEBM", "libvpx-vp9"}}) {
        SCOPED_TRACE(c.leaf);
        const media_video_format format{64, 48, 30, 2};
        constexpr int32_t kFrames = 37;
        {
            // The block ends the writer's life before the same path is opened for reading.
            BMediaFile movie(Path(c.leaf).c_str(), format);
            ASSERT_EQ(movie.InitCheck(), B_OK);
            EXPECT_NE(std::string(c.encoders).find(movie.EncoderName()), std::string::npos);
            for (int32_t i = 0; i < kFrames; ++i) {
                const std::vector<uint32_t> pixels = Frame(64, 48, i);
                ASSERT_EQ(movie.WriteFrame(pixels.data(), 64 * 4), B_OK);
            }
            // Nothing shows under the target's name until the movie is whole.
            EXPECT_FALSE(fs::exists(Path(c.leaf)));
            ASSERT_EQ(movie.CloseFile(), B_OK);
        }
        // The list must hold the movie alone, so a working file left beside it would fail here
        // too.
        EXPECT_EQ(Entries(), std::vector<std::string>{c.leaf});
        BMediaFile reading(Path(c.leaf).c_str());
        ASSERT_EQ(reading.InitCheck(), B_OK);
        EXPECT_EQ(reading.Width(), 64);
        EXPECT_EQ(reading.Height(), 48);
        EXPECT_EQ(reading.CountFrames(), kFrames);
        // The next case expects its own movie to be the folder's single entry.
        fs::remove(Path(c.leaf));
    }
}

TEST_F(MediaFileTest, FailuresAreToldApartAndLeaveNothing) {
    ASSERT_TRUE(fs::create_directory(Path("taken.mp4")));
    // The path is a std::string because Path returns a temporary, whose c_str() would dangle by
    // the time the loop runs.
    struct Case {
        std::string path;
        media_video_format format;
        status_t status;
    };
    const media_video_format good{64, 48, 30, 1};
    // Each case breaks one thing: the first four have a good format, the last two a usable name,
    // so the status points to a single cause.
    const std::vector<Case> cases = {
        {Path("lesson.avi"), good, B_NOT_SUPPORTED},
        {Path("lesson"), good, B_NOT_SUPPORTED},
        {Path("missing/lesson.mp4"), good, B_ENTRY_NOT_FOUND},
        {Path("taken.mp4"), good, B_IS_A_DIRECTORY},
        {Path("odd.mp4"), media_video_format{63, 48, 30, 1}, B_BAD_VALUE},
        {Path("empty.webm"), media_video_format{0, 0, 30, 1}, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BMediaFile movie(c.path.c_str(), c.format);
        EXPECT_EQ(movie.InitCheck(), c.status);
        const std::vector<uint32_t> pixels = Frame(64, 48, 0);
        // Any error will do for the write, but CloseFile must still report the status InitCheck
        // gave.
        EXPECT_NE(movie.WriteFrame(pixels.data(), 64 * 4), B_OK);
        EXPECT_EQ(movie.CloseFile(), c.status);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.mp4"});
    // The superuser writes any folder whatever its mode.
    if (geteuid() != 0) {
        // Mode 0555 lets the folder be read and entered, but nothing be created in it.
        ASSERT_EQ(chmod(mFolder.c_str(), 0555), 0);
        BMediaFile movie(Path("lesson.mp4").c_str(), good);
        EXPECT_EQ(movie.InitCheck(), B_PERMISSION_DENIED);
    }
    // What is not a movie cannot be counted.
    std::ofstream(Path("notes.mp4")) << "not a movie";
    BMediaFile reading(Path("notes.mp4").c_str());
    EXPECT_EQ(reading.CountFrames(), -1);
}

} // namespace
