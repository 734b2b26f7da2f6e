// The setup file: a scene written and read back is the same scene, its planes bit for bit; a
// bad file, whatever is wrong with it, is refused with a reason that says where, and nothing
// blocks; a written file appears whole or not at all.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "interface/Bitmap.h"
#include "setup/Base64.h"
#include "setup/SetupFile.h"
#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A linear congruential generator fills the picture, so a given seed yields the same pixels on
// each run. The multiplication wraps in uint32_t, which is well defined for unsigned types. The
// shift binds tighter than the |, so the top 24 bits of the seed become the colour under a full
// alpha byte.
ScenePicture Pattern(const char* name, int32_t width, int32_t height, uint32_t seed) {
    ScenePicture picture;
    picture.name = name;
    picture.width = width;
    picture.height = height;
    for (int32_t i = 0; i < width * height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        picture.pixels.push_back(0xff000000u | seed >> 8); // opaque, as pictures are read
    }
    return picture;
}

// Every field away from its default, and a surface with the floats that a careless writer
// loses: a negative zero, a subnormal, a NaN with a payload, an infinity.
Scene FullScene() {
    // A field left at its default would hide a loss, because a reader that skipped it would still
    // give the expected value. A field added to Scene needs a non-default value here before the
    // round trip can check it.
    Scene scene;
    SimulationSettings& s = scene.settings;
    s.tensionConstant = 0.3f;
    s.frictionConstant = 0.987654f;
    s.mapSlot = MapSlot::Friction;
    s.tensionSource = ValueSource::Map;
    s.frictionSource = ValueSource::Constant;
    s.renderingMode = RenderingMode::TranslucentImage;
    // The dimensions are the last indices, not the counts: x runs 0..13 and y runs 0..7, which
    // makes 14 × 8 = 112 cells, the number the plane-size cases expect. The two differ so that
    // swapped axes show. They must be set before the loop below asks for CellCount().
    s.dimensionX = 13;
    s.dimensionY = 7;
    s.zoom = 5;
    s.color1 = 0x102030;
    s.color2 = 0xa0b0c0;
    s.scaleSlope = 0.1234567f;
    // The three pictures differ in size, seed and name, so one stored in another's slot fails the
    // comparison. The last name has a space and non-ASCII letters, which must survive the JSON
    // text.
    scene.tensionMap = Pattern("tension.png", 5, 3, 1);
    scene.frictionMap = Pattern("friction.png", 1, 1, 2);
    scene.backMap = Pattern("back \xc3\xa9t\xc3\xa9.png", 16, 9, 3);
    // SetWall takes the row first, then the column. Row 3 gets three touching cells, a lone one
    // and one in the last column, so the [x, y, length] runs of the file meet a length above 1, a
    // length of 1 and the grid's edge.
    for (int32_t x : {0, 1, 2, 6, 13})
        scene.SetWall(3, x, true);
    scene.SetWall(7, 13, true);
    // Here the order is x, y, period, the reverse of SetWall's row and column. Periods 4 and 400
    // are the two ends of the accepted range, and the second source sits on the last cell. The
    // refusal cases address these sources by index, so reordering them changes what those cases
    // spoil.
    scene.sources = {{2, 2, 4}, {13, 7, 400}, {5, 0, 37}};
    SceneSource& moving = scene.sources[1];
    moving.amplitude = 1.25f;
    moving.phase = -97.5f;
    moving.vx = -0.3f;
    moving.vy = 0.84f;
    // This becomes sources[3], the entry from which a refusal case removes "x2". Its phase of 360
    // and amplitude of 0.05 are accepted limits, as is the 0.84 of the moving source's vy: the
    // bounds themselves must be read, not refused.
    SceneSource line{1, 6, 12};
    line.kind = SourceKind::Line;
    line.x2 = 12;
    line.y2 = 1;
    line.phase = 360.0f;
    line.amplitude = 0.05f;
    scene.sources.push_back(line);
    scene.PaintTension(4, 4, 0.5f);
    // The last cell (row 7, column 13) gets the highest tension allowed. It is also a wall and
    // holds a source, so all three must be kept for one and the same cell.
    scene.PaintTension(7, 13, 2.0f);
    scene.PaintFriction(0, 0, 0.75f);
    scene.probes = {{0, 0}, {9, 4}};
    scene.scaleStops = true;
    scene.contrastStep = -2;
    // The first screen spans the whole width and height; the second is a single cell with the
    // smallest average, 1, so a screen whose two corners coincide has to be accepted.
    scene.screens = {{1, 0, 13, 7, 200}, {4, 4, 4, 4, 1}};
    SceneSurface surface;
    // Too large for 32 bits, so a count narrowed to int32_t on the way would come back changed.
    surface.tableCount = 123456789012345;
    for (int32_t i = 0; i < scene.CellCount(); ++i) {
        surface.values.push_back(std::sin(i * 0.37f) * 1e-3f * i);
        surface.velocities.push_back(std::cos(i * 0.11f) / (i + 1));
    }
    // These overwrite four of the values computed above. JSON numbers have no NaN or infinity, and
    // a decimal detour could lose a sign or a payload; the planes travel as base64 of their bytes
    // instead.
    surface.values[0] = -0.0f;
    surface.values[1] = std::numeric_limits<float>::denorm_min();
    surface.values[2] = std::bit_cast<float>(0x7fc01234u);
    surface.velocities[3] = -std::numeric_limits<float>::infinity();
    scene.surface = surface;
    return scene;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SetupFile, ReadsBackWhatItWrote) {
    for (const Waves waves : {Waves::Included, Waves::Left}) {
        SCOPED_TRACE(waves == Waves::Included ? "with waves" : "without waves");
        const Scene written = FullScene();
        std::string reason;
        std::optional<Scene> read = ParseSetup(FormatSetup(written, waves), &reason);
        ASSERT_TRUE(read) << reason;
        Scene expected = written;
        // The surface is taken out of both scenes before they are compared, since its NaN would
        // make equal scenes differ under ==. It is checked separately below with SameBits.
        expected.surface.reset();
        Scene got = *read;
        std::optional<SceneSurface> surface = got.surface;
        got.surface.reset();
        EXPECT_EQ(got, expected);
        // Fatal on purpose: with Waves::Left the scene must come back without a surface, and with
        // Waves::Included the block below needs one.
        ASSERT_EQ(surface.has_value(), waves == Waves::Included);
        if (surface) {
            EXPECT_EQ(surface->tableCount, written.surface->tableCount);
            EXPECT_TRUE(SameBits(surface->values, written.surface->values));
            EXPECT_TRUE(SameBits(surface->velocities, written.surface->velocities));
        }
    }
    // The defaults too: a scene made in the panel, nothing drawn.
    std::optional<Scene> plain = ParseSetup(FormatSetup(Scene{}, Waves::Included), nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, Scene{});
}

class SetupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal. Each test gets its own folder, which lets a test check the exact
        // list of files left in it.
        char name[] = "/tmp/ondara-setup-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
    }
    void TearDown() override { fs::remove_all(mFolder); }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }
    std::string Write(const std::string& leaf, const std::string& text) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Opening it truncates, so the same leaf can be
        // reused from case to case.
        std::ofstream(Path(leaf), std::ios::binary) << text;
        return Path(leaf);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // The iterator gives entries in no specified order, hence the sort; it also lists files
        // that a write may have left behind.
        for (const auto& entry : fs::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string mFolder;
};

// A small valid setup with waves and a picture, to spoil one key at a time.
json Valid() {
    Scene scene = FullScene();
    return json::parse(FormatSetup(scene, Waves::Included));
}

// Each call starts from a fresh valid document, so a case differs from it in one place only. The
// pointer replaces an existing value or adds a missing key: "/sources/1/x" reaches the x of the
// second source, which the reader's message calls sources[1].x.
std::string With(const std::string& pointer, const json& value) {
    json document = Valid();
    document[json::json_pointer(pointer)] = value;
    return document.dump();
}

// A BRect includes its right and bottom edges, so a width of 513 needs a right edge of 512. EXPECT
// is used because ASSERT returns without a value and cannot stand in a function that returns one.
std::string PngOf(int32_t width, int32_t height) {
    BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    std::string png;
    EXPECT_EQ(BTranslationUtils::EncodePicture(bitmap, "png", &png), B_OK);
    return EncodeBase64(png);
}

TEST_F(SetupFiles, BadFilesAreRefusedWithTheirReason) {
    const std::string valid = Valid().dump();
    struct Case {
        const char* what;
        std::string text;
        std::string reason; // empty: read
    };
    // The expected bounds follow from FullScene's grid. A wall run starting at x = 10 has 14 − 10
    // = 4 cells left, so a length of 5 is refused. Planes hold 4 bytes a cell: "abcd" counts as 1
    // value and 12 bytes as 3, while 112 × 4 zero bytes have the right size and so reach the check
    // on the tension itself. Changing the scene's dimensions means changing these messages.
    const Case cases[] = {
        {"valid, with a key of a later version", With("/later", json{{"a", {1, 2}}}), ""},
        {"empty", "", "it is empty"},
        {"blank", " \n\t", "it is empty"},
        {"cut short", valid.substr(0, valid.size() / 2), "it is cut short"},
        {"not JSON", "ondara-setup version 1", "it is not JSON (at byte 1)"},
        {"nested 200,000 deep",
         "{\"format\":\"ondara-setup\",\"x\":" + std::string(200000, '[') +
             std::string(200000, ']') + "}",
         "it is nested too deeply"},
        {"another format", R"({"format": "ondara-map", "version": 1})",
         "it is not an Ondara setup"},
        {"a list", "[1, 2]", "it is not an Ondara setup"},
        {"a newer version", With("/version", 2),
         "it was written by a newer Ondara (setup version 2; this one reads version 1)"},
        {"no version", R"({"format": "ondara-setup"})", "\"version\" is missing"},
        {"a number too wide for 32 bits", With("/settings/color1", 4294967296LL),
         "settings.color1: must be between -2147483648 and 2147483647"},
        {"a number too wide for 64 bits",
         R"({"format": "ondara-setup", "version": 1, "settings": {"zoom": 1e30}})",
         "settings.zoom: must be a whole number"},
        {"a float where a whole number goes", With("/settings/zoom", 2.5),
         "settings.zoom: must be a whole number"},
        {"a string for a number", With("/settings/zoom", "2"), "settings.zoom: must be a number"},
        {"dimension below the range", With("/settings/dimensionX", 3),
         "settings.dimensionX: must be between 4 and 510"},
        {"dimension above the range", With("/settings/dimensionY", 511),
         "settings.dimensionY: must be between 4 and 510"},
        {"zoom 0", With("/settings/zoom", 0), "settings.zoom: must be between 1 and 16"},
        {"zoom 17", With("/settings/zoom", 17), "settings.zoom: must be between 1 and 16"},
        {"tension 0", With("/settings/tensionConstant", 0),
         "settings.tensionConstant: must be more than 0 and at most 2"},
        {"friction over 1", With("/settings/frictionConstant", 1.5),
         "settings.frictionConstant: must be more than 0 and at most 1"},
        {"a float out of float's range", With("/settings/scaleSlope", 1e300),
         "settings.scaleSlope: must be a finite number"},
        {"an unknown mode", With("/settings/renderingMode", "sepia"),
         "settings.renderingMode: must be \"colorScale\" or \"translucentImage\""},
        {"a source off the grid", With("/sources/1/x", 14),
         "sources[1].x: must be between 0 and 13"},
        {"a source's period", With("/sources/2/period", 3),
         "sources[2].period: must be between 4 and 400"},
        {"a contrast between the steps", With("/scale/contrast", 3),
         "scale.contrast: must be 0.25, 0.5, 1, 2 or 4"},
        {"an unknown end of the scale", With("/scale/end", "bounces"),
         "scale.end: must be \"wraps\" or \"stops\""},
        {"an unknown kind of source", With("/sources/0/kind", "ring"),
         "sources[0].kind: must be \"point\" or \"line\""},
        {"a line without its other end",
         [] {
             // With can set a key but not remove one, so this case edits its own copy.
             json document = Valid();
             document["sources"][3].erase("x2");
             return document.dump();
         }(),
         "sources[3]: \"x2\" is missing"},
        {"a line's end off the grid", With("/sources/3/y2", 8),
         "sources[3].y2: must be between 0 and 7"},
        {"an amplitude of 0", With("/sources/0/amplitude", 0),
         "sources[0].amplitude: must be between 0.05 and 2"},
        {"a phase past a turn", With("/sources/0/phase", 361),
         "sources[0].phase: must be between -360 and 360"},
        {"a source faster than 1.5 waves", With("/sources/1/vy", 0.9),
         "sources[1].vy: must be between -0.84 and 0.84"},
        {"a painted tension of 0",
         With("/medium/tension", EncodeBase64(std::string(112 * 4, '\0'))),
         "medium.tension: each tension must be more than 0 and at most 2, or -1 (not painted)"},
        {"a painted plane of the wrong size", With("/medium/friction", EncodeBase64("abcd")),
         "medium.friction: must hold 112 values, one for each cell (it holds 1)"},
        {"too many sources", With("/sources", json(std::vector<json>(65, {{"x", 1}, {"y", 1}}))),
         "sources: at most 64 sources"},
        {"a screen off the grid", With("/screens/0/y1", 8),
         "screens[0].y1: must be between 0 and 7"},
        {"a screen's average", With("/screens/1/average", 2001),
         "screens[1].average: must be between 1 and 2000"},
        {"too many screens",
         With("/screens", json(std::vector<json>(5, {{"x0", 1}, {"y0", 1}, {"x1", 2}, {"y1", 2}}))),
         "screens: at most 4 screens"},
        {"a wall run past the row", With("/walls/0", {10, 1, 5}),
         "walls[0][2]: must be between 1 and 4"},
        {"a wall run of two numbers", With("/walls/1", {10, 1}),
         "walls[1]: must be [x, y, length]"},
        {"bad base64 in a plane", With("/state/values", "AAA*"),
         "state.values: is not valid base64"},
        {"bad base64 padding", With("/state/velocities", "AB=="),
         "state.velocities: is not valid base64"},
        {"a plane of the wrong size", With("/state/values", EncodeBase64(std::string(12, '\0'))),
         "state.values: must hold 112 values, one for each cell (it holds 3)"},
        {"no table count", With("/state", json{{"values", ""}, {"velocities", ""}}),
         "state: \"tables\" is missing"},
        {"a negative table count", With("/state/tables", -1),
         "state.tables: must be between 0 and 9223372036854775807"},
        {"a picture that is not PNG", With("/pictures/back/png", EncodeBase64("GIF89a......")),
         "pictures.back.png: is not a PNG picture"},
        {"a picture that does not decode",
         With("/pictures/tension/png", EncodeBase64(std::string("\x89PNG\r\n\x1a\n", 8) + "junk")),
         "pictures.tension.png: the picture cannot be decoded"},
        {"a picture larger than 512 a side", With("/pictures/friction/png", PngOf(513, 2)),
         "pictures.friction.png: the picture is larger than 512 pixels a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const std::optional<Scene> scene = ReadSetupFile(Write("case.ondara", c.text), &reason);
        // An empty reason in the table means the file must be read, and the reader must then leave
        // the reason empty too. Otherwise the whole message has to match, not just the refusal.
        EXPECT_EQ(scene.has_value(), c.reason.empty());
        EXPECT_EQ(reason, c.reason);
        if (scene) {
            // The text carries no name of its own; it comes from the file's leaf without its
            // extension, "case.ondara" giving "case".
            EXPECT_EQ(scene->name, "case");
        }
    }
}

// Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a reader
// that did not look at the kind of file first would hang this test instead of failing it.
TEST_F(SetupFiles, OnlyRegularFilesOfAtMost64MBAreRead) {
    const std::string fifo = Path("fifo.ondara");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = Path("large.ondara");
    {
        std::ofstream(large) << "{}";
        // truncate extends the file to one byte past the limit without writing 64 MB of data; the
        // stream above is already closed by then.
        ASSERT_EQ(truncate(large.c_str(), kMaxSetupBytes + 1), 0);
    }
    fs::create_directory(Path("folder.ondara"));
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {Path("folder.ondara"), "it is a folder"},     {fifo, "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},     {large, "it is larger than 64 MB"},
        {Path("missing.ondara"), "it does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(ReadSetupFile(c.path, &reason));
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(SetupFiles, WrittenWholeOrNotAtAll) {
    const Scene scene = FullScene();
    // A name as long as a file system takes, less what an extension may add.
    const std::string longName = Path(std::string(242, 'n') + ".ondara");
    // The long leaf has 242 + 7 = 249 characters, against the usual limit of 255. A writer that
    // built a temporary name by adding more than six characters to it would fail here.
    for (const std::string& path : {Path("lesson.ondara"), longName}) {
        std::string reason;
        ASSERT_TRUE(WriteSetupFile(scene, Waves::Included, path, &reason)) << reason;
        std::optional<Scene> read = ReadSetupFile(path, &reason);
        ASSERT_TRUE(read) << reason;
        EXPECT_TRUE(SameBits(read->surface->values, scene.surface->values));
    }
    // Replacing keeps the file's permissions.
    ASSERT_EQ(chmod(Path("lesson.ondara").c_str(), 0640), 0);
    // The target already exists, so this write replaces it. Mode 0640 was chosen apart from both
    // 0600, which mkstemp gives, and 0644, the common default, so permissions taken from a new
    // file would show.
    ASSERT_TRUE(WriteSetupFile(Scene{}, Waves::Left, Path("lesson.ondara"), nullptr));
    struct stat info {};
    ASSERT_EQ(stat(Path("lesson.ondara").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // The scene was written without a name, so the one read back is a default scene that differs
    // only by the name taken from the file.
    Scene named;
    named.name = "lesson";
    EXPECT_EQ(*ReadSetupFile(Path("lesson.ondara"), nullptr), named);

    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        std::string reason;
    };
    // One failure for each obstacle: a folder in the target's place, a parent folder that is
    // absent, and a leaf of 300 characters, beyond the usual limit of 255.
    const Case failures[] = {
        {Path("folder"), "a folder has that name"},
        {Path("none/lesson.ondara"), "the folder does not exist"},
        {Path(std::string(300, 'n')), "the name is too long"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(WriteSetupFile(scene, Waves::Included, c.path, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    // The complete list is compared, so a partial or temporary file left by any write above,
    // successful or refused, fails the test. The substr drops the folder and its slash from the
    // long path.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "lesson.ondara",
                                                   longName.substr(mFolder.size() + 1)}));
}

} // namespace
