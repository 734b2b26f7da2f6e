// Runs the real ondara-make-maps program and reads what it wrote back through GetBitmap.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translation/TranslationUtils.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256;

// The exit status of ondara-make-maps run with these arguments, or -1 if it did not exit.
int RunMakeMaps(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    std::string program = ONDARA_MAKE_MAPS;
    argv.push_back(program.data());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int Red(uint32_t word) {
    return static_cast<int>(word >> 16 & 0xff);
}

class ExampleMapsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "ondara-maps-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        sFolder = pattern;
        // A folder that does not exist yet, two levels down: the program makes it.
        ASSERT_EQ(RunMakeMaps({(sFolder / "out" / "maps").string()}), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(sFolder, ignored);
    }

    // Reads one map, checks it is 256 × 256 and gives its words, row after row.
    static std::vector<uint32_t> Read(const char* leaf) {
        std::string path = (sFolder / "out" / "maps" / leaf).string();
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(path.c_str()));
        if (bitmap == nullptr) {
            ADD_FAILURE() << leaf << " cannot be read";
            return {};
        }
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, kSize - 1, kSize - 1)) << leaf;
        if (bitmap->BitsLength() != kSize * kSize * 4) {
            ADD_FAILURE() << leaf << " has " << bitmap->BitsLength() << " bytes";
            return {};
        }
        const auto* words = static_cast<const uint32_t*>(bitmap->Bits());
        return std::vector<uint32_t>(words, words + kSize * kSize);
    }

    static int RedAt(const std::vector<uint32_t>& map, int x, int y) {
        return Red(map[y * kSize + x]);
    }

    // Every tension stays in (0, 2]: red 1..255 means 1/256..255/256.
    static void ExpectPositiveTension(const std::vector<uint32_t>& map, const char* leaf) {
        int lowest = 255;
        for (uint32_t word : map)
            lowest = std::min(lowest, Red(word));
        EXPECT_GT(lowest, 0) << leaf;
    }

    static inline fs::path sFolder;
};

TEST_F(ExampleMapsTest, WritesEveryMapAndNothingElse) {
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(sFolder / "out" / "maps"))
        written.insert(entry.path().filename().string());
    std::set<std::string> expected = {"friction-absorbing-edges.png",
                                      "tension-double-slit.png",
                                      "tension-lens.png",
                                      "tension-shallow-ramp.png",
                                      "back-tiles.png",
                                      "back-grid.png",
                                      "back-gradient.png"};
    EXPECT_EQ(written, expected);
}

TEST_F(ExampleMapsTest, FrictionFallsSmoothlyTowardsEveryEdge) {
    auto map = Read("friction-absorbing-edges.png");
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(RedAt(map, 128, 128), 255);
    // The layer is at most 48 cells wide.
    EXPECT_EQ(RedAt(map, 48, 200), 255);
    EXPECT_EQ(RedAt(map, 200, 207), 255);
    // From the left edge inward along the middle row: rising, never falling, in steps of at
    // most 2 levels (a step reflects), full inside.
    for (int x = 1; x < 60; ++x) {
        EXPECT_GE(RedAt(map, x, 128), RedAt(map, x - 1, 128)) << x;
        EXPECT_LE(RedAt(map, x, 128), RedAt(map, x - 1, 128) + 2) << x;
    }
    // Damping at the edge, but no wall of it: friction 0 would send the wave back.
    EXPECT_LE(RedAt(map, 0, 128), 230);
    EXPECT_GE(RedAt(map, 0, 128), 200);
    EXPECT_LT(RedAt(map, 12, 128), RedAt(map, 36, 128));
    // The same profile from each side; corners as far in as their nearer edge.
    for (int d = 0; d < 60; ++d) {
        EXPECT_EQ(RedAt(map, 255 - d, 128), RedAt(map, d, 128)) << d;
        EXPECT_EQ(RedAt(map, 128, d), RedAt(map, d, 128)) << d;
        EXPECT_EQ(RedAt(map, 128, 255 - d), RedAt(map, d, 128)) << d;
        EXPECT_EQ(RedAt(map, d, d), RedAt(map, d, 128)) << d;
    }
}

TEST_F(ExampleMapsTest, DoubleSlitWallIsClosedExceptAtTwoSlits) {
    auto map = Read("tension-double-slit.png");
    ASSERT_FALSE(map.empty());
    // Find the wall: the columns with the most zero-tension pixels.
    std::vector<int> wallColumns;
    for (int x = 0; x < kSize; ++x) {
        int zeros = 0;
        for (int y = 0; y < kSize; ++y)
            zeros += RedAt(map, x, y) == 0;
        if (zeros > kSize / 2)
            wallColumns.push_back(x);
        else
            EXPECT_EQ(zeros, 0) << "stray zero tension in column " << x;
    }
    ASSERT_FALSE(wallColumns.empty());
    EXPECT_GE(wallColumns.front(), 75);
    EXPECT_LE(wallColumns.back(), 95);
    EXPECT_EQ(wallColumns.back() - wallColumns.front() + 1, int(wallColumns.size()));

    for (int x : wallColumns) {
        // Open runs down the wall column: exactly two, narrow, with tension the field has.
        std::vector<std::pair<int, int>> openings;
        for (int y = 0; y < kSize; ++y) {
            if (RedAt(map, x, y) == 0)
                continue;
            if (openings.empty() || openings.back().second != y - 1)
                openings.push_back({y, y});
            else
                openings.back().second = y;
            EXPECT_GE(RedAt(map, x, y), 64) << x << "," << y;
        }
        ASSERT_EQ(openings.size(), 2u) << "column " << x;
        for (auto [top, bottom] : openings) {
            EXPECT_LE(bottom - top + 1, 16);
            EXPECT_GT(top, 64);
            EXPECT_LT(bottom, 192);
        }
    }
    // Elsewhere a moderate, uniform tension.
    EXPECT_EQ(RedAt(map, 10, 10), RedAt(map, 200, 240));
    EXPECT_GE(RedAt(map, 10, 10), 64);
    EXPECT_LE(RedAt(map, 10, 10), 192);
}

TEST_F(ExampleMapsTest, LensIsSlowerThanItsSurroundings) {
    auto map = Read("tension-lens.png");
    ASSERT_FALSE(map.empty());
    ExpectPositiveTension(map, "tension-lens.png");
    int centre = RedAt(map, 128, 128);
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {10, 128}, {128, 245}})
        EXPECT_GT(RedAt(map, x, y), centre + 50) << x << "," << y;
    // Inside the disc the tension is even; the rim blends without overshoot.
    EXPECT_EQ(RedAt(map, 128 + 30, 128), centre);
    for (int x = 128; x < kSize; ++x)
        EXPECT_GE(RedAt(map, x, 128), RedAt(map, x - 1, 128)) << x;
}

TEST_F(ExampleMapsTest, RampFallsSteadilyAcross) {
    auto map = Read("tension-shallow-ramp.png");
    ASSERT_FALSE(map.empty());
    ExpectPositiveTension(map, "tension-shallow-ramp.png");
    for (int y = 0; y < kSize; ++y) {
        for (int x = 1; x < kSize; ++x) {
            ASSERT_LE(RedAt(map, x, y), RedAt(map, x - 1, y)) << x << "," << y;
            ASSERT_GE(RedAt(map, x, y), RedAt(map, x - 1, y) - 2) << "a step at " << x;
        }
    }
    EXPECT_GT(RedAt(map, 0, 100) - RedAt(map, 255, 100), 150);
}

TEST_F(ExampleMapsTest, BackMapsArePictures) {
    for (const char* leaf : {"back-tiles.png", "back-grid.png", "back-gradient.png"}) {
        auto map = Read(leaf);
        ASSERT_FALSE(map.empty()) << leaf;
        std::set<uint32_t> colors(map.begin(), map.end());
        EXPECT_GE(colors.size(), 3u) << leaf;
        for (uint32_t word : map)
            ASSERT_EQ(word >> 24, 0xffu) << leaf;
    }
    // The gradient is smooth and rich: many colours, and neighbours in the sky close together.
    auto gradient = Read("back-gradient.png");
    ASSERT_FALSE(gradient.empty());
    EXPECT_GT(std::set<uint32_t>(gradient.begin(), gradient.end()).size(), 2000u);
    EXPECT_LE(std::abs(RedAt(gradient, 40, 41) - RedAt(gradient, 40, 40)), 3);
}

TEST_F(ExampleMapsTest, RunningTwiceWritesTheSameBits) {
    fs::path again = sFolder / "again";
    ASSERT_EQ(RunMakeMaps({again.string()}), 0);
    for (const auto& entry : fs::directory_iterator(sFolder / "out" / "maps")) {
        std::unique_ptr<BBitmap> first(BTranslationUtils::GetBitmap(entry.path().c_str()));
        std::unique_ptr<BBitmap> second(
            BTranslationUtils::GetBitmap((again / entry.path().filename()).c_str()));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr) << entry.path().filename();
        ASSERT_EQ(first->BitsLength(), second->BitsLength());
        EXPECT_EQ(std::memcmp(first->Bits(), second->Bits(), first->BitsLength()), 0)
            << entry.path().filename();
    }
}

TEST(MakeMapsCommand, RefusesBadUse) {
    EXPECT_EQ(RunMakeMaps({}), 2);
    EXPECT_EQ(RunMakeMaps({"a", "b", "c"}), 2);
    EXPECT_EQ(RunMakeMaps({"a", ""}), 2);
    EXPECT_EQ(RunMakeMaps({""}), 2);
    // A folder that cannot be made: its parent is a file.
    std::string pattern = (fs::temp_directory_path() / "ondara-maps-file-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(RunMakeMaps({pattern + "/maps"}), 1);
    fs::remove(pattern);
}

} // namespace
