#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

// The test pattern: every channel varies, so a swapped channel or a shifted row shows.
uint32_t PatternWord(int x, int y) {
    uint32_t red = (x * 37 + 11) & 0xff;
    uint32_t green = (y * 59 + 3) & 0xff;
    uint32_t blue = ((x + y) * 23) & 0xff;
    return 0xff000000u | red << 16 | green << 8 | blue;
}

std::unique_ptr<BBitmap> PatternBitmap(int width, int height) {
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGB32);
    auto* words = static_cast<uint32_t*>(bitmap->Bits());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            words[y * width + x] = PatternWord(x, y);
    return bitmap;
}

// Words that do not compress, so that a file of them is long enough to cut in half.
std::unique_ptr<BBitmap> NoiseBitmap(int width, int height) {
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGB32);
    auto* words = static_cast<uint32_t*>(bitmap->Bits());
    uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        words[i] = 0xff000000u | state >> 8;
    }
    return bitmap;
}

uint32_t WordAt(const BBitmap& bitmap, int x, int y) {
    const auto* bytes = static_cast<const uint8_t*>(bitmap.Bits());
    uint32_t word;
    std::memcpy(&word, bytes + y * bitmap.BytesPerRow() + x * 4, 4);
    return word;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string BigEndian32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian32(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian32(Crc32(type + data));
}

// A well-formed PNG header (with correct checksums) for a picture of the given size, and no
// pixel data: enough for a reader to learn the size.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    std::string ihdr =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IEND", "");
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ondara-pictures-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    std::string PathOf(const std::string& leaf) const { return (mFolder / leaf).string(); }

    fs::path mFolder;
};

struct RoundTrip {
    const char* format;
    bool lossless;
};

class PictureRoundTrip : public Pictures, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(PictureRoundTrip, WrittenPictureReadsBack) {
    const RoundTrip& c = GetParam();
    auto original = PatternBitmap(37, 21);
    std::string path = PathOf(std::string("pattern.") + c.format);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*original, path.c_str(), c.format), B_OK);

    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(path.c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ColorSpace(), B_RGB32);
    EXPECT_EQ(read->Bounds(), BRect(0, 0, 36, 20));
    EXPECT_EQ(read->BytesPerRow(), 37 * 4);
    EXPECT_EQ(read->BitsLength(), 37 * 4 * 21);
    if (!c.lossless)
        return;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(WordAt(*read, x, y), PatternWord(x, y)) << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureRoundTrip,
                         ::testing::Values(RoundTrip{"png", true}, RoundTrip{"bmp", true},
                                           RoundTrip{"ppm", true}, RoundTrip{"tiff", true},
                                           RoundTrip{"jpg", false}, RoundTrip{"webp", false}),
                         [](const auto& info) { return std::string(info.param.format); });

TEST_F(Pictures, PrimaryColorsBecomeTheirRgb32Words) {
    BBitmap colors(BRect(0, 0, 3, 0), B_RGB32);
    auto* words = static_cast<uint32_t*>(colors.Bits());
    const uint32_t expected[] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
    std::memcpy(words, expected, sizeof expected);
    std::string path = PathOf("colours.png");
    ASSERT_EQ(BTranslationUtils::PutBitmap(colors, path.c_str()), B_OK);

    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(path.c_str()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Bounds(), BRect(0, 0, 3, 0));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(WordAt(*read, x, 0), expected[x]) << x;
    // In memory: blue, green, red, then the fourth byte.
    const auto* bytes = static_cast<const uint8_t*>(read->Bits());
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xff);
    EXPECT_EQ(bytes[3], 0xff);
}

TEST_F(Pictures, BoundsAreInclusiveAndNotCapped) {
    struct Size {
        int width, height;
    };
    for (Size s : {Size{1, 1}, Size{7, 3}, Size{513, 10}, Size{10, 513}}) {
        auto bitmap = PatternBitmap(s.width, s.height);
        std::string path = PathOf("size.png");
        ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, path.c_str()), B_OK);
        std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(path.c_str()));
        ASSERT_NE(read, nullptr) << s.width << "x" << s.height;
        BRect b = read->Bounds();
        EXPECT_EQ(b, BRect(0, 0, s.width - 1, s.height - 1));
        EXPECT_EQ(static_cast<int>(b.right - b.left + 1), s.width);
        EXPECT_EQ(read->BitsLength(), s.width * s.height * 4);
        EXPECT_EQ(WordAt(*read, s.width - 1, s.height - 1), PatternWord(s.width - 1, s.height - 1));
    }
}

// Formats that the writer does not make, written out by hand.
TEST_F(Pictures, GreyAndPalettePicturesBecomeRgb32) {
    WriteBytes(PathOf("grey.pgm"), "P2\n3 1\n255\n0 128 255\n");
    std::unique_ptr<BBitmap> grey(BTranslationUtils::GetBitmap(PathOf("grey.pgm").c_str()));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->Bounds(), BRect(0, 0, 2, 0));
    EXPECT_EQ(WordAt(*grey, 0, 0), 0xff000000u);
    EXPECT_EQ(WordAt(*grey, 1, 0), 0xff808080u);
    EXPECT_EQ(WordAt(*grey, 2, 0), 0xffffffffu);

    // One pixel of palette entry 0 (pure red), LZW-coded with a minimum code size of 2.
    const unsigned char gif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0,    1,    0, 0x80, 0,
                                 0,   0xff, 0,   0,   0,   0,   0, 0x2c, 0,    0, 0,    0,
                                 1,   0,    1,   0,   0,   2,   2, 0x44, 0x01, 0, 0x3b};
    WriteBytes(PathOf("red.gif"), std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    std::unique_ptr<BBitmap> red(BTranslationUtils::GetBitmap(PathOf("red.gif").c_str()));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->Bounds(), BRect(0, 0, 0, 0));
    EXPECT_EQ(WordAt(*red, 0, 0), 0xffff0000u);
}

TEST_F(Pictures, ContentDecidesWhenTheSuffixLies) {
    auto bitmap = PatternBitmap(5, 4);
    std::string png = PathOf("really-a-png.jpg");
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, png.c_str(), "png"), B_OK);
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(png.c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WordAt(*read, 4, 3), PatternWord(4, 3));
}

TEST_F(Pictures, ReferenceAndPathReadTheSamePicture) {
    auto bitmap = PatternBitmap(6, 2);
    std::string path = PathOf("ref.png");
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, path.c_str()), B_OK);
    entry_ref ref(mFolder.c_str(), "ref.png");
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(&ref));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Bounds(), BRect(0, 0, 5, 1));
    EXPECT_EQ(std::memcmp(read->Bits(), bitmap->Bits(), 6 * 2 * 4), 0);
}

TEST_F(Pictures, UnreadableFilesGiveNoBitmap) {
    WriteBytes(PathOf("notes.txt"), "Not a picture at all.\n");
    WriteBytes(PathOf("notes.png"), "Not a picture either, whatever the name says.\n");
    WriteBytes(PathOf("empty.png"), "");
    fs::create_directory(mFolder / "folder.png");

    auto whole = NoiseBitmap(64, 64);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*whole, PathOf("whole.png").c_str()), B_OK);
    std::string bytes = ReadBytes(PathOf("whole.png"));
    ASSERT_GT(bytes.size(), 10000u);
    WriteBytes(PathOf("truncated.png"), bytes.substr(0, bytes.size() / 2));
    WriteBytes(PathOf("header-only.png"), bytes.substr(0, 33));
    WriteBytes(PathOf("zero-size.png"), PngHeaderOnly(0, 0));

    for (const char* leaf : {"missing.png", "notes.txt", "notes.png", "empty.png", "folder.png",
                             "truncated.png", "header-only.png", "zero-size.png"}) {
        std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(PathOf(leaf).c_str()));
        EXPECT_EQ(read, nullptr) << leaf;
        entry_ref ref(mFolder.c_str(), leaf);
        read.reset(BTranslationUtils::GetBitmap(&ref));
        EXPECT_EQ(read, nullptr) << leaf << " by reference";
    }
}

// 100000 × 100000 pixels would be 40 GB: refused, whether or not the header is followed by
// pixel data.
TEST_F(Pictures, HugeClaimedSizeIsRefused) {
    WriteBytes(PathOf("huge.png"), PngHeaderOnly(100000, 100000));
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(PathOf("huge.png").c_str()));
    EXPECT_EQ(read, nullptr);

    // The same claim with a valid first row of pixel data behind it.
    std::string ihdr =
        BigEndian32(100000) + BigEndian32(100000) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string file =
        std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
        PngChunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11)) +
        PngChunk("IEND", "");
    WriteBytes(PathOf("huge-data.png"), file);
    read.reset(BTranslationUtils::GetBitmap(PathOf("huge-data.png").c_str()));
    EXPECT_EQ(read, nullptr);
}

TEST_F(Pictures, MissingReferencesGiveNoBitmap) {
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const entry_ref*>(nullptr)), nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmap(""), nullptr);

    // A reference whose folder holds a readable picture, but which has no name itself.
    auto bitmap = PatternBitmap(2, 2);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("x.png").c_str()), B_OK);
    entry_ref unnamed;
    EXPECT_EQ(BTranslationUtils::GetBitmap(&unnamed), nullptr);
    entry_ref renamed(mFolder.c_str(), "x.png");
    renamed.set_name(nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmap(&renamed), nullptr);
}

TEST_F(Pictures, WriterRefusesWhatItCannotWrite) {
    auto bitmap = PatternBitmap(3, 3);
    BBitmap invalid(BRect(0, 0, -1, -1), B_RGB32);
    EXPECT_EQ(BTranslationUtils::PutBitmap(invalid, PathOf("invalid.png").c_str()), B_BAD_VALUE);
    EXPECT_FALSE(fs::exists(mFolder / "invalid.png"));
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, nullptr), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("x.png").c_str(), nullptr), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("x.nope").c_str(), "nope"), B_BAD_VALUE);
    EXPECT_FALSE(fs::exists(mFolder / "x.nope"));
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("no-folder/x.png").c_str()), B_ERROR);
    // The format name is not case sensitive.
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("upper.png").c_str(), "PNG"), B_OK);
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(PathOf("upper.png").c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WordAt(*read, 2, 2), PatternWord(2, 2));
}

} // namespace
