// The map loaders on small pictures written by the test, with a running application so that
// failure alerts are shown (answered automatically and recorded) and a listening console so
// that the debug lines can be read.

#include "pictures/MapLoaders.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/Signature.h"
#include "diagnostics/BeDC.h"
#include "interface/Bitmap.h"
#include "testing/UserDriver.h"
#include "translation/TranslationUtils.h"

namespace {

using ondara_testing::UserDriver;

// The red component is divided by 256, not 255, so full white stays just below 1. The quotient has
// an exact float form, which lets the tests compare with ASSERT_EQ and no tolerance.
constexpr float kWhite = 0.99609375f; // 255 / 256

std::string TempFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    return runtime ? runtime : "/tmp";
}

// Writes a PNG whose pixel (px, py) has the colour pixel(px, py) (0x00RRGGBB); returns its ref.
entry_ref WritePicture(const std::string& leaf, int32_t width, int32_t height,
                       const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    // BRect's right and bottom are inclusive: a picture 100 pixels wide runs from 0 to 99.
    BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    // A B_RGB32 row is exactly width words with no padding, so py * width + px below reaches the
    // right pixel.
    auto* words = static_cast<uint32_t*>(bitmap.Bits());
    // The top byte is set to 0xff because the image plane keeps the whole word and the tests
    // compare that byte too.
    for (int32_t py = 0; py < height; ++py)
        for (int32_t px = 0; px < width; ++px)
            words[py * width + px] = 0xff000000u | pixel(px, py);
    std::string path = TempFolder() + "/" + leaf;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning an entry_ref cannot do.
    EXPECT_EQ(BTranslationUtils::PutBitmap(bitmap, path.c_str(), "png"), B_OK);
    entry_ref ref;
    get_ref_for_path(path.c_str(), &ref);
    return ref;
}

// A distinct colour per pixel, so that a wrong tiling shows.
uint32_t Distinct(int32_t px, int32_t py) {
    // Red and green hold the low eight bits of px and py, blue holds the next four bits of each,
    // so colours stay distinct up to coordinate 4095. Pixel (300, 260) gives red 44, green 4 and
    // blue 0x11, hence 0x2c0411.
    return (static_cast<uint32_t>(px & 0xff) << 16) | (static_cast<uint32_t>(py & 0xff) << 8) |
           static_cast<uint32_t>(((px >> 8) & 0x0f) | ((py >> 8) << 4));
}

// The loaders' console lines as they arrive, until done says so or none comes for 2 s.
std::vector<std::string>
LoaderLines(SignatureListener& console,
            const std::function<bool(const std::vector<std::string>&)>& done) {
    std::vector<std::string> lines;
    BMessage line;
    // The 2 s count from the latest message of whatever sender, so the whole wait can be longer
    // than that.
    while (console.Receive(&line, 2000000) == B_OK) {
        const char* sender = nullptr;
        const char* text = nullptr;
        line.FindString("bedc_name", &sender);
        line.FindString("bedc_text", &text);
        // Both pointers stay null when a field is absent, and a std::string must not be built from
        // null, so sender is tested first.
        if (sender && std::string(sender) == "Dudeza 2r" && text) {
            lines.push_back(text);
            if (done(lines))
                break;
        }
    }
    // After a timeout the lines gathered so far are returned, perhaps none; callers have to check
    // before using front() or back().
    return lines;
}

// The pointer to member lets one test body run all three loaders and look up the start line and
// alert title that belong to each.
struct Loader {
    const char* name;
    void (Milieu2D::*load)(entry_ref*);
    const char* startLine;
    const char* alertTitle;
};

const Loader kLoaders[] = {
    {"tension", &Milieu2D::LoadKMap, "load kmap", "Error Loading tension map"},
    {"friction", &Milieu2D::LoadFMap, "load fmap", "Error Loading friction map"},
    {"image", &Milieu2D::LoadIMap, "load imap", "Error Loading back map"},
};

// Each test runs its body as a scenario of a running application.
class MapLoaders : public ::testing::Test {
protected:
    // The application lives only for this call, because BApplication asserts that there is one at
    // a time. A fatal assertion inside body leaves only the lambda, so the scenario still ends
    // normally.
    void Run(const std::function<void(UserDriver&)>& body) {
        BApplication app("application/x-vnd.ondara-map-loader-test");
        ondara_testing::ClearAlerts();
        EXPECT_TRUE(ondara_testing::RunScenario(app, body));
    }
};

// The tension and friction planes are stored row by row, unlike mImage, which is indexed by column
// first.
float Tension(const Milieu2D& m, int row, int column) {
    return m.mTensions[row * kPlaneSide + column];
}

TEST_F(MapLoaders, OneWhitePixelFillsTheActiveRegion) {
    Run([](UserDriver&) {
        entry_ref ref = WritePicture("white.png", 1, 1, [](int32_t, int32_t) { return 0xffffffu; });
        // Unequal dimensions make swapped axes show. Both limits are inclusive, so the active
        // region is 301 by 101 cells.
        auto medium = std::make_unique<Milieu2D>(300, 100);
        medium->LoadKMap(&ref);
        medium->LoadFMap(&ref);
        // The loop covers the whole plane, not just the active region, so a write past the
        // region's edge is caught as well.
        for (int y = 0; y < kPlaneSide; ++y) {
            for (int x = 0; x < kPlaneSide; ++x) {
                float expected = (x <= 300 && y <= 100) ? kWhite : 0.0f;
                ASSERT_EQ(Tension(*medium, y, x), expected) << x << "," << y;
                ASSERT_EQ(medium->mFrictions[y * kPlaneSide + x], expected) << x << "," << y;
            }
        }
    });
}

TEST_F(MapLoaders, SmallPicturesTileAndLargeOnesContributeTheirTopLeft) {
    struct Case {
        int32_t width, height, dimX, dimY;
    };
    // The first picture repeats both ways. The second is larger than the 257 by 257 active cells,
    // so only its top left counts. The third repeats across but not down: column 300 takes pixel
    // 300 % 7 = 6, while rows 0 to 100 fit within its 300.
    const Case cases[] = {
        {100, 50, 256, 256}, {kPlaneSide, kPlaneSide, 256, 256}, {7, 300, 300, 100}};
    Run([&](UserDriver&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            entry_ref ref = WritePicture("tiles.png", c.width, c.height, Distinct);
            auto medium = std::make_unique<Milieu2D>(c.dimX, c.dimY);
            medium->LoadKMap(&ref);
            medium->LoadIMap(&ref);
            for (int y = 0; y < kPlaneSide; ++y) {
                for (int x = 0; x < kPlaneSide; ++x) {
                    bool inside = x <= c.dimX && y <= c.dimY;
                    uint32_t word = 0xff000000u | Distinct(x % c.width, y % c.height);
                    float red = static_cast<float>((word >> 16) & 0xff) / 256.0f;
                    ASSERT_EQ(Tension(*medium, y, x), inside ? red : 0.0f) << x << "," << y;
                    // Column first here, while Tension above takes the row first; the same cell
                    // has different indices in the two planes.
                    ASSERT_EQ(medium->mImage[x * kPlaneSide + y], inside ? word : 0u)
                        << x << "," << y;
                }
            }
        }
    });
}

TEST_F(MapLoaders, WorkedCellsOfATiledPicture) {
    Run([](UserDriver&) {
        entry_ref ref = WritePicture("worked.png", 100, 50, Distinct);
        auto medium = std::make_unique<Milieu2D>(256, 256);
        medium->LoadIMap(&ref);
        // Column 150, row 60: 150 % 100 = 50 and 60 % 50 = 10. The numbers are written out so that
        // this check does not share the modulo expression of the test above.
        EXPECT_EQ(medium->mImage[150 * kPlaneSide + 60], 0xff000000u | Distinct(50, 10));
        // The last active cell, as dimension 256 is itself included: 256 % 100 = 56 and 256 % 50 =
        // 6.
        EXPECT_EQ(medium->mImage[256 * kPlaneSide + 256], 0xff000000u | Distinct(56, 6));
    });
}

TEST_F(MapLoaders, OnlyTheRedComponentMakesTensionAndFriction) {
    struct Case {
        uint32_t color;
        float expected;
    };
    // 0x80ffff separates red from brightness: 128 / 256 is 0.5 however full green and blue are.
    // 0x010000 is the smallest step above zero.
    const Case cases[] = {{0xff0000, kWhite},
                          {0x00ff00, 0.0f},
                          {0x0000ff, 0.0f},
                          {0x80ffff, 0.5f},
                          {0x010000, 1.0f / 256}};
    Run([&](UserDriver&) {
        for (const Case& c : cases) {
            entry_ref ref =
                WritePicture("colour.png", 2, 2, [&](int32_t, int32_t) { return c.color; });
            auto medium = std::make_unique<Milieu2D>(4, 4);
            medium->LoadKMap(&ref);
            medium->LoadFMap(&ref);
            // Row 2, column 3 lies outside the 2 by 2 picture, so the value also has to come
            // through tiling.
            EXPECT_EQ(Tension(*medium, 2, 3), c.expected) << std::hex << c.color;
            EXPECT_EQ(medium->mFrictions[2 * kPlaneSide + 3], c.expected) << std::hex << c.color;
        }
    });
}

TEST_F(MapLoaders, BackMapWordsAreCopiedBitForBitColumnMajor) {
    Run([](UserDriver&) {
        entry_ref ref = WritePicture("back.png", 16, 16, Distinct);
        // The expected words come from decoding the file again, not from Distinct, so the
        // comparison concerns the copy into the plane and not the PNG round trip.
        std::unique_ptr<BBitmap> decoded(BTranslationUtils::GetBitmap(&ref));
        ASSERT_TRUE(decoded);
        const auto* words = static_cast<const uint32_t*>(decoded->Bits());
        auto medium = std::make_unique<Milieu2D>(20, 20);
        medium->LoadIMap(&ref);
        // Column 3, row 5 is word 5 * 16 + 3 = 83 of the picture, whose rows are stored one after
        // another.
        EXPECT_EQ(medium->mImage[3 * kPlaneSide + 5], words[5 * 16 + 3]);
        // Distinct gives pixels (3, 5) and (5, 3) different colours, so equal words here would
        // mean that the check above cannot detect a transposed plane.
        EXPECT_NE(medium->mImage[3 * kPlaneSide + 5], medium->mImage[5 * kPlaneSide + 3]);
        // Cells 16 to 20 go past the picture and repeat its pixels 0 to 4.
        for (int x = 0; x <= 20; ++x)
            for (int y = 0; y <= 20; ++y)
                ASSERT_EQ(medium->mImage[x * kPlaneSide + y], words[(y % 16) * 16 + x % 16]);
        // The other planes are not touched.
        for (int i = 0; i < kPlaneCells; ++i)
            ASSERT_EQ(medium->mTensions[i], 0.0f);
    });
}

// What a failed load shows and sends, for every loader and every kind of failure.
TEST_F(MapLoaders, UnreadablePicturesAlertAndLeaveThePlaneAsItWas) {
    // The name ends in .png but the content is text, so this load has to fail on the content.
    std::string textPath = TempFolder() + "/notes.png";
    std::ofstream(textPath) << "this is not a picture\n";
    entry_ref missing("/nonexistent-folder", "missing.png");
    entry_ref text;
    get_ref_for_path(textPath.c_str(), &text);
    entry_ref* refs[] = {&missing, &text, nullptr};

    Run([&](UserDriver& user) {
        SignatureListener console;
        // Listening starts before the first load, so that the lines each loader sends have a
        // receiver.
        ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
        for (const Loader& loader : kLoaders) {
            for (entry_ref* ref : refs) {
                SCOPED_TRACE(std::string(loader.name) + " " + (ref ? ref->name : "(null)"));
                // Alerts accumulate across loads; without this the count of one below would
                // include those of earlier rounds.
                ondara_testing::ClearAlerts();
                auto medium = std::make_unique<Milieu2D>(10, 10);
                // Two different values, neither of them zero, show whether a failed load cleared a
                // plane or wrote to the wrong one.
                medium->InitK(0.5f);
                medium->InitF(0.25f);
                ((*medium).*loader.load)(ref);

                auto alerts = user.Alerts();
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0].title, loader.alertTitle);
                EXPECT_EQ(alerts[0].text, "--");
                EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"Ok"});

                // Reading up to the closing line also empties the console of this load's output,
                // so the next round's first line is its own start line.
                std::vector<std::string> lines =
                    LoaderLines(console, [](const std::vector<std::string>& got) {
                        return got.back() == "Erreur";
                    });
                // Must be fatal, since front() and back() are undefined on an empty vector.
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.front(), loader.startLine);
                EXPECT_EQ(lines.back(), "Erreur");

                EXPECT_EQ(Tension(*medium, 5, 5), 0.5f);
                EXPECT_EQ(medium->mFrictions[5 * kPlaneSide + 5], 0.25f);
                for (int i = 0; i < kPlaneCells; ++i)
                    ASSERT_EQ(medium->mImage[i], 0u);
            }
        }
    });
}

TEST_F(MapLoaders, DebugLinesDescribeThePicture) {
    struct Case {
        int32_t width, height;
        std::vector<std::string> expected;
    };
    // BitsLength is width * height * 4: 100 * 50 * 4 = 20000 and 1 * 3 * 4 = 12. The trailing
    // spaces belong to the lines and are compared too.
    const Case cases[] = {
        {100,
         50,
         {"load kmap", "loading lines.png",
          "Rectangle: Left = 0.00 Top = 0.00 Right = 99.00 Bottom = 49.00", "large 100 ",
          "haut 50 ", "BitsLength 20000 ", "BytesPerPixel 4 "}},
        // One pixel wide: the right coordinate 0 would be the divisor.
        {1,
         3,
         {"load kmap", "loading lines.png",
          "Rectangle: Left = 0.00 Top = 0.00 Right = 0.00 Bottom = 2.00", "large 1 ", "haut 3 ",
          "BitsLength 12 ", "BytesPerPixel 4 "}},
    };
    Run([&](UserDriver&) {
        SignatureListener console;
        ASSERT_EQ(console.Listen(kBeDCSignature), B_OK);
        for (const Case& c : cases) {
            entry_ref ref = WritePicture("lines.png", c.width, c.height, Distinct);
            auto medium = std::make_unique<Milieu2D>(8, 8);
            medium->LoadKMap(&ref);
            std::vector<std::string> lines =
                LoaderLines(console, [&](const std::vector<std::string>& got) {
                    // Stopping at the expected count spares the 2 s wait. If fewer lines arrive,
                    // the timeout ends the reading and the comparison fails.
                    return got.size() == c.expected.size();
                });
            EXPECT_EQ(lines, c.expected);
        }
    });
}

// A picture of one colour in formats other than PNG, each as a file: red 200, green 40,
// blue 10.
constexpr uint32_t kPictureColor = 0xc8280a;

// Width and height are 16-bit fields, low byte first, and only the low byte is written, so neither
// may exceed 255. The other header bytes stay zero.
std::string TgaOfOneColor(int width, int height) {
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<char>(width);
    out[14] = static_cast<char>(height);
    out[16] = 24;
    out[17] = 0x20; // first row at the top
    for (int i = 0; i < width * height; ++i)
        out += std::string{'\x0a', '\x28', '\xc8'}; // blue, green, red
    // The TGA 2.0 footer: no extension or developer area.
    return out + std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
}

// TGA and SVG files are composed by hand at 6 by 5 pixels; the other formats go through the
// translation service's own writer at 16 by 16.
entry_ref WriteInFormat(const std::string& leaf, const char* format) {
    std::string path = TempFolder() + "/" + leaf;
    if (std::string(format) == "tga") {
        std::ofstream(path, std::ios::binary) << TgaOfOneColor(6, 5);
    } else if (std::string(format) == "svg") {
        std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"5\">"
                               "<rect width=\"6\" height=\"5\" fill=\"#c8280a\"/></svg>\n";
    } else {
        // ICNS stores square icons of fixed sizes, 16 by 16 among them, so this size suits each
        // format that takes this branch.
        BBitmap bitmap(BRect(0, 0, 15, 15), B_RGB32);
        auto* words = static_cast<uint32_t*>(bitmap.Bits());
        for (int i = 0; i < 16 * 16; ++i)
            words[i] = 0xff000000u | kPictureColor;
        EXPECT_EQ(BTranslationUtils::PutBitmap(bitmap, path.c_str(), format), B_OK) << format;
    }
    entry_ref ref;
    get_ref_for_path(path.c_str(), &ref);
    return ref;
}

TEST_F(MapLoaders, PicturesOfEveryFormatLoadAsMaps) {
    struct Case {
        const char* format;
        int tolerance; // per colour component; WebP is written lossy
    };
    const Case cases[] = {{"tga", 0}, {"tiff", 0}, {"webp", 3}, {"icns", 0}, {"svg", 0}};
    Run([&](UserDriver& user) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.format);
            entry_ref ref = WriteInFormat(std::string("color.") + c.format, c.format);
            // 21 columns are more than either picture size has, so tiling takes part in each
            // format.
            auto medium = std::make_unique<Milieu2D>(20, 10);
            medium->LoadKMap(&ref);
            medium->LoadIMap(&ref);
            // Nothing clears the alerts between formats; one raised by an earlier format would
            // still be listed here.
            EXPECT_TRUE(user.Alerts().empty());
            for (int y = 0; y <= 10; ++y) {
                for (int x = 0; x <= 20; ++x) {
                    const uint32_t word = medium->mImage[x * kPlaneSide + y];
                    ASSERT_EQ(word >> 24, 0xffu) << x << "," << y;
                    for (int shift : {16, 8, 0}) {
                        // The shift binds tighter than the mask, so this takes one colour
                        // component: at shift 16 the wanted value is 0xc8, or 200.
                        const int got = static_cast<int>(word >> shift & 0xff);
                        const int want = static_cast<int>(kPictureColor >> shift & 0xff);
                        ASSERT_LE(std::abs(got - want), c.tolerance) << x << "," << y;
                    }
                    // Compared with the red actually loaded into the image plane, not with
                    // kPictureColor, so equality stays exact even for lossy WebP.
                    ASSERT_EQ(Tension(*medium, y, x),
                              static_cast<float>((word >> 16) & 0xff) / 256.0f);
                }
            }
        }
    });
}

// The picture's name is the file's, byte for byte; only a regular file is read, at once.
TEST_F(MapLoaders, TheExactFileIsReadAndOnlyIfItIsRegular) {
    // Opening a FIFO for reading normally blocks until a writer appears, which would hang a loader
    // that opens whatever it is given. A leftover from an earlier run is removed first because
    // mkfifo fails on an existing name.
    const std::string fifoPath = TempFolder() + "/map-fifo.png";
    ::unlink(fifoPath.c_str());
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    entry_ref fifo;
    get_ref_for_path(fifoPath.c_str(), &fifo);
    // A lone 0xe9 byte before a dot is not valid UTF-8, so any conversion of the name would miss
    // the file. Red 0x80 gives the expected 0.5.
    entry_ref latin1 =
        WritePicture("carte-\xe9.png", 2, 2, [](int32_t, int32_t) { return 0x800000u; });
    // A loader that tried suffixes would find this file when asked for "ok" and fill the plane
    // with red, so a tension of 0 shows that it did not.
    WritePicture("ok.png", 2, 2, [](int32_t, int32_t) { return 0xff0000u; });
    entry_ref bare(TempFolder().c_str(), "ok");

    Run([&](UserDriver& user) {
        struct Case {
            const char* what;
            entry_ref* ref;
            float tension; // 0: refused
        };
        for (const Case& c :
             {Case{"fifo", &fifo, 0.0f}, Case{"name without its suffix", &bare, 0.0f},
              Case{"name that is no UTF-8", &latin1, 0.5f}}) {
            SCOPED_TRACE(c.what);
            ondara_testing::ClearAlerts();
            auto medium = std::make_unique<Milieu2D>(4, 4);
            // A loader that waits in open() for a writer is given one after 5 s, and fails.
            std::atomic<bool> done{false};
            // 500 naps of 10000 microseconds make the 5 s. The thread runs beside the load because
            // a blocked loader could not free itself.
            std::thread release([&] {
                for (int i = 0; i < 500 && !done.load(); ++i)
                    snooze(10000);
                if (!done.load()) {
                    ADD_FAILURE() << "the loader waits";
                    // With O_NONBLOCK, opening for writing fails at once when nobody has the FIFO
                    // open for reading, so this thread cannot get stuck too. Closing the writer
                    // then gives the reader end of file.
                    int writer = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK);
                    if (writer >= 0)
                        close(writer);
                }
            });
            medium->LoadKMap(c.ref);
            // Set before the join, otherwise the helper would sit out its 5 s and report a
            // failure. No fatal assertion may come between starting the thread and joining it:
            // destroying a joinable std::thread ends the program.
            done = true;
            release.join();
            EXPECT_EQ(Tension(*medium, 3, 3), c.tension);
            // Each refusal must show exactly one alert, and the picture that loads must show none.
            EXPECT_EQ(user.Alerts().size(), c.tension == 0.0f ? 1u : 0u);
        }
    });
    ::unlink(fifoPath.c_str());
}

} // namespace
