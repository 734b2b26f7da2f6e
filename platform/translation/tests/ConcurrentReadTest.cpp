// Two threads decode pictures at the same time, as the settings window and a new simulation
// window may: each gets its own, whole bitmap.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

TEST(ConcurrentRead, ThreadsDecodeAtTheSameTime) {
    std::string pattern = (fs::temp_directory_path() / "ondara-concurrent-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path folder = pattern;

    // One picture per format, each of a single colour, so a mixed-up result shows.
    const char* formats[] = {"png", "jpg", "bmp", "tiff"};
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        BBitmap bitmap(BRect(0, 0, 63, 31 + i), B_RGB32);
        auto* words = static_cast<uint32_t*>(bitmap.Bits());
        for (int p = 0; p < bitmap.BitsLength() / 4; ++p)
            words[p] = 0xff000000u | static_cast<uint32_t>(i * 60) << 16;
        paths.push_back((folder / (std::string("picture.") + formats[i])).string());
        ASSERT_EQ(BTranslationUtils::PutBitmap(bitmap, paths.back().c_str(), formats[i]), B_OK);
    }

    std::atomic<int> wrong{0};
    auto reader = [&](int first) {
        for (int round = 0; round < 20; ++round) {
            int i = (first + round) % 4;
            std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(paths[i].c_str()));
            if (read == nullptr || read->Bounds() != BRect(0, 0, 63, 31 + i)) {
                wrong.fetch_add(1);
                continue;
            }
            uint32_t word = *static_cast<const uint32_t*>(read->Bits());
            int red = static_cast<int>(word >> 16 & 0xff);
            if (std::abs(red - i * 60) > 8)
                wrong.fetch_add(1);
        }
    };
    {
        std::jthread a(reader, 0);
        std::jthread b(reader, 2);
    }
    EXPECT_EQ(wrong.load(), 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
