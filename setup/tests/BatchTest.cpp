// The batch run against a window's steps: N tables in batch give the planes of N tables run
// one by one on a held medium with the same sources, bit for bit; --tables 0 writes the planes
// as opened; every output is written, in the format asked for.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/MediaFile.h"
#include "setup/Batch.h"
#include "setup/SetupFile.h"
#include "setup/tests/HeldRun.h"
#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The cells of a .npy file, after checking that its header is the one NumPy reads as float32
// (rows, columns), C order.
std::vector<float> ReadNpy(const std::string& path, int32_t rows, int32_t columns) {
    const std::string bytes = Slurp(path);
    EXPECT_EQ(bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)), 0);
    const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9])
                                                                     << 8;
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_EQ((10 + headerLength) % 64, 0u);
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos) << header;
    EXPECT_NE(header.find("'fortran_order': False"), std::string::npos) << header;
    EXPECT_NE(
        header.find("'shape': (" + std::to_string(rows) + ", " + std::to_string(columns) + ")"),
        std::string::npos)
        << header;
    std::vector<float> cells((bytes.size() - 10 - headerLength) / sizeof(float));
    std::memcpy(cells.data(), bytes.data() + 10 + headerLength, cells.size() * sizeof(float));
    return cells;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Walls, sources of several periods, a friction that damps, a grid that is not square.
Scene Experiment() {
    Scene scene;
    scene.settings.dimensionX = 90;
    scene.settings.dimensionY = 61;
    scene.settings.zoom = 3;
    scene.settings.tensionConstant = 0.8f;
    scene.settings.frictionConstant = 0.999f;
    for (int32_t y = 10; y < 50; ++y)
        if (y < 28 || y > 33)
            scene.SetWall(y, 45, true);
    scene.sources = {{10, 30, 12}, {20, 12, 33}, {70, 50, 4}};
    return scene;
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/ondara-batch-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
    }
    void TearDown() override { fs::remove_all(mFolder); }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }
    // Runs the setup in batch with every output asked for.
    int Run(const std::string& setup, int64_t tables) {
        BatchRequest request;
        request.setup = setup;
        request.tables = tables;
        request.picture = Path("picture.png");
        request.values = Path("values.npy");
        request.velocities = Path("velocities.npy");
        request.tension = Path("tension.npy");
        request.friction = Path("friction.npy");
        request.save = Path("saved.ondara");
        FILE* err = std::tmpfile();
        const int status = RunBatch(request, err);
        std::rewind(err);
        char line[512] = {};
        mErr = std::fgets(line, sizeof line, err) ? line : "";
        std::fclose(err);
        return status;
    }

    std::string mFolder;
    std::string mErr;
};

TEST_F(Batch, RunsTheTablesOfAWindowsSteps) {
    const Scene scene = Experiment();
    ASSERT_TRUE(WriteSetupFile(scene, Waves::Left, Path("experiment.ondara"), nullptr));
    const int32_t rows = scene.Rows(), columns = scene.Columns();
    for (const int64_t tables : {int64_t{1}, int64_t{250}}) {
        SCOPED_TRACE(tables);
        ASSERT_EQ(Run(Path("experiment.ondara"), tables), 0) << mErr;
        EXPECT_EQ(mErr.find(std::to_string(tables) + " tables in "), 0u) << mErr;
        const SceneSurface held = RunHeld(scene, tables);
        EXPECT_TRUE(SameBits(ReadNpy(Path("values.npy"), rows, columns), held.values));
        EXPECT_TRUE(SameBits(ReadNpy(Path("velocities.npy"), rows, columns), held.velocities));

        // The saved setup holds the same waves, and goes on as the run would have.
        std::optional<Scene> saved = ReadSetupFile(Path("saved.ondara"), nullptr);
        ASSERT_TRUE(saved && saved->surface);
        EXPECT_EQ(saved->surface->tableCount, tables);
        EXPECT_TRUE(SameBits(saved->surface->values, held.values));
        const SceneSurface continued = RunHeld(*saved, 40);
        const SceneSurface straight = RunHeld(scene, tables + 40);
        EXPECT_TRUE(SameBits(continued.values, straight.values));
        EXPECT_TRUE(SameBits(continued.velocities, straight.velocities));
    }

    // Tension and friction as the medium holds them: walls at 0.
    const std::vector<float> tension = ReadNpy(Path("tension.npy"), rows, columns);
    const std::vector<float> friction = ReadNpy(Path("friction.npy"), rows, columns);
    ASSERT_EQ(tension.size(), static_cast<size_t>(scene.CellCount()));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            EXPECT_EQ(tension[y * columns + x], scene.IsWall(y, x) ? 0.0f : 0.8f);
            EXPECT_EQ(friction[y * columns + x], 0.999f);
        }
    // The picture at the setup's zoom, as the window's frame.
    PictureRead picture = BTranslationUtils::ReadPicture(Path("picture.png").c_str());
    ASSERT_EQ(picture.status, PictureStatus::Read);
    EXPECT_EQ(picture.width, 3 * 90 + 1);
    EXPECT_EQ(picture.height, 3 * 61 + 1);
}

TEST_F(Batch, NoTablesWritesThePlanesAsOpened) {
    Scene scene = Experiment();
    scene.surface = RunHeld(scene, 77);
    ASSERT_TRUE(WriteSetupFile(scene, Waves::Included, Path("waves.ondara"), nullptr));
    ASSERT_EQ(Run(Path("waves.ondara"), 0), 0) << mErr;
    EXPECT_TRUE(SameBits(ReadNpy(Path("values.npy"), scene.Rows(), scene.Columns()),
                         scene.surface->values));
    EXPECT_TRUE(SameBits(ReadNpy(Path("velocities.npy"), scene.Rows(), scene.Columns()),
                         scene.surface->velocities));
}

TEST_F(Batch, ABadSetupOrOutputIsSaid) {
    std::ofstream(Path("bad.ondara"))
        << R"({"format": "ondara-setup", "version": 1, "settings": {"zoom": 0}})";
    EXPECT_EQ(Run(Path("bad.ondara"), 5), 1);
    EXPECT_EQ(mErr, "The setup could not be opened: settings.zoom: must be between 1 and 16.\n");
    EXPECT_EQ(Run("no-such-preset", 5), 1);
    EXPECT_EQ(mErr, "The setup could not be opened: there is no file or preset named "
                    "\"no-such-preset\".\n");
    EXPECT_FALSE(fs::exists(Path("values.npy")));

    ASSERT_TRUE(WriteSetupFile(Experiment(), Waves::Left, Path("experiment.ondara"), nullptr));
    BatchRequest request;
    request.setup = Path("experiment.ondara");
    request.values = Path("none/values.npy");
    FILE* err = std::tmpfile();
    EXPECT_EQ(RunBatch(request, err), 1);
    std::fclose(err);
}

// A movie of a batch run: one frame every K tables, as a window records it, each one decoded
// by FFmpeg's own reader; a target that cannot be written is said and leaves nothing.
TEST_F(Batch, AMovieHasAFrameEveryKTables) {
    ASSERT_TRUE(WriteSetupFile(Experiment(), Waves::Left, Path("experiment.ondara"), nullptr));
    struct Case {
        const char* leaf;
        int64_t tables;
        int32_t every;
        int status;
    };
    for (const Case& c : {Case{"run.mp4", 60, 5, 0}, Case{"run.webm", 21, 3, 0},
                          Case{"none/run.mp4", 10, 5, 1}, Case{"run.avi", 10, 5, 1}}) {
        SCOPED_TRACE(c.leaf);
        BatchRequest request;
        request.setup = Path("experiment.ondara");
        request.tables = c.tables;
        request.movie = Path(c.leaf);
        request.every = c.every;
        FILE* err = std::tmpfile();
        EXPECT_EQ(RunBatch(request, err), c.status);
        std::fclose(err);
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(request.movie));
            continue;
        }
        BMediaFile movie(request.movie.c_str());
        ASSERT_EQ(movie.InitCheck(), B_OK);
        EXPECT_EQ(movie.CountFrames(), c.tables / c.every);
    }
}

} // namespace
