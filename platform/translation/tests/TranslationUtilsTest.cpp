#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

// The test pattern: every channel varies, so a swapped channel or a shifted row shows.
uint32_t PatternWord(int x, int y) {
    // The factors 37, 59 and 23 are odd, so a channel repeats only after 256 steps and
    // neighbouring pixels differ. Pixel (4, 3) gives red 159, green 180 and blue 161, which is
    // 0xff9fb4a1.
    uint32_t red = (x * 37 + 11) & 0xff;
    uint32_t green = (y * 59 + 3) & 0xff;
    uint32_t blue = ((x + y) * 23) & 0xff;
    return 0xff000000u | red << 16 | green << 8 | blue;
}

// BRect edges are inclusive, hence the width - 1 and height - 1: a width of 37 has its right edge
// at 36. The words are indexed by y * width, which relies on 32-bit rows having no padding.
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
    // The fixed start value makes the noise the same on each run, so the length of the compressed
    // file does not vary from run to run either.
    uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift binds before the OR: the upper 24 bits of the state become the colour and the
        // top byte stays 0xff. The low bits of such a generator repeat quickly and would compress
        // better, so they are dropped.
        words[i] = 0xff000000u | state >> 8;
    }
    return bitmap;
}

// Steps through rows by BytesPerRow rather than by width, and copies the four bytes out instead of
// casting the pointer, so neither row padding nor alignment matters. The caller keeps x and y
// inside the bitmap; nothing is checked here.
uint32_t WordAt(const BBitmap& bitmap, int x, int y) {
    const auto* bytes = static_cast<const uint8_t*>(bitmap.Bits());
    uint32_t word;
    std::memcpy(&word, bytes + y * bitmap.BytesPerRow() + x * 4, 4);
    return word;
}

// Opening the stream truncates an existing file, so a test may reuse one name for several contents
// without bytes of the last one remaining. Binary mode keeps the bytes as they are.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The stream buffer iterator takes raw bytes, white space included, where formatted reading would
// skip some. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CRC that PNG puts behind each chunk, worked out bit by bit with the reflected polynomial.
// For the four bytes IEND, an end chunk without data, it gives 0xae426082.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Index 0 takes the top byte with a shift of 24 and index 3 the lowest with a shift of 0: 64
// becomes 00 00 00 40.
std::string BigEndian32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// IEND chunk with no data is therefore 12 bytes: length 0, four letters and the checksum.
std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian32(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian32(Crc32(type + data));
}

// A well-formed PNG header (with correct checksums) for a picture of the given size, and no
// pixel data: enough for a reader to learn the size.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    // The five bytes are depth 8, colour type 2 (RGB), then compression, filter and interlace
    // method 0. The explicit length is needed because the literal holds zero bytes, at which a
    // plain C string would end.
    std::string ihdr =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IEND", "");
}

// Keeps the low 16 bits and drops what lies above them: 24 becomes 18 00.
std::string LittleEndian16(uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8)};
}

// The low half goes first, so 0x00010002 becomes 02 00 01 00.
std::string LittleEndian32(uint32_t value) {
    return LittleEndian16(value & 0xffff) + LittleEndian16(value >> 16);
}

// A zlib stream of stored (uncompressed) blocks: enough for a PNG of any kind, written by hand.
std::string StoredZlib(const std::string& data) {
    // The two header bytes announce deflate with a 32 KB window. Read as the big-endian number
    // 0x7801 = 30721 they must divide by 31, and 31 * 991 does.
    std::string out("\x78\x01", 2);
    size_t at = 0;
    // The loop runs at least once, so that empty data still yields one final block of length 0; a
    // stream without a final block would be unfinished.
    do {
        // A stored block has a 16-bit length field, so longer data is split: 70000 bytes become
        // blocks of 65535 and 4465.
        size_t length = std::min<size_t>(65535, data.size() - at);
        // Bit 0 marks the last block and the next two bits, both 0, mean stored. The rest of the
        // byte is padding, as a stored block's length starts on a byte boundary.
        out += static_cast<char>(at + length == data.size() ? 1 : 0);
        out += LittleEndian16(static_cast<uint32_t>(length));
        // The length is repeated with its bits inverted, which a decoder compares before it takes
        // the bytes.
        out += LittleEndian16(static_cast<uint32_t>(~length & 0xffff));
        out += data.substr(at, length);
        at += length;
    } while (at < data.size());
    // The Adler-32 checksum of the uncompressed data: a starts at 1 and b sums the values of a,
    // both modulo 65521. A single zero byte leaves a = 1 and b = 1, so 0x00010001. Unlike the
    // block lengths it is stored big-endian.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + BigEndian32(b << 16 | a);
}

// A PNG of any colour type and depth; rows holds each row's filter byte and its samples.
std::string Png(uint32_t width, uint32_t height, int depth, int colorType, const std::string& rows,
                const std::string& chunksBeforeData = "") {
    // The caller keeps rows in step with these values. A row of two pixels takes 1 + 2 bytes for
    // an 8-bit palette picture but 1 + 2 * 3 * 2 = 13 bytes for 16-bit RGB.
    std::string ihdr = BigEndian32(width) + BigEndian32(height) +
                       std::string{static_cast<char>(depth), static_cast<char>(colorType), 0, 0, 0};
    // The extra chunks go between IHDR and IDAT because PNG wants PLTE and tRNS ahead of the pixel
    // data, in that order.
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + chunksBeforeData +
           PngChunk("IDAT", StoredZlib(rows)) + PngChunk("IEND", "");
}

// The header of a 24-bit BMP of that size (rows bottom up, each padded to 4 bytes), without
// its pixels.
std::string BmpHeader(uint32_t width, uint32_t height) {
    // Integer division rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets (15 + 3)
    // / 4 * 4 = 16, while 40 needs 120 and stays at 120.
    const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t dataBytes = rowBytes * height;
    // The pixels start at 54, which is the 14-byte file header plus the 40-byte info header. The
    // sizes count the pixel bytes even though none follow, so a reader finds the file shorter than
    // it claims.
    return "BM" + LittleEndian32(54 + dataBytes) + LittleEndian32(0) + LittleEndian32(54) +
           LittleEndian32(40) + LittleEndian32(width) + LittleEndian32(height) + LittleEndian16(1) +
           LittleEndian16(24) + LittleEndian32(0) + LittleEndian32(dataBytes) +
           LittleEndian32(2835) + LittleEndian32(2835) + LittleEndian32(0) + LittleEndian32(0);
}

// GIF image data for palette indices, LZW-coded the simplest way a decoder must take: every
// code a literal of 9 bits, a clear code before the table would grow past them.
std::string GifImageData(const std::vector<uint8_t>& indices) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        // Code 256 clears the table. After it a decoder adds an entry from the second literal on,
        // starting at 258, so 250 literals reach 506. That stays under 512, where codes would grow
        // to 10 bits.
        if (i % 250 == 0)
            codes.push_back(256);
        codes.push_back(indices[i]);
    }
    // Code 257 ends the picture data.
    codes.push_back(257);
    std::string packed;
    uint32_t bits = 0;
    int count = 0;
    for (uint32_t code : codes) {
        // Codes are packed lowest bit first. At most 7 bits wait from the last round, so 16 bits
        // are held at once. Clear code 256 gives the byte 0x00 and leaves one set bit; a literal 1
        // then makes 3, so the next byte is 0x03.
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            packed += static_cast<char>(bits & 0xff);
    }
    // The last bits go out in a byte of their own, filled up with zeros; without it the end code
    // could be lost.
    if (count > 0)
        packed += static_cast<char>(bits & 0xff);
    // The first byte is the minimum code size, 8 bits per index, from which a decoder derives the
    // starting width of 9 bits.
    std::string out(1, '\x08');
    // The packed bytes are cut into sub-blocks because the length in front of each is a single
    // byte, 255 at most. A block of length 0 closes the list.
    for (size_t at = 0; at < packed.size(); at += 255) {
        std::string block = packed.substr(at, 255);
        out += static_cast<char>(block.size()) + block;
    }
    return out + std::string(1, '\0');
}

// 256 colours, entry i being (i, 255 − i, i / 2).
std::string GifPalette() {
    // Gives 768 bytes. Values over 127 turn negative where char is signed, but the byte stored is
    // the same.
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette +=
            std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    return palette;
}

// The word a decoded pixel of that palette entry should have, so it must follow the formula in
// GifPalette. Entry 30 is (30, 225, 15), which gives 0xff1ee10f.
uint32_t GifColor(int index) {
    return 0xff000000u | static_cast<uint32_t>(index) << 16 |
           static_cast<uint32_t>(255 - index) << 8 | static_cast<uint32_t>(index / 2);
}

// A rectangle of one colour inside the GIF's screen; left and top count from the screen's upper
// left corner.
struct GifFrame {
    uint16_t left, top, width, height;
    uint8_t index; // every pixel of the frame
};

// A GIF89a of one or more frames; with a global palette or with a palette per frame only.
std::string Gif(uint16_t width, uint16_t height, const std::vector<GifFrame>& frames,
                bool globalPalette = true) {
    // In 0xf7 the top bit says that a global palette follows, and the low three bits, 7, give its
    // size as 2^(7 + 1) = 256 entries. The two zeros are the background index and the aspect
    // ratio.
    std::string out = "GIF89a" + LittleEndian16(width) + LittleEndian16(height) +
                      std::string{static_cast<char>(globalPalette ? 0xf7 : 0x00), 0, 0};
    if (globalPalette)
        out += GifPalette();
    for (const GifFrame& f : frames) {
        out += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms, no transparency
        // 0x87 sets the same flag and size for a palette that belongs to this frame alone; 0x00
        // sends the decoder to the global one.
        out += "\x2c" + LittleEndian16(f.left) + LittleEndian16(f.top) + LittleEndian16(f.width) +
               LittleEndian16(f.height) + std::string(1, globalPalette ? '\x00' : '\x87');
        // A frame's own palette stands between its descriptor and its image data.
        if (!globalPalette)
            out += GifPalette();
        out += GifImageData(std::vector<uint8_t>(size_t{f.width} * f.height, f.index));
    }
    return out + ";";
}

// An uncompressed little-endian TIFF of 8-bit CMYK pixels, one strip.
std::string CmykTiff(uint32_t width, uint32_t height, const std::string& pixels) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Must equal the number of rows in the table below, since both offsets are derived from it.
    // TIFF also wants the rows in ascending order of tag.
    const uint32_t entries = 11;
    // The 8-byte header, the 2-byte count, 11 entries of 12 bytes and the 4-byte link to a next
    // directory make 146. The four 16-bit depths take 8 bytes there, so the pixels begin at 154.
    const uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const uint32_t dataOffset = bitsOffset + 8;
    // Type 3 is a 16-bit value and type 4 a 32-bit one. Tag 262 with value 5 declares separated
    // inks and tag 332 with value 1 says they are CMYK; 277 gives four samples per pixel. One
    // strip holds all rows, so 278 is the height and 279 the whole pixel size.
    const Entry table[] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 4, bitsOffset},
        {259, 3, 1, 1},     {262, 3, 1, 5},      {273, 4, 1, dataOffset},
        {277, 3, 1, 4},     {278, 4, 1, height}, {279, 4, 1, width * height * 4},
        {284, 3, 1, 1},     {332, 3, 1, 1},
    };
    std::string out = "II" + LittleEndian16(42) + LittleEndian32(8) + LittleEndian16(entries);
    // A single 16-bit value sits in the first half of the 4-byte field. The four depths of tag 258
    // need 8 bytes and do not fit, so that entry holds their offset instead.
    for (const Entry& e : table)
        out += LittleEndian16(e.tag) + LittleEndian16(e.type) + LittleEndian32(e.count) +
               (e.type == 3 && e.count == 1 ? LittleEndian16(e.value) + LittleEndian16(0)
                                            : LittleEndian32(e.value));
    // An offset of 0 says that no further directory follows.
    out += LittleEndian32(0);
    for (int i = 0; i < 4; ++i)
        out += LittleEndian16(8);
    return out + pixels;
}

// A PNG that claims that size and holds one row of pixel data: a reader learns the size
// from it, and a decoder finds it cut short.
std::string PngClaiming(uint32_t width, uint32_t height) {
    std::string ihdr =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // One row is a filter byte and three bytes per pixel, 193 bytes for a width of 64. The width
    // is capped at 4096 here, so a claim of 100000 pixels costs 12289 bytes and not more. With a
    // height of 1 and a width within the cap the row is the complete picture.
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", StoredZlib(std::string(1 + 3 * size_t{std::min(width, 4096u)}, '\0'))) +
           PngChunk("IEND", "");
}

// Gives each test a new, empty folder and removes it afterwards, so tests can use the same file
// names without seeing each other's files.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ondara-pictures-XXXXXX").string();
        // mkdtemp writes the chosen letters over the XXXXXX in place, which is why it needs the
        // string's writable buffer and why pattern holds the real name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override {
        // With an error_code remove_all reports trouble there instead of throwing, so a failed
        // clean-up does not fail the test.
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    std::string PathOf(const std::string& leaf) const { return (mFolder / leaf).string(); }

    fs::path mFolder;
};

// A format to write and read back; lossless decides whether the pixels are compared as well or
// only the size and layout.
struct RoundTrip {
    const char* format;
    bool lossless;
};

// Joins the temporary folder with the parameter, so each format runs as a test of its own.
class PictureRoundTrip : public Pictures, public ::testing::WithParamInterface<RoundTrip> {};

// The odd size makes padding errors visible: in a 24-bit BMP a row of 37 pixels takes 111 bytes
// and is padded to 112, so a reader that forgot the padding byte would shift each following row.
TEST_P(PictureRoundTrip, WrittenPictureReadsBack) {
    const RoundTrip& c = GetParam();
    auto original = PatternBitmap(37, 21);
    std::string path = PathOf(std::string("pattern.") + c.format);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*original, path.c_str(), c.format), B_OK);

    // The returned bitmap belongs to the caller, so it goes straight into a unique_ptr.
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(path.c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ColorSpace(), B_RGB32);
    EXPECT_EQ(read->Bounds(), BRect(0, 0, 36, 20));
    EXPECT_EQ(read->BytesPerRow(), 37 * 4);
    EXPECT_EQ(read->BitsLength(), 37 * 4 * 21);
    // Lossy compression changes the words, so for those formats only the checks above count.
    if (!c.lossless)
        return;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(WordAt(*read, x, y), PatternWord(x, y)) << "pixel " << x << "," << y;
}

// The format name becomes the end of the test's name, so it may hold only characters that gtest
// allows there, such as letters and digits.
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
    // The first pixel is red, 0xffff0000, so on a little-endian machine its bytes run 00 00 ff ff.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xff);
    EXPECT_EQ(bytes[3], 0xff);
}

// A bitmap of 7 by 3 pixels has the bounds (0, 0, 6, 2), so its width is right - left + 1.
TEST_F(Pictures, BoundsAreInclusiveAndNotCapped) {
    struct Size {
        int width, height;
    };
    // 1 x 1 is the smallest picture, with all edges at 0. 513 is tried in each direction, one more
    // than the limit of 512 that another test asks for, to show that reading without a limit
    // argument does not stop there.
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
        // The last pixel is the one most likely to be wrong if a row were too long or too short,
        // since such errors add up from row to row.
        EXPECT_EQ(WordAt(*read, s.width - 1, s.height - 1), PatternWord(s.width - 1, s.height - 1));
    }
}

// Formats that the writer does not make, written out by hand.
TEST_F(Pictures, GreyAndPalettePicturesBecomeRgb32) {
    // A text PGM with a top value of 255 needs no scaling, so 128 becomes 0x80 in all three
    // channels.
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
    // sizeof gives the length because the array holds zero bytes. Its image bytes 0x44 0x01, read
    // lowest bit first in 3-bit codes, are 4 (clear), 0 (the red entry) and 5 (end).
    WriteBytes(PathOf("red.gif"), std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    std::unique_ptr<BBitmap> red(BTranslationUtils::GetBitmap(PathOf("red.gif").c_str()));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->Bounds(), BRect(0, 0, 0, 0));
    EXPECT_EQ(WordAt(*red, 0, 0), 0xffff0000u);
}

TEST_F(Pictures, ContentDecidesWhenTheSuffixLies) {
    auto bitmap = PatternBitmap(5, 4);
    std::string png = PathOf("really-a-png.jpg");
    // The format argument, not the suffix, decides what is written, so the file holds PNG data
    // under a .jpg name. A reader that picked its decoder by suffix would fail on it.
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
    // Comparing 6 * 2 * 4 = 48 bytes in one go works because neither bitmap has row padding.
    EXPECT_EQ(std::memcmp(read->Bits(), bitmap->Bits(), 6 * 2 * 4), 0);
}

TEST_F(Pictures, UnreadableFilesGiveNoBitmap) {
    WriteBytes(PathOf("notes.txt"), "Not a picture at all.\n");
    WriteBytes(PathOf("notes.png"), "Not a picture either, whatever the name says.\n");
    WriteBytes(PathOf("empty.png"), "");
    fs::create_directory(mFolder / "folder.png");

    // Noise hardly compresses: 64 * 64 pixels of three colour bytes are 12288 bytes. The size
    // check below makes sure that the cut at half the file falls inside the pixel data.
    auto whole = NoiseBitmap(64, 64);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*whole, PathOf("whole.png").c_str()), B_OK);
    std::string bytes = ReadBytes(PathOf("whole.png"));
    ASSERT_GT(bytes.size(), 10000u);
    WriteBytes(PathOf("truncated.png"), bytes.substr(0, bytes.size() / 2));
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 of checksum. The size is valid, but nothing follows it.
    WriteBytes(PathOf("header-only.png"), bytes.substr(0, 33));
    WriteBytes(PathOf("zero-size.png"), PngHeaderOnly(0, 0));

    // missing.png is never created. Each name is tried by path and by reference, as the two
    // overloads must refuse alike.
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
    // The 11 bytes of IDAT are a complete zlib stream: the 2-byte header, a final stored block of
    // length 0 with its inverted length, and the checksum 1. It is what StoredZlib gives for empty
    // data.
    std::string file =
        std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
        PngChunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11)) +
        PngChunk("IEND", "");
    WriteBytes(PathOf("huge-data.png"), file);
    read.reset(BTranslationUtils::GetBitmap(PathOf("huge-data.png").c_str()));
    EXPECT_EQ(read, nullptr);
}

// The picture fuzz target's seeds that claim a huge size, one in each format a claim can be
// made in with a few bytes, and those just past the settings panel's 512-pixel side or past
// the largest picture: each is refused from its header, with the size it claims.
TEST_F(Pictures, TheFuzzSeedsThatClaimHugeSizesAreRefusedFromTheirHeaders) {
    struct Case {
        const char* seed;
        int32_t width;
        int32_t height;
        int32_t maxSide;
    };
    const Case cases[] = {
        {"huge-claim.png", 100000, 100000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.tif", 100000, 100000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.svg", 100000, 100000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.gif", 65535, 65535, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.jpg", 30000, 30000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.ppm", 30000, 30000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.pgm", 30000, 30000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.pbm", 30000, 30000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.xbm", 2000, 2000, BTranslationUtils::kMaxPictureSide},
        {"over-picture-1025x1.tga", 1025, 1, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.xpm", 30000, 30000, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.webp", 16384, 16384, BTranslationUtils::kMaxPictureSide},
        {"huge-claim.bmp", 16000, 16000, BTranslationUtils::kMaxPictureSide},
        {"over-picture-1025x1.png", 1025, 1, BTranslationUtils::kMaxPictureSide},
        {"over-map-513x2.png", 513, 2, 512},
        {"over-map-513x1.bmp", 513, 1, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string path = std::string(PICTURE_FUZZ_SEEDS) + "/" + c.seed;
        ASSERT_TRUE(fs::exists(path));
        PictureRead read = BTranslationUtils::ReadPicture(path.c_str(), c.maxSide);
        EXPECT_EQ(read.status, PictureStatus::TooLarge);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        EXPECT_EQ(read.bitmap, nullptr);
    }
    // Past the panel's side only: a loader, which takes up to the largest picture, reads them.
    for (const char* seed : {"over-map-513x2.png", "over-map-513x1.bmp"}) {
        SCOPED_TRACE(seed);
        const std::string path = std::string(PICTURE_FUZZ_SEEDS) + "/" + seed;
        EXPECT_EQ(BTranslationUtils::ReadPicture(path.c_str()).status, PictureStatus::Read);
    }
}

TEST_F(Pictures, MissingReferencesGiveNoBitmap) {
    // The casts choose the overload; a bare nullptr would fit both pointer types and be ambiguous.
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
    // With inclusive edges a right edge of -1 means a width of -1 - 0 + 1 = 0, so this bitmap has
    // no pixels.
    BBitmap invalid(BRect(0, 0, -1, -1), B_RGB32);
    EXPECT_EQ(BTranslationUtils::PutBitmap(invalid, PathOf("invalid.png").c_str()), B_BAD_VALUE);
    // The refusal has to come before the file is created, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(mFolder / "invalid.png"));
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, nullptr), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("x.png").c_str(), nullptr), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("x.nope").c_str(), "nope"), B_BAD_VALUE);
    EXPECT_FALSE(fs::exists(mFolder / "x.nope"));
    // The arguments are valid here and the folder is what is missing, so the answer is B_ERROR and
    // not B_BAD_VALUE.
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("no-folder/x.png").c_str()), B_ERROR);
    // The format name is not case sensitive.
    EXPECT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("upper.png").c_str(), "PNG"), B_OK);
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(PathOf("upper.png").c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WordAt(*read, 2, 2), PatternWord(2, 2));
}

// A picture of every kind that needs care, as bytes the test makes: what reading it gives.
struct Fixture {
    const char* name;
    // A function rather than a string, so the bytes are made when the test reaches the case. Some
    // need the writer and a scratch file.
    std::function<std::string()> bytes;
    // The status expected alike from ReadPicture and DecodePicture; GetBitmap must give a bitmap
    // exactly when it is Read.
    PictureStatus status;
    int32_t width = 0, height = 0;                        // Read and TooLarge
    std::vector<std::pair<BPoint, uint32_t>> pixels = {}; // Read: words at those pixels
};

// Keeps the first part of the bytes, share being between 0 and 1, and rounds down: half of 1001
// bytes is 500.
std::string Cut(const std::string& bytes, double share) {
    return bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * share));
}

// A file of this process's own, for the writer to write a fixture into.
fs::path ScratchPath(const char* format) {
    // The process id keeps test processes that run side by side apart. Within one process the name
    // depends on the format alone, so a caller has to be done with the file before the next one
    // writes that format.
    return fs::temp_directory_path() /
           ("ondara-fixture-" + std::to_string(getpid()) + "." + format);
}

std::string WrittenAs(const char* format, int width, int height) {
    fs::path path = ScratchPath(format);
    auto bitmap = NoiseBitmap(width, height);
    // An empty string stands for failure; it stays empty through Cut, and the test that uses the
    // fixtures stops on it.
    if (BTranslationUtils::PutBitmap(*bitmap, path.c_str(), format) != B_OK)
        return std::string();
    std::string bytes = ReadBytes(path);
    fs::remove(path);
    return bytes;
}

// A black PNG of that size (it compresses to almost nothing), as the one icon of an ICNS file,
// a format whose header tells no size.
std::string IcnsHolding(int side) {
    fs::path path = ScratchPath("png");
    BBitmap black(BRect(0, 0, side - 1, side - 1), B_RGB32);
    if (BTranslationUtils::PutBitmap(black, path.c_str(), "png") != B_OK)
        return std::string();
    std::string png = ReadBytes(path);
    fs::remove(path);
    const auto length = static_cast<uint32_t>(png.size());
    // Both lengths include their own headers: the entry is 8 bytes plus the PNG, and the file adds
    // 8 more for its header, hence 16.
    return "icns" + BigEndian32(16 + length) + "ic10" + BigEndian32(8 + length) + png;
}

const std::vector<Fixture>& Fixtures() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<Fixture> fixtures = {
        {"cut png", [] { return Cut(WrittenAs("png", 64, 64), 0.5); }, PictureStatus::NotAPicture},
        {"png header alone", [] { return PngClaiming(64, 64); }, PictureStatus::NotAPicture},
        {"zero-sized png", [] { return PngHeaderOnly(0, 0); }, PictureStatus::NotAPicture},
        {"png of 0 x 5", [] { return PngHeaderOnly(0, 5); }, PictureStatus::NotAPicture},
        // Its missing rows were whatever the heap held.
        {"cut bmp", [] { return Cut(WrittenAs("bmp", 64, 64), 0.6); }, PictureStatus::NotAPicture},
        {"bmp header alone", [] { return BmpHeader(40, 30); }, PictureStatus::NotAPicture},
        // Decoded whole (107 MB) before anything refused it.
        {"bmp of 1572887 x 17", [] { return BmpHeader(1572887, 17); }, PictureStatus::TooLarge,
         1572887, 17},
        // Beyond the decoder's own limit, it was refused as unreadable.
        {"png of 6000 x 6000", [] { return PngClaiming(6000, 6000); }, PictureStatus::TooLarge,
         6000, 6000},
        {"png of 1025 x 1", [] { return PngClaiming(1025, 1); }, PictureStatus::TooLarge, 1025, 1},
        {"png of 100000 x 100000", [] { return PngClaiming(100000, 100000); },
         PictureStatus::TooLarge, 100000, 100000},
        // Palette entry 0 red and transparent, entry 1 green: colours are kept, opaque.
        {"palette png",
         [] {
             // The row is filter byte 0 and the indices 0 and 1. The explicit lengths keep the
             // zero bytes. tRNS has one byte, alpha 0 for entry 0; entries beyond its end count as
             // opaque.
             return Png(2, 1, 8, 3, std::string("\0\0\1", 3),
                        PngChunk("PLTE", std::string("\xff\0\0\0\xff\0", 6)) +
                            PngChunk("tRNS", std::string(1, '\0')));
         },
         PictureStatus::Read,
         2,
         1,
         {{BPoint(0, 0), 0xffff0000u}, {BPoint(1, 0), 0xff00ff00u}}},
        {"16-bit png",
         [] {
             // Both bytes of each 16-bit sample are equal, so 0x1212 becomes 0x12 whether a
             // decoder keeps the high byte or scales by 257. The expected word does not depend on
             // which it does.
             return Png(2, 1, 16, 2, std::string("\0\x12\x12\xab\xab\xfe\xfe\0\0\0\0\xff\xff", 13));
         },
         PictureStatus::Read,
         2,
         1,
         {{BPoint(0, 0), 0xff12abfeu}, {BPoint(1, 0), 0xff0000ffu}}},
        {"grey and alpha png",
         [] { return Png(2, 1, 8, 4, std::string("\0\x40\x00\xc0\xff", 5)); },
         PictureStatus::Read,
         2,
         1,
         {{BPoint(0, 0), 0xff404040u}, {BPoint(1, 0), 0xffc0c0c0u}}},
        {"cmyk tiff",
         [] { return CmykTiff(2, 1, std::string("\0\xff\xff\0\0\0\0\xff", 8)); },
         PictureStatus::Read,
         2,
         1,
         {{BPoint(0, 0), 0xffff0000u}, {BPoint(1, 0), 0xff000000u}}},
        // The first frame of an animation.
        {"animated gif",
         [] {
             // The second frame covers the whole screen in another colour, so a decoder that gave
             // the last frame would show GifColor(200).
             return Gif(3, 2, {{0, 0, 3, 2, 1}, {0, 0, 3, 2, 200}});
         },
         PictureStatus::Read,
         3,
         2,
         {{BPoint(0, 0), GifColor(1)}, {BPoint(2, 1), GifColor(1)}}},
        // No palette for the screen: what the frame does not cover had a top byte of 0.
        {"gif frame smaller than its screen",
         [] {
             // The frame covers columns and rows 2 to 5: (3, 3) lies inside it, (0, 0) and (7, 7)
             // outside.
             return Gif(8, 8, {{2, 2, 4, 4, 30}}, false);
         },
         PictureStatus::Read,
         8,
         8,
         {{BPoint(0, 0), 0xff000000u}, {BPoint(7, 7), 0xff000000u}, {BPoint(3, 3), GifColor(30)}}},
        // The decoder fills what is missing with black.
        {"cut gif",
         [] {
             // The file is 2619 bytes long, of which 799 come before the image data. Half of it,
             // 1309 bytes, leaves codes for about 450 of the 1600 pixels, so the first pixel is
             // there and the last is not.
             return Cut(Gif(40, 40, {{0, 0, 40, 40, 77}}), 0.5);
         },
         PictureStatus::Read,
         40,
         40,
         {{BPoint(0, 0), GifColor(77)}, {BPoint(39, 39), 0xff000000u}}},
        // The decoder fills what is missing with grey.
        {"cut jpeg",
         [] { return Cut(WrittenAs("jpg", 64, 64), 0.6); },
         PictureStatus::Read,
         64,
         64,
         {{BPoint(63, 63), 0xff808080u}}},
        {"icns of 64 x 64",
         [] { return IcnsHolding(64); },
         PictureStatus::Read,
         64,
         64,
         {{BPoint(63, 63), 0xff000000u}}},
        // Its size shows only once decoded: the decoders' memory bound refuses it first.
        {"icns of 2100 x 2100", [] { return IcnsHolding(2100); }, PictureStatus::NotAPicture},
        {"not a picture", [] { return std::string("Not a picture at all.\n"); },
         PictureStatus::NotAPicture},
    };
    return fixtures;
}

// Runs each fixture through GetBitmap, ReadPicture and DecodePicture, which must agree on the
// outcome and, for a picture that is read, on the pixels.
TEST_F(Pictures, EachKindOfPictureIsReadOrRefusedAsItShouldBe) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string bytes = f.bytes();
        ASSERT_FALSE(bytes.empty());
        // The name has no suffix, so only the content can tell the kind. Each fixture overwrites
        // the one before it.
        const std::string path = PathOf("fixture");
        WriteBytes(path, bytes);
        std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(path.c_str()));
        EXPECT_EQ(read != nullptr, f.status == PictureStatus::Read);

        PictureRead fromFile = BTranslationUtils::ReadPicture(path.c_str());
        PictureRead fromBytes = BTranslationUtils::DecodePicture(bytes.data(), bytes.size());
        for (const PictureRead* picture : {&fromFile, &fromBytes}) {
            ASSERT_EQ(picture->status, f.status);
            EXPECT_EQ(picture->bitmap != nullptr, f.status == PictureStatus::Read);
            // No size is expected of something that is not a picture, so width, height and bounds
            // are left unchecked for it.
            if (f.status == PictureStatus::NotAPicture)
                continue;
            EXPECT_EQ(picture->width, f.width);
            EXPECT_EQ(picture->height, f.height);
            // A refused picture still reports its size: 6000 x 6000 comes with the bounds (0, 0,
            // 5999, 5999) and no bitmap. The largest side used, 1572887, is below 2^24 and so
            // exact as a float.
            EXPECT_EQ(picture->bounds, BRect(0, 0, static_cast<float>(f.width - 1),
                                             static_cast<float>(f.height - 1)));
        }
        if (f.status != PictureStatus::Read)
            continue;
        ASSERT_NE(read, nullptr);
        // Checked with ASSERT before any pixel is touched, because the comparisons below would
        // read out of range in a bitmap of another size.
        ASSERT_EQ(read->Bounds(), fromFile.bounds);
        EXPECT_EQ(std::memcmp(read->Bits(), fromBytes.bitmap->Bits(),
                              static_cast<size_t>(read->BitsLength())),
                  0);
        for (const auto& [where, word] : f.pixels)
            EXPECT_EQ(WordAt(*read, static_cast<int>(where.x), static_cast<int>(where.y)), word)
                << "at " << where.x << "," << where.y;
        // Every pixel is an opaque 0xffRRGGBB word.
        const auto* words = static_cast<const uint32_t*>(read->Bits());
        // The fourth byte has to be 0xff even where the source had transparency or a frame left
        // the screen uncovered.
        const int32_t count = read->BitsLength() / 4;
        EXPECT_EQ(std::count_if(words, words + count, [](uint32_t w) { return w >> 24 != 0xff; }),
                  0);
    }
}

// A smaller limit is the caller's; no limit goes past the platform's own.
TEST_F(Pictures, TheCallerCanAskForASmallerLimit) {
    auto bitmap = PatternBitmap(513, 10);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("wide.png").c_str()), B_OK);
    // The limit applies to a side and is inclusive: 513 x 10 is refused at 512 and read at 513.
    // The size is reported with the refusal, so a caller can say how large the picture was.
    PictureRead map = BTranslationUtils::ReadPicture(PathOf("wide.png").c_str(), 512);
    EXPECT_EQ(map.status, PictureStatus::TooLarge);
    EXPECT_EQ(map.width, 513);
    EXPECT_EQ(map.height, 10);
    EXPECT_EQ(map.bitmap, nullptr);
    EXPECT_EQ(BTranslationUtils::ReadPicture(PathOf("wide.png").c_str(), 513).status,
              PictureStatus::Read);
    // 1025 a side is refused although the caller allows 1 << 30, so a large argument cannot raise
    // the platform's limit.
    WriteBytes(PathOf("big.png"), PngClaiming(1025, 1025));
    EXPECT_EQ(BTranslationUtils::ReadPicture(PathOf("big.png").c_str(), 1 << 30).status,
              PictureStatus::TooLarge);
}

// Reads the path in a thread of its own and waits at most 5 s for the answer: a reader that
// waits in open() fails the test instead of hanging it (what it waits for is then given).
std::optional<PictureStatus> StatusWithin5s(const std::string& path,
                                            const std::function<void()>& release) {
    // Only the status leaves the thread; the bitmap, if there is one, is freed there with the
    // temporary result.
    std::packaged_task<PictureStatus()> task(
        [path] { return BTranslationUtils::ReadPicture(path.c_str()).status; });
    // The future has to be taken before the task is moved into the thread, as the moved-from task
    // no longer has a result to share.
    std::future<PictureStatus> answer = task.get_future();
    std::thread reader(std::move(task));
    bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The release must come before the join: a reader still waiting in open() would otherwise keep
    // join() waiting as well. The join itself cannot be left out, since destroying a joinable
    // thread ends the program.
    if (!answered)
        release();
    reader.join();
    // An empty optional equals no status, so the caller's comparison fails even if the reader
    // finished once it was released.
    if (!answered)
        return std::nullopt;
    return answer.get();
}

TEST_F(Pictures, OnlyRegularFilesAreOpened) {
    const std::string fifo = PathOf("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits until someone opens it for writing, so this short-lived
    // writer wakes a stuck reader, which then finds the end of the data. With O_NONBLOCK the open
    // fails at once if nobody is reading, hence the check of the descriptor.
    auto releaseFifo = [&] {
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    };
    EXPECT_EQ(StatusWithin5s(fifo, releaseFifo), PictureStatus::NotAPicture)
        << "a FIFO is read or waited for";

    const std::string socketPath = PathOf("socket.png");
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied, and the structure was zeroed, so the path
    // always ends in a zero.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    fs::create_directory(mFolder / "folder.png");
    // A link leads to what it names: a picture is read, a FIFO is not.
    auto bitmap = PatternBitmap(3, 2);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("real.png").c_str()), B_OK);
    fs::create_symlink(mFolder / "real.png", mFolder / "link.png");
    fs::create_symlink(fifo, mFolder / "link-to-fifo.png");

    struct Case {
        std::string path;
        PictureStatus status;
    };
    // The same release serves all cases, though only the link to the FIFO could need it; without a
    // reader it does nothing. /dev/zero never comes to an end, so reading it until the end would
    // not finish.
    for (const Case& c : {Case{socketPath, PictureStatus::NotAPicture},
                          Case{PathOf("folder.png"), PictureStatus::NotAPicture},
                          Case{"/dev/null", PictureStatus::NotAPicture},
                          Case{"/dev/zero", PictureStatus::NotAPicture},
                          Case{PathOf("link-to-fifo.png"), PictureStatus::NotAPicture},
                          Case{PathOf("link.png"), PictureStatus::Read}}) {
        EXPECT_EQ(StatusWithin5s(c.path, releaseFifo), c.status) << c.path;
    }
    close(listener);
}

TEST_F(Pictures, TheNameIsReadExactlyAsGiven) {
    auto bitmap = PatternBitmap(4, 3);
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf("ok.png").c_str()), B_OK);
    // No suffix is tried behind the name.
    EXPECT_EQ(BTranslationUtils::GetBitmap(PathOf("ok").c_str()), nullptr);
    entry_ref bare(mFolder.c_str(), "ok");
    EXPECT_EQ(BTranslationUtils::GetBitmap(&bare), nullptr);

    // Bytes that are no UTF-8 (Latin-1 "é", a lone continuation byte) are the name.
    const std::string latin1 = "caf\xe9 \x80.png";
    ASSERT_EQ(BTranslationUtils::PutBitmap(*bitmap, PathOf(latin1).c_str()), B_OK);
    ASSERT_TRUE(fs::exists(mFolder / latin1));
    // EF BF BD is the UTF-8 form of U+FFFD, the character put in place of invalid bytes. A file of
    // this name would mean that the path had been converted to text on its way to the disk.
    EXPECT_FALSE(fs::exists(mFolder / "caf\xef\xbf\xbd \xef\xbf\xbd.png"));
    // The reference is built from the same raw bytes, so the file is found only if they pass
    // through unchanged.
    entry_ref ref(mFolder.c_str(), latin1.c_str());
    std::unique_ptr<BBitmap> read(BTranslationUtils::GetBitmap(&ref));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(WordAt(*read, 3, 2), PatternWord(3, 2));
}

} // namespace
